#pragma once

// What a console key event stands for, as the same key press the terminal
// decoder gives for what a terminal sends for that key. It takes the fields
// of a KEY_EVENT_RECORD as plain numbers, so that it has no system header
// and its tests run everywhere.

#include <cstdint>
#include <optional>

#include "platform/key.hpp"

namespace quadrix::windows {

// The console's dwControlKeyState bits that matter here.
namespace control_keys {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t enhanced = 0x0100;
}  // namespace control_keys

struct ConsoleKeyEvent {
    bool key_down = true;
    std::uint16_t virtual_key = 0;
    char16_t character = 0;  // the UTF-16 unit the layout typed; 0 for none
    std::uint32_t control_keys = 0;
};

// The key press of an event; nothing for a modifier key alone, a key
// released, and a character the code page lacks. Alt released with a
// character is the end of an Alt-number entry on the keypad: that character.
std::optional<platform::KeyPress> key_of(const ConsoleKeyEvent& event);

}  // namespace quadrix::windows
