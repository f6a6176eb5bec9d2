// The terminal session in the setups a user meets: standard handles laid
// out in every way, signals at every moment, stop and continue whatever the
// input, and terminals of unusual sizes. The program runs in a
// pseudo-terminal whose other end is libvterm.

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "expected_texts.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/terminal_state.hpp"

namespace {

using namespace std::chrono_literals;
using quadrix::testing::HandleLayout;
using quadrix::testing::process_state;
using quadrix::testing::PtyOptions;
using quadrix::testing::PtyTerminal;
using quadrix::testing::same_termios;
using quadrix::testing::ScreenPosition;

namespace expected = quadrix::testing::expected;
const std::string& prompt = expected::prompt;
const std::string prompt_alone = expected::trimmed(expected::prompt);
const std::string& first_result = expected::report_1998[4];

bool is_raw(const termios& settings) { return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

// A terminal that shows the screen and whose keys are not read: nothing
// echoed, no output post-processing, and its signal keys, flow control and
// line editing as its user had them.
bool is_screen_only(const termios& settings, const termios& before)
{
    constexpr tcflag_t kept_local = ISIG | ICANON | IEXTEN;
    return (settings.c_lflag & (ECHO | ECHONL)) == 0 && (settings.c_oflag & OPOST) == 0 &&
           (settings.c_lflag & kept_local) == (before.c_lflag & kept_local) && settings.c_iflag == before.c_iflag &&
           settings.c_cflag == before.c_cflag && std::memcmp(settings.c_cc, before.c_cc, sizeof settings.c_cc) == 0;
}

bool waits_at_the_prompt(PtyTerminal& terminal, int row = 5)
{
    return terminal.wait_for([&] {
        return terminal.row_text(row) == prompt_alone && terminal.cursor() == ScreenPosition{row, 26} &&
               terminal.cursor_visible();
    });
}

// The program as a shell command line starts it: through the emulator in a
// cross build, since the kernel cannot run it itself.
std::string program_command()
{
#ifdef QUADRIX_TEST_EMULATOR
    return std::string(QUADRIX_TEST_EMULATOR) + " " + QUADRIX_PROGRAM;
#else
    return QUADRIX_PROGRAM;
#endif
}

std::string temporary_path(const char* stem)
{
    std::string name = std::string("/tmp/") + stem + "-XXXXXX";
    const int fd = mkstemp(name.data());
    close(fd);
    return name;
}

// ----- Standard handles -----

struct LayoutCase {
    const char* name;
    HandleLayout in;
    HandleLayout out;
    const char* typed;  // keys, then Enter; nullptr: nothing to type
    int status;
    int row;  // where `text` shows at the end
    std::string text;
};

TEST(StandardHandleLayouts, KeysComeFromAReadableTerminalAndNothingRawReachesIt)
{
    const LayoutCase cases[] = {
        {"stdout a write-only terminal", HandleLayout::Terminal, HandleLayout::WriteOnlyTerminal, "1998", 0, 5,
         first_result},
        {"stdin read-only, stdout write-only", HandleLayout::ReadOnlyTerminal, HandleLayout::WriteOnlyTerminal, "1998",
         0, 5, first_result},
        {"stdin read-only", HandleLayout::ReadOnlyTerminal, HandleLayout::Terminal, "1998", 0, 5, first_result},
        // A closed output is a failing device: the run ends at its first
        // byte, and only the line that says why its report is lost
        // reaches the terminal.
        {"stdout closed", HandleLayout::Terminal, HandleLayout::Closed, nullptr, 57, 3,
         "quadrix: standard output: Bad file descriptor"},
        {"stdin closed", HandleLayout::Closed, HandleLayout::Terminal, nullptr, 62, 6,
         "Input past end of file in module QUADRIX  at address 1F4C:0B7E"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PtyOptions options;
        options.stdin_layout = test.in;
        options.stdout_layout = test.out;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        if (test.typed != nullptr) {
            ASSERT_TRUE(waits_at_the_prompt(terminal)) << terminal.screen_dump();
            terminal.type_text(test.typed);
            terminal.press(VTERM_KEY_ENTER);
        }
        EXPECT_EQ(terminal.wait_exit(), test.status) << terminal.screen_dump();
        EXPECT_EQ(terminal.row_text(test.row), test.text) << terminal.screen_dump();
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
        if (test.out == HandleLayout::Closed) {
            for (int row = 1; row <= terminal.row_count(); ++row) {
                EXPECT_EQ(terminal.row_text(row), row == test.row ? test.text : "") << terminal.screen_dump();
            }
        }
    }
}

// Standard input a pipe that the year arrives on late, the report on the
// screen: a stop and a continue while the program waits for the pipe bring
// the screen's mode and the screen back before the year is read.
TEST(StopAndContinue, WithTheYearPipedTheScreensModeAndTheScreenComeBack)
{
    const struct {
        const char* name;
        bool real_stop;  // SIGSTOP, the shell's cooked mode, SIGCONT; else SIGTSTP
    } cases[] = {{"stopped and continued", true}, {"a stop that cannot stop", false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PtyOptions options;
        options.stdin_layout = HandleLayout::Pipe;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        ASSERT_TRUE(terminal.wait_for_text(5, prompt_alone)) << terminal.screen_dump();
        const termios raw = terminal.slave_termios();
        ASSERT_TRUE(is_screen_only(raw, terminal.initial_termios()));
        if (test.real_stop) {
            terminal.send_signal(SIGSTOP);
            ASSERT_TRUE(terminal.wait_for([&] { return process_state(terminal.pid()) == 'T'; }));
            ASSERT_EQ(terminal.set_slave_termios(terminal.initial_termios()), 0);
            terminal.show_on_terminal("\x1b[2J");  // the shell's output covered it
            terminal.send_signal(SIGCONT);
        } else {
            terminal.send_signal(SIGTSTP);
        }
        EXPECT_TRUE(terminal.wait_for([&] {
            return same_termios(raw, terminal.slave_termios()) && terminal.row_text(5) == prompt_alone;
        })) << terminal.screen_dump();
        terminal.write_input("1998\r");
        terminal.close_input();
        EXPECT_EQ(terminal.wait_exit(), 0);
        EXPECT_EQ(terminal.row_text(5), first_result) << terminal.screen_dump();
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    }
}

// ----- Keys not read: the terminal keeps its signal keys -----

// Standard input a pipe that stays open and never brings a byte, as
// `sleep 20 | quadrix` gives it.
TEST(KeysNotRead, ASignalKeyEndsTheRunByItsSignalAndGivesTheTerminalBack)
{
    const struct {
        const char* name;
        std::string key;
        int signal_number;
    } cases[] = {{"Ctrl-C", "\x03", SIGINT}, {"Ctrl-\\", "\x1c", SIGQUIT}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PtyOptions options;
        options.stdin_layout = HandleLayout::Pipe;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        ASSERT_TRUE(waits_at_the_prompt(terminal)) << terminal.screen_dump();
        EXPECT_TRUE(is_screen_only(terminal.slave_termios(), terminal.initial_termios()));
        // Typed, not read, and not echoed into the screen.
        terminal.type_text("abc");
        terminal.pump(100ms);
        EXPECT_EQ(terminal.row_text(5), prompt_alone) << terminal.screen_dump();
        EXPECT_EQ(terminal.cursor(), (ScreenPosition{5, 26}));
        terminal.send_raw(test.key);
        EXPECT_EQ(terminal.wait_exit(), 128 + test.signal_number) << terminal.screen_dump();
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
        EXPECT_TRUE(terminal.cursor_visible());
    }
}

// ----- The screen on standard output's terminal -----

// Keys on one terminal, standard output on another on which a program of
// its own runs; the one with the keys is the smaller, so that a grid or a
// repaint sized from it would cut the screen.
class TwoTerminals : public testing::Test {
protected:
    TwoTerminals()
    {
        PtyOptions keys_options;
        keys_options.rows = 10;
        keys_options.columns = 40;
        keys_options.stdout_file = screen.slave_name();
        keys = std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, keys_options);
    }

    bool keys_terminal_blank() const
    {
        for (const std::string& row : keys->rows()) {
            if (!row.empty()) {
                return false;
            }
        }
        return true;
    }

    PtyTerminal screen{"/bin/sleep", {"60"}};
    std::unique_ptr<PtyTerminal> keys;
};

TEST_F(TwoTerminals, TheScreenAndTheReportAppearOnStandardOutputsTerminal)
{
    ASSERT_TRUE(waits_at_the_prompt(screen)) << screen.screen_dump();
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(screen.row_text(row), expected::utf8_rows(expected::first_screen)[static_cast<std::size_t>(row - 1)]);
    }
    EXPECT_TRUE(is_raw(keys->slave_termios()));
    EXPECT_TRUE(is_screen_only(screen.slave_termios(), screen.initial_termios()));
    keys->type_text("19");
    ASSERT_TRUE(screen.wait_for_text(5, prompt + "19")) << screen.screen_dump();
    keys->type_text("98");
    keys->press(VTERM_KEY_ENTER);
    EXPECT_EQ(keys->wait_exit(), 0);
    const std::vector<std::string> report = expected::utf8_rows(expected::report_1998);
    ASSERT_TRUE(screen.wait_for([&] { return screen.row_text(19) == report.back(); })) << screen.screen_dump();
    for (std::size_t row = 0; row < report.size(); ++row) {
        EXPECT_EQ(screen.row_text(static_cast<int>(row) + 1), report[row]) << screen.screen_dump();
    }
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_TRUE(keys_terminal_blank()) << keys->screen_dump();
    EXPECT_TRUE(same_termios(keys->initial_termios(), keys->slave_termios()));
    EXPECT_TRUE(same_termios(screen.initial_termios(), screen.slave_termios()));
}

TEST_F(TwoTerminals, ARepaintTakesTheSizeOfTheScreensTerminal)
{
    ASSERT_TRUE(waits_at_the_prompt(screen)) << screen.screen_dump();
    keys->type_text("19");
    ASSERT_TRUE(screen.wait_for_text(5, prompt + "19")) << screen.screen_dump();
    // The kernel tells the other terminal's own group; the shell of the
    // keys' terminal passes the word on, as a user's SIGWINCH.
    screen.resize(3, 80);
    keys->send_signal(SIGWINCH);
    ASSERT_TRUE(screen.wait_for([&] {
        return screen.row_text(3) == prompt + "19" && screen.cursor() == ScreenPosition{3, 28};
    })) << screen.screen_dump();
    keys->send_signal(SIGTERM);
    EXPECT_EQ(keys->wait_exit(), 128 + SIGTERM);
    screen.pump(50ms);
    EXPECT_TRUE(keys_terminal_blank()) << keys->screen_dump();
    EXPECT_TRUE(same_termios(keys->initial_termios(), keys->slave_termios()));
    EXPECT_TRUE(same_termios(screen.initial_termios(), screen.slave_termios()));
}

TEST_F(TwoTerminals, AStopGivesBothTerminalsBackAndTheContinueTakesBoth)
{
    ASSERT_TRUE(waits_at_the_prompt(screen)) << screen.screen_dump();
    const termios keys_mode = keys->slave_termios();
    const termios screen_mode = screen.slave_termios();
    keys->send_signal(SIGSTOP);
    ASSERT_TRUE(keys->wait_for([&] { return process_state(keys->pid()) == 'T'; }));
    screen.show_on_terminal("\x1b[2J");  // covered meanwhile
    keys->send_signal(SIGCONT);
    EXPECT_TRUE(screen.wait_for([&] {
        return same_termios(keys_mode, keys->slave_termios()) && same_termios(screen_mode, screen.slave_termios()) &&
               screen.row_text(5) == prompt_alone;
    })) << screen.screen_dump();
    // A stop of its own, which the kernel discards here (the group is
    // orphaned), gives both back and takes both again.
    screen.show_on_terminal("\x1b[2J");
    keys->send_signal(SIGTSTP);
    ASSERT_TRUE(screen.wait_for_text(5, prompt_alone)) << screen.screen_dump();
    EXPECT_TRUE(same_termios(keys_mode, keys->slave_termios()));
    EXPECT_TRUE(same_termios(screen_mode, screen.slave_termios()));
    keys->type_text("1998");
    keys->press(VTERM_KEY_ENTER);
    EXPECT_EQ(keys->wait_exit(), 0);
    EXPECT_TRUE(screen.wait_for_text(5, first_result)) << screen.screen_dump();
    EXPECT_TRUE(keys_terminal_blank()) << keys->screen_dump();
    EXPECT_TRUE(same_termios(keys->initial_termios(), keys->slave_termios()));
    EXPECT_TRUE(same_termios(screen.initial_termios(), screen.slave_termios()));
}

// ----- Under an interactive shell, with job control -----

class UnderAShell : public testing::Test {
protected:
    UnderAShell()
    {
        PtyOptions options;
        options.environment.push_back("PS1=$ ");
        options.environment.push_back("HOME=/tmp");
        terminal = std::make_unique<PtyTerminal>("/bin/bash", std::vector<std::string>{"--norc", "--noprofile", "-i"},
                                                 options);
        EXPECT_TRUE(terminal->wait_for_text(1, "$")) << terminal->screen_dump();
    }
    ~UnderAShell() override
    {
        // What the shell started may sit in a group of its own.
        if (program > 0) {
            kill(program, SIGKILL);
        }
    }

    void type_line(const std::string& line)
    {
        terminal->type_text(line);
        terminal->press(VTERM_KEY_ENTER);
    }

    // The shell's children now.
    std::vector<pid_t> shell_children() const
    {
        const std::string shell = std::to_string(terminal->pid());
        std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
        std::vector<pid_t> pids;
        for (pid_t child = 0; children >> child;) {
            pids.push_back(child);
        }
        return pids;
    }

    // The shell's one child, once it has started.
    pid_t shell_child()
    {
        pid_t child = -1;
        terminal->wait_for([&] {
            const std::vector<pid_t> pids = shell_children();
            child = pids.empty() ? -1 : pids.front();
            return !pids.empty();
        });
        return child;
    }

    // The shell's children, `processes` of them, each out of the shell's
    // code and into its own program. Until its exec a child has the
    // interactive shell's dispositions, which ignore SIGTSTP: a stop key
    // typed then stops the rest of the job but not it.
    bool job_started(std::size_t processes)
    {
        return terminal->wait_for([&] {
            const std::vector<pid_t> pids = shell_children();
            return pids.size() == processes && std::all_of(pids.begin(), pids.end(), [&](pid_t child) {
                       std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
                       std::string name;
                       return static_cast<bool>(comm >> name) && name != "bash";
                   });
        });
    }

    bool screen_has(const std::string& text)
    {
        return terminal->wait_for([&] {
            for (const std::string& row : terminal->rows()) {
                if (row.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

    std::unique_ptr<PtyTerminal> terminal;
    pid_t program = -1;
};

TEST_F(UnderAShell, StoppedSentToTheBackgroundAndBroughtBack)
{
    type_line(program_command());
    program = shell_child();
    ASSERT_TRUE(waits_at_the_prompt(*terminal)) << terminal->screen_dump();
    terminal->type_text("19");
    ASSERT_TRUE(terminal->wait_for_text(5, prompt + "19"));
    const termios raw = terminal->slave_termios();
    kill(program, SIGTSTP);
    ASSERT_TRUE(screen_has("Stopped")) << terminal->screen_dump();
    EXPECT_FALSE(is_raw(terminal->slave_termios()) && same_termios(raw, terminal->slave_termios()));
    // In the background it may not take the terminal: it stops again.
    // The shell marks it running at once; it shows stopped again once the
    // stop has come, which is waited for with a deadline.
    type_line("bg; for i in $(seq 100); do jobs | grep -q Stopped && break; sleep 0.05; done; "
              "echo \"job=$(jobs | grep -o Stopped)\"");
    ASSERT_TRUE(screen_has("job=Stopped")) << terminal->screen_dump();
    type_line("fg; echo \"status=$?\"");
    ASSERT_TRUE(terminal->wait_for([&] {
        return same_termios(raw, terminal->slave_termios()) && terminal->row_text(5) == prompt + "19";
    })) << terminal->screen_dump();
    // The first key after fg is read raw: its Enter is not lost.
    terminal->type_text("98");
    terminal->press(VTERM_KEY_ENTER);
    ASSERT_TRUE(screen_has("status=0")) << terminal->screen_dump();
    EXPECT_EQ(terminal->row_text(5), first_result);
    program = -1;
}

// `sleep 20 | quadrix`: the terminal is not read, and its signal keys do
// what the shell's user expects of them.
TEST_F(UnderAShell, WithInputFromAPipeCtrlZStopsAndCtrlCEnds)
{
    const std::string before = "/tmp/quadrix-keys-before-" + std::to_string(getpid());
    const std::string after = "/tmp/quadrix-keys-after-" + std::to_string(getpid());
    type_line("stty -g > " + before);
    type_line("sleep 20 | " + program_command());
    ASSERT_TRUE(waits_at_the_prompt(*terminal)) << terminal->screen_dump();
    ASSERT_TRUE(job_started(2));
    const termios screen_mode = terminal->slave_termios();
    EXPECT_FALSE(is_raw(screen_mode));
    EXPECT_EQ(screen_mode.c_lflag & (ISIG | ECHO), static_cast<tcflag_t>(ISIG));
    terminal->press_char('z', VTERM_MOD_CTRL);
    ASSERT_TRUE(screen_has("Stopped")) << terminal->screen_dump();
    type_line("fg");
    ASSERT_TRUE(terminal->wait_for([&] {
        return same_termios(screen_mode, terminal->slave_termios()) && terminal->row_text(5) == prompt_alone;
    })) << terminal->screen_dump();
    terminal->press_char('c', VTERM_MOD_CTRL);
    type_line("echo \"status=$?\"; stty -g > " + after + "; cmp -s " + before + " " + after +
              " && echo mode \"un\"changed");
    EXPECT_TRUE(screen_has("status=130")) << terminal->screen_dump();
    EXPECT_TRUE(screen_has("mode unchanged")) << terminal->screen_dump();
    std::remove(before.c_str());
    std::remove(after.c_str());
}

// Started in the background with the stop of a background job's terminal
// change ignored (`trap '' TTOU`), which the kernel then lets through: the
// run leaves the terminal to the shell until it is brought to the
// foreground, and gives back what it took, whether it is killed there or
// ends in the foreground.
TEST_F(UnderAShell, StartedInTheBackgroundWithItsStopsIgnoredItWaitsForTheForeground)
{
    const std::string before = "/tmp/quadrix-background-before-" + std::to_string(getpid());
    const std::string after = "/tmp/quadrix-background-after-" + std::to_string(getpid());
    const struct {
        const char* ignored;
        bool brought_to_the_foreground;
    } cases[] = {
        {"TTOU", false},
        {"TTOU TTIN", false},
        {"TTOU", true},
        {"TTOU TTIN", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.ignored) + (test.brought_to_the_foreground ? ", then fg" : ", killed"));
        type_line("clear; stty -g > " + before);
        type_line("(trap '' " + std::string(test.ignored) + "; exec " + program_command() + ") &");
        ASSERT_TRUE(job_started(1));
        // The job's number, then the prompt again, the shell's mode set.
        ASSERT_TRUE(terminal->wait_for([&] {
            const int row = terminal->cursor().row;
            return row > 1 && terminal->row_text(row - 1).starts_with("[1] ") && terminal->row_text(row) == "$" &&
                   terminal->cursor().column == 3;
        })) << terminal->screen_dump();
        // The shell's own mode, at its prompt: the run in the background
        // must not change it.
        const termios shells = terminal->slave_termios();
        EXPECT_FALSE(terminal->wait_for([&] { return !same_termios(shells, terminal->slave_termios()); },
                                        std::chrono::seconds{1}))
            << "changed from the background";
        if (test.brought_to_the_foreground) {
            type_line("fg");
            ASSERT_TRUE(waits_at_the_prompt(*terminal)) << terminal->screen_dump();
            terminal->press_char('c', VTERM_MOD_CTRL);
            ASSERT_TRUE(screen_has("Hit any key to return to system")) << terminal->screen_dump();
            // The prompt's pause discards what comes before it ends: the key
            // is sent again until the run has ended. A Ctrl-C left over
            // only clears the shell's line.
            bool ended = false;
            for (int attempt = 0; attempt < 100 && !ended; ++attempt) {
                terminal->press_char('c', VTERM_MOD_CTRL);
                ended = terminal->wait_for([&] { return shell_children().empty(); }, std::chrono::milliseconds{50});
            }
            ASSERT_TRUE(ended) << terminal->screen_dump();
        } else {
            type_line("kill %1");
        }
        type_line("wait; stty -g > " + after + "; cmp -s " + before + " " + after + " && echo mode \"un\"changed");
        EXPECT_TRUE(screen_has("mode unchanged")) << terminal->screen_dump();
        std::remove(before.c_str());
        std::remove(after.c_str());
    }
}

TEST_F(UnderAShell, AnOrphanedBackgroundGroupEndsAtOnceAndLeavesTheTerminal)
{
    // The shell's mode while it runs a command, which the program finds.
    const std::string before = "/tmp/quadrix-orphan-before-" + std::to_string(getpid());
    const std::string after = "/tmp/quadrix-orphan-after-" + std::to_string(getpid());
    type_line("stty -g > " + before);
    // The program starts once the shell has taken its terminal back, so that
    // the group is orphaned and in the background: the stat fields 5 and 8
    // are the group and the terminal's foreground group.
    type_line("( (for i in $(seq 100); do set -- $(cat /proc/$BASHPID/stat); [ \"$5\" != \"$8\" ] && break; "
              "sleep 0.05; done; " +
              program_command() + " 0<&0; echo \"status=$?\") & )");
    ASSERT_TRUE(screen_has("status=255")) << terminal->screen_dump();
    EXPECT_TRUE(screen_has("quadrix: /dev/")) << terminal->screen_dump();
    EXPECT_TRUE(screen_has(": Input/output error")) << terminal->screen_dump();
    type_line("stty -g > " + after + "; cmp -s " + before + " " + after + " && echo mode \"un\"changed");
    // Only the output spells it whole; the echoed command line does not.
    EXPECT_TRUE(screen_has("mode unchanged")) << terminal->screen_dump();
    std::remove(before.c_str());
    std::remove(after.c_str());
}

// ----- Signals -----

TEST(Signals, EveryDeadlySignalGivesTheTerminalBackAndEndsTheProcessByIt)
{
    for (const int signal_number : {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,   SIGVTALRM,
                                    SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSYS,  SIGTRAP,  SIGSTKFLT, SIGABRT,
                                    SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGIO,   SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(signal_number));
#ifdef QUADRIX_TEST_EMULATOR
        if (signal_number == SIGRTMAX) {
            continue;  // qemu-user keeps the last real-time signals for itself
        }
#endif
        PtyTerminal terminal(QUADRIX_PROGRAM, {});
        ASSERT_TRUE(waits_at_the_prompt(terminal)) << terminal.screen_dump();
        terminal.type_text("19");
        ASSERT_TRUE(terminal.wait_for_text(5, prompt + "19"));
        terminal.send_signal(signal_number);
        EXPECT_EQ(terminal.wait_exit(), 128 + signal_number);
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
        EXPECT_TRUE(terminal.cursor_visible());
        // A SIGFPE from kill is no fault of the numeric unit: no report.
#ifdef QUADRIX_TEST_EMULATOR
        // qemu-user writes its own line for a program that dies dumping core.
        EXPECT_EQ(terminal.row_text(6).find("module"), std::string::npos) << terminal.screen_dump();
#else
        EXPECT_EQ(terminal.row_text(6), "") << terminal.screen_dump();
#endif
    }
}

TEST(Signals, ASignalIgnoredAtStartStaysIgnored)
{
    PtyOptions options;
    options.ignored_signals = {SIGINT, SIGHUP, SIGTERM};
    PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
    ASSERT_TRUE(waits_at_the_prompt(terminal)) << terminal.screen_dump();
    for (const int signal_number : options.ignored_signals) {
        terminal.send_signal(signal_number);
    }
    terminal.type_text("1998");
    terminal.press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(terminal.row_text(5), first_result);
}

TEST(Signals, AFileTooLargeForItsLimitGivesTheTerminalBack)
{
    const std::string path = temporary_path("quadrix-fsize");
    PtyOptions options;
    options.stdout_file = path;
    options.file_size_limit = 0;
    PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
    EXPECT_EQ(terminal.wait_exit(), 128 + SIGXFSZ);
    EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    std::remove(path.c_str());
}

// An exception that escapes the program: libstdc++'s report, then death by
// SIGABRT, which gives the terminal back as every deadly signal does. Only
// memory running out before the dialogue brings it about: under a rising
// address-space limit, the copy of large NO87= entries is the first thing
// that cannot be had, before the run can start at all.
TEST(Signals, AnEscapingExceptionGivesTheTerminalBackAndAborts)
{
#if defined(QUADRIX_TEST_EMULATOR) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the limit would bind the emulator or the sanitizer's shadow memory";
#else
    PtyOptions options;
    for (int entry = 0; entry < 8; ++entry) {
        options.environment.push_back("NO87=" + std::string(120'000, '0' + entry));
    }
    constexpr unsigned long step = 256UL * 1024;
    bool aborted = false;
    for (unsigned long limit = 4 * step; limit <= 256 * step && !aborted; limit += step) {
        SCOPED_TRACE(limit);
        options.address_space_limit = limit;
        std::unique_ptr<PtyTerminal> terminal;
        try {
            terminal = std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, options);
        } catch (const std::system_error&) {
            continue;  // too little for the exec itself
        }
        const std::optional<int> status = terminal->wait_exit();
        // Enough memory for the whole start: the report was never reached.
        ASSERT_TRUE(status.has_value()) << "running with no abort below " << limit;
        EXPECT_TRUE(same_termios(terminal->initial_termios(), terminal->slave_termios()));
        EXPECT_TRUE(terminal->cursor_visible());
        if (*status == 128 + SIGABRT) {
            aborted = true;
            // After throwing an instance of 'std::bad_alloc', or, when not
            // even the exception could be had, without an active exception.
            EXPECT_NE(terminal->received().find("terminate called "), std::string::npos)
                << terminal->received().substr(0, 400);
        }
    }
    EXPECT_TRUE(aborted);
#endif
}

// The held program's start-up stopped at `step`; it creates `marker` once there.
PtyOptions held_at(const char* step, const std::string& marker)
{
    PtyOptions options;
    options.environment.push_back(std::string("QUADRIX_HOLD_AT=") + step);
    options.environment.push_back("QUADRIX_HOLD_FILE=" + marker);
    return options;
}

// The start-up held at each step, and a signal sent there.
TEST(Signals, AtEveryStepOfTheStartUp)
{
    for (const char* step : {"handlers", "raw", "first-write"}) {
        for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            SCOPED_TRACE(std::string(step) + " " + strsignal(signal_number));
            const std::string marker = temporary_path("quadrix-held");
            std::remove(marker.c_str());
            PtyOptions options = held_at(step, marker);
            options.environment.push_back("QUADRIX_HOLD_MS=3000");
            PtyTerminal terminal(QUADRIX_HELD_PROGRAM, {}, options);
            ASSERT_TRUE(terminal.wait_for([&] { return std::filesystem::exists(marker); }));
            terminal.send_signal(signal_number);
            EXPECT_EQ(terminal.wait_exit(), 128 + signal_number);
            EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
            EXPECT_TRUE(terminal.cursor_visible());
            std::remove(marker.c_str());
        }
    }
}

// A deadly signal that comes while it is held back, as during a give-back,
// waits, and ends the run once let through. Under qemu-user this is when a
// signal sent to the whole process would land on the emulator's other
// thread (see PtyTerminal::send_signal).
TEST(Signals, OneHeldBackEndsTheRunOnceLetThrough)
{
    for (const int signal_number : {SIGTERM, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) {
        SCOPED_TRACE(strsignal(signal_number));
        const std::string marker = temporary_path("quadrix-held");
        std::remove(marker.c_str());
        PtyOptions options = held_at("raw", marker);
        options.environment.push_back("QUADRIX_HOLD_BLOCKED=" + std::to_string(signal_number));
        PtyTerminal terminal(QUADRIX_HELD_PROGRAM, {}, options);
        ASSERT_TRUE(terminal.wait_for([&] { return std::filesystem::exists(marker); }));
        terminal.send_signal(signal_number);
        terminal.type_text("1");  // ends the hold
        EXPECT_EQ(terminal.wait_exit(), 128 + signal_number) << terminal.screen_dump();
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
        EXPECT_TRUE(terminal.cursor_visible());
        std::remove(marker.c_str());
    }
}

// ----- The return prompt -----

TEST(ReturnPrompt, AnyKeyEndsTheWait)
{
    // Keys that stand for no character of the code page.
    for (const std::string key : {"€", "\x1b[99~", "\x1b"}) {
        PtyTerminal terminal(QUADRIX_PROGRAM, {});
        ASSERT_TRUE(waits_at_the_prompt(terminal));
        terminal.press_char('c', VTERM_MOD_CTRL);
        ASSERT_TRUE(terminal.wait_for_text(6, "Hit any key to return to system")) << terminal.screen_dump();
        // The prompt's pause discards what comes before it ends: the key is
        // sent again until one lands after it.
        std::optional<int> status;
        for (int attempt = 0; attempt < 100 && !status; ++attempt) {
            terminal.send_raw(key);
            status = terminal.wait_exit(50ms);
        }
        EXPECT_EQ(status, 0) << terminal.screen_dump();
    }
}

// ----- The keypad -----

TEST(Keypad, KeypadDigitsAndEnterInTransmitMode)
{
    PtyTerminal terminal(QUADRIX_PROGRAM, {});
    ASSERT_TRUE(waits_at_the_prompt(terminal));
    for (const VTermKey key : {VTERM_KEY_KP_1, VTERM_KEY_KP_9, VTERM_KEY_KP_9, VTERM_KEY_KP_8}) {
        terminal.press(key);
    }
    ASSERT_TRUE(terminal.wait_for_text(5, prompt + "1998")) << terminal.screen_dump();
    terminal.press(VTERM_KEY_KP_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(terminal.row_text(5), first_result);
}

// ----- Sizes -----

TEST(Sizes, ShortTerminalsScrollTheirWindowCleanly)
{
    const struct {
        int rows;
        int prompt_row;  // where the prompt shows after a refusal
    } cases[] = {{1, 1}, {2, 1}, {3, 2}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.rows) + " rows");
        PtyOptions options;
        options.rows = test.rows;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        ASSERT_TRUE(waits_at_the_prompt(terminal, test.prompt_row)) << terminal.screen_dump();
        terminal.type_text("abc");
        terminal.press(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal.wait_for([&] {
            return terminal.row_text(test.prompt_row) == prompt_alone && terminal.cursor_visible() &&
                   terminal.cursor() == ScreenPosition{test.prompt_row, 26};
        })) << terminal.screen_dump();
        if (test.rows > 1) {
            EXPECT_EQ(terminal.row_text(test.rows), "") << "the last row does not move";
        }
        terminal.type_text("1998");
        terminal.press(VTERM_KEY_ENTER);
        EXPECT_EQ(terminal.wait_exit(), 0);
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    }
}

TEST(Sizes, CellsOutsideAGridOf255AreBlankedAtStart)
{
    PtyOptions options;
    options.rows = 260;
    options.columns = 300;
    PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
    // What the terminal showed before the program started.
    const std::string full_row(300, '#');
    std::string before = "\x1b[H";
    for (int row = 0; row < 260; ++row) {
        before += full_row;
    }
    terminal.show_on_terminal(before);
    ASSERT_TRUE(waits_at_the_prompt(terminal)) << terminal.row_text(5);
    terminal.type_text("1998");
    terminal.press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(terminal.row_text(5), first_result);
    for (int row = 1; row <= 260; ++row) {
        ASSERT_EQ(terminal.row_text(row).find('#'), std::string::npos) << "row " << row << "\n"
                                                                       << terminal.screen_dump();
    }
}

TEST(Sizes, AShrunkTerminalKeepsTheCursorInViewAndGrowingBackShowsAll)
{
    PtyTerminal terminal(QUADRIX_PROGRAM, {});
    ASSERT_TRUE(waits_at_the_prompt(terminal));
    for (int refusal = 0; refusal < 6; ++refusal) {
        const int row = terminal.cursor().row;
        terminal.type_text("abc");
        terminal.press(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal.wait_for([&] {
            return terminal.cursor() == ScreenPosition{row + 3, 26} && terminal.cursor_visible();
        })) << terminal.screen_dump();
    }
    ASSERT_EQ(terminal.cursor(), (ScreenPosition{23, 26}));
    terminal.resize(20, 60);
    terminal.type_text("7");
    ASSERT_TRUE(terminal.wait_for([&] {
        const ScreenPosition at = terminal.cursor();
        return terminal.cursor_visible() && at.column == 27 && terminal.row_text(at.row) == prompt + "7";
    })) << terminal.screen_dump();
    EXPECT_EQ(terminal.cursor().row, 20) << "the grid's row 23 on the terminal's last";
    terminal.resize(25, 80);
    ASSERT_TRUE(terminal.wait_for([&] {
        return terminal.row_text(5) == prompt + "abc" && terminal.row_text(23) == prompt + "7" &&
               terminal.cursor() == ScreenPosition{23, 27};
    })) << terminal.screen_dump();
    terminal.press(VTERM_KEY_BACKSPACE);
    terminal.type_text("1998");
    terminal.press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
}

}  // namespace
