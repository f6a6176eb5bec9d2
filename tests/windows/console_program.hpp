#pragma once

// quadrix.exe started on the test's own console, the Windows twin of the
// pseudo-terminal harness: keys go in as console input records
// (WriteConsoleInputW), the screen is read back from the console's cells
// (ReadConsoleOutputW) and its cursor. Every wait has a deadline and ends as
// soon as its condition holds.
//
// The test needs a console of its own: under Wine, a tty (script).

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace quadrix::testing {

// 1-based, as a user counts, from the top left of the console's window.
struct CellPosition {
    int row;
    int column;
    friend bool operator==(const CellPosition&, const CellPosition&) = default;
};
std::ostream& operator<<(std::ostream& out, const CellPosition& position);

// What a run may change on the console and must give back.
struct ConsoleState {
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    DWORD cursor_size = 0;
    bool cursor_visible = false;
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};
std::ostream& operator<<(std::ostream& out, const ConsoleState& state);

class ConsoleProgram {
public:
    static constexpr SHORT rows = 25;
    static constexpr SHORT columns = 80;

    // Opens the test's console and makes its window and buffer 80 x 25;
    // throws std::runtime_error without a console.
    ConsoleProgram();
    ~ConsoleProgram();  // ends a program still running, and waits for it
    ConsoleProgram(const ConsoleProgram&) = delete;
    ConsoleProgram& operator=(const ConsoleProgram&) = delete;

    // Blanks the console and its pending input, then starts PROGRAM with the
    // console as its standard input and output, standard error a pipe, and
    // ENVIRONMENT ("NAME=value") added to the test's own.
    void start(const std::wstring& program, const std::vector<std::wstring>& environment = {});
    void start();  // quadrix.exe

    // Each character as its key pressed and let go (a digit or a letter
    // with its own virtual key, a control character as Ctrl with its
    // letter), all in one write: the program sees them together.
    void type(std::string_view utf8);
    // A key pressed and let go, with CONTROL_KEYS (LEFT_CTRL_PRESSED, ...)
    // held; a held Ctrl or Alt comes as its own key before and after.
    void press(WORD virtual_key, wchar_t character = 0, DWORD control_keys = 0);
    // Ctrl-C as the console's control event, sent to every process on the
    // console; the test itself ignores it.
    void send_control_c();
    // A control event to the program alone, delivered as Windows delivers
    // it: a thread of the program's own, started at kernelbase's
    // CtrlRoutine.
    void send_control_event(DWORD event);
    // Makes the console's buffer SIZE, no smaller than it was, and its
    // window WINDOW, then tells the program as the console would: a
    // WINDOW_BUFFER_SIZE_EVENT record.
    void resize(COORD size, SMALL_RECT window);

    // Row ROW of the window as UTF-8, without trailing blanks.
    std::string row_text(int row) const;
    // The attribute bytes of row ROW.
    std::vector<WORD> row_attributes(int row) const;
    CellPosition cursor() const;
    CONSOLE_CURSOR_INFO cursor_look() const;
    ConsoleState state() const;
    std::string screen_dump() const;

    // Checks CONDITION until it holds or DEADLINE passes; true if it held.
    bool wait_for(const std::function<bool()>& condition,
                  std::chrono::milliseconds deadline = std::chrono::seconds{10}) const;
    // The exit status, once the program has ended within DEADLINE.
    std::optional<DWORD> wait_exit(std::chrono::milliseconds deadline = std::chrono::seconds{10});
    // What the program wrote to standard error; after its end.
    std::string diagnostics();

    HANDLE screen() const { return m_screen; }
    HANDLE keys() const { return m_keys; }

private:
    void write_records(const std::vector<INPUT_RECORD>& records);
    void end_program();

    HANDLE m_keys = INVALID_HANDLE_VALUE;
    HANDLE m_screen = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION m_process{};
    HANDLE m_errors = nullptr;  // the test's end of the program's standard error
    std::string m_diagnostics;
};

}  // namespace quadrix::testing
