#pragma once

// Faults of the processor and of the numeric unit, as the run-time frame
// sees them; each realisation tells them apart in its own way.

#include <cstdint>

namespace quadrix::platform {

enum class NumericFault : std::uint8_t {
    IntegerDivide,
    IntegerOverflow,
    DivideByZero,
    Overflow,
    InvalidOperation,
    Denormal,
    StackFault,
    Other,
    StackOverflow,  // not of the numeric unit, but handled the same way
};

// The handler never returns: it ends the run. It runs as ordinary code on
// the main stack, out of signal context.
using NumericFaultHandler = void (*)(NumericFault);

}  // namespace quadrix::platform
