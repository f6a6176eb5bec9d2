#include "console/number_text.hpp"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/decimal_chars.hpp"

namespace quadrix::console {

namespace detail {

constexpr int max_digits = 16;

// A positive magnitude as digits × 10^exponent, where exponent is the power
// of ten of the last digit and the digits have no trailing zeros.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

// to_chars with a precision rounds correctly from the exact binary
// value; an exact tie goes to the even sixteenth digit. Any carry (9.99...
// up to 10) is already folded into the exponent it reports.
Decimal round_to_significant(double magnitude)
{
    assert(std::isfinite(magnitude) && magnitude > 0.0);
    std::array<char, 32> buffer{};
    const auto result = to_chars_scientific(buffer.data(), buffer.data() + buffer.size(), magnitude, max_digits - 1);
    assert(result.ec == std::errc{});
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));

    // text is "d.ddddddddddddddde±xx".
    const std::size_t e_at = text.find('e');
    Decimal decimal;
    decimal.digits.push_back(text[0]);
    decimal.digits.append(text.substr(2, e_at - 2));

    int first_power = 0;
    std::from_chars(text.data() + e_at + 2, text.data() + text.size(), first_power);
    if (text[e_at + 1] == '-') {
        first_power = -first_power;
    }

    const std::size_t last = decimal.digits.find_last_not_of('0');
    decimal.digits.resize(last + 1);
    decimal.exponent = first_power - static_cast<int>(decimal.digits.size()) + 1;
    return decimal;
}

std::string exponent_form(const Decimal& decimal)
{
    const int n = static_cast<int>(decimal.digits.size());
    const int power = decimal.exponent + n - 1;

    std::string text(1, decimal.digits[0]);
    if (n > 1) {
        text += '.';
        text.append(decimal.digits, 1);
    }
    text += 'D';
    text += power < 0 ? '-' : '+';
    const std::string power_digits = std::to_string(std::abs(power));
    if (power_digits.size() < 2) {
        text += '0';
    }
    text += power_digits;
    return text;
}

std::string plain_form(const Decimal& decimal)
{
    const int n = static_cast<int>(decimal.digits.size());
    const int p = n + decimal.exponent;

    if (p <= 0) {
        return std::string(".").append(static_cast<std::size_t>(-p), '0').append(decimal.digits);
    }
    if (p >= n) {
        return decimal.digits + std::string(static_cast<std::size_t>(p - n), '0');
    }
    const auto split = static_cast<std::size_t>(p);
    return decimal.digits.substr(0, split) + "." + decimal.digits.substr(split);
}

std::string magnitude_text(double magnitude)
{
    // A whole number of at most sixteen digits is exact in its digits: the
    // plain form is the integer's own (the years, days, hours and minutes).
    if (magnitude < 1e16 && magnitude == std::floor(magnitude)) {
        return std::to_string(static_cast<std::uint64_t>(magnitude));
    }
    const Decimal decimal = round_to_significant(magnitude);
    const int p = static_cast<int>(decimal.digits.size()) + decimal.exponent;
    if (std::abs(decimal.exponent) > max_digits || p > max_digits) {
        return exponent_form(decimal);
    }
    return plain_form(decimal);
}

}  // namespace detail

std::string NumberText(std::int16_t value)
{
    // Widened first, so that the magnitude of -32768 fits.
    const int wide = value;
    return std::string(wide < 0 ? "-" : " ").append(std::to_string(std::abs(wide)));
}

std::string NumberText(double value)
{
    // The program never prints these; they get a readable word instead of
    // digits, with the usual sign character.
    if (std::isnan(value)) {
        return " NaN";
    }
    const std::string sign = value < 0 ? "-" : " ";
    if (std::isinf(value)) {
        return sign + "Inf";
    }
    // Also catches -0.0, which is not below zero and so keeps the blank.
    if (value == 0) {
        return " 0";
    }
    return sign + detail::magnitude_text(std::fabs(value));
}

}  // namespace quadrix::console
