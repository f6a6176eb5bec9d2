#pragma once

// Doubles to and from decimal text, correctly rounded and locale-free. Ours
// rather than the library's std::to_chars and std::from_chars for floating
// point: some C++ libraries lack them (WebAssembly's), and where they are
// they bring 140 KiB of code and tables into every start of a static
// program for the handful of numbers a run converts. A native test holds
// ours against the library's.

#include <charconv>
#include <system_error>

namespace quadrix::console {

namespace exact {

// As std::to_chars(first, last, value, std::chars_format::scientific,
// precision): "d.ddde+XX", rounded half to even from the exact binary value.
std::to_chars_result to_chars_scientific(char* first, char* last, double value, int precision);

// As std::from_chars(first, last, value) in the general format: an optional
// '-', digits with an optional point, an optional exponent, or inf, infinity,
// nan, nan(chars). A result beyond the doubles, or one that rounds to zero
// from non-zero digits, is result_out_of_range and leaves value unchanged.
std::from_chars_result from_chars(const char* first, const char* last, double& value);

}  // namespace exact

using exact::from_chars;
using exact::to_chars_scientific;

}  // namespace quadrix::console
