#pragma once

// Faults of the processor and of the numeric unit, as the run-time frame
// sees them. On Linux they arrive as SIGFPE; the handler tells them apart by
// the signal's code and, for the x87 register stack, by its status word. A
// SIGFPE that another process sent is no fault of ours. A SIGSEGV at the
// end of the stack is the stack overflowing; any other goes on to the
// handler found before.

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

// The handler never returns: it ends the run.
using NumericFaultHandler = void (*)(NumericFault);

// Takes over SIGFPE and SIGSEGV, keeping the handlers found before;
// calling it again only changes the handler.
void install_numeric_fault_handler(NumericFaultHandler handler);
// Puts back the handlers found before the first install.
void restore_numeric_fault_handler();

// Whether a SIGFPE with this code was sent (kill, sigqueue) rather than
// raised by an instruction.
bool sent_by_a_process(int signal_code);

// The fault a SIGFPE code and x87 status word stand for.
NumericFault classify_numeric_fault(int signal_code, std::uint16_t x87_status);

}  // namespace quadrix::platform
