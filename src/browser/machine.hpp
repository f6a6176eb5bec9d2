#pragma once

// The machine in a web page: the cell grid drawn on the page's terminal
// (xterm.js) by the terminal protocol's renderer, its keys read through the
// same decoder, all bytes carried by the page's glue (host.hpp). There is no
// signal, no redirected handle and no numeric unit to set: the software
// arithmetic is the only one in WebAssembly.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "browser/handles.hpp"
#include "browser/keyboard.hpp"
#include "browser/sink.hpp"
#include "platform/platform.hpp"
#include "terminal/terminal_renderer.hpp"

namespace quadrix::browser {

class Machine final : public platform::Environment,
                      public platform::NumericUnit,
                      public platform::Timer,
                      public platform::Process {
public:
    Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    platform::Platform platform()
    {
        return platform::Platform{*m_screen, *m_keyboard, m_handles, *this, *this, *this, *this};
    }

    std::vector<std::string> entries() const override { return m_environment; }
    void set_numeric_mode() override;
    void take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report) override;
    void give_back_faults() override {}
    void sleep(std::chrono::milliseconds duration) override;
    void write_diagnostic(std::string_view line) override;
    using platform::Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;

private:
    void answer_resize();

    std::vector<std::string> m_environment;
    Sink m_output;
    Handles m_handles;
    std::unique_ptr<platform::CellScreen> m_screen;
    std::unique_ptr<platform::TerminalRenderer> m_renderer;
    std::unique_ptr<Keyboard> m_keyboard;
    int m_resizes = 0;
};

}  // namespace quadrix::browser
