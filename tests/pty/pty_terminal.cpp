#include "pty/pty_terminal.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quadrix::testing {

using namespace std::chrono_literals;

namespace detail {

using Clock = std::chrono::steady_clock;

// What the child reports through the close-on-exec pipe when it cannot exec.
enum class ChildStage : int { Terminal, StdinFile, StdoutFile, Layout, Exec };

struct ChildFailure {
    ChildStage stage;
    int error;
};

[[noreturn]] void throw_errno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

std::chrono::milliseconds time_left(Clock::time_point end)
{
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()), 0ms);
}

void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Text a test types must be valid UTF-8; a bad byte is a fault in the test.
std::vector<std::uint32_t> decode_utf8(const std::string& text)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80           ? 1
                           : (lead >> 5) == 0x6  ? 2
                           : (lead >> 4) == 0xE  ? 3
                           : (lead >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            throw std::invalid_argument("type_text: not UTF-8: " + text);
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                throw std::invalid_argument("type_text: not UTF-8: " + text);
            c = (c << 6) | (next & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

std::vector<char*> c_strings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

[[noreturn]] void child_fail(int report, ChildStage stage)
{
    const ChildFailure failure{stage, errno};
    [[maybe_unused]] const auto written = write(report, &failure, sizeof failure);
    _exit(127);
}

bool redirect(const std::optional<std::string>& path, int flags, int target)
{
    if (!path)
        return true;
    const int fd = open(path->c_str(), flags | O_CLOEXEC, 0644);
    return fd >= 0 && dup2(fd, target) == target;
}

// Lays out one standard handle; the pty's name was taken before the fork.
bool lay_out(HandleLayout layout, int target, const char* pty_name, int pipe_read)
{
    switch (layout) {
    case HandleLayout::Terminal:
        return true;
    case HandleLayout::ReadOnlyTerminal:
    case HandleLayout::WriteOnlyTerminal: {
        const int fd = open(pty_name, (layout == HandleLayout::ReadOnlyTerminal ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        return fd >= 0 && dup2(fd, target) == target;
    }
    case HandleLayout::Closed:
        return close(target) == 0;
    case HandleLayout::Pipe:
        return pipe_read >= 0 && dup2(pipe_read, target) == target;
    }
    return false;
}

// Between fork and exec: async-signal-safe calls only.
[[noreturn]] void run_child(int slave, int report, const PtyOptions& options, char* const* argv, char* const* envp,
                            const char* pty_name, int pipe_read)
{
    // The test runner's blocked or ignored signals must not reach the program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &default_action, nullptr);

    // A session of its own with the pty as controlling terminal, so keys such
    // as Ctrl-C raise signals in the program, as in a real terminal.
    if (setsid() < 0 || ioctl(slave, TIOCSCTTY, 0) < 0)
        child_fail(report, ChildStage::Terminal);
    for (int fd = 0; fd <= 2; ++fd)
        if (dup2(slave, fd) != fd)
            child_fail(report, ChildStage::Terminal);
    if (!redirect(options.stdin_file, O_RDONLY, 0))
        child_fail(report, ChildStage::StdinFile);
    if (!redirect(options.stdout_file, O_WRONLY | O_CREAT | O_TRUNC, 1))
        child_fail(report, ChildStage::StdoutFile);
    if (!lay_out(options.stdin_layout, 0, pty_name, pipe_read) ||
        !lay_out(options.stdout_layout, 1, pty_name, pipe_read))
        child_fail(report, ChildStage::Layout);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int sig : options.ignored_signals)
        sigaction(sig, &ignore, nullptr);
    if (options.file_size_limit) {
        const rlimit limit{*options.file_size_limit, *options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.address_space_limit) {
        const rlimit limit{*options.address_space_limit, *options.address_space_limit};
        setrlimit(RLIMIT_AS, &limit);
    }
    // Only 0-2 reach the program, whatever the test runner holds open; the
    // report pipe lives until exec.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], argv, envp);
#ifdef QUADRIX_TEST_EMULATOR
    // A program of another CPU, which this kernel cannot run, goes through
    // the emulator; the rest of argv fits, as the array is fixed (no malloc
    // here).
    if (errno == ENOEXEC) {
        char emulator[] = QUADRIX_TEST_EMULATOR;
        char* emulated[64] = {emulator};
        for (std::size_t i = 0; argv[i] != nullptr && i + 2 < std::size(emulated); ++i)
            emulated[i + 1] = argv[i];
        execve(emulator, emulated, envp);
    }
#endif
    child_fail(report, ChildStage::Exec);
}

std::string stage_text(ChildStage stage, const std::string& program, const PtyOptions& options)
{
    switch (stage) {
    case ChildStage::Terminal:
        return "making the pty the controlling terminal";
    case ChildStage::StdinFile:
        return "opening stdin file " + options.stdin_file.value_or("");
    case ChildStage::StdoutFile:
        return "opening stdout file " + options.stdout_file.value_or("");
    case ChildStage::Layout:
        return "laying out the standard handles";
    case ChildStage::Exec:
        break;
    }
    return "exec " + program;
}

}  // namespace detail

// ----- Start and end -----

PtyTerminal::PtyTerminal(const std::string& program, const std::vector<std::string>& arguments, const Options& options)
    : m_rows(options.rows), m_columns(options.columns), m_latin1(options.characters == TerminalCharacters::Latin1)
{
    if (m_rows <= 0 || m_columns <= 0)
        throw std::invalid_argument("PtyTerminal: the size must be positive");
    try {
        set_up_vterm();
        start(program, arguments, options);
    } catch (...) {
        shut_down();
        throw;
    }
}

PtyTerminal::~PtyTerminal() { shut_down(); }

void PtyTerminal::set_up_vterm()
{
    m_vterm = vterm_new(m_rows, m_columns);
    if (m_vterm == nullptr)
        throw std::bad_alloc();
    vterm_set_utf8(m_vterm, 1);
    vterm_output_set_callback(m_vterm, &PtyTerminal::on_output, this);
    m_screen = vterm_obtain_screen(m_vterm);
    vterm_screen_enable_altscreen(m_screen, 1);
    static const VTermScreenCallbacks callbacks = [] {
        VTermScreenCallbacks all{};
        all.settermprop = &PtyTerminal::on_settermprop;
        return all;
    }();
    vterm_screen_set_callbacks(m_screen, &callbacks, this);
    vterm_screen_reset(m_screen, 1);
}

void PtyTerminal::start(const std::string& program, const std::vector<std::string>& arguments, const Options& options)
{
    // The size is in place before exec: the program's first query sees it.
    winsize size{};
    size.ws_row = static_cast<unsigned short>(m_rows);
    size.ws_col = static_cast<unsigned short>(m_columns);
    if (openpty(&m_master, &m_slave, nullptr, nullptr, &size) < 0)
        detail::throw_errno(errno, "openpty");
    if (tcgetattr(m_slave, &m_initial_termios) != 0)
        detail::throw_errno(errno, "tcgetattr");
    // Another terminal's child must not inherit these.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);

    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env_strings = options.environment;
    const auto argv = detail::c_strings(argv_strings);
    const auto envp = detail::c_strings(env_strings);

    m_slave_name = ptsname(m_master) != nullptr ? ptsname(m_master) : "";
    const std::string& pty_name = m_slave_name;
    int input[2] = {-1, -1};
    if ((options.stdin_layout == HandleLayout::Pipe || options.stdout_layout == HandleLayout::Pipe) &&
        pipe2(input, O_CLOEXEC) < 0)
        detail::throw_errno(errno, "pipe2");
    m_input = input[1];

    int report[2];
    if (pipe2(report, O_CLOEXEC) < 0)
        detail::throw_errno(errno, "pipe2");
    m_pid = fork();
    // Taken before any close, which may change it.
    const int fork_error = errno;
    if (m_pid == 0)
        detail::run_child(m_slave, report[1], options, argv.data(), envp.data(), pty_name.c_str(), input[0]);
    if (input[0] >= 0)
        close(input[0]);
    close(report[1]);
    if (m_pid < 0) {
        close(report[0]);
        detail::throw_errno(fork_error, "fork");
    }
    // The pipe closes at exec; anything read is the child's failure.
    detail::ChildFailure failure{};
    ssize_t got;
    while ((got = read(report[0], &failure, sizeof failure)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got == static_cast<ssize_t>(sizeof failure))
        detail::throw_errno(failure.error, detail::stage_text(failure.stage, program, options));
    // Without a pidfd an exit is noticed at the next poll slice (see pump).
    m_pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
}

void PtyTerminal::shut_down() noexcept
{
    if (m_pid > 0 && !m_exit_status) {
        // The child leads its own process group; anything it started goes too.
        kill(-m_pid, SIGKILL);
        kill(m_pid, SIGKILL);
        while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    for (int* fd : {&m_pidfd, &m_master, &m_slave, &m_input}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    if (m_vterm != nullptr)
        vterm_free(m_vterm);
    m_vterm = nullptr;
}

// ----- Moving bytes -----

void PtyTerminal::on_output(const char* bytes, std::size_t length, void* user)
{
    auto& self = *static_cast<PtyTerminal*>(user);
    if (!self.m_latin1) {
        self.m_to_program.append(bytes, length);
        return;
    }
    // libvterm gives each key whole: a character up to FFh is its Latin-1 byte.
    for (const std::uint32_t c : detail::decode_utf8(std::string(bytes, length)))
        self.m_to_program.push_back(static_cast<char>(c <= 0xFF ? c : '?'));
}

int PtyTerminal::on_settermprop(VTermProp property, VTermValue* value, void* user)
{
    auto& self = *static_cast<PtyTerminal*>(user);
    if (property == VTERM_PROP_CURSORVISIBLE)
        self.m_cursor_visible = value->boolean != 0;
    if (property == VTERM_PROP_CURSORSHAPE) {
        self.m_cursor_shape = value->number == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? CursorShape::Underline
                              : value->number == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? CursorShape::Bar
                                                                                 : CursorShape::Block;
    }
    return 1;  // 0 would make libvterm refuse the change
}

bool PtyTerminal::read_available()
{
    char buffer[4096];
    bool any = false;
    for (;;) {
        const ssize_t got = read(m_master, buffer, sizeof buffer);
        if (got > 0) {
            const std::string_view bytes(buffer, static_cast<std::size_t>(got));
            m_received.append(bytes);
            if (m_latin1) {
                std::string utf8;
                for (const char byte : bytes)
                    detail::append_utf8(utf8, static_cast<unsigned char>(byte));
                feed_vterm(utf8);
            } else {
                feed_vterm(bytes);
            }
            any = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;  // EAGAIN: all that was written so far has been read
    }
    flush_to_program();  // terminal replies produced while parsing
    return any;
}

// libvterm 0.1.4 mishandles a UTF-8 character split between two of its
// inputs: it shows U+FFFD and applies the rest of the bytes later. A read
// can end inside a character, so its last incomplete one waits for the next.
void PtyTerminal::feed_vterm(std::string_view bytes)
{
    m_utf8_tail.append(bytes);
    std::size_t complete = m_utf8_tail.size();
    for (std::size_t back = 1; back <= 3 && back <= m_utf8_tail.size(); ++back) {
        const auto byte = static_cast<unsigned char>(m_utf8_tail[m_utf8_tail.size() - back]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // a continuation byte: look further back for its lead
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > back) {
            complete = m_utf8_tail.size() - back;
        }
        break;
    }
    vterm_input_write(m_vterm, m_utf8_tail.data(), complete);
    m_utf8_tail.erase(0, complete);
}

void PtyTerminal::flush_to_program()
{
    while (!m_to_program.empty()) {
        const ssize_t put = write(m_master, m_to_program.data(), m_to_program.size());
        if (put > 0)
            m_to_program.erase(0, static_cast<std::size_t>(put));
        else if (!(put < 0 && errno == EINTR))
            break;  // the program's input queue is full: the rest goes at the next pump
    }
}

bool PtyTerminal::try_reap()
{
    if (m_exit_status)
        return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_exit_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (m_pidfd >= 0)
        close(m_pidfd);
    m_pidfd = -1;
    return true;
}

bool PtyTerminal::pump(std::chrono::milliseconds wait)
{
    pollfd fds[2] = {{m_master, static_cast<short>(POLLIN | (m_to_program.empty() ? 0 : POLLOUT)), 0},
                     {m_pidfd, POLLIN, 0}};
    const bool watch_exit = m_pidfd >= 0;
    if (!m_exit_status && !watch_exit)
        wait = std::min(wait, 10ms);
    poll(fds, watch_exit ? 2 : 1, static_cast<int>(wait.count()));  // EINTR: callers loop on their deadline
    // An exit is reaped before reading: the kernel hands over everything the
    // child wrote to a read that follows, so nothing is left behind.
    try_reap();
    return read_available();
}

bool PtyTerminal::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = detail::Clock::now() + deadline;
    for (;;) {
        if (condition())
            return true;
        const auto left = detail::time_left(end);
        if (left == 0ms)
            return false;
        // Some conditions (a process state, the terminal's settings) change
        // without output: look again at least every 10 ms.
        pump(std::min(left, std::chrono::milliseconds{10}));
    }
}

bool PtyTerminal::wait_for_text(int row, const std::string& utf8_text, std::chrono::milliseconds deadline)
{
    return wait_for([&] { return row_text(row).find(utf8_text) != std::string::npos; }, deadline);
}

std::optional<int> PtyTerminal::wait_exit(std::chrono::milliseconds deadline)
{
    const auto end = detail::Clock::now() + deadline;
    while (!try_reap()) {
        const auto left = detail::time_left(end);
        if (left == 0ms)
            return std::nullopt;
        pump(left);
    }
    read_available();
    return m_exit_status;
}

// ----- Keys, signals, size -----

void PtyTerminal::type_text(const std::string& utf8)
{
    for (const std::uint32_t c : detail::decode_utf8(utf8))
        vterm_keyboard_unichar(m_vterm, c, VTERM_MOD_NONE);
    flush_to_program();
}

void PtyTerminal::press(VTermKey key, VTermModifier modifiers)
{
    vterm_keyboard_key(m_vterm, key, modifiers);
    flush_to_program();
}

void PtyTerminal::press_char(std::uint32_t character, VTermModifier modifiers)
{
    vterm_keyboard_unichar(m_vterm, character, modifiers);
    flush_to_program();
}

void PtyTerminal::send_raw(const std::string& bytes)
{
    m_to_program += bytes;
    flush_to_program();
}

void PtyTerminal::write_input(const std::string& bytes)
{
    if (m_input < 0)
        throw std::logic_error("write_input: standard input is no pipe");
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(m_input, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno != EINTR)
            detail::throw_errno(errno, "write_input");
        done += put > 0 ? static_cast<std::size_t>(put) : 0;
    }
}

void PtyTerminal::close_input()
{
    if (m_input >= 0)
        close(m_input);
    m_input = -1;
}

void PtyTerminal::show_on_terminal(const std::string& bytes) { feed_vterm(bytes); }

void PtyTerminal::send_signal(int signal_number)
{
    // Once reaped, the pid may belong to someone else; the status says what happened.
    if (m_exit_status)
        return;
#ifdef QUADRIX_TEST_EMULATOR
    // qemu-user's helper thread leaves SIGSEGV, SIGFPE and SIGILL unblocked
    // and has no emulated CPU for its handler: one of them sent to the whole
    // process while the emulating thread holds it back (the program blocks
    // it, or qemu blocks all around each sigprocmask it emulates) lands
    // there, and qemu dies of a SIGSEGV of its own. Sent to the emulating
    // thread, the child's first, it waits there, as for a native program.
    if (syscall(SYS_tgkill, m_pid, m_pid, signal_number) < 0)
        detail::throw_errno(errno, "tgkill");
#else
    if (kill(m_pid, signal_number) < 0)
        detail::throw_errno(errno, "kill");
#endif
}

void PtyTerminal::resize(int rows, int columns)
{
    if (rows <= 0 || columns <= 0)
        throw std::invalid_argument("resize: the size must be positive");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (ioctl(m_master, TIOCSWINSZ, &size) < 0)
        detail::throw_errno(errno, "TIOCSWINSZ");
    vterm_set_size(m_vterm, rows, columns);
    m_rows = rows;
    m_columns = columns;
}

int PtyTerminal::set_slave_termios(const termios& settings) const { return tcsetattr(m_slave, TCSANOW, &settings); }

termios PtyTerminal::slave_termios() const
{
    termios settings{};
    if (tcgetattr(m_slave, &settings) < 0)
        detail::throw_errno(errno, "tcgetattr");
    return settings;
}

// ----- Reading the screen -----

std::string PtyTerminal::row_text(int row) const
{
    if (row < 1 || row > m_rows)
        throw std::out_of_range("row_text: no row " + std::to_string(row));
    std::string text;
    for (int column = 0; column < m_columns;) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(m_screen, VTermPos{row - 1, column}, &cell);
        if (cell.chars[0] == 0)
            text += ' ';
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
            detail::append_utf8(text, cell.chars[i]);
        column += std::max(1, static_cast<int>(cell.width));  // a wide character covers the next cell
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::vector<std::string> PtyTerminal::rows() const
{
    std::vector<std::string> all;
    for (int row = 1; row <= m_rows; ++row)
        all.push_back(row_text(row));
    return all;
}

ScreenPosition PtyTerminal::cursor() const
{
    VTermPos position{};
    vterm_state_get_cursorpos(vterm_obtain_state(m_vterm), &position);
    return {position.row + 1, position.col + 1};
}

std::string PtyTerminal::screen_dump() const
{
    static constexpr const char* shape_names[] = {"block", "underline", "bar"};
    const auto where = cursor();
    std::string dump = "screen " + std::to_string(m_rows) + "x" + std::to_string(m_columns) + ", cursor at row " +
                       std::to_string(where.row) + " column " + std::to_string(where.column) + " (" +
                       (m_cursor_visible ? "visible, " : "hidden, ") + shape_names[static_cast<int>(m_cursor_shape)] +
                       ")\n";
    const std::size_t width = std::to_string(m_rows).size();
    for (int row = 1; row <= m_rows; ++row) {
        const std::string number = std::to_string(row);
        dump += std::string(width - number.size(), ' ') + number + "|" + row_text(row) + "\n";
    }
    return dump;
}

}  // namespace quadrix::testing
