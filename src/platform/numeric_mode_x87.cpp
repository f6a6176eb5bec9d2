#include "platform/numeric_mode.hpp"

#include <cstdint>

namespace quadrix::platform {

void set_extended_numeric_mode()
{
    std::uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    // Precision control (bits 8-9) 11b: 64-bit significand. Rounding control
    // (bits 10-11) 00b: to nearest even.
    control = static_cast<std::uint16_t>((control & ~0x0F00U) | 0x0300U);
    asm volatile("fldcw %0" : : "m"(control));
}

}  // namespace quadrix::platform
