#include "posix/machine.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

#include "cpu/numeric_mode.hpp"
#include "posix/faults.hpp"
#include "posix/fd_io.hpp"
#include "posix/system_calls.hpp"

extern char** environ;

namespace quadrix::posix {

namespace {

// The terminal's own size.
platform::DisplaySize size_of(int fd)
{
    winsize size{};
    if (fd < 0 || QUADRIX_SYSTEM(ioctl)(fd, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return platform::DisplaySize::answered(size.ws_row, size.ws_col);
}

std::string_view environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

Machine::Machine()
    : m_handles(m_session.input_is_terminal(), m_session.output_is_terminal()),
      m_output(m_session.screen_fd(), &m_session)
{
    platform::DisplaySize size;
    if (m_session.has_terminal()) {
        size = size_of(m_session.screen_fd());
        if (environment_value("TERM") == "dumb") {
            // Without cursor addressing the screen cannot be drawn there;
            // the terminal is left as it is.
            m_start_failure = platform::StartFailure{"TERM=dumb", 0, "the terminal cannot show the screen"};
        } else {
            int error = m_session.open_error();
            if (error == 0) {
                error = m_session.enter_raw_mode();
            }
            if (error != 0) {
                // Without raw mode there is no screen and no key: the frame
                // ends the run before it starts, the terminal as it was.
                m_start_failure = platform::StartFailure{m_session.name(), error};
            }
        }
    }
    // Without a terminal no key is decoded and no cell drawn.
    const platform::CharacterSet character_set =
        m_session.has_terminal()
            ? platform::character_set_of_locale(environment_value("LC_ALL"), environment_value("LC_CTYPE"),
                                                environment_value("LANG"))
            : platform::CharacterSet::Utf8;
    m_screen = std::make_unique<platform::CellScreen>(size);
    if (m_session.has_terminal() && !m_start_failure) {
        m_renderer = std::make_unique<platform::TerminalRenderer>(*m_screen, m_output);
        m_renderer->set_character_set(character_set);
        m_renderer->before_write([this] { answer_session_events(); });
        m_screen->attach(m_renderer.get());
        m_renderer->start(size.rows, size.columns);
        // Only a screen has events to answer between bytes.
        m_handles.before_io([this] { answer_session_events(); });
    }
    m_keyboard = std::make_unique<Keyboard>(m_session, [this] { answer_session_events(); });
    m_keyboard->set_character_set(character_set);
}

Machine::~Machine() { give_back(); }

void Machine::give_back()
{
    if (m_renderer) {
        m_renderer->finish();
    }
    m_session.give_back();
}

void Machine::answer_session_events()
{
    if (!m_renderer) {
        return;
    }
    // A stop and a continue may come while the last ones are answered.
    for (;;) {
        const Session::Events events = m_session.take_events();
        if (!events.resized && !events.continued) {
            return;
        }
        if (events.continued && !m_session.retake()) {
            return;  // the terminal is not ours: nothing is drawn
        }
        if (!m_session.given_back()) {
            // The grid keeps its size; the terminal gets all of it drawn again.
            const platform::DisplaySize size = size_of(m_session.screen_fd());
            m_renderer->repaint(size.rows, size.columns);
        }
    }
}

std::vector<std::string> Machine::entries() const
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

void Machine::set_numeric_mode() { platform::set_program_numeric_mode(); }

void Machine::report_failures_to(platform::MachineFailures& failures) { m_keyboard->report_failures_to(failures); }

void Machine::take_over_faults(platform::NumericFaultHandler handler, std::string_view stack_overflow_report)
{
    install_numeric_fault_handler(handler, {&Session::give_back_current, stack_overflow_report});
}

// Only an end gives the faults back, and the process is gone a moment later.
void Machine::give_back_faults() { disarm_numeric_fault_handler(); }

void Machine::sleep(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec rest{static_cast<time_t>(seconds.count()),
                  static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
    while (QUADRIX_SYSTEM(nanosleep)(&rest, &rest) != 0 && errno == EINTR) {
    }
}

void Machine::write_diagnostic(std::string_view line)
{
    // After the give-back: on the terminal the line lands where the shell
    // goes on, in its own mode.
    give_back();
    (void)write_all(2, line.data(), line.size());
}

void Machine::end_process(int status)
{
    give_back();
    QUADRIX_SYSTEM(exit)(status);
}

void Machine::end_process_hung_up()
{
    give_back();
    // The session's handler ends the process of it; under nohup the signal
    // is ignored, and the run still cannot go on.
    (void)QUADRIX_SYSTEM(raise)(SIGHUP);
    QUADRIX_SYSTEM(exit)(128 + SIGHUP);
}

}  // namespace quadrix::posix
