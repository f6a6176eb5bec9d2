#include "app/entry_conversion.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "console/decimal_chars.hpp"

// How a line is read in its less obvious corners:
// - A sign is not a digit: "-%" and "-&" have no digit, so the type character
//   is refused, while "-" alone is 0.
// - "&&" is "&" as the octal prefix with no digits, followed by the type
//   character "&": no digit, so a type mismatch. "&H&" likewise.
// - Blanks are ignored between any two characters of a decimal number, the
//   exponent's sign included: "2E - 3" is 2E-3. They are not passed over
//   before a type character, which must follow the number directly:
//   "1998 %" is not one number.
// - Zeros before the first non-zero digit are not significant, after the
//   point as well as before it; they only move the point.

namespace quadrix::app {

namespace detail {
namespace {

constexpr std::size_t max_significant_digits = 18;
// Far beyond any power of ten a double reaches, even shifted by 255 dropped
// digits, and far from the limits of the integer that holds it.
constexpr std::int64_t exponent_limit = 1'000'000;
// Every v above the 32-bit range is refused alike, so counting stops here.
constexpr std::uint64_t radix_limit = std::uint64_t{1} << 32;

enum class NumberForm { Decimal, Hexadecimal, Octal };

struct ScannedNumber {
    NumberForm form = NumberForm::Decimal;
    bool has_digit = false;  // of the number itself, not of its exponent
    bool has_point = false;
    bool has_exponent = false;
    char type_character = '\0';  // '\0' when there is none
    // Decimal: the value is significant * 10^(digit_shift + exponent).
    bool negative = false;
    std::string significant;
    std::int64_t digit_shift = 0;
    std::int64_t exponent = 0;
    // Hexadecimal and octal: v, held at radix_limit once it gets there.
    std::uint64_t radix_value = 0;
};

constexpr bool is_decimal_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
constexpr bool is_point(char c) { return c == '.'; }
constexpr bool is_exponent_letter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
constexpr bool is_type_character(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

constexpr std::optional<unsigned> digit_value(char c, unsigned base)
{
    unsigned value = base;
    if (is_decimal_digit(c)) {
        value = static_cast<unsigned>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
        value = static_cast<unsigned>(c - 'A') + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = static_cast<unsigned>(c - 'a') + 10;
    }
    return value < base ? std::optional<unsigned>(value) : std::nullopt;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_position == m_text.size(); }
    // '\0' at the end; no rule accepts it, so an embedded NUL ends a number
    // just as the end of the text does, but is still left over.
    char peek() const { return at_end() ? '\0' : m_text[m_position]; }
    void advance() { ++m_position; }
    void skip_blanks() { m_position = first_non_blank(); }

    // The next character past any blanks, taken together with them only when
    // it is wanted, so that blanks after the number stay where they are.
    std::optional<char> take_after_blanks(bool (*wanted)(char))
    {
        const std::size_t at = first_non_blank();
        if (at == m_text.size() || !wanted(m_text[at])) {
            return std::nullopt;
        }
        m_position = at + 1;
        return m_text[at];
    }

private:
    std::size_t first_non_blank() const
    {
        std::size_t at = m_position;
        while (at < m_text.size() && m_text[at] == ' ') {
            ++at;
        }
        return at;
    }

    std::string_view m_text;
    std::size_t m_position = 0;
};

void add_mantissa_digit(ScannedNumber& number, char digit, bool after_point)
{
    number.has_digit = true;
    if (number.significant.empty() && digit == '0') {
        if (after_point) {
            --number.digit_shift;
        }
        return;
    }
    if (number.significant.size() < max_significant_digits) {
        number.significant.push_back(digit);
        if (after_point) {
            --number.digit_shift;
        }
    } else if (!after_point) {
        ++number.digit_shift;  // dropped, yet it still moves the point
    }
}

void scan_exponent(Scanner& scanner, ScannedNumber& number)
{
    number.has_exponent = true;
    bool negative = false;
    if (const auto sign = scanner.take_after_blanks(is_sign)) {
        negative = *sign == '-';
    }
    std::int64_t magnitude = 0;
    while (const auto digit = scanner.take_after_blanks(is_decimal_digit)) {
        magnitude = std::min(magnitude * 10 + (*digit - '0'), exponent_limit);
    }
    number.exponent = negative ? -magnitude : magnitude;
}

void scan_decimal(Scanner& scanner, ScannedNumber& number)
{
    if (const auto sign = scanner.take_after_blanks(is_sign)) {
        number.negative = *sign == '-';
    }
    while (const auto digit = scanner.take_after_blanks(is_decimal_digit)) {
        add_mantissa_digit(number, *digit, false);
    }
    if (scanner.take_after_blanks(is_point)) {
        number.has_point = true;
        while (const auto digit = scanner.take_after_blanks(is_decimal_digit)) {
            add_mantissa_digit(number, *digit, true);
        }
    }
    if (scanner.take_after_blanks(is_exponent_letter)) {
        scan_exponent(scanner, number);
    }
}

// Starts on the "&"; the digits must follow the prefix with no blank.
void scan_radix(Scanner& scanner, ScannedNumber& number)
{
    scanner.advance();
    number.form = NumberForm::Octal;
    const char letter = scanner.peek();
    if (letter == 'H' || letter == 'h') {
        number.form = NumberForm::Hexadecimal;
        scanner.advance();
    } else if (letter == 'O' || letter == 'o') {
        scanner.advance();
    }
    const unsigned base = number.form == NumberForm::Hexadecimal ? 16 : 8;
    while (const auto digit = digit_value(scanner.peek(), base)) {
        number.has_digit = true;
        number.radix_value = std::min(number.radix_value * base + *digit, radix_limit);
        scanner.advance();
    }
}

// Correctly rounded, whatever the locale; a value beyond the largest double
// comes back as an infinity.
double decimal_value(const ScannedNumber& number)
{
    const double sign = number.negative ? -1.0 : 1.0;
    if (number.significant.empty()) {
        return sign * 0.0;
    }
    const std::int64_t power = number.digit_shift + number.exponent;
    const std::string written = number.significant + 'e' + std::to_string(power);
    double magnitude = 0.0;
    const auto result = console::from_chars(written.data(), written.data() + written.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        // At least one non-zero digit: a positive power can only overflow,
        // a negative one only underflow.
        magnitude = power > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return sign * magnitude;
}

constexpr bool lies_within(double value, double low, double high) { return value >= low && value <= high; }

ConversionOutcome to_integer(double value)
{
    const double whole = RoundHalfEven(value);
    if (!lies_within(whole, -32768.0, 32767.0)) {
        return Refusal::Overflow;
    }
    return static_cast<std::int16_t>(whole);
}

ConversionOutcome judge_decimal(const ScannedNumber& number)
{
    const double value = decimal_value(number);
    const bool whole_as_written = number.has_digit && !number.has_point && !number.has_exponent;
    if (number.type_character == '%' && !(whole_as_written && lies_within(value, -32768.0, 32767.0))) {
        return Refusal::TypeMismatch;
    }
    if (number.type_character == '&' && !(whole_as_written && lies_within(value, -2147483648.0, 2147483647.0))) {
        return Refusal::TypeMismatch;
    }
    return to_integer(value);
}

ConversionOutcome judge_radix(const ScannedNumber& number)
{
    const std::uint64_t v = number.radix_value;
    if (number.type_character == '%' && !(number.has_digit && v <= 0xFFFF)) {
        return Refusal::TypeMismatch;
    }
    if (number.type_character == '&') {
        if (!number.has_digit || v > 0xFFFF'FFFF) {
            return Refusal::TypeMismatch;
        }
        // A 32-bit two's-complement pattern, then range-checked as a decimal.
        return to_integer(static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v))));
    }
    if (v > 0xFFFF) {
        return Refusal::Overflow;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
}

}  // namespace
}  // namespace detail

ConversionOutcome ConvertEntryToInteger(std::string_view text)
{
    detail::Scanner scanner(text);
    detail::ScannedNumber number;
    scanner.skip_blanks();
    if (scanner.peek() == '&') {
        detail::scan_radix(scanner, number);
    } else {
        detail::scan_decimal(scanner, number);
    }
    if (detail::is_type_character(scanner.peek())) {
        number.type_character = scanner.peek();
        scanner.advance();
    }
    const ConversionOutcome outcome =
        number.form == detail::NumberForm::Decimal ? detail::judge_decimal(number) : detail::judge_radix(number);
    // A refused number is reported as such, whatever follows it.
    if (!outcome.is_value()) {
        return outcome;
    }
    scanner.skip_blanks();
    return scanner.at_end() ? outcome : ConversionOutcome(Refusal::NotOneNumber);
}

double RoundHalfEven(double x)
{
    if (!std::isfinite(x)) {
        return x;
    }
    // floor and the difference are exact, so no rounding mode comes into it;
    // a non-zero fraction means |x| < 2^52, where floor + 1 is exact too.
    const double below = std::floor(x);
    const double fraction = x - below;
    double whole = below;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        whole = below + 1.0;
    }
    return whole == 0.0 ? std::copysign(0.0, x) : whole;
}

}  // namespace quadrix::app
