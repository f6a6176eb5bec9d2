#include "posix/keyboard.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string_view>
#include <termios.h>
#include <unistd.h>

#include "posix/event_window.hpp"
#include "posix/session.hpp"
#include "posix/system_calls.hpp"

namespace quadrix::posix {

namespace {

int escape_wait_of_environment()
{
    const char* value = std::getenv("ESCDELAY");
    return platform::escape_wait_ms(value != nullptr ? std::optional<std::string_view>(value) : std::nullopt);
}

// One read at most: the decoder then holds no more than this and the start
// of one key.
constexpr std::size_t read_size = 1024;

}  // namespace

// Without a terminal the keys are standard input's bytes: no keyboard is
// read, and ESCDELAY is not looked at.
Keyboard::Keyboard(Session& session, std::function<void()> on_session_event)
    : m_session(session), m_fd(session.key_fd()), m_decoder(session.erase_character()),
      m_on_session_event(std::move(on_session_event)),
      m_escape_wait_ms(session.has_terminal() ? escape_wait_of_environment() : 0)
{}

bool Keyboard::read_available(int timeout_ms)
{
    pollfd waiting{m_fd, POLLIN, 0};
    const int ready = QUADRIX_SYSTEM(poll)(&waiting, 1, timeout_ms);
    if (ready <= 0) {
        return false;  // nothing yet, or a signal to look at
    }
    std::array<std::uint8_t, read_size> bytes{};
    const ssize_t got = QUADRIX_SYSTEM(read)(m_fd, bytes.data(), bytes.size());
    const int error = errno;
    if (got > 0) {
        m_decoder.push(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
        return true;
    }
    if (Session::is_hang_up(got, error)) {
        m_session.note_hang_up();
        failures().report_terminal_hung_up();
    }
    if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK) {
        return false;
    }
    // No other failure leaves keys to read: the run ends, never spins.
    failures().report_terminal_failed(m_session.name(), error);
}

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
    if (m_peeked) {
        const platform::KeyPress key = *m_peeked;
        m_peeked.reset();
        return key;
    }
    for (;;) {
        const EventWindow window;
        m_on_session_event();
        if (auto key = m_decoder.next()) {
            return *key;
        }
        const bool pending = m_decoder.pending();
        const int ready = window.wait(m_fd, pending ? m_escape_wait_ms : -1);
        if (ready < 0) {
            continue;  // a signal: resize or continue, answered above
        }
        if (ready == 0) {
            if (auto key = m_decoder.expire()) {
                return *key;
            }
            continue;
        }
        (void)read_available(0);
    }
}

void Keyboard::wait_for_any_key()
{
    if (m_fd < 0) {
        return;
    }
    // Any byte is a key here, also one that stands for no character.
    if (m_peeked || m_decoder.pending() || m_decoder.next()) {
        return;
    }
    for (;;) {
        const EventWindow window;
        m_on_session_event();
        if (window.wait(m_fd, -1) > 0 && read_available(0)) {
            return;
        }
    }
}

bool Keyboard::key_waiting()
{
    if (m_fd < 0) {
        return false;
    }
    if (m_peeked) {
        return true;
    }
    m_on_session_event();
    // Read ahead only when no whole key is gathered: a flood is then taken a
    // read at a time, not gathered whole.
    m_peeked = m_decoder.next();
    if (!m_peeked) {
        (void)read_available(0);
        // A lone Esc is a key only once its wait is over; until then a longer
        // sequence may follow, so nothing complete is waiting.
        m_peeked = m_decoder.next();
    }
    return m_peeked.has_value();
}

void Keyboard::discard_typed_ahead()
{
    if (m_fd < 0) {
        return;
    }
    (void)QUADRIX_SYSTEM(tcflush)(m_fd, TCIFLUSH);
    m_decoder.reset();
    m_peeked.reset();
}

}  // namespace quadrix::posix
