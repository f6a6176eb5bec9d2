#include "windows/console_keys.hpp"

#include "platform/key_model.hpp"
#include "terminal/cp437.hpp"

namespace quadrix::windows {

namespace {

using platform::KeyPress;
using platform::Modifier;
using platform::NamedKey;
using platform::with_modifiers;

// The virtual-key codes of the keys with a meaning of their own.
namespace vk {
constexpr std::uint16_t cancel = 0x03;  // Ctrl-Break
constexpr std::uint16_t back = 0x08;
constexpr std::uint16_t tab = 0x09;
constexpr std::uint16_t enter = 0x0D;
constexpr std::uint16_t shift = 0x10;
constexpr std::uint16_t control = 0x11;
constexpr std::uint16_t menu = 0x12;  // Alt
constexpr std::uint16_t pause = 0x13;
constexpr std::uint16_t capital = 0x14;
constexpr std::uint16_t escape = 0x1B;
constexpr std::uint16_t space = 0x20;
constexpr std::uint16_t snapshot = 0x2C;  // Print Screen
constexpr std::uint16_t left_windows = 0x5B;
constexpr std::uint16_t applications = 0x5D;
constexpr std::uint16_t numpad0 = 0x60;
constexpr std::uint16_t divide = 0x6F;
constexpr std::uint16_t f1 = 0x70;
constexpr std::uint16_t f12 = 0x7B;
constexpr std::uint16_t num_lock = 0x90;
constexpr std::uint16_t scroll_lock = 0x91;
constexpr std::uint16_t oem_minus = 0xBD;
}  // namespace vk

constexpr std::uint8_t esc = 0x1B;

std::optional<NamedKey> named_key_of(std::uint16_t virtual_key)
{
    switch (virtual_key) {
    case 0x21:
        return NamedKey::PageUp;
    case 0x22:
        return NamedKey::PageDown;
    case 0x23:
        return NamedKey::End;
    case 0x24:
        return NamedKey::Home;
    case 0x25:
        return NamedKey::Left;
    case 0x26:
        return NamedKey::Up;
    case 0x27:
        return NamedKey::Right;
    case 0x28:
        return NamedKey::Down;
    case 0x2D:
        return NamedKey::Insert;
    case 0x2E:
        return NamedKey::Delete;
    case vk::snapshot:
        return NamedKey::PrintScreen;
    case vk::cancel:
        return NamedKey::Break;
    default:
        break;
    }
    if (virtual_key >= vk::f1 && virtual_key <= vk::f12) {
        return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (virtual_key - vk::f1));
    }
    return std::nullopt;
}

bool is_modifier_alone(std::uint16_t virtual_key)
{
    switch (virtual_key) {
    case vk::shift:
    case vk::control:
    case vk::menu:
    case vk::pause:
    case vk::capital:
    case vk::num_lock:
    case vk::scroll_lock:
    case vk::left_windows:
    case vk::left_windows + 1:
    case vk::applications:
    case 0xA0:  // the left and right Shift, Ctrl and Alt
    case 0xA1:
    case 0xA2:
    case 0xA3:
    case 0xA4:
    case 0xA5:
        return true;
    default:
        return false;
    }
}

Modifier modifiers_of(std::uint32_t state)
{
    Modifier modifiers = Modifier::None;
    if ((state & control_keys::shift) != 0) {
        modifiers = modifiers | Modifier::Shift;
    }
    if ((state & (control_keys::left_alt | control_keys::right_alt)) != 0) {
        modifiers = modifiers | Modifier::Alt;
    }
    if ((state & (control_keys::left_ctrl | control_keys::right_ctrl)) != 0) {
        modifiers = modifiers | Modifier::Ctrl;
    }
    return modifiers;
}

// The key's own character without Shift, for a layout that typed none.
std::optional<char16_t> unshifted_of(std::uint16_t virtual_key)
{
    if (virtual_key >= '0' && virtual_key <= '9') {
        return static_cast<char16_t>(virtual_key);
    }
    if (virtual_key >= 'A' && virtual_key <= 'Z') {
        return static_cast<char16_t>(virtual_key - 'A' + 'a');
    }
    if (virtual_key == vk::space) {
        return u' ';
    }
    if (virtual_key == vk::oem_minus) {
        return u'-';
    }
    return std::nullopt;
}

// Ctrl with a key: Ctrl-Space is the 00h a terminal sends for it.
std::optional<std::uint8_t> control_code_of(char16_t code)
{
    return code == u' ' ? std::optional<std::uint8_t>(0x00) : platform::control_code_of(code);
}

std::optional<KeyPress> typed(char16_t character)
{
    if (auto byte = platform::cp437_from_unicode(character)) {
        return KeyPress::character(*byte);
    }
    return std::nullopt;
}

bool is_keypad(const ConsoleKeyEvent& event)
{
    return event.virtual_key >= vk::numpad0 && event.virtual_key <= vk::divide;
}

}  // namespace

std::optional<KeyPress> key_of(const ConsoleKeyEvent& event)
{
    const std::uint16_t key = event.virtual_key;
    const char16_t character = event.character;
    if (!event.key_down) {
        // Alt let go after its digits on the keypad: what they numbered.
        return key == vk::menu && character != 0 ? typed(character) : std::nullopt;
    }
    if (is_modifier_alone(key)) {
        return std::nullopt;
    }
    const Modifier modifiers = modifiers_of(event.control_keys);
    const bool alt = has(modifiers, Modifier::Alt);
    const bool ctrl = has(modifiers, Modifier::Ctrl);
    if (auto named = named_key_of(key)) {
        return with_modifiers(KeyPress::named(*named), modifiers);
    }
    switch (key) {
    case vk::enter:  // Ctrl-Enter types a line feed here; on a terminal it is Enter
        return with_modifiers(KeyPress::character(0x0D), modifiers);
    case vk::back:  // Ctrl-Backspace types 7Fh here
        return with_modifiers(KeyPress::character(0x08), modifiers);
    case vk::escape:
        return with_modifiers(KeyPress::character(esc), modifiers);
    case vk::tab:
        return platform::tab_with(modifiers);
    default:
        break;
    }
    if (is_keypad(event)) {
        // Alt held with the keypad's digits numbers a character, which
        // comes when Alt is let go; otherwise the keypad types what its keys
        // show, whatever the modifiers.
        return character != 0 ? typed(character) : std::nullopt;
    }
    if (ctrl && alt && character >= 0x20) {
        return typed(character);  // AltGr, which is Ctrl and Alt, types a character
    }
    if (ctrl) {
        if (character != 0 && character < 0x20) {
            return with_modifiers(KeyPress::character(static_cast<std::uint8_t>(character)), modifiers);
        }
        const std::optional<char16_t> own = unshifted_of(key);
        if (const auto control = own ? control_code_of(*own) : std::nullopt) {
            return with_modifiers(KeyPress::character(*control), modifiers);
        }
        if (own) {
            return typed(*own);  // Ctrl-1 has no control code: the key alone
        }
    }
    const char16_t shown = character != 0 ? character : unshifted_of(key).value_or(0);
    if (shown == 0) {
        return std::nullopt;
    }
    if (alt) {
        if (auto key = platform::alt_with(shown)) {
            return key;
        }
    }
    return typed(shown);
}

}  // namespace quadrix::windows
