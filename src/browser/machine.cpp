#include "browser/machine.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <system_error>

#include "browser/host.hpp"
#include "cpu/numeric_mode.hpp"

namespace quadrix::browser {

namespace {

// The page's terminal now, and how many resizes it has had.
int terminal_size(platform::DisplaySize& size)
{
    int rows = 0;
    int columns = 0;
    const int resizes = quadrix_host_size(&rows, &columns);
    size = platform::DisplaySize::answered(rows, columns);
    return resizes;
}

std::vector<std::string> page_environment()
{
    std::string bytes(256, '\0');
    const int needed = quadrix_host_environment(bytes.data(), static_cast<int>(bytes.size()));
    if (needed > static_cast<int>(bytes.size())) {
        bytes.resize(static_cast<std::size_t>(needed));
        (void)quadrix_host_environment(bytes.data(), needed);
    }
    bytes.resize(static_cast<std::size_t>(std::max(needed, 0)));
    std::vector<std::string> entries;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\0', start), bytes.size());
        entries.emplace_back(bytes, start, end - start);
        start = end + 1;
    }
    return entries;
}

// ESCDELAY from the page's environment, as on a terminal.
int escape_wait(const std::vector<std::string>& environment)
{
    constexpr std::string_view key = "ESCDELAY=";
    for (const std::string& entry : environment) {
        if (entry.starts_with(key)) {
            return platform::escape_wait_ms(std::string_view(entry).substr(key.size()));
        }
    }
    return platform::escape_wait_ms(std::nullopt);
}

}  // namespace

Machine::Machine() : m_environment(page_environment())
{
    platform::DisplaySize size;
    m_resizes = terminal_size(size);
    m_screen = std::make_unique<platform::CellScreen>(size);
    m_renderer = std::make_unique<platform::TerminalRenderer>(*m_screen, m_output);
    m_renderer->before_write([this] { answer_resize(); });
    m_screen->attach(m_renderer.get());
    m_renderer->start(size.rows, size.columns);
    m_keyboard = std::make_unique<Keyboard>(escape_wait(m_environment), [this] { answer_resize(); });
}

void Machine::answer_resize()
{
    platform::DisplaySize size;
    const int resizes = terminal_size(size);
    if (resizes != m_resizes) {
        // The grid keeps its size; the terminal gets all of it drawn again.
        m_resizes = resizes;
        m_renderer->repaint(size.rows, size.columns);
    }
}

void Machine::set_numeric_mode() { platform::set_program_numeric_mode(); }

void Machine::take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report)
{
    // The software arithmetic raises no fault, and WebAssembly has no
    // handler to run for a trap: it ends the run in the page.
    (void)handler;
    (void)stack_overflow_report;
}

void Machine::sleep(std::chrono::milliseconds duration) { quadrix_host_pause(static_cast<int>(duration.count())); }

void Machine::write_diagnostic(std::string_view line)
{
    quadrix_host_diagnostic(line.data(), static_cast<int>(line.size()));
}

void Machine::end_process(int status)
{
    m_renderer->finish();
    quadrix_host_end(status);
    std::exit(status);
}

}  // namespace quadrix::browser
