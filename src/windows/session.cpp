// The console session. What the control handler does, on its own thread:
// set the break flag and its event, or give the console back and end the
// process; nothing else of the run is touched there.

#include <atomic>

#include "windows/session.hpp"

namespace quadrix::windows {

namespace {

std::atomic<Session*> g_current{nullptr};

bool is_console(HANDLE handle, DWORD& mode)
{
    // A handle of a file, a pipe or none has no console mode.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}

HANDLE open_console(const wchar_t* name)
{
    // Not inherited, so a closed standard handle stays closed for a child.
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The entry's input mode: keys one at a time, no echo, no line editing,
// Ctrl-C as a key rather than a control event, window size changes
// reported; the mouse and quick edit left as they were.
DWORD entry_input_mode(DWORD saved)
{
    DWORD mode = saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                             ENABLE_MOUSE_INPUT | 0x0200 /* ENABLE_VIRTUAL_TERMINAL_INPUT */);
    return mode | ENABLE_WINDOW_INPUT;
}

}  // namespace

Session::Session()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    m_input_is_console = is_console(input, mode);
    m_output_is_console = is_console(output, mode);
    if (m_output_is_console) {
        m_screen = output;
    } else if (m_input_is_console) {
        m_opened_screen = open_console(L"CONOUT$");
        m_screen = m_opened_screen;
    }
    if (m_input_is_console) {
        m_keys = input;
    }
    m_break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_current.store(this);
    (void)SetConsoleCtrlHandler(&Session::on_control_event, TRUE);
}

Session::~Session()
{
    give_back();
    (void)SetConsoleCtrlHandler(&Session::on_control_event, FALSE);
    g_current.store(nullptr);
    if (m_opened_screen != INVALID_HANDLE_VALUE) {
        CloseHandle(m_opened_screen);
    }
    if (m_break_event != nullptr) {
        CloseHandle(m_break_event);
    }
}

DWORD Session::take_keys()
{
    if (m_screen != INVALID_HANDLE_VALUE) {
        m_screen_saved =
            GetConsoleCursorInfo(m_screen, &m_cursor) != 0 && GetConsoleMode(m_screen, &m_output_mode) != 0;
    }
    m_input_code_page = GetConsoleCP();
    m_output_code_page = GetConsoleOutputCP();
    if (m_keys == INVALID_HANDLE_VALUE) {
        m_taken.store(true);
        return 0;
    }
    if (GetConsoleMode(m_keys, &m_input_mode) == 0 || SetConsoleMode(m_keys, entry_input_mode(m_input_mode)) == 0) {
        return GetLastError();
    }
    m_taken.store(true);
    return 0;
}

void Session::give_back()
{
    if (!m_taken.exchange(false)) {
        return;
    }
    if (m_keys != INVALID_HANDLE_VALUE) {
        (void)SetConsoleMode(m_keys, m_input_mode);
    }
    if (m_screen_saved) {
        (void)SetConsoleMode(m_screen, m_output_mode);
        (void)SetConsoleCursorInfo(m_screen, &m_cursor);
    }
    if (m_input_code_page != 0) {
        (void)SetConsoleCP(m_input_code_page);
    }
    if (m_output_code_page != 0) {
        (void)SetConsoleOutputCP(m_output_code_page);
    }
}

void Session::give_back_current()
{
    if (Session* session = g_current.load(); session != nullptr) {
        session->give_back();
    }
}

BOOL WINAPI Session::on_control_event(DWORD event)
{
    Session* session = g_current.load();
    if (session == nullptr) {
        return FALSE;
    }
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        if (session->m_keys != INVALID_HANDLE_VALUE) {
            // The keys are read: it is the break key, answered by the reader.
            session->m_break.store(true);
            (void)SetEvent(session->m_break_event);
            return TRUE;
        }
        // Keys not read keep their meaning: the process ends, as by the
        // default handler, with the console given back.
        session->give_back();
        return FALSE;
    default:
        // Close, logoff, shutdown: the console goes away, the run with it,
        // as a terminal's hang-up ends it. At once: ExitProcess would run
        // the DLLs' detach on this thread, while the main thread may hold a
        // lock of the heap or the C library that the detach waits for.
        session->give_back();
        (void)TerminateProcess(GetCurrentProcess(), 128 + 1);
        return TRUE;  // not reached
    }
}

}  // namespace quadrix::windows
