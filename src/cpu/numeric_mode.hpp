#pragma once

// The numeric unit's mode for the run. On x86-64 this is the x87 control
// word; a machine without one has nothing to set (the software backend
// rounds by itself and raises no faults).

namespace quadrix::platform {

// 64-bit significand precision, round to nearest even, every fault masked.
void set_extended_numeric_mode();

// The same, with faults raised for invalid operation, denormal operand,
// division by zero and overflow; never for underflow or an inexact result.
void set_program_numeric_mode();

}  // namespace quadrix::platform
