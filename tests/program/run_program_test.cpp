// The redirected-run harness itself: an input larger than a pipe holds
// reaches the program while it reads, and what it leaves unread is no hang.

#include <gtest/gtest.h>

#include <string>

#include "program/run_program.hpp"

namespace {

using quadrix::testing::run_redirected;

TEST(RedirectedRunHarness, AnInputLargerThanAPipeNeitherBlocksNorChangesTheRun)
{
    const auto plain = run_redirected("1998\r");
    ASSERT_EQ(plain.status, 0);
    // 1 MiB after the year: far more than the 64 KiB a pipe holds, and
    // never read by the program, which ends after the report.
    const auto flooded = run_redirected("1998\r" + std::string(1 << 20, '7'));
    EXPECT_EQ(flooded.status, 0);
    EXPECT_EQ(flooded.output, plain.output);
}

}  // namespace
