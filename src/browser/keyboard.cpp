#include "browser/keyboard.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "browser/host.hpp"

namespace quadrix::browser {

Keyboard::Keyboard(int escape_wait_ms, std::function<void()> on_resize)
    : m_escape_wait_ms(escape_wait_ms), m_on_resize(std::move(on_resize))
{}

int Keyboard::read_available(int timeout_ms)
{
    std::array<std::uint8_t, 1024> bytes{};
    const int got = quadrix_host_read(bytes.data(), static_cast<int>(bytes.size()), timeout_ms);
    if (got > 0) {
        m_decoder.push(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
    }
    return got;
}

platform::KeyPress Keyboard::read_key()
{
    if (m_peeked) {
        const platform::KeyPress key = *m_peeked;
        m_peeked.reset();
        return key;
    }
    for (;;) {
        m_on_resize();
        if (auto key = m_decoder.next()) {
            return *key;
        }
        const bool pending = m_decoder.pending();
        const int got = read_available(pending ? m_escape_wait_ms : -1);
        if (got == 0 && pending) {
            if (auto key = m_decoder.expire()) {
                return *key;
            }
        }
    }
}

void Keyboard::wait_for_any_key()
{
    // Any byte is a key here, also one that stands for no character.
    if (m_peeked || m_decoder.pending() || m_decoder.next()) {
        return;
    }
    for (;;) {
        m_on_resize();
        if (read_available(-1) > 0) {
            return;
        }
    }
}

bool Keyboard::key_waiting()
{
    if (m_peeked) {
        return true;
    }
    m_on_resize();
    m_peeked = m_decoder.next();
    if (!m_peeked) {
        (void)read_available(0);
        m_peeked = m_decoder.next();
    }
    return m_peeked.has_value();
}

void Keyboard::discard_typed_ahead()
{
    while (read_available(0) > 0) {
    }
    m_decoder.reset();
    m_peeked.reset();
}

}  // namespace quadrix::browser
