// The run-time frame: its message table, its reports and its ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "memory/memory_platform.hpp"
#include "run_frame.hpp"
#include "runtime/frame.hpp"
#include "runtime/messages.hpp"

namespace {

using quadrix::platform::KeyPress;
using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;
using quadrix::platform::ProcessExit;
using quadrix::runtime::MessageText;

using quadrix::app::ReportText;
using quadrix::app::RunTimeError;
using quadrix::runtime::MessageClass;

// A few rows, each with its number, its class and its text as the report
// shows them: the run's own errors, each form of system-level fault, a text
// with a bare CR, two numbers that share a text.
TEST(RunTimeMessages, RowsHoldTheirNumberClassAndText)
{
    const struct {
        std::uint16_t number;
        std::uint16_t name;
        MessageClass kind;
        std::string text;
    } cases[] = {
        {0x103E, message_number(RunTimeError::InputPastEndOfFile), MessageClass::Numbered, "Input past end of file"},
        {0x1039, message_number(RunTimeError::DeviceIoError), MessageClass::Numbered, "Device I/O error"},
        {0x100D, message_number(RunTimeError::TypeMismatch), MessageClass::Numbered, "Type mismatch"},
        {0x1007, message_number(RunTimeError::OutOfMemory), MessageClass::Numbered, "Out of memory"},
        {0x9802, message_number(RunTimeError::StartUpOutOfMemory), MessageClass::StartUp, "Out of memory"},
        {0x9006, message_number(RunTimeError::Stop), MessageClass::Unnumbered, "STOP"},
        {0x9400, message_number(RunTimeError::NoLineNumber), MessageClass::LocationOnly, "No line number in "},
        {0x8000, message_number(ReportText::RedoFromStart), MessageClass::Piece, "Redo from start"},
        {0x8001, message_number(ReportText::BytesFree), MessageClass::Piece, "Bytes free\r"},
        {0x800C, message_number(ReportText::AtAddress), MessageClass::Piece, " at address "},
        {0x800D, message_number(ReportText::Break), MessageClass::Piece, "*Break*"},
        {0x9A00, message_number(RunTimeError::StackOverflow), MessageClass::SystemLevel,
         "R6000\r\n- stack overflow\r\n"},
        {0x9A03, message_number(RunTimeError::IntegerDivideByZero), MessageClass::SystemLevel,
         "R6003\r\n- integer divide by 0\r\n"},
        {0x9A06, message_number(RunTimeError::BadFormatOnExec), MessageClass::SystemLevel,
         "\r\nrun-time error R6006\r\n- bad format on exec\r\n$"},
        {0x9AFF, message_number(ReportText::SystemFaultLeadIn), MessageClass::SystemLevel, "\r\nrun-time error "},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.name, test.number) << std::hex << test.number;
        const auto* row = quadrix::runtime::find_message(test.number);
        ASSERT_NE(row, nullptr) << std::hex << test.number;
        EXPECT_EQ(row->kind, test.kind) << std::hex << test.number;
        EXPECT_EQ(row->text(), test.text) << std::hex << test.number;
        EXPECT_EQ(MessageText(test.number), test.text) << std::hex << test.number;
    }
}

TEST(RunTimeMessages, NoNumberTwice)
{
    std::set<unsigned> present;
    for (const auto& row : quadrix::runtime::RunTimeMessages) {
        EXPECT_TRUE(present.insert(row.number).second) << "twice: " << std::hex << row.number;
    }
}

TEST(RunTimeMessages, MissingNumbersHaveNoText)
{
    for (unsigned number : {0x1008U, 0x1001U, 0x8002U, 0x9001U, 0xFFFFU, 0U}) {
        EXPECT_FALSE(MessageText(static_cast<std::uint16_t>(number)).has_value()) << std::hex << number;
    }
}

int run(MemoryPlatform& machine) { return quadrix::testing::run_frame(machine); }

namespace expected = quadrix::testing::expected;

const std::string prompt_bytes = expected::cp437(expected::prompt);

std::string first_screen_bytes() { return expected::crlf_bytes(expected::first_screen) + prompt_bytes; }

TEST(RunTimeEnds, RedirectedInputEndingBeforeALine)
{
    const std::string report = "\r\nInput past end of file in module QUADRIX  at address 1F4C:0B7E\r\n";
    for (const char* input : {"", "1998", "abc\r19"}) {
        MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = input});
        EXPECT_EQ(run(machine), 62) << "input " << input;
        std::string want = first_screen_bytes();
        if (std::string(input) == "abc\r19") {
            want += "\r\n\r\nRedo from start\r\n" + prompt_bytes;
        }
        EXPECT_EQ(machine.output(), want + report) << "input " << input;
    }
}

TEST(RunTimeEnds, BreakByteInRedirectedInput)
{
    MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "19\x03"});
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.output(), first_screen_bytes() + "*Break*");
}

TEST(RunTimeEnds, BreakAtTheKeyboardWaitsForOneKey)
{
    MemoryPlatform machine;
    machine.type_text("19");
    machine.type(KeyPress::character(0x03));
    machine.type(KeyPress::character('x'));  // typed ahead: discarded, no end of the wait
    machine.type_later(KeyPress::character(0x03));
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.keys_left(), 0U);
    EXPECT_EQ(machine.row_trimmed(5), prompt_bytes + "19*Break*");
    EXPECT_EQ(machine.row_trimmed(6), "Hit any key to return to system");
    EXPECT_EQ(machine.screen().cursor().row, 6) << "the report line end after the key";
    // Keys still arriving from before the prompt go with the type-ahead.
    EXPECT_EQ(machine.sleeps(), std::vector{std::chrono::milliseconds{150}});
}

TEST(RunTimeEnds, BreakWithRedirectedOutputGoesToTheFile)
{
    MemoryPlatform machine({.output_is_console = false});
    machine.type_text("19");
    machine.type(KeyPress::character(0x03));
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.output(), first_screen_bytes() + "*Break*");
    EXPECT_EQ(machine.keys_left(), 0U);
    EXPECT_TRUE(machine.sleeps().empty()) << "no prompt, no pause";
}

TEST(RunTimeStart, No87Setting)
{
    const struct {
        std::vector<std::string> environment;
        std::string written;
    } cases[] = {
        {{"NO87=ON"}, "ON\r\n"},
        {{"PATH=/bin", "NO87=  yes please", "NO87=second"}, "yes please\r\n"},  // the first entry counts
        {{"NO87="}, ""},
        {{"NO87=   "}, ""},
        {{"no87=ON"}, ""},   // case-sensitive
        {{"XNO87=ON"}, ""},  // the entry must begin with it
        {{"NO87"}, ""},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.input_is_console = false,
                                .output_is_console = false,
                                .input = "1998\r",
                                .environment = test.environment});
        EXPECT_EQ(run(machine), 0);
        EXPECT_EQ(machine.output().substr(0, test.written.size() + 2), test.written + "\r\n")
            << test.environment.back();
    }
}

TEST(RunTimeStart, ALongNo87ValueIsFollowedByTheNormalOutput)
{
    // As long as a line and longer: the output after it must not change.
    for (const std::size_t length : {79U, 80U, 200U}) {
        const std::string value(length, 'x');
        MemoryPlatform plain({.input_is_console = false, .output_is_console = false, .input = "1998\r"});
        MemoryPlatform with_value({.input_is_console = false,
                                   .output_is_console = false,
                                   .input = "1998\r",
                                   .environment = {"NO87=" + value}});
        EXPECT_EQ(run(plain), 0);
        EXPECT_EQ(run(with_value), 0);
        EXPECT_EQ(with_value.output(), value + "\r\n" + plain.output()) << length;
    }
}

// A frame on a redirected memory platform whose run is under way, waiting
// at the year entry.
class RunningFrame : public testing::Test {
protected:
    RunningFrame() : machine({.input_is_console = true, .output_is_console = false})
    {
        try {
            frame.run();
        } catch (const KeyScriptExhausted&) {
        }
        machine_output_at_entry = machine.output();
    }

    // Runs an end of the frame; gives the exit status and what it wrote.
    template <class End>
    std::pair<int, std::string> end_with(End end)
    {
        try {
            end();
        } catch (const ProcessExit& exit) {
            return {exit.status, machine.output().substr(machine_output_at_entry.size())};
        }
        return {-1, ""};
    }

    MemoryPlatform machine;
    quadrix::runtime::Frame frame{machine.platform()};
    std::string machine_output_at_entry;
};

using FrameReports = RunningFrame;

// Runs an end of a frame; gives the exit status.
template <class End>
int status_of(End end)
{
    try {
        end();
    } catch (const ProcessExit& exit) {
        return exit.status;
    }
    return -1;
}

TEST(FrameReportForms, EachClassOfErrorHasItsForm)
{
    using quadrix::app::CallSite;
    // A numbered error without a row of its own: only a number names it.
    const auto error_8 = static_cast<RunTimeError>(0x1008);
    const struct {
        RunTimeError error;
        int status;
        std::string report;
    } cases[] = {
        {RunTimeError::DivisionByZero, 11, "\r\nDivision by zero in module QUADRIX  at address 1F4C:0D42\r\n"},
        {error_8, 8, "\r\nUnprintable error in module QUADRIX  at address 1F4C:0D42\r\n"},
        {RunTimeError::StringSpaceCorrupt, 1, "\r\nString space corrupt in module QUADRIX  at address 1F4C:0D42\r\n"},
        {RunTimeError::NoLineNumber, 1, "\r\nNo line number in module QUADRIX  at address 1F4C:0D42\r\n"},
        // A start-up error: the text alone, not even a line end.
        {RunTimeError::RequiresNewerSystem, 1, "\r\nRequires DOS 2.10 or later"},
    };
    for (const auto& test : cases) {
        MemoryPlatform fresh({.output_is_console = false});
        quadrix::runtime::Frame other(fresh.platform());
        // The frame reports any error, not only the program's own.
        EXPECT_EQ(status_of([&] { other.RaiseRunTimeError(test.error, CallSite::NumericUnit); }), test.status)
            << std::hex << message_number(test.error);
        EXPECT_EQ(fresh.output(), test.report) << std::hex << message_number(test.error);
        EXPECT_EQ(other.ErrorNumber(), message_number(test.error));
        EXPECT_EQ(fresh.diagnostics(), "") << "the report itself was written";
    }
}

TEST(FrameReportForms, EachCallSiteHasItsOffset)
{
    using quadrix::app::CallSite;
    const struct {
        CallSite site;
        std::string location;
    } cases[] = {
        {CallSite::YearEntry, "1F4C:0B7E"},
        {CallSite::ConsoleOutput, "1F4C:0C15"},
        {CallSite::NumericUnit, "1F4C:0D42"},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.output_is_console = false});
        quadrix::runtime::Frame frame(machine.platform());
        EXPECT_EQ(status_of([&] { frame.RaiseRunTimeError(RunTimeError::Overflow, test.site); }), 6);
        EXPECT_EQ(machine.output(), "\r\nOverflow in module QUADRIX  at address " + test.location + "\r\n");
    }
}

TEST(SystemLevelFaults, OwnFormAndStatus255)
{
    const struct {
        RunTimeError fault;
        std::string text;
    } cases[] = {
        {RunTimeError::StackOverflow, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
        {RunTimeError::FloatingPointNotLoaded, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
        {RunTimeError::IntegerDivideByZero, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.output_is_console = false});
        quadrix::runtime::Frame frame(machine.platform());
        EXPECT_EQ(status_of([&] { frame.raise_system_fault(test.fault); }), 255);
        EXPECT_EQ(machine.output(), test.text);
        EXPECT_EQ(frame.ErrorNumber(), 0);
    }
}

TEST(SystemLevelFaults, NoReturnPromptOnTheConsole)
{
    MemoryPlatform machine;
    quadrix::runtime::Frame frame(machine.platform());
    machine.type(KeyPress::character('x'));
    // ErrorNumber stays 0, so the console gets no return prompt.
    EXPECT_EQ(status_of([&] { frame.raise_system_fault(RunTimeError::IntegerDivideByZero); }), 255);
    EXPECT_EQ(machine.keys_left(), 1U) << "no key is awaited";
    EXPECT_EQ(machine.row_trimmed(2), "run-time error R6003");
    EXPECT_EQ(machine.row_trimmed(3), "- integer divide by 0");
}

TEST_F(FrameReports, FaultsOfTheNumericUnitRaiseTheirErrors)
{
    using quadrix::platform::NumericFault;
    const struct {
        NumericFault fault;
        RunTimeError error;
    } cases[] = {
        {NumericFault::IntegerDivide, RunTimeError::DivisionByZero},
        {NumericFault::DivideByZero, RunTimeError::DivisionByZero},
        {NumericFault::Overflow, RunTimeError::Overflow},
        {NumericFault::InvalidOperation, RunTimeError::Overflow},
        {NumericFault::IntegerOverflow, RunTimeError::Overflow},
        {NumericFault::Denormal, RunTimeError::IllegalFunctionCall},
        {NumericFault::StackFault, RunTimeError::IllegalFunctionCall},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(quadrix::runtime::error_of_fault(test.fault), test.error);
    }
    ASSERT_NE(machine.fault_handler(), nullptr) << "the frame took the faults over";
    const auto [status, written] = end_with([&] { machine.fault_handler()(NumericFault::DivideByZero); });
    EXPECT_EQ(status, 11);
    EXPECT_EQ(written, "\r\nDivision by zero in module QUADRIX  at address 1F4C:0D42\r\n");
    EXPECT_TRUE(machine.numeric_mode_set());
}

TEST_F(FrameReports, AStackOverflowIsR6000WithStatus255)
{
    ASSERT_NE(machine.fault_handler(), nullptr);
    const auto [status, written] =
        end_with([&] { machine.fault_handler()(quadrix::platform::NumericFault::StackOverflow); });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(written, "\r\nrun-time error R6000\r\n- stack overflow\r\n");
    EXPECT_EQ(frame.ErrorNumber(), 0) << "no return prompt";
}

// A redirected run of 1998 whose output fails from its first byte on.
struct FailedRun {
    int status = -1;
    std::uint16_t error = 0;
    std::size_t writes = 0;
    std::string diagnostics;
};

FailedRun run_failing(quadrix::platform::OutputFailure failure)
{
    MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "1998\r"});
    machine.fail_output(failure);
    quadrix::runtime::Frame frame(machine.platform());
    FailedRun run;
    try {
        frame.run();
    } catch (const ProcessExit& exit) {
        run.status = exit.status;
    }
    run.error = frame.ErrorNumber();
    run.writes = machine.output_writes();
    run.diagnostics = machine.diagnostics();
    return run;
}

// The reason in the system's words: glibc's as written, another C library's
// (musl's, in WebAssembly) as its strerror has them.
std::string system_words(int error_number, const std::string& glibc_words)
{
#if defined(__GLIBC__)
    (void)error_number;
    return glibc_words;
#else
    (void)glibc_words;
    return std::strerror(error_number);
#endif
}

TEST(DeviceFailures, EndTheRunWithTheirErrorAndSayWhyTheReportIsLost)
{
    using quadrix::platform::DeviceFailure;
    const struct {
        DeviceFailure failure;
        int error_number;
        RunTimeError error;
        int status;
        std::string text;
        std::string reason;
    } cases[] = {
        {DeviceFailure::IoError, EPIPE, RunTimeError::DeviceIoError, 57, "Device I/O error", "Broken pipe"},
        {DeviceFailure::IoError, EBADF, RunTimeError::DeviceIoError, 57, "Device I/O error", "Bad file descriptor"},
        {DeviceFailure::Fault, EIO, RunTimeError::DeviceFault, 25, "Device fault", "Input/output error"},
        {DeviceFailure::PermissionDenied, EROFS, RunTimeError::PermissionDenied, 70, "Permission denied",
         "Read-only file system"},
        {DeviceFailure::Unavailable, ENXIO, RunTimeError::DeviceUnavailable, 68, "Device unavailable",
         "No such device or address"},
    };
    for (const auto& test : cases) {
        const FailedRun run = run_failing({test.failure, test.error_number});
        EXPECT_EQ(run.status, test.status) << test.text;
        EXPECT_EQ(run.error, message_number(test.error)) << test.text;
        // The first byte (the line end after the banner's empty line) raised
        // the error; the report was tried once, byte by byte, and not again.
        const std::string report = "\r\n" + test.text + " in module QUADRIX  at address 1F4C:0C15\r\n";
        EXPECT_EQ(run.writes, 1 + report.size()) << test.text;
        EXPECT_EQ(run.diagnostics, "quadrix: standard output: " + system_words(test.error_number, test.reason) + "\n")
            << test.text;
    }
}

// Windows' C library has no quota error: there a full disk alone.
#ifdef EDQUOT
constexpr int quota_exceeded = EDQUOT;
#else
constexpr int quota_exceeded = ENOSPC;
#endif

TEST(DeviceFailures, AFullDiskLosesTheBytesAndEndsWithStatus1)
{
    using quadrix::platform::DeviceFailure;
    for (const int error_number : {ENOSPC, quota_exceeded}) {
        const FailedRun run = run_failing({DeviceFailure::NoSpace, error_number});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error, 0) << "no run-time error: the run went to its end";
        const std::string reason = error_number == ENOSPC ? "No space left on device" : "Disk quota exceeded";
        EXPECT_EQ(run.diagnostics, "quadrix: standard output: " + system_words(error_number, reason) + "\n")
            << "one line, for the first byte";
    }
}

TEST(DeviceFailures, AFullDiskKeepsTheStatusOfAFailedRun)
{
    MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "19"});
    machine.fail_output(quadrix::platform::OutputFailure{quadrix::platform::DeviceFailure::NoSpace, ENOSPC});
    EXPECT_EQ(run(machine), 62);
    EXPECT_EQ(machine.diagnostics(), "quadrix: standard output: No space left on device\n");
}

// The status of every way the run ends, and nothing on standard error when
// every byte went.
TEST(RunTimeEnds, ExitStatuses)
{
    const struct {
        const char* name;
        std::string input;
        int status;
    } cases[] = {
        {"a normal end", "1998\r", 0},
        {"a break", "19\x03", 0},
        {"input past end of file", "19", 62},
        {"refused lines, then the end of the input", "abc\r40000\r", 62},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = test.input});
        EXPECT_EQ(run(machine), test.status) << test.name;
        EXPECT_EQ(machine.diagnostics(), "") << test.name;
    }
}

}  // namespace
