/*
 * Passes the renderer's bytes to write_all and turns an EIO from it into the session's hang-up
 * note, which may_draw reads from then on.
 */
#include "posix/sink.hpp"

#include <cerrno>

#include "posix/fd_io.hpp"
#include "posix/session.hpp"

namespace quadrix::posix {

void Sink::write(std::string_view bytes)
{
    const int error = write_all(m_fd, bytes.data(), bytes.size());
    if (error == EIO && m_session != nullptr) {
        m_session->note_hang_up();
    }
}

// Without a session nothing can forbid drawing.
bool Sink::may_draw() const { return m_session == nullptr || (!m_session->given_back() && !m_session->hung_up()); }

void Sink::keep_restore_bytes(std::string_view bytes)
{
    if (m_session != nullptr) {
        m_session->set_restore_bytes(bytes);
    }
}

}  // namespace quadrix::posix
