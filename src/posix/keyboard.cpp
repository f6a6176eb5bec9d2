#include "posix/keyboard.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "posix/session.hpp"
#include "posix/system_calls.hpp"

namespace quadrix::posix {

namespace {

int escape_wait_of_environment()
{
    const char* value = std::getenv("ESCDELAY");
    return platform::escape_wait_ms(value != nullptr ? std::optional<std::string_view>(value) : std::nullopt);
}

}  // namespace

// Without a terminal the keys are standard input's bytes: no keyboard is
// read, and ESCDELAY is not looked at.
Keyboard::Keyboard(Session& session, std::function<void()> on_session_event)
    : m_session(session), m_fd(session.key_fd()), m_on_session_event(std::move(on_session_event)),
      m_reader(*this, session.has_terminal() ? escape_wait_of_environment() : 0, session.erase_character())
{}

void Keyboard::start_turn()
{
    m_window.emplace();
    m_on_session_event();
}

void Keyboard::end_turn() { m_window.reset(); }

int Keyboard::read(std::span<std::uint8_t> bytes, int timeout_ms)
{
    const int ready = m_window->wait(m_fd, timeout_ms);
    if (ready < 0) {
        return interrupted;  // a signal: resize or continue, answered next turn
    }
    if (ready == 0) {
        return 0;
    }
    const ssize_t got = QUADRIX_SYSTEM(read)(m_fd, bytes.data(), bytes.size());
    const int error = errno;
    if (got > 0) {
        return static_cast<int>(got);
    }
    if (Session::is_hang_up(got, error)) {
        m_session.note_hang_up();
        failures().report_terminal_hung_up();
    }
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
        return interrupted;
    }
    // No other failure leaves keys to read: the run ends, never spins.
    failures().report_terminal_failed(m_session.name(), error);
}

void Keyboard::discard() { (void)QUADRIX_SYSTEM(tcflush)(m_fd, TCIFLUSH); }

platform::MachineFailures& Keyboard::failures() const
{
    if (m_failures == nullptr) {
        std::abort();  // not reached: the frame takes the failures before it reads a key
    }
    return *m_failures;
}

platform::KeyPress Keyboard::read_key()
{
    if (m_fd < 0) {
        // No terminal: nobody can press a key. Only the return prompt would
        // ask, and it is not shown without a console.
        return platform::KeyPress::character(0x0D);
    }
    return m_reader.read_key();
}

void Keyboard::wait_for_any_key()
{
    if (m_fd >= 0) {
        m_reader.wait_for_any_key();
    }
}

bool Keyboard::key_waiting() { return m_fd >= 0 && m_reader.key_waiting(); }

void Keyboard::discard_typed_ahead()
{
    if (m_fd >= 0) {
        m_reader.discard_typed_ahead();
    }
}

}  // namespace quadrix::posix
