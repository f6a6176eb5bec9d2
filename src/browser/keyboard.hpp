#pragma once

// Key presses from the bytes the page's terminal sends, through the
// terminal protocol's key reader.

#include <functional>

#include "platform/platform.hpp"
#include "terminal/key_reader.hpp"

namespace quadrix::browser {

class Keyboard final : public platform::Keyboard, private platform::ByteSource {
public:
    // on_resize runs whenever a wait may have been ended by a resize.
    Keyboard(int escape_wait_ms, std::function<void()> on_resize);

    platform::KeyPress read_key() override { return m_reader.read_key(); }
    bool key_waiting() override { return m_reader.key_waiting(); }
    void discard_typed_ahead() override { m_reader.discard_typed_ahead(); }
    void wait_for_any_key() override { m_reader.wait_for_any_key(); }

private:
    // The page's terminal as the reader's byte source, through quadrix_host_read.
    void start_turn() override { m_on_resize(); }
    void end_turn() override {}
    int read(std::span<std::uint8_t> bytes, int timeout_ms) override;
    void discard() override;

    std::function<void()> m_on_resize;
    platform::KeyReader m_reader;
};

}  // namespace quadrix::browser
