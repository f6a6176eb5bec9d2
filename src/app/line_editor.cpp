/*
 * Decides what a key press means for the entry line and carries out the edits on the line's model.
 * A key goes through bind_key, which looks control codes up in a table, sorts named keys by their
 * modifiers and treats the remaining characters as text. The binding it returns is only a
 * description: the caller switches insert mode off when ends_insert is set, and only then calls
 * type_characters or apply. No state is kept here between keys; everything lives in the EntryLine
 * passed in. Edits leave the cursor within 0 to text.size() and the text within 255 characters,
 * which type_characters and apply assert on entry.
 */
#include "app/line_editor.hpp"

#include <algorithm>
#include <array>
#include <cassert>

namespace quadrix::app {

namespace {

using platform::KeyPress;
using platform::Modifier;
using platform::NamedKey;

constexpr KeyBinding type{EntryAction::Type, LineCommand::Nothing, false};
constexpr KeyBinding enter{EntryAction::Enter, LineCommand::Nothing, true};
constexpr KeyBinding break_key{EntryAction::Break, LineCommand::Nothing, true};
constexpr KeyBinding toggle_labels{EntryAction::ToggleLabels, LineCommand::Nothing, false};
// An Edit like the others, so it passes through apply, which leaves the line alone and reports the
// beep; insert mode stays as it was.
constexpr KeyBinding beep{EntryAction::Edit, LineCommand::Beep, false};
constexpr KeyBinding nothing{EntryAction::Edit, LineCommand::Nothing, false};

// Commands that also end insert mode. With Nothing as the command, as for Ctrl-J, ending insert
// mode is the key's whole effect.
constexpr KeyBinding starred(LineCommand command) { return {EntryAction::Edit, command, true}; }

// Commands that keep the current mode. ToggleInsert has to be one of these: if insert mode were
// cleared first, the toggle would turn it on every time and never off.
constexpr KeyBinding plain(LineCommand command) { return {EntryAction::Edit, command, false}; }

// Control codes 00h-1Fh, each as its Ctrl key.
constexpr std::array<KeyBinding, 32> control_bindings = {
    beep,                              // 00 Ctrl-2
    type,                              // 01 Ctrl-A
    starred(LineCommand::WordLeft),    // 02 Ctrl-B
    break_key,                         // 03 Ctrl-C
    type,                              // 04 Ctrl-D
    starred(LineCommand::EraseToEnd),  // 05 Ctrl-E
    starred(LineCommand::WordRight),   // 06 Ctrl-F
    beep,                              // 07 Ctrl-G
    plain(LineCommand::Backspace),     // 08 Ctrl-H, Backspace
    plain(LineCommand::Tab),           // 09 Ctrl-I, Tab
    starred(LineCommand::Nothing),     // 0A Ctrl-J
    starred(LineCommand::Home),        // 0B Ctrl-K
    beep,                              // 0C Ctrl-L
    enter,                             // 0D Ctrl-M, Enter
    starred(LineCommand::End),         // 0E Ctrl-N
    type,                              // 0F Ctrl-O
    type,                              // 10 Ctrl-P
    type,                              // 11 Ctrl-Q
    plain(LineCommand::ToggleInsert),  // 12 Ctrl-R
    type,                              // 13 Ctrl-S
    toggle_labels,                     // 14 Ctrl-T
    starred(LineCommand::EraseLine),   // 15 Ctrl-U
    type,                              // 16 Ctrl-V
    type,                              // 17 Ctrl-W
    type,                              // 18 Ctrl-X
    type,                              // 19 Ctrl-Y
    type,                              // 1A Ctrl-Z
    starred(LineCommand::EraseLine),   // 1B Esc
    starred(LineCommand::Right),       // 1C Ctrl-\ .
    starred(LineCommand::Left),        // 1D Ctrl-]
    beep,                              // 1E Ctrl-^
    beep,                              // 1F Ctrl-_
};

// Relies on F1 to F12 being consecutive enumerators of NamedKey.
bool is_function_key(NamedKey key) { return key >= NamedKey::F1 && key <= NamedKey::F12; }

KeyBinding bind_alt(std::uint8_t code)
{
    const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    const bool digit = code >= '0' && code <= '9';
    return letter || digit || code == '-' || code == '=' ? beep : nothing;
}

// Named keys held with Ctrl; Shift alone changes none of them.
KeyBinding bind_ctrl(NamedKey key)
{
    switch (key) {
    case NamedKey::Left:
        return starred(LineCommand::WordLeft);
    case NamedKey::Right:
        return starred(LineCommand::WordRight);
    case NamedKey::End:
        return starred(LineCommand::EraseToEnd);
    case NamedKey::Home:
    case NamedKey::PageUp:
    case NamedKey::PageDown:
    case NamedKey::PrintScreen:
        return beep;
    case NamedKey::Break:
        return break_key;
    default:
        // Ctrl with Up, Down, Insert or Delete lands here and does nothing, although the same keys
        // act or beep without Ctrl.
        return is_function_key(key) ? beep : nothing;
    }
}

KeyBinding bind_unmodified(NamedKey key)
{
    switch (key) {
    case NamedKey::Left:
        return starred(LineCommand::Left);
    case NamedKey::Right:
        return starred(LineCommand::Right);
    case NamedKey::Home:
        return starred(LineCommand::Home);
    case NamedKey::End:
        return starred(LineCommand::End);
    case NamedKey::Insert:
        return plain(LineCommand::ToggleInsert);
    case NamedKey::Delete:
        return plain(LineCommand::Delete);
    case NamedKey::Up:
    case NamedKey::Down:
    case NamedKey::PageUp:
    case NamedKey::PageDown:
        return beep;
    case NamedKey::Break:
        return break_key;
    default:
        return nothing;  // F1-F12 alone, and keys without a function
    }
}

// The order of the tests settles combinations: Ctrl is looked at before Alt, so Ctrl-Alt-Left
// moves a word left, while Alt-Left does nothing. Shift matters only for Tab and the function
// keys; Shift-Left falls through to bind_unmodified and moves like Left.
KeyBinding bind_named(const KeyPress& key)
{
    const Modifier modifiers = key.modifiers();
    if (key.key() == NamedKey::AltCharacter) {
        return bind_alt(key.code());
    }
    if (key.key() == NamedKey::Tab) {
        return has(modifiers, Modifier::Shift) && !has(modifiers, Modifier::Ctrl) && !has(modifiers, Modifier::Alt)
                   ? beep
                   : nothing;
    }
    if (has(modifiers, Modifier::Ctrl)) {
        return bind_ctrl(key.key());
    }
    if (has(modifiers, Modifier::Alt)) {
        return is_function_key(key.key()) ? beep : nothing;
    }
    if (has(modifiers, Modifier::Shift) && is_function_key(key.key())) {
        return beep;
    }
    return bind_unmodified(key.key());
}

}  // namespace

KeyBinding bind_key(const KeyPress& key)
{
    if (!key.is_character()) {
        return bind_named(key);
    }
    // The test keeps the index inside the table's 32 entries. Codes from 20h up are typed, 7Fh and
    // the upper half of the code page included.
    return key.code() < 0x20 ? control_bindings[key.code()] : type;
}

// Plain ASCII ranges, independent of locale and of whether char is signed; accented letters of
// code page 437 therefore separate words.
bool is_word_character(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

LineChange type_characters(EntryLine& line, std::string_view characters)
{
    assert(line.cursor <= line.text.size() && line.text.size() <= EntryLine::max_length);
    if (characters.empty()) {
        return {};
    }
    // Replacing lengthens the line only by what runs past its end: 5 characters at cursor 8 of a
    // 10-character line give max(10, 13) = 13, while inserting gives 15. A full line of 255 can
    // thus still be typed over.
    const std::size_t grown = line.insert ? line.text.size() + characters.size()
                                          : std::max(line.text.size(), line.cursor + characters.size());
    // Tested before anything is touched, so a refused batch leaves both text and cursor as they
    // were.
    if (grown > EntryLine::max_length) {
        return {.beep = true};
    }
    if (line.insert) {
        line.text.insert(line.cursor, characters);
    } else {
        // In the example of 5 characters at cursor 8 of 10, 2 are replaced and the other 3 extend
        // the line. At the end of the line the count is 0 and the characters are simply appended.
        line.text.replace(line.cursor, std::min(characters.size(), line.text.size() - line.cursor), characters);
    }
    line.cursor += characters.size();
    return {};
}

namespace {

// Leaves the cursor alone, so the caller must see that it still lies within the shortened text. A
// from beyond the end would throw std::out_of_range.
LineChange erase(EntryLine& line, std::size_t from, std::size_t count)
{
    line.text.erase(from, count);
    return {};
}

// In "ab cd", cursor 4 goes to 3, the start of the word it is in, and cursor 3 goes on to 0. With
// no word before the cursor the result is 0.
std::size_t word_left(const std::string& text, std::size_t cursor)
{
    // The nearest word start before the cursor: a word character whose
    // left neighbour is not one.
    for (std::size_t i = cursor; i-- > 0;) {
        if (is_word_character(text[i]) && (i == 0 || !is_word_character(text[i - 1]))) {
            return i;
        }
    }
    return 0;
}

// Skips the rest of the current word, then the separators after it: in "ab  cd", cursor 1 goes to
// 4. From the last word it runs to the end of the text.
std::size_t word_right(const std::string& text, std::size_t cursor)
{
    std::size_t i = cursor;
    while (i < text.size() && is_word_character(text[i])) {
        ++i;
    }
    while (i < text.size() && !is_word_character(text[i])) {
        ++i;
    }
    return i;
}

}  // namespace

LineChange apply(EntryLine& line, LineCommand command)
{
    assert(line.cursor <= line.text.size() && line.text.size() <= EntryLine::max_length);
    const LineChange unchanged;
    switch (command) {
    case LineCommand::Backspace:
        if (line.text.empty()) {
            return unchanged;
        }
        // At the start of the line there is nothing to the left, so the first character goes
        // instead: "abc" becomes "bc" with the cursor still at 0.
        if (line.cursor == 0) {
            return erase(line, 0, 1);
        }
        // Moved first, so that the cursor names the character to erase and stays in range
        // afterwards.
        --line.cursor;
        return erase(line, line.cursor, 1);
    case LineCommand::Delete:
        if (line.cursor == line.text.size()) {
            return unchanged;
        }
        return erase(line, line.cursor, 1);
    case LineCommand::Left:
        if (line.cursor > 0) {
            --line.cursor;
        }
        return unchanged;
    case LineCommand::Right:
        // Past the last character, Right lengthens the line by a blank; at 255 characters
        // type_characters refuses it with a beep.
        if (line.cursor == line.text.size()) {
            return type_characters(line, " ");
        }
        ++line.cursor;
        return unchanged;
    case LineCommand::Home:
        line.cursor = 0;
        return unchanged;
    case LineCommand::End:
        line.cursor = line.text.size();
        return unchanged;
    case LineCommand::WordLeft:
        line.cursor = word_left(line.text, line.cursor);
        return unchanged;
    case LineCommand::WordRight:
        line.cursor = word_right(line.text, line.cursor);
        return unchanged;
    case LineCommand::EraseToEnd:
        return erase(line, line.cursor, line.text.size() - line.cursor);
    case LineCommand::EraseLine:
        line.cursor = 0;
        return erase(line, 0, line.text.size());
    case LineCommand::Tab:
        // Blanks up to the next multiple of 8: 3 from cursor 5, a full 8 from cursor 8. When
        // replacing, they overwrite the characters they cross. From cursor 248 on, the stop would
        // be 256, so the Tab is refused whole.
        return type_characters(line, std::string(8 - line.cursor % 8, ' '));
    case LineCommand::ToggleInsert:
        line.insert = !line.insert;
        return unchanged;
    case LineCommand::Beep:
        return {.beep = true};
    case LineCommand::Nothing:
        return unchanged;
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return unchanged;
}

}  // namespace quadrix::app
