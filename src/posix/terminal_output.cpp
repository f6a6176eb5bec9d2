/*
 * Writes bytes to one descriptor and, when a session is attached, reports EIO to it as a hang-up,
 * asks it whether drawing is still allowed and hands it the restore bytes.
 */
#include "posix/terminal_output.hpp"

#include <cerrno>

#include "posix/fd_io.hpp"
#include "posix/terminal_session.hpp"

namespace quadrix::platform {

void TerminalOutput::write(std::string_view bytes)
{
    const int error = write_all(m_fd, bytes.data(), bytes.size());
    if (error == EIO && m_session != nullptr) {
        m_session->note_hang_up();
    }
}

bool TerminalOutput::may_draw() const
{
    // With no session, nothing here forbids drawing.
    return m_session == nullptr || (!m_session->given_back() && !m_session->hung_up());
}

void TerminalOutput::keep_restore_bytes(std::string_view bytes)
{
    if (m_session != nullptr) {
        m_session->set_restore_bytes(bytes);
    }
}

}  // namespace quadrix::platform
