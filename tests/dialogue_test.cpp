// The whole dialogue on the memory platform: the screens a user sees and the
// bytes a redirected run leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/texts.hpp"
#include "expected_texts.hpp"
#include "memory/memory_platform.hpp"
#include "run_frame.hpp"
#include "runtime/frame.hpp"
#include "screen_rows.hpp"

namespace {

using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;
using quadrix::platform::ProcessExit;
using quadrix::testing::expect_rows;
namespace texts = quadrix::app::texts;

namespace expected = quadrix::testing::expected;

// The prompt as it stands on the screen, 25 cells wide, so typed characters are expected right
// behind it.
const std::string prompt_row = expected::cp437(expected::prompt);
const std::string out_of_range = expected::cp437(expected::out_of_range);

// In these tests 0 is a run that reached its normal end, and -1 one whose typed keys ran out while
// a prompt was still waiting.
int run(MemoryPlatform& machine) { return quadrix::testing::run_frame(machine); }

TEST(Dialogue, FirstScreenWaitsAfterThePrompt)
{
    MemoryPlatform machine;
    EXPECT_EQ(run(machine), -1);
    std::vector<std::string> rows = expected::cp437_rows(expected::first_screen);
    rows.push_back(prompt_row);
    expect_rows(machine, 1, rows);
    // Cursor positions count from 0 while expect_rows and row_trimmed count from 1: the prompt is
    // on screen row 5, hence row 4 here.
    EXPECT_EQ(machine.screen().cursor().row, 4);
    EXPECT_EQ(machine.screen().cursor().column, 25) << "column 26, counted from 1";
    EXPECT_NE(machine.screen().cursor().shape, quadrix::platform::CursorShape::Hidden);
}

TEST(Dialogue, ReportOf1998)
{
    MemoryPlatform machine;
    machine.type_text("1998\r");
    EXPECT_EQ(run(machine), 0);
    // The report is expected from row 1, so it takes the place of the first screen and the
    // answered prompt.
    expect_rows(machine, 1, expected::cp437_rows(expected::report_1998));
    EXPECT_EQ(machine.row_trimmed(20), "");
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
    expect_rows(
        machine, 5,
        {prompt_row + "500", out_of_range, prompt_row + "3001", out_of_range, prompt_row, out_of_range, prompt_row});
}

TEST(Dialogue, BothEndsOfTheRangeAreAccepted)
{
    for (const char* year : {"1000\r", "3000\r"}) {
        // A fresh machine for each year, so that the second run does not start from the first
        // one's screen and keys.
        MemoryPlatform machine;
        machine.type_text(year);
        EXPECT_EQ(run(machine), 0) << year;
        // The header takes 43 characters, so the rest of row 2 must be a blank and the year; the
        // length 4 leaves out the Enter of the typed text.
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
                 prompt_row + "500", out_of_range, prompt_row});
    // Ten rows are expected from row 5 on, so the last prompt is on row 14, which is 13 counted
    // from 0.
    EXPECT_EQ(machine.screen().cursor().row, 13);
    EXPECT_EQ(machine.screen().cursor().column, 25);
}

TEST(Dialogue, RedirectedRunBytes)
{
    MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = "1998\r"});
    EXPECT_EQ(run(machine), 0);
    // With the input redirected too, the line read is not echoed: only a line end follows the
    // prompt, without the 1998.
    EXPECT_EQ(machine.output(), expected::crlf_bytes(expected::first_screen) + prompt_row + "\r\n" +
                                    expected::crlf_bytes(expected::report_1998));
}

TEST(Dialogue, ABeepOnRedirectedOutputIsItsByteWhenItRings)
{
    // Typed at the keyboard: the line reaches the output only at Enter, so
    // the bell of Up comes first.
    MemoryPlatform machine({.output_is_console = false});
    machine.type_text("19");
    // Up comes between 19 and 98, yet its bell byte must precede the whole line in the output.
    machine.type(quadrix::platform::KeyPress::named(quadrix::platform::NamedKey::Up));
    machine.type_text("98\r");
    EXPECT_EQ(run(machine), 0);
    EXPECT_EQ(machine.output(), expected::crlf_bytes(expected::first_screen) + prompt_row + "\a1998\r\n" +
                                    expected::crlf_bytes(expected::report_1998));
    // The bell went out as a byte, so none is counted as rung.
    EXPECT_EQ(machine.bells(), 0);
}

TEST(Dialogue, TheTextsAreCodePage437)
{
    // é is 82h and É is 90h; a UTF-8 source would give two bytes each.
    EXPECT_EQ(static_cast<unsigned char>(texts::prompt[12]), 0x82U);
    // Sizes are in bytes, so a letter stored as two bytes would also show here.
    EXPECT_EQ(texts::prompt.size(), 23U);
    EXPECT_EQ(texts::banner.size(), 62U);
    EXPECT_EQ(texts::header.size(), 43U);
    EXPECT_EQ(texts::first_credit.size(), 68U);
    EXPECT_EQ(texts::authorship.size(), 28U);
    EXPECT_EQ(static_cast<unsigned char>(texts::out_of_range[14]), 0x90U);
}

}  // namespace
