/*
 * Builds the screen, renderer and keyboard around one console session, and answers the program's
 * requests for environment, faults, sleep and exit. A failure to take the keys is kept as the
 * start failure rather than thrown. The destructor, the diagnostic and the end of the process all
 * pass through give_back, so it can run more than once.
 */
#include "windows/machine.hpp"

#include <cstdlib>

#include "cpu/numeric_mode.hpp"
#include "terminal/cp437.hpp"
#include "windows/faults.hpp"
#include "windows/fd_io.hpp"

namespace quadrix::windows {

namespace {

// The console window's size.
platform::DisplaySize size_of(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (console == INVALID_HANDLE_VALUE || GetConsoleScreenBufferInfo(console, &info) == 0) {
        return {};
    }
    // The window's edges are inclusive: rows 0 to 24 make 25.
    return platform::DisplaySize::answered(info.srWindow.Bottom - info.srWindow.Top + 1,
                                           info.srWindow.Right - info.srWindow.Left + 1);
}

// A character of the environment as its code page 437 byte; '?' for one the
// code page lacks.
char cp437_of(wchar_t character)
{
    if (character > 0 && character < 0x80) {
        return static_cast<char>(character);
    }
    // A character beyond 16 bits comes as two UTF-16 units, each looked up alone.
    return static_cast<char>(platform::cp437_from_unicode(static_cast<char32_t>(character)).value_or('?'));
}

}  // namespace

Machine::Machine() : m_handles(m_session.input_is_console(), m_session.output_is_console())
{
    m_screen = std::make_unique<platform::CellScreen>(size_of(m_session.screen()));
    if (const DWORD error = m_session.take_keys(); error != 0) {
        m_start_failure = platform::StartFailure{"CONIN$", 0, "the console's keys cannot be read"};
    }
    // Without a screen, or after a start failure, m_renderer stays null, which its users check
    // for.
    if (m_session.screen() != INVALID_HANDLE_VALUE && !m_start_failure) {
        m_renderer = std::make_unique<Renderer>(*m_screen, m_session.screen());
        m_screen->attach(m_renderer.get());
        m_renderer->repaint();
    }
    m_keyboard = std::make_unique<Keyboard>(m_session, [this] {
        if (m_renderer) {
            m_renderer->repaint();
        }
    });
}

Machine::~Machine() { give_back(); }

void Machine::give_back()
{
    // The renderer sets the cursor's look on the console, so it must finish before the session
    // gives the console back.
    if (m_renderer) {
        m_renderer->finish();
    }
    m_session.give_back();
}

void Machine::report_failures_to(platform::MachineFailures& failures) { m_keyboard->report_failures_to(failures); }

std::vector<std::string> Machine::entries() const
{
    std::vector<std::string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) {
        return entries;
    }
    // The block is a run of zero-terminated strings closed by an empty one; the + 1 steps over
    // each terminator.
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        // The entries that begin with '=' are the shell's current
        // directories, no variables.
        if (*entry == L'=') {
            continue;
        }
        std::string bytes;
        for (const wchar_t* c = entry; *c != L'\0'; ++c) {
            bytes += cp437_of(*c);
        }
        entries.push_back(std::move(bytes));
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

void Machine::set_numeric_mode() { platform::set_program_numeric_mode(); }

void Machine::take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report)
{
    install_numeric_fault_handler(handler, {&Session::give_back_current, stack_overflow_report});
}

void Machine::give_back_faults() { restore_numeric_fault_handler(); }

void Machine::sleep(std::chrono::milliseconds duration) { Sleep(static_cast<DWORD>(duration.count())); }

void Machine::write_diagnostic(std::string_view line)
{
    // The console goes back first, and the line then goes to standard error, past the grid.
    give_back();
    (void)write_all(2, line.data(), line.size());
}

void Machine::end_process(int status)
{
    // std::exit does not destroy the automatic objects of main, so the destructor cannot be relied
    // on here.
    give_back();
    std::exit(status);
}

}  // namespace quadrix::windows
