#pragma once

// Key presses from the terminal: its bytes through the key decoder, with a
// short wait to tell a lone Esc from the start of a sequence. While it waits
// it also answers a resize or a continue after a stop.

#include <functional>
#include <optional>

#include "platform/platform.hpp"
#include "terminal/key_decoder.hpp"

namespace quadrix::posix {

class Session;

class Keyboard final : public platform::Keyboard {
public:
    // Keys come from the session's key descriptor; on_session_event runs
    // whenever a signal may have brought a resize or a continue.
    Keyboard(Session& session, std::function<void()> on_session_event);

    platform::KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void wait_for_any_key() override;

    // Where a hang-up or a failed read goes: the run cannot go on.
    void report_failures_to(platform::MachineFailures& failures) { m_failures = &failures; }

    // The terminal's character set, for the keys it sends.
    void set_character_set(platform::CharacterSet set) { m_decoder.set_character_set(set); }

private:
    // Waits up to timeout_ms (-1: for ever) for bytes and feeds them to the
    // decoder; false when none came. A hang-up or a failed read is
    // reported, and does not return.
    bool read_available(int timeout_ms);
    platform::MachineFailures& failures() const;

    Session& m_session;
    int m_fd;
    platform::KeyDecoder m_decoder;
    std::optional<platform::KeyPress> m_peeked;  // taken out of the decoder by key_waiting()
    std::function<void()> m_on_session_event;
    platform::MachineFailures* m_failures = nullptr;
    int m_escape_wait_ms;
};

}  // namespace quadrix::posix
