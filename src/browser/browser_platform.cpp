#include "browser/browser_platform.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <system_error>

#include "browser/host.hpp"
#include "cpu/numeric_mode.hpp"

namespace quadrix::platform {

namespace {

struct Size {
    int rows = 25;
    int columns = 80;
};

// The page's terminal now, and how many resizes it has had.
int terminal_size(Size& size)
{
    const int resizes = quadrix_host_size(&size.rows, &size.columns);
    if (size.rows <= 0 || size.columns <= 0) {
        size = {};
    }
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
            return escape_wait_ms(std::string_view(entry).substr(key.size()));
        }
    }
    return escape_wait_ms(std::nullopt);
}

}  // namespace

void PageOutput::write(std::string_view bytes) { quadrix_host_write(bytes.data(), static_cast<int>(bytes.size())); }

std::optional<OutputFailure> PageHandles::write_output_byte(std::uint8_t byte)
{
    (void)byte;  // not reached: the page's terminal is the console
    return std::nullopt;
}

PageKeyboard::PageKeyboard(int escape_wait_ms, std::function<void()> on_resize)
    : m_escape_wait_ms(escape_wait_ms), m_on_resize(std::move(on_resize))
{}

int PageKeyboard::read_available(int timeout_ms)
{
    std::array<std::uint8_t, 1024> bytes{};
    const int got = quadrix_host_read(bytes.data(), static_cast<int>(bytes.size()), timeout_ms);
    if (got > 0) {
        m_decoder.push(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
    }
    return got;
}

KeyPress PageKeyboard::read_key()
{
    if (m_peeked) {
        const KeyPress key = *m_peeked;
        m_peeked.reset();
        return key;
    }
    for (;;) {
        m_on_resize();
        if (auto key = m_decoder.next()) {
            return *key;
        }
        const bool pending = m_decoder.pending();
        const int got = read_available(pending ? m_escape_wait_ms : -1);
        if (got == 0 && pending) {
            if (auto key = m_decoder.expire()) {
                return *key;
            }
        }
    }
}

void PageKeyboard::wait_for_any_key()
{
    // Any byte is a key here, also one that stands for no character.
    if (m_peeked || m_decoder.pending() || m_decoder.next()) {
        return;
    }
    for (;;) {
        m_on_resize();
        if (read_available(-1) > 0) {
            return;
        }
    }
}

bool PageKeyboard::key_waiting()
{
    if (m_peeked) {
        return true;
    }
    m_on_resize();
    m_peeked = m_decoder.next();
    if (!m_peeked) {
        (void)read_available(0);
        m_peeked = m_decoder.next();
    }
    return m_peeked.has_value();
}

void PageKeyboard::discard_typed_ahead()
{
    while (read_available(0) > 0) {
    }
    m_decoder.reset();
    m_peeked.reset();
}

BrowserPlatform::BrowserPlatform() : m_environment(page_environment())
{
    Size size;
    m_resizes = terminal_size(size);
    m_screen = std::make_unique<CellScreen>(grid_extent(size.rows), grid_extent(size.columns));
    m_renderer = std::make_unique<TerminalRenderer>(*m_screen, m_output);
    m_renderer->before_write([this] { answer_resize(); });
    m_screen->attach(m_renderer.get());
    m_renderer->start(size.rows, size.columns);
    m_keyboard = std::make_unique<PageKeyboard>(escape_wait(m_environment), [this] { answer_resize(); });
}

void BrowserPlatform::answer_resize()
{
    Size size;
    const int resizes = terminal_size(size);
    if (resizes != m_resizes) {
        // The grid keeps its size; the terminal gets all of it drawn again.
        m_resizes = resizes;
        m_renderer->repaint(size.rows, size.columns);
    }
}

void BrowserPlatform::set_numeric_mode() { set_program_numeric_mode(); }

void BrowserPlatform::take_over_faults(NumericFaultHandler handler, std::string_view stack_overflow_report)
{
    // The software arithmetic raises no fault, and WebAssembly has no
    // handler to run for a trap: it ends the run in the page.
    (void)handler;
    (void)stack_overflow_report;
}

void BrowserPlatform::pause_briefly()
{
    // As on a terminal: keys still arriving from before the prompt are
    // discarded with the rest of the type-ahead.
    quadrix_host_pause(150);
}

void BrowserPlatform::write_diagnostic(std::string_view line)
{
    quadrix_host_diagnostic(line.data(), static_cast<int>(line.size()));
}

void BrowserPlatform::end_process(int status)
{
    m_renderer->finish();
    quadrix_host_end(status);
    std::exit(status);
}

}  // namespace quadrix::platform
