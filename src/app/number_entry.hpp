#pragma once

// The number entry: the prompt, one edited line, its conversion, and the
// prompt again until the line is one 16-bit number.

#include <cstdint>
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
    void show(const LineChange& change, const EntryLine& line, EntryView& view);

    Program& m_program;
};

}  // namespace quadrix::app
