#pragma once

// The keyboard over console input records.

#include <deque>
#include <functional>

#include "platform/platform.hpp"
#include "windows/session.hpp"

namespace quadrix::windows {

// Key presses from console input records. A resize event repaints; a
// Ctrl-C, whether it comes as a key or as the control event, is the break
// key, character 03h.
class Keyboard final : public platform::Keyboard {
public:
    Keyboard(Session& session, std::function<void()> on_resize);

    platform::KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;
    void report_failures_to(platform::MachineFailures& failures) { m_failures = &failures; }

private:
    // Takes the records waiting, their keys into m_keys; false when the
    // console cannot be read.
    bool take_records();

    Session& m_session;
    std::function<void()> m_on_resize;
    std::deque<platform::KeyPress> m_keys;
    platform::MachineFailures* m_failures = nullptr;
};

}  // namespace quadrix::windows
