// The line editor: scripted key presses on the memory platform, checking the
// line on the screen, the cursor, the mode and the bells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/number_entry.hpp"
#include "ending_services.hpp"
#include "memory/memory_platform.hpp"

namespace {

using quadrix::platform::CursorShape;
using quadrix::platform::KeyPress;
using quadrix::platform::KeyScriptExhausted;
using quadrix::platform::MemoryPlatform;
using quadrix::platform::Modifier;
using quadrix::platform::NamedKey;
using quadrix::testing::Ended;
using quadrix::testing::EndsByThrowing;

// The cast to an unsigned byte comes first, so '\x82' reaches the editor as 130 even where char is
// signed; without it the value would be negative.
KeyPress ch(char c) { return KeyPress::character(static_cast<std::uint8_t>(c)); }
// Keeps the low five bits, which is how ASCII pairs a letter with its control code: 'C' (0x43)
// gives 3, ']' (0x5D) gives 0x1D. It follows that ctrl('H') builds the same press as backspace and
// ctrl('I') the same as tab.
KeyPress ctrl(char letter) { return KeyPress::character(static_cast<std::uint8_t>(letter & 0x1F)); }
KeyPress key(NamedKey named, Modifier modifiers = Modifier::None) { return KeyPress::named(named, modifiers); }
// Enter, Backspace, Esc and Tab are sent as the characters 13, 8, 27 and 9, not as named keys like
// Home or Delete below.
const KeyPress enter = ch('\r');
const KeyPress backspace = ch('\b');
const KeyPress esc = ch('\x1b');
const KeyPress tab = ch('\t');

// One press per byte, with no Enter added: a script made from text alone leaves the entry open,
// and run() then gives nullopt.
std::vector<KeyPress> text(const std::string& characters)
{
    std::vector<KeyPress> keys;
    for (char c : characters) {
        keys.push_back(ch(c));
    }
    return keys;
}

// The left side is taken by value and returned, so a chain such as text("1998") + home + right
// hands one vector along. The left operand has to be a vector already, which is why scripts that
// start with a single key are written as braced lists.
std::vector<KeyPress> operator+(std::vector<KeyPress> a, const std::vector<KeyPress>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<KeyPress> operator+(std::vector<KeyPress> a, KeyPress b)
{
    a.push_back(b);
    return a;
}

// An entry on row 1, column 1 of a clear screen; keys arrive one at a time
// unless typed ahead.
class Editor {
public:
    // The body runs after the members below are built, so the console is ready when the screen is
    // cleared.
    explicit Editor(MemoryPlatform::Options options = {}) : m_machine(std::move(options)) { m_console.ClearScreen(); }

    // Runs the entry until the script runs out; gives the line when Enter ended it.
    std::optional<std::string> run(const std::vector<KeyPress>& keys, bool typed_ahead = false)
    {
        // The whole script is queued before the read starts, because ReadEntryLine takes its keys
        // within a single call. The flag decides how the keys arrive, and the batch tests depend
        // on it.
        for (const KeyPress& k : keys) {
            typed_ahead ? m_machine.type(k) : m_machine.type_later(k);
        }
        try {
            // A script without Enter ends in KeyScriptExhausted, which leaves the entry as the
            // last key left it, ready for checks on screen, cursor and mode. Ended is not caught
            // here, so it passes through to the tests that expect the run to end.
            return m_entry.ReadEntryLine();
        } catch (const KeyScriptExhausted&) {
            return std::nullopt;
        }
    }

    std::string row(int r) const { return m_machine.row_trimmed(r); }
    // The screen counts rows and columns from 0; the tests and the console's state count from 1.
    int cursor_column() const { return m_machine.screen().cursor().column + 1; }
    int cursor_row() const { return m_machine.screen().cursor().row + 1; }
    // The editing mode is read off the cursor: a lower half block means insert, an underline means
    // overwrite.
    CursorShape shape() const { return m_machine.screen().cursor().shape; }
    int bells() const { return m_machine.bells(); }
    quadrix::console::Console& console() { return m_console; }
    MemoryPlatform& machine() { return m_machine; }

private:
    // The order of these members matters: they are built from top to bottom and each of the later
    // objects, except the services, is made from earlier ones. The console needs the machine, the
    // program needs the console and the services, and the entry needs the program.
    MemoryPlatform m_machine;
    quadrix::console::Console m_console{m_machine.platform()};
    EndsByThrowing m_services;
    quadrix::app::Program m_program{m_console, m_machine, m_machine, m_services,
                                    quadrix::seasons::NumericBackend::Software};
    quadrix::app::NumberEntry m_entry{m_program};
};

// The line starts in column 1, so a cursor at position p of the line is expected in column p + 1:
// after four typed characters it is in column 5.
struct EditCase {
    const char* name;
    std::vector<KeyPress> keys;
    // Blanks at the end of the line are trimmed here and show up in cursor_column instead: Right
    // after "1998" leaves the row unchanged but puts the cursor in column 6.
    std::string row;  // row 1 without trailing blanks
    int cursor_column;
    bool insert;
    // The total for the whole script; the list of beeping keys has 20 presses and expects 20
    // bells, so a key added there raises the number.
    int bells;
};

const KeyPress home = key(NamedKey::Home);
const KeyPress left = key(NamedKey::Left);
const KeyPress right = key(NamedKey::Right);
const KeyPress ins = key(NamedKey::Insert);
const KeyPress del = key(NamedKey::Delete);
const KeyPress end = key(NamedKey::End);
const KeyPress ctrl_left = key(NamedKey::Left, Modifier::Ctrl);
const KeyPress ctrl_right = key(NamedKey::Right, Modifier::Ctrl);

// Worked example for Tab: after "abc" the cursor is at position 3 and the next stop is 8, so 5
// blanks go in, x lands on position 8 and the cursor ends in column 10. Strings are split after a
// hex escape because the escape would otherwise swallow following hex digits, such as the c and d
// after \x82.
const std::vector<EditCase> edit_cases = {
    {"overwrite replaces the character under the cursor", text("1998") + home + right + ch('7'), "1798", 3, false, 0},
    {"insert puts it before the cursor", text("1998") + home + right + ins + ch('7'), "17998", 3, true, 0},
    {"Backspace at position 0 deletes the character under the cursor", text("x1998") + home + backspace, "1998", 1,
     false, 0},
    {"Backspace deletes before the cursor", text("1998") + backspace, "199", 4, false, 0},
    {"Backspace on an empty line does nothing", {backspace}, "", 1, false, 0},
    {"Right at the end types a blank", text("1998") + right, "1998", 6, false, 0},
    {"Tab at position 3 types 5 blanks", text("abc") + tab + ch('x'), "abc     x", 10, false, 0},
    {"Tab at position 8 types 8 blanks", text("12345678") + tab + ch('x'), "12345678        x", 18, false, 0},
    {"Tab stops count from the line's first character, in the current mode", text("abcdefghij") + home + right + tab,
     "a       ij", 9, false, 0},
    {"Esc erases the whole line", text("abc") + esc + text("2000"), "2000", 5, false, 0},
    {"Ins then Left switches insert off again", text("1998") + ins + left + ch('7'), "1997", 5, false, 0},
    {"Ctrl-Left from the e goes to the d", text("abc def") + left + left + ctrl_left, "abc def", 5, false, 0},
    {"a second Ctrl-Left goes to the a", text("abc def") + left + left + ctrl_left + ctrl_left, "abc def", 1, false, 0},
    {"Ctrl-Right from the a goes to the d", text("abc def") + home + ctrl_right, "abc def", 5, false, 0},
    {"a second Ctrl-Right goes to the end", text("abc def") + home + ctrl_right + ctrl_right, "abc def", 8, false, 0},
    // Accented letters and punctuation separate words.
    {"words are runs of ASCII letters and digits",
     text("ab\x82"
          "cd,ef") +
         ctrl_left + ctrl_left,
     "ab\x82"
     "cd,ef",
     4, false, 0},
    // A year typed as a date or a fraction: each mark ends a word.
    {"Ctrl-Left stops after a point", text("19.98") + ctrl_left, "19.98", 4, false, 0},
    {"Ctrl-Left stops after a slash", text("19/98") + ctrl_left, "19/98", 4, false, 0},
    {"Ctrl-Right stops after a point", text("19.98") + home + ctrl_right, "19.98", 4, false, 0},
    {"Ctrl-Right stops after a slash", text("19/98") + home + ctrl_right, "19/98", 4, false, 0},
    {"Del deletes under the cursor; the freed cell is blanked", text("12345") + home + del, "2345", 1, false, 0},
    {"Del at the end does nothing", text("12") + del, "12", 3, false, 0},
    {"Ctrl-End erases to the end of the line", text("19abc") + left + left + left + key(NamedKey::End, Modifier::Ctrl),
     "19", 3, false, 0},
    {"Home and End", text("1998") + home + end, "1998", 5, false, 0},
    {"Left at position 0 stays", {left, left}, "", 1, false, 0},
    {"Ctrl twins: Ctrl-] Ctrl-\\ Ctrl-K Ctrl-N",
     text("abcd") + ctrl(']') + ctrl(']') + ctrl('K') + ctrl('\\') + ch('X') + ctrl('N') + ch('Y'), "aXcdY", 6, false,
     0},
    {"Ctrl twins: Ctrl-B Ctrl-F", text("ab cd ef") + ctrl('B') + ctrl('B') + ctrl('F'), "ab cd ef", 7, false, 0},
    {"Ctrl twins: Ctrl-E Ctrl-U Ctrl-H Ctrl-I Ctrl-R",
     text("abcd") + ctrl('H') + home + ctrl('R') + ch('z') + ctrl('E') + ctrl('I') + ch('q'), "z       q", 10, false,
     0},
    {"Ctrl-U erases the line", text("abcd") + ctrl('U'), "", 1, false, 0},
    {"typing control codes shows their pictures", {ctrl('A'), ctrl('D'), ctrl('Z')}, "\x01\x04\x1A", 4, false, 0},
    {"127 types itself", {ch('\x7F')}, "\x7F", 2, false, 0},
    {"Ctrl-J switches insert off and does nothing else", text("12") + ins + ctrl('J'), "12", 3, false, 0},
    {"F1 does nothing; Up beeps", text("12") + key(NamedKey::F1) + key(NamedKey::Up), "12", 3, false, 1},
    {"keys without a function leave insert on", text("12") + ins + key(NamedKey::F5) + key(NamedKey::Down), "12", 3,
     true, 1},
    {"the beeping keys",
     {ctrl('G'),
      ctrl('L'),
      ch('\x1E'),
      ch('\x1F'),
      ch('\0'),
      key(NamedKey::PageUp),
      key(NamedKey::PageDown),
      key(NamedKey::Home, Modifier::Ctrl),
      key(NamedKey::PageUp, Modifier::Ctrl),
      key(NamedKey::PageDown, Modifier::Ctrl),
      key(NamedKey::Tab, Modifier::Shift),
      KeyPress::alt('a'),
      KeyPress::alt('Z'),
      KeyPress::alt('5'),
      KeyPress::alt('-'),
      KeyPress::alt('='),
      key(NamedKey::F1, Modifier::Shift),
      key(NamedKey::F2, Modifier::Ctrl),
      key(NamedKey::F12, Modifier::Alt),
      key(NamedKey::PrintScreen, Modifier::Ctrl)},
     "",
     1,
     false,
     20},
    {"keys that do nothing at all",
     {KeyPress::alt(','), key(NamedKey::Up, Modifier::Ctrl), key(NamedKey::Left, Modifier::Alt),
      key(NamedKey::Delete, Modifier::Ctrl)},
     "",
     1,
     false,
     0},
    // As decoded from ESC and CR, DEL, Tab or ESC: neither Enter nor Esc.
    {"Alt with Enter, Backspace, Tab or Esc does nothing",
     text("12") + ins + KeyPress::alt(0x0D) + KeyPress::alt(0x08) + KeyPress::alt(0x09) + KeyPress::alt(0x1B), "12", 3,
     true, 0},
};

TEST(LineEditor, EditingKeys)
{
    // A fresh editor per case keeps text, mode and bells from leaking into the next one.
    for (const EditCase& test : edit_cases) {
        SCOPED_TRACE(test.name);
        Editor editor;
        // No value means the script ran out, which proves that none of its keys, Alt with Enter
        // and Ctrl-J among them, was taken as the end of the line.
        EXPECT_FALSE(editor.run(test.keys).has_value());
        EXPECT_EQ(editor.row(1), test.row);
        EXPECT_EQ(editor.cursor_column(), test.cursor_column);
        EXPECT_EQ(editor.shape(), test.insert ? CursorShape::LowerHalfBlock : CursorShape::Underline);
        EXPECT_EQ(editor.bells(), test.bells);
    }
}

TEST(LineEditor, EnterReturnsTheWholeLineWhereverTheCursorIs)
{
    Editor editor;
    // Two Lefts from column 5 put the cursor in column 3; the result is still all four characters
    // and not just the "19" before the cursor.
    EXPECT_EQ(editor.run(text("1998") + left + left + enter), "1998");
    EXPECT_EQ(editor.console().state().CursorColumn, 3) << "the cursor stays on its cell";
    // After Enter the shape no longer tells the mode, so the insert check of the table above would
    // not work here.
    EXPECT_EQ(editor.shape(), CursorShape::Hidden);
}

TEST(LineEditor, BreakMovesToTheEndOfTheLine)
{
    // Declared outside the try block so that the console's state can still be read after the
    // exception.
    Editor editor;
    try {
        editor.run(text("1998") + home + ctrl('C'));
        // Reached if the run comes back without throwing; FAIL leaves the test at once, so the
        // column below is checked only after a break.
        FAIL() << "no break";
    } catch (const Ended& ended) {
        EXPECT_EQ(ended.error, quadrix::app::message_number(quadrix::app::ReportText::Break));
    }
    // Home had put the cursor in column 1; column 5 is the cell after the four characters.
    EXPECT_EQ(editor.console().state().CursorColumn, 5);
}

// 255 characters: a full line.
std::vector<KeyPress> full_line() { return text(std::string(255, '7')); }

TEST(LineEditor, TheLimitOf255Characters)
{
    const struct {
        const char* name;
        std::vector<KeyPress> keys;
        // Measured on the screen, where blanks at the end cannot be told from empty cells. For
        // Right and Tab it is therefore the bell count that shows the refusal. In the Tab case
        // position 250 is 2 past the stop at 248, so 6 blanks are needed where 5 fit.
        std::size_t length;
        int bells;
    } cases[] = {
        {"a character at the end beeps", full_line() + ch('8'), 255, 1},
        {"in insert mode it beeps", full_line() + home + ins + ch('8'), 255, 1},
        {"typed over a character in overwrite mode it replaces", full_line() + home + ch('8'), 255, 0},
        {"Right at the end beeps", full_line() + right, 255, 1},
        {"Tab beeps when its blanks do not all fit", text(std::string(250, '7')) + tab, 250, 1},
        {"Backspace and Del still work", full_line() + backspace + home + del, 253, 0},
    };
    for (const auto& test : cases) {
        Editor editor;
        editor.run(test.keys);
        std::string line;
        // At 80 columns, 255 characters take three full rows and 15 cells of a fourth. The rows
        // are joined untrimmed so that a blank at the end of a row would keep its place.
        for (int r = 1; r <= 4; ++r) {
            line += editor.machine().row(r);
        }
        // Cuts the trailing blanks once, after joining. On an entirely blank screen the search
        // gives npos, npos + 1 wraps to 0 and the string becomes empty.
        line.erase(line.find_last_not_of(' ') + 1);
        EXPECT_EQ(line.size(), test.length) << test.name << "\n"
                                            << editor.row(1) << "\n"
                                            << editor.row(2) << "\n"
                                            << editor.row(3) << "\n"
                                            << editor.row(4) << "\n"
                                            << editor.row(5);
        EXPECT_EQ(editor.bells(), test.bells) << test.name;
    }
}

TEST(LineEditor, TypedAheadCharactersGoInByBatchesOf16)
{
    // 240 characters fit; the next 16, typed ahead together, would make 256
    // and are refused as one batch with one beep.
    Editor editor;
    // 240 is 15 batches of 16, so the boundary between batches falls exactly between the 1s and
    // the 2s.
    editor.run(text(std::string(240, '1')) + text(std::string(16, '2')), true);
    EXPECT_EQ(editor.machine().row_trimmed(3), std::string(80, '1'));
    // The 240 characters fill rows 1 to 3, so a 2 that got in would appear here. Taken one at a
    // time, 15 of the 2s would fit and the last would beep once as well; this row, not the bell,
    // tells the two behaviours apart.
    EXPECT_EQ(editor.machine().row_trimmed(4), "");
    EXPECT_EQ(editor.bells(), 1);
}

TEST(LineEditor, ABatchIsPutInBeforeAnEditingKeyActs)
{
    Editor editor;
    // With the keys waiting together, "1998" has to reach the line before Home moves the cursor.
    // If Home acted first, on an empty line, the 2 would land at the end and give "19982".
    editor.run(text("1998") + home + ch('2'), true);
    EXPECT_EQ(editor.row(1), "2998");
    EXPECT_EQ(editor.cursor_column(), 2);
}

TEST(LineEditor, TheLineRunsOnToTheNextRow)
{
    Editor editor({.height = 6, .width = 10});
    // The entry starts where the prompt leaves the cursor, in column 3, so the first row has room
    // for 8 characters and the other 4 go to row 2.
    editor.console().PutText("? ");
    editor.run(text("abcdefghijkl"));
    EXPECT_EQ(editor.row(1), "? abcdefgh");
    EXPECT_EQ(editor.row(2), "ijkl");
    EXPECT_EQ(editor.cursor_row(), 2);
    EXPECT_EQ(editor.cursor_column(), 5);
}

TEST(LineEditor, TheWindowScrollsAndTheLineStaysWhole)
{
    // A 4 x 10 screen: the window is rows 1 to 3; the entry starts on row 3.
    Editor editor({.height = 4, .width = 10});
    editor.console().set_function_key_labels(true);
    editor.console().ClearScreen();
    editor.console().PrintText("one", quadrix::console::PrintEnd::EndOfLine);
    editor.console().PrintText("two", quadrix::console::PrintEnd::EndOfLine);
    editor.console().PutText("? ");
    // The 12 characters need a second row below row 3, so the window scrolls by one: "one" is lost
    // and the prompt moves to row 2. Home must follow it there, and X then replaces the a in
    // column 3.
    editor.run(text("abcdefghijkl") + home + ch('X'));
    EXPECT_EQ(editor.row(1), "two");
    EXPECT_EQ(editor.row(2), "? Xbcdefgh");
    EXPECT_EQ(editor.row(3), "ijkl");
    // Labels are 8 columns apart, so a 10-column screen has room for the first two.
    EXPECT_EQ(editor.row(4), "1       2") << "the label row never moves";
    EXPECT_EQ(editor.cursor_row(), 2) << "the start row moved up with the window";
    EXPECT_EQ(editor.cursor_column(), 4);
}

TEST(LineEditor, ALineTallerThanTheWindowKeepsTheCursorOnTheScreen)
{
    // Found by fuzzing: a 3 x 10 screen has a two-row window; 24 blanks and
    // a Home put the cursor above it.
    Editor editor({.height = 3, .width = 10});
    // Three Tabs make 24 blanks, which is three rows of 10, so the line's first row scrolls off
    // the two-row window. Home has to bring it back before Z is typed.
    editor.run({tab, tab, tab, home, ch('Z')});
    EXPECT_EQ(editor.cursor_row(), 1);
    EXPECT_EQ(editor.cursor_column(), 2);
    EXPECT_EQ(editor.row(1), "Z") << "the line's start is drawn again on the top row";
    EXPECT_EQ(editor.row(2), "");
    EXPECT_EQ(editor.row(3), "") << "the row outside the window is not written";
    Editor ended({.height = 3, .width = 10});
    // Enter returns the 24 blanks even though the window can show 20 cells at most.
    EXPECT_EQ(ended.run({tab, tab, tab, home, enter}), std::string(24, ' '));
    EXPECT_EQ(ended.console().state().CursorRow, 1);
}

TEST(LineEditor, RowsOfATallLineScrolledBackInAreDrawn)
{
    // Found by fuzzing: after Home had moved the start down, End scrolled
    // rows of the line back into the window without drawing them.
    Editor editor({.height = 3, .width = 10});
    // The 30 characters fill three rows exactly, so the position after the last one is column 1 of
    // a fourth row. After End the window holds the third row and that empty fourth one, with the
    // cursor on it.
    editor.run(text("abcdefghijklmnopqrstuvwxyz0123") + home + end);
    EXPECT_EQ(editor.row(1), "uvwxyz0123");
    EXPECT_EQ(editor.row(2), "");
    EXPECT_EQ(editor.cursor_row(), 2);
    EXPECT_EQ(editor.cursor_column(), 1);
    // A second editor stops after Home, so a failure shows which of the two moves went wrong.
    Editor home_only({.height = 3, .width = 10});
    home_only.run(text("abcdefghijklmnopqrstuvwxyz0123") + home);
    EXPECT_EQ(home_only.row(1), "abcdefghij");
    EXPECT_EQ(home_only.row(2), "klmnopqrst");
}

TEST(LineEditor, ALineThatFitsAgainIsShownWhole)
{
    // Found by fuzzing: a long line scrolled its start off the top; erased
    // and typed short again, its first characters stayed out of sight.
    Editor editor({.height = 3, .width = 10});
    editor.console().PutText("? ");
    // Prompt and text take 32 cells, so the cursor reaches a fourth row and the window scrolls
    // twice. After Ctrl-U the line must return to its starting column 3, which leaves two blank
    // cells before the 19.
    editor.run(text("abcdefghijklmnopqrstuvwxyz0123") + ctrl('U') + text("19"));
    EXPECT_EQ(editor.row(1), "  19") << "the prompt scrolled away; the line starts where it did";
    EXPECT_EQ(editor.row(2), "");
    EXPECT_EQ(editor.cursor_row(), 1);
    EXPECT_EQ(editor.cursor_column(), 5);
}

// Counts the cells whose change reaches the terminal.
class ChangedCells final : public quadrix::platform::ScreenObserver {
public:
    // Adds up the reported counts, so a cell that changes twice counts twice.
    int cells = 0;

private:
    // The other callbacks are empty, so scrolling, cursor changes and bells add nothing to the
    // sum.
    void cells_changed(int, int, int count) override { cells += count; }
    void scrolled_up(int, int) override {}
    void cursor_changed() override {}
    void bell() override {}
};

TEST(LineEditor, EachKeyCostsOnlyTheCellsThatChange)
{
    // The view draws the whole line on every key; only the cells that
    // change may reach the terminal.
    const struct {
        const char* name;
        std::vector<KeyPress> keys;
        // Cells changed by the case's own keys. For Del at the start, 11 letters move one cell
        // left and the last cell is blanked, 12 in all; this works because neighbouring letters
        // differ, as a cell that keeps its character would not count.
        int cells;
    } cases[] = {
        {"cursor keys change no cell", {home, right, ctrl_right, end, left, ins}, 0},
        {"a character typed at the end changes one", {ch('m')}, 1},
        {"a blank typed at the end changes none", {ch(' ')}, 0},
        {"Backspace at the end blanks one", {backspace}, 1},
        {"Del at the start moves the line over both rows", {home, del}, 12},
    };
    for (const auto& test : cases) {
        Editor editor({.height = 6, .width = 10});
        ChangedCells changed;
        // Attached after the constructor has cleared the screen, so the clearing is not counted.
        editor.machine().screen().attach(&changed);
        editor.run(text("abcdefghijkl") + test.keys);
        // Typing the 12 letters changes one cell each; that fixed cost is taken off before the
        // comparison.
        EXPECT_EQ(changed.cells - 12, test.cells) << test.name << ": after the 12 cells of the line";
    }
}

TEST(LineEditor, AShorterLineBlanksTheCellsItLeft)
{
    Editor editor({.height = 6, .width = 10});
    // The first drawing put k and l on row 2. Once the line is cut at its start and is one
    // character long, the drawing has to blank cells on a row the line no longer reaches.
    editor.run(text("abcdefghijkl") + home + ctrl('E') + ch('z'));
    EXPECT_EQ(editor.row(1), "z");
    EXPECT_EQ(editor.row(2), "") << "the second row is blanked";
}

TEST(LineEditor, CtrlTShowsAndHidesTheKeyNumbers)
{
    Editor editor;
    // The script then runs out with the entry still open, so the label row is seen while the line
    // is being edited.
    editor.run(text("19") + ctrl('T'));
    EXPECT_EQ(editor.machine().row_trimmed(25),
              "1       2       3       4       5       6       7       8       9       10");
    EXPECT_EQ(editor.row(1), "19") << "the entry does not change";
    EXPECT_EQ(editor.cursor_column(), 3);
    Editor again;
    // A new editor is used, so the two presses start from hidden labels and must end there.
    again.run(text("19") + ctrl('T') + ctrl('T'));
    EXPECT_EQ(again.machine().row_trimmed(25), "");
}

TEST(LineEditor, RedirectedInputBytesAreKeys)
{
    const struct {
        const char* name;
        std::string input;
        std::string line;
    } cases[] = {
        {"8 deletes backwards", "1x\b998\r", "1998"},
        {"9 types blanks", "1\t2\r", "1       2"},
        {"27 and 21 erase the line",
         "abc\x1b"
         "12\x15"
         "1998\r",
         "1998"},
        {"127 types itself", "1\x7F\r", "1\x7F"},
    };
    for (const auto& test : cases) {
        // The bytes come from the input option, so run() is given no keys and the line ends with
        // the CR in the text. In the Tab case the 1 leaves the cursor at position 1, and 7 blanks
        // lead to the stop at 8.
        Editor editor({.input_is_console = false, .input = test.input});
        EXPECT_EQ(editor.run({}), test.line) << test.name;
    }
    // There is no line end after the 19: the end of input must stop the run with an error and not
    // hand back the unfinished line.
    Editor ended({.input_is_console = false, .input = "19"});
    try {
        ended.run({});
        FAIL() << "no end of input";
    } catch (const Ended& end) {
        EXPECT_EQ(end.error, quadrix::app::message_number(quadrix::app::RunTimeError::InputPastEndOfFile));
    }
}

TEST(LineEditor, RedirectedLineEnds)
{
    // Lines read one after the other from the same input, as the dialogue
    // asks again after a refusal.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR", "19\r98\r", {"19", "98"}},
        {"LF alone", "19\n98\n", {"19", "98"}},
        {"CR LF is one line end", "19\r\n98\r\n", {"19", "98"}},
        {"LF CR is two", "19\n\r98\r", {"19", "", "98"}},
        {"CR CR is two", "19\r\r", {"19", ""}},
        {"LF LF is two", "19\n\n", {"19", ""}},
    };
    for (const auto& test : cases) {
        // One editor serves all lines of a case, so each read goes on where the one before
        // stopped; a new editor would start the input over.
        Editor editor({.input_is_console = false, .input = test.input});
        for (const std::string& line : test.lines) {
            // An empty line is a value, not nullopt: "19\n\r98\r" must give an empty second line,
            // while in "19\r\n98\r\n" the LF after the CR must not add one.
            EXPECT_EQ(editor.run({}), line) << test.name;
        }
    }
}

TEST(LineEditor, AtTheKeyboardLfIsNoLineEnd)
{
    Editor editor;
    // From the keyboard the byte 10 is Ctrl-J, which adds nothing to the text, so both halves join
    // into one line that CR ends.
    EXPECT_EQ(editor.run(text("19") + ch('\n') + text("98") + enter), "1998");
}

}  // namespace
