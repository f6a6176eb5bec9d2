/*
 * Range checks and small tables map a key and its modifiers to a control code or key press; no
 * state is kept.
 */
#include "platform/key_model.hpp"

namespace quadrix::platform {

std::optional<std::uint8_t> control_code_of(char32_t code)
{
    if (code >= 0x40 && code <= 0x5F) {
        return static_cast<std::uint8_t>(code - 0x40);
    }
    // Subtracting 60h makes a (61h) give 01h, the same as A (41h) above.
    if (code >= U'a' && code <= U'z') {
        return static_cast<std::uint8_t>(code - 0x60);
    }
    switch (code) {
    case U'2':
        return 0x00;
    case U'6':
        return 0x1E;
    case U'-':
        return 0x1F;
    default:
        return std::nullopt;
    }
}

KeyPress with_modifiers(KeyPress key, Modifier modifiers)
{
    if (key.is_character()) {
        return has(modifiers, Modifier::Alt) && is_control_key(key.code()) ? KeyPress::alt(key.code()) : key;
    }
    // Modifiers the key already carries stay set.
    return KeyPress::named(key.key(), key.modifiers() | modifiers);
}

std::optional<KeyPress> alt_with(char32_t code)
{
    // The bounds also keep the cast to eight bits lossless.
    if (code >= 0x20 && code < 0x7F) {
        return KeyPress::alt(static_cast<std::uint8_t>(code));
    }
    return std::nullopt;
}

KeyPress tab_with(Modifier modifiers)
{
    // Shift is tested first because with_modifiers would drop it from the character 09h.
    if (has(modifiers, Modifier::Shift)) {
        return KeyPress::named(NamedKey::Tab, modifiers);
    }
    return with_modifiers(KeyPress::character(0x09), modifiers);
}

}  // namespace quadrix::platform
