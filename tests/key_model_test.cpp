// The PC keyboard's rules for modified keys, which the terminal decoder and
// the console's key events both follow.

#include "platform/key_model.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace quadrix::platform {
// Readable failures: the key decoder's tests define it.
void PrintTo(const KeyPress& key, std::ostream* out);
}  // namespace quadrix::platform

namespace {

using quadrix::platform::KeyPress;
using quadrix::platform::Modifier;
using quadrix::platform::NamedKey;

// Checks control_code_of row by row. From @ to _ the code is the key's low five bits, so A, 41h,
// gives 01h and _, 5Fh, gives 1Fh. Small letters give the same codes as capitals, while 2, 6 and -
// give those of @, ^ and _.
TEST(KeyModel, CtrlGivesThePcsControlCodes)
{
    const struct {
        char32_t key;
        // An empty value means no control code, which is not the same as code 0: @ and 2 must give
        // a real 0x00, and 1 must give nothing.
        std::optional<std::uint8_t> code;
    } cases[] = {
        {U'@', 0x00},
        {U'A', 0x01},
        {U'Z', 0x1A},
        {U'[', 0x1B},
        {U'\\', 0x1C},
        {U']', 0x1D},
        {U'^', 0x1E},
        {U'_', 0x1F},
        {U'a', 0x01},
        {U'm', 0x0D},
        {U'z', 0x1A},
        {U'2', 0x00},
        {U'6', 0x1E},
        {U'-', 0x1F},
        {U'?', std::nullopt},
        {U'`', std::nullopt},
        {U'{', std::nullopt},
        {U'1', std::nullopt},
        {U' ', std::nullopt},
        {U'\u00e9', std::nullopt},
        {U'\u0141', std::nullopt},  // 41h in its low byte
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<unsigned>(test.key));
        EXPECT_EQ(quadrix::platform::control_code_of(test.key), test.code);
    }
}

// Alt turns only the characters 08h, 09h, 0Dh and 1Bh into Alt keys here; 01h and the digit 5 come
// back unchanged. A named key adds the new modifiers to those it already has.
TEST(KeyModel, ModifiersGoWhereThePcHasRoomForThem)
{
    using quadrix::platform::alt_with;
    using quadrix::platform::tab_with;
    using quadrix::platform::with_modifiers;
    const Modifier ctrl_alt = Modifier::Ctrl | Modifier::Alt;
    // Each got is worked out while the table is built, before the loop runs. For alt_with,
    // value_or turns an empty result into character 0, which differs from the wanted key, so the
    // row fails instead of throwing.
    const struct {
        const char* name;
        KeyPress got;
        KeyPress want;
    } cases[] = {
        {"Alt with Backspace", with_modifiers(KeyPress::character(0x08), Modifier::Alt), KeyPress::alt(0x08)},
        {"Alt with Tab", with_modifiers(KeyPress::character(0x09), Modifier::Alt), KeyPress::alt(0x09)},
        {"Ctrl and Alt with Enter", with_modifiers(KeyPress::character(0x0D), ctrl_alt), KeyPress::alt(0x0D)},
        {"Alt with Esc", with_modifiers(KeyPress::character(0x1B), Modifier::Alt), KeyPress::alt(0x1B)},
        {"Ctrl with Enter", with_modifiers(KeyPress::character(0x0D), Modifier::Ctrl), KeyPress::character(0x0D)},
        {"Alt with another control code", with_modifiers(KeyPress::character(0x01), Modifier::Alt),
         KeyPress::character(0x01)},
        {"Alt with the keypad's 5", with_modifiers(KeyPress::character('5'), Modifier::Alt), KeyPress::character('5')},
        {"a named key takes them all", with_modifiers(KeyPress::named(NamedKey::F3, Modifier::Shift), ctrl_alt),
         KeyPress::named(NamedKey::F3, Modifier::Shift | Modifier::Ctrl | Modifier::Alt)},
        {"Tab", tab_with(Modifier::None), KeyPress::character(0x09)},
        {"Shift-Tab", tab_with(Modifier::Shift), KeyPress::named(NamedKey::Tab, Modifier::Shift)},
        {"Ctrl-Shift-Tab", tab_with(Modifier::Ctrl | Modifier::Shift),
         KeyPress::named(NamedKey::Tab, Modifier::Ctrl | Modifier::Shift)},
        {"Alt-Tab", tab_with(Modifier::Alt), KeyPress::alt(0x09)},
        {"Alt with a blank", alt_with(U' ').value_or(KeyPress::character(0)), KeyPress::alt(' ')},
        {"Alt with a tilde", alt_with(U'~').value_or(KeyPress::character(0)), KeyPress::alt('~')},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.got, test.want);
    }
    // 1Fh and 7Fh lie just outside the blank and the tilde, the ends of the range tested above.
    // U+0161 has 61h in its low byte, so a key cut to eight bits would wrongly pass as the letter
    // a.
    for (const char32_t key : {U'\x1f', U'\x7f', U'\u00e9', U'\u0161'}) {
        SCOPED_TRACE(static_cast<unsigned>(key));
        EXPECT_EQ(alt_with(key), std::nullopt) << "Alt leaves a key outside printable ASCII as it is";
    }
}

}  // namespace
