#pragma once

// Faults of the processor and of the numeric unit on POSIX. On Linux they
// arrive as SIGFPE; the handler tells them apart by the signal's code and,
// for the x87 register stack, by its status word. A SIGFPE that another
// process sent is no fault of ours. A SIGSEGV at the end of the stack is
// the stack overflowing; any other goes on to the handler found before.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cpu/fault_core.hpp"
#include "platform/numeric_fault.hpp"

namespace quadrix::posix {

// Takes over SIGFPE and SIGSEGV, keeping the handlers found before;
// calling it again only changes the handler and the overflow's end.
void install_numeric_fault_handler(platform::NumericFaultHandler handler,
                                   const platform::StackOverflowEnd& overflow = {});
// Puts back the handlers found before the first install.
void restore_numeric_fault_handler();
// Leaves the handlers installed with no handler to report to: each then
// hands its signal to the one found before, as if that had been put back,
// without the two calls that put it back.
void disarm_numeric_fault_handler();

}  // namespace quadrix::posix
