/*
 * Builds the session first, then the screen, renderer and keyboard on top of it, and lends them
 * out as one Platform. A start that fails is kept for start_failure() and leaves no renderer.
 */
#pragma once

// The machine on a POSIX terminal, composed around the terminal session,
// which chooses the terminal. With none, the grid lives in memory alone and
// nothing is drawn.

#include <chrono>
#include <memory>

#include "platform/platform.hpp"
#include "posix/handles.hpp"
#include "posix/keyboard.hpp"
#include "posix/session.hpp"
#include "posix/sink.hpp"
#include "terminal/terminal_renderer.hpp"

namespace quadrix::posix {

class Machine final : public platform::Environment,
                      public platform::NumericUnit,
                      public platform::Timer,
                      public platform::Process {
public:
    Machine();
    ~Machine() override;
    // The hooks set in the constructor capture this, so the object must stay where it was built.
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    platform::Platform platform()
    {
        return platform::Platform{*m_screen, *m_keyboard, m_handles, *this, *this, *this, *this};
    }

    std::optional<platform::StartFailure> start_failure() const override { return m_start_failure; }
    void report_failures_to(platform::MachineFailures& failures) override;
    std::vector<std::string> entries() const override;
    void set_numeric_mode() override;
    void take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report) override;
    void give_back_faults() override;
    void sleep(std::chrono::milliseconds duration) override;
    void write_diagnostic(std::string_view line) override;
    using platform::Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;
    [[noreturn]] void end_process_hung_up() override;

private:
    // Repeats until no event is left, since another may come during a repaint; does nothing
    // without a renderer.
    void answer_session_events();
    // Can run repeatedly, as when write_diagnostic is followed by the destructor.
    void give_back();

    // Declared first: the handles and the sink are built from it, and the keyboard refers to it
    // until destroyed.
    Session m_session;
    Handles m_handles;
    Sink m_output;
    std::unique_ptr<platform::CellScreen> m_screen;
    // Null without a terminal or after a failed start.
    std::unique_ptr<platform::TerminalRenderer> m_renderer;
    std::unique_ptr<Keyboard> m_keyboard;
    std::optional<platform::StartFailure> m_start_failure;
};

}  // namespace quadrix::posix
