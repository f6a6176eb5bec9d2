// quadrix.exe on a console, as a user sees it there: the keys as console
// input records, the screen as the console's cells and cursor, and the
// console given back as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "screen_rows.hpp"
#include "windows/console_program.hpp"
#include "windows/run_windows_program.hpp"
#include "windows/trial_faults.hpp"

namespace {

using namespace std::chrono_literals;
using quadrix::testing::CellPosition;
using quadrix::testing::ConsoleProgram;
using quadrix::testing::ConsoleState;
using quadrix::testing::expect_rows;
using quadrix::testing::trial_program_path;

namespace expected = quadrix::testing::expected;

const std::string prompt = expected::prompt;
// Rows are read without their trailing blanks.
const std::string prompt_alone = expected::trimmed(expected::prompt);

const std::string ctrl_c = "\x03";
const std::string hit_any_key = "Hit any key to return to system";

// The entry's cursor shapes as the console's cursor sizes.
constexpr DWORD overwrite_size = 15;
constexpr DWORD insert_size = 50;

std::vector<std::string> first_screen_and(const std::string& prompt_row)
{
    std::vector<std::string> rows = expected::utf8_rows(expected::first_screen);
    rows.push_back(prompt_row);
    return rows;
}

class ProgramOnConsole : public testing::Test {
protected:
    // Starts the program and waits for the entry: the prompt's cells, then
    // the cursor after them, shown as soon as a key is awaited.
    void start()
    {
        console.start();
        wait_for_the_entry();
    }
    // The same with the trial program doing TRIAL (trial_main.cpp).
    void start_trial(const std::wstring& trial)
    {
        console.start(trial_program_path(), {L"QUADRIX_TRIAL=" + trial});
        wait_for_the_entry();
    }
    void wait_for_the_entry()
    {
        ASSERT_TRUE(console.wait_for([&] {
            return console.row_text(5) == prompt_alone && console.cursor() == CellPosition{5, 26} &&
                   console.cursor_look().bVisible != 0;
        })) << console.screen_dump();
    }

    void enter() { console.press(VK_RETURN, L'\r'); }

    // At the return prompt: a key, again until one comes after the prompt's
    // discard of the keys typed ahead, and the run's status.
    std::optional<DWORD> answer_the_return_prompt()
    {
        std::optional<DWORD> status;
        console.wait_for([&] {
            console.type("y");
            return (status = console.wait_exit(100ms)).has_value();
        });
        return status;
    }

    ConsoleProgram console;
};

TEST_F(ProgramOnConsole, TheFirstScreen)
{
    start();
    expect_rows(console, 1, first_screen_and(prompt_alone));
    for (int row = 6; row <= 25; ++row) {
        EXPECT_EQ(console.row_text(row), "") << "row " << row;
    }
    EXPECT_EQ(console.cursor_look().dwSize, overwrite_size) << "overwrite mode: an underline";
    // Light grey on black, every cell of the window, the text's and the
    // blanks' alike.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(console.row_attributes(row), std::vector<WORD>(80, 0x07)) << "row " << row;
    }
}

TEST_F(ProgramOnConsole, TheReportOf1998ThenTheConsoleAsItWas)
{
    // A cursor unlike the program's own, so that only a give-back of the
    // saved look brings it back.
    const CONSOLE_CURSOR_INFO tall{40, TRUE};
    ASSERT_NE(SetConsoleCursorInfo(console.screen(), &tall), 0);
    const ConsoleState before = console.state();
    start();
    EXPECT_NE(console.state(), before) << "the entry's own modes";
    console.type("1998");
    enter();
    EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
    std::vector<std::string> report = expected::utf8_rows(expected::report_1998);
    report.push_back("");
    expect_rows(console, 1, report);
    EXPECT_EQ(console.cursor(), (CellPosition{20, 1}));
    EXPECT_EQ(console.state(), before) << "modes, cursor and code pages given back";
    EXPECT_EQ(console.diagnostics(), "");
}

// Keys typed on the entry, the line they leave on row 5, then Enter. No
// line on the way to the last one is that line with its cursor.
TEST_F(ProgramOnConsole, EditingKeysThenEnter)
{
    const struct {
        const char* name;
        std::function<void(ConsoleProgram&)> keys;
        int cursor_column;
        DWORD cursor_size;
    } cases[] = {
        {"Left then a digit overwrites",
         [](ConsoleProgram& c) {
             c.type("1999");
             c.press(VK_LEFT);
             c.type("8");
         },
         30, overwrite_size},
        {"Home and Insert put digits before the line",
         [](ConsoleProgram& c) {
             c.type("98");
             c.press(VK_HOME);
             c.press(VK_INSERT);
             c.type("19");
         },
         28, insert_size},
        {"Backspace takes the digit before the cursor",
         [](ConsoleProgram& c) {
             c.type("1997");
             c.press(VK_BACK, L'\b');
             c.type("8");
         },
         30, overwrite_size},
        {"Ctrl-Left to the word, End leaves insert mode, Backspace twice",
         [](ConsoleProgram& c) {
             c.type("98 x");
             c.press(VK_HOME);
             c.press(VK_INSERT);
             c.type("19");
             c.press(VK_END);
             c.press(VK_LEFT, 0, LEFT_CTRL_PRESSED);  // onto the x
             c.press(VK_RIGHT);
             c.press(VK_BACK, L'\b');
             c.press(VK_BACK, L'\b');
         },
         30, overwrite_size},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        start();
        test.keys(console);
        ASSERT_TRUE(console.wait_for([&] {
            return console.row_text(5) == prompt + "1998" && console.cursor() == CellPosition{5, test.cursor_column};
        })) << console.screen_dump();
        EXPECT_EQ(console.cursor_look().dwSize, test.cursor_size);
        EXPECT_NE(console.cursor_look().bVisible, 0);
        enter();
        EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
        EXPECT_EQ(console.row_text(5), expected::report_1998[4]);
    }
}

TEST_F(ProgramOnConsole, RefusedLinesThenAYear)
{
    start();
    for (const char* answer : {"abc", "40000", "500"}) {
        const int row_before = console.cursor().row;
        console.type(answer);
        enter();
        ASSERT_TRUE(console.wait_for([&] {
            return console.cursor().row > row_before && console.cursor().column == 26 &&
                   console.cursor_look().bVisible != 0;
        })) << console.screen_dump();
    }
    expect_rows(console, 5,
                {prompt + "abc", "", "Redo from start", prompt + "40000", "", "Overflow", "Redo from start",
                 prompt + "500", expected::out_of_range, prompt_alone});
    EXPECT_EQ(console.cursor(), (CellPosition{14, 26}));
    console.type("1998");
    enter();
    EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
    EXPECT_EQ(console.row_text(5), expected::report_1998[4]);
}

// Rows 1 to 24 are the text's window, row 25 the key labels' row: past row
// 24 the window scrolls up a row for each line, the banner goes, and the
// refusals move up intact.
TEST_F(ProgramOnConsole, RefusalsPastTheLastRowScrollTheWindow)
{
    start();
    // Each refusal takes three rows: the line, a blank, the complaint.
    constexpr int refusals = 8;
    for (int refusal = 1; refusal <= refusals; ++refusal) {
        // Once the prompt stays on row 24, only its echo tells this line
        // from the one before.
        const int row_before = console.cursor().row;
        console.type("abc");
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(row_before) == prompt + "abc"; }))
            << console.screen_dump();
        enter();
        const int prompt_row = std::min(5 + 3 * refusal, 24);
        ASSERT_TRUE(console.wait_for([&] {
            return console.cursor() == CellPosition{prompt_row, 26} && console.cursor_look().bVisible != 0 &&
                   console.row_text(prompt_row) == prompt_alone;
        })) << "refusal "
            << refusal << "\n"
            << console.screen_dump();
    }
    // The prompt of the last refusal would be on row 29: five rows went up.
    std::vector<std::string> rows = {"", "Redo from start"};
    for (int refusal = 2; refusal <= refusals; ++refusal) {
        rows.insert(rows.end(), {prompt + "abc", "", "Redo from start"});
    }
    rows.insert(rows.end(), {prompt_alone, ""});
    expect_rows(console, 1, rows);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(console.row_attributes(row), std::vector<WORD>(80, 0x07)) << "row " << row;
    }
    console.type("1998");
    enter();
    EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
    EXPECT_EQ(console.row_text(5), expected::report_1998[4]);
}

// Ctrl-C on a console comes as a key when input is not processed, as the
// program reads it, and as the control event when another process raises
// it: both are the break, and any key then ends the run.
TEST_F(ProgramOnConsole, BreakThenAnyKeyEndsTheRun)
{
    const struct {
        const char* name;
        std::function<void(ConsoleProgram&)> break_keys;
        std::function<void(ConsoleProgram&)> any_key;
    } cases[] = {
        // The x, typed with the Ctrl-C before the prompt shows, must not
        // end the wait.
        {"Ctrl-C as a key", [](ConsoleProgram& c) { c.type(ctrl_c + "x"); }, [](ConsoleProgram& c) { c.type(ctrl_c); }},
        {"Ctrl-C as the control event", [](ConsoleProgram& c) { c.send_control_c(); },
         [](ConsoleProgram& c) { c.type("y"); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const ConsoleState before = console.state();
        start();
        console.type("19");
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(5) == prompt + "19"; })) << console.screen_dump();
        test.break_keys(console);
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(6) == hit_any_key; })) << console.screen_dump();
        EXPECT_EQ(console.row_text(5), prompt + "19*Break*");
        EXPECT_EQ(console.cursor_look().bVisible, FALSE) << "hidden while the key is awaited";
        EXPECT_FALSE(console.wait_exit(400ms).has_value()) << "still waiting for a key";
        test.any_key(console);
        EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
        EXPECT_EQ(console.cursor(), (CellPosition{7, 1}));
        EXPECT_EQ(console.state(), before);
        EXPECT_EQ(console.diagnostics(), "");
    }
}

// Past row 24 the window scrolls: every row moves up one, the top one
// included, which the banner's row takes after the first scroll.
TEST_F(ProgramOnConsole, TheFirstScrollMovesEveryRowUp)
{
    start();
    // Each refusal takes two rows, the line and the complaint: the tenth's
    // prompt goes one row past row 24.
    constexpr int refusals = 10;
    for (int refusal = 1; refusal <= refusals; ++refusal) {
        const int row_before = console.cursor().row;
        console.type("500");
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(row_before) == prompt + "500"; }))
            << console.screen_dump();
        enter();
        const int prompt_row = std::min(5 + 2 * refusal, 24);
        ASSERT_TRUE(console.wait_for([&] {
            return console.cursor() == CellPosition{prompt_row, 26} && console.cursor_look().bVisible != 0 &&
                   console.row_text(prompt_row) == prompt_alone &&
                   console.row_text(prompt_row - 1) == expected::out_of_range;
        })) << "refusal "
            << refusal << "\n"
            << console.screen_dump();
    }
    std::vector<std::string> rows = expected::utf8_rows(expected::first_screen);
    rows.erase(rows.begin());  // the blank first row, gone
    for (int refusal = 1; refusal <= refusals; ++refusal) {
        rows.insert(rows.end(), {prompt + "500", expected::out_of_range});
    }
    rows.insert(rows.end(), {prompt_alone, ""});
    ASSERT_EQ(rows.size(), 25U);
    expect_rows(console, 1, rows);
}

// A fault of the numeric unit raised inside the real frame (the trial
// program) at the entry's first key: the report on the row after the
// prompt, the return prompt with the cursor hidden, and after a key the
// console given back as it was, the run ended with the error's number.
TEST_F(ProgramOnConsole, AFaultReportsThenAnyKeyEndsWithItsNumber)
{
    // A cursor unlike the program's own, so that only a give-back of the
    // saved look brings it back.
    const CONSOLE_CURSOR_INFO tall{40, TRUE};
    for (const auto& test : quadrix::testing::numeric_unit_faults) {
        SCOPED_TRACE(test.name());
        ASSERT_NE(SetConsoleCursorInfo(console.screen(), &tall), 0);
        const ConsoleState before = console.state();
        start_trial(test.trial);
        console.type("1");
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(8) == hit_any_key; })) << console.screen_dump();
        // The report's own line end, then the return prompt's.
        expect_rows(console, 5,
                    {prompt_alone, test.message + " in module QUADRIX  at address 1F4C:0D42", "", hit_any_key});
        EXPECT_EQ(console.cursor_look().bVisible, FALSE) << "hidden while the key is awaited";
        EXPECT_EQ(answer_the_return_prompt(), test.status) << console.screen_dump();
        EXPECT_EQ(console.cursor(), (CellPosition{9, 1}));
        EXPECT_EQ(console.state(), before);
        EXPECT_EQ(console.diagnostics(), "") << "what the resumed run found";
    }
}

// A stack overflow can run no report: its fixed bytes, after the console
// is given back, and 255.
TEST_F(ProgramOnConsole, AStackOverflowEndsWithItsBytesAndTheConsoleGivenBack)
{
    const CONSOLE_CURSOR_INFO tall{40, TRUE};
    ASSERT_NE(SetConsoleCursorInfo(console.screen(), &tall), 0);
    const ConsoleState before = console.state();
    start_trial(L"stack-overflow");
    console.type("1");
    EXPECT_EQ(console.wait_exit(), 255U) << console.screen_dump();
    expect_rows(console, 5, {prompt_alone, "run-time error R6000", "- stack overflow", ""});
    EXPECT_EQ(console.cursor(), (CellPosition{8, 1}));
    EXPECT_EQ(console.state(), before);
}

// Closing the console (or a logoff, a shutdown) ends the run as a hang-up
// does, 128 + 1, with the console given back; and at once, on the control
// event's own thread, with no DLL detach there, which could wait forever for
// a lock the main thread holds: the C library's would flush the line the
// trial program leaves in standard error's buffer.
TEST_F(ProgramOnConsole, ClosingTheConsoleEndsWith129AndGivesItBack)
{
    const struct {
        const char* name;
        DWORD event;
    } cases[] = {
        {"close", CTRL_CLOSE_EVENT},
        {"logoff", CTRL_LOGOFF_EVENT},
        {"shutdown", CTRL_SHUTDOWN_EVENT},
    };
    const CONSOLE_CURSOR_INFO tall{40, TRUE};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_NE(SetConsoleCursorInfo(console.screen(), &tall), 0);
        const ConsoleState before = console.state();
        start_trial(L"unflushed-line");
        console.type("19");
        ASSERT_TRUE(console.wait_for([&] { return console.row_text(5) == prompt + "19"; })) << console.screen_dump();
        console.send_control_event(test.event);
        EXPECT_EQ(console.wait_exit(), 129U) << console.screen_dump();
        EXPECT_EQ(console.state(), before);
        EXPECT_EQ(console.diagnostics(), "");
    }
}

// A resize, as the console reports it, repaints the screen in the window as
// it now is: here a taller buffer whose window lies past what was drawn.
TEST_F(ProgramOnConsole, AResizeRepaintsTheScreenInTheNewWindow)
{
    start();
    console.type("19");
    ASSERT_TRUE(console.wait_for([&] { return console.row_text(5) == prompt + "19"; })) << console.screen_dump();
    console.resize({80, 60}, {0, 30, 79, 54});
    ASSERT_TRUE(console.wait_for([&] {
        return console.row_text(5) == prompt + "19" && console.cursor() == CellPosition{5, 28} &&
               console.cursor_look().bVisible != 0;
    })) << console.screen_dump();
    expect_rows(console, 1, first_screen_and(prompt + "19"));
    for (int row = 6; row <= 25; ++row) {
        EXPECT_EQ(console.row_text(row), "") << "row " << row;
    }
    console.type("98");
    enter();
    EXPECT_EQ(console.wait_exit(), 0U) << console.screen_dump();
    expect_rows(console, 1, expected::utf8_rows(expected::report_1998));
}

}  // namespace
