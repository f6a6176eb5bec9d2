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

namespace expected = quadrix::testing::expected;

const std::string prompt = expected::prompt;

// The program started by a shell that first runs stty with `settings`, as a
// user's profile may; it waits for the entry's cursor after the prompt.
std::unique_ptr<PtyTerminal> start_after_stty(const std::string& settings, const PtyOptions& options = {})
{
    const std::string script = "stty " + settings + " && exec '" QUADRIX_PROGRAM "'";
    auto terminal = std::make_unique<PtyTerminal>("/bin/sh", std::vector<std::string>{"-c", script}, options);
    EXPECT_TRUE(terminal->wait_for([&] {
        return terminal->cursor() == ScreenPosition{5, 26} && terminal->cursor_visible();
    })) << terminal->screen_dump();
    return terminal;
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
        terminal->type_text("98");
        ASSERT_TRUE(terminal->wait_for([&] { return terminal->row_text(5).ends_with("98"); }))
            << terminal->screen_dump();
        EXPECT_EQ(terminal->row_text(5), prompt + "1998");
        terminal->press(VTERM_KEY_ENTER);
        EXPECT_EQ(terminal->wait_exit(), 0);
        EXPECT_EQ(terminal->row_text(5), expected::report_1998[4]) << terminal->screen_dump();
    }
}

}  // namespace
