#pragma once

// The number entry: the prompt, one edited line, its conversion, and the
// prompt again until the line is one 16-bit number.

#include <cstdint>
#include <string>

#include "app/program.hpp"

namespace quadrix::app {

class NumberEntry {
public:
    explicit NumberEntry(Program& program) : m_program(program) {}

    std::int16_t InputInteger(console::Text prompt);
    std::string ReadEntryLine();

private:
    platform::KeyPress next_key();

    Program& m_program;
};

}  // namespace quadrix::app
