#include "platform/terminal_session.hpp"

#include <array>
#include <csignal>
#include <unistd.h>

#include "platform/fd_io.hpp"
#include "platform/raw_mode.hpp"
#include "platform/terminal_renderer.hpp"

namespace quadrix::platform {

namespace {

int g_fd = -1;
TerminalRenderer* g_renderer = nullptr;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_continued = 0;
volatile sig_atomic_t g_given_back = 0;

constexpr std::array fatal_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGILL, SIGABRT, SIGFPE};

// Async-signal-safe: the restore bytes are kept ready by the renderer.
void give_back_from_signal()
{
    if (g_fd >= 0) {
        std::size_t size = 0;
        const char* bytes = TerminalRenderer::restore_sequence(size);
        if (bytes != nullptr) {
            (void)write_all(g_fd, bytes, size);
        }
    }
    leave_raw_mode();
}

void on_fatal_signal(int signal_number)
{
    give_back_from_signal();
    // The handler was installed with SA_RESETHAND: dying of the same signal
    // lets the parent see it.
    (void)raise(signal_number);
}

void on_stop_signal(int signal_number)
{
    give_back_from_signal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    (void)sigaction(signal_number, &default_action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    (void)sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    (void)raise(signal_number);
    // Continued: raw mode and the screen come back in the main loop, and this
    // handler takes the next stop.
    g_continued = 1;
    struct sigaction again {};
    again.sa_handler = on_stop_signal;
    sigemptyset(&again.sa_mask);
    (void)sigaction(signal_number, &again, nullptr);
}

void on_continue(int) { g_continued = 1; }

void on_resize(int) { g_resized = 1; }

void install(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    (void)sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_session_handlers(int fd, TerminalRenderer* renderer)
{
    g_fd = fd;
    g_renderer = renderer;
    // A closed pipe is a failed write, reported as such, not a death.
    install(SIGPIPE, SIG_IGN, 0);
    if (fd < 0) {
        return;
    }
    for (int signal_number : fatal_signals) {
        install(signal_number, on_fatal_signal, SA_RESETHAND);
    }
    install(SIGTSTP, on_stop_signal, 0);
    // No SA_RESTART: a waiting read must wake up to redraw.
    install(SIGCONT, on_continue, 0);
    install(SIGWINCH, on_resize, 0);
}

void end_terminal_session()
{
    if (g_given_back != 0) {
        return;
    }
    g_given_back = 1;
    if (g_renderer != nullptr) {
        g_renderer->finish();
    }
    leave_raw_mode();
}

SessionEvents take_session_events()
{
    SessionEvents events;
    events.resized = g_resized != 0;
    events.continued = g_continued != 0;
    g_resized = 0;
    g_continued = 0;
    return events;
}

}  // namespace quadrix::platform
