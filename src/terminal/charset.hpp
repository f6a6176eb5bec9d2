#pragma once

// The character set of the terminal, as the locale names it, and code page
// 437 in it: the bytes that show a cell, the cell byte of a typed byte.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quadrix::platform {

enum class CharacterSet : std::uint8_t {
    Utf8,
    Latin1,  // ISO-8859-1
    Latin9,  // ISO-8859-15: Latin-1 with the euro sign and seven other letters
    Cp437,   // the PC's own bytes, on a terminal that shows them
};

// The set of the locale that LC_ALL, LC_CTYPE and LANG give (an empty value
// is an unset one; the first set one wins, as the C library takes them): the
// codeset after '.' and before '@', in any case, with or without its dashes.
// C, POSIX, no codeset and codesets we do not know stay UTF-8, which is what
// most terminals are whatever the locale says.
CharacterSet character_set_of_locale(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// Writes the bytes that show a cell byte in the set into out (room for 4);
// gives their length. UTF-8 gives the code page's character; a one-byte set
// gives the same character's byte, or '?' where the set lacks it. No set
// gives a control byte, which would act on the terminal instead of showing:
// a control picture that the set lacks is '?', and 00h is a blank.
std::size_t encode_cell(std::uint8_t cell, CharacterSet set, char* out);

// The character of one byte in a one-byte set.
char32_t unicode_of_byte(std::uint8_t byte, CharacterSet set);

// The cell byte of one byte typed in a one-byte set: nothing for a control
// code or a character the code page lacks, and nothing in UTF-8, where a
// byte from 80h up is only part of a character.
std::optional<std::uint8_t> cp437_of_typed_byte(std::uint8_t byte, CharacterSet set);

}  // namespace quadrix::platform
