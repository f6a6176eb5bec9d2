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
    // An MXCSR that would tell another fault: an x87 fault's code is told
    // apart by the x87 status word alone.
    constexpr std::uint32_t sse_zero_divide = 0x1D84;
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
        {0xC000008F, 0x0020, NumericFault::Other},  // inexact and underflow: never unmasked
        {0xC0000093, 0x0010, NumericFault::Other},
        {0xC0000094, 0, NumericFault::IntegerDivide},
        {0xC0000095, 0, NumericFault::IntegerOverflow},
        {0xC00000FD, 0, NumericFault::StackOverflow},
        // Not the numeric unit's: for whoever handles it.
        {0xC0000005, 0, std::nullopt},  // an access violation
        {0x80000003, 0, std::nullopt},  // a breakpoint
        {0x40010005, 0, std::nullopt},  // a control event's exception under a debugger
    };
    for (const auto& test : cases) {
        EXPECT_EQ(numeric_fault_of(test.code, test.status, sse_zero_divide), test.fault) << std::hex << test.code;
    }
}

// STATUS_FLOAT_MULTIPLE_FAULTS and _TRAPS come from SSE: the MXCSR's flags
// (bits 0 to 5) that its masks (bits 7 to 12) leave raised tell the fault,
// the first in the order the unit checks them; the x87 status word, which
// may hold anything, says nothing.
TEST(WindowsExceptions, SseFaultsAreToldByTheirMxcsr)
{
    constexpr std::uint32_t all_masked = 0x1F80;
    constexpr std::uint32_t invalid = 0x01;
    constexpr std::uint32_t denormal = 0x02;
    constexpr std::uint32_t zero_divide = 0x04;
    constexpr std::uint32_t overflow = 0x08;
    constexpr std::uint32_t underflow = 0x10;
    constexpr std::uint32_t inexact = 0x20;
    // A flag's mask is seven bits above it.
    constexpr auto unmasked = [](std::uint32_t flags) { return (all_masked & ~(flags << 7)) | flags; };
    const struct {
        const char* name;
        std::uint32_t mxcsr;
        NumericFault fault;
    } cases[] = {
        {"invalid operation", unmasked(invalid), NumericFault::InvalidOperation},
        {"denormal operand", unmasked(denormal), NumericFault::Denormal},
        {"division by zero", unmasked(zero_divide), NumericFault::DivideByZero},
        {"overflow", unmasked(overflow), NumericFault::Overflow},
        {"underflow", unmasked(underflow), NumericFault::Other},
        {"inexact", unmasked(inexact), NumericFault::Other},
        {"a masked flag beside the fault", unmasked(zero_divide) | denormal, NumericFault::DivideByZero},
        {"the inexact flag of the same instruction", unmasked(overflow) | inexact, NumericFault::Overflow},
        {"two unmasked: the first checked", unmasked(zero_divide | invalid), NumericFault::InvalidOperation},
        {"denormal before division", unmasked(zero_divide | denormal), NumericFault::Denormal},
        {"division before overflow", unmasked(overflow | zero_divide), NumericFault::DivideByZero},
        {"only masked flags", all_masked | invalid | zero_divide, NumericFault::Other},
        {"an unmasked fault without its flag", unmasked(overflow) & ~overflow, NumericFault::Other},
    };
    // The x87 status words that the old reading took for the fault.
    constexpr std::uint16_t x87_statuses[] = {0x0000, 0x0041, 0x0004, 0x000F};
    for (const auto& test : cases) {
        for (const std::uint32_t code : {0xC00002B4U, 0xC00002B5U}) {
            for (const std::uint16_t status : x87_statuses) {
                EXPECT_EQ(numeric_fault_of(code, status, test.mxcsr), test.fault)
                    << test.name << ", code " << std::hex << code << ", x87 status " << status;
            }
        }
    }
}

}  // namespace
