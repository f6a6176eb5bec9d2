#pragma once

// Key presses from a terminal's bytes, however a machine reads them: the
// decoder, the wait after a lone Esc, the key a look ahead takes out of the
// decoder and holds, and the type-ahead dropped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/key.hpp"
#include "terminal/key_decoder.hpp"

namespace quadrix::platform {

// What a machine does to get its terminal's key bytes.
class ByteSource {
public:
    // What read() gives when the wait ended with no bytes before its time:
    // one of the machine's events (a signal, a resize), or a read to try
    // again. The next turn answers it.
    static constexpr int interrupted = -1;

    // A turn is a look at the keys gathered and the read that may follow.
    // start_turn() answers the machine's events that came since the last
    // one (a resize, a continue after a stop), and holds back those that
    // come now until the turn's read waits, so that none slips in between
    // the look and the wait. end_turn() lets them through again.
    virtual void start_turn() = 0;
    virtual void end_turn() = 0;
    // Waits up to timeout_ms (-1: as long as it takes) for bytes and takes
    // at most bytes.size() of them: how many, 0 when the time passed with
    // none, or interrupted. Only within a turn. A terminal that hung up or
    // failed is reported by the machine, and read() does not return.
    virtual int read(std::span<std::uint8_t> bytes, int timeout_ms) = 0;
    // Drops what was typed and not read yet.
    virtual void discard() = 0;

protected:
    ~ByteSource() = default;
};

class KeyReader {
public:
    // escape_wait_ms is how long a lone Esc waits for the rest of a
    // sequence; erase_character as for the decoder.
    KeyReader(ByteSource& source, int escape_wait_ms, std::uint8_t erase_character = 0x7F);

    // The keyboard's calls, as platform::Keyboard states them.
    KeyPress read_key();
    bool key_waiting();
    void discard_typed_ahead();
    void wait_for_any_key();

    void set_character_set(CharacterSet set) { m_decoder.set_character_set(set); }
    // The bytes the decoder keeps, as KeyDecoder::held() counts them.
    std::size_t held() const { return m_decoder.held(); }

private:
    // Feeds the decoder what read() took: its answer.
    int read_into_decoder(int timeout_ms);

    ByteSource& m_source;
    KeyDecoder m_decoder;
    std::optional<KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    int m_escape_wait_ms;
};

}  // namespace quadrix::platform
