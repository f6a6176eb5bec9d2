// The console's key events give the key presses that the terminal decoder
// gives for the bytes a terminal sends for the same keys.

#include "windows/console_keys.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/key_decoder.hpp"

namespace quadrix::platform {
// Readable failures: the key decoder's tests define it.
void PrintTo(const KeyPress& key, std::ostream* out);
}  // namespace quadrix::platform

namespace {

using quadrix::platform::KeyDecoder;
using quadrix::platform::KeyPress;
using quadrix::platform::NamedKey;
using quadrix::windows::ConsoleKeyEvent;
using quadrix::windows::key_of;
namespace state = quadrix::windows::control_keys;

constexpr std::uint32_t shift = state::shift;
constexpr std::uint32_t ctrl = state::left_ctrl;
constexpr std::uint32_t alt = state::left_alt;
constexpr std::uint32_t altgr = state::right_alt | state::left_ctrl;  // as Windows reports AltGr
constexpr std::uint32_t enhanced = state::enhanced;

// What the terminal decoder makes of a whole key's bytes, the wait after a
// lone Esc included.
std::optional<KeyPress> decoded(std::string_view bytes)
{
    KeyDecoder decoder;
    decoder.push({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    std::optional<KeyPress> key = decoder.next();
    if (!key && decoder.pending()) {
        key = decoder.expire();
    }
    EXPECT_FALSE(decoder.next()) << "more than one key in the bytes";
    return key;
}

struct SameKeyCase {
    const char* label;
    ConsoleKeyEvent event;
    std::string_view terminal_bytes;  // what xterm or libvterm sends for the key
};

// clang-format off
const std::vector<SameKeyCase> same_key_cases = {
    // The editing keys, alone and with the modifiers the editor tells apart.
    {"Left", {true, 0x25, 0, enhanced}, "\x1b[D"},
    {"Right", {true, 0x27, 0, enhanced}, "\x1b[C"},
    {"Up", {true, 0x26, 0, enhanced}, "\x1b[A"},
    {"Down", {true, 0x28, 0, enhanced}, "\x1b[B"},
    {"Home", {true, 0x24, 0, enhanced}, "\x1b[H"},
    {"End", {true, 0x23, 0, enhanced}, "\x1b[F"},
    {"PageUp", {true, 0x21, 0, enhanced}, "\x1b[5~"},
    {"PageDown", {true, 0x22, 0, enhanced}, "\x1b[6~"},
    {"Insert", {true, 0x2D, 0, enhanced}, "\x1b[2~"},
    {"Delete", {true, 0x2E, 0, enhanced}, "\x1b[3~"},
    {"CtrlLeft", {true, 0x25, 0, ctrl | enhanced}, "\x1b[1;5D"},
    {"CtrlRight", {true, 0x27, 0, ctrl | enhanced}, "\x1b[1;5C"},
    {"CtrlEnd", {true, 0x23, 0, ctrl | enhanced}, "\x1b[1;5F"},
    {"CtrlHome", {true, 0x24, 0, ctrl | enhanced}, "\x1b[1;5H"},
    {"ShiftUp", {true, 0x26, 0, shift | enhanced}, "\x1b[1;2A"},
    {"AltDelete", {true, 0x2E, 0, alt | enhanced}, "\x1b[3;3~"},
    // The keypad's cursor keys with Num Lock off are the same keys.
    {"KeypadLeft", {true, 0x25, 0, 0}, "\x1b[D"},
    // Function keys.
    {"F1", {true, 0x70, 0, 0}, "\x1bOP"},
    {"F5", {true, 0x74, 0, 0}, "\x1b[15~"},
    {"F12", {true, 0x7B, 0, 0}, "\x1b[24~"},
    {"ShiftF5", {true, 0x74, 0, shift}, "\x1b[15;2~"},
    {"CtrlF1", {true, 0x70, 0, ctrl}, "\x1b[1;5P"},
    {"AltF10", {true, 0x79, 0, alt}, "\x1b[21;3~"},
    // Keys that type a control code, whatever the console puts in the
    // character: Ctrl-Enter types a line feed and Ctrl-Backspace 7Fh there.
    {"Enter", {true, 0x0D, u'\r', 0}, "\r"},
    {"CtrlEnter", {true, 0x0D, u'\n', ctrl}, "\x1b[13;5u"},
    {"KeypadEnter", {true, 0x0D, u'\r', enhanced}, "\r"},
    {"Backspace", {true, 0x08, 0x08, 0}, "\x7f"},
    {"CtrlBackspace", {true, 0x08, 0x7F, ctrl}, "\x08"},
    {"Tab", {true, 0x09, u'\t', 0}, "\t"},
    {"ShiftTab", {true, 0x09, 0, shift}, "\x1b[Z"},
    {"Esc", {true, 0x1B, 0x1B, 0}, "\x1b"},
    // Alt with them types nothing.
    {"AltEnter", {true, 0x0D, u'\r', alt}, "\x1b\r"},
    {"AltBackspace", {true, 0x08, 0x08, alt}, "\x1b\x7f"},
    {"AltTab", {true, 0x09, u'\t', alt}, "\x1b\t"},
    {"AltEsc", {true, 0x1B, 0x1B, alt}, "\x1b\x1b"},
    // Ctrl with a letter: the console types the control code, or none with
    // Alt also held.
    {"CtrlA", {true, 'A', 0x01, ctrl}, "\x01"},
    {"CtrlC", {true, 'C', 0x03, ctrl}, "\x03"},
    {"CtrlShiftC", {true, 'C', 0x03, ctrl | shift}, "\x03"},
    {"CtrlT", {true, 'T', 0x14, ctrl}, "\x14"},
    {"CtrlRightBracket", {true, 0xDD, 0x1D, ctrl}, "\x1d"},
    {"CtrlAltA", {true, 'A', 0, ctrl | alt}, "\x1b[97;7u"},
    {"CtrlAltM", {true, 'M', 0, ctrl | alt}, "\x1b[27;7;109~"},  // Alt-Enter
    // Ctrl with digits and signs: the PC's codes, the key alone without one.
    {"Ctrl2", {true, '2', 0, ctrl}, std::string_view("\x00", 1)},
    {"CtrlSpace", {true, 0x20, 0, ctrl}, std::string_view("\x00", 1)},
    {"Ctrl6", {true, '6', 0x1E, ctrl | shift}, "\x1e"},
    {"CtrlMinus", {true, 0xBD, 0x1F, ctrl | shift}, "\x1f"},
    {"Ctrl1", {true, '1', 0, ctrl}, "\x1b[49;5u"},
    // Alt with a character key.
    {"AltX", {true, 'X', u'x', alt}, "\x1bx"},
    {"AltShiftX", {true, 'X', u'X', alt | shift}, "\x1bX"},
    {"AltDigit", {true, '5', u'5', alt}, "\x1b" "5"},
    {"AltWithoutCharacter", {true, 'Q', 0, alt}, "\x1bq"},
    {"AltEAcute", {true, 0xC0, u'\u00e9', alt}, "\x1b[233;3u"},  // no ASCII: the character
    // Characters, through the code page.
    {"Letter", {true, 'A', u'a', 0}, "a"},
    {"Capital", {true, 'A', u'A', shift}, "A"},
    {"Space", {true, 0x20, u' ', 0}, " "},
    {"EAcute", {true, 0x32, u'\u00e9', 0}, "\xc3\xa9"},
    {"AltGrAt", {true, '0', u'@', altgr}, "@"},
    // The keypad with Num Lock on types what its keys show.
    {"KeypadFive", {true, 0x65, u'5', 0}, "5"},
    {"KeypadStar", {true, 0x6A, u'*', 0}, "*"},
    {"KeypadDivide", {true, 0x6F, u'/', enhanced}, "/"},
};
// clang-format on

class SameKeyAsTheTerminal : public testing::TestWithParam<SameKeyCase> {};

TEST_P(SameKeyAsTheTerminal, GivesTheDecodersKeyPress)
{
    const SameKeyCase& key = GetParam();
    const std::optional<KeyPress> want = decoded(key.terminal_bytes);
    ASSERT_TRUE(want) << "the decoder gives no key for the bytes";
    EXPECT_EQ(key_of(key.event), want);
}

INSTANTIATE_TEST_SUITE_P(ConsoleKeys, SameKeyAsTheTerminal, testing::ValuesIn(same_key_cases),
                         [](const testing::TestParamInfo<SameKeyCase>& info) { return std::string(info.param.label); });

struct NoKeyCase {
    const char* label;
    ConsoleKeyEvent event;
};

// Events that must type nothing: a stray key here would land in the line.
const std::vector<NoKeyCase> no_key_cases = {
    {"ShiftAlone", {true, 0x10, 0, shift}},
    {"CtrlAlone", {true, 0x11, 0, ctrl}},
    {"AltAlone", {true, 0x12, 0, alt}},
    {"CapsLock", {true, 0x14, 0, 0}},
    {"NumLock", {true, 0x90, 0, enhanced}},
    {"WindowsKey", {true, 0x5B, 0, enhanced}},
    {"LetterReleased", {false, 'A', u'a', 0}},
    {"EnterReleased", {false, 0x0D, u'\r', 0}},
    {"AltReleasedAlone", {false, 0x12, 0, 0}},
    {"AltNumberDigit", {true, 0x61, 0, alt}},  // part of an Alt-number entry
    {"NotInTheCodePage", {true, 'E', u'\u20ac', altgr}},
    {"UnknownKeyWithNothing", {true, 0xFF, 0, 0}},
};

class NoKeyPress : public testing::TestWithParam<NoKeyCase> {};

TEST_P(NoKeyPress, GivesNoKey) { EXPECT_EQ(key_of(GetParam().event), std::nullopt); }

INSTANTIATE_TEST_SUITE_P(ConsoleKeys, NoKeyPress, testing::ValuesIn(no_key_cases),
                         [](const testing::TestParamInfo<NoKeyCase>& info) { return std::string(info.param.label); });

TEST(ConsoleKeys, AnAltNumberEntryGivesItsCharacterWhenAltIsLetGo)
{
    // Alt-130 on the keypad: 82h, é.
    EXPECT_EQ(key_of({false, 0x12, u'\u00e9', 0}), KeyPress::character(0x82));
}

TEST(ConsoleKeys, CtrlBreakIsTheBreakKey)
{
    EXPECT_EQ(key_of({true, 0x03, 0, ctrl | enhanced}),
              KeyPress::named(NamedKey::Break, quadrix::platform::Modifier::Ctrl));
}

}  // namespace
