#pragma once

// Key presses from the terminal: its bytes through the key decoder, with a
// short wait to tell a lone Esc from the start of a sequence. While it waits
// it also answers a resize or a continue after a stop.

#include <functional>
#include <optional>

#include "platform/key_decoder.hpp"
#include "platform/platform.hpp"

namespace quadrix::platform {

class TerminalKeyboard final : public Keyboard {
public:
    // fd is the terminal, or -1 when there is none. on_session_event runs
    // when a resize or a continue arrived.
    TerminalKeyboard(int fd, std::uint8_t erase_character, std::function<void()> on_session_event);

    KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;

    // How long a lone Esc waits for the rest of a sequence.
    static constexpr int escape_wait_ms = 40;

private:
    // Reads what the terminal has; false when it has hung up.
    bool read_available(int timeout_ms);

    int m_fd;
    KeyDecoder m_decoder;
    std::optional<KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    std::function<void()> m_on_session_event;
};

}  // namespace quadrix::platform
