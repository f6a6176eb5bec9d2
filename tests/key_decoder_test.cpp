#include "terminal/key_decoder.hpp"

#include <gtest/gtest.h>
#include <vterm.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quadrix::platform {

// Readable failures: "Up+Ctrl", "0Dh", "Alt 61h".
void PrintTo(const KeyPress& key, std::ostream* out)
{
    static constexpr std::array<const char*, 26> names = {
        "Up",     "Down", "Left",  "Right",       "Home", "End", "PageUp", "PageDown",     "Insert",
        "Delete", "Tab",  "Break", "PrintScreen", "F1",   "F2",  "F3",     "F4",           "F5",
        "F6",     "F7",   "F8",    "F9",          "F10",  "F11", "F12",    "AltCharacter",
    };
    char code[8];
    std::snprintf(code, sizeof code, "%02Xh", key.code());
    if (key.is_character()) {
        *out << code;
        return;
    }
    if (key.key() == NamedKey::AltCharacter) {
        *out << "Alt " << code;
        return;
    }
    *out << names[static_cast<std::size_t>(key.key())];
    for (const auto& [modifier, name] :
         {std::pair{Modifier::Shift, "+Shift"}, std::pair{Modifier::Alt, "+Alt"}, std::pair{Modifier::Ctrl, "+Ctrl"}}) {
        if (has(key.modifiers(), modifier)) {
            *out << name;
        }
    }
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Keys = std::vector<KeyPress>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes join(const Bytes& a, const Bytes& b)
{
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

Keys join(const Keys& a, const Keys& b)
{
    Keys joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

std::string hex(const Bytes& bytes)
{
    std::string text;
    for (const std::uint8_t b : bytes) {
        char part[4];
        std::snprintf(part, sizeof part, "%02X ", b);
        text += part;
    }
    return text;
}

constexpr KeyPress ch(std::uint8_t code) { return KeyPress::character(code); }
constexpr KeyPress named(NamedKey key, Modifier modifiers = Modifier::None) { return KeyPress::named(key, modifiers); }
constexpr KeyPress alt(std::uint8_t code) { return KeyPress::alt(code); }

constexpr KeyPress esc_key = KeyPress::character(0x1B);
constexpr Modifier shift = Modifier::Shift;
constexpr Modifier alt_held = Modifier::Alt;
constexpr Modifier ctrl = Modifier::Ctrl;

// What a reader makes of the reads: it takes every complete key after each
// read, and once no more bytes come it waits out whatever is pending.
// Decodes the reads in turn. The reader waits, when the decoder says that
// something is pending, after the last read, or with `wait_after_each`
// after each one, as for a terminal that pauses after each burst.
Keys decode_reads(const std::vector<Bytes>& reads, std::uint8_t erase_character, CharacterSet set, bool wait_after_each)
{
    KeyDecoder decoder(erase_character);
    decoder.set_character_set(set);
    Keys keys;
    const auto take_all = [&] {
        while (auto key = decoder.next()) {
            keys.push_back(*key);
        }
    };
    const auto wait = [&] {
        if (decoder.pending()) {
            if (auto key = decoder.expire()) {
                keys.push_back(*key);
            }
            take_all();
        }
    };
    for (const Bytes& read : reads) {
        decoder.push(read);
        take_all();
        if (wait_after_each) {
            wait();
        }
    }
    wait();
    EXPECT_FALSE(decoder.pending()) << "bytes left after the wait";
    return keys;
}

Keys keys_of(const std::vector<Bytes>& reads, std::uint8_t erase_character = 0x7F,
             CharacterSet set = CharacterSet::Utf8)
{
    return decode_reads(reads, erase_character, set, false);
}

Keys keys_of(const Bytes& bytes, std::uint8_t erase_character = 0x7F, CharacterSet set = CharacterSet::Utf8)
{
    return keys_of(std::vector<Bytes>{bytes}, erase_character, set);
}

Keys keys_of_bursts(const std::vector<Bytes>& bursts, CharacterSet set = CharacterSet::Utf8)
{
    return decode_reads(bursts, 0x7F, set, true);
}

// Whether the reader must wait after these bytes once it has taken every
// complete key.
bool leaves_pending(const Bytes& bytes)
{
    KeyDecoder decoder;
    decoder.push(bytes);
    while (decoder.next()) {
    }
    return decoder.pending();
}

std::vector<Bytes> one_byte_a_read(const Bytes& bytes)
{
    std::vector<Bytes> reads;
    for (const std::uint8_t b : bytes) {
        reads.push_back({b});
    }
    return reads;
}

struct KeyCase {
    std::string label;
    Bytes bytes;
    Keys keys;
};

struct LiteralCase {
    std::string_view bytes;
    Keys keys;
};

std::vector<KeyCase> cases_of(std::string_view table, std::initializer_list<LiteralCase> literal)
{
    std::vector<KeyCase> cases;
    for (const auto& c : literal) {
        cases.push_back({std::string(table), bytes_of(c.bytes), c.keys});
    }
    return cases;
}

void expect_keys(const std::vector<KeyCase>& cases, std::uint8_t erase_character = 0x7F)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + ": " + hex(c.bytes));
        EXPECT_EQ(keys_of(c.bytes, erase_character), c.keys);
    }
}

// ------------------------------------------------------------------ libvterm

// libvterm's keyboard encoder: the bytes a terminal sends for a key.
class LibvtermKeyboard {
public:
    LibvtermKeyboard() : m_vt(vterm_new(25, 80))
    {
        vterm_set_utf8(m_vt, 1);
        vterm_output_set_callback(m_vt, &LibvtermKeyboard::collect, this);
        // The encoder reads the cursor-key mode from the state, which exists only once obtained.
        vterm_obtain_state(m_vt);
    }
    ~LibvtermKeyboard() { vterm_free(m_vt); }
    LibvtermKeyboard(const LibvtermKeyboard&) = delete;
    LibvtermKeyboard& operator=(const LibvtermKeyboard&) = delete;

    void host_sends(std::string_view control) { vterm_input_write(m_vt, control.data(), control.size()); }

    Bytes key(VTermKey key, VTermModifier modifiers)
    {
        m_output.clear();
        vterm_keyboard_key(m_vt, key, modifiers);
        return m_output;
    }

    Bytes unichar(std::uint32_t c, VTermModifier modifiers)
    {
        m_output.clear();
        vterm_keyboard_unichar(m_vt, c, modifiers);
        return m_output;
    }

private:
    static void collect(const char* bytes, std::size_t length, void* user)
    {
        auto& output = static_cast<LibvtermKeyboard*>(user)->m_output;
        output.insert(output.end(), bytes, bytes + length);
    }

    VTerm* m_vt;
    Bytes m_output;
};

struct ModifierCase {
    VTermModifier vterm;
    Modifier ours;
    const char* name;
};

VTermModifier operator|(VTermModifier a, VTermModifier b) { return static_cast<VTermModifier>(int(a) | int(b)); }

const std::array<ModifierCase, 8> all_modifiers = {{
    {VTERM_MOD_NONE, Modifier::None, ""},
    {VTERM_MOD_SHIFT, shift, "Shift-"},
    {VTERM_MOD_ALT, alt_held, "Alt-"},
    {VTERM_MOD_CTRL, ctrl, "Ctrl-"},
    {VTERM_MOD_SHIFT | VTERM_MOD_ALT, shift | alt_held, "Shift-Alt-"},
    {VTERM_MOD_CTRL | VTERM_MOD_SHIFT, ctrl | shift, "Ctrl-Shift-"},
    {VTERM_MOD_CTRL | VTERM_MOD_ALT, ctrl | alt_held, "Ctrl-Alt-"},
    {VTERM_MOD_CTRL | VTERM_MOD_ALT | VTERM_MOD_SHIFT, ctrl | alt_held | shift, "Ctrl-Alt-Shift-"},
}};

struct NamedKeyCase {
    VTermKey vterm;
    NamedKey ours;
    const char* name;
};

const std::array<NamedKeyCase, 22> named_keys = {{
    {VTERM_KEY_UP, NamedKey::Up, "Up"},
    {VTERM_KEY_DOWN, NamedKey::Down, "Down"},
    {VTERM_KEY_LEFT, NamedKey::Left, "Left"},
    {VTERM_KEY_RIGHT, NamedKey::Right, "Right"},
    {VTERM_KEY_HOME, NamedKey::Home, "Home"},
    {VTERM_KEY_END, NamedKey::End, "End"},
    {VTERM_KEY_INS, NamedKey::Insert, "Ins"},
    {VTERM_KEY_DEL, NamedKey::Delete, "Del"},
    {VTERM_KEY_PAGEUP, NamedKey::PageUp, "PgUp"},
    {VTERM_KEY_PAGEDOWN, NamedKey::PageDown, "PgDn"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)), NamedKey::F1, "F1"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(2)), NamedKey::F2, "F2"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(3)), NamedKey::F3, "F3"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)), NamedKey::F4, "F4"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(5)), NamedKey::F5, "F5"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(6)), NamedKey::F6, "F6"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(7)), NamedKey::F7, "F7"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(8)), NamedKey::F8, "F8"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(9)), NamedKey::F9, "F9"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)), NamedKey::F10, "F10"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(11)), NamedKey::F11, "F11"},
    {static_cast<VTermKey>(VTERM_KEY_FUNCTION(12)), NamedKey::F12, "F12"},
}};

// Keys that are characters in our key model: no room for most modifiers.
struct CharacterKeyCase {
    VTermKey vterm;
    const char* name;
    VTermModifier modifiers;
    Keys keys;
};

const std::vector<CharacterKeyCase>& character_keys()
{
    static const std::vector<CharacterKeyCase> cases = {
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_NONE, {ch(0x09)}},
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_SHIFT, {named(NamedKey::Tab, shift)}},
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_CTRL, {ch(0x09)}},                                              // CSI 9;5u
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_CTRL | VTERM_MOD_SHIFT, {named(NamedKey::Tab, shift | ctrl)}},  // CSI 1;6Z
        // Alt with a control key is a key of its own that types nothing.
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_ALT, {alt(0x09)}},
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_ALT | VTERM_MOD_SHIFT, {named(NamedKey::Tab, shift | alt_held)}},  // CSI 1;4Z
        {VTERM_KEY_TAB, "Tab", VTERM_MOD_CTRL | VTERM_MOD_ALT, {alt(0x09)}},                                // CSI 9;7u
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_NONE, {ch(0x0D)}},
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_SHIFT, {ch(0x0D)}},  // CSI 13;2u
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_CTRL, {ch(0x0D)}},
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_CTRL | VTERM_MOD_SHIFT, {ch(0x0D)}},
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_ALT, {alt(0x0D)}},
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_ALT | VTERM_MOD_SHIFT, {alt(0x0D)}},  // CSI 13;4u
        {VTERM_KEY_ENTER, "Enter", VTERM_MOD_CTRL | VTERM_MOD_ALT, {alt(0x0D)}},
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_NONE, {ch(0x08)}},
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_SHIFT, {ch(0x08)}},  // CSI 127;2u
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_CTRL, {ch(0x08)}},
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_CTRL | VTERM_MOD_SHIFT, {ch(0x08)}},
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_ALT, {alt(0x08)}},
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_ALT | VTERM_MOD_SHIFT, {alt(0x08)}},  // CSI 127;4u
        {VTERM_KEY_BACKSPACE, "Backspace", VTERM_MOD_CTRL | VTERM_MOD_ALT, {alt(0x08)}},
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_NONE, {esc_key}},
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_SHIFT, {esc_key}},  // CSI 27;2u
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_CTRL, {esc_key}},
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_CTRL | VTERM_MOD_SHIFT, {esc_key}},
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_ALT, {alt(0x1B)}},                    // ESC ESC, then the wait
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_ALT | VTERM_MOD_SHIFT, {alt(0x1B)}},  // CSI 27;4u
        {VTERM_KEY_ESCAPE, "Esc", VTERM_MOD_CTRL | VTERM_MOD_ALT, {alt(0x1B)}},
    };
    return cases;
}

struct UnicharCase {
    std::uint32_t c;
    VTermModifier modifiers;
    Keys keys;
};

const std::vector<UnicharCase>& typed_characters()
{
    static const std::vector<UnicharCase> cases = {
        {'a', VTERM_MOD_NONE, {ch('a')}},
        {'A', VTERM_MOD_SHIFT, {ch('A')}},
        {'~', VTERM_MOD_NONE, {ch('~')}},
        {' ', VTERM_MOD_NONE, {ch(' ')}},
        {'a', VTERM_MOD_CTRL, {ch(0x01)}},
        {'z', VTERM_MOD_CTRL, {ch(0x1A)}},
        {'A', VTERM_MOD_CTRL, {ch(0x01)}},  // CSI 65;5u: a control code all the same
        {'2', VTERM_MOD_CTRL, {ch(0x00)}},  // CSI 50;5u
        {'@', VTERM_MOD_CTRL, {ch(0x00)}},
        {'6', VTERM_MOD_CTRL, {ch(0x1E)}},
        {'-', VTERM_MOD_CTRL, {ch(0x1F)}},
        {'\\', VTERM_MOD_CTRL, {ch(0x1C)}},
        {']', VTERM_MOD_CTRL, {ch(0x1D)}},
        {'^', VTERM_MOD_CTRL, {ch(0x1E)}},
        {'_', VTERM_MOD_CTRL, {ch(0x1F)}},
        {' ', VTERM_MOD_CTRL, {ch(0x00)}},
        {' ', VTERM_MOD_SHIFT, {ch(' ')}},  // CSI 32;2u
        {'1', VTERM_MOD_CTRL, {ch('1')}},   // Ctrl-1 has no control code: the key alone
        {'a', VTERM_MOD_ALT, {alt('a')}},
        {'A', VTERM_MOD_ALT | VTERM_MOD_SHIFT, {alt('A')}},
        {'1', VTERM_MOD_ALT, {alt('1')}},
        {' ', VTERM_MOD_ALT, {alt(' ')}},
        {' ', VTERM_MOD_ALT | VTERM_MOD_SHIFT, {alt(' ')}},  // CSI 32;4u
        {'a', VTERM_MOD_ALT | VTERM_MOD_CTRL, {esc_key, ch(0x01)}},
        {0xE9, VTERM_MOD_NONE, {ch(0x82)}},    // é, C3 A9
        {0xE9, VTERM_MOD_CTRL, {ch(0x82)}},    // CSI 233;5u
        {0x3C0, VTERM_MOD_NONE, {ch(0xE3)}},   // π, CF 80
        {0x2591, VTERM_MOD_NONE, {ch(0xB0)}},  // ░, three bytes
        {0x20AC, VTERM_MOD_NONE, {}},          // €: not in code page 437
        {0x1F600, VTERM_MOD_NONE, {}},         // four bytes, not in the code page
    };
    return cases;
}

struct KeypadCase {
    VTermKey vterm;
    std::uint8_t code;
};

const std::array<KeypadCase, 18> keypad = {{
    {VTERM_KEY_KP_0, '0'},
    {VTERM_KEY_KP_1, '1'},
    {VTERM_KEY_KP_2, '2'},
    {VTERM_KEY_KP_3, '3'},
    {VTERM_KEY_KP_4, '4'},
    {VTERM_KEY_KP_5, '5'},
    {VTERM_KEY_KP_6, '6'},
    {VTERM_KEY_KP_7, '7'},
    {VTERM_KEY_KP_8, '8'},
    {VTERM_KEY_KP_9, '9'},
    {VTERM_KEY_KP_MULT, '*'},
    {VTERM_KEY_KP_PLUS, '+'},
    {VTERM_KEY_KP_COMMA, ','},
    {VTERM_KEY_KP_MINUS, '-'},
    {VTERM_KEY_KP_PERIOD, '.'},
    {VTERM_KEY_KP_DIVIDE, '/'},
    {VTERM_KEY_KP_ENTER, 0x0D},
    {VTERM_KEY_KP_EQUAL, '='},
}};

std::string modifier_name(VTermModifier modifiers)
{
    for (const auto& m : all_modifiers) {
        if (m.vterm == modifiers) {
            return m.name;
        }
    }
    return "?";
}

// Every case in both cursor-key modes, as libvterm encodes it.
std::vector<KeyCase> libvterm_cases()
{
    std::vector<KeyCase> cases;
    for (const bool application : {false, true}) {
        LibvtermKeyboard keyboard;
        const std::string mode = application ? " (application cursor keys)" : "";
        if (application) {
            keyboard.host_sends("\x1b[?1h");
        }
        for (const auto& k : named_keys) {
            for (const auto& m : all_modifiers) {
                cases.push_back(
                    {m.name + std::string(k.name) + mode, keyboard.key(k.vterm, m.vterm), {named(k.ours, m.ours)}});
            }
        }
        for (const auto& k : character_keys()) {
            cases.push_back({modifier_name(k.modifiers) + k.name + mode, keyboard.key(k.vterm, k.modifiers), k.keys});
        }
        for (const auto& u : typed_characters()) {
            cases.push_back({modifier_name(u.modifiers) + "U+" + std::to_string(u.c) + mode,
                             keyboard.unichar(u.c, u.modifiers), u.keys});
        }
    }
    // The keypad types what its keys show. In application mode modifiers do
    // not change that, but Alt with its Enter is Alt-Enter; in numeric mode
    // Ctrl is left out, as Ctrl with the keypad's '-' is sent as Ctrl with the
    // main '-'.
    LibvtermKeyboard application;
    application.host_sends("\x1b=");
    LibvtermKeyboard numeric;
    for (const auto& k : keypad) {
        const std::string name = "keypad " + (k.code == 0x0D ? std::string("Enter") : std::string(1, char(k.code)));
        for (const auto& m : all_modifiers) {
            const bool alt_enter = k.vterm == VTERM_KEY_KP_ENTER && has(m.ours, alt_held);
            cases.push_back({m.name + name + " (application keypad)",
                             application.key(k.vterm, m.vterm),
                             {alt_enter ? alt(0x0D) : ch(k.code)}});
        }
        // libvterm's numeric keypad Enter is a line feed.
        const KeyPress typed = ch(k.vterm == VTERM_KEY_KP_ENTER ? 0x0A : k.code);
        cases.push_back({name, numeric.key(k.vterm, VTERM_MOD_NONE), {typed}});
        cases.push_back({"Shift-" + name, numeric.key(k.vterm, VTERM_MOD_SHIFT), {typed}});  // CSI c;2u
    }
    return cases;
}

// ------------------------------------------------------------------ literal tables

std::vector<KeyCase> other_terminal_cases()
{
    auto cases = cases_of("Linux console", {
                                               {"\x1b[[A", {named(NamedKey::F1)}},
                                               {"\x1b[[B", {named(NamedKey::F2)}},
                                               {"\x1b[[C", {named(NamedKey::F3)}},
                                               {"\x1b[[D", {named(NamedKey::F4)}},
                                               {"\x1b[[E", {named(NamedKey::F5)}},
                                               {"\x1b[1~", {named(NamedKey::Home)}},
                                               {"\x1b[4~", {named(NamedKey::End)}},
                                               {"\x1b[17~", {named(NamedKey::F6)}},
                                               {"\x1b[25~", {named(NamedKey::F3, shift)}},   // F13: Shift-F3
                                               {"\x1b[34~", {named(NamedKey::F10, shift)}},  // F20: Shift-F10
                                           });
    const auto rxvt = cases_of(
        "rxvt", {
                    {"\x1b[7~", {named(NamedKey::Home)}},
                    {"\x1b[8~", {named(NamedKey::End)}},
                    {"\x1b[11~", {named(NamedKey::F1)}},
                    {"\x1b[14~", {named(NamedKey::F4)}},
                    {"\x1b[a", {named(NamedKey::Up, shift)}},
                    {"\x1b[b", {named(NamedKey::Down, shift)}},
                    {"\x1b[c", {named(NamedKey::Right, shift)}},
                    {"\x1b[d", {named(NamedKey::Left, shift)}},
                    {"\x1bOa", {named(NamedKey::Up, ctrl)}},
                    {"\x1bOb", {named(NamedKey::Down, ctrl)}},
                    {"\x1bOc", {named(NamedKey::Right, ctrl)}},
                    {"\x1bOd", {named(NamedKey::Left, ctrl)}},
                    {"\x1b[5^", {named(NamedKey::PageUp, ctrl)}},
                    {"\x1b[6^", {named(NamedKey::PageDown, ctrl)}},
                    {"\x1b[7^", {named(NamedKey::Home, ctrl)}},
                    {"\x1b[3^", {named(NamedKey::Delete, ctrl)}},
                    {"\x1b[11^", {named(NamedKey::F1, ctrl)}},
                    {"\x1b[24^", {named(NamedKey::F12, ctrl)}},
                    // '$' is an intermediate byte by class: a decoder that waits for a final byte after it hangs here.
                    {"\x1b[2$", {named(NamedKey::Insert, shift)}},
                    {"\x1b[3$", {named(NamedKey::Delete, shift)}},
                    {"\x1b[8$", {named(NamedKey::End, shift)}},
                    {"\x1b[23$", {named(NamedKey::F11, shift)}},
                    {"\x1b[7@", {named(NamedKey::Home, ctrl | shift)}},
                    {"\x1b[Z", {named(NamedKey::Tab, shift)}},
                    // Alt as an ESC before the sequence.
                    {"\x1b\x1b[A", {named(NamedKey::Up, alt_held)}},
                    {"\x1b\x1b[5~", {named(NamedKey::PageUp, alt_held)}},
                    {"\x1b\x1bOa", {named(NamedKey::Up, ctrl | alt_held)}},
                    {"\x1b\x1b[2$", {named(NamedKey::Insert, shift | alt_held)}},
                });
    const auto xterm =
        cases_of("xterm", {
                              {"\x1b[1;5D", {named(NamedKey::Left, ctrl)}},
                              {"\x1b[5;5~", {named(NamedKey::PageUp, ctrl)}},
                              {"\x1b[1;2P", {named(NamedKey::F1, shift)}},
                              {"\x1b[15;3~", {named(NamedKey::F5, alt_held)}},
                              {"\x1b[1;9A", {named(NamedKey::Up, alt_held)}},  // Meta is taken for Alt
                              {"\x1b[1;10C", {named(NamedKey::Right, shift | alt_held)}},
                              {"\x1b[;5A", {named(NamedKey::Up, ctrl)}},  // the place-holding 1 left out
                              {"\x1bO5A", {named(NamedKey::Up, ctrl)}},  // older settings: the modifier alone after SS3
                              {"\x1bO2P", {named(NamedKey::F1, shift)}},
                              {"\x1b[27;5;97~", {ch(0x01)}},   // modifyOtherKeys: Ctrl-a
                              {"\x1b[27;3;120~", {alt('x')}},  // modifyOtherKeys: Alt-x
                              {"\x1bOM", {ch(0x0D)}},
                              {"\x1bOj", {ch('*')}},
                          });
    cases.insert(cases.end(), rxvt.begin(), rxvt.end());
    cases.insert(cases.end(), xterm.begin(), xterm.end());
    return cases;
}

// ESC before a key that is no sequence.
std::vector<KeyCase> escape_cases()
{
    return cases_of("ESC and a key", {
                                         {"\x1b"
                                          "a",
                                          {alt('a')}},
                                         {"\x1b"
                                          "Z",
                                          {alt('Z')}},
                                         {"\x1b"
                                          " ",
                                          {alt(' ')}},
                                         {"\x1b"
                                          "~",
                                          {alt('~')}},
                                         {"\x1b"
                                          "\r",
                                          {alt(0x0D)}},
                                         {"\x1b"
                                          "\x03",
                                          {esc_key, ch(0x03)}},
                                         {"\x1b"
                                          "\x7f",
                                          {alt(0x08)}},  // ESC then the erase character: Alt-Backspace
                                         {"\x1b"
                                          "\xc3\xa9",
                                          {esc_key, ch(0x82)}},  // the character after ESC must survive
                                         {"\x1b\x1b"
                                          "a",
                                          {esc_key, alt('a')}},  // only a sequence takes Alt from a second ESC
                                         {"\x1b\x1b\x1b[A", {esc_key, named(NamedKey::Up, alt_held)}},
                                         {"\x1b\x1b"
                                          "[99~x",
                                          {esc_key, ch('x')}},  // an unknown sequence gains no Alt
                                     });
}

// Alt with Enter, Tab, Backspace or Esc: a key that types nothing, in every
// form a terminal sends it, so that it neither ends nor erases the line.
std::vector<KeyCase> alt_control_key_cases()
{
    return cases_of("Alt and a control key", {
                                                 {"\x1b\t", {alt(0x09)}},
                                                 {"\x1b\x08", {alt(0x08)}},  // Ctrl-H as Backspace
                                                 {"\x1b\x1b\r", {esc_key, alt(0x0D)}},
                                                 {"\x1b\r\r", {alt(0x0D), ch(0x0D)}},
                                                 {"\x1b\x7f\x7f", {alt(0x08), ch(0x08)}},
                                                 {"\x1b\n", {esc_key, ch(0x0A)}},  // Ctrl-J is no control key
                                                 {"\x1b[13;3u", {alt(0x0D)}},      // libvterm's form
                                                 {"\x1b[27;3;13~", {alt(0x0D)}},   // xterm's modifyOtherKeys
                                                 {"\x1b[27;3;127~", {alt(0x08)}},
                                                 {"\x1b[27;7;109~", {alt(0x0D)}},  // Ctrl-Alt-M
                                                 {"\x1b[105;7u", {alt(0x09)}},     // Ctrl-Alt-I
                                                 {"\x1b[27;5;97~", {ch(0x01)}},    // Ctrl-A keeps its control code
                                                 {"\x1b[97;7u", {ch(0x01)}},
                                                 {"\x1b\x1bOM", {alt(0x0D)}},  // the keypad's Enter after an Alt ESC
                                                 {"\x1bO3M", {alt(0x0D)}},     // older xterm settings
                                                 {"\x1b\x1b[A", {named(NamedKey::Up, alt_held)}},
                                             });
}

// The keypad as the PC's: Enter is Enter, the digits and operators type
// themselves, and with NumLock off its keys are the cursor and editing keys.
std::vector<KeyCase> keypad_cases()
{
    // tmux 3.3a, by send-keys and from an outer xterm's keypad, with the
    // application keypad mode (ESC [ ? 1 h ESC =) and without it. With NumLock
    // off tmux passes on the cursor and editing keys in its own forms.
    auto cases = cases_of("tmux", {
                                      {"\x1bOp", {ch('0')}},
                                      {"\x1bOq", {ch('1')}},
                                      {"\x1bOu", {ch('5')}},
                                      {"\x1bOy", {ch('9')}},
                                      {"\x1bOo", {ch('/')}},
                                      {"\x1bOj", {ch('*')}},
                                      {"\x1bOm", {ch('-')}},
                                      {"\x1bOk", {ch('+')}},
                                      {"\x1bOn", {ch('.')}},
                                      {"\x1bOM", {ch(0x0D)}},
                                      {"\x1b\x1bOM", {alt(0x0D)}},  // M-KPEnter
                                      // Without the keypad mode, Enter is a line feed: Ctrl-J.
                                      {"\n", {ch(0x0A)}},
                                      {"\x1b\r", {alt(0x0D)}},
                                      {"\x1b\x7f", {alt(0x08)}},
                                      {"\x1b\t", {alt(0x09)}},
                                      {"\x1b\x1b", {alt(0x1B)}},
                                      {"\x1b[1~", {named(NamedKey::Home)}},
                                      {"\x1bOA", {named(NamedKey::Up)}},
                                      {"\x1b[2~", {named(NamedKey::Insert)}},
                                      {"\x1b[3~", {named(NamedKey::Delete)}},
                                      {"\x1b[4~", {named(NamedKey::End)}},
                                      {"\x1bOB", {named(NamedKey::Down)}},
                                      {"\x1bOC", {named(NamedKey::Right)}},
                                      {"\x1bOD", {named(NamedKey::Left)}},
                                      {"\x1b[6~", {named(NamedKey::PageDown)}},
                                      {"\x1b[5~", {named(NamedKey::PageUp)}},
                                  });
    // xterm's PC-style keypad: in numeric mode the characters, CR for Enter;
    // with NumLock off the cursor and editing keys; the VT220 keypad's
    // application forms are libvterm's, and Tab is SS3 I.
    const auto xterm = cases_of("xterm keypad", {
                                                    {"\r", {ch(0x0D)}},
                                                    {"\x1b[2~", {named(NamedKey::Insert)}},  // 0
                                                    {"\x1bOF", {named(NamedKey::End)}},      // 1
                                                    {"\x1b[F", {named(NamedKey::End)}},
                                                    {"\x1b[B", {named(NamedKey::Down)}},       // 2
                                                    {"\x1b[6~", {named(NamedKey::PageDown)}},  // 3
                                                    {"\x1b[D", {named(NamedKey::Left)}},       // 4
                                                    {"\x1b[Ex", {ch('x')}},  // 5 has no function: nothing
                                                    {"\x1bOEx", {ch('x')}},
                                                    {"\x1b[Gx", {ch('x')}},                // the Linux console's 5
                                                    {"\x1b[C", {named(NamedKey::Right)}},  // 6
                                                    {"\x1bOH", {named(NamedKey::Home)}},   // 7
                                                    {"\x1b[H", {named(NamedKey::Home)}},
                                                    {"\x1b[A", {named(NamedKey::Up)}},       // 8
                                                    {"\x1b[5~", {named(NamedKey::PageUp)}},  // 9
                                                    {"\x1b[3~", {named(NamedKey::Delete)}},  // .
                                                    {"\x1bOM", {ch(0x0D)}},
                                                    {"\x1bOX", {ch('=')}},
                                                    {"\x1bOl", {ch(',')}},
                                                    {"\x1bOI", {ch(0x09)}},
                                                });
    cases.insert(cases.end(), xterm.begin(), xterm.end());
    return cases;
}

std::vector<KeyCase> utf8_cases()
{
    return cases_of("UTF-8", {
                                 {"\xc3\xa9", {ch(0x82)}},
                                 {"\xc3\xa9\xc3\xa9", {ch(0x82), ch(0x82)}},
                                 {"\xe2\x82\xac"
                                  "x",
                                  {ch('x')}},  // a character outside the code page must not hide the next key
                                 {"\xe2\x8c\x82", {ch(0x7F)}},  // ⌂ is the code page's 7Fh and no Backspace
                                 {"\xe2\x99\xaa", {}},          // ♪ shows as 0Dh, yet typing it is no Enter
                                 {"\x80"
                                  "a",
                                  {ch('a')}},  // a stray continuation byte
                                 {"\xbf\xbf"
                                  "a",
                                  {ch('a')}},
                                 {"\xc3"
                                  "A",
                                  {ch('A')}},  // the byte that breaks a character is a key of its own
                                 {"\xc3\x1b[A", {named(NamedKey::Up)}},
                                 {"\xe2\x82"
                                  "a",
                                  {ch('a')}},
                                 {"\xc0\xa9", {}},          // overlong: C0 is never a lead byte
                                 {"\xe0\x80\xaf", {}},      // overlong three-byte form
                                 {"\xed\xa0\x80", {}},      // a surrogate
                                 {"\xf4\x90\x80\x80", {}},  // past 10FFFFh
                                 {"\xf8\x88\x80\x80\x80"
                                  "a",
                                  {ch('a')}},  // a five-byte form: no such lead byte
                                 {"\xfe\xff"
                                  "a",
                                  {ch('a')}},
                                 {"\xc2\x85", {}},  // NEL: a control code as UTF-8 types nothing
                                 {"\xc3", {}},      // cut short, then the wait
                                 {"\xf0\x9f\x98", {}},
                             });
}

std::vector<KeyCase> unknown_sequence_cases()
{
    return cases_of("unknown sequence",
                    {
                        {"\x1b[99~x", {ch('x')}},
                        {"\x1b[?1;2cx", {ch('x')}},   // a private marker: a terminal's reply, not a key
                        {"\x1b[12;40Rx", {ch('x')}},  // a cursor report is no Shift-F3
                        {"\x1b[2Ax", {ch('x')}},      // a number where only 1 holds a place
                        {"\x1b[1;5:1Ax", {ch('x')}},  // sub-parameters
                        {"\x1b[1;2;3;4Ax", {ch('x')}},
                        {"\x1b[ qx", {ch('x')}},  // an intermediate byte
                        {"\x1b[1 !~x", {ch('x')}},
                        {"\x1b[200~x", {ch('x')}},
                        {"\x1b[[Zx", {ch('x')}},  // a Linux-console form it lacks
                        {"\x1bOzx", {ch('x')}},
                        {"\x1b[4294967301~x", {ch('x')}},  // 2^32 + 5: must not wrap round to PgUp
                        {"\x1b[1"
                         "\r",
                         {ch(0x0D)}},  // cut short by a control code: that key survives
                        {"\x1b[1;\x1b[B", {named(NamedKey::Down)}},
                        {"\x1b["
                         "\r",
                         {alt('['), ch(0x0D)}},  // nothing after the introducer: Alt-[
                        {"\x1bO\x7f", {alt('O'), ch(0x08)}},
                    });
}

// What terminals send that is no key: answers to queries, reports. Each is
// followed by a key that must still come out.
std::vector<KeyCase> terminal_reply_cases()
{
    auto cases = cases_of("control string", {
                                                {"\x1b]11;rgb:0000/0000/0000\x07x", {ch('x')}},    // OSC ended by BEL
                                                {"\x1b]11;rgb:0000/0000/0000\x1b\\x", {ch('x')}},  // and by ST
                                                {"\x1b]2;\xc3\xa9t\xc3\xa9\x07x", {ch('x')}},      // UTF-8 inside
                                                {"\x1b]\x07x", {ch('x')}},
                                                {"\x1bP1$r0m\x1b\\x", {ch('x')}},               // DCS: DECRQSS
                                                {"\x1bP>|xterm(379)\x1b\\x", {ch('x')}},        // DCS: XTVERSION
                                                {"\x1bP1+r544e=787465726d\x1b\\x", {ch('x')}},  // DCS: XTGETTCAP
                                                {"\x1b_Gi=31;OK\x1b\\x", {ch('x')}},            // APC
                                                {"\x1b^note\x1b\\x", {ch('x')}},                // PM
                                                {"\x1bXany \x7f\r text\x1b\\x", {ch('x')}},     // SOS
                                                {"\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[A", {named(NamedKey::Up)}},
                                            });
    const auto reports =
        cases_of("report", {
                               {"\x1b[M !!x", {ch('x')}},        // old-style mouse: button 0 at column 1, row 1
                               {"\x1b[M#\xff\xffx", {ch('x')}},  // its bytes from 80h up are no UTF-8
                               {"\x1b[M`\x1b\x1bx", {ch('x')}},  // a wheel at ESC's column and row
                               {"\x1b[<0;12;5Mx", {ch('x')}},    // SGR mouse
                               {"\x1b[<0;12;5mx", {ch('x')}},
                               {"\x1b[32;12;5Mx", {ch('x')}},                  // urxvt mouse
                               {"\x1b[?64;1;2;6;9;15;18;21;22cx", {ch('x')}},  // primary device attributes
                               {"\x1b[>41;379;0cx", {ch('x')}},                // secondary
                               {"\x1b[12;40Rx", {ch('x')}},                    // cursor position
                               {"\x1b[1;1Rx", {ch('x')}},                      // at the top left: no F3
                               {"\x1b[1;40Rx", {ch('x')}},
                               {"\x1b[?12;40Rx", {ch('x')}},
                               {"\x1b[1;2Rx", {named(NamedKey::F3, shift), ch('x')}},  // xterm's Shift-F3 stays
                               {"\x1b[1;16Rx", {named(NamedKey::F3, shift | alt_held | ctrl), ch('x')}},
                               {"\x1b[1;17Rx", {ch('x')}},      // one past the last modifier: column 17
                               {"\x1b[Ix", {ch('x')}},          // focus in
                               {"\x1b[Ox", {ch('x')}},          // focus out
                               {"\x1b[?2004;2$yx", {ch('x')}},  // DECRQM: private mode
                               {"\x1b[12;2$yx", {ch('x')}},     // and ANSI mode
                               {"\x1b[8;25;80tx", {ch('x')}},   // the text area's size
                               {"\x1b[0nx", {ch('x')}},         // status: OK
                               {"\x1b[?1ux", {ch('x')}},        // keyboard protocol flags
                           });
    // A reply comes whole and holds no ESC but its ST: anything else was keys.
    const auto keys =
        cases_of("no control string", {
                                          {"\x1b]", {alt(']')}},
                                          {"\x1bP", {alt('P')}},
                                          {"\x1b_", {alt('_')}},
                                          {"\x1bX", {alt('X')}},
                                          {"\x1b^", {alt('^')}},
                                          {"\x1bP12", {alt('P'), ch('1'), ch('2')}},  // unended at the wait
                                          {"\x1b]1\x1b[A", {alt(']'), ch('1'), named(NamedKey::Up)}},
                                          {"\x1bPa\x1b", {alt('P'), ch('a'), esc_key}},
                                          {"\x1b\x1b]", {esc_key, alt(']')}},
                                      });
    cases.insert(cases.end(), reports.begin(), reports.end());
    cases.insert(cases.end(), keys.begin(), keys.end());
    return cases;
}

// Replies with C1 controls in 8-bit form, and in UTF-8 as C2 and that byte:
// each is taken as its 7-bit twin (9Bh is ESC [, 9Dh ESC ], 9Ch ESC \ ...).
std::vector<KeyCase> c1_control_cases()
{
    auto cases = cases_of("C1 control string", {
                                                   {"\x9d"
                                                    "11;rgb:0000/0000/0000\x9cx",
                                                    {ch('x')}},
                                                   {"\xc2\x9d"
                                                    "11;rgb:0000/0000/0000\xc2\x9cx",
                                                    {ch('x')}},
                                                   {"\x9d"
                                                    "11;rgb:0000/0000/0000\x07x",
                                                    {ch('x')}},
                                                   {"\xc2\x9d"
                                                    "11;rgb:0000/0000/0000\x1b\\x",
                                                    {ch('x')}},
                                                   {"\x90"
                                                    "1$r0m\x9cx",
                                                    {ch('x')}},  // DCS
                                                   {"\xc2\x90>|xterm(379)\xc2\x9cx", {ch('x')}},
                                                   {"\x9fGi=31;OK\x9cx", {ch('x')}},      // APC
                                                   {"\xc2\x9enote\xc2\x9cx", {ch('x')}},  // PM
                                                   {"\x98"
                                                    "any\x9cx",
                                                    {ch('x')}},  // SOS
                                                   // Ŝ and ✓ hold 9Ch as a continuation byte, not as ST.
                                                   {"\xc2\x9d"
                                                    "2;\xc5\x9c\xe2\x9c\x93\xc2\x9cx",
                                                    {ch('x')}},
                                                   {"\x9d"
                                                    "2;\xc5\x9c\x9cx",
                                                    {ch('x')}},
                                                   {"\x9d"
                                                    "11;rgb",
                                                    {}},  // unended at the wait: no key was in it
                                                   {"\xc2\x90"
                                                    "12",
                                                    {}},
                                                   {"\x9d", {}},  // the introducer alone
                                                   {"\xc2\x9d", {}},
                                                   {"\x9d"
                                                    "1\x1b[A",
                                                    {named(NamedKey::Up)}},  // broken off by a key
                                                   {"\x90"
                                                    "a\x1b",
                                                    {esc_key}},
                                               });
    const auto sequences = cases_of("C1 control sequence", {
                                                               {"\x9b"
                                                                "24;80Rx",
                                                                {ch('x')}},  // cursor position
                                                               {"\xc2\x9b"
                                                                "24;80Rx",
                                                                {ch('x')}},
                                                               {"\x9b?64;1;2cx", {ch('x')}},
                                                               {"\xc2\x9b<0;12;5Mx", {ch('x')}},
                                                               {"\x9bM !!x", {ch('x')}},
                                                               {"\x9b", {}},  // nothing after it: no Alt-[
                                                               {"\xc2\x9b", {}},
                                                               {"\x9b"
                                                                "1\r",
                                                                {ch(0x0D)}},
                                                               {"\x9b"
                                                                "A",
                                                                {named(NamedKey::Up)}},  // what ESC [ A is
                                                               {"\xc2\x9b"
                                                                "1;5D",
                                                                {named(NamedKey::Left, ctrl)}},
                                                           });
    cases.insert(cases.end(), sequences.begin(), sequences.end());
    return cases;
}

std::vector<KeyCase> all_cases()
{
    std::vector<KeyCase> cases = libvterm_cases();
    for (const auto& table : {other_terminal_cases(), escape_cases(), alt_control_key_cases(), keypad_cases(),
                              utf8_cases(), unknown_sequence_cases(), terminal_reply_cases(), c1_control_cases()}) {
        cases.insert(cases.end(), table.begin(), table.end());
    }
    return cases;
}

// ------------------------------------------------------------------ tests

TEST(KeyDecoder, DecodesWhatLibvtermSends) { expect_keys(libvterm_cases()); }

TEST(KeyDecoder, DecodesLinuxConsoleRxvtAndXtermForms) { expect_keys(other_terminal_cases()); }

TEST(KeyDecoder, TakesEscBeforeAKeyAsAltOrAsEsc) { expect_keys(escape_cases()); }

TEST(KeyDecoder, TakesAltWithAControlKeyForAKeyThatTypesNothing)
{
    expect_keys(alt_control_key_cases());
    // Backspace is DEL, BS or the erase character, whichever the terminal sends.
    const struct {
        std::uint8_t erase;
        std::string_view bytes;
        Keys keys;
    } erase_cases[] = {
        {0x08, "", {alt(0x08)}},
        {0x08, "", {alt(0x08)}},
        {0x15, "", {alt(0x08)}},
        {0x7F, "", {esc_key, ch(0x15)}},
    };
    for (const auto& c : erase_cases) {
        SCOPED_TRACE(testing::Message() << "erase " << int(c.erase) << ", bytes " << hex(bytes_of(c.bytes)));
        EXPECT_EQ(keys_of(bytes_of(c.bytes), c.erase), c.keys);
    }
}

TEST(KeyDecoder, MapsTheKeypadAsThePcKeyboard) { expect_keys(keypad_cases()); }

TEST(KeyDecoder, DecodesUtf8ThroughTheCodePage) { expect_keys(utf8_cases()); }

TEST(KeyDecoder, SwallowsUnknownSequencesWhole) { expect_keys(unknown_sequence_cases()); }

TEST(KeyDecoder, SwallowsTerminalRepliesAndReports) { expect_keys(terminal_reply_cases()); }

TEST(KeyDecoder, TakesC1ControlsForTheirSevenBitTwins) { expect_keys(c1_control_cases()); }

TEST(KeyDecoder, TakesEightBitControlsAsTheSetHasThem)
{
    // ISO-8859-1 and -15 have C1 controls at 80h-9Fh, as UTF-8 has; code
    // page 437 has letters there, which type. ST ends a string after ESC too,
    // and a C1 control that begins another breaks it off, as an ESC does (so
    // ST alone is not in all_cases: after ESC ] it would end the string).
    const struct {
        CharacterSet set;
        std::string_view bytes;
        Keys keys;
    } cases[] = {
        {CharacterSet::Latin1,
         "\x9d"
         "11;rgb:0000/0000/0000\x9cx",
         {ch('x')}},
        {CharacterSet::Latin1,
         "\x9b"
         "24;80Rx",
         {ch('x')}},
        {CharacterSet::Latin1,
         "\x90"
         "1$r0m\x1b\\x",
         {ch('x')}},
        {CharacterSet::Latin1,
         "\x9d"
         "2;d\xe9t\xe9\x07x",
         {ch('x')}},
        {CharacterSet::Latin1,
         "\x9d"
         "11",
         {}},
        {CharacterSet::Latin1,
         "\x9b"
         "A",
         {named(NamedKey::Up)}},
        {CharacterSet::Latin9,
         "\x9f"
         "Gi=31;OK\x9cx",
         {ch('x')}},
        {CharacterSet::Latin9,
         "\x9b"
         "24;80Rx",
         {ch('x')}},
        {CharacterSet::Utf8, "\x9cx", {ch('x')}},  // ST alone
        {CharacterSet::Utf8, "\xc2\x9cx", {ch('x')}},
        {CharacterSet::Latin1, "\x9cx", {ch('x')}},
        {CharacterSet::Utf8, "\x1b]11;rgb:0000/0000/0000\x9cx", {ch('x')}},
        {CharacterSet::Utf8, "\x1b]11;rgb:0000/0000/0000\xc2\x9cx", {ch('x')}},
        {CharacterSet::Latin1, "\x1b]11;rgb:0000/0000/0000\x9cx", {ch('x')}},
        {CharacterSet::Utf8, "\x1b]2;\xc5\x9c\x07x", {ch('x')}},  // Ŝ holds no ST
        {CharacterSet::Utf8,
         "\x1b]1\x9b"
         "A",
         {alt(']'), ch('1'), named(NamedKey::Up)}},
        {CharacterSet::Utf8,
         "\x1b]1\xc2\x9d"
         "2\x07x",
         {alt(']'), ch('1'), ch('x')}},
        {CharacterSet::Cp437,
         "\x9d"
         "11\x9c",
         {ch(0x9D), ch('1'), ch('1'), ch(0x9C)}},
        {CharacterSet::Cp437, "\x1b]1\x9c", {alt(']'), ch('1'), ch(0x9C)}},     // £, not ST
        {CharacterSet::Cp437, "\x82\x9b\x90", {ch(0x82), ch(0x9B), ch(0x90)}},  // é ¢ É
    };
    for (const auto& c : cases) {
        const Bytes bytes = bytes_of(c.bytes);
        SCOPED_TRACE(testing::Message() << "set " << int(c.set) << ": " << hex(bytes));
        EXPECT_EQ(keys_of(bytes, 0x7F, c.set), c.keys);
        for (std::size_t split = 1; split < bytes.size(); ++split) {
            const Bytes first(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split));
            const Bytes second(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end());
            EXPECT_EQ(keys_of({first, second}, 0x7F, c.set), c.keys) << "split at " << split;
        }
    }
}

TEST(KeyDecoder, GivesControlCodesAndPrintableAsciiAsThemselves)
{
    for (unsigned code = 0x00; code < 0x7F; ++code) {
        if (code == 0x1B) {
            continue;
        }
        SCOPED_TRACE(code);
        EXPECT_EQ(keys_of(Bytes{static_cast<std::uint8_t>(code)}), Keys{ch(static_cast<std::uint8_t>(code))});
    }
}

TEST(KeyDecoder, TakesBackspaceFromBsDelAndTheEraseCharacter)
{
    struct Case {
        std::uint8_t erase;
        std::uint8_t byte;
        KeyPress key;
    };
    const Case cases[] = {
        {0x7F, 0x7F, ch(0x08)}, {0x7F, 0x08, ch(0x08)},  // Ctrl-H
        {0x08, 0x08, ch(0x08)}, {0x08, 0x7F, ch(0x08)},  // stty erase ^H on a terminal whose Backspace sends DEL
        {0x15, 0x15, ch(0x08)}, {0x15, 0x7F, ch(0x08)},
        {0x15, 0x08, ch(0x08)}, {0x00, 0x7F, ch(0x08)},  // 00h is termios for "no erase character"
        {0x00, 0x00, ch(0x00)},                          // and Ctrl-2 stays itself
        {0x1B, 0x7F, ch(0x08)},                          // ESC cannot be Backspace: it begins sequences
        {'a', 'a', ch('a')},    {'a', 0x7F, ch(0x08)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "erase " << int(c.erase) << ", byte " << int(c.byte));
        EXPECT_EQ(keys_of(Bytes{c.byte}, c.erase), Keys{c.key});
    }
    EXPECT_EQ(keys_of(bytes_of("\x1b[A"), 0x1B), Keys{named(NamedKey::Up)});
}

TEST(KeyDecoder, WaitsForTheRestOfAnEscBeforeCallingItEsc)
{
    KeyDecoder decoder;
    decoder.push(bytes_of("\x1b"));
    EXPECT_EQ(decoder.next(), std::nullopt);  // a decoder that decides now breaks every sequence split after ESC
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.expire(), esc_key);
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.next(), std::nullopt);
}

TEST(KeyDecoder, SettlesWhatIsPendingWhenTheWaitEnds)
{
    const struct {
        std::string_view bytes;
        Keys keys;
    } cases[] = {
        {"\x1b", {esc_key}}, {"\x1b\x1b", {alt(0x1B)}},   {"\x1b[", {alt('[')}},         {"\x1bO", {alt('O')}},
        {"\x1b[1;", {}},  // unfinished: nothing of it may be typed
        {"\x1b[[", {}},      {"\x1b\x1b[1;3", {esc_key}}, {"a\x1b", {ch('a'), esc_key}}, {"\xc3", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(bytes_of(c.bytes)));
        EXPECT_TRUE(leaves_pending(bytes_of(c.bytes)));
        // keys_of waits once: nothing may be pending after it, no second
        // timeout for ESC ESC.
        EXPECT_EQ(keys_of(bytes_of(c.bytes)), c.keys);
    }
}

TEST(KeyDecoder, KeepsSettledKeysBeforeLaterBytes)
{
    KeyDecoder decoder;
    decoder.push(bytes_of("\x1b\x1b\x1b"));
    EXPECT_EQ(decoder.expire(), esc_key);
    decoder.push(bytes_of("b"));
    EXPECT_EQ(decoder.next(), alt(0x1B));
    EXPECT_EQ(decoder.next(), ch('b'));
    EXPECT_EQ(decoder.next(), std::nullopt);
}

TEST(KeyDecoder, IsNotPendingWithACompleteKeyWaiting)
{
    // The reader would wait out a timeout before each typed-ahead key.
    KeyDecoder decoder;
    decoder.push(bytes_of("a\x1b[A"));
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.next(), ch('a'));
    EXPECT_EQ(decoder.next(), named(NamedKey::Up));
}

TEST(KeyDecoder, ResetForgetsTheGatheredBytes)
{
    KeyDecoder decoder;
    decoder.push(bytes_of("\x1b[1;"));
    EXPECT_EQ(decoder.next(), std::nullopt);
    decoder.reset();
    EXPECT_FALSE(decoder.pending());
    decoder.push(bytes_of("5A"));
    EXPECT_EQ(decoder.next(), ch('5'));
    EXPECT_EQ(decoder.next(), ch('A'));
}

TEST(KeyDecoder, SwallowsAnOverlongSequenceWhole)
{
    // Past the length where the decoder stops gathering, the rest of the
    // sequence must still not be typed.
    const Bytes sequence = join(join(bytes_of("\x1b["), Bytes(300, '1')), bytes_of("~"));
    const Bytes bytes = join(sequence, bytes_of("x"));
    EXPECT_EQ(keys_of(bytes), Keys{ch('x')});
    EXPECT_EQ(keys_of(one_byte_a_read(bytes)), Keys{ch('x')});
    // Cut short by a control code, that key survives.
    EXPECT_EQ(keys_of(join(join(bytes_of("\x1b["), Bytes(300, '1')), bytes_of("\r"))), Keys{ch(0x0D)});
}

TEST(KeyDecoder, CutsALongSequenceAlikeHoweverItArrives)
{
    // Found by fuzzing: the cut at the length limit depended on how the
    // bytes were split into reads.
    const std::vector<Bytes> inputs = {
        join(join(bytes_of("\x1b["), Bytes(62, '0')), bytes_of("1;5Dx")),
        join(join(bytes_of("\x1b\x1b["), Bytes(62, '1')), bytes_of("~x")),
        join(join(bytes_of("\x1b["), Bytes(60, '0')), bytes_of("5~x")),  // ends just within the limit
    };
    for (const Bytes& bytes : inputs) {
        SCOPED_TRACE(hex(bytes));
        const Keys whole = keys_of(bytes);
        EXPECT_EQ(keys_of(one_byte_a_read(bytes)), whole);
        EXPECT_EQ(whole.back(), ch('x')) << "the key after the sequence survives";
    }
    EXPECT_EQ(keys_of(inputs[1]).front(), ch(0x1B)) << "the first ESC stays the Esc key";
}

TEST(KeyDecoder, TheWaitEndsACutSequence)
{
    // A sequence cut at its cap is dropped up to its final byte, and digits
    // typed after the wait would pass for its parameters: the wait ends it.
    const Keys year = {ch('1'), ch('9'), ch('9'), ch('8')};
    const struct {
        std::string label;
        Bytes before_wait;
        Keys keys;
    } cases[] = {
        {"61 parameter bytes: held whole", join(bytes_of("\x1b["), Bytes(61, '1')), {}},
        {"62: cut", join(bytes_of("\x1b["), Bytes(62, '1')), {}},
        {"300", join(bytes_of("\x1b["), Bytes(300, '1')), {}},
        {"intermediate bytes", join(bytes_of("\x1b["), Bytes(70, ' ')), {}},
        {"after an Esc", join(bytes_of("\x1b\x1b["), Bytes(62, ';')), {esc_key}},
        {"8-bit CSI", join(Bytes{0x9B}, Bytes(63, '1')), {}},
        {"CSI in UTF-8", join(Bytes{0xC2, 0x9B}, Bytes(62, '1')), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(keys_of_bursts({c.before_wait, bytes_of("1998")}), join(c.keys, year));
        EXPECT_EQ(keys_of_bursts({join(c.before_wait, bytes_of("1")), bytes_of("998")}),
                  join(c.keys, Keys(year.begin() + 1, year.end())))
            << "a digit before the wait is still the sequence's";
    }
}

TEST(KeyDecoder, DropsALongControlStringUpToItsEndHoweverItArrives)
{
    // Past the length it holds, the decoder drops the string as it comes; it
    // must neither type its bytes nor miss its end.
    const auto string_of = [](std::size_t length, std::string_view end) {
        return join(join(bytes_of("\x1b]"), Bytes(length, 'a')), bytes_of(end));
    };
    const std::vector<Bytes> inputs = {
        string_of(2000, "\x07x"),  string_of(2000, "\x1b\\x"),
        string_of(509, "\x1b\\x"),  // ST from the last byte held
        string_of(510, "\x1b\\x"),  // ST just past it
        string_of(511, "\x07x"),   string_of(2000, "\x1b\\\x1b[A"),
    };
    for (const Bytes& bytes : inputs) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes ending " + hex(Bytes(bytes.end() - 4, bytes.end())));
        const Keys whole = keys_of(bytes);
        EXPECT_EQ(keys_of(one_byte_a_read(bytes)), whole);
        ASSERT_EQ(whole.size(), 1U);
        EXPECT_TRUE(whole.back() == ch('x') || whole.back() == named(NamedKey::Up));
    }
    // Another ESC breaks it off: that key survives.
    EXPECT_EQ(keys_of(string_of(2000, "\x1b[A")), Keys{named(NamedKey::Up)});
}

TEST(KeyDecoder, TheWaitEndsALongControlStringWithNoEnd)
{
    // Keys typed after a cut string with no end are dropped with it until the
    // wait; after the wait they come out again.
    KeyDecoder decoder;
    decoder.push(join(bytes_of("\x1bP"), Bytes(1000, '1')));
    decoder.push(bytes_of("12"));
    EXPECT_EQ(decoder.next(), std::nullopt);
    EXPECT_TRUE(decoder.pending()) << "the reader must wait, or the keys after it are dropped for ever";
    EXPECT_EQ(decoder.expire(), std::nullopt);
    EXPECT_FALSE(decoder.pending());
    decoder.push(bytes_of("7"));
    EXPECT_EQ(decoder.next(), ch('7'));
}

TEST(KeyDecoder, DropsALongEightBitControlStringUpToItsEndHoweverItArrives)
{
    const auto string_of = [](const Bytes& introducer, std::size_t length, const Bytes& end) {
        return join(join(join(introducer, Bytes(length, 'a')), end), bytes_of("x"));
    };
    const Bytes osc{0x9D};
    const Bytes utf8_osc{0xC2, 0x9D};
    const struct {
        const char* label;
        CharacterSet set;
        Bytes bytes;
    } cases[] = {
        {"ST", CharacterSet::Utf8, string_of(osc, 2000, {0x9C})},
        {"ST in UTF-8", CharacterSet::Utf8, string_of(utf8_osc, 2000, {0xC2, 0x9C})},
        {"BEL", CharacterSet::Utf8, string_of(osc, 2000, {0x07})},
        {"ESC \\", CharacterSet::Utf8, string_of(utf8_osc, 2000, {0x1B, '\\'})},
        {"ST as the last byte held", CharacterSet::Utf8, string_of(osc, 510, {0x9C})},
        {"ST just past it", CharacterSet::Utf8, string_of(osc, 511, {0x9C})},
        {"ESC \\ across the cut", CharacterSet::Utf8, string_of(utf8_osc, 509, {0x1B, '\\'})},
        // The cut falls within a character whose continuation byte is 9Ch.
        {"✓ across the cut", CharacterSet::Utf8, string_of(utf8_osc, 509, {0xE2, 0x9C, 0x93, 'b', 0xC2, 0x9C})},
        {"ISO-8859-1", CharacterSet::Latin1, string_of(osc, 2000, {0x9C})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(keys_of(c.bytes, 0x7F, c.set), Keys{ch('x')});
        EXPECT_EQ(keys_of(one_byte_a_read(c.bytes), 0x7F, c.set), Keys{ch('x')});
    }
}

TEST(KeyDecoder, TheWaitDropsAnUnendedEightBitControlString)
{
    // No key begins with a C1 control: whatever its length, an unended
    // string was a reply, and what comes after the wait types.
    const struct {
        const char* label;
        CharacterSet set;
        Bytes before_wait;
    } cases[] = {
        {"300 bytes", CharacterSet::Utf8, join(Bytes{0x9D}, Bytes(300, '1'))},
        {"600 bytes", CharacterSet::Utf8, join(Bytes{0x9D}, Bytes(600, '1'))},
        {"in UTF-8", CharacterSet::Utf8, join(Bytes{0xC2, 0x90}, Bytes(300, '1'))},
        {"ending in half a character", CharacterSet::Utf8, join(Bytes{0xC2, 0x9D}, Bytes{'1', 0xC2})},
        {"ending in ESC", CharacterSet::Utf8, join(Bytes{0xC2, 0x9D}, Bytes{'1', 0x1B})},
        {"ISO-8859-1", CharacterSet::Latin1, join(Bytes{0x9D}, Bytes(300, '1'))},
    };
    const Keys year = {ch('1'), ch('9'), ch('9'), ch('8')};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Keys keys = keys_of_bursts({c.before_wait, bytes_of("1998")}, c.set);
        const bool esc_at_end = c.before_wait.back() == 0x1B;
        EXPECT_EQ(keys, esc_at_end ? join(Keys{esc_key}, year) : year);
    }
}

TEST(KeyDecoder, KeepsTheKeysOfAWaitApartFromLaterBytes)
{
    const struct {
        std::string_view before_wait;
        std::string_view after_wait;
        Keys keys;
    } cases[] = {
        {"\x1b", "[D", {esc_key, ch('['), ch('D')}},
        {"\x1b[", "A", {alt('['), ch('A')}},
        {"\x1b\x1b\x1b", "[A", {esc_key, alt(0x1B), ch('['), ch('A')}},
        {"\x1b]1", "\x07x", {alt(']'), ch('1'), ch(0x07), ch('x')}},
        {"\x1b[M ", "!!", {ch('!'), ch('!')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(bytes_of(c.before_wait)) + "| " + hex(bytes_of(c.after_wait)));
        ASSERT_TRUE(leaves_pending(bytes_of(c.before_wait)));
        EXPECT_EQ(keys_of_bursts({bytes_of(c.before_wait), bytes_of(c.after_wait)}), c.keys);
    }
}

TEST(KeyDecoder, HoldsFewBytesThroughAFlood)
{
    // A reader that takes the keys after each read: what the decoder keeps
    // must not grow with the flood, however it arrives.
    constexpr std::size_t flood = 1 << 20;
    constexpr std::size_t read = 1024;
    const struct {
        const char* label;
        Bytes start;
        Bytes unit;
        std::size_t keys_per_unit;
    } cases[] = {
        {"typed 1", {}, bytes_of("1"), 1},
        {"cursor keys", {}, bytes_of("\x1b[D"), 1},
        {"a control string with no end", bytes_of("\x1b]"), bytes_of("1"), 0},
        {"a sequence with no end", bytes_of("\x1b["), bytes_of("1"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        KeyDecoder decoder;
        decoder.push(c.start);
        Bytes chunk;
        while (chunk.size() < read) {
            chunk.insert(chunk.end(), c.unit.begin(), c.unit.end());
        }
        std::size_t keys = 0;
        std::size_t most_held = 0;
        std::size_t units = 0;
        for (; units * c.unit.size() < flood; units += chunk.size() / c.unit.size()) {
            decoder.push(chunk);
            most_held = std::max(most_held, decoder.held());
            while (decoder.next()) {
                ++keys;
            }
        }
        EXPECT_LE(most_held, 2 * chunk.size() + 64);
        EXPECT_EQ(keys, c.keys_per_unit * units);
    }
}

TEST(KeyDecoder, DecodesASequenceSplitAcrossReadsAsOne)
{
    for (const auto& c : all_cases()) {
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            SCOPED_TRACE(c.label + ": " + hex(c.bytes) + "split at " + std::to_string(split));
            const Bytes first(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(split));
            const Bytes second(c.bytes.begin() + static_cast<std::ptrdiff_t>(split), c.bytes.end());
            EXPECT_EQ(keys_of({first, second}), c.keys);
        }
    }
}

TEST(KeyDecoder, DecodesKeysInOneReadInOrder)
{
    // Every case followed by every case, deduplicated by bytes. A case ending
    // in ESC waits for the timeout, and one that gives no key may be a cut-short
    // character the next bytes would complete: neither can come first.
    std::map<Bytes, Keys> unique;
    for (const auto& c : all_cases()) {
        unique.emplace(c.bytes, c.keys);
    }
    for (const auto& [first_bytes, first_keys] : unique) {
        if (first_bytes.back() == 0x1B || first_keys.empty()) {
            continue;
        }
        for (const auto& [second_bytes, second_keys] : unique) {
            const Bytes both = join(first_bytes, second_bytes);
            const Keys expected = join(first_keys, second_keys);
            if (keys_of(both) != expected) {
                ADD_FAILURE() << hex(first_bytes) << "then " << hex(second_bytes);
            }
        }
    }
}

// ESCDELAY as curses programs read it: a whole number of milliseconds, from
// 0 to a minute; anything else is the 100 ms it would be unset.
TEST(EscapeWait, EscDelaysValue)
{
    const struct {
        std::optional<std::string_view> escdelay;
        int wait_ms;
    } cases[] = {
        {std::nullopt, 100}, {"", 100},    {"0", 0},      {"25", 25},    {"60000", 60'000},
        {"60001", 100},      {"-1", 100},  {"-0", 0},     {"25ms", 100}, {" 25", 100},
        {"25 ", 100},        {"+25", 100}, {"0x10", 100}, {"2.5", 100},  {"99999999999", 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.escdelay ? "ESCDELAY=" + std::string(*test.escdelay) : std::string("unset"));
        EXPECT_EQ(escape_wait_ms(test.escdelay), test.wait_ms);
    }
}

}  // namespace

}  // namespace quadrix::platform
