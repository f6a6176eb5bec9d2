#pragma once

// Processor and numeric faults on Windows, through a vectored exception
// handler: the fault goes to the handler, out of exception context; a stack
// overflow gives the console back (give_back, may be null), writes the
// report's fixed bytes to standard output and ends with status 255.

#include <cstddef>
#include <string_view>

#include "cpu/fault_core.hpp"
#include "platform/numeric_fault.hpp"

namespace quadrix::windows {

// Calling it again only changes the handler and the overflow's end.
void install_numeric_fault_handler(platform::NumericFaultHandler handler, const platform::StackOverflowEnd& overflow);
void restore_numeric_fault_handler();

}  // namespace quadrix::windows
