#pragma once

// Doubles to and from decimal text, correctly rounded and locale-free: the
// library's std::to_chars and std::from_chars where it has them for
// floating point, our own exact ones where it lacks them (the C++ library
// of WebAssembly builds). Both are compiled everywhere, so that a native
// test holds ours against the library's.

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

inline std::to_chars_result to_chars_scientific(char* first, char* last, double value, int precision)
{
#if defined(__cpp_lib_to_chars)
    return std::to_chars(first, last, value, std::chars_format::scientific, precision);
#else
    return exact::to_chars_scientific(first, last, value, precision);
#endif
}

inline std::from_chars_result from_chars(const char* first, const char* last, double& value)
{
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value);
#else
    return exact::from_chars(first, last, value);
#endif
}

}  // namespace quadrix::console
