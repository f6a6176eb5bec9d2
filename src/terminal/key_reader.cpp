#include "terminal/key_reader.hpp"

#include <array>

namespace quadrix::platform {

namespace {

// One read at most: the decoder then holds no more than this and the start
// of one key.
constexpr std::size_t read_size = 1024;

// A turn of the source, ended on every way out of it.
class Turn {
public:
    explicit Turn(ByteSource& source) : m_source(source) { m_source.start_turn(); }
    ~Turn() { m_source.end_turn(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    ByteSource& m_source;
};

}  // namespace

KeyReader::KeyReader(ByteSource& source, int escape_wait_ms, std::uint8_t erase_character)
    : m_source(source), m_decoder(erase_character), m_escape_wait_ms(escape_wait_ms)
{}

int KeyReader::read_into_decoder(int timeout_ms)
{
    std::array<std::uint8_t, read_size> bytes{};
    const int got = m_source.read(bytes, timeout_ms);
    if (got > 0) {
        m_decoder.push(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
    }
    return got;
}

KeyPress KeyReader::read_key()
{
    if (m_peeked) {
        const KeyPress key = *m_peeked;
        m_peeked.reset();
        return key;
    }
    for (;;) {
        const Turn turn(m_source);
        if (auto key = m_decoder.next()) {
            return *key;
        }
        const bool pending = m_decoder.pending();
        const int got = read_into_decoder(pending ? m_escape_wait_ms : -1);
        // Only a wait that ran its time out ends what is pending: an event
        // that cut it short leaves the rest of a sequence room to come.
        if (got == 0 && pending) {
            if (auto key = m_decoder.expire()) {
                return *key;
            }
        }
    }
}

void KeyReader::wait_for_any_key()
{
    // Any byte is a key here, also one that stands for no character.
    if (m_peeked || m_decoder.pending() || m_decoder.next()) {
        return;
    }
    for (;;) {
        const Turn turn(m_source);
        if (read_into_decoder(-1) > 0) {
            return;
        }
    }
}

bool KeyReader::key_waiting()
{
    if (m_peeked) {
        return true;
    }
    const Turn turn(m_source);
    // Read ahead only when no whole key is gathered: a flood is then taken a
    // read at a time, not gathered whole.
    m_peeked = m_decoder.next();
    if (!m_peeked) {
        (void)read_into_decoder(0);
        // A lone Esc is a key only once its wait is over; until then a longer
        // sequence may follow, so nothing complete is waiting.
        m_peeked = m_decoder.next();
    }
    return m_peeked.has_value();
}

void KeyReader::discard_typed_ahead()
{
    m_source.discard();
    m_decoder.reset();
    m_peeked.reset();
}

}  // namespace quadrix::platform
