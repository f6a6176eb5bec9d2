#pragma once

// Code page 437, the character set of the PC text screen.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quadrix::platform {

// The character a cell byte shows, as a Unicode code point: the control
// codes show as their pictures (01h is a smiling face), 00h as a blank.
char32_t cp437_to_unicode(std::uint8_t byte);

// The byte of a typed Unicode character: ASCII 20h-7Eh as itself, the upper
// half of the code page by its glyph; nothing for a control code or for a
// character the code page lacks. A typed picture of a control code is no
// control code, so a typed musical note can never end the line.
std::optional<std::uint8_t> cp437_from_unicode(char32_t code_point);

// Writes the UTF-8 form of code_point into out (room for 4); gives its length.
std::size_t encode_utf8(char32_t code_point, char* out);

}  // namespace quadrix::platform
