// quadrix.exe with redirected standard handles: exact bytes (code page 437,
// CR LF) and exit statuses, as on every system.

#include <gtest/gtest.h>

#include <string>

#include "redirected_cases.hpp"
#include "windows/run_windows_program.hpp"

namespace {

using quadrix::testing::OutputTo;
using quadrix::testing::run_windows_program;

using namespace quadrix::testing::redirected;

TEST(WindowsRedirectedRun, InputsGiveExactBytesAndStatuses)
{
    // The C library's text mode would have dropped the CR of CR LF and
    // stopped at 1Ah: the handles pass every byte.
    for (const InputCase& test : common_input_cases()) {
        const auto run = run_windows_program(test.input);
        EXPECT_EQ(visible(run.output), visible(test.output)) << test.name;
        EXPECT_EQ(run.output.size(), test.output.size()) << test.name;
        EXPECT_EQ(run.status, static_cast<DWORD>(test.status)) << test.name;
        EXPECT_EQ(run.diagnostics, "") << test.name;
    }
}

TEST(WindowsRedirectedRun, TheReportOf1998IsItsExactBytes)
{
    const auto run = run_windows_program("1998\r");
    EXPECT_EQ(run.output.size(), 508U);
    EXPECT_EQ(run.output, first_screen + report_of_1998);
}

TEST(WindowsRedirectedRun, No87RunsInSoftwareWithTheSameBytes)
{
    const auto run = run_windows_program("1998\r", {L"NO87=ON"});
    EXPECT_EQ(visible(run.output), visible("ON" + crlf + first_screen + report_of_1998));
    EXPECT_EQ(run.status, 0U);
    for (const char* year : {"1000", "1582", "2000", "3000"}) {
        const auto hardware = run_windows_program(std::string(year) + "\r");
        const auto software = run_windows_program(std::string(year) + "\r", {L"NO87="});
        EXPECT_EQ(software.output, hardware.output) << year;
    }
}

// Standard output that loses bytes: the status, and the line on standard
// error that says why.
TEST(WindowsRedirectedRun, LostOutputIsToldOnStandardError)
{
    const struct {
        const char* name;
        quadrix::testing::WindowsRun run;
        DWORD status;
        std::string diagnostics;
    } cases[] = {
        {"stdout closed", run_windows_program("1998\r", {}, OutputTo::Nothing), 57,
         "quadrix: standard output: Bad file descriptor\n"},
        {"a closed pipe", run_windows_program("1998\r", {}, OutputTo::ClosedPipe), 57,
         "quadrix: standard output: Broken pipe\n"},
        {"stdout read-only", run_windows_program("1998\r", {}, OutputTo::ReadOnlyFile, L"NUL"), 70,
         "quadrix: standard output: Permission denied\n"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.run.status, test.status) << test.name;
        EXPECT_EQ(test.run.diagnostics, test.diagnostics) << test.name;
    }
}

}  // namespace
