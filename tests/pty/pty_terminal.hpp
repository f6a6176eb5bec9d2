#pragma once

// A program run in a pseudo-terminal whose other end is libvterm: tests see the
// screen as a user does and type keys as the terminal would send them. Every
// wait has a deadline and ends as soon as its condition holds.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

namespace quadrix::testing {

// 1-based, as a user counts.
struct ScreenPosition {
    int row;
    int column;
    friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

enum class CursorShape : std::uint8_t { Block, Underline, Bar };

// How a standard handle of the child is laid out, when not the terminal as
// the session's controlling terminal hands it over (read-write).
enum class HandleLayout : std::uint8_t {
    Terminal,           // the pty, read-write
    ReadOnlyTerminal,   // the pty opened again by name, for reading only
    WriteOnlyTerminal,  // the same, for writing only
    Closed,
    Pipe,  // standard input only: a pipe the test writes (write_input)
};

// What the terminal takes the bytes it reads and sends for: UTF-8, or one
// character a byte as a Latin-1 terminal does. libvterm knows UTF-8 alone, so
// a Latin-1 terminal's bytes are translated on their way to and from it.
enum class TerminalCharacters : std::uint8_t { Utf8, Latin1 };

struct PtyOptions {
    int rows = 25;
    int columns = 80;
    // The child's whole environment: nothing is inherited from the test.
    std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
    // Each replaces one standard stream of the child; the others stay the terminal.
    std::optional<std::string> stdin_file = std::nullopt;
    std::optional<std::string> stdout_file = std::nullopt;  // created or truncated
    // Applied after the files above.
    HandleLayout stdin_layout = HandleLayout::Terminal;
    HandleLayout stdout_layout = HandleLayout::Terminal;
    // Signals the child starts with ignored, as under nohup.
    std::vector<int> ignored_signals = {};
    // RLIMIT_FSIZE in bytes, as `ulimit -f` sets it.
    std::optional<unsigned long> file_size_limit = std::nullopt;
    // RLIMIT_AS in bytes, as `ulimit -v` sets it in KiB.
    std::optional<unsigned long> address_space_limit = std::nullopt;
    TerminalCharacters characters = TerminalCharacters::Utf8;
};

class PtyTerminal {
public:
    using Options = PtyOptions;

    // Runs `program` (a path; PATH is not searched) with `arguments` after argv[0]
    // in a new session whose controlling terminal is the pty. Throws
    // std::system_error when the pty, the fork, a redirection or the exec fails.
    PtyTerminal(const std::string& program, const std::vector<std::string>& arguments, const Options& options = {});
    ~PtyTerminal();  // SIGKILLs the child's process group if the child still runs; reaps it
    PtyTerminal(const PtyTerminal&) = delete;
    PtyTerminal& operator=(const PtyTerminal&) = delete;

    // Waits up to `wait` for output or the child's exit, then feeds everything
    // already written to libvterm and sends libvterm's replies back. True if
    // any output arrived.
    bool pump(std::chrono::milliseconds wait);
    // Pumps until `condition` holds (checked first and after each arrival) or
    // the deadline passes.
    bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds{5});
    bool wait_for_text(int row, const std::string& utf8_text,
                       std::chrono::milliseconds deadline = std::chrono::seconds{5});
    // Shell-style status: the exit code, or 128 + the signal. Empty at the
    // deadline. All output written before the exit is on the screen afterwards.
    std::optional<int> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds{5});

    int row_count() const { return m_rows; }
    int column_count() const { return m_columns; }
    std::string row_text(int row) const;  // UTF-8, trailing blanks removed
    std::vector<std::string> rows() const;
    ScreenPosition cursor() const;
    bool cursor_visible() const { return m_cursor_visible; }
    CursorShape cursor_shape() const { return m_cursor_shape; }
    // Every byte the program has written to the terminal, as it came.
    const std::string& received() const { return m_received; }
    // Every row numbered, the size and the cursor: for failure messages.
    std::string screen_dump() const;

    void type_text(const std::string& utf8);  // one vterm_keyboard_unichar per character
    void press(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);
    void press_char(std::uint32_t character, VTermModifier modifiers);  // Ctrl-C: ('c', VTERM_MOD_CTRL)
    void send_raw(const std::string& bytes);
    // Into the pipe of HandleLayout::Pipe; close_input() ends it.
    void write_input(const std::string& bytes);
    void close_input();
    // Bytes for libvterm alone, as if the terminal had shown them before.
    void show_on_terminal(const std::string& bytes);

    // The kernel sends SIGWINCH to the terminal's foreground process group.
    void resize(int rows, int columns);
    termios slave_termios() const;  // still readable after the child has exited
    // Sets the terminal's settings as a shell would; gives tcsetattr's result.
    int set_slave_termios(const termios& settings) const;
    // The terminal's settings before the program started.
    const termios& initial_termios() const { return m_initial_termios; }
    void send_signal(int signal_number);
    pid_t pid() const { return m_pid; }
    // The terminal's path, for another program to open it.
    const std::string& slave_name() const { return m_slave_name; }

private:
    static void on_output(const char* bytes, std::size_t length, void* user);
    static int on_settermprop(VTermProp property, VTermValue* value, void* user);

    void set_up_vterm();
    void start(const std::string& program, const std::vector<std::string>& arguments, const Options& options);
    void shut_down() noexcept;
    bool read_available();
    void flush_to_program();
    void feed_vterm(std::string_view bytes);
    bool try_reap();

    int m_rows;
    int m_columns;
    bool m_latin1;
    std::string m_received;
    int m_master = -1;
    termios m_initial_termios{};
    std::string m_slave_name;
    int m_slave = -1;  // kept open so termios stays readable and the master never sees a hangup
    int m_pidfd = -1;  // readable when the child exits; -1 once reaped
    int m_input = -1;  // the writing end of HandleLayout::Pipe
    pid_t m_pid = -1;
    std::optional<int> m_exit_status;
    std::string m_to_program;
    std::string m_utf8_tail;  // an incomplete UTF-8 character at the end of the last read  // keys and replies not yet
                              // accepted by the pty
    VTerm* m_vterm = nullptr;
    VTermScreen* m_screen = nullptr;
    bool m_cursor_visible = true;
    CursorShape m_cursor_shape = CursorShape::Block;
};

}  // namespace quadrix::testing
