// The terminal's character set: which one a locale names, code page 437
// cells in it, and the keys a one-byte terminal sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/charset.hpp"
#include "terminal/cp437.hpp"
#include "terminal/key_decoder.hpp"

namespace {

using quadrix::platform::character_set_of_locale;
using quadrix::platform::CharacterSet;
using quadrix::platform::cp437_of_typed_byte;
using quadrix::platform::encode_cell;
using quadrix::platform::KeyDecoder;
using quadrix::platform::KeyPress;
using quadrix::platform::unicode_of_byte;

// These are the sets in which a cell takes a single byte. UTF-8 stays out because the loops over
// this array read just the first byte of what a cell gives, and a box line takes three bytes
// there. A further one-byte set has to be added here, and to name_of, before the loops cover it.
constexpr CharacterSet one_byte_sets[] = {CharacterSet::Latin1, CharacterSet::Latin9, CharacterSet::Cp437};

// Gives a set a readable name for the traces. The locale test also compares sets through these
// strings, so a mismatch prints as "UTF-8" against "CP437" instead of raw enum values. That holds
// only while the names differ: two sets with the same text would compare equal.
const char* name_of(CharacterSet set)
{
    switch (set) {
    case CharacterSet::Utf8:
        return "UTF-8";
    case CharacterSet::Latin1:
        return "ISO-8859-1";
    case CharacterSet::Latin9:
        return "ISO-8859-15";
    case CharacterSet::Cp437:
        return "CP437";
    }
    return "?";
}

// The bytes are not null-terminated, so the result of encode_cell marks where the string ends. It
// is an argument of the string's constructor, so the buffer is already filled when the constructor
// copies from it.
std::string cell_bytes(std::uint8_t cell, CharacterSet set)
{
    // Four bytes hold the longest UTF-8 character; the longest in the tables below takes three.
    char out[4];
    return {out, encode_cell(cell, set, out)};
}

// ----- The locale -----

TEST(CharacterSetOfLocale, TheFirstSetVariableNamesTheCodeset)
{
    // Near misses matter as much as matches here: ISO-8859-150 begins with the whole name of a
    // known set and still has to give UTF-8, so a match on a prefix would fail.
    const struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        CharacterSet set;
    } cases[] = {
        {"", "", "", CharacterSet::Utf8},
        {"C", "", "", CharacterSet::Utf8},
        {"POSIX", "", "", CharacterSet::Utf8},
        {"C.UTF-8", "", "", CharacterSet::Utf8},
        {"", "", "fr_FR.utf8", CharacterSet::Utf8},
        // Spellings of one codeset: case and dashes do not count.
        {"fr_FR.ISO-8859-1", "", "", CharacterSet::Latin1},
        {"fr_FR.ISO8859-1", "", "", CharacterSet::Latin1},
        {"fr_FR.iso88591", "", "", CharacterSet::Latin1},
        {"fr_FR.ISO_8859-1", "", "", CharacterSet::Latin1},
        {"fr_FR.latin1", "", "", CharacterSet::Latin1},
        {"fr_FR.ISO-8859-15", "", "", CharacterSet::Latin9},
        {"fr_FR.ISO8859-15@euro", "", "", CharacterSet::Latin9},
        {"de_DE.iso885915", "", "", CharacterSet::Latin9},
        {"en_US.CP437", "", "", CharacterSet::Cp437},
        {"en_US.IBM437", "", "", CharacterSet::Cp437},
        {"en_US.ibm-437", "", "", CharacterSet::Cp437},
        {"en_US.437", "", "", CharacterSet::Cp437},
        // The modifier after '@' is no codeset.
        {"sr_RS.UTF-8@latin", "", "", CharacterSet::Utf8},
        {"sr_RS@latin1", "", "", CharacterSet::Utf8},
        // No codeset, or one we do not know, near as its name may be.
        {"fr_FR", "", "", CharacterSet::Utf8},
        {"fr_FR.ISO-8859-2", "", "", CharacterSet::Utf8},
        {"fr_FR.ISO-8859-150", "", "", CharacterSet::Utf8},
        {"ja_JP.eucJP", "", "", CharacterSet::Utf8},
        {"fr_FR.", "", "", CharacterSet::Utf8},
        // LC_ALL over LC_CTYPE over LANG, even when the winner is C.
        {"fr_FR.ISO-8859-1", "en_US.UTF-8", "en_US.UTF-8", CharacterSet::Latin1},
        {"C", "fr_FR.ISO-8859-1", "fr_FR.ISO-8859-1", CharacterSet::Utf8},
        {"", "fr_FR.ISO-8859-15", "fr_FR.UTF-8", CharacterSet::Latin9},
        {"", "C.UTF-8", "fr_FR.ISO-8859-1", CharacterSet::Utf8},
        {"", "", "fr_FR.ISO-8859-1", CharacterSet::Latin1},
    };
    for (const auto& test : cases) {
        // The rows share one expectation, so the trace is what tells which of them failed. The
        // first piece must be a std::string, as two character pointers cannot be added.
        SCOPED_TRACE(std::string("LC_ALL=") + test.lc_all + " LC_CTYPE=" + test.lc_ctype + " LANG=" + test.lang);
        EXPECT_STREQ(name_of(character_set_of_locale(test.lc_all, test.lc_ctype, test.lang)), name_of(test.set));
    }
}

// ----- Cells -----

TEST(CellsInACharacterSet, EachShowsItsCharacterOrAQuestionMark)
{
    // Each row gives one cell and its exact bytes in the four sets. Cell 82h is U+00E9: C3h A9h in
    // UTF-8, E9h in both Latin sets, and 82h itself in the code page. A "?" means the set cannot
    // show the character, or that its byte would be a control code: cell 14h gives B6h in the
    // Latin sets but "?" in the code page.
    const struct {
        std::uint8_t cell;
        const char* what;
        std::string utf8, latin1, latin9, cp437;
    } cases[] = {
        {'A', "ASCII", "A", "A", "A", "A"},
        {0x82, "e acute", "\xC3\xA9", "\xE9", "\xE9", "\x82"},
        {0x90, "E acute", "\xC3\x89", "\xC9", "\xC9", "\x90"},
        {0x85, "a grave", "\xC3\xA0", "\xE0", "\xE0", "\x85"},
        {0x87, "c cedilla", "\xC3\xA7", "\xE7", "\xE7", "\x87"},
        {0x81, "u diaeresis", "\xC3\xBC", "\xFC", "\xFC", "\x81"},
        {0x9C, "pound", "\xC2\xA3", "\xA3", "\xA3", "\x9C"},
        {0x9D, "yen", "\xC2\xA5", "\xA5", "\xA5", "\x9D"},
        {0x9F, "f hook, in neither Latin set", "\xC6\x92", "?", "?", "\x9F"},
        {0xE1, "sharp s", "\xC3\x9F", "\xDF", "\xDF", "\xE1"},
        {0xF8, "degree", "\xC2\xB0", "\xB0", "\xB0", "\xF8"},
        {0xFF, "no-break space", "\xC2\xA0", "\xA0", "\xA0", "\xFF"},
        // ISO-8859-15 gave these bytes to other letters.
        {0xAB, "one half", "\xC2\xBD", "\xBD", "?", "\xAB"},
        {0xAC, "one quarter", "\xC2\xBC", "\xBC", "?", "\xAC"},
        {0xC4, "box horizontal", "\xE2\x94\x80", "?", "?", "\xC4"},
        {0xCD, "box double horizontal", "\xE2\x95\x90", "?", "?", "\xCD"},
        {0xB3, "box vertical", "\xE2\x94\x82", "?", "?", "\xB3"},
        {0xDB, "full block", "\xE2\x96\x88", "?", "?", "\xDB"},
        // A control picture is a character like any other; the control
        // byte itself would act on the terminal.
        {0x00, "blank", " ", " ", " ", " "},
        {0x01, "smiling face", "\xE2\x98\xBA", "?", "?", "?"},
        {0x07, "bullet, not the bell", "\xE2\x80\xA2", "?", "?", "?"},
        {0x0A, "inverse circle, not a line feed", "\xE2\x97\x99", "?", "?", "?"},
        {0x1B, "left arrow, not an escape", "\xE2\x86\x90", "?", "?", "?"},
        {0x14, "pilcrow", "\xC2\xB6", "\xB6", "\xB6", "?"},
        {0x15, "section sign", "\xC2\xA7", "\xA7", "\xA7", "?"},
        {0x7F, "house", "\xE2\x8C\x82", "?", "?", "?"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(cell_bytes(test.cell, CharacterSet::Utf8), test.utf8);
        EXPECT_EQ(cell_bytes(test.cell, CharacterSet::Latin1), test.latin1);
        EXPECT_EQ(cell_bytes(test.cell, CharacterSet::Latin9), test.latin9);
        EXPECT_EQ(cell_bytes(test.cell, CharacterSet::Cp437), test.cp437);
    }
}

// One column a cell, never a control code, and the very character wherever
// the set has it: a slip in a table shows as a wrong letter here.
TEST(CellsInACharacterSet, EveryCellIsOnePrintableByteOfItsCharacter)
{
    for (const CharacterSet set : one_byte_sets) {
        SCOPED_TRACE(name_of(set));
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
        // not end.
        for (int cell = 0; cell < 256; ++cell) {
            SCOPED_TRACE(cell);
            const std::string bytes = cell_bytes(static_cast<std::uint8_t>(cell), set);
            // An ASSERT ends the test here, since the checks below judge one byte and would say
            // nothing about a longer or empty string.
            ASSERT_EQ(bytes.size(), 1U);
            // Where char is signed, E9h would be negative and count as less than 20h, hence the
            // cast before the range checks.
            const auto byte = static_cast<std::uint8_t>(bytes[0]);
            EXPECT_FALSE(byte < 0x20 || byte == 0x7F) << "a control byte";
            // The code page is exempt because it has letters in 80h to 9Fh, such as e acute at
            // 82h, where the ISO sets have control codes.
            if (set != CharacterSet::Cp437) {
                EXPECT_FALSE(byte >= 0x80 && byte < 0xA0) << "a C1 control byte";
            }
            const char32_t shown = quadrix::platform::cp437_to_unicode(static_cast<std::uint8_t>(cell));
            if (byte != '?' || shown == U'?') {
                EXPECT_EQ(unicode_of_byte(byte, set), shown);
            }
        }
    }
}

// ----- Typed bytes -----

TEST(TypedBytesInACharacterSet, GiveTheCodePageByteOfTheirCharacter)
{
    // An empty cell means the byte types nothing the code page can show. The same byte can differ
    // by set: BDh is one half, cell ABh, in Latin-1, but oe, with no cell, in Latin-9.
    const struct {
        std::uint8_t byte;
        CharacterSet set;
        std::optional<std::uint8_t> cell;
        const char* what;
    } cases[] = {
        {0xE9, CharacterSet::Latin1, 0x82, "e acute"},
        {0xE9, CharacterSet::Latin9, 0x82, "e acute"},
        {0xC9, CharacterSet::Latin1, 0x90, "E acute"},
        {0xE0, CharacterSet::Latin1, 0x85, "a grave"},
        {0xE7, CharacterSet::Latin1, 0x87, "c cedilla"},
        {0xFC, CharacterSet::Latin1, 0x81, "u diaeresis"},
        {0xA3, CharacterSet::Latin1, 0x9C, "pound"},
        {0xA5, CharacterSet::Latin1, 0x9D, "yen"},
        {0xA0, CharacterSet::Latin1, 0xFF, "no-break space"},
        {0xBD, CharacterSet::Latin1, 0xAB, "one half"},
        {0xBD, CharacterSet::Latin9, std::nullopt, "oe, not one half"},
        {0xA4, CharacterSet::Latin1, std::nullopt, "currency sign: not in the code page"},
        {0xA4, CharacterSet::Latin9, std::nullopt, "euro sign: not in the code page"},
        {0xC3, CharacterSet::Latin1, std::nullopt, "A tilde: not in the code page"},
        {0x85, CharacterSet::Latin1, std::nullopt, "a C1 control code"},
        {0x82, CharacterSet::Cp437, 0x82, "e acute of the code page"},
        {0xE9, CharacterSet::Cp437, 0xE9, "theta of the code page"},
        {0xE9, CharacterSet::Utf8, std::nullopt, "in UTF-8 only a part of a character"},
        {'a', CharacterSet::Latin1, 'a', "ASCII"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.what) + " in " + name_of(test.set));
        // An empty optional equals only another empty one, so a byte without a cell is not
        // mistaken for one that gives cell 00h.
        EXPECT_EQ(cp437_of_typed_byte(test.byte, test.set), test.cell);
    }
}

TEST(TypedBytesInACharacterSet, TheTwoLatinSetsPartAtTheirEightBytes)
{
    EXPECT_EQ(unicode_of_byte(0xA4, CharacterSet::Latin1), U'\u00A4');
    EXPECT_EQ(unicode_of_byte(0xA4, CharacterSet::Latin9), U'\u20AC');
    EXPECT_EQ(unicode_of_byte(0xBE, CharacterSet::Latin9), U'\u0178');
    // The count catches what the three samples above miss: a ninth byte that differs, or one of
    // the eight left as it was in Latin-1.
    int differ = 0;
    for (int byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        differ += unicode_of_byte(b, CharacterSet::Latin1) != unicode_of_byte(b, CharacterSet::Latin9) ? 1 : 0;
    }
    EXPECT_EQ(differ, 8);
}

// A key typed in the set shows as what was typed, and a shown cell typed back
// is that cell: the two ways through the tables agree.
TEST(TypedBytesInACharacterSet, RoundTripWithTheCellsShown)
{
    for (const CharacterSet set : one_byte_sets) {
        SCOPED_TRACE(name_of(set));
        // Byte 7Fh is in the range, so it must give no cell: the test of every cell forbids 7Fh as
        // output, and the comparison below could not hold.
        for (int byte = 0x20; byte < 256; ++byte) {
            const auto typed = static_cast<std::uint8_t>(byte);
            if (const auto cell = cp437_of_typed_byte(typed, set)) {
                EXPECT_EQ(cell_bytes(*cell, set), std::string(1, static_cast<char>(typed))) << "byte " << byte;
            }
        }
        // Starting at 20h leaves out cell 00h, which shows as a space and would come back as 20h.
        // The loop also keeps a set from showing lookalikes: if C4h, the box line, came out as
        // "-", typing that would give 2Dh.
        for (int cell = 0x20; cell < 256; ++cell) {
            const std::string shown = cell_bytes(static_cast<std::uint8_t>(cell), set);
            // A "?" stands for many cells, so it cannot lead back to one of them.
            if (cell != 0x7F && shown != "?") {
                EXPECT_EQ(cp437_of_typed_byte(static_cast<std::uint8_t>(shown[0]), set), cell) << "cell " << cell;
            }
        }
    }
}

// ----- The key decoder in a one-byte set -----

std::vector<KeyPress> keys_of(KeyDecoder& decoder, const std::vector<std::uint8_t>& bytes)
{
    // The bytes go in together and the keys are drained until next() has none to give. An
    // unfinished character stays in the decoder, which is taken by reference so that the caller
    // can ask about it with pending().
    decoder.push(bytes);
    std::vector<KeyPress> keys;
    while (auto key = decoder.next()) {
        keys.push_back(*key);
    }
    return keys;
}

TEST(KeyDecoderInACharacterSet, EachByteFrom80hUpIsOneKey)
{
    using Keys = std::vector<KeyPress>;
    // The codes are code page cells, not typed bytes: E9h typed in Latin-1 is expected as c(0x82).
    const auto c = [](std::uint8_t code) { return KeyPress::character(code); };
    // A byte without a cell gives no key and does not hold up the next one: C9h BDh '1' in Latin-9
    // gives two keys, 90h and '1'.
    const struct {
        CharacterSet set;
        std::vector<std::uint8_t> bytes;
        Keys keys;
        const char* what;
    } cases[] = {
        {CharacterSet::Latin1, {0xE9}, {c(0x82)}, "e acute, at once"},
        {CharacterSet::Latin1, {'d', 0xE9, 't'}, {c('d'), c(0x82), c('t')}, "among letters"},
        {CharacterSet::Latin9, {0xC9, 0xBD, '1'}, {c(0x90), c('1')}, "oe is not in the code page"},
        {CharacterSet::Latin1, {0xC3, 0xA9, 'x'}, {c('x')}, "UTF-8 e acute is two characters the code page lacks"},
        {CharacterSet::Latin1, {0x1B, 0xE9}, {c(0x1B), c(0x82)}, "Esc, then e acute"},
        {CharacterSet::Latin1,
         {0x1B, '[', 'D', 0xE0},
         {KeyPress::named(quadrix::platform::NamedKey::Left), c(0x85)},
         "a sequence, then a grave"},
        {CharacterSet::Cp437, {0x82, 0x90}, {c(0x82), c(0x90)}, "the code page's own bytes"},
        {CharacterSet::Utf8, {0xC3, 0xA9}, {c(0x82)}, "UTF-8 as before"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.what) + " in " + name_of(test.set));
        // A new decoder for each row keeps one row's bytes and set out of the next.
        KeyDecoder decoder;
        decoder.set_character_set(test.set);
        EXPECT_EQ(keys_of(decoder, test.bytes), test.keys);
        // Every row ends on a complete key, so nothing may be left waiting, not even after the
        // two-byte UTF-8 character.
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(KeyDecoderInACharacterSet, ALatinByteDoesNotWaitForMore)
{
    // No set is chosen here, so this also checks that a new decoder reads UTF-8.
    KeyDecoder utf8;
    EXPECT_TRUE(keys_of(utf8, {0xE9}).empty());
    EXPECT_TRUE(utf8.pending()) << "in UTF-8 E9h begins a character of three bytes";

    // The first decoder still holds its E9h, so the Latin-1 half needs one of its own.
    KeyDecoder latin1;
    latin1.set_character_set(CharacterSet::Latin1);
    EXPECT_EQ(keys_of(latin1, {0xE9}), std::vector{KeyPress::character(0x82)});
    EXPECT_FALSE(latin1.pending());
}

}  // namespace
