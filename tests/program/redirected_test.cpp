// The real program with redirected standard input and output: exact bytes
// (code page 437, CR LF) and exit statuses.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program/run_program.hpp"
#include "redirected_cases.hpp"

namespace {

using quadrix::testing::run_redirected;

namespace expected = quadrix::testing::expected;
using namespace quadrix::testing::redirected;

TEST(RedirectedRun, InputsGiveExactBytesAndStatuses)
{
    std::vector<InputCase> cases = common_input_cases();
    const std::vector<InputCase> more = {
        {"a refused line, CR", "abc\r1998\r", first_screen + redo + prompt + report_of_1998, 0},
        {"a refused line, LF", "abc\n1998\n", first_screen + redo + prompt + report_of_1998, 0},
        {"a refused line, CR LF", "abc\r\n1998\r\n", first_screen + redo + prompt + report_of_1998, 0},
        // LF CR is two line ends: the empty line between is the year 0.
        {"a refused line, LF CR", "abc\n\r1998\r",
         first_screen + redo + prompt + crlf + expected::cp437(expected::out_of_range) + crlf + prompt + report_of_1998,
         0},
        // The bell of Ctrl-G is its byte, right where it rang.
        {"a beep", "19\a98\r", first_screen + "\a" + report_of_1998, 0},
        {"a beep after CR LF", "abc\r\n\a1998\r\n", first_screen + redo + prompt + "\a" + report_of_1998, 0},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    for (const InputCase& test : cases) {
        const auto run = run_redirected(test.input);
        EXPECT_EQ(visible(run.output), visible(test.output)) << test.name;
        EXPECT_EQ(run.status, test.status) << test.name;
        EXPECT_EQ(run.diagnostics, "") << test.name;
    }
}

TEST(RedirectedRun, RefusedLinesThenAYear)
{
    const auto run = run_redirected("abc\r40000\r500\r1998\r");
    EXPECT_EQ(run.status, 0);
    const std::string want = first_screen + redo + prompt + crlf + crlf + "Overflow" + crlf + "Redo from start" + crlf +
                             prompt + crlf + expected::cp437(expected::out_of_range) + crlf + prompt + report_of_1998;
    EXPECT_EQ(visible(run.output), visible(want));
}

TEST(RedirectedRun, No87GivesTheSameReport)
{
    const auto run = run_redirected("1998\r", {"NO87=ON"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible("ON" + crlf + first_screen + report_of_1998));
    const auto quiet = run_redirected("1998\r", {"NO87=  "});
    EXPECT_EQ(visible(quiet.output), visible(first_screen + report_of_1998));
}

TEST(RedirectedRun, No87GivesTheSameBytesForEveryYearOfASample)
{
    for (const char* year : {"1000", "1582", "1583", "1999", "2000", "2024", "2500", "3000"}) {
        const auto hardware = run_redirected(std::string(year) + "\r");
        const auto software = run_redirected(std::string(year) + "\r", {"NO87=ON"});
        EXPECT_EQ(software.status, 0);
        EXPECT_EQ(visible(software.output), visible("ON" + crlf + hardware.output)) << year;
    }
}

// The release trials compare against this file: it must say what these
// tests say.
TEST(RedirectedRun, TheReleaseTrialsGoldenFileIsTheReportOf1998)
{
    std::ifstream file(QUADRIX_GOLDEN_1998, std::ios::binary);
    ASSERT_TRUE(file) << QUADRIX_GOLDEN_1998;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(visible(bytes), visible(first_screen + report_of_1998));
}

TEST(RedirectedRun, ArgumentsAreIgnored)
{
    const auto run = run_redirected("1998\r", {}, {"2000", "-x", "--helpme"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible(first_screen + report_of_1998));
}

// Standard output that loses bytes: the status, and the one line on
// standard error that says why.
TEST(RedirectedRun, LostOutputIsToldOnStandardError)
{
    const struct {
        const char* name;
        quadrix::testing::RedirectedRun run;
        int status;
        std::string diagnostics;
    } cases[] = {
        // A full disk raises nothing: the run goes to its end.
        {"a full disk", quadrix::testing::run_to_path("1998\r", "/dev/full", O_WRONLY), 1,
         "quadrix: standard output: No space left on device\n"},
        {"a full disk, and the input ends", quadrix::testing::run_to_path("19", "/dev/full", O_WRONLY), 62,
         "quadrix: standard output: No space left on device\n"},
        // A failing device raises Device I/O error at the first byte; its
        // report fails as well.
        {"stdout closed", quadrix::testing::run_with_output_closed("1998\r"), 57,
         "quadrix: standard output: Bad file descriptor\n"},
        {"stdout read-only", quadrix::testing::run_to_path("1998\r", "/dev/null", O_RDONLY), 57,
         "quadrix: standard output: Bad file descriptor\n"},
        {"a closed pipe, no death", quadrix::testing::run_to_closed_pipe("1998\r"), 57,
         "quadrix: standard output: Broken pipe\n"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(test.run.status, test.status) << test.name;
        EXPECT_EQ(test.run.diagnostics, test.diagnostics) << test.name;
    }
}

}  // namespace
