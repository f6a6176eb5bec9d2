#pragma once

// The frame of the run: the start-up, the three ends (normal, break, fatal
// report), the return prompt and the exit status.
//
// The exit status tells failure: a numbered run-time error ends with its
// number, any other run-time error with 1, a system-level fault with 255; a
// normal end and a break with 0. A byte of standard output lost without a
// report (a full disk, or the report itself failing) is told in one line on
// standard error as the run ends, and a run that would end with 0 ends
// with 1.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/services.hpp"
#include "console/console.hpp"
#include "platform/platform.hpp"
#include "seasons/seasons.hpp"

namespace quadrix::runtime {

// The program's module name, padded to its eight bytes.
inline constexpr std::string_view ModuleName = "QUADRIX ";

// The report's location: a fixed code segment and one offset per place that
// raises. They stay the same from build to build.
inline constexpr std::uint16_t code_segment = 0x1F4C;
std::uint16_t call_site_offset(app::CallSite site);

// The error a fault of the processor or the numeric unit raises once the
// run-time layer has taken the faults over.
app::RunTimeError error_of_fault(platform::NumericFault fault);
// The error a failing device behind standard output raises.
app::RunTimeError error_of_device_failure(platform::DeviceFailure failure);

class Frame final : public app::RunTimeServices, private platform::MachineFailures {
public:
    explicit Frame(platform::Platform platform);
    ~Frame() override;
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    // Starts the run and hands it to the dialogue; never returns.
    [[noreturn]] void run();

    std::optional<std::string_view> MessageText(std::uint16_t number) const override;

    // A fault of the system layer, reported in its own form; exit status 255.
    [[noreturn]] void raise_system_fault(app::RunTimeError fault);
    // What a fault handler does with a fault.
    [[noreturn]] void handle_fault(platform::NumericFault fault);

    std::uint16_t ErrorNumber() const { return m_error_number; }

    // Reads the NO87 setting: the software backend when an entry begins with
    // "NO87=", and the value to show, leading blanks skipped.
    struct No87Setting {
        bool present = false;
        std::string_view value;
    };
    static No87Setting find_no87(const std::vector<std::string>& environment);

private:
    // How far the start-up has gone: which fault handlers are in place.
    enum class Stage : std::uint8_t { Created, SystemLayer, RunTimeLayer, Ending };

    [[noreturn]] void end_program() override;
    [[noreturn]] void break_program() override;
    [[noreturn]] void raise_run_time_error(app::RunTimeError error, app::CallSite site) override;
    [[noreturn]] void end_sequence(int status);
    [[noreturn]] void terminal_failed(std::string_view name, int error) override;
    [[noreturn]] void terminal_hung_up() override;
    // The end of a run that the machine cannot carry: the terminal given
    // back, one line on standard error, status 255.
    [[noreturn]] void end_with_diagnostic(std::string_view line);
    void on_device_failure(platform::OutputFailure failure);
    void write_text(std::string_view text);
    void write_before_console(std::string_view text);

    platform::Platform m_platform;
    console::Console m_console;
    seasons::NumericBackend m_backend;
    std::uint16_t m_error_number = 0;
    Stage m_stage = Stage::Created;
    bool m_reporting = false;
    // The error number of the first byte of output lost without a report.
    std::optional<int> m_lost_output;
};

}  // namespace quadrix::runtime
