// The real program with redirected standard input and output: exact bytes
// (code page 437, CR LF) and exit statuses.

#include <gtest/gtest.h>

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

TEST(RedirectedRun, ReportOf1998)
{
    const auto run = run_redirected("1998\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible(first_screen + report_of_1998()));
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

TEST(RedirectedRun, InputEndingBeforeALineIsReported)
{
    for (const char* input : {"", "1998"}) {
        const auto run = run_redirected(input);
        EXPECT_EQ(run.status, 0) << '"' << input << '"';
        EXPECT_EQ(visible(run.output), visible(first_screen + crlf +
                                               "Input past end of file in module QUADRIX  at address 1F4C:0B7E" + crlf))
            << '"' << input << '"';
    }
}

TEST(RedirectedRun, BreakByte)
{
    const auto run = run_redirected("19\x03"
                                    "1998\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(visible(run.output), visible(first_screen + "*Break*"));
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

TEST(RedirectedRun, AFullDiskDoesNotStopTheRun) { EXPECT_EQ(quadrix::testing::run_to_path("1998\r", "/dev/full"), 0); }

TEST(RedirectedRun, AClosedPipeIsADeviceErrorNotADeath)
{
    EXPECT_EQ(quadrix::testing::run_to_closed_pipe("1998\r"), 0);
}

}  // namespace
