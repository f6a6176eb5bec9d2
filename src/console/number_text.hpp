#pragma once

// The printed text of a number: a sign character ("-" or a blank) followed
// by the digits. Doubles keep at most 16 significant digits and switch to
// the "D" exponent form when the plain form would need more than 16 digit
// places on either side of the point.

#include <cstdint>
#include <string>

namespace quadrix::console {

std::string NumberText(std::int16_t value);
std::string NumberText(double value);

}  // namespace quadrix::console
