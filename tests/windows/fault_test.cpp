// Faults raised on purpose inside the real frame, with the real handler
// (the trial program), and redirected handles: each ends with the exact
// bytes of its report and its status, the numeric unit found clear and the
// registers as the fault left them when the report's code ran.

#include <gtest/gtest.h>

#include <string>

#include "redirected_cases.hpp"
#include "windows/run_windows_program.hpp"
#include "windows/trial_faults.hpp"

namespace {

using quadrix::testing::OutputTo;
using quadrix::testing::run_windows_program;
using quadrix::testing::trial_program_path;

using quadrix::testing::redirected::crlf;
using quadrix::testing::redirected::first_screen;

quadrix::testing::WindowsRun run_trial(const std::wstring& trial)
{
    return run_windows_program("1998\r", {L"QUADRIX_TRIAL=" + trial}, OutputTo::Pipe, {}, trial_program_path());
}

TEST(WindowsFaults, EachFaultOfTheNumericUnitEndsWithItsReport)
{
    for (const auto& test : quadrix::testing::numeric_unit_faults) {
        SCOPED_TRACE(test.name());
        const auto run = run_trial(test.trial);
        EXPECT_EQ(run.output, first_screen + crlf + test.message + " in module QUADRIX  at address 1F4C:0D42" + crlf);
        EXPECT_EQ(run.status, test.status);
        EXPECT_EQ(run.diagnostics, "") << "what the resumed run found";
    }
}

TEST(WindowsFaults, AStackOverflowEndsWithTheFixedBytes)
{
    const auto run = run_trial(L"stack-overflow");
    EXPECT_EQ(run.output, first_screen + crlf + "run-time error R6000" + crlf + "- stack overflow" + crlf);
    EXPECT_EQ(run.status, 255U);
    EXPECT_EQ(run.diagnostics, "");
}

}  // namespace
