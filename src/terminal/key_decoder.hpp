#pragma once

// Turns the bytes a terminal sends for its keyboard into key presses.
//
// What comes out:
// - 00h-1Fh as those character codes (0Dh Enter, 09h Tab, 1Bh Esc ...), 20h-7Eh
//   as themselves. 08h, 7Fh and the erase character of the terminal are the
//   Backspace key, character 08h.
// - UTF-8 characters through code page 437; one the code page lacks gives no
//   key. Malformed UTF-8 gives no key either: a lead byte and the continuation
//   bytes that fit it are dropped, and the first byte that does not fit is
//   decoded afresh, so a key typed after a broken character is not lost.
// - In a one-byte character set, each byte from 80h up is a character of its
//   own, through code page 437 as well.
// - CSI and SS3 sequences of xterm, VT220, the Linux console, rxvt and libvterm
//   as named keys with their modifiers; unknown ones are swallowed whole.
// - ESC then a printable ASCII byte is Alt with that key. ESC then CR, Tab,
//   DEL, BS or the erase character is Alt with Enter, Tab or Backspace, a key
//   that types nothing, as is ESC ESC with nothing after it (Alt-Esc). ESC
//   then another control code or a byte from 80h up is the Esc key followed
//   by that key. ESC ESC then a sequence is that key with Alt.
// - The keypad types what its keys show, whatever the modifiers; only Alt
//   with its Enter is Alt-Enter.
// - A lone ESC stays pending: only expire(), called once the reader has waited
//   with nothing new, makes it the Esc key. ESC [ and ESC O left alone are Alt
//   with '[' and 'O'; any longer unfinished sequence is swallowed. Past a cap
//   a sequence is dropped as it comes, up to its final byte or the wait.
// - What a terminal sends that is no key gives none: control strings (ESC ]
//   OSC, ESC P DCS, ESC _ APC, ESC ^ PM, ESC X SOS) up to ST or BEL, old-style
//   mouse reports (ESC [ M and three bytes), SGR mouse reports, device
//   attributes, focus and mode reports, and cursor position reports (but
//   CSI 1;m R with m from 2 to 16 is xterm's F3 with modifiers, and stays so).
//   A control string is held until its terminator; one the wait finds
//   unfinished, or that another ESC (or a C1 control below) breaks, was keys:
//   its introducer is Alt with that letter. Past a cap it is dropped as it comes, without holding
//   its bytes, until its terminator or the wait.
// - Where the character set has C1 controls (UTF-8, ISO-8859-1 and -15, not
//   code page 437, whose 80h-9Fh are letters), they come in 8-bit form too,
//   one byte or in UTF-8 also C2 and that byte: CSI (9Bh) is ESC [, DCS, SOS,
//   OSC, PM and APC (90h, 98h, 9Dh, 9Eh, 9Fh) begin control strings and ST
//   (9Ch) ends any, except as a byte within a UTF-8 character. A string that
//   began so was no keys: one the wait finds unfinished, or that another ESC,
//   CSI or string breaks, is dropped all the same, and so is a CSI alone.
//   Other C1 controls give no key.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/key.hpp"
#include "terminal/charset.hpp"

namespace quadrix::platform {

namespace detail {
// What the bytes that come next are dropped up to: the final byte of a
// sequence cut at its cap, or the ST or BEL of a control string cut at its.
enum class Skip : std::uint8_t { None, Sequence, String };
}  // namespace detail

// How long a reader waits after a lone Esc for the rest of a sequence, which
// may come over a slow link in more than one piece: ESCDELAY's milliseconds,
// as for curses programs, when it is a whole number from 0 to a minute;
// otherwise, or unset, 100 ms.
int escape_wait_ms(std::optional<std::string_view> escdelay);

class KeyDecoder {
public:
    // erase_character is termios VERASE, a Backspace key besides 08h and 7Fh.
    // A value that cannot be one (00h, which is how termios says "none", ESC,
    // or a printable byte) is left out.
    explicit KeyDecoder(std::uint8_t erase_character = 0x7F);

    // Bytes just read from the terminal, after those gathered before.
    void push(std::span<const std::uint8_t> bytes);
    // The next complete key press, its bytes consumed; nothing if the gathered
    // bytes hold no complete key.
    std::optional<KeyPress> next();
    // The gathered bytes end in the start of a longer sequence, or a cut
    // sequence or control string is being dropped: the reader should wait a
    // little for the rest before calling expire(), which ends the drop.
    bool pending() const;
    // No byte came while the reader waited: everything gathered is decoded as
    // if nothing will follow. Gives the first key; next() gives the others.
    std::optional<KeyPress> expire();
    void reset();

    // The bytes kept in memory: those not decoded yet, and decoded ones until
    // a push finds them at least as many as the others.
    std::size_t held() const { return m_bytes.size(); }
    // The terminal's character set, UTF-8 until told.
    void set_character_set(CharacterSet set) { m_character_set = set; }

private:
    void consume(std::size_t count);

    std::uint8_t m_erase_character;
    CharacterSet m_character_set = CharacterSet::Utf8;
    detail::Skip m_skip = detail::Skip::None;
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_start = 0;    // m_bytes before it are decoded
    std::size_t m_settled = 0;  // bytes from m_start on that the last wait found: decoded as if nothing follows
};

}  // namespace quadrix::platform
