#pragma once

// Key presses from the terminal: its bytes through the key decoder, with a
// short wait to tell a lone Esc from the start of a sequence. While it waits
// it also answers a resize or a continue after a stop.

#include <functional>
#include <optional>

#include "platform/key_decoder.hpp"
#include "platform/platform.hpp"

namespace quadrix::platform {

class TerminalSession;

class TerminalKeyboard final : public Keyboard {
public:
    // Keys come from the session's key descriptor; on_session_event runs
    // whenever a signal may have brought a resize or a continue.
    TerminalKeyboard(TerminalSession& session, std::function<void()> on_session_event);

    KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void wait_for_any_key() override;

    // The terminal's character set, for the keys it sends.
    void set_character_set(CharacterSet set) { m_decoder.set_character_set(set); }

    // How long a lone Esc waits for the rest of a sequence.
    static constexpr int escape_wait_ms = 40;

private:
    // Waits up to timeout_ms (-1: for ever) for bytes and feeds them to the
    // decoder; false when none came. Ends the run when the terminal has
    // hung up.
    bool read_available(int timeout_ms);
    [[noreturn]] void end_on_hang_up();

    TerminalSession& m_session;
    int m_fd;
    KeyDecoder m_decoder;
    std::optional<KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    std::function<void()> m_on_session_event;
};

}  // namespace quadrix::platform
