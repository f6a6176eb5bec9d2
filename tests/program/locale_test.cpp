// What the environment says about the terminal: the locale's character set,
// and a terminal that cannot show the screen at all. The real program in a
// pseudo-terminal whose other end is libvterm.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "program/run_program.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/terminal_state.hpp"
#include "screen_rows.hpp"

namespace {

using quadrix::testing::expect_rows;
using quadrix::testing::HandleLayout;
using quadrix::testing::PtyOptions;
using quadrix::testing::PtyTerminal;
using quadrix::testing::same_termios;
using quadrix::testing::ScreenPosition;
using quadrix::testing::TerminalCharacters;

namespace expected = quadrix::testing::expected;

// Row 5 as it reads before a key is typed: row_text gives no trailing blanks, so the prompt's own
// are cut here. Once something follows the prompt, the untrimmed text is compared instead.
const std::string prompt_alone = expected::trimmed(expected::prompt);

// ----- The locale's character set -----

TEST(LatinLocale, ALatinTerminalShowsTheTextsAndTypesItsAccents)
{
    // Each case names the character set in another variable. In the first two LANG says UTF-8 and
    // has to lose to LC_ALL or LC_CTYPE; the second also carries an "@euro" modifier, and the
    // third is spelled in lower case without hyphens.
    const struct {
        const char* name;
        std::vector<std::string> environment;
    } cases[] = {
        {"LC_ALL ISO-8859-1", {"TERM=xterm", "LC_ALL=fr_FR.ISO-8859-1", "LANG=C.UTF-8"}},
        {"LC_CTYPE ISO-8859-15", {"TERM=xterm", "LC_CTYPE=fr_FR.ISO-8859-15@euro", "LANG=fr_FR.UTF-8"}},
        {"LANG iso88591", {"TERM=xterm", "LANG=fr_FR.iso88591"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PtyOptions options;
        options.environment = test.environment;
        // The environment tells only the program; the emulator has to be set to the same character
        // set, or it would misread the bytes.
        options.characters = TerminalCharacters::Latin1;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        // Text, cursor place and visibility are awaited together, because the prompt's text may be
        // on the screen before the cursor has settled after it.
        ASSERT_TRUE(terminal.wait_for([&] {
            return terminal.row_text(5) == prompt_alone && terminal.cursor() == ScreenPosition{5, 26} &&
                   terminal.cursor_visible();
        })) << terminal.screen_dump();
        // Expected rows are put in UTF-8 because the screen is read back in UTF-8 even when the
        // terminal itself speaks Latin-1.
        std::vector<std::string> first = expected::utf8_rows(expected::first_screen);
        first.push_back(prompt_alone);
        expect_rows(terminal, 1, first);

        // The Latin-1 key E9h is the program's e acute, shown as E9h again.
        terminal.type_text("\u00e9");
        ASSERT_TRUE(terminal.wait_for([&] { return terminal.row_text(5) == expected::prompt + "\u00e9"; }))
            << terminal.screen_dump();
        // The accent is two bytes in UTF-8 but must move the cursor from column 26 to 27 only.
        EXPECT_EQ(terminal.cursor(), (ScreenPosition{5, 27})) << "one column for one character";
        // One Backspace has to remove the whole accent, or the line would not read 1998 at Enter.
        terminal.press(VTERM_KEY_BACKSPACE);
        terminal.type_text("1998");
        terminal.press(VTERM_KEY_ENTER);
        EXPECT_EQ(terminal.wait_exit(), 0) << terminal.screen_dump();
        // One cell a character: the number after the header keeps its place.
        std::vector<std::string> report = expected::utf8_rows(expected::report_1998);
        // The empty row checks that nothing is left below the report.
        report.push_back("");
        expect_rows(terminal, 1, report);

        // The screen shows only decoded characters, so the encoding is checked on the raw bytes
        // the terminal received.
        const std::string& bytes = terminal.received();
        EXPECT_NE(bytes.find("Ce programme d\xE9termine"), std::string::npos);
        EXPECT_NE(bytes.find("SOLSTICE D'\xC9T\xC9"), std::string::npos);
        // In UTF-8 both accented letters sought above begin with C3 (C3 A9 and C3 89), so one such
        // byte would mean that some text skipped the conversion.
        EXPECT_EQ(bytes.find('\xC3'), std::string::npos) << "no UTF-8 lead byte";
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    }
}

// ----- A terminal that cannot show the screen -----

TEST(DumbTerminal, OneLineOnStandardErrorAndTheTerminalUntouched)
{
    const std::string line = "quadrix: TERM=dumb: the terminal cannot show the screen";
    const struct {
        const char* name;
        // Only standard input changes between the cases: the refusal must not depend on where the
        // keys come from.
        HandleLayout in;
    } cases[] = {{"keys from the terminal", HandleLayout::Terminal}, {"keys from a pipe", HandleLayout::Pipe}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PtyOptions options;
        options.environment = {"TERM=dumb", "LANG=C.UTF-8"};
        options.stdin_layout = test.in;
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        // No key is sent, so the program has to give up by itself, without waiting for a year.
        EXPECT_EQ(terminal.wait_exit(), 255) << terminal.screen_dump();
        // Standard error is the terminal too: that line is all it gets,
        // as the terminal's own output processing ends it.
        EXPECT_EQ(terminal.received(), line + "\r\n");
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    }
}

TEST(DumbTerminal, OtherTerminalNamesDrawTheScreen)
{
    // Only the exact name "dumb" is refused: a longer name that begins with it, and a TERM that is
    // set but empty, still get the screen.
    for (const char* term : {"TERM=vt100", "TERM=dumb-ish", "TERM="}) {
        SCOPED_TRACE(term);
        PtyOptions options;
        options.environment = {term, "LANG=C.UTF-8"};
        PtyTerminal terminal(QUADRIX_PROGRAM, {}, options);
        EXPECT_TRUE(terminal.wait_for_text(5, prompt_alone)) << terminal.screen_dump();
    }
    // An environment without any TERM entry, unlike the empty value tried above.
    PtyOptions unset;
    unset.environment = {"LANG=C.UTF-8"};
    PtyTerminal terminal(QUADRIX_PROGRAM, {}, unset);
    EXPECT_TRUE(terminal.wait_for_text(5, prompt_alone)) << "an unset TERM is an ECMA-48 terminal\n"
                                                         << terminal.screen_dump();
}

TEST(DumbTerminal, ARunWithNoTerminalIsNotConcerned)
{
    const auto dumb = quadrix::testing::run_redirected("1998\r", {"TERM=dumb"});
    // The same input with another TERM gives the reference output.
    const auto usual = quadrix::testing::run_redirected("1998\r", {"TERM=xterm"});
    EXPECT_EQ(dumb.status, 0);
    EXPECT_EQ(dumb.output, usual.output);
    // Equal outputs could both be empty; finding the banner, in code page 437, shows that the
    // program really ran.
    EXPECT_NE(dumb.output.find(expected::cp437(expected::banner)), std::string::npos);
}

}  // namespace
