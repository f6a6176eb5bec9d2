#pragma once

// What Windows' numbers mean to the upper layers: a failed WriteFile's error
// as the device failure of a byte of standard output, an exception code as
// the numeric fault. Plain numbers, no system header: tested everywhere.

#include <cstdint>
#include <optional>

#include "platform/numeric_fault.hpp"
#include "platform/platform.hpp"

namespace quadrix::windows {

// GetLastError()'s value after a write failed, as the failure and an errno
// whose text tells the user why. Any error not listed is a Device I/O error.
platform::OutputFailure output_failure_of(std::uint32_t windows_error);

// The fault of an exception, with the x87 status word and the MXCSR of its
// context; none for an exception that is no fault of the numeric unit or of
// the stack.
std::optional<platform::NumericFault> numeric_fault_of(std::uint32_t exception_code, std::uint16_t x87_status,
                                                       std::uint32_t mxcsr);

}  // namespace quadrix::windows
