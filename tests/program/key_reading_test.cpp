// The keys as the real program reads them from a terminal set up the way a
// user's may be: the pty's other end is libvterm, and the screen shows what
// each key did.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "expected_texts.hpp"
#include "pty/pty_terminal.hpp"

namespace {

using quadrix::testing::PtyOptions;
using quadrix::testing::PtyTerminal;
using quadrix::testing::ScreenPosition;
using quadrix::testing::TerminalCharacters;

namespace expected = quadrix::testing::expected;

const std::string prompt = expected::prompt;

// Waits for the entry's cursor after the prompt.
std::unique_ptr<PtyTerminal> at_the_prompt(std::unique_ptr<PtyTerminal> terminal)
{
    EXPECT_TRUE(terminal->wait_for([&] {
        return terminal->cursor() == ScreenPosition{5, 26} && terminal->cursor_visible();
    })) << terminal->screen_dump();
    return terminal;
}

// Types the rest of the year: the line must read 1998, whatever the key
// or the reply before did, and Enter must end the run with its report.
void expect_1998_after_typing_98(PtyTerminal& terminal)
{
    terminal.type_text("98");
    ASSERT_TRUE(terminal.wait_for([&] { return terminal.row_text(5).ends_with("98"); })) << terminal.screen_dump();
    EXPECT_EQ(terminal.row_text(5), prompt + "1998");
    terminal.press(VTERM_KEY_ENTER);
    EXPECT_EQ(terminal.wait_exit(), 0);
    EXPECT_EQ(terminal.row_text(5), expected::report_1998[4]) << terminal.screen_dump();
}

// The program started by a shell that first runs stty with `settings`, as a
// user's profile may; through the emulator in a cross build, since the
// kernel cannot run it itself.
std::unique_ptr<PtyTerminal> start_after_stty(const std::string& settings)
{
#ifdef QUADRIX_TEST_EMULATOR
    const std::string program = "'" QUADRIX_TEST_EMULATOR "' '" QUADRIX_PROGRAM "'";
#else
    const std::string program = "'" QUADRIX_PROGRAM "'";
#endif
    const std::string script = "stty " + settings + " && exec " + program;
    return at_the_prompt(std::make_unique<PtyTerminal>("/bin/sh", std::vector<std::string>{"-c", script}));
}

TEST(KeyReading, BackspaceDeletesWhicheverByteItSendsWhateverTheEraseCharacter)
{
    // libvterm's Backspace sends DEL; Ctrl-H sends BS. A terminal may send
    // either for its Backspace key, whatever stty's erase says.
    const auto backspace = [](PtyTerminal& terminal) { terminal.press(VTERM_KEY_BACKSPACE); };
    const auto ctrl_h = [](PtyTerminal& terminal) { terminal.press_char('h', VTERM_MOD_CTRL); };
    const struct {
        const char* erase;
        const char* key;
        std::function<void(PtyTerminal&)> press;
    } cases[] = {
        {"^H", "Backspace (DEL)", backspace},
        {"^H", "Ctrl-H", ctrl_h},
        {"^?", "Backspace (DEL)", backspace},
        {"^?", "Ctrl-H", ctrl_h},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stty erase ") + c.erase + ", " + c.key);
        auto terminal = start_after_stty(std::string("erase '") + c.erase + "'");
        terminal->type_text("19x");
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5) == prompt + "19x"; }))
            << terminal->screen_dump();
        c.press(*terminal);
        expect_1998_after_typing_98(*terminal);
    }
}

TEST(KeyReading, RepliesInEightBitFormTypeNothing)
{
    // A terminal set to send C1 controls in 8-bit form answers so, in its
    // character set: as C2 and the control in UTF-8, or the byte alone.
    const std::vector<std::string> utf8 = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    const std::vector<std::string> latin1 = {"TERM=xterm-256color", "LANG=fr_FR.ISO-8859-1"};
    const struct {
        const char* label;
        std::vector<std::string> environment;
        TerminalCharacters characters;
        std::string reply;
    } cases[] = {
        {"OSC ended by ST, UTF-8", utf8, TerminalCharacters::Utf8,
         "\xc2\x9d"
         "11;rgb:0000/0000/0000\xc2\x9c"},
        {"OSC ended by 9Ch", utf8, TerminalCharacters::Utf8,
         "\x9d"
         "11;rgb:0000/0000/0000\x9c"},
        {"CSI as 9Bh", utf8, TerminalCharacters::Utf8,
         "\x9b"
         "24;80R"},
        {"CSI as C2 9Bh", utf8, TerminalCharacters::Utf8,
         "\xc2\x9b"
         "24;80R"},
        {"OSC in ISO-8859-1", latin1, TerminalCharacters::Latin1,
         "\x9d"
         "11;rgb:0000/0000/0000\x9c"},
        {"CSI in ISO-8859-1", latin1, TerminalCharacters::Latin1,
         "\x9b"
         "24;80R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PtyOptions options;
        options.environment = c.environment;
        options.characters = c.characters;
        auto terminal =
            at_the_prompt(std::make_unique<PtyTerminal>(QUADRIX_PROGRAM, std::vector<std::string>{}, options));
        terminal->type_text("19");
        terminal->send_raw(c.reply);
        expect_1998_after_typing_98(*terminal);
    }
}

}  // namespace
