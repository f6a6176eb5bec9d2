#include "windows/system_codes.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace quadrix::windows {

namespace {

using platform::DeviceFailure;
using platform::NumericFault;

struct ErrorRow {
    std::uint32_t windows_error;
    DeviceFailure failure;
    int error;
};

// clang-format off
constexpr std::array error_rows = {
    ErrorRow{6, DeviceFailure::IoError, EBADF},               // ERROR_INVALID_HANDLE: a closed handle
    ErrorRow{109, DeviceFailure::IoError, EPIPE},             // ERROR_BROKEN_PIPE
    ErrorRow{232, DeviceFailure::IoError, EPIPE},             // ERROR_NO_DATA: the pipe is being closed
    ErrorRow{5, DeviceFailure::PermissionDenied, EACCES},     // ERROR_ACCESS_DENIED
    ErrorRow{19, DeviceFailure::PermissionDenied, EROFS},     // ERROR_WRITE_PROTECT
    ErrorRow{112, DeviceFailure::NoSpace, ENOSPC},            // ERROR_DISK_FULL
    ErrorRow{39, DeviceFailure::NoSpace, ENOSPC},             // ERROR_HANDLE_DISK_FULL
    ErrorRow{1295, DeviceFailure::NoSpace, ENOSPC},           // ERROR_DISK_QUOTA_EXCEEDED
    ErrorRow{31, DeviceFailure::Fault, EIO},                  // ERROR_GEN_FAILURE
    ErrorRow{23, DeviceFailure::Fault, EIO},                  // ERROR_CRC
    ErrorRow{1117, DeviceFailure::Fault, EIO},                // ERROR_IO_DEVICE
    ErrorRow{21, DeviceFailure::Unavailable, ENXIO},          // ERROR_NOT_READY
    ErrorRow{55, DeviceFailure::Unavailable, ENODEV},         // ERROR_DEV_NOT_EXIST
    ErrorRow{1167, DeviceFailure::Unavailable, ENODEV},       // ERROR_DEVICE_NOT_CONNECTED
};
// clang-format on

// The exception flags, at the same bits in the x87 status word and in the
// MXCSR; the MXCSR's masks lie seven bits above its flags.
constexpr std::uint32_t invalid_flag = 0x0001;
constexpr std::uint32_t denormal_flag = 0x0002;
constexpr std::uint32_t zero_divide_flag = 0x0004;
constexpr std::uint32_t overflow_flag = 0x0008;
constexpr std::uint32_t exception_flags = 0x003F;
constexpr int mxcsr_mask_shift = 7;
constexpr std::uint16_t stack_fault_flag = 0x0040;  // the x87 unit's alone

NumericFault invalid_or_stack(std::uint16_t status)
{
    return (status & stack_fault_flag) != 0 ? NumericFault::StackFault : NumericFault::InvalidOperation;
}

// Several SSE faults at once: the first of the unmasked flags, in the order
// the unit checks them. SSE has no register stack to fault.
NumericFault fault_of_mxcsr(std::uint32_t mxcsr)
{
    const std::uint32_t raised = mxcsr & exception_flags & ~(mxcsr >> mxcsr_mask_shift);
    if ((raised & invalid_flag) != 0) {
        return NumericFault::InvalidOperation;
    }
    if ((raised & denormal_flag) != 0) {
        return NumericFault::Denormal;
    }
    if ((raised & zero_divide_flag) != 0) {
        return NumericFault::DivideByZero;
    }
    if ((raised & overflow_flag) != 0) {
        return NumericFault::Overflow;
    }
    return NumericFault::Other;
}

}  // namespace

platform::OutputFailure output_failure_of(std::uint32_t windows_error)
{
    const auto* row = std::find_if(error_rows.begin(), error_rows.end(),
                                   [windows_error](const ErrorRow& r) { return r.windows_error == windows_error; });
    if (row == error_rows.end()) {
        return {DeviceFailure::IoError, EIO};
    }
    return {row->failure, row->error};
}

std::optional<platform::NumericFault> numeric_fault_of(std::uint32_t exception_code, std::uint16_t x87_status,
                                                       std::uint32_t mxcsr)
{
    switch (exception_code) {
    case 0xC000008DU:  // EXCEPTION_FLT_DENORMAL_OPERAND
        return NumericFault::Denormal;
    case 0xC000008EU:  // EXCEPTION_FLT_DIVIDE_BY_ZERO
        return NumericFault::DivideByZero;
    case 0xC0000091U:  // EXCEPTION_FLT_OVERFLOW
        return NumericFault::Overflow;
    case 0xC0000090U:  // EXCEPTION_FLT_INVALID_OPERATION
        return invalid_or_stack(x87_status);
    case 0xC0000092U:  // EXCEPTION_FLT_STACK_CHECK
        return NumericFault::StackFault;
    case 0xC000008FU:  // EXCEPTION_FLT_INEXACT_RESULT
    case 0xC0000093U:  // EXCEPTION_FLT_UNDERFLOW
        return NumericFault::Other;
    case 0xC00002B4U:  // STATUS_FLOAT_MULTIPLE_FAULTS
    case 0xC00002B5U:  // STATUS_FLOAT_MULTIPLE_TRAPS: both SSE's
        return fault_of_mxcsr(mxcsr);
    case 0xC0000094U:  // EXCEPTION_INT_DIVIDE_BY_ZERO
        return NumericFault::IntegerDivide;
    case 0xC0000095U:  // EXCEPTION_INT_OVERFLOW
        return NumericFault::IntegerOverflow;
    case 0xC00000FDU:  // EXCEPTION_STACK_OVERFLOW
        return NumericFault::StackOverflow;
    default:
        return std::nullopt;
    }
}

}  // namespace quadrix::windows
