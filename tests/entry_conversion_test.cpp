/*
 * Checks how a typed line becomes a 16-bit integer or one of three refusals, and how the rounding
 * beneath that treats ties. Tables of lines with their expected outcomes all feed one
 * parameterised test, which compares the whole outcome, so a wrong kind of refusal fails just as a
 * wrong value does. The printers and the label function only shape what a test listing or a
 * failure message shows. The rounding cases are separate: each runs under four floating-point
 * rounding modes, and the fixture puts the earlier mode back afterwards.
 */
#include "app/entry_conversion.hpp"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>

namespace quadrix::app {

// Readable outcomes in failure messages.
void PrintTo(const ConversionOutcome& outcome, std::ostream* os)
{
    // The kind has to be asked first: value() throws on a refusal and refusal() throws on a value,
    // and an exception here would hide the failure being reported.
    if (outcome.is_value()) {
        *os << "value " << outcome.value();
        return;
    }
    // There is no default branch, so a refusal added to the enumeration prints nothing until it
    // gets a case here.
    switch (outcome.refusal()) {
    case Refusal::NotOneNumber:
        *os << "NotOneNumber";
        break;
    case Refusal::Overflow:
        *os << "Overflow";
        break;
    case Refusal::TypeMismatch:
        *os << "TypeMismatch";
        break;
    }
}

}  // namespace quadrix::app

namespace {

using namespace std::string_literals;
using quadrix::app::ConversionOutcome;
using quadrix::app::ConvertEntryToInteger;
using quadrix::app::Refusal;
using quadrix::app::RoundHalfEven;

// 40000 must not narrow silently into a value.
static_assert(!std::is_convertible_v<int, ConversionOutcome>);

// The constructor is called by name because an int does not convert to an outcome. The argument
// becomes 16 bits wide on the way in, so pass only numbers from -32768 to 32767.
ConversionOutcome value_of(std::int16_t v) { return ConversionOutcome(v); }
// The three refusals are named once here, and each table entry holds its own copy.
const ConversionOutcome not_one_number{Refusal::NotOneNumber};
const ConversionOutcome overflow{Refusal::Overflow};
const ConversionOutcome type_mismatch{Refusal::TypeMismatch};

struct EntryCase {
    // A std::string rather than a character pointer, because some cases hold a NUL: built with an
    // explicit length or the s suffix, the string keeps the NUL and what follows it.
    std::string line;
    ConversionOutcome expected;
    // Plays no part in the comparison; it is printed with the line when a case fails.
    const char* why;
};

// The line in brackets, with control and non-ASCII bytes spelled out.
void PrintTo(const EntryCase& entry, std::ostream* os)
{
    *os << '[';
    for (const char c : entry.line) {
        // Where char is signed, FFh would be a negative number and print as FFFFFFFF; as an
        // unsigned char it is 255 and prints as \xFF.
        const auto byte = static_cast<unsigned char>(c);
        // Printable ASCII, 20h to 7Eh, goes out as it is; a tab becomes \x09 and a NUL \x00, so
        // that neither is lost in the message.
        if (byte < 0x20 || byte >= 0x7F) {
            // An escape is four characters and the closing NUL, so eight bytes are enough.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            *os << escaped;
        } else {
            *os << c;
        }
    }
    *os << "] (" << entry.why << ')';
}

// The fixture has no state of its own. It exists so that several tables, each instantiated under
// its own name, can run through the same test body.
class EntryConversion : public testing::TestWithParam<EntryCase> {};

// A test's name: its place in the list and the line's first letters and
// digits, short enough for a line of the test listing; the failure message
// prints the whole case.
std::string short_label(const testing::TestParamInfo<EntryCase>& info)
{
    // GoogleTest wants names that are unique within a table. Several lines reduce to the same
    // letters and digits, as "1998" and "  1998  " do, and the index keeps them apart: 0_1998 and
    // 1_1998.
    std::string label = std::to_string(info.index) + "_";
    for (const char c : info.param.line) {
        // The limit includes the index, and is tested before a character is added: behind "12_"
        // there is room for eleven more.
        if (label.size() >= 14) {
            break;
        }
        // GoogleTest allows only letters, digits and underscores in a name, so blanks, signs and
        // points are left out. The ranges are spelled out because std::isalnum follows the locale
        // and is undefined for a negative char, which FFh may be.
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
            label.push_back(c);
        }
    }
    // A line without a letter or digit, such as "%", leaves just the index and the underscore,
    // which is still a valid name.
    return label;
}

TEST_P(EntryConversion, GivesTheExpectedOutcome)
{
    const EntryCase& entry = GetParam();
    // Equality covers both the kind and its content: Overflow where TypeMismatch is expected
    // fails, and so does a value of 0 where a refusal is expected.
    EXPECT_EQ(ConvertEntryToInteger(entry.line), entry.expected);
}

// Typical typed lines and their outcomes, one case per line.
INSTANTIATE_TEST_SUITE_P(
    TypicalLines, EntryConversion,
    testing::Values(
        EntryCase{"1998", value_of(1998), "plain whole number"},
        EntryCase{"  1998  ", value_of(1998), "blanks before and after are skipped"},
        EntryCase{"+1998", value_of(1998), "a plus sign is accepted"},
        EntryCase{"19 98", value_of(1998), "a blank between digits is ignored, not an end"},
        EntryCase{"0001998", value_of(1998), "leading zeros do not change the value"},
        EntryCase{"0", value_of(0), "a single zero"}, EntryCase{"9999", value_of(9999), "four nines"},
        EntryCase{"   7", value_of(7), "one digit after blanks"},
        EntryCase{"12345", value_of(12345), "five digits, within range"},
        EntryCase{"1998 x", not_one_number, "a character after the blanks that follow the number"},
        EntryCase{std::string("1998\0", 5), not_one_number, "an embedded NUL after the number"},
        EntryCase{"1998.4", value_of(1998), "fraction below a half rounds down"},
        EntryCase{"1998.5", value_of(1998), "half rounds to the even 1998, not away from zero"},
        EntryCase{"1998.6", value_of(1999), "fraction above a half rounds up, not truncated"},
        EntryCase{"1999.5", value_of(2000), "half rounds to the even 2000, not toward zero"},
        EntryCase{"2E3", value_of(2000), "exponent letter E"},
        EntryCase{"2d3", value_of(2000), "exponent letter D in lower case"},
        EntryCase{"2000E", value_of(2000), "exponent letter without digits is exponent 0"},
        EntryCase{"&H7CE", value_of(1998), "hexadecimal"},
        EntryCase{"&h7ce", value_of(1998), "hexadecimal prefix and digits in lower case"},
        EntryCase{"&O3716", value_of(1998), "octal with &O"}, EntryCase{"&3716", value_of(1998), "octal with & alone"},
        EntryCase{"1998%", value_of(1998), "% on a small whole number"},
        EntryCase{"1998&", value_of(1998), "& on a small whole number"},
        EntryCase{"1998!", value_of(1998), "! changes nothing"},
        EntryCase{"1998#", value_of(1998), "# changes nothing"}, EntryCase{"-1998", value_of(-1998), "minus sign"},
        EntryCase{"32767", value_of(32767), "largest value"}, EntryCase{"-32768", value_of(-32768), "smallest value"},
        EntryCase{"&HFFFF", value_of(-1), "16-bit pattern read as two's complement"},
        EntryCase{"", value_of(0), "an empty line is 0, not a refusal"},
        EntryCase{"-", value_of(0), "a sign without digits is 0"},
        EntryCase{".", value_of(0), "a point without digits is 0"}, EntryCase{"abc", not_one_number, "letters"},
        EntryCase{"1998x", not_one_number, "a character after the number"},
        EntryCase{"1998,1999", not_one_number, "a comma and a second number"},
        EntryCase{"1998%%", not_one_number, "only one type character belongs to the number"},
        EntryCase{"1 998 x", not_one_number, "blanks inside are ignored, the x still is left"},
        EntryCase{"40000", overflow, "above 32767"},
        EntryCase{"32767.5", overflow, "rounds to the even 32768, out of range"},
        EntryCase{"1E10", overflow, "exponent makes it too large"},
        EntryCase{"1E400", overflow, "too large for a double"},
        EntryCase{"&H10000", overflow, "hexadecimal above 65535"},
        EntryCase{"&HFFFF&", overflow, "with &, 65535 is a 32-bit value, out of range"},
        EntryCase{"40000x", overflow, "the value is refused before the end test"},
        EntryCase{"40000%", type_mismatch, "% on a whole number out of range: mismatch, not overflow"},
        EntryCase{"1998.5%", type_mismatch, "% on a number written with a point"},
        EntryCase{"2E3%", type_mismatch, "% on a number written with an exponent"},
        EntryCase{"%", type_mismatch, "% without any digit"},
        EntryCase{"1998.5&", type_mismatch, "& on a number written with a point"},
        EntryCase{"-&H10", type_mismatch, "after a sign, & is the type character of a number without digits"}),
    short_label);

// The range is judged on the rounded value, which makes the two ends differ. 32767.5 lies between
// 32767 and 32768, goes to the even 32768 and overflows, while -32768.5 lies between -32768 and
// -32769, goes to the even -32768 and fits. 32767.4 exceeds the range as typed but rounds to 32767
// and is accepted, so a check made before rounding would fail here.
INSTANTIATE_TEST_SUITE_P(
    RangeAndRounding, EntryConversion,
    testing::Values(
        EntryCase{"32768", overflow, "off by one at the top"},
        EntryCase{"-32769", overflow, "off by one at the bottom"},
        EntryCase{"32767.4", value_of(32767), "range checked after rounding, not before"},
        EntryCase{"-32768.5", value_of(-32768), "half to even stays in range; away from zero would overflow"},
        EntryCase{"-32768.6", overflow, "rounds to -32769"},
        EntryCase{"-32767.5", value_of(-32768), "negative half goes to the even neighbour, away from zero here"},
        EntryCase{"32766.5", value_of(32766), "half to even near the top"},
        EntryCase{"0.5", value_of(0), "half to even 0, not 1"}, EntryCase{"1.5", value_of(2), "half to even 2"},
        EntryCase{"2.5", value_of(2), "half to even 2, not 3"},
        EntryCase{"-2.5", value_of(-2), "negative half to even, not -3"},
        EntryCase{".5", value_of(0), "digits only after the point"},
        EntryCase{"-0.4", value_of(0), "negative zero result is plain 0"},
        EntryCase{"0.49999999999999994", value_of(0), "adding a half and flooring would give 1"},
        EntryCase{"3.2767E4", value_of(32767), "point and exponent together"},
        EntryCase{"3.2768E4", overflow, "point and exponent together, one too many"},
        EntryCase{"0.00032767E8", value_of(32767), "zeros after the point move it"}),
    short_label);

// Eighteen significant digits count. Doubles near 2.5 are 2^-51 apart, about 4.44E-16, so the
// midpoint to the next one is about 2.22E-16 above 2.5: an excess of 2.3E-16 passes it and one of
// 2.2E-16 does not. A digit dropped before the point must still raise the power of ten:
// 1234567890123456789999E-18 keeps 123456789012345678, drops four digits, and is that number times
// 10^(4-18), about 1234.57, so 1235.
INSTANTIATE_TEST_SUITE_P(
    SignificantDigits, EntryConversion,
    testing::Values(
        // The value is a hair above the midpoint between 2.5 and the next double,
        // so the next double wins and rounds to 3; 17 digits would land on 2.5.
        EntryCase{"2.50000000000000023", value_of(3), "the 18th significant digit counts"},
        // Dropping the 19th digit leaves it below that midpoint: 2.5 and so 2.
        EntryCase{"2.500000000000000229", value_of(2), "the 19th digit is dropped, not used or rounded in"},
        EntryCase{"0000000000002.50000000000000023", value_of(3), "leading zeros are not significant digits"},
        EntryCase{"0.0000000000250000000000000023E11", value_of(3),
                  "zeros after the point before the first digit are not significant"},
        EntryCase{"1234567890123456789999E-18", value_of(1235), "dropped digits before the point still move it"},
        EntryCase{"0.1234567890123456789999E4", value_of(1235), "dropped digits after the point do not move it"},
        EntryCase{std::string(254, '0') + "1", value_of(1), "255 characters of leading zeros"},
        EntryCase{"1" + std::string(249, '0') + "E-249", value_of(1), "231 dropped zeros still place the point"},
        EntryCase{std::string(255, '9'), overflow, "a 255-digit number must not wrap a fixed-size integer"},
        EntryCase{"." + std::string(253, '0') + "1", value_of(0), "a tiny value"},
        EntryCase{std::string(254, '0') + "%", value_of(0), "many digits, still a small whole number for %"}),
    short_label);

// The long exponents are picked so that a wrapped counter gives a believable result: 4294967297 is
// 2^32 + 1, which in 32 bits would leave 1E1, an acceptable 10, instead of an overflow. Too small
// a number is not refused but becomes 0, and a zero or missing mantissa gives 0 under a huge
// exponent too. Ties appear here as well: 25e-1 is 2.5 and gives 2, 35D-1 is 3.5 and gives 4. A
// second point or exponent is not part of the number, so it fails the end test.
INSTANTIATE_TEST_SUITE_P(
    Exponents, EntryConversion,
    testing::Values(EntryCase{"1E99999999999", overflow, "huge exponent must not wrap into a small one"},
                    EntryCase{"1E4294967297", overflow, "a 32-bit exponent would wrap to 1E1"},
                    EntryCase{"1E18446744073709551617", overflow, "a 64-bit exponent would wrap to 1E1"},
                    EntryCase{"1E" + std::string(253, '9'), overflow, "a 253-digit exponent"},
                    EntryCase{"1E-99999999999", value_of(0), "huge negative exponent underflows to 0"},
                    EntryCase{"0E99999999999", value_of(0), "zero stays zero whatever the exponent"},
                    EntryCase{"E99999", value_of(0), "no digit before the exponent: 0, not overflow"},
                    EntryCase{"-E5", value_of(0), "signed, still no digit before the exponent"},
                    EntryCase{"e", value_of(0), "a lone exponent letter is a number without digits"},
                    EntryCase{"1E+", value_of(1), "exponent sign without digits"},
                    EntryCase{"1E-", value_of(1), "negative exponent sign without digits"},
                    EntryCase{"1E+3", value_of(1000), "explicit plus on the exponent"},
                    EntryCase{"1E00000000000000000003", value_of(1000), "long run of zeros in the exponent"},
                    EntryCase{"25e-1", value_of(2), "negative exponent gives a half, to even"},
                    EntryCase{"35D-1", value_of(4), "D exponent, negative, half to even"},
                    EntryCase{"2 E - 3", value_of(0), "blanks around the exponent sign are ignored: 0.002"},
                    EntryCase{"2 e + 3", value_of(2000), "blanks around the exponent letter and sign"},
                    EntryCase{"1.8E308", overflow, "beyond the largest double"},
                    EntryCase{"4.9E-324", value_of(0), "smallest subnormal"},
                    EntryCase{"1E-400", value_of(0), "below every double is 0, not a refusal"},
                    EntryCase{"1E2.5", not_one_number, "a point after the exponent is left over"},
                    EntryCase{"1E2E3", not_one_number, "a second exponent is left over"}),
    short_label);

// Without a type character the digits are a 16-bit pattern: &H8000 is 32768 - 65536 = -32768. With
// & they are a 32-bit pattern, which must then fit 16 bits: &HFFFF8000& is 4294934592 - 4294967296
// = -32768 and passes, &HFFFF7FFF& is one less and overflows. Too wide a pattern is an overflow
// when plain but a type mismatch under % or &. The values at and above 2^64 catch an accumulator
// that wraps. Unlike in decimal numbers, blanks are accepted only around the number, not inside
// it.
INSTANTIATE_TEST_SUITE_P(
    HexadecimalAndOctal, EntryConversion,
    testing::Values(
        EntryCase{"&H7FFF", value_of(32767), "largest positive pattern"},
        EntryCase{"&H8000", value_of(-32768), "first pattern read as negative"},
        EntryCase{"&hFf", value_of(255), "mixed-case digits"}, EntryCase{"&O177777", value_of(-1), "octal 65535 is -1"},
        EntryCase{"&o100000", value_of(-32768), "octal 32768, lower-case prefix"},
        EntryCase{"&177777", value_of(-1), "octal with & alone, 65535"},
        EntryCase{"&O200000", overflow, "octal above 65535"},
        EntryCase{"&H10000000000000000", overflow, "2^64 must not wrap to 0"},
        EntryCase{"&H1000000000000FFFF", overflow, "2^64 + 65535 must not wrap to -1"},
        EntryCase{"&H" + std::string(252, '0') + "1", value_of(1), "255 characters, leading zeros"},
        EntryCase{"&H7FFF&", value_of(32767), "with &, 32767 fits"},
        EntryCase{"&H8000&", overflow, "with &, 32768 is positive and out of range"},
        EntryCase{"&HFFFFFFFF&", value_of(-1), "with &, a 32-bit pattern: -1"},
        EntryCase{"&HFFFF8000&", value_of(-32768), "with &, a 32-bit pattern: -32768"},
        EntryCase{"&HFFFF7FFF&", overflow, "with &, a 32-bit pattern: -32769"},
        EntryCase{"&H100000000&", type_mismatch, "with &, beyond 32 bits"},
        EntryCase{"&H10000000000000000&", type_mismatch, "with &, 2^64 must not wrap to 0"},
        EntryCase{"&HFFFF%", value_of(-1), "% allows v up to 65535"},
        EntryCase{"&H10000%", type_mismatch, "% refuses v above 65535 as a mismatch, not overflow"},
        EntryCase{"&H", value_of(0), "prefix without digits is 0"}, EntryCase{"&", value_of(0), "& alone is 0"},
        EntryCase{"&H!", value_of(0), "no digits, ! asks nothing"}, EntryCase{"&H%", type_mismatch, "% needs a digit"},
        EntryCase{"&&", type_mismatch, "& as prefix, then & as type character without digits"},
        EntryCase{"&H&", type_mismatch, "& needs a digit"},
        EntryCase{"  &H10  ", value_of(16), "blanks around a hexadecimal number"},
        EntryCase{"&H 10", not_one_number, "no blank between prefix and digits"},
        EntryCase{"& H10", not_one_number, "no blank inside the prefix"},
        EntryCase{"&H1 0", not_one_number, "no blank between hexadecimal digits"},
        EntryCase{"&O8", not_one_number, "8 is no octal digit"},
        EntryCase{"&19", not_one_number, "9 is no octal digit"},
        EntryCase{"&H1G", not_one_number, "G is no hexadecimal digit"},
        EntryCase{"&H-1", not_one_number, "no sign inside a hexadecimal number"}),
    short_label);

// The order of the checks decides which refusal is seen: first the type character, then the 16-bit
// range, then whether anything is left over. So 40000%x is a type mismatch, and 1998%x gets as far
// as the x. For decimal numbers & asks for a whole number within signed 32 bits: 2147483647& meets
// that and only then overflows, while 2147483648& is already a mismatch. A point or an exponent
// letter breaks % and & even with no digits after it, whereas ! and # change neither rounding nor
// range.
INSTANTIATE_TEST_SUITE_P(
    TypeCharacters, EntryConversion,
    testing::Values(EntryCase{"32767%", value_of(32767), "% at the top of the range"},
                    EntryCase{"-32768%", value_of(-32768), "% at the bottom of the range"},
                    EntryCase{"32768%", type_mismatch, "% just above the range"},
                    EntryCase{"-32769%", type_mismatch, "% just below the range"},
                    EntryCase{"0%", value_of(0), "% on zero"},
                    EntryCase{"1998.%", type_mismatch, "a point without digits after it still is a point"},
                    EntryCase{"1998E%", type_mismatch, "an exponent letter without digits still is an exponent"},
                    EntryCase{"-%", type_mismatch, "a sign is not a digit"},
                    EntryCase{"-&", type_mismatch, "a sign is not a digit"},
                    EntryCase{"2147483647&", overflow, "fits 32 bits, then out of the 16-bit range"},
                    EntryCase{"-2147483648&", overflow, "fits 32 bits, then out of the 16-bit range"},
                    EntryCase{"2147483648&", type_mismatch, "just beyond signed 32 bits"},
                    EntryCase{"-2147483649&", type_mismatch, "just beyond signed 32 bits"},
                    EntryCase{"1998.5!", value_of(1998), "! leaves rounding as it is"},
                    EntryCase{"2.5#", value_of(2), "# leaves rounding as it is"},
                    EntryCase{"40000!", overflow, "! does not lift the range"},
                    EntryCase{"1E400#", overflow, "# does not lift the double range"},
                    EntryCase{"1998%x", not_one_number, "the type character passes, the end test does not"},
                    EntryCase{"40000%x", type_mismatch, "the type refusal comes before the end test"},
                    EntryCase{"1998% ", value_of(1998), "blanks after the type character"},
                    EntryCase{"1998 %", not_one_number, "the type character must follow the number directly"},
                    EntryCase{"1998!%", not_one_number, "a second type character is left over"}),
    short_label);

// Only the space character is a blank; tabs, NUL and FFh are ordinary characters that do not
// belong to a number. Since blanks between digits are ignored, "1998 1999" reads as 19981999 and
// is refused as an overflow, not as two numbers. The longest lines here have 255 characters. In
// the case split over two literals, the s suffix applies to the joined text, so the string holds
// all five characters, NUL included.
INSTANTIATE_TEST_SUITE_P(
    BlanksAndStrayCharacters, EntryConversion,
    testing::Values(EntryCase{"     ", value_of(0), "blanks only"},
                    EntryCase{std::string(255, ' '), value_of(0), "a full line of blanks"},
                    EntryCase{std::string(254, ' ') + "7", value_of(7), "a digit after 254 blanks"},
                    EntryCase{"1" + std::string(254, ' '), value_of(1), "a digit before 254 blanks"},
                    EntryCase{"- 5", value_of(-5), "blank between sign and digits"},
                    EntryCase{"1 . 5", value_of(2), "blanks around the point"},
                    EntryCase{"1998 1999", overflow, "a second number after a blank joins the first"},
                    EntryCase{"\t1998", not_one_number, "a tab is not a blank"},
                    EntryCase{"1998\t", not_one_number, "a trailing tab is not a blank"},
                    EntryCase{"1998\xFF", not_one_number, "FFh, a non-breaking space in code page 437, is not a blank"},
                    EntryCase{"1998\0"s, not_one_number, "an embedded NUL does not end the line"},
                    EntryCase{"19\0"s
                              "98",
                              not_one_number, "an embedded NUL does not end the line"},
                    EntryCase{"x1998", not_one_number, "a letter before the number"},
                    EntryCase{"1998X", not_one_number, "an upper-case letter after the number"},
                    EntryCase{"+-5", not_one_number, "only one sign"},
                    EntryCase{"5-", not_one_number, "a sign after the digits"},
                    EntryCase{"1.2.3", not_one_number, "only one point"},
                    EntryCase{"1998,", not_one_number, "a trailing comma"}),
    short_label);

// The characters next to each range of digits in the code table are no
// digits, wherever a digit may stand.
INSTANTIATE_TEST_SUITE_P(NeighboursOfTheDigits, EntryConversion,
                         testing::Values(EntryCase{"199:", not_one_number, "':' follows '9'"},
                                         EntryCase{"199/", not_one_number, "'/' precedes '0'"},
                                         EntryCase{":", not_one_number, "':' alone"},
                                         EntryCase{"/1998", not_one_number, "'/' first"},
                                         EntryCase{"2E:", not_one_number, "':' in the exponent"},
                                         EntryCase{"2E/", not_one_number, "'/' in the exponent"},
                                         EntryCase{"&O3716:", not_one_number, "':' in an octal number"},
                                         EntryCase{"&H:", not_one_number, "':' in a hexadecimal number"},
                                         EntryCase{"&H7C@", not_one_number, "'@' precedes 'A'"},
                                         EntryCase{"&H7C`", not_one_number, "'`' precedes 'a'"},
                                         EntryCase{"&H7Cg", not_one_number, "'g' follows 'f'"}),
                         short_label);

TEST(ConversionOutcome, TellsValuesAndRefusalsApart)
{
    // Zero and the first refusal share an underlying 0.
    EXPECT_NE(value_of(0), not_one_number);
    // Two refusals must compare by which one they are, not merely as both being refusals;
    // otherwise the tables could not tell them apart.
    EXPECT_NE(overflow, type_mismatch);
    EXPECT_EQ(value_of(-1), value_of(-1));
    // Asking for the wrong side throws instead of returning a made-up number. The cast to void
    // marks the result as deliberately dropped.
    EXPECT_THROW(static_cast<void>(overflow.value()), std::bad_variant_access);
    EXPECT_THROW(static_cast<void>(value_of(5).refusal()), std::bad_variant_access);
}

struct RoundingCase {
    double x;
    // For a zero the sign counts too: -0.4 expects -0.0, and plain 0.0 would fail.
    double expected;
    const char* why;
};

void PrintTo(const RoundingCase& entry, std::ostream* os)
{
    char text[64];
    // Seventeen significant digits tell any two doubles apart; with fewer, 0.49999999999999994
    // could be printed as 0.5 and the message would mislead.
    std::snprintf(text, sizeof text, "%.17g", entry.x);
    *os << text << " (" << entry.why << ')';
}

// Each case runs in every rounding mode: the result must not follow it.
class RoundHalfEvenTest : public testing::TestWithParam<RoundingCase> {
protected:
    // The rounding mode belongs to the thread, not to the test, so a mode left behind would change
    // the arithmetic of later tests. GoogleTest also calls this after a failed ASSERT has left the
    // body early.
    void TearDown() override { std::fesetround(m_saved_mode); }

    // GoogleTest builds a new fixture for each case, so this is read before the body changes the
    // mode.
    const int m_saved_mode = std::fegetround();
};

TEST_P(RoundHalfEvenTest, RoundsToNearestHalfToEven)
{
    const RoundingCase& entry = GetParam();
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        // A mode that cannot be set ends the case, since the checks would otherwise run under the
        // previous mode and prove nothing about this one.
        ASSERT_EQ(std::fesetround(mode), 0);
        const double result = RoundHalfEven(entry.x);
        EXPECT_EQ(result, entry.expected) << "rounding mode " << mode;
        // The comparison above takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(result), std::signbit(entry.expected)) << "rounding mode " << mode;
    }
}

// Several inputs defeat the shortcut of adding 0.5 and taking the floor. 0.49999999999999994 is
// 0.5 - 2^-54; adding 0.5 gives 1 - 2^-54, which is no double and rounds to 1 in the default mode.
// Likewise 2^53 - 1 plus 0.5 rounds to 2^53. Halves exist only below 2^52, where doubles are still
// 0.5 apart, so 4503599627370495.5 is the last tie and goes up to 2^52; larger doubles are whole
// and must come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundHalfEvenTest,
    testing::Values(RoundingCase{2.5, 2.0, "half goes down to even"}, RoundingCase{3.5, 4.0, "half goes up to even"},
                    RoundingCase{-2.5, -2.0, "negative half goes toward zero to even"},
                    RoundingCase{-3.5, -4.0, "negative half goes away from zero to even"},
                    RoundingCase{0.5, 0.0, "half of one goes to 0"}, RoundingCase{1.5, 2.0, "half goes up to even"},
                    RoundingCase{2.4, 2.0, "below a half"}, RoundingCase{2.6, 3.0, "above a half"},
                    RoundingCase{-2.6, -3.0, "above a half, negative"},
                    RoundingCase{0.49999999999999994, 0.0, "adding 0.5 and flooring gives 1"},
                    RoundingCase{2.5000000000000004, 3.0, "just above a half"},
                    RoundingCase{-0.4, -0.0, "zero result keeps the sign"},
                    RoundingCase{-0.5, -0.0, "negative half to the even zero keeps the sign"},
                    RoundingCase{0.0, 0.0, "zero"},
                    RoundingCase{4503599627370495.5, 4503599627370496.0, "2^52 - 0.5: half up to the even 2^52"},
                    RoundingCase{4503599627370494.5, 4503599627370494.0, "half down to even near 2^52"},
                    RoundingCase{-4503599627370495.5, -4503599627370496.0, "negative, near -2^52"},
                    RoundingCase{9007199254740991.0, 9007199254740991.0,
                                 "2^53 - 1: adding 0.5 first would round to 2^53"},
                    RoundingCase{1e300, 1e300, "large whole values stay"},
                    RoundingCase{-1e300, -1e300, "large negative whole values stay"},
                    RoundingCase{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                                 "infinity passes"},
                    RoundingCase{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                 "negative infinity passes"}));

// NaN has a test of its own because it is unequal even to itself, so the equality check used for
// the table would fail on a correct result.
TEST(RoundHalfEven, PassesNaNThrough)
{
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
