/*
 * Converts between doubles and decimal text with whole-number arithmetic, so that a result is
 * rounded half to even from the exact value. Printing takes the double's bits apart, writes out
 * all the decimal digits the value has, and cuts those to the wanted precision before the text is
 * built. Reading reduces the text to significant digits and a power of ten, then finds the nearest
 * double, in one floating-point step where both operands are exact, else by long division of big
 * integers. No state is kept between calls.
 */
#include "console/decimal_chars.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace quadrix::console::exact {

namespace {

// A non-negative integer of any size, in 32-bit limbs, least significant
// first, with no zero limb on top. Both directions are exact with it: a
// double is a whole number times a power of two, a decimal text a whole
// number times a power of ten.
class Natural {
public:
    // Zero is stored as no limbs at all, which is_zero and bit_length rely on.
    explicit Natural(std::uint64_t value = 0)
    {
        while (value != 0) {
            m_limbs.push_back(static_cast<std::uint32_t>(value));
            value >>= 32;
        }
    }

    bool is_zero() const { return m_limbs.empty(); }

    std::size_t bit_length() const
    {
        if (m_limbs.empty()) {
            return 0;
        }
        return 32 * (m_limbs.size() - 1) + static_cast<std::size_t>(std::bit_width(m_limbs.back()));
    }

    // this = this * factor + addend
    void multiply_add(std::uint32_t factor, std::uint32_t addend = 0)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : m_limbs) {
            // Cannot overflow: the most it can be is (2^32 - 1)^2 + (2^32 - 1), below 2^64, and
            // the carry out of it fits 32 bits again.
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        // Zero has no limb to loop over, so its addend arrives here as the first limb;
        // nearest_double builds a number from its digits this way.
        if (carry != 0) {
            m_limbs.push_back(static_cast<std::uint32_t>(carry));
        }
        trim();
    }

    void multiply_by_power_of_5(std::size_t power)
    {
        // The largest power of 5 that fits a limb. The rest is at most 5^12 and takes one more
        // pass: a power of 30 is 13 + 13 + 4.
        constexpr std::uint32_t five_to_13 = 1220703125;
        for (; power >= 13; power -= 13) {
            multiply_add(five_to_13);
        }
        std::uint32_t rest = 1;
        for (; power > 0; --power) {
            rest *= 5;
        }
        multiply_add(rest);
    }

    void shift_left(std::size_t bits)
    {
        // Zero must stay without limbs; the insert below would give it some and mislead compare
        // and bit_length.
        if (is_zero()) {
            return;
        }
        const std::size_t limbs = bits / 32;
        const unsigned shift = static_cast<unsigned>(bits % 32);
        // A shift of 0 is left out because limb >> 32 is undefined for a 32-bit limb.
        if (shift != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : m_limbs) {
                const std::uint32_t next = limb >> (32 - shift);
                limb = (limb << shift) | carry;
                carry = next;
            }
            if (carry != 0) {
                m_limbs.push_back(carry);
            }
        }
        m_limbs.insert(m_limbs.begin(), limbs, 0);
    }

    void shift_right_one()
    {
        std::uint32_t carry = 0;
        // From the top down, since the lowest bit of a limb becomes the highest bit of the limb
        // below it. The number's own lowest bit is dropped.
        for (std::size_t i = m_limbs.size(); i-- > 0;) {
            const std::uint32_t next = m_limbs[i] << 31;
            m_limbs[i] = (m_limbs[i] >> 1) | carry;
            carry = next;
        }
        trim();
    }

    // Divides in place; gives the remainder.
    std::uint32_t divide(std::uint32_t divisor)
    {
        std::uint64_t remainder = 0;
        for (std::size_t i = m_limbs.size(); i-- > 0;) {
            // The remainder is below the divisor, so the quotient of this part fits one limb.
            const std::uint64_t part = (remainder << 32) | m_limbs[i];
            m_limbs[i] = static_cast<std::uint32_t>(part / divisor);
            remainder = part % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    // this -= other, where other <= this
    void subtract(const Natural& other)
    {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < m_limbs.size(); ++i) {
            std::int64_t difference = std::int64_t{m_limbs[i]} - borrow;
            if (i < other.m_limbs.size()) {
                difference -= other.m_limbs[i];
            }
            borrow = difference < 0 ? 1 : 0;
            // A negative difference borrows 2^32 from the next limb: 0 - 1 is stored as 2^32 - 1
            // with a borrow of 1. As other is not larger, no borrow is left after the top limb.
            m_limbs[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }

    friend int compare(const Natural& a, const Natural& b)
    {
        // More limbs mean a larger number only while neither side has a zero limb on top, so the
        // methods that can shrink a number end with trim.
        if (a.m_limbs.size() != b.m_limbs.size()) {
            return a.m_limbs.size() < b.m_limbs.size() ? -1 : 1;
        }
        for (std::size_t i = a.m_limbs.size(); i-- > 0;) {
            if (a.m_limbs[i] != b.m_limbs[i]) {
                return a.m_limbs[i] < b.m_limbs[i] ? -1 : 1;
            }
        }
        return 0;
    }

    // All its decimal digits, without leading zeros ("0" for zero).
    std::string decimal() const
    {
        Natural rest = *this;
        std::string reversed;
        do {
            // Nine digits at a time, as 10^9 is the largest power of ten in a limb. A chunk keeps
            // its inner zeros; those that pad the last chunk are stripped below, down to one digit
            // for zero itself.
            std::uint32_t chunk = rest.divide(1'000'000'000);
            for (int i = 0; i < 9; ++i) {
                reversed.push_back(static_cast<char>('0' + chunk % 10));
                chunk /= 10;
            }
        } while (!rest.is_zero());
        while (reversed.size() > 1 && reversed.back() == '0') {
            reversed.pop_back();
        }
        return {reversed.rbegin(), reversed.rend()};
    }

private:
    void trim()
    {
        while (!m_limbs.empty() && m_limbs.back() == 0) {
            m_limbs.pop_back();
        }
    }

    std::vector<std::uint32_t> m_limbs;
};

// std::bit_cast, which not every C++ library has yet.
template <typename To, typename From>
To same_bits(const From& from)
{
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

constexpr int mantissa_bits = 52;
constexpr int exponent_bias = 1075;  // value = whole * 2^(biased - 1075)
constexpr int lowest_power = -1074;  // of the denormals' last bit
constexpr int highest_power = 971;   // of the largest double's last bit

// Digits of a positive finite value, exactly, and the power of ten of the first.
struct ExactDecimal {
    std::string digits;
    int first_power = 0;
};

// Needs a non-zero value: a whole of 0 has 64 trailing zeros, and a shift by 64 is undefined. For
// 0.75, whole 3 * 2^51 and power -53 become 3 and -2, 3 * 5^2 gives the digits 75, and first_power
// is 2 - 1 - 2 = -1.
ExactDecimal exact_decimal(double value)
{
    const auto bits = same_bits<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> mantissa_bits) & 0x7FF);
    std::uint64_t whole = bits & ((std::uint64_t{1} << mantissa_bits) - 1);
    // Denormals store the exponent 0 but have the scale of exponent 1, and no hidden bit.
    int power = (biased == 0 ? 1 : biased) - exponent_bias;
    if (biased != 0) {
        whole |= std::uint64_t{1} << mantissa_bits;
    }
    // An odd whole keeps the big number small, and leaves the power negative just for values with
    // a fraction.
    const int zeros = std::countr_zero(whole);
    whole >>= zeros;
    power += zeros;

    Natural number(whole);
    ExactDecimal decimal;
    if (power >= 0) {
        number.shift_left(static_cast<std::size_t>(power));
        decimal.digits = number.decimal();
        decimal.first_power = static_cast<int>(decimal.digits.size()) - 1;
    } else {
        // whole / 2^k = whole * 5^k / 10^k
        number.multiply_by_power_of_5(static_cast<std::size_t>(-power));
        decimal.digits = number.decimal();
        decimal.first_power = static_cast<int>(decimal.digits.size()) - 1 + power;
    }
    return decimal;
}

// Keeps COUNT digits, rounded half to even on what is dropped.
void round_to(ExactDecimal& decimal, std::size_t count)
{
    std::string& digits = decimal.digits;
    if (digits.size() <= count) {
        digits.append(count - digits.size(), '0');
        return;
    }
    const char first_dropped = digits[count];
    // A dropped 5 is a tie only if nothing but zeros follows it, and a tie goes up when the last
    // kept digit is odd. To one digit, 25 becomes 2, 35 becomes 4 and 251 becomes 3.
    const bool beyond_half =
        first_dropped > '5' || (first_dropped == '5' && digits.find_first_not_of('0', count + 1) != std::string::npos);
    const bool tie = first_dropped == '5' && !beyond_half;
    const bool odd = count > 0 && ((digits[count - 1] - '0') % 2 == 1);
    digits.resize(count);
    if (!(beyond_half || (tie && odd))) {
        return;
    }
    std::size_t i = count;
    // The carry runs through the nines: to two digits, 996 is cut to 99, turns to 00, and ends as
    // 10 with the power one higher.
    while (i > 0 && digits[i - 1] == '9') {
        digits[--i] = '0';
    }
    if (i > 0) {
        ++digits[i - 1];
    } else {
        // 9.99... up to 10.0...: one more power, the same count of digits.
        digits.insert(digits.begin(), '1');
        digits.resize(count);
        ++decimal.first_power;
    }
}

std::to_chars_result put(char* first, char* last, const std::string& text)
{
    // All or nothing: a text that does not fit leaves the buffer untouched. No terminating zero is
    // written.
    if (static_cast<std::size_t>(last - first) < text.size()) {
        return {last, std::errc::value_too_large};
    }
    std::copy(text.begin(), text.end(), first);
    return {first + text.size(), std::errc{}};
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_word(const char* first, const char* last, const char* word)
{
    const std::size_t size = std::strlen(word);
    if (static_cast<std::size_t>(last - first) < size) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (lower(first[i]) != word[i]) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_nan_payload(char c) { return is_digit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; }

// inf, infinity, nan or nan(chars), after the sign; nullptr when it is none.
const char* scan_special(const char* first, const char* last, bool negative, double& value)
{
    if (starts_with_word(first, last, "inf")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return starts_with_word(first, last, "infinity") ? first + 8 : first + 3;
    }
    if (starts_with_word(first, last, "nan")) {
        value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        const char* p = first + 3;
        if (p < last && *p == '(') {
            const char* q = p + 1;
            while (q < last && is_nan_payload(*q)) {
                ++q;
            }
            // An unclosed payload is not part of the number: nan(12 ends right after nan. A closed
            // one is skipped and has no effect on value.
            if (q < last && *q == ')') {
                return q + 1;
            }
        }
        return p;
    }
    return nullptr;
}

// digits × 10^power, rounded half to even; nothing when out of range.
std::optional<double> nearest_double(const std::string& digits, std::int64_t power)
{
    // The value lies in [10^(n-1+power), 10^(n+power)): far enough out,
    // no arithmetic is needed to know it overflows or rounds to zero.
    const auto count = static_cast<std::int64_t>(digits.size());
    // For 1e400 the sum is 400, past 309. The check also bounds the powers below, which
    // 1e1000000000 would otherwise turn into an enormous Natural.
    if (count - 1 + power > 309 || count + power < -324) {
        return std::nullopt;
    }
    // Digits and power of ten both exact in a double: their product or
    // quotient is one rounding, the right one. Most texts are such.
    constexpr std::int64_t exact_digits = 15;
    constexpr std::array<double, 23> powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr auto exact_power = static_cast<std::int64_t>(powers_of_ten.size() - 1);
    // Fifteen digits stay below 2^53, and so does 5^22, the odd part of 10^22. A wider evaluation
    // of the product would round a second time, hence the FLT_EVAL_METHOD test. The text 12.5
    // arrives as 125 and -1 and becomes 125 / 10.
    if (FLT_EVAL_METHOD == 0 && count <= exact_digits && power >= -exact_power && power <= exact_power) {
        std::uint64_t whole = 0;
        for (const char digit : digits) {
            whole = whole * 10 + static_cast<std::uint64_t>(digit - '0');
        }
        const double scale = powers_of_ten[static_cast<std::size_t>(power < 0 ? -power : power)];
        return power < 0 ? static_cast<double>(whole) / scale : static_cast<double>(whole) * scale;
    }
    Natural numerator;
    for (const char digit : digits) {
        numerator.multiply_add(10, static_cast<std::uint32_t>(digit - '0'));
    }
    Natural denominator(1);
    if (power >= 0) {
        numerator.multiply_by_power_of_5(static_cast<std::size_t>(power));
        numerator.shift_left(static_cast<std::size_t>(power));
    } else {
        denominator.multiply_by_power_of_5(static_cast<std::size_t>(-power));
        denominator.shift_left(static_cast<std::size_t>(-power));
    }

    // value = quotient × 2^binary, the quotient of 53 bits (fewer below the
    // normal range), the remainder deciding the rounding.
    int binary = static_cast<int>(numerator.bit_length()) - static_cast<int>(denominator.bit_length()) - 53;
    // The first estimate puts the quotient between 2^52 and 2^54, so one retry with binary one
    // higher is enough to reach 53 bits. For 1e23 it starts at 77 - 1 - 53 = 23 with the quotient
    // 5^23, of 54 bits; at 24 the quotient is 5960464477539062 and the remainder exactly half, so
    // the even quotient stays.
    for (;;) {
        // Held at the denormals' last bit, a tiny value gets a shorter quotient and is rounded
        // once, at the place where its bits really end.
        binary = std::max(binary, lowest_power);
        Natural remainder = numerator;
        Natural divisor = denominator;
        if (binary >= 0) {
            divisor.shift_left(static_cast<std::size_t>(binary));
        } else {
            remainder.shift_left(static_cast<std::size_t>(-binary));
        }
        // The quotient is below 2^54; long division, a bit at a time.
        constexpr int quotient_bits = 54;
        // The divisor moves down 54 places in the loop and loses no bit, since what it sheds are
        // the zeros shifted in here.
        divisor.shift_left(quotient_bits);
        std::uint64_t quotient = 0;
        for (int bit = quotient_bits; bit >= 0; --bit) {
            if (compare(divisor, remainder) <= 0) {
                remainder.subtract(divisor);
                quotient |= std::uint64_t{1} << bit;
            }
            if (bit > 0) {
                divisor.shift_right_one();
            }
        }
        if (quotient >= (std::uint64_t{1} << 53)) {
            ++binary;
            continue;
        }
        // The divisor is back to its unshifted value: compare twice the
        // remainder with it.
        remainder.shift_left(1);
        const int half = compare(remainder, divisor);
        if (half > 0 || (half == 0 && (quotient & 1) != 0)) {
            ++quotient;
            // Rounding up 53 one bits gives 2^53, a bit too many; halving a power of two loses
            // nothing.
            if (quotient == (std::uint64_t{1} << 53)) {
                quotient >>= 1;
                ++binary;
            }
        }
        // Tested after the rounding, which can lift a value past the largest double or a tiny one
        // up to the smallest denormal.
        if (quotient == 0 || binary > highest_power) {
            return std::nullopt;
        }
        // A denormal rounded up to 2^52 counts as normal here and gets the exponent -1074 + 1075 =
        // 1, the first normal one. The mask below removes the hidden bit.
        const bool normal = quotient >= (std::uint64_t{1} << mantissa_bits);
        const std::uint64_t biased = normal ? static_cast<std::uint64_t>(binary + exponent_bias) : 0;
        const std::uint64_t fraction = quotient & ((std::uint64_t{1} << mantissa_bits) - 1);
        return same_bits<double>((biased << mantissa_bits) | fraction);
    }
}

}  // namespace

std::to_chars_result to_chars_scientific(char* first, char* last, double value, int precision)
{
    if (precision < 0) {
        precision = 6;
    }
    std::string text;
    // The sign bit rather than a comparison with zero, so that -0.0 keeps its sign.
    if (std::signbit(value)) {
        text.push_back('-');
    }
    if (std::isnan(value)) {
        return put(first, last, text + "nan");
    }
    if (std::isinf(value)) {
        return put(first, last, text + "inf");
    }
    ExactDecimal decimal;
    // exact_decimal cannot take zero. The digit 0 with power 0 is padded by round_to like any
    // other, giving 0.00e+00 for precision 2.
    if (value == 0.0) {
        decimal.digits = "0";
    } else {
        decimal = exact_decimal(std::fabs(value));
    }
    round_to(decimal, static_cast<std::size_t>(precision) + 1);
    text.push_back(decimal.digits[0]);
    if (precision > 0) {
        text.push_back('.');
        text.append(decimal.digits, 1);
    }
    text.push_back('e');
    text.push_back(decimal.first_power < 0 ? '-' : '+');
    const std::string power = std::to_string(decimal.first_power < 0 ? -decimal.first_power : decimal.first_power);
    if (power.size() < 2) {
        text.push_back('0');
    }
    text += power;
    return put(first, last, text);
}

std::from_chars_result from_chars(const char* first, const char* last, double& value)
{
    const char* p = first;
    // A leading plus is not accepted: the scan finds no digit at it and ends in invalid_argument.
    const bool negative = p < last && *p == '-';
    if (negative) {
        ++p;
    }
    if (const char* end = scan_special(p, last, negative, value)) {
        return {end, std::errc{}};
    }

    std::string digits;  // significant: no leading zeros
    std::int64_t power = 0;
    bool any_digit = false;
    for (; p < last && is_digit(*p); ++p) {
        any_digit = true;
        if (!digits.empty() || *p != '0') {
            digits.push_back(*p);
        }
    }
    if (p < last && *p == '.') {
        const char* after_point = p + 1;
        for (p = after_point; p < last && is_digit(*p); ++p) {
            any_digit = true;
            if (!digits.empty() || *p != '0') {
                digits.push_back(*p);
            }
            // Counts the zeros that were not kept as well: 0.05 leaves the digit 5 and the power
            // -2.
            --power;
        }
    }
    if (!any_digit) {
        return {first, std::errc::invalid_argument};
    }
    if (p < last && (*p == 'e' || *p == 'E')) {
        // Looks ahead with q, so that an e without digits after it is not consumed: 1e+ reads as 1
        // and ends at the e.
        const char* q = p + 1;
        const bool negative_exponent = q < last && *q == '-';
        if (q < last && (*q == '-' || *q == '+')) {
            ++q;
        }
        if (q < last && is_digit(*q)) {
            // Past a billion the value is out of range whatever the digits.
            std::int64_t exponent = 0;
            for (; q < last && is_digit(*q); ++q) {
                exponent = std::min<std::int64_t>(exponent * 10 + (*q - '0'), 1'000'000'000);
            }
            power += negative_exponent ? -exponent : exponent;
            p = q;
        }
    }

    const std::size_t last_nonzero = digits.find_last_not_of('0');
    // Only zeros were read. Settled before any range check, so 0e999 is a zero and not out of
    // range.
    if (last_nonzero == std::string::npos) {
        value = negative ? -0.0 : 0.0;
        return {p, std::errc{}};
    }
    // Trailing zeros go into the power; leading ones were never kept.
    power += static_cast<std::int64_t>(digits.size() - 1 - last_nonzero);
    // 1200 becomes 12 with the power 2. Fewer digits also let more texts take the short way in
    // nearest_double.
    digits.resize(last_nonzero + 1);
    const std::optional<double> magnitude = nearest_double(digits, power);
    if (!magnitude) {
        // The end still lies past the whole number, so the caller can tell how much text it took.
        return {p, std::errc::result_out_of_range};
    }
    value = negative ? -*magnitude : *magnitude;
    return {p, std::errc{}};
}

}  // namespace quadrix::console::exact
