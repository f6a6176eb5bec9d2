/*
 * Declares the process side of the terminal machine and bundles it with a screen, a keyboard and
 * the handles into the Platform that the run works through. The object serves as the Process of
 * that bundle itself, so it has to outlive the run that uses it.
 */
#pragma once

// The machine on a POSIX terminal, composed around the terminal session,
// which chooses the terminal. With none, the grid lives in memory alone and
// nothing is drawn.

#include <memory>

#include "platform/platform.hpp"
#include "posix/posix_handles.hpp"
#include "posix/terminal_keyboard.hpp"
#include "posix/terminal_output.hpp"
#include "posix/terminal_session.hpp"
#include "terminal/terminal_renderer.hpp"

namespace quadrix::platform {

class TerminalPlatform final : public Process {
public:
    TerminalPlatform();
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // Dereferences m_screen and m_keyboard, so both must be set before the first call.
    Platform platform() { return Platform{*m_screen, *m_keyboard, m_handles, *this}; }

    // Frame::run asks for this before anything else and, when it holds a failure, ends with a
    // diagnostic instead of starting.
    std::optional<StartFailure> start_failure() const override { return m_start_failure; }
    void report_failures_to(MachineFailures& failures) override;
    std::vector<std::string> environment() const override;
    std::vector<std::string> environment_starting(std::string_view prefix) const override;
    void set_numeric_mode() override;
    void take_over_faults(NumericFaultHandler handler, std::string_view stack_overflow_report) override;
    void give_back_faults() override;
    void pause_briefly() override;
    void write_diagnostic(std::string_view line) override;
    using Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;
    [[noreturn]] void end_process_hung_up() override;

private:
    void answer_session_events();
    void give_back();

    // Members are constructed in this order and destroyed in reverse, so the session exists before
    // the ones below and outlasts them.
    TerminalSession m_session;
    PosixHandles m_handles;
    TerminalOutput m_output;
    std::unique_ptr<CellScreen> m_screen;
    std::unique_ptr<TerminalRenderer> m_renderer;
    std::unique_ptr<TerminalKeyboard> m_keyboard;
    std::optional<StartFailure> m_start_failure;
};

}  // namespace quadrix::platform
