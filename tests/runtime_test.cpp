// The run-time frame: its message table, its reports and its ends.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "platform/memory_platform.hpp"
#include "run_frame.hpp"
#include "runtime/frame.hpp"
#include "runtime/messages.hpp"

namespace {

using quadrix::platform::KeyPress;
using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;
using quadrix::platform::ProcessExit;
using quadrix::runtime::MessageText;

struct Entry {
    unsigned number;
    std::string text;
};

// The numbered errors by their decimal number.
const std::vector<std::pair<int, std::string>> numbered = {
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
};

std::string fault(const std::string& code, const std::string& description)
{
    return code + "\r\n" + description + "\r\n";
}

std::string exec_fault(const std::string& code, const std::string& description)
{
    return "\r\nrun-time error " + code + "\r\n" + description + "\r\n$";
}

const std::vector<Entry> others = {
    {0x8000, "Redo from start"},
    {0x8001, "Bytes free\r"},
    {0x8006, "Random-number seed (-32768 to 32767)"},
    {0x8007, "Hit any key to return to system"},
    {0x8008, " in "},
    {0x8009, " of "},
    {0x800A, "line "},
    {0x800B, "module "},
    {0x800C, " at address "},
    {0x800D, "*Break*"},
    {0x9000, "String space corrupt"},
    {0x9005, "Error in EXE file"},
    {0x9006, "STOP"},
    {0x9007, "Out of stack space"},
    {0x9400, "No line number in "},
    {0x9800, "Requires DOS 2.10 or later"},
    {0x9801, "Error during runtime initialization"},
    {0x9802, "Out of memory"},
    {0x9803, "DOS memory-arena error"},
    {0x9804, "Far heap corrupt"},
    {0x9A00, fault("R6000", "- stack overflow")},
    {0x9A02, fault("R6002", "- floating point not loaded")},
    {0x9A03, fault("R6003", "- integer divide by 0")},
    {0x9A08, fault("R6008", "- not enough space for arguments")},
    {0x9A09, fault("R6009", "- not enough space for environment")},
    {0x9A0C, fault("R6012", "- illegal near pointer use")},
    {0x9A0D, fault("R6013", "- illegal far pointer use")},
    {0x9A0E, fault("R6014", "- control-BREAK encountered")},
    {0x9A0F, fault("R6015", "- unexpected interrupt")},
    {0x9A05, exec_fault("R6005", "- not enough memory on exec")},
    {0x9A06, exec_fault("R6006", "- bad format on exec")},
    {0x9A07, exec_fault("R6007", "- bad environment on exec")},
    {0x9AFF, "\r\nrun-time error "},
};

TEST(RunTimeMessages, EveryEntryHasItsText)
{
    std::set<unsigned> expected;
    for (const auto& [n, text] : numbered) {
        EXPECT_EQ(MessageText(static_cast<std::uint16_t>(0x1000 + n)), text) << "error " << n;
        expected.insert(0x1000U + static_cast<unsigned>(n));
    }
    for (const Entry& entry : others) {
        EXPECT_EQ(MessageText(static_cast<std::uint16_t>(entry.number)), entry.text) << std::hex << entry.number;
        expected.insert(entry.number);
    }
    // Nothing more in the table, and no number twice.
    std::set<unsigned> present;
    for (const auto& entry : quadrix::runtime::RunTimeMessages) {
        EXPECT_TRUE(present.insert(entry.number).second) << "twice: " << std::hex << entry.number;
    }
    EXPECT_EQ(present, expected);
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
        EXPECT_EQ(run(machine), 0) << "input " << input;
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
}

TEST(RunTimeEnds, BreakWithRedirectedOutputGoesToTheFile)
{
    MemoryPlatform machine({.output_is_console = false});
    machine.type_text("19");
    machine.type(KeyPress::character(0x03));
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.output(), first_screen_bytes() + "*Break*");
    EXPECT_EQ(machine.keys_left(), 0U);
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
    const struct {
        std::uint16_t error;
        std::string report;
    } cases[] = {
        {0x100B, "\r\nDivision by zero in module QUADRIX  at address 1F4C:0D42\r\n"},
        // A numbered error without an entry of its own.
        {0x1008, "\r\nUnprintable error in module QUADRIX  at address 1F4C:0D42\r\n"},
        {0x9000, "\r\nString space corrupt in module QUADRIX  at address 1F4C:0D42\r\n"},
        {0x9400, "\r\nNo line number in module QUADRIX  at address 1F4C:0D42\r\n"},
        // A start-up error: the text alone, not even a line end.
        {0x9800, "\r\nRequires DOS 2.10 or later"},
    };
    for (const auto& test : cases) {
        MemoryPlatform fresh({.output_is_console = false});
        quadrix::runtime::Frame other(fresh.platform());
        // The frame reports any message number, not only the program's own errors.
        const auto error = static_cast<quadrix::app::RunTimeError>(test.error);
        EXPECT_EQ(status_of([&] { other.RaiseRunTimeError(error, CallSite::NumericUnit); }), 0)
            << std::hex << test.error;
        EXPECT_EQ(fresh.output(), test.report) << std::hex << test.error;
        EXPECT_EQ(other.ErrorNumber(), test.error);
    }
}

TEST(SystemLevelFaults, OwnFormAndStatus255)
{
    const struct {
        std::uint16_t fault;
        std::string text;
    } cases[] = {
        {0x9A00, "\r\nrun-time error R6000\r\n- stack overflow\r\n"},
        {0x9A02, "\r\nrun-time error R6002\r\n- floating point not loaded\r\n"},
        {0x9A03, "\r\nrun-time error R6003\r\n- integer divide by 0\r\n"},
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
    EXPECT_EQ(status_of([&] { frame.raise_system_fault(0x9A03); }), 255);
    EXPECT_EQ(machine.keys_left(), 1U) << "no key is awaited";
    EXPECT_EQ(machine.row_trimmed(2), "run-time error R6003");
    EXPECT_EQ(machine.row_trimmed(3), "- integer divide by 0");
}

TEST_F(FrameReports, FaultsOfTheNumericUnitRaiseTheirErrors)
{
    using quadrix::platform::NumericFault;
    const struct {
        NumericFault fault;
        std::uint16_t error;
    } cases[] = {
        {NumericFault::IntegerDivide, 0x100B},   {NumericFault::DivideByZero, 0x100B},
        {NumericFault::Overflow, 0x1006},        {NumericFault::InvalidOperation, 0x1006},
        {NumericFault::IntegerOverflow, 0x1006}, {NumericFault::Denormal, 0x1005},
        {NumericFault::StackFault, 0x1005},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(quadrix::app::message_number(quadrix::runtime::error_of_fault(test.fault)), test.error);
    }
    ASSERT_NE(machine.fault_handler(), nullptr) << "the frame took the faults over";
    const auto [status, written] = end_with([&] { machine.fault_handler()(NumericFault::DivideByZero); });
    EXPECT_EQ(status, 0);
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

TEST(DeviceFailures, EndTheRunWithTheirError)
{
    using quadrix::platform::DeviceFailure;
    const struct {
        DeviceFailure failure;
        std::uint16_t error;
    } cases[] = {
        {DeviceFailure::IoError, 0x1039},
        {DeviceFailure::Fault, 0x1019},
        {DeviceFailure::PermissionDenied, 0x1046},
        {DeviceFailure::Unavailable, 0x1044},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "1998\r"});
        machine.fail_output(test.failure);
        quadrix::runtime::Frame frame(machine.platform());
        int status = -1;
        try {
            frame.run();
        } catch (const ProcessExit& exit) {
            status = exit.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(frame.ErrorNumber(), test.error);
        // The first failed byte raised it; the failing report was not tried again.
        EXPECT_LT(machine.output_writes(), 100U);
    }
}

}  // namespace
