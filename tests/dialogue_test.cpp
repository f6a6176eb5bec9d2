// The whole dialogue on the memory platform: the screens a user sees and the
// bytes a redirected run leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/texts.hpp"
#include "platform/memory_platform.hpp"
#include "run_frame.hpp"
#include "runtime/frame.hpp"

namespace {

using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;
using quadrix::platform::ProcessExit;
namespace texts = quadrix::app::texts;

const std::string prompt_row = std::string(texts::prompt) + "? ";

int run(MemoryPlatform& machine) { return quadrix::testing::run_frame(machine); }

void expect_rows(const MemoryPlatform& machine, int first, const std::vector<std::string>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = first + static_cast<int>(i);
        std::string want = rows[i];
        want.erase(want.find_last_not_of(' ') + 1);
        EXPECT_EQ(machine.row_trimmed(row), want) << "row " << row;
    }
}

const std::string header_1998 = std::string(texts::header) + " 1998";

const std::vector<std::string> report_1998 = {
    "",
    header_1998,
    "",
    "EQUINOXE DE PRINTEMPS",
    " 1998 MARS 20  A  19 H 50 MIN",
    "",
    "SOLSTICE D'\x90T\x90",
    " 1998 JUIN 21  A  14 H 5 MIN",
    "",
    "EQUINOXE D'AUTOMNE",
    " 1998 SEPTEMBRE 23  A  5 H 39 MIN",
    "",
    "SOLSTICE D'HIVER",
    " 1998 DECEMBRE 22  A  1 H 50 MIN",
    "",
    "",
    std::string(texts::first_credit),
    "de Tavrel",
    std::string(texts::authorship),
    "",
};

TEST(Dialogue, FirstScreenWaitsAfterThePrompt)
{
    MemoryPlatform machine;
    EXPECT_EQ(run(machine), -1);
    expect_rows(machine, 1, {"", std::string(texts::banner), std::string(texts::authorship), "", prompt_row});
    EXPECT_EQ(machine.screen().cursor().row, 4);
    EXPECT_EQ(machine.screen().cursor().column, 25) << "column 26, counted from 1";
    EXPECT_NE(machine.screen().cursor().shape, quadrix::platform::CursorShape::Hidden);
}

TEST(Dialogue, ReportOf1998)
{
    MemoryPlatform machine;
    machine.type_text("1998\r");
    EXPECT_EQ(run(machine), 0);
    expect_rows(machine, 1, report_1998);
    EXPECT_EQ(machine.screen().cursor().row, 19) << "row 20, counted from 1";
    EXPECT_EQ(machine.screen().cursor().column, 0);
    EXPECT_EQ(machine.bells(), 0);
}

TEST(Dialogue, YearsOutsideTheRangeAreAskedAgain)
{
    MemoryPlatform machine;
    machine.type_text("500\r");
    machine.type_text("3001\r");
    machine.type_text("\r");  // an empty line is 0
    EXPECT_EQ(run(machine), -1);
    const std::string range(texts::out_of_range);
    expect_rows(machine, 5, {prompt_row + "500", range, prompt_row + "3001", range, prompt_row, range, prompt_row});
}

TEST(Dialogue, BothEndsOfTheRangeAreAccepted)
{
    for (const char* year : {"1000\r", "3000\r"}) {
        MemoryPlatform machine;
        machine.type_text(year);
        EXPECT_EQ(run(machine), 0) << year;
        EXPECT_EQ(machine.row_trimmed(2).substr(43), std::string(" ") + std::string(year, 4)) << year;
    }
}

TEST(Dialogue, RefusedLinesAndARefusedYear)
{
    MemoryPlatform machine;
    machine.type_text("abc\r40000\r500\r");
    EXPECT_EQ(run(machine), -1);
    expect_rows(machine, 5,
                {prompt_row + "abc", "", "Redo from start", prompt_row + "40000", "", "Overflow", "Redo from start",
                 prompt_row + "500", std::string(texts::out_of_range), prompt_row});
    EXPECT_EQ(machine.screen().cursor().row, 13);
    EXPECT_EQ(machine.screen().cursor().column, 25);
}

std::string redirected_1998()
{
    const std::string crlf = "\r\n";
    std::string out =
        crlf + std::string(texts::banner) + crlf + std::string(texts::authorship) + crlf + crlf + prompt_row + crlf;
    out += crlf +
           " Voici les dates de d\x82"
           "but des saisons pour  1998 " +
           crlf + crlf;
    const char* lines[] = {" 1998 MARS 20  A  19 H 50 MIN", " 1998 JUIN 21  A  14 H 5 MIN",
                           " 1998 SEPTEMBRE 23  A  5 H 39 MIN", " 1998 DECEMBRE 22  A  1 H 50 MIN"};
    for (int k = 0; k < 4; ++k) {
        out += std::string(texts::season_titles[static_cast<std::size_t>(k)]) + crlf + lines[k] + crlf + crlf;
    }
    out += crlf + std::string(texts::first_credit) + crlf + "de Tavrel" + crlf + std::string(texts::authorship) + crlf;
    return out;
}

TEST(Dialogue, RedirectedRunBytes)
{
    MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "1998\r"});
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.output(), redirected_1998());
}

TEST(Dialogue, TheTextsAreCodePage437)
{
    // é is 82h and É is 90h; a UTF-8 source would give two bytes each.
    EXPECT_EQ(static_cast<unsigned char>(texts::prompt[12]), 0x82U);
    EXPECT_EQ(texts::prompt.size(), 23U);
    EXPECT_EQ(texts::banner.size(), 62U);
    EXPECT_EQ(texts::header.size(), 43U);
    EXPECT_EQ(texts::first_credit.size(), 68U);
    EXPECT_LT(texts::authorship.size(), 80U);
    EXPECT_EQ(static_cast<unsigned char>(texts::out_of_range[14]), 0x90U);
}

}  // namespace
