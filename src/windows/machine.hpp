/*
 * One object owns the console parts and itself serves as the environment, numeric unit, timer and
 * process. platform() bundles these for the runtime without giving up ownership, so the machine
 * must outlive whatever uses the bundle.
 */
#pragma once

// The machine on the Windows console, composed around the console session.
// With no console at all the grid lives in memory alone and nothing is
// drawn.

#include <chrono>
#include <memory>

#include "platform/platform.hpp"
#include "windows/handles.hpp"
#include "windows/keyboard.hpp"
#include "windows/renderer.hpp"
#include "windows/session.hpp"

namespace quadrix::windows {

class Machine final : public platform::Environment,
                      public platform::NumericUnit,
                      public platform::Timer,
                      public platform::Process {
public:
    Machine();
    ~Machine() override;
    // The keyboard's resize callback holds this machine's address, and a copy would give the same
    // console back twice.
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
    using Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;

private:
    void give_back();

    // The order matters: m_handles is initialised from m_session, and the renderer and keyboard,
    // which refer to the screen and session, are destroyed before them.
    Session m_session;
    Handles m_handles;
    std::unique_ptr<platform::CellScreen> m_screen;
    std::unique_ptr<Renderer> m_renderer;
    std::unique_ptr<Keyboard> m_keyboard;
    std::optional<platform::StartFailure> m_start_failure;
};

}  // namespace quadrix::windows
