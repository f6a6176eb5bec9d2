#pragma once

// Key presses from the terminal: its bytes through the terminal protocol's
// key reader. While it waits it also answers a resize or a continue after a
// stop.

#include <functional>
#include <optional>

#include "platform/platform.hpp"
#include "posix/event_window.hpp"
#include "terminal/key_reader.hpp"

namespace quadrix::posix {

class Session;

class Keyboard final : public platform::Keyboard, private platform::ByteSource {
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
    void set_character_set(platform::CharacterSet set) { m_reader.set_character_set(set); }

private:
    // The key descriptor as the reader's byte source; the signals of the
    // session events are held back from a turn's start to its wait.
    void start_turn() override;
    void end_turn() override;
    int read(std::span<std::uint8_t> bytes, int timeout_ms) override;
    void discard() override;

    platform::MachineFailures& failures() const;

    Session& m_session;
    int m_fd;
    std::function<void()> m_on_session_event;
    platform::MachineFailures* m_failures = nullptr;
    std::optional<EventWindow> m_window;  // open for the length of a turn
    platform::KeyReader m_reader;
};

}  // namespace quadrix::posix
