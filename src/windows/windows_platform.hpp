#pragma once

// The machine on the Windows console, composed around the console session.
// With no console at all the grid lives in memory alone and nothing is
// drawn.

#include <memory>

#include "platform/platform.hpp"
#include "windows/console.hpp"

namespace quadrix::windows {

class WindowsPlatform final : public platform::Process {
public:
    WindowsPlatform();
    ~WindowsPlatform() override;
    WindowsPlatform(const WindowsPlatform&) = delete;
    WindowsPlatform& operator=(const WindowsPlatform&) = delete;

    platform::Platform platform() { return platform::Platform{*m_screen, *m_keyboard, m_handles, *this}; }

    std::optional<platform::StartFailure> start_failure() const override { return m_start_failure; }
    void report_failures_to(platform::MachineFailures& failures) override;
    std::vector<std::string> environment() const override;
    void set_numeric_mode() override;
    void take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report) override;
    void give_back_faults() override;
    void pause_briefly() override;
    void write_diagnostic(std::string_view line) override;
    using Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;

private:
    void give_back();

    ConsoleSession m_session;
    WindowsHandles m_handles;
    std::unique_ptr<platform::CellScreen> m_screen;
    std::unique_ptr<ConsoleRenderer> m_renderer;
    std::unique_ptr<ConsoleKeyboard> m_keyboard;
    std::optional<platform::StartFailure> m_start_failure;
};

}  // namespace quadrix::windows
