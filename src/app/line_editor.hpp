#pragma once

// The entry line's model: its text, cursor and mode, the commands that edit
// it, and the table that binds keys to them. Commands change only the model;
// drawing it is the entry view's work.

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

// What a key does to the line alone: the commands of the model.
enum class LineCommand : std::uint8_t {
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
    Beep,  // refused: the line stays as it is
    Nothing,
};

// What the entry does with a key.
enum class EntryAction : std::uint8_t {
    Type,          // the key's character goes into the line, with those typed ahead
    Edit,          // the binding's line command
    ToggleLabels,  // the function-key label line on or off; the line stays
    Enter,         // ends the entry
    Break,         // ends the run
};

struct KeyBinding {
    EntryAction action;
    LineCommand command;  // what Edit does; Nothing for the other actions
    bool ends_insert;     // the key switches insert mode off before it acts
};

// What the key does in the line.
KeyBinding bind_key(const platform::KeyPress& key);

// What a command did beyond the line itself: the view draws the line from
// its state alone.
struct LineChange {
    bool beep = false;  // refused: the line stays as it was
};

// Puts the characters in at the cursor, in the line's mode, all or none:
// a batch that would make the line longer than 255 is refused whole.
LineChange type_characters(EntryLine& line, std::string_view characters);

// Carries out a line command.
LineChange apply(EntryLine& line, LineCommand command);

// A word is a run of 0-9, A-Z and a-z; everything else separates words.
bool is_word_character(char c);

}  // namespace quadrix::app
