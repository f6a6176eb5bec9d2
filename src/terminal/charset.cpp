#include "terminal/charset.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "terminal/cp437.hpp"

namespace quadrix::platform {

namespace {

// The eight places where ISO-8859-15 differs from ISO-8859-1.
struct Latin9Change {
    std::uint8_t byte;
    char32_t latin9;  // what the byte is in ISO-8859-15
};

constexpr std::array<Latin9Change, 8> latin9_changes = {{
    {0xA4, 0x20AC},  // euro sign, for currency sign
    {0xA6, 0x0160},  // S caron, for broken bar
    {0xA8, 0x0161},  // s caron, for diaeresis
    {0xB4, 0x017D},  // Z caron, for acute accent
    {0xB8, 0x017E},  // z caron, for cedilla
    {0xBC, 0x0152},  // OE, for one quarter
    {0xBD, 0x0153},  // oe, for one half
    {0xBE, 0x0178},  // Y diaeresis, for three quarters
}};

// The set's byte of a character; nothing where the set lacks it or where
// the byte would be a control code.
std::optional<std::uint8_t> byte_in_set(char32_t code_point, CharacterSet set)
{
    if (code_point >= 0x20 && code_point < 0x7F) {
        return static_cast<std::uint8_t>(code_point);
    }
    if (set == CharacterSet::Latin9) {
        for (const Latin9Change& change : latin9_changes) {
            if (code_point == change.latin9) {
                return change.byte;
            }
            if (code_point == change.byte) {
                return std::nullopt;  // the Latin-1 character its byte no longer is
            }
        }
    }
    if (code_point >= 0xA0 && code_point <= 0xFF) {
        return static_cast<std::uint8_t>(code_point);
    }
    return std::nullopt;
}

// A codeset name as the C library compares them: letters and digits alone,
// in lower case, so that ISO-8859-1, iso8859-1 and ISO88591 are one name.
std::string normalized(std::string_view codeset)
{
    std::string name;
    for (const char c : codeset) {
        if (c >= 'A' && c <= 'Z') {
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name.push_back(c);
        }
    }
    return name;
}

struct CodesetName {
    std::string_view name;  // normalized
    CharacterSet set;
};

constexpr std::array<CodesetName, 10> codeset_names = {{
    {"utf8", CharacterSet::Utf8},
    {"iso88591", CharacterSet::Latin1},
    {"88591", CharacterSet::Latin1},
    {"latin1", CharacterSet::Latin1},
    {"iso885915", CharacterSet::Latin9},
    {"885915", CharacterSet::Latin9},
    {"latin9", CharacterSet::Latin9},
    {"cp437", CharacterSet::Cp437},
    {"ibm437", CharacterSet::Cp437},
    {"437", CharacterSet::Cp437},
}};

CharacterSet character_set_of(std::string_view locale)
{
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return CharacterSet::Utf8;
    }
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    const std::string name = normalized(codeset);
    const auto* found = std::find_if(codeset_names.begin(), codeset_names.end(),
                                     [&name](const CodesetName& row) { return row.name == name; });
    return found == codeset_names.end() ? CharacterSet::Utf8 : found->set;
}

}  // namespace

CharacterSet character_set_of_locale(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang)
{
    for (const std::string_view value : {lc_all, lc_ctype, lang}) {
        if (!value.empty()) {
            return character_set_of(value);
        }
    }
    return CharacterSet::Utf8;
}

std::size_t encode_cell(std::uint8_t cell, CharacterSet set, char* out)
{
    const char32_t code_point = cp437_to_unicode(cell);
    if (set == CharacterSet::Utf8) {
        return encode_utf8(code_point, out);
    }
    if (set == CharacterSet::Cp437) {
        const bool control = cell < 0x20 || cell == 0x7F;
        out[0] = static_cast<char>(!control ? cell : code_point == ' ' ? ' ' : '?');
        return 1;
    }
    out[0] = static_cast<char>(byte_in_set(code_point, set).value_or('?'));
    return 1;
}

char32_t unicode_of_byte(std::uint8_t byte, CharacterSet set)
{
    switch (set) {
    case CharacterSet::Utf8:
    case CharacterSet::Latin1:
        break;
    case CharacterSet::Latin9:
        for (const Latin9Change& change : latin9_changes) {
            if (byte == change.byte) {
                return change.latin9;
            }
        }
        break;
    case CharacterSet::Cp437:
        // The code page's own bytes; a control code stays one.
        return byte < 0x20 || byte == 0x7F ? byte : cp437_to_unicode(byte);
    }
    return byte;
}

std::optional<std::uint8_t> cp437_of_typed_byte(std::uint8_t byte, CharacterSet set)
{
    if (set == CharacterSet::Utf8 && byte >= 0x80) {
        return std::nullopt;
    }
    return cp437_from_unicode(unicode_of_byte(byte, set));
}

}  // namespace quadrix::platform
