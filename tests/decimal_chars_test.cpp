// Our exact conversions of doubles to and from decimal text: known answers
// for the hard cases everywhere, and, where the C++ library has its own,
// the same results as the library's on those cases, on a stream of random
// doubles, on every halfway point between neighbouring doubles drawn, and
// on the conversion fuzzer's corpus.

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console/decimal_chars.hpp"

namespace {

namespace exact = quadrix::console::exact;

// std::bit_cast, which not every C++ library has yet.
template <typename To, typename From>
To same_bits(const From& from)
{
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

std::string to_text(double value, int precision)
{
    std::array<char, 1200> buffer{};
    const auto result = exact::to_chars_scientific(buffer.data(), buffer.data() + buffer.size(), value, precision);
    EXPECT_EQ(result.ec, std::errc{});
    return {buffer.data(), result.ptr};
}

struct Parsed {
    std::errc error;
    std::ptrdiff_t consumed;
    std::uint64_t bits;  // of the value, unchanged (a marker) unless parsed

    friend bool operator==(const Parsed&, const Parsed&) = default;
};

constexpr double untouched = 42.0;

Parsed parse(std::string_view text)
{
    double value = untouched;
    const auto result = exact::from_chars(text.data(), text.data() + text.size(), value);
    return {result.ec, result.ptr - text.data(), same_bits<std::uint64_t>(value)};
}

std::uint64_t bits_of(double value) { return same_bits<std::uint64_t>(value); }

struct TextCase {
    double value;
    int precision;
    const char* text;
};

TEST(DecimalChars, ScientificTextRoundsHalfToEvenFromTheExactValue)
{
    const double denormal_min = std::numeric_limits<double>::denorm_min();
    const std::vector<TextCase> cases = {
        {1998.0, 15, "1.998000000000000e+03"},
        {0.1, 15, "1.000000000000000e-01"},
        {0.1, 20, "1.00000000000000005551e-01"},  // the binary value, not the text typed
        {2.5, 0, "2e+00"},                        // a tie goes to the even digit
        {3.5, 0, "4e+00"},
        {1.25, 1, "1.2e+00"},
        {1.375, 2, "1.38e+00"},
        {9.5, 0, "1e+01"},  // the carry moves the power
        {99.96, 2, "1.00e+02"},
        {2251799813685248.5, 15, "2.251799813685248e+15"},  // ties at the sixteenth digit
        {2251799813685249.5, 15, "2.251799813685250e+15"},
        {0.3, 16, "2.9999999999999999e-01"},
        {1e23, 15, "9.999999999999999e+22"},  // 99999999999999991611392
        {1e23, 17, "9.99999999999999916e+22"},
        {std::numeric_limits<double>::max(), 15, "1.797693134862316e+308"},
        {std::numeric_limits<double>::min(), 15, "2.225073858507201e-308"},
        {denormal_min, 15, "4.940656458412465e-324"},
        {denormal_min, 0, "5e-324"},
        {-1.5e-5, 3, "-1.500e-05"},
        {0.0, 15, "0.000000000000000e+00"},
        {-0.0, 2, "-0.00e+00"},
        {1e100, 0, "1e+100"},
        {std::numeric_limits<double>::infinity(), 15, "inf"},
        {-std::numeric_limits<double>::infinity(), 15, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), 15, "nan"},
    };
    for (const TextCase& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(to_text(test.value, test.precision), test.text);
    }
}

TEST(DecimalChars, ScientificTextNeedsRoomForAllOfIt)
{
    std::array<char, 8> buffer{};
    const auto too_small = exact::to_chars_scientific(buffer.data(), buffer.data() + 8, 1998.0, 15);
    EXPECT_EQ(too_small.ec, std::errc::value_too_large);
    EXPECT_EQ(too_small.ptr, buffer.data() + 8);
    const auto exact_fit = exact::to_chars_scientific(buffer.data(), buffer.data() + 5, 1998.0, 0);
    EXPECT_EQ(exact_fit.ec, std::errc{});
    EXPECT_EQ(std::string(buffer.data(), exact_fit.ptr), "2e+03");
}

struct ParseCase {
    const char* text;
    std::errc error;
    std::ptrdiff_t consumed;
    std::uint64_t bits;
};

TEST(DecimalChars, TextIsReadToTheNearestDoubleOrRefused)
{
    const std::uint64_t unchanged = bits_of(untouched);
    const std::uint64_t largest = bits_of(std::numeric_limits<double>::max());
    const std::vector<ParseCase> cases = {
        {"1998", std::errc{}, 4, bits_of(1998.0)},
        {"19.98e2", std::errc{}, 7, bits_of(1998.0)},
        {"0.000001998e9", std::errc{}, 13, bits_of(1998.0)},
        {"-.5", std::errc{}, 3, bits_of(-0.5)},
        {"1.", std::errc{}, 2, bits_of(1.0)},
        {"00001", std::errc{}, 5, bits_of(1.0)},
        {"-0e999999", std::errc{}, 9, bits_of(-0.0)},
        {"0.1", std::errc{}, 3, 0x3FB999999999999A},
        // 2^53 + 1 lies halfway: to the even neighbour, unless a digit
        // anywhere after says it is above.
        {"9007199254740993", std::errc{}, 16, 0x4340000000000000},
        {"9007199254740993.00000000000000000000000001", std::errc{}, 43, 0x4340000000000001},
        {"9007199254740995", std::errc{}, 16, 0x4340000000000002},
        {"1.7976931348623158e308", std::errc{}, 22, largest},
        {"1.7976931348623159e308", std::errc::result_out_of_range, 22, unchanged},
        {"1e309", std::errc::result_out_of_range, 5, unchanged},
        {"1e99999999999999999999", std::errc::result_out_of_range, 22, unchanged},
        // Half the smallest denormal rounds to zero, just above it to it.
        {"2.4703282292062327e-324", std::errc::result_out_of_range, 23, unchanged},
        {"2.4703282292062328e-324", std::errc{}, 23, 1},
        {"3e-324", std::errc{}, 6, 1},
        {"2.2250738585072011e-308", std::errc{}, 23, 0x000FFFFFFFFFFFFF},  // the largest denormal
        {"2.2250738585072012e-308", std::errc{}, 23, 0x0010000000000000},  // rounds up to the smallest normal
        {"1e-400", std::errc::result_out_of_range, 6, unchanged},
        {"1e-99999999999999999999", std::errc::result_out_of_range, 23, unchanged},
        // What follows the number is left; an exponent without digits is not one.
        {"1.5e3x", std::errc{}, 5, bits_of(1500.0)},
        {"1e", std::errc{}, 1, bits_of(1.0)},
        {"1e+", std::errc{}, 1, bits_of(1.0)},
        {"1..2", std::errc{}, 2, bits_of(1.0)},
        {"0x10", std::errc{}, 1, bits_of(0.0)},
        {"inf", std::errc{}, 3, bits_of(std::numeric_limits<double>::infinity())},
        {"-Infinity", std::errc{}, 9, bits_of(-std::numeric_limits<double>::infinity())},
        {"infin", std::errc{}, 3, bits_of(std::numeric_limits<double>::infinity())},
        // No number at all.
        {"", std::errc::invalid_argument, 0, unchanged},
        {".", std::errc::invalid_argument, 0, unchanged},
        {"-", std::errc::invalid_argument, 0, unchanged},
        {"+1", std::errc::invalid_argument, 0, unchanged},
        {" 1", std::errc::invalid_argument, 0, unchanged},
        {".e1", std::errc::invalid_argument, 0, unchanged},
    };
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(parse(test.text), (Parsed{test.error, test.consumed, test.bits}));
    }
}

TEST(DecimalChars, NotANumberKeepsItsSignAndItsPayloadText)
{
    const std::vector<std::pair<const char*, std::ptrdiff_t>> cases = {
        {"nan", 3}, {"NaN(123)", 8}, {"nan(ab_c)x", 9}, {"nan(", 3}, {"nan(a-b)", 3}, {"-nan", 4},
    };
    for (const auto& [text, consumed] : cases) {
        SCOPED_TRACE(text);
        double value = 0.0;
        const auto result = exact::from_chars(text, text + std::string_view(text).size(), value);
        EXPECT_EQ(result.ec, std::errc{});
        EXPECT_EQ(result.ptr - text, consumed);
        EXPECT_TRUE(std::isnan(value));
        EXPECT_EQ(std::signbit(value), text[0] == '-');
    }
}

#if defined(__cpp_lib_to_chars)

// Ours and the library's give the same text at these precisions, and read
// back the same double from it.
void expect_same_text(double value)
{
    for (const int precision : {0, 1, 6, 14, 15, 16, 17, 25, 40, 800}) {
        std::array<char, 1200> theirs_buffer{};
        const auto theirs = std::to_chars(theirs_buffer.data(), theirs_buffer.data() + theirs_buffer.size(), value,
                                          std::chars_format::scientific, precision);
        ASSERT_EQ(theirs.ec, std::errc{});
        const std::string expected(theirs_buffer.data(), theirs.ptr);
        ASSERT_EQ(to_text(value, precision), expected) << std::hexfloat << value << " precision " << precision;
    }
}

Parsed parse_by_library(std::string_view text)
{
    double value = untouched;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return {result.ec, result.ptr - text.data(), same_bits<std::uint64_t>(value)};
}

void expect_same_value(std::string_view text)
{
    const Parsed ours = parse(text);
    const Parsed theirs = parse_by_library(text);
    if (std::isnan(same_bits<double>(theirs.bits))) {
        // A NaN's payload bits are the library's business.
        ASSERT_EQ(ours.error, theirs.error) << text;
        ASSERT_EQ(ours.consumed, theirs.consumed) << text;
        ASSERT_TRUE(std::isnan(same_bits<double>(ours.bits))) << text;
        return;
    }
    ASSERT_EQ(ours, theirs) << text;
}

TEST(DecimalCharsAgainstLibrary, RandomDoublesGiveTheSameTextAndReadBackTheSame)
{
    std::mt19937_64 random(1998);
    for (int i = 0; i < 3000; ++i) {
        const double value = same_bits<double>(random());
        expect_same_text(value);
        std::array<char, 32> shortest{};
        const auto written = std::to_chars(shortest.data(), shortest.data() + shortest.size(), value);
        expect_same_value(std::string(shortest.data(), written.ptr));
    }
}

// Up to 15 digits times a power of ten to 22 is read with one rounding;
// past either bound, by the exact division. Both sides of both bounds.
TEST(DecimalCharsAgainstLibrary, ShortTextsOnEitherSideOfTheOneRoundingReadAlike)
{
    for (const char* text : {"999999999999999e22", "999999999999999e-22", "9999999999999999e22", "999999999999999e23",
                             "999999999999999e-23", "1e22", "1e23", "1e-22", "1e-23", "123456789012345e-5",
                             "1234567890123456e-5", "0.1", "0.000000000000000000001", "1998", "1998.0e0",
                             "900719925474099.1", "4.9406564584124654e-324", "1.7976931348623157e308"}) {
        expect_same_value(text);
    }
    std::mt19937_64 random(1999);
    for (int i = 0; i < 20000; ++i) {
        const std::string digits = std::to_string(random() % 10'000'000'000'000'000ULL);
        const int power = static_cast<int>(random() % 51) - 25;
        const std::size_t point = random() % (digits.size() + 1);
        expect_same_value(digits.substr(0, point) + "." + digits.substr(point) + "e" + std::to_string(power));
    }
}

#if LDBL_MANT_DIG == 64
// The exact decimal of the point halfway between a double and the next one
// up, which the 64-bit significand of long double holds exactly.
std::string halfway_text(double value)
{
    // Half the gap to the next double up, also above the largest.
    const int power = std::max(std::ilogb(value), DBL_MIN_EXP - 1) - (DBL_MANT_DIG - 1);
    const long double halfway = static_cast<long double>(value) + std::ldexp(0.5L, power);
    std::array<char, 1200> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), halfway, std::chars_format::scientific, 800);
    std::string text(buffer.data(), written.ptr);
    // No trailing zeros in the digits: then a digit added is just above.
    const std::size_t e_at = text.find('e');
    const std::size_t last_digit = text.find_last_not_of('0', e_at - 1);
    return text.substr(0, last_digit + 1) + text.substr(e_at);
}

TEST(DecimalCharsAgainstLibrary, HalfwayPointsAndTheirNeighboursRoundAlike)
{
    std::mt19937_64 random(2000);
    // From zero, half the smallest denormal; from the largest, overflow.
    std::vector<double> values = {0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::nextafter(std::numeric_limits<double>::min(), 0.0),
                                  std::numeric_limits<double>::max(),
                                  1.0,
                                  9007199254740992.0};
    for (int i = 0; i < 1500; ++i) {
        // Any significand, any finite exponent.
        const std::uint64_t significand = random() & ((std::uint64_t{1} << 52) - 1);
        values.push_back(same_bits<double>(significand | (random() % 2047) << 52));
    }
    for (const double value : values) {
        const std::string halfway = halfway_text(value);
        const std::size_t e_at = halfway.find('e');
        expect_same_value(halfway);
        std::string above = halfway.substr(0, e_at);
        if (above.find('.') == std::string::npos) {
            above += '.';
        }
        expect_same_value(above + "0001" + halfway.substr(e_at));
        // Cut to twenty digits the halfway point falls just below (its
        // digits go on: it has no trailing zeros).
        if (e_at > 22) {
            expect_same_value(halfway.substr(0, 22) + halfway.substr(e_at));
        }
    }
}
#endif

TEST(DecimalCharsAgainstLibrary, TheConversionCorpusReadsAlikeFromEveryByte)
{
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUADRIX_CONVERSION_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        SCOPED_TRACE(entry.path().filename().string());
        for (std::size_t start = 0; start < bytes.size(); ++start) {
            const std::string_view text = std::string_view(bytes).substr(start);
            expect_same_value(text);
            double value = 0.0;
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc{}) {
                expect_same_text(value);
            }
        }
        ++files;
    }
    EXPECT_GT(files, 0U) << "no corpus at " << QUADRIX_CONVERSION_CORPUS;
}

#endif

}  // namespace
