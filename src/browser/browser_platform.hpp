#pragma once

// The machine in a web page: the cell grid drawn on the page's terminal
// (xterm.js) by the terminal protocol's renderer, its keys read through the
// same decoder, all bytes carried by the page's glue (host.hpp). There is no
// signal, no redirected handle and no numeric unit to set: the software
// arithmetic is the only one in WebAssembly.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"
#include "terminal/key_decoder.hpp"
#include "terminal/terminal_renderer.hpp"
#include "terminal/terminal_sink.hpp"

namespace quadrix::platform {

class PageOutput final : public TerminalSink {
public:
    void write(std::string_view bytes) override;
};

class PageKeyboard final : public Keyboard {
public:
    // on_resize runs whenever a wait may have been ended by a resize.
    PageKeyboard(int escape_wait_ms, std::function<void()> on_resize);

    KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void wait_for_any_key() override;

private:
    // Feeds the decoder what came within timeout_ms: as quadrix_host_read.
    int read_available(int timeout_ms);

    KeyDecoder m_decoder;
    std::optional<KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    int m_escape_wait_ms;
    std::function<void()> m_on_resize;
};

// The page's terminal is both standard handles.
class PageHandles final : public StandardHandles {
public:
    bool input_is_console() const override { return true; }
    bool output_is_console() const override { return true; }
    std::optional<std::uint8_t> read_input_byte() override { return std::nullopt; }
    std::optional<OutputFailure> write_output_byte(std::uint8_t byte) override;
};

class BrowserPlatform final : public Process {
public:
    BrowserPlatform();
    BrowserPlatform(const BrowserPlatform&) = delete;
    BrowserPlatform& operator=(const BrowserPlatform&) = delete;

    Platform platform() { return Platform{*m_screen, *m_keyboard, m_handles, *this}; }

    std::vector<std::string> environment() const override { return m_environment; }
    void set_numeric_mode() override;
    void take_over_faults(NumericFaultHandler handler, std::string_view stack_overflow_report) override;
    void give_back_faults() override {}
    void pause_briefly() override;
    void write_diagnostic(std::string_view line) override;
    using Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;

private:
    void answer_resize();

    std::vector<std::string> m_environment;
    PageOutput m_output;
    PageHandles m_handles;
    std::unique_ptr<CellScreen> m_screen;
    std::unique_ptr<TerminalRenderer> m_renderer;
    std::unique_ptr<PageKeyboard> m_keyboard;
    int m_resizes = 0;
};

}  // namespace quadrix::platform
