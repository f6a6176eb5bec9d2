// --help and --version as a shell user meets them: the text on standard
// output, status 0, and the terminal left exactly as it was (no raw mode,
// no screen, nothing on standard error). Other arguments change nothing.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "program/run_program.hpp"
#include "pty/pty_terminal.hpp"
#include "pty/terminal_state.hpp"

namespace {

using quadrix::testing::PtyOptions;
using quadrix::testing::PtyTerminal;
using quadrix::testing::run_redirected;
using quadrix::testing::run_to_closed_pipe;
using quadrix::testing::same_termios;
using quadrix::testing::ScreenPosition;

// What --help must write, one element for each line and without line ends. The same list is
// compared as bytes, through text_of, and as terminal rows, so an element too wide for the
// terminal would wrap and fail the second comparison.
const std::vector<std::string> usage_lines = {
    "Usage: quadrix [--help | --version]",
    "Asks for a year between 1000 and 3000 and prints, in French, when each of",
    "its four seasons begins. The year is typed at the prompt, or read from",
    "standard input when that is not a terminal.",
    "",
    "Environment:",
    "  NO87              when set, floating point runs in software; a non-empty",
    "                    value is written to standard output first",
    "  ESCDELAY          wait after a lone Esc, in milliseconds (default 100)",
    "  LC_ALL, LC_CTYPE, LANG",
    "                    the terminal's character set: UTF-8, ISO-8859-1,",
    "                    ISO-8859-15 or CP437",
    "  TERM              the terminal's type",
};
// The literal and the macro are joined by the preprocessor's string concatenation, so
// QUADRIX_VERSION has to expand to a quoted string.
const std::vector<std::string> version_lines = {"quadrix " QUADRIX_VERSION};

// Ends every line with a bare LF, the last one too: {"a", "b"} becomes "a\nb\n".
std::string text_of(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

struct InformationCase {
    const char* name;
    std::vector<std::string> arguments;
    // A reference to one of the two lists above, which live as long as the program.
    const std::vector<std::string>& lines;
};

// The last two cases fix the order rule: an unknown argument is passed over, and the first known
// option is the only one answered, so "--version" then "--help" prints the version line alone.
const InformationCase information_cases[] = {
    {"--help", {"--help"}, usage_lines},
    {"--version", {"--version"}, version_lines},
    {"after an ignored argument", {"1998", "--version"}, version_lines},
    {"the first of the two decides", {"--version", "--help"}, version_lines},
};

// mkstemp creates the file and writes the chosen name over the X's, which is why it gets the
// string's own buffer. Only the path is kept; the caller removes the file.
std::string temporary_path()
{
    std::string name = "/tmp/quadrix-args-XXXXXX";
    close(mkstemp(name.data()));
    return name;
}

// Binary mode keeps the bytes as written. A file that cannot be opened reads as empty, which no
// expected text equals.
std::string contents_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What a shell showed before the program: its command line.
constexpr const char* shell_line = "$ quadrix";

TEST(InformationOptions, WriteTheirTextToAPipeAndReadNoInput)
{
    for (const auto& test : information_cases) {
        SCOPED_TRACE(test.name);
        // A normal run would read the year and print its seasons.
        const auto run = run_redirected("1998\r", {}, test.arguments);
        EXPECT_EQ(run.status, 0);
        // The whole output is compared, so a banner, a prompt or a CR before the LF would fail the
        // case.
        EXPECT_EQ(run.output, text_of(test.lines));
    }
}

TEST(InformationOptions, LeaveTheTerminalAsItWas)
{
    for (const auto& test : information_cases) {
        SCOPED_TRACE(test.name);
        const std::string output = temporary_path();
        PtyOptions options;
        // With standard output in a file, anything new on the screen came by another way, such as
        // standard error.
        options.stdout_file = output;
        PtyTerminal terminal(QUADRIX_PROGRAM, test.arguments, options);
        // Puts known text on row 1 and the cursor on row 2, so that clearing the screen or moving
        // the cursor would show.
        terminal.show_on_terminal(std::string(shell_line) + "\r\n");
        // The file and the screen are read only after the program has ended, when nothing more can
        // be written.
        EXPECT_EQ(terminal.wait_exit(), 0) << terminal.screen_dump();
        EXPECT_EQ(contents_of(output), text_of(test.lines));
        // Standard error is the terminal: not a byte reached it.
        std::vector<std::string> untouched(static_cast<std::size_t>(terminal.row_count()));
        untouched[0] = shell_line;
        EXPECT_EQ(terminal.rows(), untouched) << terminal.screen_dump();
        // Positions count from 1: the shell's line fills row 1 and its CR LF leaves the cursor at
        // row 2, column 1.
        EXPECT_EQ(terminal.cursor(), (ScreenPosition{2, 1}));
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
        unlink(output.c_str());
    }
}

TEST(InformationOptions, OnTheTerminalShowAsPlainLines)
{
    for (const auto& test : information_cases) {
        SCOPED_TRACE(test.name);
        PtyTerminal terminal(QUADRIX_PROGRAM, test.arguments);
        terminal.show_on_terminal(std::string(shell_line) + "\r\n");
        EXPECT_EQ(terminal.wait_exit(), 0) << terminal.screen_dump();
        // Starts as a full screen of blank rows, so stray text below the expected lines fails too.
        // The copy needs room for the shell's line and the text: 14 rows for --help.
        std::vector<std::string> want(static_cast<std::size_t>(terminal.row_count()));
        want[0] = shell_line;
        std::copy(test.lines.begin(), test.lines.end(), want.begin() + 1);
        EXPECT_EQ(terminal.rows(), want) << terminal.screen_dump();
        // The text starts on row 2 and its last line is ended as well: 13 lines of help leave the
        // cursor on row 15, the single version line on row 3.
        EXPECT_EQ(terminal.cursor(), (ScreenPosition{2 + static_cast<int>(test.lines.size()), 1}));
        EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
    }
}

TEST(InformationOptions, ALostTextIsAFailureToldOnStandardError)
{
    PtyOptions options;
    // Writes to this device fail with "no space left", while standard error stays on the terminal,
    // where the message can be read.
    options.stdout_file = "/dev/full";
    PtyTerminal terminal(QUADRIX_PROGRAM, {"--help"}, options);
    EXPECT_EQ(terminal.wait_exit(), 1) << terminal.screen_dump();
    EXPECT_EQ(terminal.row_text(1), "quadrix: standard output: No space left on device") << terminal.screen_dump();
    // No shell line was shown first, so the message is on row 1; the cursor below it shows that
    // the message ended its line.
    EXPECT_EQ(terminal.cursor(), (ScreenPosition{2, 1}));
    EXPECT_TRUE(same_termios(terminal.initial_termios(), terminal.slave_termios()));
}

// A reader gone before the text (`quadrix --help | true`) is a lost text
// like any other, not a death by SIGPIPE.
TEST(InformationOptions, AClosedPipeIsAFailureToldOnStandardError)
{
    for (const auto& test : information_cases) {
        SCOPED_TRACE(test.name);
        const auto run = run_to_closed_pipe("1998\r", test.arguments);
        // Status 1 is that of the information options; a normal run into a closed pipe ends with
        // 57, as redirected_test.cpp expects.
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.diagnostics, "quadrix: standard output: Broken pipe\n");
    }
}

// The program takes no arguments: anything else, even a near miss, is a
// normal run.
TEST(OtherArguments, AreIgnored)
{
    const auto plain = run_redirected("1998\r");
    // The plain run is the reference for every case below, so the test stops here if it failed.
    ASSERT_EQ(plain.status, 0);
    // Near misses by a single dash, by case and by extra letters, then several words with an empty
    // one, and a bare "--". Each list needs at least one element, since its first labels the
    // trace.
    const std::vector<std::vector<std::string>> cases = {
        {"-h"}, {"--HELP"}, {"--versions"}, {"help", "-v", ""}, {"--", "1998"}};
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const auto run = run_redirected("1998\r", {}, arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, plain.output);
    }
}

}  // namespace
