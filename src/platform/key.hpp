#pragma once

// A key press: either a character code (0-255, control codes included) or a
// named key with its modifiers, never both.

#include <cstdint>

namespace quadrix::platform {

enum class NamedKey : std::uint8_t {
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Tab,  // only ever with Shift: a plain Tab is the character 09h
    Break,
    PrintScreen,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    // Alt held with a character key, Enter, Tab, Backspace and Esc among them;
    // the character is in KeyPress::code().
    AltCharacter,
};

enum class Modifier : std::uint8_t { None = 0, Shift = 1, Alt = 2, Ctrl = 4 };

constexpr Modifier operator|(Modifier a, Modifier b)
{
    return static_cast<Modifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr bool has(Modifier set, Modifier one)
{
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(one)) != 0;
}

class KeyPress {
public:
    static constexpr KeyPress character(std::uint8_t code)
    {
        return KeyPress(Kind::Character, code, NamedKey::Up, Modifier::None);
    }
    static constexpr KeyPress named(NamedKey key, Modifier modifiers = Modifier::None)
    {
        return KeyPress(Kind::Named, 0, key, modifiers);
    }
    // Alt with a character key: the character is the unshifted key's ASCII code,
    // 0Dh for Enter, 09h Tab, 08h Backspace, 1Bh Esc.
    static constexpr KeyPress alt(std::uint8_t code)
    {
        return KeyPress(Kind::Named, code, NamedKey::AltCharacter, Modifier::Alt);
    }

    constexpr bool is_character() const { return m_kind == Kind::Character; }
    constexpr std::uint8_t code() const { return m_code; }  // the character, or Alt's character
    constexpr NamedKey key() const { return m_key; }
    constexpr Modifier modifiers() const { return m_modifiers; }

    friend constexpr bool operator==(const KeyPress&, const KeyPress&) = default;

private:
    enum class Kind : std::uint8_t { Character, Named };
    constexpr KeyPress(Kind kind, std::uint8_t code, NamedKey key, Modifier modifiers)
        : m_kind(kind), m_code(code), m_key(key), m_modifiers(modifiers)
    {}
    Kind m_kind;
    std::uint8_t m_code;
    NamedKey m_key;
    Modifier m_modifiers;
};

}  // namespace quadrix::platform
