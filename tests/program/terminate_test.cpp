// What the static program writes when an exception escapes: the type as the
// compiler names it, what() for a std::exception, then death by SIGABRT.

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "program/run_program.hpp"

namespace {

struct EscapeCase {
    const char* escaping;
    std::string report;
};

TEST(TerminateReport, NamesTheTypeAndWhatThenAborts)
{
#ifndef QUADRIX_ESCAPE_PROGRAM
    GTEST_SKIP() << "only the static program carries its own terminate report";
#else
    const EscapeCase cases[] = {
        {"error", "terminate called after throwing an instance of 'St13runtime_error'\n  what():  no year\n"},
        {"number", "terminate called after throwing an instance of 'i'\n"},
        {"nothing", "terminate called without an active exception\n"},
    };
    for (const EscapeCase& test : cases) {
        SCOPED_TRACE(test.escaping);
        const auto run = quadrix::testing::run_other_redirected(QUADRIX_ESCAPE_PROGRAM, {test.escaping});
        // An emulator (qemu, for a cross build) adds a line of its own.
        EXPECT_EQ(run.diagnostics.substr(0, test.report.size()), test.report);
#ifndef QUADRIX_TEST_EMULATOR
        EXPECT_EQ(run.diagnostics.size(), test.report.size()) << run.diagnostics;
#endif
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.status, 128 + SIGABRT);
    }
#endif
}

}  // namespace
