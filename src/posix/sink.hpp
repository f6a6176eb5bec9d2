#pragma once

// The renderer's bytes on a POSIX terminal: written whole to a descriptor.
// With the session, nothing is written while it has given the terminal back
// or after it has hung up, an input/output error is the hang-up, and the
// restore bytes are the session's to write on every way out.

#include <string_view>

#include "terminal/terminal_sink.hpp"

namespace quadrix::posix {

class Session;

class Sink final : public platform::TerminalSink {
public:
    explicit Sink(int fd, Session* session = nullptr) : m_fd(fd), m_session(session) {}

    void write(std::string_view bytes) override;
    bool may_draw() const override;
    bool keeps_restore_bytes() const override { return m_session != nullptr; }
    void keep_restore_bytes(std::string_view bytes) override;

private:
    int m_fd;
    Session* m_session;
};

}  // namespace quadrix::posix
