// The real program in a pseudo-terminal whose other end is libvterm: the
// screen as a user sees it, and the terminal given back as it was.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "expected_texts.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/terminal_state.hpp"
#include "screen_rows.hpp"

namespace {

using namespace std::chrono_literals;
using quadrix::testing::expect_rows;
using quadrix::testing::process_state;
using quadrix::testing::PtyTerminal;
using quadrix::testing::same_termios;
using quadrix::testing::ScreenPosition;

namespace expected = quadrix::testing::expected;

// The full prompt, 25 columns wide, so an empty entry has its cursor at column 26. Typed text is
// compared against this form, as in prompt + "19".
const std::string prompt = expected::prompt;
// Rows are read without their trailing blanks.
const std::string prompt_alone = expected::trimmed(expected::prompt);

// The empty row added at the end makes the comparison cover the row below the report too, where
// nothing may be left over.
std::vector<std::string> report_1998()
{
    std::vector<std::string> rows = expected::utf8_rows(expected::report_1998);
    rows.push_back("");
    return rows;
}

// The caller gives the prompt row as it should read, with or without typed text. It lands on row 5
// when the rows are compared from row 1.
std::vector<std::string> first_screen_and(const std::string& prompt_row)
{
    std::vector<std::string> rows = expected::utf8_rows(expected::first_screen);
    rows.push_back(prompt_row);
    return rows;
}

int tcsetattr_slave(const PtyTerminal& terminal, const termios& settings)
{
    return terminal.set_slave_termios(settings);
}

// Tests call start() themselves instead of having it run in SetUp(), so they can pass options and
// can start the program several times in one test.
class ProgramOnTerminal : public testing::Test {
protected:
    // Returns void because ASSERT_TRUE leaves a function with a plain return. A second call builds
    // the new terminal before the assignment destroys the old one.
    void start(const quadrix::testing::PtyOptions& options = {})
    {
        terminal = std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, options);
        // The settings to find again at the end. They are the initial ones, since by now the
        // program may already have changed the terminal's mode.
        before = terminal->initial_termios();
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt_alone; }))
            << terminal->screen_dump();
        // The entry shows the cursor once it waits for a key.
        ASSERT_TRUE(terminal->wait_for([&] {
            return terminal->cursor() == ScreenPosition{5, 26} && terminal->cursor_visible();
        })) << terminal->screen_dump();
    }

    // Null until start() has run, and again after a test resets it.
    std::unique_ptr<PtyTerminal> terminal;
    termios before{};
};

TEST_F(ProgramOnTerminal, BannerThenTheReportOf1998)
{
    start();
    expect_rows(*terminal, 1, first_screen_and(prompt_alone));
    EXPECT_TRUE(terminal->cursor_visible());
    terminal->type_text("1998");
    terminal->press(VTERM_KEY_ENTER);
    // wait_exit() returns an optional that is empty while the program still runs, so this
    // comparison fails on a hang as well as on a wrong status.
    EXPECT_EQ(terminal->wait_exit(), 0);
    expect_rows(*terminal, 1, report_1998());
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{20, 1})) << terminal->screen_dump();
    EXPECT_TRUE(terminal->cursor_visible());
    EXPECT_TRUE(same_termios(before, terminal->slave_termios())) << "the terminal is back in its mode";
}

// The refused answer stays on row 5, the message goes to row 6 and a new prompt to row 7. The wait
// is for the last of these, so the rows above are complete when they are checked.
TEST_F(ProgramOnTerminal, AYearOutOfRangeIsAskedAgain)
{
    start();
    terminal->type_text("500");
    terminal->press(VTERM_KEY_ENTER);
    // The prompt's cells come before the entry puts the cursor after them.
    ASSERT_TRUE(terminal->wait_for([&] {
        return terminal->row_text(7) == prompt_alone && terminal->cursor() == ScreenPosition{7, 26};
    })) << terminal->screen_dump();
    EXPECT_EQ(terminal->row_text(5), prompt + "500");
    EXPECT_EQ(terminal->row_text(6), expected::out_of_range);
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{7, 26}));
}

// Each signal needs a program of its own, so the terminal is a local of the loop and not the
// fixture's.
TEST(ProgramKilled, TheTerminalComesBackAndTheSignalIsSeen)
{
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        PtyTerminal terminal(QUADRIX_PROGRAM, {});
        const termios before = terminal.initial_termios();
        ASSERT_TRUE(terminal.wait_for([&] {
            return terminal.cursor() == ScreenPosition{5, 26} && terminal.cursor_visible();
        }));
        // Two digits are typed and seen on the screen first, so that the signal arrives in the
        // middle of an entry.
        terminal.type_text("19");
        ASSERT_TRUE(terminal.wait_for([&] { return terminal.row_text(5) == prompt + "19"; }));
        terminal.send_signal(signal_number);
        // The status follows the shell's convention of 128 plus the signal number: SIGHUP gives
        // 129, SIGINT 130, SIGQUIT 131 and SIGTERM 143.
        EXPECT_EQ(terminal.wait_exit(), 128 + signal_number) << strsignal(signal_number);
        EXPECT_TRUE(same_termios(before, terminal.slave_termios())) << strsignal(signal_number);
        EXPECT_TRUE(terminal.cursor_visible()) << strsignal(signal_number);
    }
}

TEST_F(ProgramOnTerminal, StoppedAndContinuedRawModeComesBack)
{
    start();
    terminal->type_text("19");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "19"; }));
    // Read while the entry is under way, with "19" already shown, so this is the mode that must
    // return after the stop.
    const termios raw = terminal->slave_termios();
    // SIGSTOP cannot be caught, so the program gets no chance to put the terminal back before it
    // stops.
    terminal->send_signal(SIGSTOP);
    // The signal takes effect asynchronously. The settings may be changed only once the process
    // state is T, or the program could still be running while they change.
    ASSERT_TRUE(terminal->wait_for([&] { return process_state(terminal->pid()) == 'T'; })) << "stopped";
    // A stopped program cannot keep the terminal raw for its shell; put it
    // back as a shell would, then continue the program.
    const termios cooked = terminal->initial_termios();
    ASSERT_EQ(tcsetattr_slave(*terminal, cooked), 0);
    terminal->send_signal(SIGCONT);
    // Polled rather than checked once, because the program needs a moment after SIGCONT to set its
    // mode again.
    EXPECT_TRUE(terminal->wait_for([&] { return same_termios(raw, terminal->slave_termios()); }))
        << "continued, raw mode again";
    // These digits complete the "19" typed before the stop, so the report of 1998 appears only if
    // that half of the line was kept.
    terminal->type_text("98");
    terminal->press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal->wait_exit(), 0);
    // Rows on the screen count from 1 and the vector from 0, so element 4 is row 5.
    EXPECT_EQ(terminal->row_text(5), expected::report_1998[4]);
}

TEST_F(ProgramOnTerminal, AStopThatCannotStopGivesTheTerminalBackAndGoesOn)
{
    // The program leads its own session here, so the kernel discards the
    // stop it raises after giving the terminal back; it must then take the
    // terminal again and carry on.
    start();
    terminal->type_text("19");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "19"; }));
    const termios raw = terminal->slave_termios();
    terminal->send_signal(SIGTSTP);
    // Sent without waiting for the signal to be handled. Row 5 reads 1998 only if the digits from
    // before and after the signal both survive.
    terminal->type_text("98");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "1998"; }))
        << terminal->screen_dump();
    // Checked after the digits have shown, since their appearance proves that the program is
    // reading keys again.
    EXPECT_TRUE(same_termios(raw, terminal->slave_termios()));
    terminal->press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal->wait_exit(), 0);
}

TEST_F(ProgramOnTerminal, BreakThenAnyKeyEndsTheRun)
{
    start();
    terminal->type_text("19");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "19"; }));
    // Ctrl-C ends the entry with *Break* right after the typed text, and the program then asks for
    // a key before it ends.
    terminal->press_char('c', VTERM_MOD_CTRL);
    terminal->type_text("x");  // typed before the prompt shows: must not end the wait
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(6) == "Hit any key to return to system"; }))
        << terminal->screen_dump();
    EXPECT_EQ(terminal->row_text(5), prompt + "19*Break*");
    // The program must still be running after 400 ms. Had the early "x" been taken as the awaited
    // key, it would have ended by now.
    EXPECT_FALSE(terminal->wait_exit(std::chrono::milliseconds{400}).has_value()) << "still waiting for a key";
    // A second Ctrl-C counts as the awaited key, and the status is still 0.
    terminal->press_char('c', VTERM_MOD_CTRL);
    EXPECT_EQ(terminal->wait_exit(), 0);
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{7, 1}));
    EXPECT_TRUE(same_termios(before, terminal->slave_termios()));
}

TEST_F(ProgramOnTerminal, AResizeRepaintsTheScreen)
{
    start();
    // The terminal loses what it showed (as when it shrinks): only a repaint
    // brings it back, at each size.
    terminal->show_on_terminal("\x1b[2J");
    // Row 5 and the prompt's 25 columns still fit into 10 rows of 40 columns, so the prompt can be
    // read at this size too.
    terminal->resize(10, 40);
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt_alone; })) << terminal->screen_dump();
    terminal->show_on_terminal("\x1b[2J");
    terminal->resize(25, 80);
    // The digit must be typed into the entry as it was before both resizes. Since the screen was
    // cleared, the prompt before it can come only from the repaint.
    terminal->type_text("7");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "7"; })) << terminal->screen_dump();
    expect_rows(*terminal, 1, first_screen_and(prompt + "7"));
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{5, 27}));
}

// The grid is at most 255 columns: on a wider terminal the line runs on to
// the next row after column 255, and nothing shows beyond it.
TEST(WideTerminal, TheGridHas255Columns)
{
    quadrix::testing::PtyOptions options;
    options.rows = 25;
    options.columns = 300;
    PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
    ASSERT_TRUE(terminal.wait_for([&] {
        return terminal.cursor() == ScreenPosition{5, 26};
    })) << terminal.screen_dump();
    // The prompt takes 25 columns: 230 characters fill row 5 to column 255.
    const std::string row_5 = std::string(230, '1');
    terminal.type_text(row_5 + "2");
    // The "2" is the first character past the edge. It goes to row 6, column 1, which leaves the
    // cursor at column 2.
    ASSERT_TRUE(terminal.wait_for([&] { return terminal.cursor() == ScreenPosition{6, 2}; })) << terminal.screen_dump();
    // The row is read over the terminal's full 300 columns, so anything shown in columns 256 to
    // 300 would make the comparison fail.
    EXPECT_EQ(terminal.row_text(5), prompt + row_5);
    EXPECT_EQ(terminal.row_text(6), "2");
    // Ctrl-U has to erase the whole entry, on both rows, for the year typed next to stand alone.
    terminal.press_char('u', VTERM_MOD_CTRL);
    terminal.type_text("1998");
    terminal.press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(terminal.row_text(5), expected::report_1998[4]);
}

TEST_F(ProgramOnTerminal, RefusedLinesThenAYear)
{
    start();
    for (const char* answer : {"abc", "40000", "500"}) {
        // The row of the current prompt. It moves from 5 to 8, 12 and then 14, since the three
        // refusals take different numbers of rows.
        const int rows_before = terminal->cursor().row;
        terminal->type_text(answer);
        terminal->press(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal->wait_for([&] {
            // Column 26 alone would already be true before the typed keys show, so the cursor must
            // also have moved to a lower row.
            return terminal->cursor().row > rows_before && terminal->cursor().column == 26;
        })) << terminal->screen_dump();
    }
    expect_rows(*terminal, 5,
                {prompt + "abc", "", "Redo from start", prompt + "40000", "", "Overflow", "Redo from start",
                 prompt + "500", expected::out_of_range, prompt_alone});
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{14, 26}));
    terminal->type_text("1998");
    terminal->press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal->wait_exit(), 0);
    // The comparison starts at row 1 again: the report must replace the questions and refusals,
    // which had reached row 14.
    expect_rows(*terminal, 1, report_1998());
}

// The line goes from "98 x" to "1998 x" with the insertion at its start. The cursor then passes
// the x, and two Backspaces remove the x and the blank, leaving "1998".
TEST_F(ProgramOnTerminal, EditingWithHomeInsCtrlLeftAndBackspace)
{
    start();
    terminal->type_text("98 x");
    terminal->press(VTERM_KEY_HOME);
    terminal->press(VTERM_KEY_INS);
    // Looked at before going on, because End changes the shape back and the block would no longer
    // be there to see.
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->cursor_shape() == quadrix::testing::CursorShape::Block; }))
        << "insert mode shows a block";
    terminal->type_text("19");
    terminal->press(VTERM_KEY_END);  // switches insert off again
    ASSERT_TRUE(terminal->wait_for([&] {
        return terminal->cursor_shape() == quadrix::testing::CursorShape::Underline;
    })) << "overwrite mode shows an underline";
    terminal->press(VTERM_KEY_LEFT, VTERM_MOD_CTRL);  // onto the x
    terminal->press(VTERM_KEY_RIGHT);
    terminal->press(VTERM_KEY_BACKSPACE);
    terminal->press(VTERM_KEY_BACKSPACE);
    // Rows are read without trailing blanks, so "1998 " and "1998" look the same. The cursor tells
    // them apart: column 31 with the blank, 30 without it.
    ASSERT_TRUE(terminal->wait_for([&] {
        return terminal->row_text(5) == prompt + "1998" && terminal->cursor() == ScreenPosition{5, 30};
    })) << terminal->screen_dump();
    terminal->press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal->wait_exit(), 0);
    EXPECT_EQ(terminal->row_text(5), expected::report_1998[4]);
}

TEST_F(ProgramOnTerminal, CtrlTShowsTheKeyNumbersOnTheLastRow)
{
    start();
    terminal->press_char('t', VTERM_MOD_CTRL);
    // Ten fields of 8 columns make up the 80 columns of the screen, so the 10 starts at column 73.
    const std::string labels = "1       2       3       4       5       6       7       8       9       10";
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(25) == labels; })) << terminal->screen_dump();
    // The same key switches the row off again, and the cursor must still be at the prompt
    // afterwards.
    terminal->press_char('t', VTERM_MOD_CTRL);
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(25).empty(); })) << terminal->screen_dump();
    EXPECT_EQ(terminal->cursor(), (ScreenPosition{5, 26}));
}

// Keys typed, the line they leave on row 5, and what Enter then shows.
TEST_F(ProgramOnTerminal, KeysThenEnter)
{
    const struct {
        const char* name;
        std::function<void(PtyTerminal&)> keys;
        std::string line;  // row 5 once the keys have acted
        // Counts characters, not bytes: the three accented letters take six bytes in UTF-8 but
        // move the cursor from column 26 to 29.
        int cursor_column;
        // The report covers the prompt, so its row 5 is looked at. A refusal leaves the prompt and
        // an empty row above it and so shows on row 7.
        int result_row;
        std::string result;
    } cases[] = {
        // ESC and CR was Esc then Enter: the line erased, then an empty line submitted.
        {"Alt with Enter, Backspace or Tab does nothing",
         [](PtyTerminal& t) {
             t.type_text("1998");
             t.press(VTERM_KEY_ENTER, VTERM_MOD_ALT);
             t.press(VTERM_KEY_BACKSPACE, VTERM_MOD_ALT);
             t.press(VTERM_KEY_TAB, VTERM_MOD_ALT);
             // A plain key and a plain Backspace after the Alt keys show that both still work, and
             // they leave the line as it was.
             t.type_text("7");
             t.press(VTERM_KEY_BACKSPACE);
         },
         prompt + "1998", 30, 5, expected::report_1998[4]},
        {"accented letters show as themselves", [](PtyTerminal& t) { t.type_text("éçà"); }, prompt + "éçà", 29, 7,
         "Redo from start"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new program for each case, since Enter has ended the entry of the one before.
        start();
        test.keys(*terminal);
        ASSERT_TRUE(terminal->wait_for([&] {
            return terminal->row_text(5) == test.line && terminal->cursor() == ScreenPosition{5, test.cursor_column};
        })) << terminal->screen_dump();
        terminal->press(VTERM_KEY_ENTER);
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(test.result_row) == test.result; }))
            << terminal->screen_dump();
    }
}

// Keys sent apart in time, as over a slow link: the program's output is
// read meanwhile.
void pause(PtyTerminal& terminal, std::chrono::milliseconds gap)
{
    const auto end = std::chrono::steady_clock::now() + gap;
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        // The cast drops fractions: with 0.4 ms left it gives 0. The added 1 ms avoids a run of
        // zero-length waits, at the cost of ending slightly late.
        terminal.pump(std::chrono::duration_cast<std::chrono::milliseconds>(end - now) + 1ms);
    }
}

quadrix::testing::PtyOptions with_escape_delay(const std::string& milliseconds)
{
    quadrix::testing::PtyOptions options;
    // An environment entry has the form NAME=value, and the value is in milliseconds.
    options.environment.push_back("ESCDELAY=" + milliseconds);
    return options;
}

// The wait after a lone Esc, 100 ms unless ESCDELAY says otherwise: the gaps
// are far inside or far outside it.
struct EscapeWaitCase {
    const char* label;
    // Without a value ESCDELAY is not added to the options, and the default wait is tested.
    std::optional<std::string> escape_delay;
    std::chrono::milliseconds inside;   // splits a sequence into one key
    std::chrono::milliseconds outside;  // leaves a lone Esc alone
};

// The 150 ms gap of the second case is longer than the default 100 ms. It therefore counts as
// inside only if the program really takes its wait from ESCDELAY.
const EscapeWaitCase escape_waits[] = {
    {"default", std::nullopt, 30ms, 500ms},
    {"ESCDELAY=400", "400", 150ms, 1200ms},
};

TEST_F(ProgramOnTerminal, ALoneEscErasesTheLineOnceItsWaitIsOver)
{
    for (const auto& c : escape_waits) {
        SCOPED_TRACE(c.label);
        start(c.escape_delay ? with_escape_delay(*c.escape_delay) : quadrix::testing::PtyOptions{});
        terminal->type_text("19");
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "19"; }));
        terminal->send_raw("\x1b");
        // A wait that never ends, or outlasts the gap, makes ESC 5 Alt-5,
        // which beeps and types nothing.
        pause(*terminal, c.outside);
        // With the wait over, Esc has erased "19" and this is an ordinary digit at the start of an
        // empty line, which puts the cursor at column 27.
        terminal->type_text("5");
        EXPECT_TRUE(terminal->wait_for([&] {
            return terminal->row_text(5) == prompt + "5" && terminal->cursor() == ScreenPosition{5, 27};
        })) << terminal->screen_dump();
        // Ends this round's terminal here; otherwise it would live on until start() had already
        // built the next one.
        terminal.reset();
    }
}

TEST_F(ProgramOnTerminal, ASequenceSplitWithinTheEscWaitIsOneKey)
{
    for (const auto& c : escape_waits) {
        SCOPED_TRACE(c.label);
        start(c.escape_delay ? with_escape_delay(*c.escape_delay) : quadrix::testing::PtyOptions{});
        terminal->type_text("1998");
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "1998"; }));
        // A wait shorter than the gap erases the line and types "[D".
        terminal->send_raw("\x1b");
        pause(*terminal, c.inside);
        // ESC [ D is the Left key, which moves the cursor from column 30 back to 29, onto the 8.
        terminal->send_raw("[D");
        terminal->type_text("7");  // over the 8 the Left key went back onto
        EXPECT_TRUE(terminal->wait_for([&] {
            return terminal->row_text(5) == prompt + "1997" && terminal->cursor() == ScreenPosition{5, 30};
        })) << terminal->screen_dump();
        terminal.reset();
    }
}

// The sequences are sent in between the digits, so a single byte taken as typed text would spoil
// the year.
TEST_F(ProgramOnTerminal, TerminalRepliesAndReportsTypeNothing)
{
    start();
    terminal->send_raw("\x1b]11;rgb:0000/0000/0000\x1b\\"  // a background colour
                       "19"
                       "\x1bP1$r0m\x1b\\"  // a graphic rendition
                       "\x1b[M !!"         // a mouse click
                       "\x1b[?64;1;22c"    // device attributes
                       "\x1b[12;40R"       // the cursor's position
                       "\x1b[I"            // focus in
                       "98\r");
    // A spoiled line would most likely be refused and asked again, and the program would not end.
    EXPECT_EQ(terminal->wait_exit(), 0) << terminal->screen_dump();
    expect_rows(*terminal, 1, report_1998());
}

TEST_F(ProgramOnTerminal, AFloodOfTypedKeysThenAYear)
{
    // The line keeps 255 characters; the rest of the flood beeps away, and
    // Ctrl-U then a year must still come through.
    start();
    // The flood is 1,048,576 digits, and \x15 is Ctrl-U. It is a string of its own because a hex
    // escape takes in all hex digits that follow, so "\x151998" would be read as one character.
    terminal->send_raw(std::string(std::size_t{1} << 20, '1') + std::string("\x15") + "1998\r");
    // Allows far more time than other tests, since the whole flood must be read before the year is
    // reached.
    EXPECT_EQ(terminal->wait_exit(std::chrono::seconds{60}), 0) << terminal->screen_dump();
    expect_rows(*terminal, 1, report_1998());
}

// Opened in binary so that CR, LF and code page 437 bytes come back as written. A file that cannot
// be opened reads as an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The keyboard and screen are the terminal, while standard output goes to a temporary file.
class KeyboardWithRedirectedOutput : public testing::Test {
protected:
    // The program is started but not waited for: ASSERT macros cannot be used in a constructor, so
    // the tests do the waiting.
    KeyboardWithRedirectedOutput()
    {
        // An array and not a pointer to a literal, because mkstemp() writes the final name over
        // the X's.
        char name[] = "/tmp/quadrix-out-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = name;
        quadrix::testing::PtyOptions options;
        options.stdout_file = path;
        terminal = std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, options);
    }
    ~KeyboardWithRedirectedOutput() override { std::remove(path.c_str()); }

    std::string path;
    std::unique_ptr<PtyTerminal> terminal;
};

// The file receives the prompt in code page 437, whereas rows of the screen are compared as UTF-8.
const std::string cp437_prompt = expected::cp437(expected::prompt);

TEST_F(KeyboardWithRedirectedOutput, BreakGoesToTheFileWithoutPrompt)
{
    // The prompt goes to the file and not to the screen, so the file is what tells that the
    // program has got this far.
    ASSERT_TRUE(terminal->wait_for([&] { return read_file(path).find(cp437_prompt) != std::string::npos; }));
    terminal->type_text("19");
    // The banner went to the file as well, so the typed text starts at the top of an empty screen.
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(1) == "19"; })) << terminal->screen_dump();
    terminal->press_char('c', VTERM_MOD_CTRL);
    EXPECT_EQ(terminal->wait_exit(), 0) << "no key is awaited";
    const std::string out = read_file(path);
    // 7 is the length of *Break*. As the file must end with the prompt directly followed by it,
    // neither the "19" nor a request for a key was written there.
    EXPECT_EQ(out.substr(out.size() - cp437_prompt.size() - 7), cp437_prompt + "*Break*");
}

TEST_F(KeyboardWithRedirectedOutput, TypedLineShowsOnTheScreenAndGoesToTheFileOnEnter)
{
    ASSERT_TRUE(terminal->wait_for([&] { return read_file(path).find(cp437_prompt) != std::string::npos; }));
    terminal->type_text("1998");
    ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(1) == "1998"; })) << terminal->screen_dump();
    EXPECT_EQ(read_file(path).find("1998"), std::string::npos) << "nothing typed reaches the file before Enter";
    terminal->press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal->wait_exit(), 0);
    const std::string out = read_file(path);
    // Enter sends the finished line to the file right after the prompt, then an empty line and the
    // report, with CR LF at the line ends.
    EXPECT_NE(out.find(cp437_prompt + "1998\r\n\r\n Voici"), std::string::npos);
    EXPECT_NE(out.find(" 1998 DECEMBRE 22  A  1 H 50 MIN\r\n"), std::string::npos);
}

// Standard input from a file, the terminal as the screen.
class FileInputOnTheScreen : public testing::Test {
protected:
    // Hands the terminal to the caller but keeps the input file, which stays until the next call
    // or the end of the test.
    std::unique_ptr<PtyTerminal> run_with_input(const std::string& input)
    {
        // One test calls this several times and m_path holds a single name, so the earlier file
        // must go before the name is replaced.
        remove_input();
        char name[] = "/tmp/quadrix-in-XXXXXX";
        const int fd = mkstemp(name);
        (void)!write(fd, input.data(), input.size());
        close(fd);
        m_path = name;
        quadrix::testing::PtyOptions options;
        options.stdin_file = m_path;
        return std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, options);
    }
    ~FileInputOnTheScreen() override { remove_input(); }

private:
    void remove_input()
    {
        // The path is empty until the first run, when there is nothing to remove.
        if (!m_path.empty()) {
            std::remove(m_path.c_str());
        }
    }

    std::string m_path;
};

TEST_F(FileInputOnTheScreen, TheReportOrTheEndOfInputWithoutWaiting)
{
    // The second input has no CR after "19", so the line is never submitted. The part read is
    // still shown at the prompt, the error goes on row 6 and the cursor ends on row 7.
    const struct {
        const char* name;
        std::string input;
        int first_row;
        std::vector<std::string> rows;
        ScreenPosition cursor;
        int status;
    } cases[] = {
        {"a year", "1998\r", 1, report_1998(), {20, 1}, 0},
        {"the end of input",
         "19",
         5,
         {prompt + "19", "Input past end of file in module QUADRIX  at address 1F4C:0B7E"},
         {7, 1},
         62},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto terminal = run_with_input(test.input);
        // No key is ever sent here, so a program that waited for one would give no status and fail
        // the comparison.
        EXPECT_EQ(terminal->wait_exit(), test.status) << "no key is awaited";
        expect_rows(*terminal, test.first_row, test.rows);
        EXPECT_EQ(terminal->cursor(), test.cursor);
    }
}

}  // namespace
