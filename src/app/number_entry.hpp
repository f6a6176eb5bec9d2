#pragma once

// The number entry: the prompt, one edited line, its conversion, and the
// prompt again until the line is one 16-bit number.

#include <cstdint>
#include <optional>
#include <string>

#include "app/program.hpp"

namespace quadrix::app {

struct EntryLine;
struct LineChange;
class EntryView;

class NumberEntry {
public:
    explicit NumberEntry(Program& program) : m_program(program) {}

    std::int16_t InputInteger(console::Text prompt);
    std::string ReadEntryLine();

private:
    platform::KeyPress next_key();
    bool key_waiting();
    // The character of `first` and those typed ahead after it, at most 16.
    std::string collect_batch(const platform::KeyPress& first);
    void show(const LineChange& change, const EntryLine& line, EntryView& view);

    Program& m_program;
    // A key read while collecting a batch that is not a character: it is
    // the next key.
    std::optional<platform::KeyPress> m_held;
    // The last byte of redirected input was CR, whose LF is no line end.
    bool m_after_carriage_return = false;
};

}  // namespace quadrix::app
