#pragma once

// Key presses from the bytes the page's terminal sends, through the
// terminal protocol's decoder.

#include <functional>
#include <optional>

#include "platform/platform.hpp"
#include "terminal/key_decoder.hpp"

namespace quadrix::browser {

class Keyboard final : public platform::Keyboard {
public:
    // on_resize runs whenever a wait may have been ended by a resize.
    Keyboard(int escape_wait_ms, std::function<void()> on_resize);

    platform::KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void wait_for_any_key() override;

private:
    // Feeds the decoder what came within timeout_ms: as quadrix_host_read.
    int read_available(int timeout_ms);

    platform::KeyDecoder m_decoder;
    std::optional<platform::KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    int m_escape_wait_ms;
    std::function<void()> m_on_resize;
};

}  // namespace quadrix::browser
