/*
 * Ties the cell grid, the terminal that shows it and the keyboard into one session. The
 * constructor picks a descriptor, sizes the grid from it, and creates a renderer only if raw mode
 * could be entered; a null m_renderer therefore means there is no screen to draw on. The keyboard
 * gets a callback that handles resizes and continues in the ordinary flow. Both ways out, the
 * destructor and end_process, end the terminal session first.
 */
#include "platform/terminal_platform.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/numeric_mode.hpp"
#include "platform/raw_mode.hpp"
#include "platform/terminal_session.hpp"

extern char** environ;

namespace quadrix::platform {

namespace {

struct TerminalSize {
    int rows = 25;
    int columns = 80;
};

TerminalSize size_of(int fd)
{
    winsize size{};
    // No descriptor, a failed query or a zero dimension gives the default 25 by 80. Otherwise each
    // side is capped at 255, so a terminal 300 columns wide counts as 255.
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return {};
    }
    return {std::clamp<int>(size.ws_row, 1, 255), std::clamp<int>(size.ws_col, 1, 255)};
}

// The terminal that is the screen: standard output's, else standard input's,
// opened again for writing when only input is a terminal.
int open_screen_terminal(bool& own)
{
    own = false;
    if (isatty(1) == 1) {
        return 1;
    }
    if (isatty(0) == 1) {
        const char* name = ttyname(0);
        if (name != nullptr) {
            const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0) {
                own = true;
                return fd;
            }
        }
        // Without a second descriptor, input's own is used and stays unowned, so the destructor
        // will not close it.
        return 0;
    }
    return -1;
}

}  // namespace

TerminalPlatform::TerminalPlatform()
{
    m_fd = open_screen_terminal(m_own_fd);
    const TerminalSize size = size_of(m_fd);
    m_screen = std::make_unique<CellScreen>(size.rows, size.columns);
    std::uint8_t erase = 0x7F;
    if (m_fd >= 0 && enter_raw_mode(m_fd)) {
        erase = saved_erase_character();
        m_renderer = std::make_unique<TerminalRenderer>(*m_screen, m_fd);
        m_screen->attach(m_renderer.get());
        m_renderer->start(size.rows, size.columns);
    }
    install_session_handlers(m_renderer ? m_fd : -1, m_renderer.get());
    m_keyboard = std::make_unique<TerminalKeyboard>(m_renderer ? m_fd : -1, erase, [this] { answer_session_events(); });
}

TerminalPlatform::~TerminalPlatform()
{
    // Must come before the close, while the descriptor is still open.
    end_terminal_session();
    if (m_own_fd) {
        ::close(m_fd);
    }
}

void TerminalPlatform::answer_session_events()
{
    const SessionEvents events = take_session_events();
    if (!m_renderer || (!events.resized && !events.continued)) {
        return;
    }
    // Raw mode goes back on before the repaint, so the redrawn bytes are not altered by output
    // post-processing.
    if (events.continued) {
        reapply_raw_mode();
    }
    // The grid keeps its size; the terminal gets all of it drawn again.
    const TerminalSize size = size_of(m_fd);
    m_renderer->repaint(size.rows, size.columns);
}

std::vector<std::string> TerminalPlatform::environment() const
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

void TerminalPlatform::set_numeric_mode() { set_program_numeric_mode(); }

void TerminalPlatform::take_over_faults(NumericFaultHandler handler) { install_numeric_fault_handler(handler); }

void TerminalPlatform::give_back_faults() { restore_numeric_fault_handler(); }

void TerminalPlatform::pause_briefly()
{
    // Long enough that keys still arriving from before the prompt are
    // discarded with the rest of the type-ahead.
    const timespec pause{0, 150'000'000};
    (void)nanosleep(&pause, nullptr);
}

// std::exit does not unwind the stack, so a platform object held in a local variable would not be
// destroyed; the session is ended here for that reason.
void TerminalPlatform::end_process(int status)
{
    end_terminal_session();
    std::exit(status);
}

}  // namespace quadrix::platform
