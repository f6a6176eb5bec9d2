// Code page 437: the glyph of every byte and the byte of typed characters.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "terminal/cp437.hpp"

namespace {

using quadrix::platform::cp437_from_unicode;
using quadrix::platform::cp437_to_unicode;

// Checks the code page 437 table in both directions, and the UTF-8 encoder beside it. Known glyphs
// pin single entries, a uniqueness test looks for repeats across the table, and a round trip sends
// bytes to their characters and back. The reverse direction is deliberately narrower: the pictures
// of control codes have glyphs but must give no byte.
struct Glyph {
    std::uint8_t byte;
    char32_t code_point;
    const char* name;
};

// One or two from each block of the table, where a shifted row would show.
const Glyph glyphs[] = {
    {0x00, U' ', "00h shows blank"},
    {0x01, U'\u263A', "white smiling face"},
    {0x07, U'\u2022', "bullet, not the bell"},
    {0x0D, U'\u266A', "eighth note, not a carriage return"},
    {0x1B, U'\u2190', "left arrow, not an escape"},
    {0x1F, U'\u25BC', "last control picture"},
    {0x41, U'A', "ASCII as itself"},
    {0x7F, U'\u2302', "house"},
    {0x80, U'\u00C7', "first of the upper half"},
    {0x82, U'\u00E9', "e acute of the French texts"},
    {0x90, U'\u00C9', "E acute of the French texts"},
    {0x9E, U'\u20A7', "peseta"},
    {0xB0, U'\u2591', "light shade"},
    {0xC5, U'\u253C', "box cross"},
    {0xDB, U'\u2588', "full block"},
    {0xE1, U'\u00DF', "sharp s doubles as beta"},
    {0xE6, U'\u00B5', "micro sign"},
    {0xF9, U'\u2219', "bullet operator"},
    {0xFA, U'\u00B7', "middle dot"},
    {0xFE, U'\u25A0', "black square"},
    {0xFF, U'\u00A0', "no-break space"},
};

TEST(CodePage437, KnownGlyphs)
{
    for (const Glyph& glyph : glyphs) {
        EXPECT_EQ(cp437_to_unicode(glyph.byte), glyph.code_point) << glyph.name;
    }
}

TEST(CodePage437, EveryByteButZeroHasItsOwnGlyph)
{
    // A duplicated or shifted entry in the table shows up as a repeat.
    std::set<char32_t> seen;
    // Byte 0 is left out because it shows a blank, the same glyph as 20h. The counter is an int
    // since an 8-bit one could not reach 256.
    for (int byte = 1; byte < 256; ++byte) {
        // insert gives false in second when the glyph is already in the set, so the failure names
        // the later byte of the pair.
        EXPECT_TRUE(seen.insert(cp437_to_unicode(static_cast<std::uint8_t>(byte))).second) << "byte " << byte;
    }
}

TEST(CodePage437, TypedCharactersFindTheirBytes)
{
    // Starts at 20h because the glyphs below it are control pictures, which must not map back.
    for (int byte = 0x20; byte < 256; ++byte) {
        const auto back = cp437_from_unicode(cp437_to_unicode(static_cast<std::uint8_t>(byte)));
        // ASSERT guards the dereference that follows.
        ASSERT_TRUE(back.has_value()) << "byte " << byte;
        EXPECT_EQ(*back, byte);
    }
    EXPECT_EQ(cp437_from_unicode(U'\u00E7'), 0x87) << "c cedilla";
    EXPECT_EQ(cp437_from_unicode(U'\u00E0'), 0x85) << "a grave";
    // A picture of a control code must not type that control code.
    EXPECT_FALSE(cp437_from_unicode(U'\u266A').has_value()) << "a typed note is not Enter";
    EXPECT_FALSE(cp437_from_unicode(U'\u20AC').has_value()) << "euro sign: not in the code page";
    EXPECT_FALSE(cp437_from_unicode(U'\r').has_value());
}

TEST(CodePage437, Utf8Encoding)
{
    // One case for each UTF-8 length, one to four bytes. U+00E9 splits into 00011 and 101001,
    // which gives C3h A9h.
    const struct {
        char32_t code_point;
        std::string bytes;
    } cases[] = {
        {U'A', "A"},
        {U'\u00E9', "\xC3\xA9"},
        {U'\u2591', "\xE2\x96\x91"},
        {U'\U0001F600', "\xF0\x9F\x98\x80"},
    };
    for (const auto& test : cases) {
        // Four bytes hold the longest encoding. The returned size marks the end, so the string is
        // built from it and not from a terminator.
        char out[4];
        const std::size_t size = quadrix::platform::encode_utf8(test.code_point, out);
        EXPECT_EQ(std::string(out, size), test.bytes);
    }
}

}  // namespace
