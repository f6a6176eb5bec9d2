#pragma once

// The PC keyboard's rules for keys held with Ctrl, Alt and Shift, as every
// machine's keys must follow them, whatever the keys come as (a terminal's
// bytes, a console's key events).

#include <cstdint>
#include <optional>

#include "platform/key.hpp"

namespace quadrix::platform {

// Ctrl with the key of a character: @, the capitals and [ \ ] ^ _ (40h-5Fh)
// and the small letters give 00h-1Fh; 2, 6 and - give 00h, 1Eh and 1Fh, as
// Ctrl-@, Ctrl-^ and Ctrl-_ do. Nothing for any other key: Ctrl adds nothing
// to it.
std::optional<std::uint8_t> control_code_of(char32_t code);

// Backspace, Tab, Enter and Esc: the keys that type a control code of their
// own, and with Alt a key that types nothing.
constexpr bool is_control_key(std::uint8_t code)
{
    return code == 0x08 || code == 0x09 || code == 0x0D || code == 0x1B;
}

// A key held with modifiers. A named key takes them all. A control key held
// with Alt is Alt with it; any other character key keeps its character and
// drops them, as the keypad's keys type what they show.
KeyPress with_modifiers(KeyPress key, Modifier modifiers);

// A character typed with Alt: Alt with it for printable ASCII; nothing for
// any other, which Alt leaves as it is.
std::optional<KeyPress> alt_with(char32_t code);

// The Tab key held with modifiers: with Shift, the named key Shift-Tab with
// all of them; otherwise the control key 09h.
KeyPress tab_with(Modifier modifiers);

}  // namespace quadrix::platform
