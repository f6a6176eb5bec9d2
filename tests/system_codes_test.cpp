// Windows' error and exception codes as the upper layers see them: the same
// device failures, statuses' causes and faults as on POSIX.

#include "windows/system_codes.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

using quadrix::platform::DeviceFailure;
using quadrix::platform::NumericFault;
using quadrix::windows::numeric_fault_of;
using quadrix::windows::output_failure_of;

TEST(WindowsErrors, MapOntoTheDeviceFailures)
{
    const struct {
        std::uint32_t windows_error;
        DeviceFailure failure;
        int error;  // its text is the line on standard error
    } cases[] = {
        {109, DeviceFailure::IoError, EPIPE},          // a closed pipe: Device I/O error, "Broken pipe"
        {232, DeviceFailure::IoError, EPIPE},          // a pipe being closed
        {6, DeviceFailure::IoError, EBADF},            // a closed standard output
        {5, DeviceFailure::PermissionDenied, EACCES},  // a handle opened for reading only
        {19, DeviceFailure::PermissionDenied, EROFS},  // a write-protected medium
        {112, DeviceFailure::NoSpace, ENOSPC},         // a full disk: lost quietly
        {39, DeviceFailure::NoSpace, ENOSPC},
        {31, DeviceFailure::Fault, EIO},          // the device failed: Device fault
        {21, DeviceFailure::Unavailable, ENXIO},  // not ready: Device unavailable
        {1167, DeviceFailure::Unavailable, ENODEV},
        {87, DeviceFailure::IoError, EIO},  // anything else: Device I/O error
    };
    for (const auto& test : cases) {
        const auto failure = output_failure_of(test.windows_error);
        EXPECT_EQ(failure.failure, test.failure) << test.windows_error;
        EXPECT_EQ(failure.error, test.error) << test.windows_error;
    }
}

TEST(WindowsExceptions, MapOntoTheNumericFaults)
{
    constexpr std::uint16_t stack_fault = 0x0041;  // invalid operation on the register stack
    const struct {
        std::uint32_t code;
        std::uint16_t status;
        std::optional<NumericFault> fault;
    } cases[] = {
        {0xC000008E, 0x0004, NumericFault::DivideByZero},
        {0xC0000091, 0x0008, NumericFault::Overflow},
        {0xC0000090, 0x0001, NumericFault::InvalidOperation},
        {0xC0000090, stack_fault, NumericFault::StackFault},  // told apart by the status word
        {0xC0000092, stack_fault, NumericFault::StackFault},
        {0xC000008D, 0x0002, NumericFault::Denormal},
        {0xC0000094, 0, NumericFault::IntegerDivide},
        {0xC0000095, 0, NumericFault::IntegerOverflow},
        {0xC00000FD, 0, NumericFault::StackOverflow},
        // SSE reports several at once; the status word says which.
        {0xC00002B4, 0x000C, NumericFault::DivideByZero},
        {0xC00002B4, 0x0008, NumericFault::Overflow},
        // Not the numeric unit's: for whoever handles it.
        {0xC0000005, 0, std::nullopt},  // an access violation
        {0x80000003, 0, std::nullopt},  // a breakpoint
        {0x40010005, 0, std::nullopt},  // a control event's exception under a debugger
    };
    for (const auto& test : cases) {
        EXPECT_EQ(numeric_fault_of(test.code, test.status), test.fault) << std::hex << test.code;
    }
}

}  // namespace
