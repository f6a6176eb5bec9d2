#pragma once

// A wait for a descriptor that no session event can slip past: the signals
// that bring them (continue, resize, stop) are held back from the look at
// the events until the wait itself lets them through.

#include <csignal>
#include <ctime>
#include <poll.h>

#include "posix/system_calls.hpp"

namespace quadrix::posix {

class EventWindow {
public:
    EventWindow()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : {SIGCONT, SIGWINCH, SIGTSTP}) {
            sigaddset(&held, signal_number);
        }
        (void)QUADRIX_SYSTEM(sigprocmask)(SIG_BLOCK, &held, &m_before);
    }
    ~EventWindow() { (void)QUADRIX_SYSTEM(sigprocmask)(SIG_SETMASK, &m_before, nullptr); }
    EventWindow(const EventWindow&) = delete;
    EventWindow& operator=(const EventWindow&) = delete;

    // Waits up to timeout_ms (-1: for ever) for the descriptor to be
    // readable, with those signals let through: below 0 when one came.
    int wait(int fd, int timeout_ms) const
    {
        pollfd waiting{fd, POLLIN, 0};
        if (timeout_ms < 0) {
            return QUADRIX_SYSTEM(ppoll)(&waiting, 1, nullptr, &m_before);
        }
        const timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1'000'000};
        return QUADRIX_SYSTEM(ppoll)(&waiting, 1, &timeout, &m_before);
    }

private:
    sigset_t m_before{};
};

}  // namespace quadrix::posix
