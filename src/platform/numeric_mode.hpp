#pragma once

// The numeric unit's mode for the run. On x86-64 this is the x87 control
// word; a machine without one has nothing to set (the software backend
// rounds by itself).

namespace quadrix::platform {

// 64-bit significand precision, round to nearest even.
void set_extended_numeric_mode();

}  // namespace quadrix::platform
