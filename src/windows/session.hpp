#pragma once

// The session that owns the console and everything given back on the way
// out.

#include <windows.h>

#include <atomic>

namespace quadrix::windows {

// Whether each standard handle is the console, the console's input and
// screen handles (CONIN$ and CONOUT$ where a standard handle is redirected),
// and what the run changes there: the input mode, the output mode, the code
// pages and the cursor's look. Every way out gives them back once, the
// console control events (close, logoff, shutdown) included; the control
// handler runs on a thread of its own, so the give-back is guarded.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool input_is_console() const { return m_input_is_console; }
    bool output_is_console() const { return m_output_is_console; }
    // The screen: standard output's console when it is one, otherwise
    // standard input's; none when neither is.
    HANDLE screen() const { return m_screen; }
    // The keys' console input, when standard input is the console.
    HANDLE keys() const { return m_keys; }
    // Set by a Ctrl-C or Ctrl-Break control event while the keys are read.
    HANDLE break_event() const { return m_break_event; }
    bool take_break() { return m_break.exchange(false); }

    // Puts the keys' console into the entry's mode; the Windows error, or 0.
    DWORD take_keys();
    void give_back();
    // For the fault handlers and the control handler: the session alive.
    static void give_back_current();

private:
    static BOOL WINAPI on_control_event(DWORD event);

    bool m_input_is_console = false;
    bool m_output_is_console = false;
    HANDLE m_screen = INVALID_HANDLE_VALUE;
    HANDLE m_keys = INVALID_HANDLE_VALUE;
    HANDLE m_opened_screen = INVALID_HANDLE_VALUE;  // CONOUT$, when the session opened it
    HANDLE m_break_event = nullptr;
    std::atomic<bool> m_break{false};

    std::atomic<bool> m_taken{false};
    DWORD m_input_mode = 0;
    DWORD m_output_mode = 0;
    UINT m_input_code_page = 0;
    UINT m_output_code_page = 0;
    CONSOLE_CURSOR_INFO m_cursor{};
    bool m_screen_saved = false;
};

}  // namespace quadrix::windows
