// The entry conversion on any line of up to 255 bytes: the outcome is a
// 16-bit value or one of the three refusals, the same every time, and, for
// the lines the reference below can judge, the outcome the reference gives.
//
// The reference judges lines of the form
//     blanks, optional sign, digits and blanks, optional type character, rest
// Blanks between the sign and the digits and between digits are allowed, as
// the conversion ignores them there. The type character (% & ! #) belongs to
// the number only directly after its last non-blank character. The rest is
// blanks, or a non-blank that cannot continue a number: after a type
// character anything, otherwise anything but a point or an exponent letter. Lines whose number is hexadecimal or octal
// ("&" first) are left to the tests.
//
// Its arithmetic is on the digit string: leading zeros stripped, then
// compared with the limits by length and then as text, so no wrap-around or
// rounding of a machine integer or double can hide a fault.

#include <optional>
#include <string>
#include <string_view>

#include "app/entry_conversion.hpp"
#include "fuzz_support.hpp"

namespace quadrix::fuzz::detail {
namespace {

using app::ConversionOutcome;
using app::Refusal;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_type_character(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }
// Blanks are passed over before these, so they would go on with the number.
bool continues_a_number(char c) { return c == '.' || c == 'E' || c == 'e' || c == 'D' || c == 'd'; }

// Whether the magnitude written as digits (no leading zeros) is at most limit.
bool at_most(std::string_view digits, std::string_view limit)
{
    if (digits.size() != limit.size()) {
        return digits.size() < limit.size();
    }
    return digits <= limit;
}

struct Number {
    bool negative = false;
    std::string digits;  // significant: no leading zeros
};

bool fits_16_bits(const Number& n) { return at_most(n.digits, n.negative ? "32768" : "32767"); }
bool fits_32_bits(const Number& n) { return at_most(n.digits, n.negative ? "2147483648" : "2147483647"); }

std::int16_t value_of(const Number& n)
{
    int magnitude = 0;
    for (const char c : n.digits) {
        magnitude = magnitude * 10 + (c - '0');  // at most 5 digits here
    }
    return static_cast<std::int16_t>(n.negative ? -magnitude : magnitude);
}

ConversionOutcome judge(const Number& n, bool has_digit, char type_character)
{
    switch (type_character) {
    case '%':
        return has_digit && fits_16_bits(n) ? ConversionOutcome(value_of(n)) : ConversionOutcome(Refusal::TypeMismatch);
    case '&':
        if (!has_digit || !fits_32_bits(n)) {
            return Refusal::TypeMismatch;
        }
        break;
    default:
        break;
    }
    return fits_16_bits(n) ? ConversionOutcome(value_of(n)) : ConversionOutcome(Refusal::Overflow);
}

std::optional<ConversionOutcome> reference(std::string_view line)
{
    std::size_t at = line.find_first_not_of(' ');
    at = at == std::string_view::npos ? line.size() : at;
    Number number;
    bool has_sign = false;
    bool has_digit = false;
    if (at < line.size() && (line[at] == '+' || line[at] == '-')) {
        has_sign = true;
        number.negative = line[at] == '-';
        ++at;
    }
    std::size_t number_end = at;  // just after the number's last non-blank
    while (at < line.size() && (line[at] == ' ' || is_digit(line[at]))) {
        if (is_digit(line[at])) {
            has_digit = true;
            if (!number.digits.empty() || line[at] != '0') {
                number.digits.push_back(line[at]);
            }
            number_end = at + 1;
        }
        ++at;
    }
    char type_character = '\0';
    if (number_end < line.size() && is_type_character(line[number_end])) {
        if (line[number_end] == '&' && !has_sign && !has_digit) {
            return std::nullopt;  // a hexadecimal or octal number
        }
        type_character = line[number_end];
        ++number_end;
    }
    const std::size_t rest = line.find_first_not_of(' ', number_end);
    if (rest != std::string_view::npos && type_character == '\0' && continues_a_number(line[rest])) {
        return std::nullopt;
    }
    const ConversionOutcome outcome = judge(number, has_digit, type_character);
    if (rest != std::string_view::npos && outcome.is_value()) {
        return Refusal::NotOneNumber;
    }
    return outcome;
}

std::string describe(const ConversionOutcome& outcome)
{
    if (outcome.is_value()) {
        return "value " + std::to_string(outcome.value());
    }
    switch (outcome.refusal()) {
    case Refusal::NotOneNumber:
        return "NotOneNumber";
    case Refusal::Overflow:
        return "Overflow";
    case Refusal::TypeMismatch:
        return "TypeMismatch";
    }
    return "a refusal outside the three (" + std::to_string(static_cast<int>(outcome.refusal())) + ")";
}

bool is_known_refusal(Refusal refusal)
{
    return refusal == Refusal::NotOneNumber || refusal == Refusal::Overflow || refusal == Refusal::TypeMismatch;
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    // The editor never lets a line grow past 255 bytes.
    const std::string line(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 255));
    const auto outcome = quadrix::app::ConvertEntryToInteger(line);
    const auto about = [&] { return "line [" + quadrix::fuzz::hex(line) + "] gave " + detail::describe(outcome); };
    QUADRIX_FUZZ_CHECK(outcome.is_value() || detail::is_known_refusal(outcome.refusal()), about());
    QUADRIX_FUZZ_CHECK(quadrix::app::ConvertEntryToInteger(line) == outcome, about() + ", then something else");
    if (const auto expected = detail::reference(line)) {
        QUADRIX_FUZZ_CHECK(outcome == *expected, about() + ", the reference " + detail::describe(*expected));
    }
    return 0;
}
