#include "platform/key_decoder.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.hpp"

namespace quadrix::platform {

namespace detail {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t esc = 0x1B;
constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t del = 0x7F;

// No key sends more; beyond this a sequence is cut rather than gathered forever.
constexpr std::size_t longest_sequence = 64;

// ---------------------------------------------------------------- the table

struct SequenceRow {
    // The sequence after ESC, spelt with its parameters left out: introducer,
    // the key number of a "~" form, final byte. ESC [ 5 ; 5 ~ is "[5~".
    std::string_view spelling;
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
    SequenceRow{"OX", character('=')},
    SequenceRow{"Op", character('0')}, SequenceRow{"Oq", character('1')}, SequenceRow{"Or", character('2')},
    SequenceRow{"Os", character('3')}, SequenceRow{"Ot", character('4')}, SequenceRow{"Ou", character('5')},
    SequenceRow{"Ov", character('6')}, SequenceRow{"Ow", character('7')}, SequenceRow{"Ox", character('8')},
    SequenceRow{"Oy", character('9')},
};
// clang-format on

std::optional<KeyPress> find_sequence(std::string_view spelling)
{
    const auto* row = std::find_if(sequences.begin(), sequences.end(),
                                   [spelling](const SequenceRow& r) { return r.spelling == spelling; });
    if (row == sequences.end()) {
        return std::nullopt;
    }
    return row->key;
}

// ---------------------------------------------------------------- results

// The three answers: a key and its length, bytes that are no key, or "need more".
enum class Verdict : std::uint8_t { Key, Swallowed, NeedMore };

struct Decoded {
    Verdict verdict;
    std::size_t length;  // bytes taken; none with NeedMore
    std::optional<KeyPress> key;
};

constexpr Decoded key_of(std::size_t length, KeyPress key) { return {Verdict::Key, length, key}; }
constexpr Decoded swallowed(std::size_t length) { return {Verdict::Swallowed, length, std::nullopt}; }
constexpr Decoded need_more() { return {Verdict::NeedMore, 0, std::nullopt}; }

constexpr Decoded key_or_swallowed(std::size_t length, std::optional<KeyPress> key)
{
    return key ? key_of(length, *key) : swallowed(length);
}

KeyPress add_modifiers(KeyPress key, Modifier modifiers)
{
    if (key.is_character()) {
        return key;
    }
    return KeyPress::named(key.key(), key.modifiers() | modifiers);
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

// Ctrl with a key, as a PC keyboard gives it.
std::optional<std::uint8_t> control_code_of(std::uint32_t code)
{
    if (code >= 0x40 && code <= 0x5F) {
        return static_cast<std::uint8_t>(code - 0x40);
    }
    if (code >= 'a' && code <= 'z') {
        return static_cast<std::uint8_t>(code - 0x60);
    }
    switch (code) {
    case '2':
        return 0x00;
    case '6':
        return 0x1E;
    case '-':
        return 0x1F;
    default:
        return std::nullopt;
    }
}

// A key sent as its code point and an xterm modifier (libvterm's CSI c;m u,
// xterm's CSI 27;m;c ~). Beyond Ctrl giving a control code, Alt with ASCII and
// Shift-Tab, the key model has no room for modifiers on a character key: they
// are dropped, so Ctrl-Enter is Enter and Shift-Esc is Esc.
std::optional<KeyPress> key_from_code_point(std::uint32_t code, Modifier modifiers)
{
    if (has(modifiers, Modifier::Ctrl)) {
        if (auto control = control_code_of(code)) {
            return KeyPress::character(*control);
        }
    }
    if (code == 0x09 && has(modifiers, Modifier::Shift)) {
        return named(NamedKey::Tab, modifiers);
    }
    if (code == del) {  // libvterm's Backspace, whatever the erase character
        return character(backspace);
    }
    if (code < 0x20) {
        return character(static_cast<std::uint8_t>(code));
    }
    if (has(modifiers, Modifier::Alt) && !has(modifiers, Modifier::Ctrl) && code >= 0x20 && code < del) {
        return KeyPress::alt(static_cast<std::uint8_t>(code));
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

// rxvt marks a modified "~" key by its final byte instead.
std::optional<Modifier> rxvt_modifiers(std::uint8_t final_byte)
{
    switch (final_byte) {
    case '^':
        return Modifier::Ctrl;
    case '$':
        return Modifier::Shift;
    case '@':
        return Modifier::Ctrl | Modifier::Shift;
    default:
        return std::nullopt;
    }
}

std::optional<KeyPress> look_up(std::uint8_t introducer, std::optional<unsigned> number, std::uint8_t final_byte,
                                Modifier modifiers)
{
    const auto key = find_sequence(spelling_of(introducer, number, final_byte));
    if (!key) {
        return std::nullopt;
    }
    return add_modifiers(*key, modifiers);
}

std::optional<KeyPress> interpret_sequence(std::uint8_t introducer, Bytes parameter_bytes, Bytes intermediates,
                                           std::uint8_t final_byte)
{
    const auto parameters = parse_parameters(parameter_bytes);
    if (!parameters || !intermediates.empty()) {
        return std::nullopt;
    }
    const auto& [values, count] = *parameters;
    const bool csi = introducer == '[';
    // CSI 1;m u is libvterm's modified keypad 5: Ctrl-A comes as 01h, never as CSI 1 u.
    if (csi && final_byte == 'u' && values[0] && *values[0] != 1 && count <= 2) {
        return key_from_code_point(*values[0], modifiers_from(values[1]));
    }
    if (csi && final_byte == '~' && count == 3 && values[0] == 27u && values[2]) {
        return key_from_code_point(*values[2], modifiers_from(values[1]));
    }
    if (count > 2) {
        return std::nullopt;
    }
    if (const auto rxvt = rxvt_modifiers(final_byte); csi && rxvt && count == 1 && values[0]) {
        return look_up(introducer, values[0], '~', *rxvt);
    }
    if (final_byte == '~') {
        return values[0] ? look_up(introducer, values[0], '~', modifiers_from(values[1])) : std::nullopt;
    }
    if (!csi && count == 1) {
        // Older xterm settings put the modifier alone after SS3.
        return look_up(introducer, std::nullopt, final_byte, modifiers_from(values[0]));
    }
    // The leading 1 of CSI 1;5D only holds the place of the modifier.
    if (values[0] && *values[0] != 1) {
        return std::nullopt;
    }
    const Modifier modifiers = modifiers_from(values[1]);
    if (auto key = look_up(introducer, std::nullopt, final_byte, modifiers)) {
        return key;
    }
    if (csi && count == 2) {
        // libvterm sends a modified keypad key as CSI 1;m and its SS3 final.
        return look_up('O', std::nullopt, final_byte, modifiers);
    }
    return std::nullopt;
}

// ESC [ [ and a letter: the Linux console's F1-F5.
Decoded decode_linux_function_key(Bytes bytes, bool at_end)
{
    if (bytes.size() < 4) {
        return at_end ? swallowed(bytes.size()) : need_more();
    }
    if (!is_final(bytes[3])) {
        return swallowed(3);
    }
    return key_or_swallowed(4, find_sequence(spelling_of('[', std::nullopt, '[') + static_cast<char>(bytes[3])));
}

// bytes start with ESC [ or ESC O. The body is ECMA-48's: parameter bytes,
// then (CSI only) intermediate bytes, then a final byte. Any other byte cuts
// the sequence short; it is swallowed, and that byte decoded afresh.
Decoded decode_sequence(Bytes bytes, bool at_end)
{
    const std::uint8_t introducer = bytes[1];
    const bool csi = introducer == '[';
    if (csi && bytes.size() > 2 && bytes[2] == '[') {
        return decode_linux_function_key(bytes, at_end);
    }
    std::size_t end = 2;
    while (end < bytes.size() && is_parameter(bytes[end])) {
        ++end;
    }
    const Bytes parameters = bytes.subspan(2, end - 2);
    // rxvt's Shift suffix '$' is an intermediate byte by class, yet it ends
    // the sequence; a reply to a query we never make is all it could clash with.
    const bool rxvt_shift = csi && end < bytes.size() && bytes[end] == '$' && !parameters.empty() &&
                            std::all_of(parameters.begin(), parameters.end(), is_digit);
    const std::size_t intermediates_start = end;
    while (csi && !rxvt_shift && end < bytes.size() && (is_intermediate(bytes[end]) || is_parameter(bytes[end]))) {
        ++end;
    }
    const bool complete = end < bytes.size() && (rxvt_shift || is_final(bytes[end]));
    if (end == bytes.size() && !at_end) {
        return need_more();
    }
    if (!complete) {
        // Nothing after the introducer: that was Alt with '[' or 'O'.
        return end == 2 ? key_of(2, KeyPress::alt(introducer)) : swallowed(end);
    }
    const Bytes intermediates = bytes.subspan(intermediates_start, end - intermediates_start);
    return key_or_swallowed(end + 1, interpret_sequence(introducer, parameters, intermediates, bytes[end]));
}

// ---------------------------------------------------------------- escape

Decoded decode_sequence_with_alt(Bytes bytes, bool at_end);

// bytes start with ESC.
Decoded decode_escape(Bytes bytes, bool at_end)
{
    const KeyPress esc_key = character(esc);
    if (bytes.size() == 1) {
        return at_end ? key_of(1, esc_key) : need_more();
    }
    const std::uint8_t second = bytes[1];
    if (second == '[' || second == 'O') {
        return decode_sequence(bytes, at_end);
    }
    if (second == esc) {
        return decode_sequence_with_alt(bytes, at_end);
    }
    if (second >= 0x20 && second < del) {
        return key_of(2, KeyPress::alt(second));
    }
    return key_of(1, esc_key);
}

// bytes start with ESC [ or ESC O, and run on for longest_sequence bytes
// without ending: the sequence is cut there, however the bytes arrived.
bool is_overlong_sequence(Bytes bytes)
{
    if (bytes.size() < longest_sequence || bytes[0] != esc || (bytes[1] != '[' && bytes[1] != 'O')) {
        return false;
    }
    return decode_sequence(bytes.first(longest_sequence), false).verdict == Verdict::NeedMore;
}

// bytes start with ESC ESC: Alt with the key of the sequence that follows, or
// else the first ESC is the Esc key.
Decoded decode_sequence_with_alt(Bytes bytes, bool at_end)
{
    const Decoded esc_alone = key_of(1, character(esc));
    if (bytes.size() == 2) {
        return at_end ? esc_alone : need_more();
    }
    if ((bytes[2] != '[' && bytes[2] != 'O') || is_overlong_sequence(bytes.subspan(1))) {
        return esc_alone;
    }
    const Decoded inner = decode_sequence(bytes.subspan(1), at_end);
    if (inner.verdict == Verdict::NeedMore) {
        return inner;
    }
    if (inner.key && !inner.key->is_character() && inner.key->key() != NamedKey::AltCharacter) {
        return key_of(inner.length + 1, add_modifiers(*inner.key, Modifier::Alt));
    }
    return esc_alone;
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
        const std::uint8_t lowest = i == 1 ? lead->lowest_second : 0x80;
        const std::uint8_t highest = i == 1 ? lead->highest_second : 0xBF;
        if (bytes[i] < lowest || bytes[i] > highest) {
            return swallowed(i);
        }
        code = (code << 6) | (bytes[i] & 0x3F);
    }
    const auto byte = cp437_from_unicode(static_cast<char32_t>(code));
    return key_or_swallowed(lead->length, byte ? std::optional(character(*byte)) : std::nullopt);
}

// The first key of bytes (not empty). With at_end, no byte will follow them.
Decoded decode_key(Bytes bytes, std::uint8_t erase_character, bool at_end)
{
    const std::uint8_t first = bytes[0];
    if (first == erase_character) {
        return key_of(1, character(backspace));
    }
    if (first == esc) {
        return decode_escape(bytes, at_end);
    }
    if (first < 0x80) {
        return key_of(1, character(first));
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
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

std::optional<KeyPress> KeyDecoder::next()
{
    if (!m_settled.empty()) {
        const KeyPress key = m_settled.front();
        m_settled.pop_front();
        return key;
    }
    for (;;) {
        skip_rest_of_sequence();
        if (m_bytes.empty()) {
            return std::nullopt;
        }
        if (cut_overlong_sequence()) {
            continue;
        }
        const auto decoded = detail::decode_key(m_bytes, m_erase_character, false);
        if (decoded.verdict == detail::Verdict::NeedMore) {
            return std::nullopt;
        }
        consume(decoded.length);
        if (decoded.key) {
            return decoded.key;
        }
    }
}

bool KeyDecoder::pending() const
{
    std::span<const std::uint8_t> rest(m_bytes);
    if (m_mode == Mode::SkippingSequence) {
        const auto [length, ended] = detail::rest_of_sequence(rest);
        if (!ended) {
            return false;
        }
        rest = rest.subspan(length);
    }
    while (!rest.empty()) {
        if (detail::is_overlong_sequence(rest)) {
            return false;  // cut by next(), with nothing to wait for
        }
        const auto decoded = detail::decode_key(rest, m_erase_character, false);
        if (decoded.verdict == detail::Verdict::NeedMore) {
            return true;
        }
        rest = rest.subspan(decoded.length);
    }
    return false;
}

std::optional<KeyPress> KeyDecoder::expire()
{
    skip_rest_of_sequence();
    // The wait ends a cut sequence as it ends an ESC.
    m_mode = Mode::Normal;
    while (!m_bytes.empty()) {
        if (cut_overlong_sequence()) {
            skip_rest_of_sequence();
            m_mode = Mode::Normal;
            continue;
        }
        const auto decoded = detail::decode_key(m_bytes, m_erase_character, true);
        consume(decoded.length);
        if (decoded.key) {
            m_settled.push_back(*decoded.key);
        }
    }
    return next();
}

void KeyDecoder::reset()
{
    m_mode = Mode::Normal;
    m_bytes.clear();
    m_settled.clear();
}

bool KeyDecoder::cut_overlong_sequence()
{
    if (!detail::is_overlong_sequence(m_bytes)) {
        return false;
    }
    consume(detail::longest_sequence);
    m_mode = Mode::SkippingSequence;
    return true;
}

void KeyDecoder::skip_rest_of_sequence()
{
    if (m_mode != Mode::SkippingSequence) {
        return;
    }
    const auto [length, ended] = detail::rest_of_sequence(m_bytes);
    consume(length);
    if (ended) {
        m_mode = Mode::Normal;
    }
}

void KeyDecoder::consume(std::size_t count)
{
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace quadrix::platform
