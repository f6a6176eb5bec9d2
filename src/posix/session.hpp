#pragma once

// The terminal for the length of the run, and the one owner of all that a
// way out touches: the descriptors, the saved and raw modes, the bytes that
// give the terminal back, the flags the signal handlers set, and the
// decision that the terminal has hung up. The top comment of the .cpp lists
// every action a signal handler takes.

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

namespace quadrix::posix {

class Session {
public:
    // Chooses the terminal from the standard handles and installs the
    // signal handlers; the terminal itself is not changed yet.
    Session();
    // Gives the terminal back, puts back the signal actions and the
    // alternate stack found at start, and closes what the session opened.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Without a terminal nothing is drawn and no key is read.
    bool has_terminal() const { return m_screen_fd >= 0; }
    // Where keys are read (-1: nowhere) and where screen bytes go: standard
    // output's terminal when it is one, whichever terminal the keys are on.
    int key_fd() const { return m_key_fd; }
    int screen_fd() const { return m_screen_fd; }
    // The terminal's name, for messages: the keys' terminal, or the one
    // whose mode could not be set.
    const std::string& name() const { return m_name; }
    // Whether standard input and output are terminals, asked once.
    bool input_is_terminal() const { return m_input_terminal; }
    bool output_is_terminal() const { return m_output_terminal; }
    // The errno of a controlling terminal that exists and could not be
    // opened for the keys (0: none); without one at all the keys are not
    // read and the run goes on.
    int open_error() const { return m_open_error; }

    // Saves the mode of each terminal of the run and sets the one it needs:
    // raw on the terminal the keys are read from, the screen's mode
    // (screen_mode_of) on the screen's terminal when that is another one or
    // its keys are not read. On failure gives the errno; what was set by
    // then is put back by give_back.
    int enter_raw_mode();
    // The erase character the keys' terminal had: a Backspace besides 08h and 7Fh.
    unsigned char erase_character() const;

    // The bytes that give the screen back, kept ready for a handler.
    void set_restore_bytes(std::string_view bytes);

    // What the handlers noted and the main flow still has to answer.
    struct Events {
        bool resized = false;
        bool continued = false;
    };
    Events take_events();
    // The run's modes again after a stop, the keys' terminal first. In the
    // background the terminal stops the run until it is brought back; false
    // when a mode cannot be had, and then none is left set.
    bool retake();
    // Given back and not yet taken again: nothing may be drawn.
    bool given_back() const { return m_given_back != 0; }

    // Whether a read's result means that the terminal has hung up: an
    // input/output error, or nothing read.
    static bool is_hang_up(long got, int error) { return got == 0 || (got < 0 && error == EIO); }
    void note_hang_up() { m_hung_up = 1; }
    bool hung_up() const { return m_hung_up != 0; }

    // Writes the restore bytes and puts each saved mode back; once, and safe
    // from a signal handler. The deadly signals wait until it is done, so
    // that whenever one comes the terminal is given back exactly once.
    void give_back();
    // The same for the session in place, from a handler of another file;
    // nothing without one.
    static void give_back_current();

    static constexpr std::size_t restore_capacity = 128;

private:
    void choose_terminal();
    void install_handlers();
    void restore_handlers();
    // Installs a handler, keeping the action found before.
    void take_over(int signal_number, void (*handler)(int), int flags);
    void restore_terminal();
    // Puts back the saved modes of the first `count` terminals, last first.
    void restore_modes(int count, const bool* ours = nullptr);
    static void wait_for_the_foreground(int fd);
    // Holds a terminal whose mode the run sets.
    void hold(int fd, bool keys);

    int m_key_fd = -1;
    int m_screen_fd = -1;
    int m_own_fd = -1;  // the descriptor the session opened: 3 or above
    int m_open_error = 0;
    bool m_input_terminal = false;
    bool m_output_terminal = false;
    std::string m_name;

    // What was there before the session, put back when it ends (the other
    // signals' actions are kept beside the handlers).
    struct sigaction m_previous_pipe {};
    bool m_pipe_taken = false;
    stack_t m_previous_stack{};
    bool m_stack_set = false;

    // The terminals whose mode the run sets, fixed at start: the keys'
    // terminal first when the keys are read, then the screen's when it is
    // another one or its keys are not read.
    struct HeldTerminal {
        int fd = -1;
        bool keys = false;  // raw; otherwise the screen's mode
        termios saved{};
        termios set{};
    };
    std::array<HeldTerminal, 2> m_held{};
    int m_held_count = 0;
    int m_screen_held = 0;  // which of them shows the screen
    // The first so many have their mode saved and set: the run's modes are
    // on while one is and they are not given back.
    volatile sig_atomic_t m_modes_saved = 0;

    // Two copies: a handler always finds a complete one.
    std::array<std::array<char, restore_capacity>, 2> m_restore{};
    std::array<std::size_t, 2> m_restore_size{};
    volatile sig_atomic_t m_restore_current = -1;

    volatile sig_atomic_t m_resized = 0;
    volatile sig_atomic_t m_continued = 0;
    volatile sig_atomic_t m_given_back = 0;
    volatile sig_atomic_t m_hung_up = 0;

    friend struct SessionSignals;
};

}  // namespace quadrix::posix
