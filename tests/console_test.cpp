// The console's placement rules, scrolling and redirected output, on the
// memory platform.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "memory/memory_platform.hpp"

namespace {

using quadrix::console::Console;
using quadrix::console::PrintEnd;
using quadrix::platform::MemoryPlatform;

// Runs a Console over a MemoryPlatform and compares three things with expected values: the text on
// the screen's rows, the bytes sent to standard output, and the cursor. The placement table and
// the line-end table build a new machine and console for each case, while the two fixtures hold
// one pair per test. Whether output is a console or redirected is chosen when the machine is
// built, and it decides if printed text lands in the rows or in the output string. Expected
// columns count from 1.
std::string repeat(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Puts the cursor at a column of row 1 with a run of dots.
void go_to_column(Console& console, int column)
{
    // Clearing homes the cursor to row 1, column 1, so column - 1 dots end just before the wanted
    // column. For column 76 that is 75 dots.
    console.ClearScreen();
    console.PrintText(repeat('.', column - 1), PrintEnd::Semicolon);
}

// One scenario on a new 25 x 80 screen with the cursor and rows it must leave. A cursor_column of
// 81 means a full line whose wrap is still pending. Rows that are not listed are not checked, so
// an empty list tests the cursor alone.
struct ScreenCase {
    const char* name;
    std::function<void(Console&)> actions;
    int cursor_row;
    int cursor_column;
    std::vector<std::pair<int, std::string>> rows;  // row number, its text without trailing blanks
};

// The literal is split after \x82 because a hex escape takes every hex digit that follows, and the
// b of "but" is one. The text has 43 characters, the last a blank.
const std::string header = " Voici les dates de d\x82"
                           "but des saisons pour ";

// Each entry gives its name, actions, cursor row, cursor column and expected rows, in that order.
const ScreenCase screen_cases[] = {
    {"an empty text with EndOfLine is an empty line",
     [](Console& c) {
         c.ClearScreen();
         c.PrintText("", PrintEnd::EndOfLine);
     },
     2,
     1,
     {{1, ""}}},
    {"an empty text with Semicolon changes nothing",
     [](Console& c) {
         c.ClearScreen();
         c.PrintText("", PrintEnd::Semicolon);
     },
     1,
     1,
     {{1, ""}}},
    {"a text ending in a blank, then a number item: 49 characters",
     [](Console& c) {
         c.ClearScreen();
         c.PrintText(header, PrintEnd::Semicolon);
         // The item is " 1998 ", with a blank in the sign's place and one after the digits: 43 + 6
         // = 49 characters. The expected row lacks the last blank because row_trimmed drops it.
         c.PrintNumber(std::int16_t{1998}, PrintEnd::EndOfLine);
     },
     2,
     1,
     {{1, header + " 1998"}}},
    {"zero as a 16-bit integer and as a double",
     [](Console& c) {
         c.ClearScreen();
         c.PrintNumber(std::int16_t{0}, PrintEnd::Semicolon);
         // Both types must print as " 0 ", so the bar lands in column 7 after two blanks between
         // the zeros.
         c.PrintNumber(0.0, PrintEnd::Semicolon);
         c.PrintText("|", PrintEnd::EndOfLine);
     },
     2,
     1,
     {{1, " 0  0 |"}}},
    // A full line keeps the cursor after it; EndOfLine must not add a blank line.
    {"a text of exactly Width characters, then EndOfLine",
     [](Console& c) {
         c.ClearScreen();
         c.PrintText(repeat('x', 80), PrintEnd::EndOfLine);
     },
     2,
     1,
     {{1, repeat('x', 80)}, {2, ""}}},
    {"a text of Width + 1 characters runs on to column 1 of the next line",
     [](Console& c) {
         c.ClearScreen();
         // The 80th x leaves the wrap pending and the y carries it out: y goes to row 2, column 1,
         // and the cursor to column 2.
         c.PrintText(repeat('x', 80) + "y", PrintEnd::Semicolon);
     },
     2,
     2,
     {{1, repeat('x', 80)}, {2, "y"}}},
    // The room rule: a six-character item needs columns 75..80.
    {"a number item that would start at column 76 begins a new line",
     [](Console& c) {
         go_to_column(c, 76);
         // From column 76 the six characters would reach column 81, so the whole item moves to row
         // 2, fills columns 1 to 6 and leaves the cursor at 7.
         c.PrintNumber(std::int16_t{1998}, PrintEnd::Semicolon);
     },
     2,
     7,
     {{1, repeat('.', 75)}, {2, " 1998"}}},
    {"a number item started at column 75 fits and ends in column 80",
     [](Console& c) {
         go_to_column(c, 75);
         c.PrintNumber(std::int16_t{1998}, PrintEnd::Semicolon);
     },
     1,
     81,
     {{1, repeat('.', 74) + " 1998"}}},
    {"Comma at column 1 moves to column 15",
     [](Console& c) {
         c.ClearScreen();
         // Zones are 14 columns wide and start at 1, 15, 29, 43, 57 and 71. Comma fills up to the
         // next start.
         c.PrintText("", PrintEnd::Comma);
     },
     1,
     15,
     {}},
    {"Comma at column 45 moves to column 57",
     [](Console& c) {
         go_to_column(c, 45);
         // Column 45 lies in the zone 43 to 56, so the next start is 57.
         c.PrintText("", PrintEnd::Comma);
     },
     1,
     57,
     {}},
    // The zone at 71 has only 10 columns left on the line.
    {"Comma at column 57 ends the line",
     [](Console& c) {
         go_to_column(c, 57);
         c.PrintText("", PrintEnd::Comma);
     },
     2,
     1,
     {}},
    {"Comma after a long item at column 70 ends the line",
     [](Console& c) {
         go_to_column(c, 70);
         // Column 70 is the last of the zone at 57, so the next start would again be 71, and the
         // line ends instead.
         c.PrintText("", PrintEnd::Comma);
     },
     2,
     1,
     {}},
    {"Comma at column 29 moves to column 43",
     [](Console& c) {
         go_to_column(c, 20);
         // 19 dots and 9 letters leave the cursor at 29, itself a zone start. Comma must still
         // advance, a whole zone on to 43, and not stay where it is.
         c.PrintText(repeat('z', 9), PrintEnd::Comma);
     },
     1,
     43,
     {}},
};

TEST(ConsolePlacement, ScreenCases)
{
    for (const ScreenCase& test : screen_cases) {
        // A new machine per case keeps one case's text, cursor and output out of the next.
        MemoryPlatform machine;
        Console console(machine.platform());
        test.actions(console);
        EXPECT_EQ(console.state().CursorRow, test.cursor_row) << test.name;
        EXPECT_EQ(console.state().CursorColumn, test.cursor_column) << test.name;
        for (const auto& [row, text] : test.rows) {
            EXPECT_EQ(machine.row_trimmed(row), text) << test.name << ", row " << row;
        }
        EXPECT_EQ(machine.output(), "") << test.name << ": the screen writes nothing to standard output";
    }
}

// A 4 x 10 screen: the window is rows 1 to 3, row 4 is outside it.
class SmallScreen : public testing::Test {
protected:
    MemoryPlatform machine{{.height = 4, .width = 10}};
    // The console is built from the machine's platform, so the machine must be declared first:
    // members are built in declaration order and destroyed in reverse.
    Console console{machine.platform()};
};

TEST_F(SmallScreen, NewLineOnTheBottomRowScrollsTheWindowOnly)
{
    console.set_function_key_labels(true);
    console.ClearScreen();
    // The line end after "three" on row 3 scrolls once and the one after "four" scrolls again, so
    // "one" and "two" are gone and row 3 is blank.
    for (const char* text : {"one", "two", "three", "four"}) {
        console.PrintText(text, PrintEnd::EndOfLine);
    }
    EXPECT_EQ(machine.row_trimmed(1), "three");
    EXPECT_EQ(machine.row_trimmed(2), "four");
    EXPECT_EQ(machine.row_trimmed(3), "");
    EXPECT_EQ(machine.row_trimmed(4), "1       2") << "row Height never moves";
    EXPECT_EQ(console.state().CursorRow, 3);
}

TEST_F(SmallScreen, TextRunningPastTheBottomCornerScrolls)
{
    console.ClearScreen();
    console.PrintText("", PrintEnd::EndOfLine);
    console.PrintText("", PrintEnd::EndOfLine);
    // The two empty lines put the cursor on row 3. Ten letters fill that row, and K then scrolls
    // the window, which lifts them to row 2 and leaves "KL" on row 3.
    console.PrintText("abcdefghijKL", PrintEnd::Semicolon);
    EXPECT_EQ(machine.row_trimmed(2), "abcdefghij");
    EXPECT_EQ(machine.row_trimmed(3), "KL");
    EXPECT_EQ(machine.row_trimmed(4), "");
}

TEST_F(SmallScreen, ClearScreenDrawsTheLabelLineInItsState)
{
    console.PrintText("junk", PrintEnd::Semicolon);
    console.set_function_key_labels(true);
    console.ClearScreen();
    EXPECT_EQ(machine.row_trimmed(1), "");
    EXPECT_EQ(machine.row_trimmed(4), "1       2") << "the fields that fit in 10 columns";
    // Switching the labels off must blank row 4 at once, without another ClearScreen, and must not
    // move the cursor.
    console.set_function_key_labels(false);
    EXPECT_EQ(machine.row_trimmed(4), "");
    EXPECT_EQ(console.state().CursorRow, 1);
    EXPECT_EQ(console.state().CursorColumn, 1);
}

TEST(ConsoleLabels, EightyColumnsShowTheTenKeyNumbers)
{
    MemoryPlatform machine;
    Console console(machine.platform());
    console.set_function_key_labels(true);
    std::string want(80, ' ');
    for (int key = 1; key <= 10; ++key) {
        const std::string label = std::to_string(key);
        // Each label starts a field of 8 columns: key 1 at offset 0, key 2 at 8, key 10 at 72. The
        // untrimmed row is compared, so the blanks between them count too.
        std::copy(label.begin(), label.end(), want.begin() + (static_cast<std::ptrdiff_t>(key) - 1) * 8);
    }
    EXPECT_EQ(machine.row(25), want);
}

// Every line end, on the screen and on redirected output, from the bottom
// row of a 4 x 10 screen's window (rows 1 to 3) where "bc" was written after
// two lines of "a".
TEST(ConsoleLineEnds, EachLineEndOnTheScreenAndTheOutput)
{
    // Each case runs one line_end after the same start. With redirected output the expected cursor
    // is still the screen's, which stays at row 1, column 1 while the text goes to the output.
    const struct {
        const char* name;
        bool output_is_console;
        bool input_is_console;
        // For end_entry("xy") on the screen the expected rows show no "xy": the call ends the line
        // and does not draw the entry.
        std::function<void(Console&)> line_end;
        std::vector<std::string> rows;  // rows 1 to 3
        int cursor_row;
        int cursor_column;
        std::string output;
    } cases[] = {
        {"NewLine scrolls the window", true, true, [](Console& c) { c.NewLine(); }, {"a", "bc", ""}, 3, 1, ""},
        // The report must not push the last line of the run off the screen.
        {"a report line end does not scroll",
         true,
         true,
         [](Console& c) { c.report_line_end(); },
         {"a", "a", "bc"},
         3,
         1,
         ""},
        {"the end of an entry scrolls like NewLine",
         true,
         true,
         [](Console& c) { c.end_entry("xy"); },
         {"a", "bc", ""},
         3,
         1,
         ""},
        {"a report text's CR and LF move the cursor without scrolling",
         true,
         true,
         [](Console& c) { c.put_report_text("R\r\n-d"); },
         {"a", "a", "-dR"},
         3,
         3,
         ""},
        {"redirected, NewLine is CR LF and leaves the screen alone",
         false,
         true,
         [](Console& c) { c.NewLine(); },
         {"", "", ""},
         1,
         1,
         "a\r\na\r\nbc\r\n"},
        {"redirected, a report line end also moves the screen's cursor",
         false,
         true,
         [](Console& c) { c.report_line_end(); },
         {"", "", ""},
         2,
         1,
         "a\r\na\r\nbc\r\n"},
        // The keyboard's line shows on the screen alone until Enter.
        {"redirected, the keyboard's entry goes to the output with its line end",
         false,
         true,
         [](Console& c) { c.end_entry("xy"); },
         {"", "", ""},
         2,
         1,
         "a\r\na\r\nbcxy\r\n"},
        {"redirected input's entry is not written again",
         false,
         false,
         [](Console& c) { c.end_entry("xy"); },
         {"", "", ""},
         2,
         1,
         "a\r\na\r\nbc\r\n"},
        {"redirected, a report text goes out as it is",
         false,
         true,
         [](Console& c) { c.put_report_text("R\r\n-d"); },
         {"", "", ""},
         1,
         1,
         "a\r\na\r\nbcR\r\n-d"},
    };
    for (const auto& test : cases) {
        MemoryPlatform machine({.height = 4,
                                .width = 10,
                                .input_is_console = test.input_is_console,
                                .output_is_console = test.output_is_console});
        Console console(machine.platform());
        console.ClearScreen();
        console.PrintText("a", PrintEnd::EndOfLine);
        console.PrintText("a", PrintEnd::EndOfLine);
        // On the screen the cursor is now at row 3, column 3. From there "R\r\n-d" puts R in
        // column 3, CR returns to column 1, LF stays on the bottom row, and "-d" overwrites "bc",
        // which gives "-dR".
        console.PutText("bc");
        test.line_end(console);
        for (int row = 1; row <= 3; ++row) {
            EXPECT_EQ(machine.row_trimmed(row), test.rows[static_cast<std::size_t>(row) - 1])
                << test.name << ", row " << row;
        }
        EXPECT_EQ(console.state().CursorRow, test.cursor_row) << test.name;
        EXPECT_EQ(console.state().CursorColumn, test.cursor_column) << test.name;
        EXPECT_EQ(machine.output(), test.output) << test.name;
    }
}

class RedirectedConsole : public testing::Test {
protected:
    // Height and width keep their defaults, so the 80-column placement rules apply to the
    // redirected line as well.
    MemoryPlatform machine{{.output_is_console = false}};
    Console console{machine.platform()};
};

TEST_F(RedirectedConsole, LinesEndInCrLfAndClearScreenWritesNothing)
{
    console.PrintText("junk", PrintEnd::Semicolon);
    // The redirected line stays open at column 5, so the empty text that follows ends "junk" with
    // a single CR LF.
    console.ClearScreen();
    console.PrintText("", PrintEnd::EndOfLine);
    console.PrintText("x", PrintEnd::Semicolon);
    // A minus sign takes the place of the leading blank: "-5 " and then " 20 " give two blanks
    // between the numbers.
    console.PrintNumber(std::int16_t{-5}, PrintEnd::Semicolon);
    console.PrintNumber(20.0, PrintEnd::EndOfLine);
    EXPECT_EQ(machine.output(), "junk\r\nx-5  20 \r\n");
    EXPECT_EQ(machine.output_writes(), machine.output().size()) << "one write call per byte";
    EXPECT_EQ(machine.row_trimmed(1), "") << "nothing printed reaches the screen";
}

TEST_F(RedirectedConsole, LongTextsStayOnOneLine)
{
    const std::string long_text = repeat('x', 100);
    console.PrintText(long_text, PrintEnd::Semicolon);
    // The redirected column counts on past 80, with no wrap as on the screen.
    EXPECT_EQ(console.CurrentColumn(), 101);
    // Past Width, even an empty item begins a new line.
    console.PrintText("", PrintEnd::Semicolon);
    EXPECT_EQ(machine.output(), long_text + "\r\n");
}

TEST_F(RedirectedConsole, PlacementUsesTheRedirectedColumn)
{
    console.PrintText(repeat('x', 76), PrintEnd::Semicolon);
    // The cursor is at column 77 and the item would end at 82, so CR LF comes first. After " 1998
    // " the column is 7, and Comma writes 8 blanks to reach 15. The "a" moves it to 16, and the
    // next Comma writes 13 to reach 29.
    console.PrintNumber(std::int16_t{1998}, PrintEnd::Semicolon);
    console.PrintText("", PrintEnd::Comma);
    console.PrintText("a", PrintEnd::Comma);
    console.PrintText("b", PrintEnd::EndOfLine);
    EXPECT_EQ(machine.output(), repeat('x', 76) + "\r\n 1998 " + repeat(' ', 8) + "a" + repeat(' ', 13) + "b\r\n");
}

TEST_F(RedirectedConsole, DeviceFailuresAreReportedWithTheirErrorNumber)
{
    using quadrix::platform::DeviceFailure;
    using quadrix::platform::OutputFailure;
    std::vector<OutputFailure> heard;
    // The listener is set before the failure is armed, so the single failed write must be heard
    // exactly once.
    console.on_device_failure([&](OutputFailure failure) { heard.push_back(failure); });
    machine.fail_output(OutputFailure{DeviceFailure::Fault, EIO});
    console.PutChar('x');
    // ASSERT stops the test here if nothing was heard, since heard[0] would then read past the
    // end.
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0], (OutputFailure{DeviceFailure::Fault, EIO}));
}

TEST_F(RedirectedConsole, TheBellIsTheByte07hWhereItRings)
{
    console.PrintText("19", PrintEnd::Semicolon);
    console.bell();
    console.PrintText("98", PrintEnd::Semicolon);
    // The bell byte must keep its place between the two texts. Four printed digits put the column
    // at 5.
    EXPECT_EQ(machine.output(), "19\a98");
    EXPECT_EQ(machine.bells(), 0) << "not the screen's bell as well";
    EXPECT_EQ(console.CurrentColumn(), 5) << "the bell takes no column";
}

TEST(ScreenConsole, TheBellIsTheScreensBell)
{
    MemoryPlatform machine;
    Console console{machine.platform()};
    console.bell();
    EXPECT_EQ(machine.bells(), 1);
    EXPECT_EQ(machine.output(), "");
}

}  // namespace
