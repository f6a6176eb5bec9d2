/*
 * Runs a program on the test's own Windows console, feeds it keys and control events, and reads
 * back what it shows. The constructor opens the console's input and screen and fixes an 80 by 25
 * window; start() blanks both and launches the child on those same handles, with only its standard
 * error going to a pipe. Input goes in as console records through write_records(), while the
 * screen readers look at the cells directly, so the child's output is never captured as a stream.
 * Rows and columns count from 1 at the window's top left corner. Since the child runs
 * concurrently, a test polls with wait_for() before judging the screen, and calls wait_exit()
 * before diagnostics(), which reads until the pipe closes.
 */
#include "windows/console_program.hpp"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "windows/run_windows_program.hpp"

namespace quadrix::testing {

namespace {

// The handle is inheritable because start() hands it to the child as a standard handle.
// GetConsoleMode succeeds on console handles only, so it also proves that the name led to a real
// console.
HANDLE open_console(const wchar_t* name)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || GetConsoleMode(handle, &mode) == 0) {
        throw std::runtime_error("the test has no console (under Wine, run it with a tty: script)");
    }
    return handle;
}

SMALL_RECT window_of(HANDLE screen)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen, &info) == 0) {
        throw std::runtime_error("the console's screen cannot be read");
    }
    return info.srWindow;
}

// Reads one row of the visible window, not of the whole buffer. The window's edges are inclusive,
// so Left 0 and Right 79 give a width of 80, and row 1 with Top 0 gives y 0. The check for row < 1
// matters when the window is scrolled down: row 0 would then name a readable buffer line above it.
std::vector<CHAR_INFO> read_row(HANDLE screen, int row)
{
    const SMALL_RECT window = window_of(screen);
    const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width));
    const SHORT y = static_cast<SHORT>(window.Top + row - 1);
    SMALL_RECT area{window.Left, y, window.Right, y};
    if (row < 1 || y > window.Bottom || ReadConsoleOutputW(screen, cells.data(), {width, 1}, {0, 0}, &area) == 0) {
        throw std::runtime_error("row " + std::to_string(row) + " cannot be read");
    }
    return cells;
}

// The first conversion call only measures and the second fills the string. With an explicit length
// no terminating null is counted, so the size is exact. Empty text returns early because the API
// treats a length of 0 as an error.
std::string utf8_of(const std::wstring& text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

std::wstring wide_of(std::string_view utf8)
{
    if (utf8.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

// Builds one half of a keystroke; callers push a record for the press and another for the release.
// The scan code is derived from the virtual key, so that the two agree.
INPUT_RECORD key_record(bool down, WORD virtual_key, wchar_t character, DWORD control_keys)
{
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    key.bKeyDown = down ? TRUE : FALSE;
    key.wRepeatCount = 1;
    key.wVirtualKeyCode = virtual_key;
    key.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
    key.uChar.UnicodeChar = character;
    key.dwControlKeyState = control_keys;
    return record;
}

// Digits and capital letters are their own virtual key codes, so these need no keyboard layout:
// 'q' (0x71) becomes 0x71 - 0x61 + 0x41 = 0x51, the key Q. Other characters go through the layout;
// the low byte of the result is the key and the high byte, dropped here, the shift state. A
// character that no key produces gives 0.
WORD virtual_key_of(wchar_t character)
{
    if ((character >= L'0' && character <= L'9') || (character >= L'A' && character <= L'Z')) {
        return static_cast<WORD>(character);
    }
    if (character >= L'a' && character <= L'z') {
        return static_cast<WORD>(character - L'a' + L'A');
    }
    const SHORT scanned = VkKeyScanW(character);
    return scanned == -1 ? 0 : static_cast<WORD>(scanned & 0xFF);
}

// TRUE ends the handling of Ctrl+C in this process, so the default handler doesn't end the test.
// Other events get FALSE and pass on to the next handler.
BOOL WINAPI ignore_control_c(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

}  // namespace

std::ostream& operator<<(std::ostream& out, const CellPosition& position)
{
    return out << "{row " << position.row << ", column " << position.column << "}";
}

std::ostream& operator<<(std::ostream& out, const ConsoleState& state)
{
    return out << std::hex << "{input mode " << state.input_mode << "h, output mode " << state.output_mode << "h"
               << std::dec << ", cursor " << state.cursor_size << "% " << (state.cursor_visible ? "shown" : "hidden")
               << ", code pages " << state.input_code_page << "/" << state.output_code_page << "}";
}

ConsoleProgram::ConsoleProgram() : m_keys(open_console(L"CONIN$")), m_screen(open_console(L"CONOUT$"))
{
    // The PC's screen, whatever the console began with: under ctest, whose
    // pipes are the test's output, Wine makes the console 150 rows high
    // rather than the tty's 25. The window shrinks first, so that it always
    // fits in the buffer.
    const SMALL_RECT window{0, 0, columns - 1, rows - 1};
    // The edges are inclusive, so 25 rows end at Bottom 24 and 80 columns at Right 79. The window
    // is read back because the rest of the class relies on exactly this size.
    if (SetConsoleWindowInfo(m_screen, TRUE, &window) == 0 ||
        SetConsoleScreenBufferSize(m_screen, {columns, rows}) == 0 || window_of(m_screen).Bottom != rows - 1 ||
        window_of(m_screen).Right != columns - 1) {
        throw std::runtime_error("the console cannot be made 80 x 25");
    }
}

ConsoleProgram::~ConsoleProgram()
{
    end_program();
    CloseHandle(m_keys);
    CloseHandle(m_screen);
}

// Can be called at any time and more than once: each handle is cleared after closing, so a second
// call does nothing. The wait of 0 ms only asks whether the program still runs. TerminateProcess
// returns before the process is gone, hence the endless wait after it: the next program must not
// share the console with a dying one.
void ConsoleProgram::end_program()
{
    if (m_process.hProcess != nullptr) {
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            (void)TerminateProcess(m_process.hProcess, 1);
            (void)WaitForSingleObject(m_process.hProcess, INFINITE);
        }
        CloseHandle(m_process.hProcess);
        CloseHandle(m_process.hThread);
        m_process = {};
    }
    if (m_errors != nullptr) {
        CloseHandle(m_errors);
        m_errors = nullptr;
    }
}

void ConsoleProgram::start() { start(program_path()); }

void ConsoleProgram::start(const std::wstring& program, const std::vector<std::wstring>& environment)
{
    end_program();
    m_diagnostics.clear();
    // A blank console, as a fresh window is: nothing of an earlier run
    // can pass for this one's screen, and no key is pending.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(m_screen, &info) == 0) {
        throw std::runtime_error("the console's screen cannot be read");
    }
    // Counts the whole buffer, not just the window, so that lines scrolled out of sight are
    // blanked too: 80 x 25 gives 2000 cells.
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    (void)FillConsoleOutputCharacterW(m_screen, L' ', cells, {0, 0}, &done);
    (void)FillConsoleOutputAttribute(m_screen, 0x07, cells, {0, 0}, &done);
    (void)SetConsoleCursorPosition(m_screen, {info.srWindow.Left, info.srWindow.Top});
    (void)FlushConsoleInputBuffer(m_keys);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE child_errors = nullptr;
    // Both ends are created inheritable, then the read end is taken out of inheritance, so that
    // the child receives only the end it writes to.
    if (CreatePipe(&m_errors, &child_errors, &inherit, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    (void)SetHandleInformation(m_errors, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = m_keys;
    start.hStdOutput = m_screen;
    start.hStdError = child_errors;
    // The quotes keep a path with spaces in one piece, since CreateProcessW gets no separate
    // application name and parses it from here. The string is not const because the call may write
    // into it.
    std::wstring command = L"\"" + program + L"\"";
    BOOL started = FALSE;
    {
        // The child copies this process's environment when it is created, so the additions need to
        // last only for this block.
        const ScopedEnvironment added(environment);
        started =
            CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &m_process);
    }
    // The parent's copy of the write end must go, whether or not the start succeeded. While it is
    // open the pipe never reports its end, and diagnostics() would wait forever.
    CloseHandle(child_errors);
    if (started == 0) {
        m_process = {};
        throw std::runtime_error("the program cannot be started");
    }
}

void ConsoleProgram::write_records(const std::vector<INPUT_RECORD>& records)
{
    DWORD written = 0;
    if (WriteConsoleInputW(m_keys, records.data(), static_cast<DWORD>(records.size()), &written) == 0 ||
        written != records.size()) {
        throw std::runtime_error("the keys cannot be written to the console");
    }
}

// Turns each UTF-16 unit into key records and writes them all in one call. Characters below 0x20
// become Ctrl chords: 0x03 gives 'A' + 3 - 1 = 'C', so Ctrl+C, and a carriage return, 0x0D, gives
// Ctrl+M. To send the Enter key itself, use press(). Capitals A to Z carry the Shift state,
// without records for the Shift key.
void ConsoleProgram::type(std::string_view utf8)
{
    std::vector<INPUT_RECORD> records;
    for (const wchar_t character : wide_of(utf8)) {
        if (character < 0x20) {
            // Ctrl with its letter, held around it.
            const WORD letter = static_cast<WORD>(L'A' + character - 1);
            records.push_back(key_record(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED));
            records.push_back(key_record(true, letter, character, LEFT_CTRL_PRESSED));
            records.push_back(key_record(false, letter, character, LEFT_CTRL_PRESSED));
            records.push_back(key_record(false, VK_CONTROL, 0, 0));
            continue;
        }
        const WORD virtual_key = virtual_key_of(character);
        const DWORD shift = character >= L'A' && character <= L'Z' ? SHIFT_PRESSED : 0;
        records.push_back(key_record(true, virtual_key, character, shift));
        records.push_back(key_record(false, virtual_key, character, shift));
    }
    write_records(records);
}

// Modifiers nest around the key as fingers would: Ctrl down, Alt down, key down, key up, Alt up,
// Ctrl up. Each record carries the modifiers still held after it, so the release of Alt reports
// only Ctrl and the release of Ctrl reports none. A Shift bit in control_keys is passed along in
// the state but gets no key records of its own.
void ConsoleProgram::press(WORD virtual_key, wchar_t character, DWORD control_keys)
{
    std::vector<INPUT_RECORD> records;
    const DWORD ctrl = control_keys & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
    const DWORD alt = control_keys & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
    if (ctrl != 0) {
        records.push_back(key_record(true, VK_CONTROL, 0, ctrl));
    }
    if (alt != 0) {
        records.push_back(key_record(true, VK_MENU, 0, control_keys));
    }
    records.push_back(key_record(true, virtual_key, character, control_keys));
    records.push_back(key_record(false, virtual_key, character, control_keys));
    if (alt != 0) {
        records.push_back(key_record(false, VK_MENU, 0, ctrl));
    }
    if (ctrl != 0) {
        records.push_back(key_record(false, VK_CONTROL, 0, 0));
    }
    write_records(records);
}

void ConsoleProgram::send_control_c()
{
    // Not the NULL handler's ignore flag: a program started later would
    // inherit it.
    static const bool ignored = SetConsoleCtrlHandler(&ignore_control_c, TRUE) != 0;
    if (!ignored) {
        throw std::runtime_error("SetConsoleCtrlHandler failed");
    }
    // Group 0 addresses every process on this console, the test included, which is why the handler
    // must be in place first.
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) == 0) {
        throw std::runtime_error("GenerateConsoleCtrlEvent failed");
    }
}

// GenerateConsoleCtrlEvent can raise only Ctrl+C and Ctrl+Break. Other events, such as the closing
// of the console, are raised by running the system's own control routine on a new thread in the
// child, with the event as its argument. Only the child receives it, and the call returns without
// waiting for its handlers.
void ConsoleProgram::send_control_event(DWORD event)
{
    const HMODULE kernelbase = GetModuleHandleW(L"kernelbase.dll");
    const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(kernelbase != nullptr ? GetProcAddress(kernelbase, "CtrlRoutine") : nullptr));
    if (routine == nullptr) {
        throw std::runtime_error("kernelbase has no CtrlRoutine");
    }
    // The system DLLs lie at the same address in every process.
    const HANDLE thread = CreateRemoteThread(m_process.hProcess, nullptr, 0, routine,
                                             reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
        throw std::runtime_error("the control event's thread cannot be started");
    }
    CloseHandle(thread);
}

// The new buffer must be no smaller than the current window, or the first call fails. The window's
// edges are inclusive, as elsewhere. The size record is queued by hand, so a program reading
// console input finds the new size there.
void ConsoleProgram::resize(COORD size, SMALL_RECT window)
{
    // The buffer first, so that it holds the new window.
    if (SetConsoleScreenBufferSize(m_screen, size) == 0 || SetConsoleWindowInfo(m_screen, TRUE, &window) == 0) {
        throw std::runtime_error("the console cannot be resized");
    }
    INPUT_RECORD record{};
    record.EventType = WINDOW_BUFFER_SIZE_EVENT;
    record.Event.WindowBufferSizeEvent.dwSize = size;
    write_records({record});
}

std::string ConsoleProgram::row_text(int row) const
{
    std::wstring text;
    for (const CHAR_INFO& cell : read_row(m_screen, row)) {
        text += cell.Char.UnicodeChar;
    }
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(L' ') + 1);
    return utf8_of(text);
}

// Unlike row_text(), nothing is trimmed: there is one attribute for each column of the window, and
// column 1 is at index 0.
std::vector<WORD> ConsoleProgram::row_attributes(int row) const
{
    std::vector<WORD> attributes;
    for (const CHAR_INFO& cell : read_row(m_screen, row)) {
        attributes.push_back(cell.Attributes);
    }
    return attributes;
}

// Turns buffer coordinates into the window's, counted from 1: X 4 and Y 2 with the window at 0,0
// give row 3, column 5.
CellPosition ConsoleProgram::cursor() const
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(m_screen, &info) == 0) {
        throw std::runtime_error("the console's screen cannot be read");
    }
    return {info.dwCursorPosition.Y - info.srWindow.Top + 1, info.dwCursorPosition.X - info.srWindow.Left + 1};
}

CONSOLE_CURSOR_INFO ConsoleProgram::cursor_look() const
{
    CONSOLE_CURSOR_INFO look{};
    if (GetConsoleCursorInfo(m_screen, &look) == 0) {
        throw std::runtime_error("the console's cursor cannot be read");
    }
    return look;
}

// Modes, cursor look and code pages belong to the console rather than to a process, so changes the
// child made show up here, even after it has exited.
ConsoleState ConsoleProgram::state() const
{
    ConsoleState state;
    (void)GetConsoleMode(m_keys, &state.input_mode);
    (void)GetConsoleMode(m_screen, &state.output_mode);
    const CONSOLE_CURSOR_INFO look = cursor_look();
    state.cursor_size = look.dwSize;
    state.cursor_visible = look.bVisible != 0;
    state.input_code_page = GetConsoleCP();
    state.output_code_page = GetConsoleOutputCP();
    return state;
}

std::string ConsoleProgram::screen_dump() const
{
    std::ostringstream out;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    (void)GetConsoleScreenBufferInfo(m_screen, &info);
    const SMALL_RECT window = info.srWindow;
    out << "window " << window.Left << "," << window.Top << " to " << window.Right << "," << window.Bottom << " of "
        << info.dwSize.X << "x" << info.dwSize.Y << "\n";
    for (int row = 1; row <= window.Bottom - window.Top + 1; ++row) {
        out << (row < 10 ? " " : "") << row << "|" << row_text(row) << "\n";
    }
    out << "cursor " << cursor() << ", " << cursor_look().dwSize << "% "
        << (cursor_look().bVisible != 0 ? "shown" : "hidden") << "\n";
    return out.str();
}

// The condition is tested before the clock, so it runs at least once even with a deadline of 0,
// and a last time after the final sleep. The steady clock keeps changes of the system time out of
// the wait.
bool ConsoleProgram::wait_for(const std::function<bool()>& condition, std::chrono::milliseconds deadline) const
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        // The console tells no one of a change: poll it, briefly.
        std::this_thread::sleep_for(std::chrono::milliseconds{5});
    }
}

// Gives no value both when no program was started and when it still runs at the deadline. The
// process handle stays open, so the call can be repeated.
std::optional<DWORD> ConsoleProgram::wait_exit(std::chrono::milliseconds deadline)
{
    if (m_process.hProcess == nullptr ||
        WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(m_process.hProcess, &status);
    return status;
}

// Blocks until every write end of the pipe is closed, normally when the program exits; ReadFile
// then fails and ends the loop. The text is kept, so later calls return it again until the next
// start() clears it.
std::string ConsoleProgram::diagnostics()
{
    if (m_errors != nullptr) {
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(m_errors, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
            m_diagnostics.append(buffer, got);
        }
        CloseHandle(m_errors);
        m_errors = nullptr;
    }
    return m_diagnostics;
}

}  // namespace quadrix::testing
