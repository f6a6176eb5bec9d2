#pragma once

// Processor and numeric faults on Windows, through a vectored exception
// handler: the fault goes to the handler, out of exception context; a stack
// overflow gives the console back (give_back, may be null), writes the
// report's fixed bytes to standard output and ends with status 255.

#include <cstddef>
#include <string_view>

#include "platform/numeric_fault.hpp"

namespace quadrix::windows {

inline constexpr std::size_t stack_overflow_report_capacity = 128;

// Calling it again only changes the handler and the overflow's end.
void install_fault_handler(platform::NumericFaultHandler handler, void (*give_back)(), std::string_view report);
void restore_fault_handler();

}  // namespace quadrix::windows
