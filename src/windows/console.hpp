#pragma once

// The Windows console realisation's parts: the session that owns the console
// and everything given back on the way out, the renderer of the cell screen
// through the console's cell buffer, the keyboard over console input records
// and the standard handles over ReadFile and WriteFile.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "platform/platform.hpp"

namespace quadrix::windows {

// Whether each standard handle is the console, the console's input and
// screen handles (CONIN$ and CONOUT$ where a standard handle is redirected),
// and what the run changes there: the input mode, the output mode, the code
// pages and the cursor's look. Every way out gives them back once, the
// console control events (close, logoff, shutdown) included; the control
// handler runs on a thread of its own, so the give-back is guarded.
class ConsoleSession {
public:
    ConsoleSession();
    ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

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

// Mirrors the cell screen in the console's cell buffer at once, from the
// top left of its window: each cell as the Unicode character of its code
// page 437 byte with its attribute byte unchanged (WriteConsoleOutputW),
// scrolling with ScrollConsoleScreenBufferW, the cursor by
// SetConsoleCursorPosition and its shape as a size (SetConsoleCursorInfo).
class ConsoleRenderer final : public platform::ScreenObserver {
public:
    ConsoleRenderer(const platform::CellScreen& screen, HANDLE console);

    // The whole grid drawn, as at start and after a resize.
    void repaint();
    // The cursor's look as it was, at every end.
    void finish();

    void cells_changed(int row, int column, int count) override;
    void scrolled_up(int top, int bottom) override;
    void cursor_changed() override;
    void bell() override;

private:
    COORD origin() const;

    const platform::CellScreen& m_screen;
    HANDLE m_console;
};

// Key presses from console input records. A resize event repaints; a
// Ctrl-C, whether it comes as a key or as the control event, is the break
// key, character 03h.
class ConsoleKeyboard final : public platform::Keyboard {
public:
    ConsoleKeyboard(ConsoleSession& session, std::function<void()> on_resize);

    platform::KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void report_failures_to(platform::MachineFailures& failures) { m_failures = &failures; }

private:
    // Takes the records waiting, their keys into m_keys; false when the
    // console cannot be read.
    bool take_records();

    ConsoleSession& m_session;
    std::function<void()> m_on_resize;
    std::deque<platform::KeyPress> m_keys;
    platform::MachineFailures* m_failures = nullptr;
};

// Standard input and output as Win32 handles, one byte a call, every byte
// unchanged (the C library's text mode would drop CR before LF, stop at
// 1Ah and write LF as CR LF).
class WindowsHandles final : public platform::StandardHandles {
public:
    WindowsHandles(bool input_is_console, bool output_is_console);

    bool input_is_console() const override { return m_input_is_console; }
    bool output_is_console() const override { return m_output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<platform::OutputFailure> write_output_byte(std::uint8_t byte) override;

private:
    bool m_input_is_console;
    bool m_output_is_console;
};

}  // namespace quadrix::windows
