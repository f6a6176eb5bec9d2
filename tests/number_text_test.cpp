// The printed text of 16-bit integers and doubles.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "console/number_text.hpp"

namespace {

using quadrix::console::NumberText;

struct IntegerCase {
    std::int16_t value;
    const char* text;
};

struct DoubleCase {
    const char* name;
    double value;
    const char* text;
};

void expect_texts(const std::vector<DoubleCase>& cases)
{
    for (const DoubleCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(NumberText(test.value), test.text);
    }
}

TEST(NumberText, Integers)
{
    const std::vector<IntegerCase> cases = {
        {1998, " 1998"}, {-5, "-5"}, {0, " 0"}, {32767, " 32767"}, {-32768, "-32768"},  // negating in 16 bits overflows
    };
    for (const IntegerCase& test : cases) {
        SCOPED_TRACE(test.value);
        EXPECT_EQ(NumberText(test.value), test.text);
    }
}

TEST(NumberText, PlainForms)
{
    expect_texts({
        {"point only, no leading 0", 0.5, " .5"},
        {"negative below one", -0.001, "-.001"},
        {"trailing zeros without a point", 20, " 20"},
        {"point inside the digits", 2.5, " 2.5"},
        {"several digits each side", 123.456, " 123.456"},
        {"negative with a point", -2.5, "-2.5"},
        {"sixteen digits split by the point", 1234567.890123456, " 1234567.890123456"},
        {"year as a double", 1998, " 1998"},
    });
}

TEST(NumberText, Zero)
{
    expect_texts({
        {"zero", 0.0, " 0"},
        // The sign bit is set, yet it is not below zero: a sign-bit test
        // would print "-0".
        {"negative zero", -0.0, " 0"},
    });
}

TEST(NumberText, SixteenSignificantDigits)
{
    expect_texts({
        // 0.333...3 with 17 or more digits would mean no rounding at all.
        {"one third", 1.0 / 3, " .3333333333333333"},
        // The binary value is 0.3000000000000000444: the 17th digit must be
        // rounded away and the zeros then dropped.
        {"0.1 + 0.2", 0.1 + 0.2, " .3"},
        // The double is 12345678901234568; keeping it as an integer or
        // truncating the 17th digit gives other digits.
        {"17-digit integer", 123456789012345678.0, " 1.234567890123457D+17"},
        // Shortest round-trip output would say 1D+23; the double is
        // 9.9999999999999991611e22 and its 16 digits are all nines.
        {"1e23 is below its power of ten", 1e23, " 9.999999999999999D+22"},
    });
}

TEST(NumberText, RoundingThatCarriesIntoANewDigit)
{
    // These doubles lie just below their power of ten, by less than half a
    // unit in the sixteenth digit: rounding turns sixteen nines into a 1
    // one place further left (1e-16 below is another). Using the exponent
    // from before the carry gives the wrong form or the wrong exponent.
    expect_texts({
        {"1e-6", 1e-6, " .000001"},
        {"1e24", 1e24, " 1D+24"},
        {"1e-305", 1e-305, " 1D-305"},
    });
}

TEST(NumberText, PlainOrExponentAtSixteenPlaces)
{
    expect_texts({
        // p = 16 is the widest plain whole number.
        {"widest plain whole number", 9999999999999998.0, " 9999999999999998"},
        {"1e15 with its zeros", 1e15, " 1000000000000000"},
        // p = 17 needs the exponent form.
        {"1e16", 1e16, " 1D+16"},
        // Seventeen digits come down to sixteen, but p stays 17.
        {"17 digits rounded", 12345678901234567.0, " 1.234567890123457D+16"},
        {"1e17", 1e17, " 1D+17"},
    });
}

TEST(NumberText, LastDigitPowerDecidesSmallNumbers)
{
    expect_texts({
        // e = -16 is still plain; this double also carries from sixteen
        // nines.
        {"1e-16", 1e-16, " .0000000000000001"},
        {"1.1e-15", 1.1e-15, " .0000000000000011"},
        {"sixteen digits after the point", 0.1234567890123456, " .1234567890123456"},
        // e = -17: exponent form although the first digit is close to the
        // point. Testing the first digit's power instead of the last one's
        // would print these plain.
        {"1e-17", 1e-17, " 1D-17"},
        {"1.1e-16", 1.1e-16, " 1.1D-16"},
        {"1.5e-17", 1.5e-17, " 1.5D-17"},
        {"one thirtieth", 1.0 / 30, " 3.333333333333333D-02"},
        {"p = -1 with sixteen digits", 0.01234567890123456, " 1.234567890123456D-02"},
    });
}

TEST(NumberText, ExponentDigits)
{
    expect_texts({
        // A one-digit exponent gets a leading zero.
        {"one-digit exponent", 2.0 / 300, " 6.666666666666667D-03"},
        // Three digits must not be cut to two.
        {"1e100", 1e100, " 1D+100"},
        {"1e-100", 1e-100, " 1D-100"},
        {"large negative", -1e300, "-1D+300"},
        {"negative, exponent form", -123456789012345678.0, "-1.234567890123457D+17"},
    });
}

TEST(NumberText, EndsOfTheDoubleRange)
{
    expect_texts({
        // The smallest subnormal has a single significant bit; a
        // method that scales by powers of ten underflows it to zero.
        {"smallest subnormal", std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
        {"smallest normal", std::numeric_limits<double>::min(), " 2.225073858507201D-308"},
        // Scaling the largest double up for its digits overflows.
        {"largest", std::numeric_limits<double>::max(), " 1.797693134862316D+308"},
        {"most negative", std::numeric_limits<double>::lowest(), "-1.797693134862316D+308"},
    });
}

TEST(NumberText, ExactHalfwayGoesToTheEvenDigit)
{
    // Both are exact doubles halfway between two sixteen-digit numbers: the
    // direction must not change with the digit, as half-up or truncation
    // would.
    expect_texts({
        {"even below", 1000000000000000.5, " 1000000000000000"},
        {"even above", 1000000000000001.5, " 1000000000000002"},
    });
}

TEST(NumberText, NonFiniteValuesGiveAWord)
{
    const double infinity = std::numeric_limits<double>::infinity();
    expect_texts({
        {"infinity", infinity, " Inf"},
        {"negative infinity", -infinity, "-Inf"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), " NaN"},
    });
}

}  // namespace
