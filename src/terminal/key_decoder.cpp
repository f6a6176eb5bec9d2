#include "terminal/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

#include "platform/key_model.hpp"
#include "platform/short_text.hpp"
#include "terminal/cp437.hpp"

namespace quadrix::platform {

namespace detail {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t bel = 0x07;
constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t del = 0x7F;
// C1 controls in 8-bit form: CSI, the twin of ESC [, and ST, of ESC \.
constexpr std::uint8_t csi_control = 0x9B;
constexpr std::uint8_t st_control = 0x9C;

// No key sends more; beyond this a sequence is cut rather than gathered forever.
constexpr std::size_t longest_sequence = 64;
// The replies a terminal sends unasked (colours, capabilities, versions) are
// far shorter; a longer control string is dropped as it comes.
constexpr std::size_t longest_control_string = 512;
// After CSI: M, then the button and the position, each a byte offset by 32.
constexpr std::size_t mouse_report_body = 4;

// ---------------------------------------------------------------- the table

struct SequenceRow {
    // The sequence after ESC, spelt with its parameters left out: introducer,
    // the key number of a "~" form, final byte. ESC [ 5 ; 5 ~ is "[5~".
    ShortText<4> spelling;
    // With any modifier the sequence itself implies; a modifier parameter adds
    // to it. Character rows take no modifiers.
    KeyPress key;
};

constexpr KeyPress named(NamedKey key, Modifier modifiers = Modifier::None) { return KeyPress::named(key, modifiers); }

constexpr KeyPress character(std::uint8_t code) { return KeyPress::character(code); }

constexpr Modifier shift = Modifier::Shift;
constexpr Modifier ctrl = Modifier::Ctrl;

// clang-format off
constexpr std::array sequences = {
    // Cursor keys, in normal and in application cursor-key mode.
    SequenceRow{"[A", named(NamedKey::Up)},        SequenceRow{"OA", named(NamedKey::Up)},
    SequenceRow{"[B", named(NamedKey::Down)},      SequenceRow{"OB", named(NamedKey::Down)},
    SequenceRow{"[C", named(NamedKey::Right)},     SequenceRow{"OC", named(NamedKey::Right)},
    SequenceRow{"[D", named(NamedKey::Left)},      SequenceRow{"OD", named(NamedKey::Left)},
    SequenceRow{"[H", named(NamedKey::Home)},      SequenceRow{"OH", named(NamedKey::Home)},
    SequenceRow{"[F", named(NamedKey::End)},       SequenceRow{"OF", named(NamedKey::End)},
    // xterm's F1-F4; with a modifier they come as CSI 1;m P.
    SequenceRow{"OP", named(NamedKey::F1)},        SequenceRow{"[P", named(NamedKey::F1)},
    SequenceRow{"OQ", named(NamedKey::F2)},        SequenceRow{"[Q", named(NamedKey::F2)},
    SequenceRow{"OR", named(NamedKey::F3)},        SequenceRow{"[R", named(NamedKey::F3)},
    SequenceRow{"OS", named(NamedKey::F4)},        SequenceRow{"[S", named(NamedKey::F4)},
    SequenceRow{"[Z", named(NamedKey::Tab, shift)},
    // VT220 editing and function keys; 7 and 8 are rxvt's Home and End.
    SequenceRow{"[1~", named(NamedKey::Home)},     SequenceRow{"[7~", named(NamedKey::Home)},
    SequenceRow{"[4~", named(NamedKey::End)},      SequenceRow{"[8~", named(NamedKey::End)},
    SequenceRow{"[2~", named(NamedKey::Insert)},   SequenceRow{"[3~", named(NamedKey::Delete)},
    SequenceRow{"[5~", named(NamedKey::PageUp)},   SequenceRow{"[6~", named(NamedKey::PageDown)},
    SequenceRow{"[11~", named(NamedKey::F1)},      SequenceRow{"[12~", named(NamedKey::F2)},
    SequenceRow{"[13~", named(NamedKey::F3)},      SequenceRow{"[14~", named(NamedKey::F4)},
    SequenceRow{"[15~", named(NamedKey::F5)},      SequenceRow{"[17~", named(NamedKey::F6)},
    SequenceRow{"[18~", named(NamedKey::F7)},      SequenceRow{"[19~", named(NamedKey::F8)},
    SequenceRow{"[20~", named(NamedKey::F9)},      SequenceRow{"[21~", named(NamedKey::F10)},
    SequenceRow{"[23~", named(NamedKey::F11)},     SequenceRow{"[24~", named(NamedKey::F12)},
    // F13-F20: what the Linux console and rxvt send for Shift-F3 to Shift-F10.
    SequenceRow{"[25~", named(NamedKey::F3, shift)}, SequenceRow{"[26~", named(NamedKey::F4, shift)},
    SequenceRow{"[28~", named(NamedKey::F5, shift)}, SequenceRow{"[29~", named(NamedKey::F6, shift)},
    SequenceRow{"[31~", named(NamedKey::F7, shift)}, SequenceRow{"[32~", named(NamedKey::F8, shift)},
    SequenceRow{"[33~", named(NamedKey::F9, shift)}, SequenceRow{"[34~", named(NamedKey::F10, shift)},
    // The Linux console's F1-F5.
    SequenceRow{"[[A", named(NamedKey::F1)},       SequenceRow{"[[B", named(NamedKey::F2)},
    SequenceRow{"[[C", named(NamedKey::F3)},       SequenceRow{"[[D", named(NamedKey::F4)},
    SequenceRow{"[[E", named(NamedKey::F5)},
    // rxvt's Shift and Ctrl cursor keys.
    SequenceRow{"[a", named(NamedKey::Up, shift)},    SequenceRow{"Oa", named(NamedKey::Up, ctrl)},
    SequenceRow{"[b", named(NamedKey::Down, shift)},  SequenceRow{"Ob", named(NamedKey::Down, ctrl)},
    SequenceRow{"[c", named(NamedKey::Right, shift)}, SequenceRow{"Oc", named(NamedKey::Right, ctrl)},
    SequenceRow{"[d", named(NamedKey::Left, shift)},  SequenceRow{"Od", named(NamedKey::Left, ctrl)},
    // The keypad in application mode types what its keys show.
    SequenceRow{"OM", character(0x0D)},
    SequenceRow{"Oj", character('*')}, SequenceRow{"Ok", character('+')}, SequenceRow{"Ol", character(',')},
    SequenceRow{"Om", character('-')}, SequenceRow{"On", character('.')}, SequenceRow{"Oo", character('/')},
    SequenceRow{"OX", character('=')}, SequenceRow{"OI", character(0x09)},
    SequenceRow{"Op", character('0')}, SequenceRow{"Oq", character('1')}, SequenceRow{"Or", character('2')},
    SequenceRow{"Os", character('3')}, SequenceRow{"Ot", character('4')}, SequenceRow{"Ou", character('5')},
    SequenceRow{"Ov", character('6')}, SequenceRow{"Ow", character('7')}, SequenceRow{"Ox", character('8')},
    SequenceRow{"Oy", character('9')},
};
// clang-format on

std::optional<KeyPress> find_sequence(std::string_view spelling)
{
    const auto* row = std::find_if(sequences.begin(), sequences.end(),
                                   [spelling](const SequenceRow& r) { return r.spelling.view() == spelling; });
    if (row == sequences.end()) {
        return std::nullopt;
    }
    return row->key;
}

// ---------------------------------------------------------------- results

// The answers: a key and its length, bytes that are no key, "need more", or
// a sequence or a control string too long to be held, whose bytes are dropped
// up to and including its final byte or its terminator, however many reads
// that takes.
enum class Verdict : std::uint8_t { Key, Swallowed, NeedMore, SwallowToFinal, SwallowToTerminator };

struct Decoded {
    Verdict verdict;
    std::size_t length;  // bytes taken; none with NeedMore
    std::optional<KeyPress> key;
};

constexpr Decoded key_of(std::size_t length, KeyPress key) { return {Verdict::Key, length, key}; }
constexpr Decoded swallowed(std::size_t length) { return {Verdict::Swallowed, length, std::nullopt}; }
constexpr Decoded need_more() { return {Verdict::NeedMore, 0, std::nullopt}; }
constexpr Decoded swallow_to_final(std::size_t length) { return {Verdict::SwallowToFinal, length, std::nullopt}; }
constexpr Decoded swallow_to_terminator(std::size_t length)
{
    return {Verdict::SwallowToTerminator, length, std::nullopt};
}

constexpr Decoded key_or_swallowed(std::size_t length, std::optional<KeyPress> key)
{
    return key ? key_of(length, *key) : swallowed(length);
}

// ---------------------------------------------------------------- parameters

constexpr bool is_parameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
constexpr bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
constexpr bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }

struct Parameters {
    std::array<std::optional<unsigned>, 3> values;  // an empty field has none
    std::size_t count = 0;
};

// Plain decimal fields split by ';'. Private markers, sub-parameters and more
// than three fields are no key's.
std::optional<Parameters> parse_parameters(Bytes text)
{
    Parameters parameters;
    if (text.empty()) {
        return parameters;
    }
    parameters.count = 1;
    for (const std::uint8_t b : text) {
        if (b == ';') {
            if (++parameters.count > parameters.values.size()) {
                return std::nullopt;
            }
            continue;
        }
        if (!is_digit(b)) {
            return std::nullopt;
        }
        auto& value = parameters.values[parameters.count - 1];
        value = value.value_or(0) * 10 + (b - '0');
        if (*value > 0x10FFFF) {
            return std::nullopt;
        }
    }
    return parameters;
}

// xterm's modifier parameter: 1 + (Shift 1) + (Alt 2) + (Ctrl 4) + (Meta 8).
Modifier modifiers_from(std::optional<unsigned> value)
{
    if (!value || *value < 2) {
        return Modifier::None;
    }
    const unsigned bits = *value - 1;
    Modifier modifiers = Modifier::None;
    if ((bits & 1) != 0) {
        modifiers = modifiers | Modifier::Shift;
    }
    if ((bits & (2 | 8)) != 0) {  // no Meta key here: it is taken for Alt
        modifiers = modifiers | Modifier::Alt;
    }
    if ((bits & 4) != 0) {
        modifiers = modifiers | Modifier::Ctrl;
    }
    return modifiers;
}

// ---------------------------------------------------------------- code points

// A key sent as its code point and an xterm modifier (libvterm's CSI c;m u,
// xterm's CSI 27;m;c ~). Beyond Ctrl giving a control code, Alt with ASCII or
// with a control key, and Shift-Tab, the key model has no room for modifiers
// on a character key: they are dropped, so Ctrl-Enter is Enter and Shift-Esc
// is Esc.
std::optional<KeyPress> key_from_code_point(std::uint32_t code, Modifier modifiers)
{
    if (has(modifiers, Modifier::Ctrl)) {
        if (auto control = control_code_of(code)) {
            return with_modifiers(character(*control), modifiers);  // Ctrl-Alt-M is Alt-Enter
        }
    }
    if (code == 0x09) {
        return tab_with(modifiers);
    }
    if (code == del) {  // libvterm's Backspace, whatever the erase character
        return with_modifiers(character(backspace), modifiers);
    }
    if (code < 0x20) {
        return with_modifiers(character(static_cast<std::uint8_t>(code)), modifiers);
    }
    if (has(modifiers, Modifier::Alt) && !has(modifiers, Modifier::Ctrl)) {
        if (auto alt = alt_with(code)) {
            return alt;
        }
    }
    if (auto byte = cp437_from_unicode(static_cast<char32_t>(code))) {
        return character(*byte);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- sequences

std::string spelling_of(std::uint8_t introducer, std::optional<unsigned> number, std::uint8_t final_byte)
{
    std::string spelling(1, static_cast<char>(introducer));
    if (number) {
        spelling += std::to_string(*number);
    }
    spelling += static_cast<char>(final_byte);
    return spelling;
}

// How the parameters of a sequence carry a key and its modifiers, one row a
// variant. A shape is the introducer, the fields split by ';' and the final
// byte, '*' standing for any final byte. A field is 'm', xterm's modifier
// parameter, which may be empty; '#', the key number of a "~" key; 'c', a code
// point; a number, which the field must hold; or nothing, an empty field. The
// first row whose shape fits decides.
enum class KeyFrom : std::uint8_t {
    Sequence,       // the table row of the introducer and '#' with '~', or else of the final byte
    SequenceOrSs3,  // the same, or else the SS3 row of the final byte
    CodePoint,      // a character key
};

struct ModifierForm {
    ShortText<8> shape;
    KeyFrom from;
    Modifier implied = Modifier::None;  // held by the final byte itself
};

// clang-format off
constexpr std::array modifier_forms = {
    // rxvt marks a modified "~" key by its final byte instead.
    ModifierForm{"[#^", KeyFrom::Sequence, ctrl},
    ModifierForm{"[#$", KeyFrom::Sequence, shift},
    ModifierForm{"[#@", KeyFrom::Sequence, ctrl | shift},
    // VT220 keys, with xterm's modifier after the key number.
    ModifierForm{"[#~", KeyFrom::Sequence},        ModifierForm{"[#;m~", KeyFrom::Sequence},
    ModifierForm{"O#~", KeyFrom::Sequence},        ModifierForm{"O#;m~", KeyFrom::Sequence},
    // xterm's modifyOtherKeys.
    ModifierForm{"[27;m;c~", KeyFrom::CodePoint},
    // Older xterm settings put the modifier alone after SS3.
    ModifierForm{"Om*", KeyFrom::Sequence},
    // The leading 1 of CSI 1;5D only holds the place of the modifier. libvterm
    // sends a modified keypad key as CSI 1;m and its SS3 final: keypad 5 is
    // CSI 1;m u.
    ModifierForm{"[*", KeyFrom::Sequence},         ModifierForm{"[1*", KeyFrom::Sequence},
    ModifierForm{"[1;m*", KeyFrom::SequenceOrSs3}, ModifierForm{"[;m*", KeyFrom::SequenceOrSs3},
    ModifierForm{"O*", KeyFrom::Sequence},
    ModifierForm{"O1;m*", KeyFrom::Sequence},      ModifierForm{"O;m*", KeyFrom::Sequence},
    // libvterm's CSI c;m u, for any c but the 1 of keypad 5 above.
    ModifierForm{"[cu", KeyFrom::CodePoint},       ModifierForm{"[c;mu", KeyFrom::CodePoint},
};
// clang-format on

// What the fields of a form found in a sequence.
struct FormFields {
    std::optional<unsigned> number;
    std::optional<unsigned> code;
    std::optional<unsigned> modifier;
};

constexpr unsigned number_of(std::string_view digits)
{
    unsigned value = 0;
    for (const char digit : digits) {
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    return value;
}

// fields as a shape spells them, split as parse_parameters splits.
std::optional<FormFields> fit(std::string_view fields, const Parameters& parameters)
{
    const auto count = fields.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(fields.begin(), fields.end(), ';'));
    if (count != parameters.count) {
        return std::nullopt;
    }
    FormFields found;
    for (std::size_t index = 0; index < count; ++index) {
        const std::size_t end = std::min(fields.find(';'), fields.size());
        const std::string_view field = fields.substr(0, end);
        fields.remove_prefix(std::min(end + 1, fields.size()));
        const auto& value = parameters.values[index];
        if (field == "m") {
            found.modifier = value;
        } else if (field == "#" || field == "c") {
            if (!value) {
                return std::nullopt;
            }
            (field == "#" ? found.number : found.code) = value;
        } else if (field.empty() ? value.has_value() : value != number_of(field)) {
            return std::nullopt;
        }
    }
    return found;
}

std::optional<KeyPress> look_up(std::uint8_t introducer, std::optional<unsigned> number, std::uint8_t final_byte,
                                Modifier modifiers)
{
    const auto key = find_sequence(spelling_of(introducer, number, final_byte));
    if (!key) {
        return std::nullopt;
    }
    return with_modifiers(*key, modifiers);
}

std::optional<KeyPress> key_of_form(const ModifierForm& form, std::uint8_t introducer, std::uint8_t final_byte,
                                    const FormFields& fields)
{
    const Modifier modifiers = form.implied | modifiers_from(fields.modifier);
    if (form.from == KeyFrom::CodePoint) {
        return key_from_code_point(*fields.code, modifiers);
    }
    if (auto key = look_up(introducer, fields.number, fields.number ? '~' : final_byte, modifiers)) {
        return key;
    }
    if (form.from == KeyFrom::SequenceOrSs3) {
        return look_up('O', std::nullopt, final_byte, modifiers);
    }
    return std::nullopt;
}

// CSI row;col R reports where the cursor is. xterm sends F3 with modifiers
// as CSI 1;m R, m from 2 to 16, and a report of row 1 with such a column is
// the same bytes: those stay F3, as the program never asks where the cursor
// is. Any other row or column is a report.
bool is_cursor_report(const Parameters& parameters, std::uint8_t final_byte)
{
    if (final_byte != 'R' || parameters.count != 2) {
        return false;
    }
    const auto modifier = parameters.values[1];
    return parameters.values[0].value_or(1) != 1 || !modifier || *modifier < 2 || *modifier > 16;
}

std::optional<KeyPress> interpret_sequence(std::uint8_t introducer, Bytes parameter_bytes, Bytes intermediates,
                                           std::uint8_t final_byte)
{
    const auto parameters = parse_parameters(parameter_bytes);
    if (!parameters || !intermediates.empty()) {
        return std::nullopt;
    }
    if (introducer == '[' && is_cursor_report(*parameters, final_byte)) {
        return std::nullopt;
    }
    for (const ModifierForm& form : modifier_forms) {
        const std::string_view shape = form.shape.view();
        const auto form_final = static_cast<std::uint8_t>(shape.back());
        if (static_cast<std::uint8_t>(shape.front()) != introducer || (form_final != '*' && form_final != final_byte)) {
            continue;
        }
        if (const auto fields = fit(shape.substr(1, shape.size() - 2), *parameters)) {
            return key_of_form(form, introducer, final_byte, *fields);
        }
    }
    return std::nullopt;
}

// CSI [ and a letter: the Linux console's F1-F5. The body starts at start.
Decoded decode_linux_function_key(Bytes bytes, std::size_t start, bool at_end)
{
    const std::size_t letter = start + 1;
    if (bytes.size() <= letter) {
        return at_end ? swallowed(bytes.size()) : need_more();
    }
    if (!is_final(bytes[letter])) {
        return swallowed(letter);
    }
    return key_or_swallowed(letter + 1,
                            find_sequence(spelling_of('[', std::nullopt, '[') + static_cast<char>(bytes[letter])));
}

// CSI M: an old-style mouse report, whatever its three bytes are.
Decoded decode_mouse_report(Bytes bytes, std::size_t start, bool at_end)
{
    if (bytes.size() < start + mouse_report_body) {
        return at_end ? swallowed(bytes.size()) : need_more();
    }
    return swallowed(start + mouse_report_body);
}

// bytes start with ESC [ or ESC O, or with CSI as a C1 control: an introducer
// start bytes long, '[' or 'O' its 7-bit letter. The body is ECMA-48's:
// parameter bytes, then (CSI only) intermediate bytes, then a final byte. Any
// other byte cuts the sequence short; it is swallowed, and that byte decoded
// afresh.
Decoded decode_sequence(Bytes bytes, std::uint8_t introducer, std::size_t start, bool at_end)
{
    const bool csi = introducer == '[';
    if (csi && bytes.size() > start && bytes[start] == '[') {
        return decode_linux_function_key(bytes, start, at_end);
    }
    if (csi && bytes.size() > start && bytes[start] == 'M') {
        return decode_mouse_report(bytes, start, at_end);
    }
    // Only the first longest_sequence bytes are looked at, so that the cut
    // falls at the same byte however the sequence arrives.
    const Bytes window = bytes.first(std::min(bytes.size(), longest_sequence));
    std::size_t end = start;
    while (end < window.size() && is_parameter(window[end])) {
        ++end;
    }
    const Bytes parameters = window.subspan(start, end - start);
    // rxvt's Shift suffix '$' is an intermediate byte by class, yet it ends
    // the sequence; a reply to a query we never make is all it could clash with.
    const bool rxvt_shift = csi && end < window.size() && window[end] == '$' && !parameters.empty() &&
                            std::all_of(parameters.begin(), parameters.end(), is_digit);
    const std::size_t intermediates_start = end;
    while (csi && !rxvt_shift && end < window.size() && (is_intermediate(window[end]) || is_parameter(window[end]))) {
        ++end;
    }
    if (end == longest_sequence) {
        return swallow_to_final(end);
    }
    const bool complete = end < window.size() && (rxvt_shift || is_final(window[end]));
    if (end == window.size() && !at_end) {
        return need_more();
    }
    if (!complete) {
        // Nothing after ESC and the letter: that was Alt with '[' or 'O'. A
        // C1 control alone is no key.
        return end == start && bytes[0] == esc ? key_of(start, KeyPress::alt(introducer)) : swallowed(end);
    }
    const Bytes intermediates = window.subspan(intermediates_start, end - intermediates_start);
    return key_or_swallowed(end + 1, interpret_sequence(introducer, parameters, intermediates, window[end]));
}

// ---------------------------------------------------------------- UTF-8

// The second byte's narrower ranges shut out overlong forms, surrogates and
// code points past 10FFFFh.
struct Utf8Lead {
    std::size_t length;
    std::uint8_t lowest_second;
    std::uint8_t highest_second;
};

std::optional<Utf8Lead> utf8_lead(std::uint8_t b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return Utf8Lead{2, 0x80, 0xBF};
    if (b == 0xE0)
        return Utf8Lead{3, 0xA0, 0xBF};
    if (b == 0xED)
        return Utf8Lead{3, 0x80, 0x9F};
    if (b >= 0xE1 && b <= 0xEF)
        return Utf8Lead{3, 0x80, 0xBF};
    if (b == 0xF0)
        return Utf8Lead{4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return Utf8Lead{4, 0x80, 0xBF};
    if (b == 0xF4)
        return Utf8Lead{4, 0x80, 0x8F};
    return std::nullopt;
}

// Whether b fits as byte `index` (from 1) of the character that lead begins.
constexpr bool continues(const Utf8Lead& lead, std::size_t index, std::uint8_t b)
{
    return index == 1 ? b >= lead.lowest_second && b <= lead.highest_second : b >= 0x80 && b <= 0xBF;
}

// bytes start with a byte from 80h up.
Decoded decode_utf8(Bytes bytes, bool at_end)
{
    const auto lead = utf8_lead(bytes[0]);
    if (!lead) {
        return swallowed(1);
    }
    std::uint32_t code = bytes[0] & (0x7F >> lead->length);
    for (std::size_t i = 1; i < lead->length; ++i) {
        if (i == bytes.size()) {
            return at_end ? swallowed(i) : need_more();
        }
        if (!continues(*lead, i, bytes[i])) {
            return swallowed(i);
        }
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    const auto byte = cp437_from_unicode(static_cast<char32_t>(code));
    return key_or_swallowed(lead->length, byte ? std::optional(character(*byte)) : std::nullopt);
}

// ---------------------------------------------------------------- control strings

// OSC, DCS, APC, PM and SOS, after ESC.
constexpr bool introduces_control_string(std::uint8_t b)
{
    return b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X';
}

// The same as C1 controls: 9Dh, 90h, 9Fh, 9Eh and 98h.
constexpr bool is_control_string_control(std::uint8_t b)
{
    return b == 0x9D || b == 0x90 || b == 0x9F || b == 0x9E || b == 0x98;
}

// Whether 80h-9Fh are C1 controls in the set: in code page 437 they are letters.
constexpr bool has_c1_controls(CharacterSet set) { return set != CharacterSet::Cp437; }

struct C1Control {
    std::uint8_t code;
    std::size_t length;  // 1, or 2 as C2 and the code in UTF-8
};

// A C1 control at the front of bytes, where the set has them.
std::optional<C1Control> c1_control_at(Bytes bytes, CharacterSet set)
{
    const auto is_c1 = [](std::uint8_t b) { return b >= 0x80 && b <= 0x9F; };
    if (!has_c1_controls(set)) {
        return std::nullopt;
    }
    if (is_c1(bytes[0])) {
        return C1Control{bytes[0], 1};
    }
    if (set == CharacterSet::Utf8 && bytes[0] == 0xC2 && bytes.size() > 1 && is_c1(bytes[1])) {
        return C1Control{bytes[1], 2};
    }
    return std::nullopt;
}

enum class StringEnd : std::uint8_t {
    Open,        // no end yet
    Terminated,  // by ST or BEL
    Broken,      // by another ESC, CSI or control string, which is no part of it
};

struct StringScan {
    StringEnd end;
    std::size_t length;  // of bytes, up to the terminator or the start of what breaks it
};

// A control string's bytes from `from` on, up to ST (ESC \, or as a C1
// control) or BEL, looked at up to limit. What begins before limit is looked
// at whole: an ESC and its next byte, a C1 control in UTF-8, a character,
// whose 9Ch is no ST. Without at_end, what the bytes cut short may yet be an
// end: the scan stops before it.
StringScan scan_string(Bytes bytes, std::size_t from, std::size_t limit, CharacterSet set, bool at_end)
{
    std::size_t i = from;
    while (i < std::min(bytes.size(), limit)) {
        const std::uint8_t b = bytes[i];
        if (b == bel) {
            return {StringEnd::Terminated, i + 1};
        }
        if (b == esc) {
            if (i + 1 == bytes.size()) {
                return {at_end ? StringEnd::Broken : StringEnd::Open, i};
            }
            return bytes[i + 1] == '\\' ? StringScan{StringEnd::Terminated, i + 2} : StringScan{StringEnd::Broken, i};
        }
        if (const auto control = c1_control_at(bytes.subspan(i), set)) {
            if (control->code == st_control) {
                return {StringEnd::Terminated, i + control->length};
            }
            if (control->code == csi_control || is_control_string_control(control->code)) {
                return {StringEnd::Broken, i};
            }
        }
        const auto lead = set == CharacterSet::Utf8 ? utf8_lead(b) : std::nullopt;
        if (!lead) {
            ++i;
            continue;
        }
        std::size_t next = i + 1;
        while (next < bytes.size() && next < i + lead->length && continues(*lead, next - i, bytes[next])) {
            ++next;
        }
        if (next == bytes.size() && next < i + lead->length && !at_end) {
            return {StringEnd::Open, i};
        }
        i = next;
    }
    return {StringEnd::Open, i};
}

// bytes start with the introducer of a control string, start bytes long: ESC
// and a letter, or a C1 control. A reply comes whole and holds no other
// introducer: one after ESC that another breaks, or that the wait finds
// unfinished, was keys, the introducer Alt with its letter. One that began
// with a C1 control was none: it is dropped all the same.
Decoded decode_control_string(Bytes bytes, std::size_t start, CharacterSet set, bool at_end)
{
    const bool were_keys = bytes[0] == esc;
    // As with a sequence, the cut falls at the same byte however the string arrives.
    const StringScan scan = scan_string(bytes, start, longest_control_string, set, at_end);
    if (scan.end == StringEnd::Terminated) {
        return swallowed(scan.length);
    }
    if (scan.end == StringEnd::Open && scan.length >= longest_control_string) {
        return swallow_to_terminator(scan.length);
    }
    if (scan.end == StringEnd::Open && !at_end) {
        return need_more();
    }
    if (were_keys) {
        return key_of(2, KeyPress::alt(bytes[1]));
    }
    return swallowed(scan.end == StringEnd::Broken ? scan.length : bytes.size());
}

// ---------------------------------------------------------------- escape

Decoded decode_sequence_with_alt(Bytes bytes, bool at_end);

// bytes start with ESC.
Decoded decode_escape(Bytes bytes, std::uint8_t erase_character, bool at_end, CharacterSet set)
{
    const KeyPress esc_key = character(esc);
    if (bytes.size() == 1) {
        return at_end ? key_of(1, esc_key) : need_more();
    }
    const std::uint8_t second = bytes[1];
    if (second == '[' || second == 'O') {
        return decode_sequence(bytes, second, 2, at_end);
    }
    if (second == esc) {
        return decode_sequence_with_alt(bytes, at_end);
    }
    if (introduces_control_string(second)) {
        return decode_control_string(bytes, 2, set, at_end);
    }
    if (auto alt = alt_with(second)) {
        return key_of(2, *alt);
    }
    // Alt-Backspace comes as ESC and DEL or BS, whatever the erase character.
    const std::uint8_t key = second == erase_character || second == del ? backspace : second;
    if (is_control_key(key)) {
        return key_of(2, KeyPress::alt(key));
    }
    return key_of(1, esc_key);
}

// bytes start with ESC ESC: Alt with the key of the sequence that follows, or
// else the first ESC is the Esc key. Nothing after them is Alt-Esc.
Decoded decode_sequence_with_alt(Bytes bytes, bool at_end)
{
    const Decoded esc_alone = key_of(1, character(esc));
    if (bytes.size() == 2) {
        return at_end ? key_of(2, KeyPress::alt(esc)) : need_more();
    }
    if (bytes[2] != '[' && bytes[2] != 'O') {
        return esc_alone;
    }
    const Decoded inner = decode_sequence(bytes.subspan(1), bytes[2], 2, at_end);
    if (inner.verdict == Verdict::NeedMore) {
        return inner;
    }
    // Neither a sequence that is no key nor one too long to be a key takes the
    // first ESC with it: that ESC is the Esc key.
    const auto takes_alt = [](const KeyPress& key) {
        return key.is_character() ? is_control_key(key.code()) : key.key() != NamedKey::AltCharacter;
    };
    if (inner.key && takes_alt(*inner.key)) {
        return key_of(inner.length + 1, with_modifiers(*inner.key, Modifier::Alt));
    }
    return esc_alone;
}

// The first key of bytes (not empty). With at_end, no byte will follow them.
Decoded decode_key(Bytes bytes, std::uint8_t erase_character, bool at_end, CharacterSet set)
{
    const std::uint8_t first = bytes[0];
    // A terminal's Backspace sends DEL or BS whatever stty's erase says, and
    // 7Fh would otherwise type the code page's house.
    if (first == erase_character || first == del) {
        return key_of(1, character(backspace));
    }
    if (first == esc) {
        return decode_escape(bytes, erase_character, at_end, set);
    }
    if (first < 0x80) {
        return key_of(1, character(first));
    }
    // A terminal set to send C1 controls in 8-bit form replies with them.
    if (const auto control = c1_control_at(bytes, set)) {
        if (control->code == csi_control) {
            return decode_sequence(bytes, '[', control->length, at_end);
        }
        if (is_control_string_control(control->code)) {
            return decode_control_string(bytes, control->length, set, at_end);
        }
    }
    if (set != CharacterSet::Utf8) {
        const auto byte = cp437_of_typed_byte(first, set);
        return key_or_swallowed(1, byte ? std::optional(character(*byte)) : std::nullopt);
    }
    return decode_utf8(bytes, at_end);
}

// How many leading bytes belong to the rest of a cut sequence, and whether
// the sequence ends within them.
std::pair<std::size_t, bool> rest_of_sequence(Bytes bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (is_final(bytes[i])) {
            return {i + 1, true};
        }
        if (!is_parameter(bytes[i]) && !is_intermediate(bytes[i])) {
            return {i, true};
        }
    }
    return {bytes.size(), false};
}

struct Step {
    std::size_t length;  // bytes taken
    std::optional<KeyPress> key;
    bool need_more;  // nothing taken: the bytes end within a key or an ST
    Skip skip;       // what the bytes that follow are dropped up to
};

// One step at the front of the gathered bytes (not empty), as next(),
// pending() and expire() all take it.
Step step(Bytes bytes, Skip skip, std::uint8_t erase_character, bool at_end, CharacterSet set)
{
    if (skip == Skip::Sequence) {
        const auto [length, ended] = rest_of_sequence(bytes);
        return {length, std::nullopt, false, ended ? Skip::None : Skip::Sequence};
    }
    if (skip == Skip::String) {
        // What breaks it off (an ESC that does not begin its ST, a CSI or a
        // string as C1 controls) is decoded afresh.
        const StringScan scan = scan_string(bytes, 0, bytes.size(), set, at_end);
        const bool ended = scan.end != StringEnd::Open;
        return {scan.length, std::nullopt, !ended && scan.length == 0, ended ? Skip::None : Skip::String};
    }
    const Decoded decoded = decode_key(bytes, erase_character, at_end, set);
    const Skip after = decoded.verdict == Verdict::SwallowToFinal        ? Skip::Sequence
                       : decoded.verdict == Verdict::SwallowToTerminator ? Skip::String
                                                                         : Skip::None;
    return {decoded.length, decoded.key, decoded.verdict == Verdict::NeedMore, after};
}

}  // namespace

}  // namespace detail

namespace {

std::uint8_t usable_erase_character(std::uint8_t erase_character)
{
    const bool control = erase_character < 0x20 || erase_character == 0x7F;
    return control && erase_character != 0x00 && erase_character != 0x1B ? erase_character : 0x7F;
}

}  // namespace

KeyDecoder::KeyDecoder(std::uint8_t erase_character) : m_erase_character(usable_erase_character(erase_character)) {}

void KeyDecoder::push(std::span<const std::uint8_t> bytes)
{
    // Decoded bytes go once they are as many as the rest: each byte is moved
    // at most once, and what is kept stays within twice what is not decoded.
    if (m_start > 0 && m_start >= m_bytes.size() - m_start) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::optional<KeyPress> KeyDecoder::next()
{
    while (m_start < m_bytes.size()) {
        const bool settled = m_settled > 0;
        auto rest = std::span<const std::uint8_t>(m_bytes).subspan(m_start);
        if (settled) {
            rest = rest.first(m_settled);  // bytes read after the wait are no part of its keys
        }
        const auto step = detail::step(rest, m_skip, m_erase_character, settled, m_character_set);
        if (step.need_more) {
            return std::nullopt;
        }
        consume(step.length);
        m_skip = step.skip;
        if (settled && m_settled == 0) {
            m_skip = detail::Skip::None;  // the wait ends a cut sequence or string as it ends an ESC
        }
        if (step.key) {
            return step.key;
        }
    }
    return std::nullopt;
}

bool KeyDecoder::pending() const
{
    // The bytes the last wait settled are keys already; those after it start afresh.
    auto rest = std::span<const std::uint8_t>(m_bytes).subspan(m_start + m_settled);
    detail::Skip skip = m_settled > 0 ? detail::Skip::None : m_skip;
    while (!rest.empty()) {
        const auto step = detail::step(rest, skip, m_erase_character, false, m_character_set);
        if (step.need_more) {
            return true;
        }
        rest = rest.subspan(step.length);
        skip = step.skip;
    }
    // A cut sequence or control string swallows what follows up to its end,
    // and digits can pass for a sequence's parameters: the wait must end it.
    return skip != detail::Skip::None;
}

std::optional<KeyPress> KeyDecoder::expire()
{
    m_settled = m_bytes.size() - m_start;
    if (m_settled == 0) {
        m_skip = detail::Skip::None;
    }
    return next();
}

void KeyDecoder::reset()
{
    m_skip = detail::Skip::None;
    m_bytes.clear();
    m_start = 0;
    m_settled = 0;
}

void KeyDecoder::consume(std::size_t count)
{
    m_start += count;
    m_settled -= std::min(count, m_settled);
}

int escape_wait_ms(std::optional<std::string_view> escdelay)
{
    constexpr int default_wait_ms = 100;
    if (!escdelay) {
        return default_wait_ms;
    }
    int value = 0;
    const char* const last = escdelay->data() + escdelay->size();
    const auto [end, error] = std::from_chars(escdelay->data(), last, value);
    if (error != std::errc{} || end != last || value < 0 || value > 60'000) {
        return default_wait_ms;
    }
    return value;
}

}  // namespace quadrix::platform
