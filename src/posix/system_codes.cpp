/*
 * Translates what the system reports, an errno or the signal code of an arithmetic fault, into the
 * platform's own kinds of failure, by a table for the first and a switch for the second; no state
 * is kept between calls.
 */
#include "posix/system_codes.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace quadrix::posix {

namespace {

struct ErrnoFailure {
    int error;
    platform::DeviceFailure failure;
};

// Any errno not listed is a Device I/O error.
constexpr std::array<ErrnoFailure, 8> errno_failures = {{
    {ENOSPC, platform::DeviceFailure::NoSpace},
    {EDQUOT, platform::DeviceFailure::NoSpace},
    {EIO, platform::DeviceFailure::Fault},
    {EACCES, platform::DeviceFailure::PermissionDenied},
    {EPERM, platform::DeviceFailure::PermissionDenied},
    {EROFS, platform::DeviceFailure::PermissionDenied},
    {ENXIO, platform::DeviceFailure::Unavailable},
    {ENODEV, platform::DeviceFailure::Unavailable},
}};

constexpr std::uint16_t stack_fault_flag = 0x0040;  // the x87 unit's alone

}  // namespace

// The errno goes along with the kind, so errors that share a kind stay distinct: EROFS gives
// PermissionDenied with EROFS, EPIPE, in no row, IoError with EPIPE. Zero would give IoError too,
// so a caller sorts out success first.
platform::OutputFailure output_failure_of(int error)
{
    const auto* row = std::find_if(errno_failures.begin(), errno_failures.end(),
                                   [error](const ErrnoFailure& entry) { return entry.error == error; });
    return platform::OutputFailure{row != errno_failures.end() ? row->failure : platform::DeviceFailure::IoError,
                                   error};
}

// On Linux kill gives 0 and sigqueue -1, while the FPE_ codes of a real fault are positive.
bool sent_by_a_process(int signal_code) { return signal_code <= 0; }

platform::NumericFault numeric_fault_of(int signal_code, std::uint16_t x87_status)
{
    switch (signal_code) {
    case FPE_INTDIV:
        return platform::NumericFault::IntegerDivide;
    case FPE_INTOVF:
        return platform::NumericFault::IntegerOverflow;
    case FPE_FLTDIV:
        return platform::NumericFault::DivideByZero;
    case FPE_FLTOVF:
        return platform::NumericFault::Overflow;
    case FPE_FLTINV:
        // A stack fault is an invalid operation too, and only the status bit tells them apart:
        // 0x0041 gives StackFault, 0x0001 InvalidOperation.
        return (x87_status & stack_fault_flag) != 0 ? platform::NumericFault::StackFault
                                                    : platform::NumericFault::InvalidOperation;
    case FPE_FLTUND:
        // Underflow stays masked, so an unmasked fault reported this way is
        // the denormal operand, which the kernel files under underflow.
        return platform::NumericFault::Denormal;
    default:
        return platform::NumericFault::Other;
    }
}

}  // namespace quadrix::posix
