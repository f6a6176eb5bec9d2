#pragma once

// Turning a typed entry line into a signed 16-bit integer, or into the reason
// the line is refused.

#include <cstdint>
#include <string_view>
#include <variant>

namespace quadrix::app {

enum class Refusal {
    NotOneNumber,  // something other than blanks follows the number
    Overflow,      // the number does not fit the 16-bit range, or a double
    TypeMismatch,  // the type character does not suit the number
};

// Either the converted value or a refusal, never both.
class ConversionOutcome {
public:
    constexpr ConversionOutcome(std::int16_t value) noexcept : m_content(value) {}
    constexpr ConversionOutcome(Refusal refusal) noexcept : m_content(refusal) {}
    // An int would slip through a narrowing conversion (40000 becoming
    // -25536); only an exact std::int16_t is taken as a value.
    template <typename T>
    ConversionOutcome(T) = delete;

    [[nodiscard]] constexpr bool is_value() const noexcept { return std::holds_alternative<std::int16_t>(m_content); }
    // Precondition is_value(); otherwise std::bad_variant_access.
    [[nodiscard]] constexpr std::int16_t value() const { return std::get<std::int16_t>(m_content); }
    // Precondition !is_value(); otherwise std::bad_variant_access.
    [[nodiscard]] constexpr Refusal refusal() const { return std::get<Refusal>(m_content); }

    friend constexpr bool operator==(const ConversionOutcome&, const ConversionOutcome&) = default;

private:
    std::variant<std::int16_t, Refusal> m_content;
};

// Text is the typed line as it stands, bytes of code page 437, 0 to 255 of
// them; only the space character 20h counts as a blank.
[[nodiscard]] ConversionOutcome ConvertEntryToInteger(std::string_view text);

// Nearest whole number, a half going to the even neighbour, whatever rounding
// mode the floating-point unit is in. Infinities and NaN come back unchanged,
// and a zero result keeps the sign of x.
[[nodiscard]] double RoundHalfEven(double x);

}  // namespace quadrix::app
