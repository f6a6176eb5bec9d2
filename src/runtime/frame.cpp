#include "runtime/frame.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "app/dialogue.hpp"
#include "runtime/diagnostic.hpp"
#include "runtime/messages.hpp"

namespace quadrix::runtime {

namespace {

// The frame whose run is under way: the fault handler's way back in. The
// handler runs as ordinary code, but a signal handler may read this too.
std::atomic<Frame*> g_running{nullptr};
static_assert(std::atomic<Frame*>::is_always_lock_free);

// Before the return prompt waits for its key: long enough that keys still
// arriving from before the prompt are discarded with the rest of the
// type-ahead.
constexpr std::chrono::milliseconds return_prompt_pause{150};

[[noreturn]] void on_fault(platform::NumericFault fault)
{
    Frame* const frame = g_running.load();
    if (frame == nullptr) {
        std::_Exit(255);
    }
    frame->handle_fault(fault);
}

std::string hex4(std::uint16_t value)
{
    std::array<char, 5> digits{};
    std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(value));
    return digits.data();
}

using app::ReportText;

// The row a raised error is reported by: its own, or for a number without
// one, the row of the numbered error whose text stands for any missing one.
const RunTimeMessage& row_of_raised(std::uint16_t error)
{
    const RunTimeMessage* row = find_message(error);
    return row != nullptr ? *row : *find_message(app::message_number(app::RunTimeError::UnprintableError));
}

// The exit status of a run-time error: a numbered error n ends with n, one
// without a number with 1, a system-level fault with 255.
int exit_status_of(std::uint16_t error)
{
    constexpr int numbered_base = 0x1000;
    switch (row_of_raised(error).kind) {
    case MessageClass::Numbered: {
        const int number = error - numbered_base;
        return number >= 1 && number <= 255 ? number : 1;
    }
    case MessageClass::SystemLevel:
        return 255;
    default:
        return 1;
    }
}

// A system-level fault's whole text: the lead-in, then its own entry.
std::string system_fault_text(app::RunTimeError fault)
{
    std::string text(text_of(app::ReportText::SystemFaultLeadIn));
    text += text_of(fault);
    return text;
}

}  // namespace

std::uint16_t call_site_offset(app::CallSite site)
{
    switch (site) {
    case app::CallSite::YearEntry:
        return 0x0B7E;
    case app::CallSite::ConsoleOutput:
        return 0x0C15;
    case app::CallSite::NumericUnit:
        return 0x0D42;
    }
    return 0;
}

namespace {

using app::RunTimeError;
using platform::DeviceFailure;
using platform::NumericFault;

struct FaultError {
    NumericFault fault;
    RunTimeError error;
};

constexpr std::array<FaultError, 8> fault_errors = {{
    {NumericFault::IntegerDivide, RunTimeError::DivisionByZero},
    {NumericFault::DivideByZero, RunTimeError::DivisionByZero},
    {NumericFault::IntegerOverflow, RunTimeError::Overflow},
    {NumericFault::Overflow, RunTimeError::Overflow},
    {NumericFault::InvalidOperation, RunTimeError::Overflow},
    {NumericFault::Denormal, RunTimeError::IllegalFunctionCall},
    {NumericFault::StackFault, RunTimeError::IllegalFunctionCall},
    {NumericFault::Other, RunTimeError::IllegalFunctionCall},
}};

struct DeviceError {
    DeviceFailure failure;
    RunTimeError error;
};

// A full disk raises nothing: the byte is lost and the run goes on.
constexpr std::array<DeviceError, 4> device_errors = {{
    {DeviceFailure::IoError, RunTimeError::DeviceIoError},
    {DeviceFailure::Fault, RunTimeError::DeviceFault},
    {DeviceFailure::PermissionDenied, RunTimeError::PermissionDenied},
    {DeviceFailure::Unavailable, RunTimeError::DeviceUnavailable},
}};

}  // namespace

RunTimeError error_of_fault(NumericFault fault)
{
    const auto* row = std::find_if(fault_errors.begin(), fault_errors.end(),
                                   [fault](const FaultError& entry) { return entry.fault == fault; });
    return row != fault_errors.end() ? row->error : RunTimeError::IllegalFunctionCall;
}

RunTimeError error_of_device_failure(DeviceFailure failure)
{
    const auto* row = std::find_if(device_errors.begin(), device_errors.end(),
                                   [failure](const DeviceError& entry) { return entry.failure == failure; });
    return row != device_errors.end() ? row->error : RunTimeError::DeviceIoError;
}

Frame::Frame(platform::Platform platform)
    : m_platform(platform), m_console(platform), m_backend(seasons::default_backend())
{
    m_console.on_device_failure([this](platform::OutputFailure failure) { on_device_failure(failure); });
}

Frame::~Frame()
{
    Frame* self = this;
    (void)g_running.compare_exchange_strong(self, nullptr);
}

Frame::No87Setting Frame::find_no87(const std::vector<std::string>& environment)
{
    constexpr std::string_view key = "NO87=";
    for (const std::string& entry : environment) {
        if (std::string_view(entry).substr(0, key.size()) == key) {
            std::string_view value = std::string_view(entry).substr(key.size());
            value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
            return {true, value};
        }
    }
    return {};
}

void Frame::run()
{
    // A machine that could not be set up ends the run before it starts.
    if (const auto failure = m_platform.process.start_failure()) {
        end_with_diagnostic(failure->error != 0 ? diagnostic_line(failure->name, failure->error)
                                                : diagnostic_line(failure->name, failure->reason));
    }
    m_platform.process.report_failures_to(*this);
    g_running.store(this);
    // The system layer's handler: a division fault now is R6003. A stack
    // overflow is ended by the machine with these bytes, in signal context.
    m_stage = Stage::SystemLayer;
    m_platform.numeric_unit.take_over_faults(on_fault, system_fault_text(app::RunTimeError::StackOverflow));

    // The numeric unit, and the NO87 setting.
    const std::vector<std::string> environment = m_platform.environment.entries();
    const No87Setting no87 = find_no87(environment);
    if (no87.present) {
        m_backend = seasons::NumericBackend::Software;
        if (!no87.value.empty()) {
            write_before_console(no87.value);
            write_before_console("\r\n");
        }
    }
    m_platform.numeric_unit.set_numeric_mode();

    // The run-time layer's handlers, then the program.
    m_stage = Stage::RunTimeLayer;
    app::Program program{m_console, m_platform.keyboard, m_platform.handles, *this, m_backend};
    try {
        app::RunDialogue(program);
    } catch (const std::bad_alloc&) {
        // The entry reports its own; what is left is the dialogue's printing.
        RaiseRunTimeError(app::RunTimeError::OutOfStringSpace, app::CallSite::ConsoleOutput);
    }
}

std::optional<std::string_view> Frame::MessageText(std::uint16_t number) const { return runtime::MessageText(number); }

void Frame::end_program()
{
    m_error_number = 0;
    end_sequence(0);
}

void Frame::break_program()
{
    m_platform.keyboard.discard_typed_ahead();
    m_error_number = app::message_number(ReportText::Break);
    write_text(text_of(ReportText::Break));
    end_sequence(0);
}

void Frame::raise_run_time_error(app::RunTimeError raised, app::CallSite site)
{
    const std::uint16_t error = app::message_number(raised);
    if (m_reporting) {
        // A failure while reporting is not reported again; a system-level
        // fault leaves the error number 0.
        end_sequence(m_error_number != 0 ? exit_status_of(m_error_number) : 255);
    }
    m_reporting = true;
    m_error_number = error;
    // Back to the start-up mode: the fault that brought us here may have
    // left the numeric unit in any state.
    m_platform.numeric_unit.set_numeric_mode();
    m_console.report_line_end();
    const RunTimeMessage& row = row_of_raised(error);
    write_text(row.text());
    if (row.kind == MessageClass::Numbered || row.kind == MessageClass::Unnumbered ||
        row.kind == MessageClass::LocationOnly) {
        if (row.kind != MessageClass::LocationOnly) {
            write_text(text_of(ReportText::In));
        }
        write_text(text_of(ReportText::Module));
        write_text(ModuleName);
        write_text(text_of(ReportText::AtAddress));
        write_text(hex4(code_segment) + ":" + hex4(call_site_offset(site)));
        m_console.report_line_end();
    }
    end_sequence(exit_status_of(error));
}

void Frame::raise_system_fault(app::RunTimeError fault)
{
    if (!m_reporting) {
        m_reporting = true;
        write_text(text_of(ReportText::SystemFaultLeadIn));
        write_text(text_of(fault));
    }
    if (fault == app::RunTimeError::StackOverflow) {
        // Before the data area exists there is nothing to put back.
        m_platform.process.exit(255);
    }
    end_sequence(255);
}

void Frame::handle_fault(platform::NumericFault fault)
{
    if (fault == platform::NumericFault::StackOverflow) {
        raise_system_fault(app::RunTimeError::StackOverflow);
    }
    if (m_stage == Stage::SystemLayer && fault == platform::NumericFault::IntegerDivide) {
        raise_system_fault(app::RunTimeError::IntegerDivideByZero);
    }
    if (m_stage == Stage::Ending) {
        m_platform.process.exit(0);  // a fault while ending: just end
    }
    RaiseRunTimeError(error_of_fault(fault), app::CallSite::NumericUnit);
}

void Frame::terminal_failed(std::string_view name, int error) { end_with_diagnostic(diagnostic_line(name, error)); }

void Frame::terminal_hung_up()
{
    // Nothing can be shown any more: no report, no prompt.
    m_stage = Stage::Ending;
    m_platform.numeric_unit.give_back_faults();
    m_platform.process.end_hung_up();
}

void Frame::end_with_diagnostic(std::string_view line)
{
    m_stage = Stage::Ending;
    m_platform.numeric_unit.give_back_faults();
    m_platform.process.write_diagnostic(line);
    m_platform.process.exit(255);
}

void Frame::on_device_failure(platform::OutputFailure failure)
{
    if (failure.failure == DeviceFailure::NoSpace || m_reporting || m_stage == Stage::Ending) {
        // The byte is lost, and no report says so; the run goes on.
        if (!m_lost_output) {
            m_lost_output = failure.error;
        }
        return;
    }
    RaiseRunTimeError(error_of_device_failure(failure.failure), app::CallSite::ConsoleOutput);
}

void Frame::write_text(std::string_view text) { m_console.put_report_text(text); }

// Before the console exists its column count does not follow the bytes: on
// redirected output they go straight to standard output.
void Frame::write_before_console(std::string_view text)
{
    if (!m_console.state().OutputRedirected) {
        write_text(text);  // the first ClearScreen removes it
        return;
    }
    for (char c : text) {
        if (const auto failure = m_platform.handles.write_output_byte(static_cast<std::uint8_t>(c))) {
            on_device_failure(*failure);
        }
    }
}

void Frame::end_sequence(int status)
{
    const auto& state = m_console.state();
    const bool prompt = m_error_number != 0 && row_of_raised(m_error_number).kind != MessageClass::StartUp &&
                        !state.InputRedirected && !state.OutputRedirected;
    if (prompt) {
        m_console.report_line_end();
        write_text(text_of(ReportText::HitAnyKey));
        m_platform.timer.sleep(return_prompt_pause);
        m_platform.keyboard.discard_typed_ahead();
        m_platform.keyboard.wait_for_any_key();
        m_console.report_line_end();
    }
    m_stage = Stage::Ending;
    m_console.give_back_screen();
    m_platform.numeric_unit.give_back_faults();
    if (m_lost_output) {
        m_platform.process.write_diagnostic(diagnostic_line("standard output", *m_lost_output));
        if (status == 0) {
            status = 1;
        }
    }
    m_platform.process.exit(status);
}

}  // namespace quadrix::runtime
