#include "browser/keyboard.hpp"

#include <array>

#include "browser/host.hpp"

namespace quadrix::browser {

Keyboard::Keyboard(int escape_wait_ms, std::function<void()> on_resize)
    : m_on_resize(std::move(on_resize)), m_reader(*this, escape_wait_ms)
{}

int Keyboard::read(std::span<std::uint8_t> bytes, int timeout_ms)
{
    // A resize that ends the wait is answered by the next turn.
    const int got = quadrix_host_read(bytes.data(), static_cast<int>(bytes.size()), timeout_ms);
    return got < 0 ? interrupted : got;
}

void Keyboard::discard()
{
    // The page holds what was typed: it is read and dropped, up to a resize.
    std::array<std::uint8_t, 1024> bytes{};
    while (quadrix_host_read(bytes.data(), static_cast<int>(bytes.size()), 0) > 0) {
    }
}

}  // namespace quadrix::browser
