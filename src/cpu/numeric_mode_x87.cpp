#include "cpu/numeric_mode.hpp"

#include <cstdint>

namespace quadrix::platform {

namespace {

// x87 control word fields.
constexpr std::uint16_t exception_masks = 0x003F;    // PM UM OM ZM DM IM
constexpr std::uint16_t keep_masked = 0x0030;        // precision (inexact) and underflow
constexpr std::uint16_t precision_control = 0x0300;  // 11b: 64-bit significand
constexpr std::uint16_t rounding_control = 0x0C00;   // 00b: to nearest even

std::uint16_t control_word(bool faults)
{
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    control = static_cast<std::uint16_t>(control & ~(exception_masks | precision_control | rounding_control));
    control = static_cast<std::uint16_t>(control | precision_control | (faults ? keep_masked : exception_masks));
    return control;
}

}  // namespace

void set_extended_numeric_mode()
{
    const std::uint16_t control = control_word(false);
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control));
}

void set_program_numeric_mode()
{
    // Pending flags would fault the moment their masks come off.
    const std::uint16_t control = control_word(true);
    asm volatile("fnclex\n\tfldcw %0" : : "m"(control));
}

}  // namespace quadrix::platform
