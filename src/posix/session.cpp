// What a signal handler of the session does, and nothing else. Every call
// it makes is async-signal-safe (POSIX.1-2017, 2.4.3); one that returns
// leaves errno as it found it. It reads the session only through its
// volatile sig_atomic_t fields, the restore copy and saved mode that they
// guard, and the descriptors fixed at start; it runs on the alternate stack.
//
// - SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
//   SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR, SIGSYS, SIGTRAP, SIGSTKFLT, SIGABRT,
//   SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGIO and the real-time signals (all
//   whose default ends the process):
//   give-back, then sigprocmask(2) to unblock the signal and raise(3) of
//   it, whose handler the kernel has reset to the default on entry
//   (SA_RESETHAND), so the process ends of it; _exit(2) should it come
//   back.
// - SIGTSTP: give-back; sigaction(2) to the default, sigprocmask(2) to
//   unblock it and raise(3) to stop; once continued, sigaction(2) puts the
//   handler back and the continue flag is set.
// - SIGCONT, SIGWINCH: set the continue or the resize flag.
//
// Give-back, once: sigprocmask(2) holds the deadly signals back for its
// length, getpgrp(2) and tcgetpgrp(3) of each terminal (a run in the
// background leaves the terminal to its owner), write(2) of the restore
// bytes, with poll(2) on EAGAIN, then tcsetattr(3) of each saved mode, the
// screen's terminal before the keys'; it is marked done when the
// work is, so a deadly signal that comes in the middle of the main flow's
// give-back waits for its end, finds it done and only ends the process.
// Each handler runs with the deadly signals blocked, so none cuts into
// another's give-back.
//
// SIGFPE and SIGSEGV are taken over by the numeric fault handler while the
// run-time frame runs (numeric_faults.cpp); what is not its own comes back
// here. A signal ignored at start stays ignored. Without a terminal there is
// nothing to give back, and none of these handlers is installed. The
// session puts back the actions and the alternate stack it found when it
// ends.

#include "posix/session.hpp"

#include <array>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix/fd_io.hpp"
#include "posix/raw_mode.hpp"
#include "posix/system_calls.hpp"

namespace quadrix::posix {

namespace {

std::atomic<Session*> g_session{nullptr};
static_assert(std::atomic<Session*>::is_always_lock_free);

constexpr int fatal_signals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSYS,  SIGTRAP,
                                 SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGIO};

// The handlers' own stack: one that has overflowed cannot run them.
alignas(16) char g_alternate_stack[256 * 1024];

// The actions found before the session for the signals it handles when it
// has a terminal, put back when it ends. Here, like the stack, as there is
// one session at a time: a run without a terminal need not carry 10 KiB
// deeper on its stack, nor touch them.
struct PreviousActions {
    std::array<struct sigaction, NSIG> action{};
    std::array<bool, NSIG> taken_over{};
};
PreviousActions g_previous;

// Every signal whose default ends the process, and the stop, whose
// handler gives the terminal back too.
sigset_t deadly_signals_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : fatal_signals) {
        sigaddset(&set, signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        sigaddset(&set, signal_number);
    }
    sigaddset(&set, SIGTSTP);
    return set;
}

// Made before the first handler of a terminal is installed, then only read;
// a run without a terminal has no use for it.
sigset_t g_deadly_signals{};

const sigset_t& deadly_signals() { return g_deadly_signals; }

void set_action(int signal_number, void (*handler)(int), int flags, struct sigaction* previous = nullptr)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = deadly_signals();
    action.sa_flags = flags | SA_ONSTACK;
    (void)QUADRIX_SYSTEM(sigaction)(signal_number, &action, previous);
}

void unblock(int signal_number)
{
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    (void)QUADRIX_SYSTEM(sigprocmask)(SIG_UNBLOCK, &only, nullptr);
}

// A descriptor of our own, away from the standard handles; -1 and errno
// when it cannot be opened.
int open_at_three_or_above(const char* path)
{
    int fd = QUADRIX_SYSTEM(open)(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && fd < 3) {
        const int moved = QUADRIX_SYSTEM(fcntl)(fd, F_DUPFD_CLOEXEC, 3);
        const int error = errno;
        (void)QUADRIX_SYSTEM(close)(fd);
        errno = error;
        fd = moved;
    }
    return fd;
}

bool same_terminal(int a, int b)
{
    struct stat first {};
    struct stat second {};
    return QUADRIX_SYSTEM(fstat)(a, &first) == 0 && QUADRIX_SYSTEM(fstat)(b, &second) == 0 &&
           first.st_rdev == second.st_rdev;
}

// A closed standard handle stays closed for the program: it gets /dev/null
// opened the wrong way round, so that no later open lands there and every
// read or write on it fails, as on a closed one.
void hold_closed_standard_handles()
{
    // One look at the three: poll marks a closed one POLLNVAL, and waits for
    // nothing. Should it fail, each is asked on its own.
    std::array<pollfd, 3> handles{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
    const bool polled = QUADRIX_SYSTEM(poll)(handles.data(), handles.size(), 0) >= 0;
    for (int fd = 0; fd <= 2; ++fd) {
        const bool closed = polled ? (handles[static_cast<std::size_t>(fd)].revents & POLLNVAL) != 0
                                   : QUADRIX_SYSTEM(fcntl)(fd, F_GETFD, 0) == -1 && errno == EBADF;
        if (closed) {
            const int held = QUADRIX_SYSTEM(open)("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY, 0);
            if (held >= 0 && held != fd) {
                (void)QUADRIX_SYSTEM(close)(held);
            }
        }
    }
}

}  // namespace

struct SessionSignals {
    static void on_fatal(int signal_number)
    {
        Session::give_back_current();
        unblock(signal_number);
        (void)QUADRIX_SYSTEM(raise)(signal_number);
        QUADRIX_SYSTEM(_exit)(128 + signal_number);
    }

    static void on_stop(int signal_number)
    {
        const int saved_errno = errno;
        Session::give_back_current();
        set_action(signal_number, SIG_DFL, 0);
        unblock(signal_number);
        (void)QUADRIX_SYSTEM(raise)(signal_number);
        // Continued, or a stop the kernel discarded (an orphaned group):
        // either way the main flow takes the terminal again.
        set_action(signal_number, on_stop, 0);
        if (Session* session = g_session.load(); session != nullptr) {
            session->m_continued = 1;
        }
        errno = saved_errno;
    }

    static void on_continue(int)
    {
        if (Session* session = g_session.load(); session != nullptr) {
            session->m_continued = 1;
        }
    }

    static void on_resize(int)
    {
        if (Session* session = g_session.load(); session != nullptr) {
            session->m_resized = 1;
        }
    }
};

Session::Session()
{
    choose_terminal();
    install_handlers();
}

Session::~Session()
{
    give_back();
    restore_handlers();
    Session* self = this;
    (void)g_session.compare_exchange_strong(self, nullptr);
    if (m_own_fd >= 0) {
        (void)QUADRIX_SYSTEM(close)(m_own_fd);
    }
}

// Keys come from standard input when it is a terminal, otherwise from the
// controlling terminal opened read-write, which is then not read. The screen
// is standard output's terminal when it is one, otherwise stdin's.
void Session::choose_terminal()
{
    m_input_terminal = QUADRIX_SYSTEM(isatty)(0) == 1;
    m_output_terminal = QUADRIX_SYSTEM(isatty)(1) == 1;
    if (!m_input_terminal && !m_output_terminal) {
        return;  // nothing is opened, so nothing can land on a closed handle
    }
    hold_closed_standard_handles();
    if (m_input_terminal) {
        m_key_fd = 0;
        hold(0, true);
    } else {
        m_own_fd = open_at_three_or_above("/dev/tty");
        m_key_fd = m_own_fd;
        // No controlling terminal is no failure: the input is redirected,
        // and no key is needed. One that cannot be opened is.
        if (m_own_fd < 0 && errno != ENXIO) {
            m_open_error = errno;
            m_name = "/dev/tty";
        }
    }
    if (m_output_terminal) {
        m_screen_fd = 1;
        // Unread keys leave the terminal its signal keys; another terminal
        // than the keys' gets only what the screen needs.
        if (!m_input_terminal || !same_terminal(0, 1)) {
            m_screen_held = m_held_count;
            hold(1, false);
        }
    } else {
        // Keys from standard input, which may be open for reading only.
        const char* path = QUADRIX_SYSTEM(ttyname)(0);
        m_own_fd = path != nullptr ? open_at_three_or_above(path) : -1;
        m_screen_fd = m_own_fd >= 0 ? m_own_fd : 0;
    }
    if (m_open_error == 0) {
        const char* path = QUADRIX_SYSTEM(ttyname)(m_held[0].fd);
        m_name = path != nullptr ? path : "/dev/tty";
    }
}

void Session::hold(int fd, bool keys)
{
    HeldTerminal& held = m_held[static_cast<std::size_t>(m_held_count++)];
    held.fd = fd;
    held.keys = keys;
}

void Session::take_over(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction previous {};
    if (QUADRIX_SYSTEM(sigaction)(signal_number, nullptr, &previous) != 0) {
        return;
    }
    // A signal ignored at start stays ignored.
    if (previous.sa_handler == SIG_IGN && handler != SIG_IGN) {
        return;
    }
    const auto index = static_cast<std::size_t>(signal_number);
    g_previous.action[index] = previous;
    g_previous.taken_over[index] = true;
    set_action(signal_number, handler, flags);
}

void Session::install_handlers()
{
    g_session.store(this);
    stack_t stack{};
    stack.ss_sp = g_alternate_stack;
    stack.ss_size = sizeof g_alternate_stack;
    m_stack_set = QUADRIX_SYSTEM(sigaltstack)(&stack, &m_previous_stack) == 0;

    // A closed pipe is a failed write, reported as such, not a death. Set
    // and read back in one call: an ignored signal ignored again is as it
    // was.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);  // an ignored signal runs nothing to mask
    ignore.sa_flags = SA_ONSTACK;
    struct sigaction previous {};
    if (QUADRIX_SYSTEM(sigaction)(SIGPIPE, &ignore, &previous) == 0) {
        m_previous_pipe = previous;
        m_pipe_taken = true;
    }
    if (!has_terminal()) {
        return;  // nothing to give back: the default actions do as well
    }
    g_deadly_signals = deadly_signals_set();
    for (int signal_number : fatal_signals) {
        take_over(signal_number, SessionSignals::on_fatal, SA_RESETHAND);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        take_over(signal_number, SessionSignals::on_fatal, SA_RESETHAND);
    }
    take_over(SIGTSTP, SessionSignals::on_stop, 0);
    // No SA_RESTART: a waiting read wakes up to redraw.
    take_over(SIGCONT, SessionSignals::on_continue, 0);
    take_over(SIGWINCH, SessionSignals::on_resize, 0);
}

void Session::restore_handlers()
{
    for (std::size_t index = 0; index < g_previous.taken_over.size(); ++index) {
        if (g_previous.taken_over[index]) {
            (void)QUADRIX_SYSTEM(sigaction)(static_cast<int>(index), &g_previous.action[index], nullptr);
            g_previous.taken_over[index] = false;
        }
    }
    if (m_pipe_taken) {
        (void)QUADRIX_SYSTEM(sigaction)(SIGPIPE, &m_previous_pipe, nullptr);
        m_pipe_taken = false;
    }
    if (m_stack_set) {
        (void)QUADRIX_SYSTEM(sigaltstack)(&m_previous_stack, nullptr);
        m_stack_set = false;
    }
}

// A run in the background is stopped by SIGTTOU as it changes the terminal,
// or refused it when nobody could continue it. With SIGTTOU ignored or
// blocked the kernel lets the change through, under the feet of the group
// that owns the terminal, and the give-back, which leaves a terminal to its
// owner, would leave it changed: such a run waits for the foreground
// instead, as a stopped job would, touching nothing.
void Session::wait_for_the_foreground(int fd)
{
    struct sigaction action {};
    sigset_t blocked;
    sigemptyset(&blocked);
    const bool ignored = QUADRIX_SYSTEM(sigaction)(SIGTTOU, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
    const bool held = QUADRIX_SYSTEM(sigprocmask)(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTTOU);
    if (!ignored && !held) {
        return;
    }
    const pid_t group = QUADRIX_SYSTEM(getpgrp)();
    for (;;) {
        const pid_t owner = QUADRIX_SYSTEM(tcgetpgrp)(fd);
        if (owner < 0 || owner == group) {
            return;
        }
        const timespec pause{0, 50'000'000};
        (void)QUADRIX_SYSTEM(nanosleep)(&pause, nullptr);
    }
}

int Session::enter_raw_mode()
{
    if (m_held_count == 0) {
        return ENOTTY;
    }
    for (int index = 0; index < m_held_count; ++index) {
        HeldTerminal& held = m_held[static_cast<std::size_t>(index)];
        wait_for_the_foreground(held.fd);
        int result = QUADRIX_SYSTEM(tcgetattr)(held.fd, &held.saved);
        if (result == 0) {
            held.set = held.keys ? raw_mode_of(held.saved) : screen_mode_of(held.saved);
            // Saved before it counts, and counted before it is changed: a
            // handler that comes as the change returns puts it back.
            std::atomic_signal_fence(std::memory_order_release);
            m_modes_saved = index + 1;
            while ((result = QUADRIX_SYSTEM(tcsetattr)(held.fd, TCSADRAIN, &held.set)) != 0 && errno == EINTR) {
            }
        }
        if (result != 0) {
            const int error = errno;
            m_modes_saved = index;  // unchanged: nothing of it to give back
            if (index > 0) {
                const char* path = QUADRIX_SYSTEM(ttyname)(held.fd);
                m_name = path != nullptr ? path : "/dev/tty";
            }
            return error;
        }
    }
    return 0;
}

unsigned char Session::erase_character() const
{
    return m_modes_saved != 0 && m_held[0].keys ? m_held[0].saved.c_cc[VERASE] : 0x7F;
}

void Session::set_restore_bytes(std::string_view bytes)
{
    const int next = m_restore_current == 0 ? 1 : 0;
    auto& copy = m_restore[static_cast<std::size_t>(next)];
    const std::size_t size = std::min(bytes.size(), copy.size());
    std::memcpy(copy.data(), bytes.data(), size);
    m_restore_size[static_cast<std::size_t>(next)] = size;
    // The copy is complete before a handler can see it.
    std::atomic_signal_fence(std::memory_order_release);
    m_restore_current = next;
}

Session::Events Session::take_events()
{
    Events events;
    events.resized = m_resized != 0;
    m_resized = 0;
    events.continued = m_continued != 0;
    m_continued = 0;
    return events;
}

bool Session::retake()
{
    const int saved = m_modes_saved;
    if (saved == 0) {
        return false;
    }
    // Cleared first: a handler from here on gives the terminals back.
    m_given_back = 0;
    for (int index = 0; index < saved; ++index) {
        const HeldTerminal& held = m_held[static_cast<std::size_t>(index)];
        int result = 0;
        while ((result = QUADRIX_SYSTEM(tcsetattr)(held.fd, TCSADRAIN, &held.set)) != 0 && errno == EINTR) {
        }
        if (result != 0) {
            // None half taken: the ones before go back as well.
            sigset_t before;
            const bool blocked = QUADRIX_SYSTEM(sigprocmask)(SIG_BLOCK, &deadly_signals(), &before) == 0;
            if (m_given_back == 0) {
                restore_modes(index);
                m_given_back = 1;
            }
            if (blocked) {
                (void)QUADRIX_SYSTEM(sigprocmask)(SIG_SETMASK, &before, nullptr);
            }
            return false;
        }
    }
    return true;
}

void Session::give_back()
{
    if (m_given_back != 0) {
        return;
    }
    if (m_held_count == 0) {
        m_given_back = 1;  // no terminal: nothing to give back, no race
        return;
    }
    sigset_t before;
    const bool held = QUADRIX_SYSTEM(sigprocmask)(SIG_BLOCK, &deadly_signals(), &before) == 0;
    if (m_given_back == 0) {
        restore_terminal();
        m_given_back = 1;
    }
    if (held) {
        (void)QUADRIX_SYSTEM(sigprocmask)(SIG_SETMASK, &before, nullptr);
    }
}

void Session::give_back_current()
{
    if (Session* session = g_session.load(); session != nullptr) {
        session->give_back();
    }
}

void Session::restore_terminal()
{
    if (m_held_count == 0) {
        return;
    }
    // A run in the background leaves a terminal to the group that owns it
    // now; one that is not the controlling terminal has no owner to ask.
    std::array<bool, 2> ours{};
    const pid_t group = QUADRIX_SYSTEM(getpgrp)();
    for (int index = 0; index < m_held_count; ++index) {
        const pid_t owner = QUADRIX_SYSTEM(tcgetpgrp)(m_held[static_cast<std::size_t>(index)].fd);
        ours[static_cast<std::size_t>(index)] = owner < 0 || owner == group;
    }
    const int current = m_restore_current;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (current >= 0 && m_hung_up == 0 && ours[static_cast<std::size_t>(m_screen_held)]) {
        (void)write_all(m_screen_fd, m_restore[static_cast<std::size_t>(current)].data(),
                        m_restore_size[static_cast<std::size_t>(current)]);
    }
    restore_modes(m_modes_saved, ours.data());
}

void Session::restore_modes(int count, const bool* ours)
{
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int index = count - 1; index >= 0; --index) {
        const HeldTerminal& held = m_held[static_cast<std::size_t>(index)];
        if (ours == nullptr || ours[index]) {
            while (QUADRIX_SYSTEM(tcsetattr)(held.fd, TCSADRAIN, &held.saved) != 0 && errno == EINTR) {
            }
        }
    }
}

}  // namespace quadrix::posix
