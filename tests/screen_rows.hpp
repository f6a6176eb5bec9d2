#pragma once

// Rows of a screen against the rows a test expects, trailing blanks aside:
// the memory platform's grid (code page 437) or a terminal's (UTF-8).

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quadrix::testing {

template <typename Screen>
void expect_rows(const Screen& screen, int first, const std::vector<std::string>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = first + static_cast<int>(i);
        std::string want = rows[i];
        want.erase(want.find_last_not_of(' ') + 1);
        if constexpr (requires { screen.screen_dump(); }) {
            EXPECT_EQ(screen.row_text(row), want) << "row " << row << "\n" << screen.screen_dump();
        } else {
            EXPECT_EQ(screen.row_trimmed(row), want) << "row " << row;
        }
    }
}

}  // namespace quadrix::testing
