// The real program with redirected standard input and output: exact bytes
// (code page 437, CR LF) and exit statuses.

#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "expected_texts.hpp"
#include "program/run_program.hpp"

namespace {

using quadrix::testing::run_redirected;

namespace expected = quadrix::testing::expected;

const std::string crlf = "\r\n";
const std::string prompt = expected::cp437(expected::prompt);
const std::string first_screen = expected::crlf_bytes(expected::first_screen) + prompt;

// The line end of the entry, then the report.
std::string report_of_1998() { return crlf + expected::crlf_bytes(expected::report_1998); }

// Shows bytes readably in a failure message.
std::string visible(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

const std::string end_of_input_report = crlf + "Input past end of file in module QUADRIX  at address 1F4C:0B7E" + crlf;
const std::string redo = crlf + crlf + "Redo from start" + crlf;

// The bytes of an input run, its status and standard error, exactly.
struct InputCase {
    const char* name;
    std::string input;
    std::string output;
    int status;
};

TEST(RedirectedRun, InputsGiveExactBytesAndStatuses)
{
    const InputCase cases[] = {
        {"CR", "1998\r", first_screen + report_of_1998(), 0},
        {"LF alone, as echo writes it", "1998\n", first_screen + report_of_1998(), 0},
        {"CR LF", "1998\r\n", first_screen + report_of_1998(), 0},
        {"a refused line, CR", "abc\r1998\r", first_screen + redo + prompt + report_of_1998(), 0},
        {"a refused line, LF", "abc\n1998\n", first_screen + redo + prompt + report_of_1998(), 0},
        {"a refused line, CR LF", "abc\r\n1998\r\n", first_screen + redo + prompt + report_of_1998(), 0},
        // LF CR is two line ends: the empty line between is the year 0.
        {"a refused line, LF CR", "abc\n\r1998\r",
         first_screen + redo + prompt + crlf + expected::cp437(expected::out_of_range) + crlf + prompt +
             report_of_1998(),
         0},
        {"empty input", "", first_screen + end_of_input_report, 62},
        {"no line end after the year", "1998", first_screen + end_of_input_report, 62},
        // The bell of Ctrl-G is its byte, right where it rang.
        {"a beep", "19\a98\r", first_screen + "\a" + report_of_1998(), 0},
        {"a beep after CR LF", "abc\r\n\a1998\r\n", first_screen + redo + prompt + "\a" + report_of_1998(), 0},
        {"a break byte",
         "19\x03"
         "1998\r",
         first_screen + "*Break*", 0},
    };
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
    const std::string want = first_screen + crlf + crlf + "Redo from start" + crlf + prompt + crlf + crlf + "Overflow" +
                             crlf + "Redo from start" + crlf + prompt + crlf + expected::cp437(expected::out_of_range) +
                             crlf + prompt + report_of_1998();
    EXPECT_EQ(visible(run.output), visible(want));
}

TEST(RedirectedRun, No87GivesTheSameReport)
{
    const auto run = run_redirected("1998\r", {"NO87=ON"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible("ON" + crlf + first_screen + report_of_1998()));
    const auto quiet = run_redirected("1998\r", {"NO87=  "});
    EXPECT_EQ(visible(quiet.output), visible(first_screen + report_of_1998()));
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

TEST(RedirectedRun, ArgumentsAreIgnored)
{
    const auto run = run_redirected("1998\r", {}, {"2000", "-x", "--helpme"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible(first_screen + report_of_1998()));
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
