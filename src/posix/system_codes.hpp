#pragma once

// What the system's numbers mean to the upper layers: a failed write's errno
// as the device failure of a byte of standard output, a SIGFPE's code as the
// numeric fault.

#include <cstdint>

#include "platform/numeric_fault.hpp"
#include "platform/platform.hpp"

namespace quadrix::posix {

// A failed write's errno (not 0) as its failure. Any errno not listed is a
// Device I/O error.
platform::OutputFailure output_failure_of(int error);

// Whether a SIGFPE with this code was sent (kill, sigqueue) rather than
// raised by an instruction.
bool sent_by_a_process(int signal_code);

// The fault a SIGFPE code and x87 status word stand for.
platform::NumericFault numeric_fault_of(int signal_code, std::uint16_t x87_status);

}  // namespace quadrix::posix
