#pragma once

// The entry line's model: its text, cursor and mode, the commands that edit
// it, and the table that binds keys to them. Commands change only the model
// and say what changed; drawing it is the entry view's work.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key.hpp"

namespace quadrix::app {

struct EntryLine {
    static constexpr std::size_t max_length = 255;

    std::string text;        // bytes of code page 437
    std::size_t cursor = 0;  // 0 .. text.size()
    bool insert = false;     // off: a typed character replaces the one under the cursor
};

enum class EditCommand : std::uint8_t {
    Type,  // the key's character goes into the line
    Enter,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    WordLeft,
    WordRight,
    EraseToEnd,
    EraseLine,
    Tab,
    ToggleInsert,
    ToggleLabels,
    Break,
    Beep,
    Nothing,
};

struct KeyBinding {
    EditCommand command;
    bool ends_insert;  // the key switches insert mode off before it acts
};

// What the key does in the line.
KeyBinding bind_key(const platform::KeyPress& key);

// What a command changed: the text from `from` on (the line was old_length
// long before), and whether it was refused with a beep.
struct LineChange {
    std::size_t from = 0;
    std::size_t old_length = 0;
    bool text_changed = false;
    bool beep = false;
};

// Puts the characters in at the cursor, in the line's mode, all or none:
// a batch that would make the line longer than 255 is refused whole.
LineChange type_characters(EntryLine& line, std::string_view characters);

// Carries out an editing command (not Type, Enter, Break or ToggleLabels,
// which the entry handles itself).
LineChange apply(EntryLine& line, EditCommand command);

// A word is a run of 0-9, A-Z and a-z; everything else separates words.
bool is_word_character(char c);

}  // namespace quadrix::app
