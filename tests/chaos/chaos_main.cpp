// Chaos runs of the real program: many sessions at once, each in a
// pseudo-terminal driven by libvterm, with random keys (text, digits, the
// editing keys, Enter, Esc, Ctrl-C, keys at the return prompt, pastes,
// terminal replies), random resizes, stops and continues, and now and then a
// fatal signal. Not a ctest test: it runs for minutes.
//
//   build/asan/tests/chaos/quadrix_chaos [--minutes 10] [--sessions 50]
//       [--seed N] [--out DIR] [--program PATH] [--one SEED]
//
// Each run is started one of three ways: directly as its session's leader
// (an orphaned group, where the kernel discards a SIGTSTP stop); under this
// tool as a plain parent in the same group; or as a job in a group of its
// own in the foreground, whose stops are real and which this tool, as a
// shell would, puts in the foreground again with the shell's modes set
// meanwhile. A run that was sent no fatal signal is ended with Ctrl-U, a
// year and Enter, and a return prompt gets a key once its pause is over.
//
// A run fails when it is still alive 8 s after its last input (a hang: its
// /proc state, kernel stack and gdb's backtrace are kept before it is
// killed), when the terminal's modes after the end differ from those before
// the start, when it ends otherwise than by 0 or by the signal it was sent,
// when it does not take the raw mode back after a continue, and when the
// sanitizers write a report (ASAN_OPTIONS and UBSAN_OPTIONS log_path). Each
// failure is written to a file of its own under DIR with the run's seed and
// actions; the counts are printed at the end. --one SEED repeats one run.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <glob.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pty/pty_terminal.hpp"
#include "pty/terminal_state.hpp"

namespace {

using namespace std::chrono_literals;
using quadrix::testing::process_state;
using quadrix::testing::PtyOptions;
using quadrix::testing::PtyTerminal;
using quadrix::testing::same_termios;
using quadrix::testing::TerminalCharacters;
using Clock = std::chrono::steady_clock;

constexpr auto hang_limit = 8s;
// The return prompt's pause (150 ms) and room for a loaded machine: a key
// sent earlier may have been discarded with the type-ahead, as it should.
constexpr auto return_prompt_grace = 1150ms;
const std::string return_prompt_text = "Hit any key to return to system";

// ----- The launcher: a shell's part for the group and job starts -----

void write_status_file(const char* path, int status)
{
    if (FILE* file = std::fopen(path, "w")) {
        if (WIFSIGNALED(status)) {
            std::fprintf(file, "signal %d\n", WTERMSIG(status));
        } else {
            std::fprintf(file, "exit %d\n", WEXITSTATUS(status));
        }
        std::fclose(file);
    }
}

// argv: --launch group|job STATUS_FILE PROGRAM. Ends as the program ended.
int launch(char** argv)
{
    const bool job = std::strcmp(argv[2], "job") == 0;
    const char* status_path = argv[3];
    char* program = argv[4];
    termios shell_modes{};
    const bool have_modes = tcgetattr(0, &shell_modes) == 0;
    const pid_t child = fork();
    if (child < 0) {
        return 126;
    }
    if (child == 0) {
        if (job) {
            // Foreground before exec, as a shell does it: SIGTTOU held back.
            setpgid(0, 0);
            sigset_t ttou;
            sigset_t previous;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            sigprocmask(SIG_BLOCK, &ttou, &previous);
            tcsetpgrp(0, getpid());
            sigprocmask(SIG_SETMASK, &previous, nullptr);
        }
        char* child_argv[] = {program, nullptr};
        execv(program, child_argv);
        _exit(127);
    }
    if (job) {
        setpgid(child, child);
    }
    // A shell's own dispositions while its job runs; the child has the defaults.
    for (const int signal_number : {SIGINT, SIGQUIT, SIGTSTP, SIGTTOU, SIGTTIN}) {
        std::signal(signal_number, SIG_IGN);
    }
    std::minstd_rand random(static_cast<unsigned>(getpid()));
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(child, &status, WUNTRACED);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return 126;
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        if (!job) {
            continue;  // the tool continues it itself
        }
        // Stopped: the shell takes the terminal and its own modes, then the
        // user types fg a moment later.
        tcsetpgrp(0, getpgrp());
        if (have_modes) {
            tcsetattr(0, TCSADRAIN, &shell_modes);
        }
        const timespec pause{0, static_cast<long>(20'000'000 + random() % 280'000'000)};
        nanosleep(&pause, nullptr);
        tcsetpgrp(0, child);
        kill(-child, SIGCONT);
    }
    write_status_file(status_path, status);
    if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, WTERMSIG(status));
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

// ----- Counts -----

enum class Start : int { Leader, Group, Job };
constexpr const char* start_names[] = {"leader", "group", "job"};

struct Counts {
    std::mutex mutex;
    long runs = 0;
    std::map<std::string, long> runs_by_start;
    std::map<std::string, long> signals;  // by name, every one sent by this tool
    long continues_by_launcher = 0;
    long resizes = 0;
    long keys = 0;
    long pastes = 0;
    long replies = 0;
    std::map<std::string, long> endings;  // "leader: status 0", "job: signal TERM", ...
    long left_raw = 0;
    long hangs = 0;
    long sanitizer_reports = 0;
    long unexpected_endings = 0;
    long not_retaken = 0;
    long return_prompt_keys_again = 0;
    long signal_keys_after_the_end = 0;
    long waiting_key_notes = 0;
    long start_failures = 0;
    long harness_errors = 0;
    long incidents = 0;
};

std::string signal_name(int signal_number)
{
    const char* name = sigabbrev_np(signal_number);
    return name != nullptr ? std::string("SIG") + name : std::to_string(signal_number);
}

// ----- One run -----

struct Settings {
    std::string program;
    std::string self;
    std::filesystem::path out;
    bool verbose = false;
};

class Run {
public:
    Run(const Settings& settings, Counts& counts, std::uint64_t seed, long number)
        : m_settings(settings), m_counts(counts), m_seed(seed), m_number(number), m_random(seed)
    {}

    void go();

private:
    template <class T>
    T pick(std::initializer_list<T> items)
    {
        return *(items.begin() + uniform(0, static_cast<int>(items.size()) - 1));
    }
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

    void note(const std::string& what);
    void count_signal(int signal_number);
    void idle(std::chrono::milliseconds time);
    bool alive();
    bool is_raw() const;
    bool return_prompt_shown() const;
    void watch_return_prompt();
    void input_sent() { m_last_input = Clock::now(); }
    bool find_program();
    void wait_raw_again(const char* after);

    void act();
    void type_something();
    void press_editing_key();
    void press_control_letter();
    void paste();
    void send_reply();
    void resize();
    void stop_and_continue();
    void send_fatal();
    void end_phase();
    void on_hang();
    std::string kernel_view() const;
    std::string debugger_view() const;
    void count_start_failure()
    {
        const std::lock_guard lock(m_counts.mutex);
        ++m_counts.start_failures;
    }
    void note_waiting_key();
    void judge();
    std::string ending_text() const;
    void incident(const std::string& kind, const std::string& details);

    const Settings& m_settings;
    Counts& m_counts;
    std::uint64_t m_seed;
    long m_number;
    std::mt19937_64 m_random;
    Start m_start = Start::Leader;
    std::unique_ptr<PtyTerminal> m_terminal;
    pid_t m_program = -1;
    std::string m_status_file;
    std::string m_sanitizer_log;
    Clock::time_point m_begin;
    Clock::time_point m_last_input;
    std::optional<Clock::time_point> m_prompt_seen;
    // The program's grid: the terminal's size at the start, kept.
    int m_grid_rows = 0;
    int m_grid_columns = 0;
    std::optional<int> m_fatal;  // the fatal signal sent, if any
    std::optional<int> m_status;
    bool m_hung = false;
    std::vector<std::string> m_log;
};

void Run::note(const std::string& what)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_begin).count();
    m_log.push_back(std::to_string(ms) + " ms: " + what);
    if (m_settings.verbose) {
        std::fprintf(stderr, "%s\n", m_log.back().c_str());
    }
}

void Run::count_signal(int signal_number)
{
    const std::lock_guard lock(m_counts.mutex);
    ++m_counts.signals[signal_name(signal_number)];
}

bool Run::alive() { return !m_terminal->wait_exit(0ms).has_value(); }

bool Run::is_raw() const { return (m_terminal->slave_termios().c_lflag & ICANON) == 0; }

bool Run::return_prompt_shown() const
{
    for (const std::string& row : m_terminal->rows()) {
        if (row.find(return_prompt_text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void Run::watch_return_prompt()
{
    if (!m_prompt_seen && return_prompt_shown()) {
        m_prompt_seen = Clock::now();
        note("return prompt seen");
    }
}

// Pumps the terminal for `time`, watching for the return prompt.
void Run::idle(std::chrono::milliseconds time)
{
    const auto end = Clock::now() + time;
    do {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        m_terminal->pump(std::clamp(left, 0ms, 10ms));
        watch_return_prompt();
    } while (Clock::now() < end);
}

// The launcher's one child, once forked.
bool Run::find_program()
{
    if (m_start == Start::Leader) {
        m_program = m_terminal->pid();
        return true;
    }
    const std::string launcher = std::to_string(m_terminal->pid());
    return m_terminal->wait_for([&] {
        std::ifstream children("/proc/" + launcher + "/task/" + launcher + "/children");
        return static_cast<bool>(children >> m_program);
    });
}

void Run::wait_raw_again(const char* after)
{
    if (!m_terminal->wait_for([&] { return !alive() || (process_state(m_program) != 'T' && is_raw()); }, 3s)) {
        {
            const std::lock_guard lock(m_counts.mutex);
            ++m_counts.not_retaken;
        }
        std::string details = std::string("not raw 3 s after ") + after + "\n" + kernel_view() + debugger_view();
        const bool later = m_terminal->wait_for([&] { return !alive() || is_raw(); }, 5s);
        details += std::string("--- raw again or ended within 5 s after gdb: ") + (later ? "yes" : "no") + "\n";
        incident("not-retaken", details);
    }
}

void Run::type_something()
{
    static const std::vector<std::string> pieces = {"0",  "1",  "2",    "3",    "4",    "5",    "6",   "7", "8", "9",
                                                    "19", "98", "2000", "1582", "1000", "3000", " ",   " ", "-", "+",
                                                    ".",  "E",  "e",    "D",    "&H",   "&O",   "7CE", "%", "&", "!",
                                                    "#",  "a",  "Z",    "é",    "É",    "ü",    "ß",   "€", "x"};
    std::string text;
    for (int n = uniform(1, 8); n > 0; --n) {
        text += pieces[static_cast<std::size_t>(uniform(0, static_cast<int>(pieces.size()) - 1))];
    }
    note("type \"" + text + "\"");
    m_terminal->type_text(text);
}

void Run::press_editing_key()
{
    static const std::vector<std::pair<VTermKey, const char*>> keys = {
        {VTERM_KEY_BACKSPACE, "Backspace"},
        {VTERM_KEY_DEL, "Del"},
        {VTERM_KEY_LEFT, "Left"},
        {VTERM_KEY_RIGHT, "Right"},
        {VTERM_KEY_HOME, "Home"},
        {VTERM_KEY_END, "End"},
        {VTERM_KEY_TAB, "Tab"},
        {VTERM_KEY_INS, "Ins"},
        {VTERM_KEY_UP, "Up"},
        {VTERM_KEY_DOWN, "Down"},
        {VTERM_KEY_PAGEUP, "PgUp"},
        {VTERM_KEY_PAGEDOWN, "PgDn"},
        {VTERM_KEY_ENTER, "Enter"},
        {VTERM_KEY_ESCAPE, "Esc"},
        {VTERM_KEY_KP_ENTER, "keypad Enter"},
        {static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), "F1"},
        {static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), "F5"},
        {static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), "F12"}};
    const auto& [key, name] = keys[static_cast<std::size_t>(uniform(0, static_cast<int>(keys.size()) - 1))];
    // Mostly plain: Ctrl-Left and Ctrl-End are keys of their own.
    const auto modifiers = chance(0.7) ? VTERM_MOD_NONE
                                       : pick({VTERM_MOD_CTRL, VTERM_MOD_SHIFT, VTERM_MOD_ALT,
                                               static_cast<VTermModifier>(VTERM_MOD_CTRL | VTERM_MOD_SHIFT)});
    note(std::string("press ") + name + " modifiers " + std::to_string(modifiers));
    m_terminal->press(key, modifiers);
}

void Run::press_control_letter()
{
    // Ctrl-C comes more often than its share: it is the break. Ctrl-\ is Right.
    const char letter = chance(0.3) ? 'c' : chance(0.05) ? '\\' : static_cast<char>('a' + uniform(0, 25));
    note(std::string("press Ctrl-") + letter);
    m_terminal->press_char(static_cast<unsigned char>(letter), VTERM_MOD_CTRL);
}

void Run::paste()
{
    std::string bytes;
    for (int n = uniform(10, 300); n > 0; --n) {
        bytes += static_cast<char>(chance(0.7) ? '0' + uniform(0, 9) : uniform(0x20, 0x7E));
    }
    note("paste " + std::to_string(bytes.size()) + " bytes");
    m_terminal->send_raw(bytes);
    const std::lock_guard lock(m_counts.mutex);
    ++m_counts.pastes;
}

void Run::send_reply()
{
    // What a terminal sends that is no key, whole or cut short.
    static const std::vector<std::string> replies = {"\x1b[12;40R",
                                                     "\x1b[?1;2c",
                                                     "\x1b]11;rgb:0000/0000/0000\x07",
                                                     "\x1b]10;rgb:ffff/ffff/ffff\x1b\\",
                                                     "\x1bP1$r0m\x1b\\",
                                                     "\x1b[I",
                                                     "\x1b[O",
                                                     "\x1b[<0;3;4M",
                                                     "\x1b[M !!",
                                                     "\x1b[",
                                                     "\x1b]",
                                                     "\x1bP",
                                                     std::string("\xc2\x9b") + "5n",
                                                     "\x1b[1;17R",
                                                     "\x1b[200~1998\x1b[201~",
                                                     std::string(1, '\0'),
                                                     "\x7f",
                                                     "\x1b\x1b",
                                                     "\x1bOM"};
    const auto& reply = replies[static_cast<std::size_t>(uniform(0, static_cast<int>(replies.size()) - 1))];
    note("reply of " + std::to_string(reply.size()) + " bytes");
    m_terminal->send_raw(reply);
    const std::lock_guard lock(m_counts.mutex);
    ++m_counts.replies;
}

void Run::resize()
{
    const int rows = chance(0.2) ? uniform(1, 3) : chance(0.1) ? uniform(200, 300) : uniform(4, 60);
    const int columns = chance(0.2) ? uniform(1, 20) : chance(0.1) ? uniform(200, 300) : uniform(21, 160);
    note("resize " + std::to_string(rows) + "x" + std::to_string(columns));
    m_terminal->resize(rows, columns);
    const std::lock_guard lock(m_counts.mutex);
    ++m_counts.resizes;
}

void Run::send_fatal()
{
    m_fatal = pick({SIGTERM, SIGHUP, SIGINT, SIGQUIT});
    note("send " + signal_name(*m_fatal));
    if (alive()) {
        kill(m_program, *m_fatal);
    }
    count_signal(*m_fatal);
    input_sent();
}

void Run::stop_and_continue()
{
    const int stop = chance(0.5) ? SIGSTOP : SIGTSTP;
    note("send " + signal_name(stop));
    kill(m_program, stop);
    count_signal(stop);
    if (m_start == Start::Job) {
        // The launcher continues it, as fg would.
        if (m_terminal->wait_for([&] { return !alive() || process_state(m_program) == 'T'; }, 1s) && alive()) {
            const std::lock_guard lock(m_counts.mutex);
            ++m_counts.continues_by_launcher;
        }
        wait_raw_again("the launcher's continue");
        return;
    }
    if (stop == SIGTSTP) {
        // Discarded by the kernel here: the handler gives back and takes again.
        idle(std::chrono::milliseconds(uniform(0, 30)));
        if (chance(0.5)) {
            kill(m_program, SIGCONT);
            count_signal(SIGCONT);
        }
        wait_raw_again("a discarded SIGTSTP");
        return;
    }
    m_terminal->wait_for([&] { return !alive() || process_state(m_program) == 'T'; }, 2s);
    if (chance(0.6)) {
        // The shell's modes while it is stopped, and its output over the screen.
        m_terminal->set_slave_termios(m_terminal->initial_termios());
        m_terminal->show_on_terminal("\r\n[1]+  Stopped\r\n$ ");
    }
    idle(std::chrono::milliseconds(uniform(0, 300)));
    if (chance(0.05)) {
        send_fatal();  // pending until the continue
    }
    note("send SIGCONT");
    kill(m_program, SIGCONT);
    count_signal(SIGCONT);
    if (!m_fatal) {
        wait_raw_again("SIGCONT");
    }
}

void Run::act()
{
    const int roll = uniform(0, 999);
    if (roll >= 830) {
        if (roll < 920) {
            resize();
        } else {
            stop_and_continue();
        }
        input_sent();
        return;
    }
    if (roll < 350) {
        type_something();
    } else if (roll < 600) {
        press_editing_key();
    } else if (roll < 680) {
        press_control_letter();
    } else if (roll < 720) {
        note("press Enter");
        m_terminal->press(VTERM_KEY_ENTER);
    } else if (roll < 750) {
        note("press Esc");
        m_terminal->press(VTERM_KEY_ESCAPE);
    } else if (roll < 770) {
        // A whole year, which ends the run when it is one.
        const int year = chance(0.8) ? uniform(1000, 3000) : uniform(-5, 99999);
        note("enter year " + std::to_string(year));
        m_terminal->press_char('u', VTERM_MOD_CTRL);
        m_terminal->type_text(std::to_string(year));
        m_terminal->press(VTERM_KEY_ENTER);
    } else if (roll < 800) {
        paste();
    } else {
        send_reply();
    }
    {
        const std::lock_guard lock(m_counts.mutex);
        ++m_counts.keys;
    }
    input_sent();
}

// Ends a run that was sent no fatal signal, and waits for every end.
void Run::end_phase()
{
    if (!m_fatal && alive()) {
        if (process_state(m_program) == 'T') {
            kill(m_program, SIGCONT);
            count_signal(SIGCONT);
        }
        if (chance(0.8)) {
            m_terminal->resize(uniform(5, 60), uniform(40, 200));
        }
        // Keys typed before the raw mode are the shell's type-ahead.
        m_terminal->wait_for([&] { return !alive() || is_raw(); }, 3s);
        note("end: Ctrl-U 1998 Enter");
        m_terminal->press_char('u', VTERM_MOD_CTRL);
        m_terminal->type_text("1998");
        m_terminal->press(VTERM_KEY_ENTER);
        input_sent();
    }
    while (alive()) {
        if (Clock::now() - m_last_input > hang_limit) {
            on_hang();
            return;
        }
        idle(10ms);
        // A grid narrower than the prompt wraps it; a terminal smaller than
        // the grid shows only the part around the cursor.
        const bool unseen = m_grid_columns < static_cast<int>(return_prompt_text.size()) ||
                            m_terminal->column_count() < m_grid_columns || m_terminal->row_count() < m_grid_rows;
        // A key is owed to a return prompt whose pause may have swallowed the
        // last one; one that cannot be seen gets one key after 2 s.
        const bool owed = m_prompt_seen ? m_last_input < *m_prompt_seen + return_prompt_grace &&
                                              Clock::now() > *m_prompt_seen + return_prompt_grace
                                        : unseen && Clock::now() - m_last_input > 2s;
        if (owed && !m_fatal && alive()) {
            note("key at the return prompt again");
            note_waiting_key();
            m_terminal->press(VTERM_KEY_ENTER);
            input_sent();
            const std::lock_guard lock(m_counts.mutex);
            ++m_counts.return_prompt_keys_again;
            if (!m_prompt_seen) {
                m_prompt_seen = Clock::now() - return_prompt_grace;  // once only
            }
        }
    }
    m_status = m_terminal->wait_exit(0ms);
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Where a run waits when its last key went unanswered at a return prompt:
// a few are kept, to tell a swallowed key from a stuck program.
void Run::note_waiting_key()
{
    {
        const std::lock_guard lock(m_counts.mutex);
        if (++m_counts.waiting_key_notes > 5) {
            return;
        }
    }
    const std::string task = "/proc/" + std::to_string(m_program) + "/task/" + std::to_string(m_program);
    const auto ms = [&](Clock::time_point t) {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(t - m_begin).count());
    };
    incident("waiting-key", "last input at " + ms(m_last_input) + " ms, return prompt seen at " +
                                (m_prompt_seen ? ms(*m_prompt_seen) : std::string("-")) +
                                " ms\nwchan: " + read_file(task + "/wchan") +
                                "\nsyscall: " + read_file(task + "/syscall") + "raw: " + std::to_string(is_raw()));
}

std::string run_command(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        pclose(pipe);
    }
    return out;
}

std::string Run::kernel_view() const
{
    std::ostringstream view;
    for (const pid_t pid : {m_program, m_terminal->pid()}) {
        const std::string proc = "/proc/" + std::to_string(pid);
        std::error_code gone;  // the launcher may be what is left, or nothing
        for (const auto& task : std::filesystem::directory_iterator(proc + "/task", gone)) {
            const std::string t = task.path();
            view << "--- task " << task.path().filename().string() << "\nstat: " << read_file(t + "/stat")
                 << "wchan: " << read_file(t + "/wchan") << "\nsyscall: " << read_file(t + "/syscall")
                 << "kernel stack:\n"
                 << read_file(t + "/stack");
        }
        view << "--- status of " << pid << "\n" << read_file(proc + "/status");
        if (m_start == Start::Leader) {
            break;
        }
    }
    const int slave = open(m_terminal->slave_name().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    char modes[64];
    std::snprintf(modes, sizeof modes, "lflag %o", m_terminal->slave_termios().c_lflag);
    view << "--- terminal: raw " << is_raw() << ", " << modes << ", foreground group " << tcgetpgrp(slave) << "\n";
    close(slave);
    return view.str();
}

std::string Run::debugger_view() const
{
    return "--- gdb\n" + run_command("timeout 120 gdb -p " + std::to_string(m_program) +
                                     " -batch -ex 'info threads' -ex 'thread apply all bt' 2>&1 | grep -v "
                                     "'^\\[New LWP'");
}

void Run::on_hang()
{
    m_hung = true;
    std::ostringstream details;
    details << "alive " << hang_limit.count()
            << " s after its last input; fatal signal sent: " << (m_fatal ? signal_name(*m_fatal) : "none") << "\n";
    // The kernel's view first: an attached debugger may change what it finds.
    details << kernel_view() << debugger_view();
    // Whether the debugger's attach let it go on.
    const bool ended_after_gdb = m_terminal->wait_for([&] { return !alive(); }, 2s);
    details << "--- ended within 2 s after gdb detached: " << (ended_after_gdb ? "yes" : "no") << "\n";
    {
        const std::lock_guard lock(m_counts.mutex);
        ++m_counts.hangs;
    }
    incident("hang", details.str());
    kill(m_program, SIGKILL);
}

std::string Run::ending_text() const
{
    if (m_hung) {
        return "hang";
    }
    if (m_start == Start::Leader) {
        return "status " + std::to_string(*m_status);
    }
    std::string text = read_file(m_status_file);
    std::filesystem::remove(m_status_file);
    text.erase(text.find_last_not_of('\n') + 1);
    if (text.rfind("signal ", 0) == 0) {
        return "killed by " + signal_name(std::atoi(text.c_str() + 7));
    }
    return text.empty() ? "no status from the launcher, " + std::to_string(*m_status) : text;
}

void Run::judge()
{
    const std::string ending = ending_text();
    bool raw = false;
    if (!m_hung) {
        raw = !same_termios(m_terminal->initial_termios(), m_terminal->slave_termios());
    }
    // Sanitizer logs are named log_path.PID.
    std::string sanitizer;
    glob_t logs{};
    if (glob((m_sanitizer_log + ".*").c_str(), 0, nullptr, &logs) == 0) {
        for (std::size_t i = 0; i < logs.gl_pathc; ++i) {
            sanitizer += std::string("--- ") + logs.gl_pathv[i] + "\n" + read_file(logs.gl_pathv[i]);
        }
    }
    globfree(&logs);
    for (const char* mark : {"Sanitizer", "runtime error:"}) {
        if (m_terminal->received().find(mark) != std::string::npos) {
            sanitizer += std::string("--- on the terminal: ") + mark + "\n";
        }
    }
    bool expected = m_hung;
    bool key_after_the_end = false;
    if (!m_hung) {
        const int status = *m_status;
        // A Ctrl-C or Ctrl-\ typed after the key that ended the run finds the
        // terminal given back, echoes, and signals the program in its last
        // steps (an exit under the leak checker takes a while), as it would
        // any foreground program.
        const std::string& shown = m_terminal->received();
        key_after_the_end = !m_fatal && ((status == 128 + SIGINT && shown.find("^C") != std::string::npos) ||
                                         (status == 128 + SIGQUIT && shown.find("^\\") != std::string::npos));
        expected = status == 0 || (m_fatal && status == 128 + *m_fatal) || key_after_the_end;
    }
    {
        const std::lock_guard lock(m_counts.mutex);
        ++m_counts.endings[std::string(start_names[static_cast<int>(m_start)]) + ": " + ending];
        m_counts.left_raw += raw ? 1 : 0;
        m_counts.sanitizer_reports += sanitizer.empty() ? 0 : 1;
        m_counts.unexpected_endings += expected ? 0 : 1;
        m_counts.signal_keys_after_the_end += key_after_the_end ? 1 : 0;
    }
    if (raw) {
        const termios now = m_terminal->slave_termios();
        const termios& before = m_terminal->initial_termios();
        char flags[256];
        std::snprintf(flags, sizeof flags, "iflag %o -> %o, oflag %o -> %o, cflag %o -> %o, lflag %o -> %o\n",
                      before.c_iflag, now.c_iflag, before.c_oflag, now.c_oflag, before.c_cflag, now.c_cflag,
                      before.c_lflag, now.c_lflag);
        incident("raw", ending + "\n" + flags);
    }
    if (!sanitizer.empty()) {
        incident("sanitizer", ending + "\n" + sanitizer);
    }
    if (!expected) {
        incident("ending", ending + ", fatal signal sent: " + (m_fatal ? signal_name(*m_fatal) : "none"));
    }
}

void Run::incident(const std::string& kind, const std::string& details)
{
    long number = 0;
    {
        const std::lock_guard lock(m_counts.mutex);
        number = ++m_counts.incidents;
    }
    const auto path = m_settings.out / (kind + "-" + std::to_string(number) + ".txt");
    std::ofstream file(path);
    file << kind << " in run " << m_number << " (--one " << m_seed << "), started as "
         << start_names[static_cast<int>(m_start)] << ", program pid " << m_program << "\n"
         << details << "\n--- screen\n"
         << m_terminal->screen_dump() << "--- actions\n";
    for (const std::string& line : m_log) {
        file << line << "\n";
    }
    std::fprintf(stderr, "quadrix_chaos: %s: %s\n", kind.c_str(), path.c_str());
}

void Run::go()
{
    m_begin = Clock::now();
    m_start = static_cast<Start>(uniform(0, 2));
    m_status_file = (m_settings.out / ("status-" + std::to_string(m_number))).string();
    m_sanitizer_log = (m_settings.out / ("sanitizer-" + std::to_string(m_number))).string();
    PtyOptions options;
    options.rows = chance(0.7) ? 25 : uniform(1, 80);
    options.columns = chance(0.7) ? 80 : uniform(1, 200);
    const bool latin1 = chance(0.15);
    options.characters = latin1 ? TerminalCharacters::Latin1 : TerminalCharacters::Utf8;
    options.environment = {"TERM=" + pick<std::string>({"xterm-256color", "xterm", "screen", "linux", "rxvt"}),
                           latin1 ? "LANG=fr_FR.ISO-8859-1" : "LANG=C.UTF-8", "PATH=/usr/bin:/bin",
                           "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:log_path=" + m_sanitizer_log,
                           "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path=" + m_sanitizer_log};
    if (chance(0.1)) {
        options.environment.push_back("NO87=");
    }
    if (chance(0.1)) {
        options.environment.push_back("ESCDELAY=" + std::to_string(pick({0, 10, 500})));
    }
    const std::vector<std::string> launch_arguments = {"--launch", m_start == Start::Job ? "job" : "group",
                                                       m_status_file, m_settings.program};
    m_terminal = m_start == Start::Leader
                     ? std::make_unique<PtyTerminal>(m_settings.program, std::vector<std::string>{}, options)
                     : std::make_unique<PtyTerminal>(m_settings.self, launch_arguments, options);
    m_grid_rows = std::clamp(options.rows, 1, 255);
    m_grid_columns = std::clamp(options.columns, 1, 255);
    note(std::string("started as ") + start_names[static_cast<int>(m_start)] + ", " + std::to_string(options.rows) +
         "x" + std::to_string(options.columns) + ", " + options.environment[0] + (latin1 ? ", Latin-1" : ""));
    {
        const std::lock_guard lock(m_counts.mutex);
        ++m_counts.runs;
        ++m_counts.runs_by_start[start_names[static_cast<int>(m_start)]];
    }
    if (!find_program()) {
        count_start_failure();
        incident("start", "the launcher started no program");
        return;
    }
    input_sent();
    const int actions = uniform(0, 150);
    const int fatal_at = chance(0.2) ? uniform(0, actions) : -1;
    if (fatal_at == 0 && chance(0.5)) {
        // Into the start-up, before the terminal is taken.
        idle(std::chrono::milliseconds(uniform(0, 40)));
        send_fatal();
    } else if (!m_terminal->wait_for([&] { return !alive() || is_raw(); }, 5s)) {
        count_start_failure();
        incident("start", "the terminal not raw 5 s after the start");
    }
    // Keys typed before then are the shell's type-ahead, Ctrl-C its SIGINT.
    input_sent();
    for (int i = 0; i < actions && alive() && !m_fatal; ++i) {
        if (i == fatal_at) {
            send_fatal();
            break;
        }
        act();
        idle(std::chrono::milliseconds(chance(0.1) ? uniform(100, 400) : uniform(0, 40)));
    }
    end_phase();
    judge();
    if (m_program > 0 && m_start == Start::Job && m_hung) {
        kill(m_program, SIGKILL);
    }
}

// ----- Driving it -----

struct Arguments {
    double minutes = 10;
    int sessions = 50;
    std::uint64_t seed = 0;
    std::optional<std::uint64_t> one;
    std::string out;
    std::string program = QUADRIX_PROGRAM;
};

void print_counts(Counts& counts, double seconds)
{
    const std::lock_guard lock(counts.mutex);
    std::printf("runs: %ld in %.0f s (", counts.runs, seconds);
    for (const auto& [start, n] : counts.runs_by_start) {
        std::printf(" %s %ld", start.c_str(), n);
    }
    std::printf(" )\nkeys and key groups: %ld (pastes %ld, replies %ld), resizes: %ld\nsignals sent:", counts.keys,
                counts.pastes, counts.replies, counts.resizes);
    for (const auto& [name, n] : counts.signals) {
        std::printf(" %s %ld", name.c_str(), n);
    }
    std::printf("\njob stops seen, each continued by the launcher: %ld\n", counts.continues_by_launcher);
    std::printf("hangs: %ld, terminals left raw: %ld, sanitizer reports: %ld, unexpected endings: %ld,\n"
                "raw mode not taken back after a continue: %ld, keys again at a return prompt: %ld, "
                "harness errors: %ld, starts that failed: %ld\nended by a signal key typed after the end, echoed: "
                "%ld\nendings:\n",
                counts.hangs, counts.left_raw, counts.sanitizer_reports, counts.unexpected_endings, counts.not_retaken,
                counts.return_prompt_keys_again, counts.harness_errors, counts.start_failures,
                counts.signal_keys_after_the_end);
    for (const auto& [ending, n] : counts.endings) {
        std::printf("  %-40s %ld\n", ending.c_str(), n);
    }
    std::fflush(stdout);
}

long failures(Counts& counts)
{
    const std::lock_guard lock(counts.mutex);
    return counts.hangs + counts.left_raw + counts.sanitizer_reports + counts.unexpected_endings + counts.not_retaken +
           counts.harness_errors + counts.start_failures;
}

int chaos(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        const std::string value = argv[i + 1];
        if (name == "--minutes") {
            arguments.minutes = std::stod(value);
        } else if (name == "--sessions") {
            arguments.sessions = std::stoi(value);
        } else if (name == "--seed") {
            arguments.seed = std::stoull(value);
        } else if (name == "--one") {
            arguments.one = std::stoull(value);
        } else if (name == "--out") {
            arguments.out = value;
        } else if (name == "--program") {
            arguments.program = value;
        } else {
            std::fprintf(stderr, "quadrix_chaos: unknown option %s\n", name.c_str());
            return 2;
        }
    }
    if (arguments.seed == 0) {
        arguments.seed = std::random_device{}();
    }
    Settings settings;
    settings.program = arguments.program;
    settings.self = std::filesystem::read_symlink("/proc/self/exe");
    settings.out = arguments.out.empty() ? "/tmp/quadrix-chaos-" + std::to_string(getpid()) : arguments.out;
    std::filesystem::create_directories(settings.out);
    // SIGQUIT's cores would fill the disk.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    std::signal(SIGPIPE, SIG_IGN);

    Counts counts;
    const auto begin = Clock::now();
    if (arguments.one) {
        settings.verbose = true;
        Run(settings, counts, *arguments.one, 1).go();
        print_counts(counts, std::chrono::duration<double>(Clock::now() - begin).count());
        return failures(counts) == 0 ? 0 : 1;
    }
    std::printf("seed %llu, %d sessions for %.1f minutes, program %s, incidents in %s\n",
                static_cast<unsigned long long>(arguments.seed), arguments.sessions, arguments.minutes,
                settings.program.c_str(), settings.out.c_str());
    std::fflush(stdout);
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double, std::ratio<60>>(arguments.minutes));
    std::atomic<long> next_run{0};
    std::vector<std::thread> sessions;
    sessions.reserve(static_cast<std::size_t>(arguments.sessions));
    for (int s = 0; s < arguments.sessions; ++s) {
        sessions.emplace_back([&] {
            while (Clock::now() < end) {
                const long number = ++next_run;
                const std::uint64_t seed = arguments.seed * 0x9E3779B97F4A7C15U + static_cast<std::uint64_t>(number);
                try {
                    Run(settings, counts, seed, number).go();
                } catch (const std::exception& error) {
                    const std::lock_guard lock(counts.mutex);
                    ++counts.harness_errors;
                    std::fprintf(stderr, "quadrix_chaos: run %ld (--one %llu): %s\n", number,
                                 static_cast<unsigned long long>(seed), error.what());
                }
            }
        });
    }
    std::thread progress([&] {
        while (Clock::now() < end) {
            std::this_thread::sleep_for(1s);
            const auto seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            if (static_cast<long>(seconds) % 60 == 0) {
                const std::lock_guard lock(counts.mutex);
                std::printf("%.0f s: %ld runs, %ld hangs, %ld left raw, %ld sanitizer reports, %ld unexpected\n",
                            seconds, counts.runs, counts.hangs, counts.left_raw, counts.sanitizer_reports,
                            counts.unexpected_endings);
                std::fflush(stdout);
            }
        }
    });
    for (auto& session : sessions) {
        session.join();
    }
    progress.join();
    print_counts(counts, std::chrono::duration<double>(Clock::now() - begin).count());
    return failures(counts) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--launch") == 0) {
        return launch(argv);
    }
    return chaos(argc, argv);
}
