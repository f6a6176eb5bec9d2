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
//   give-back, then raise(3) of the same signal, whose handler the kernel
//   has reset to the default on entry (SA_RESETHAND) and which is not
//   blocked (SA_NODEFER), so the process ends of it; _exit(2) should it
//   come back.
// - SIGTSTP: give-back; sigaction(2) to the default, sigprocmask(2) to
//   unblock it and raise(3) to stop; once continued, sigaction(2) puts the
//   handler back and the continue flag is set.
// - SIGCONT, SIGWINCH: set the continue or the resize flag.
//
// Give-back, once: tcgetpgrp(3) and getpgrp(2) (a run in the background
// leaves the terminal to its owner), write(2) of the restore bytes, with
// poll(2) on EAGAIN, then tcsetattr(3) of the saved mode.
//
// SIGFPE and SIGSEGV are taken over by the numeric fault handler while the
// run-time frame runs (numeric_faults.cpp); what is not its own comes back
// here. A signal ignored at start stays ignored. Without a terminal there is
// nothing to give back, and none of these handlers is installed.

#include "platform/terminal_session.hpp"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd_io.hpp"
#include "platform/raw_mode.hpp"
#include "platform/system_calls.hpp"

namespace quadrix::platform {

namespace {

TerminalSession* g_session = nullptr;
TerminalSession::StartHook g_start_hook = nullptr;

constexpr int fatal_signals[] = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSYS,  SIGTRAP,
                                 SIGSTKFLT, SIGABRT, SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,  SIGIO};

// The handlers' own stack: one that has overflowed cannot run them.
alignas(16) char g_alternate_stack[256 * 1024];

bool ignored_at_start(int signal_number)
{
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void install(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags | SA_ONSTACK;
    (void)sigaction(signal_number, &action, nullptr);
}

// A descriptor of our own, away from the standard handles.
int open_at_three_or_above(const char* path)
{
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && fd < 3) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        ::close(fd);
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
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
            if (held >= 0 && held != fd) {
                ::close(held);
            }
        }
    }
}

}  // namespace

struct SessionSignals {
    static void on_fatal(int signal_number)
    {
        if (g_session != nullptr) {
            g_session->give_back();
        }
        (void)raise(signal_number);
        _exit(128 + signal_number);
    }

    static void on_stop(int signal_number)
    {
        const int saved_errno = errno;
        if (g_session != nullptr) {
            g_session->give_back();
        }
        install(signal_number, SIG_DFL, 0);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, signal_number);
        (void)sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        (void)raise(signal_number);
        // Continued, or a stop the kernel discarded (an orphaned group):
        // either way the main flow takes the terminal again.
        install(signal_number, on_stop, 0);
        if (g_session != nullptr) {
            g_session->m_continued = 1;
        }
        errno = saved_errno;
    }

    static void on_continue(int)
    {
        if (g_session != nullptr) {
            g_session->m_continued = 1;
        }
    }

    static void on_resize(int)
    {
        if (g_session != nullptr) {
            g_session->m_resized = 1;
        }
    }
};

TerminalSession::TerminalSession()
{
    hold_closed_standard_handles();
    choose_terminal();
    install_handlers();
    at_step(StartStep::HandlersInstalled);
}

TerminalSession::~TerminalSession()
{
    give_back();
    if (g_session == this) {
        g_session = nullptr;
    }
    if (m_own_fd >= 0) {
        ::close(m_own_fd);
    }
}

// Keys come from standard input when it is a terminal, otherwise from the
// controlling terminal opened read-write; screen bytes go to standard
// output when it is that terminal, otherwise to the one the session opened.
void TerminalSession::choose_terminal()
{
    const bool input_terminal = QUADRIX_SYSTEM(isatty)(0) == 1;
    const bool output_terminal = QUADRIX_SYSTEM(isatty)(1) == 1;
    if (!input_terminal && !output_terminal) {
        return;
    }
    if (input_terminal) {
        m_key_fd = 0;
    } else {
        m_own_fd = open_at_three_or_above("/dev/tty");
        m_key_fd = m_own_fd;
    }
    if (output_terminal && (m_key_fd < 0 || same_terminal(1, m_key_fd))) {
        m_screen_fd = 1;
    } else if (m_own_fd >= 0) {
        m_screen_fd = m_own_fd;
    } else {
        // Keys from standard input, which may be open for reading only.
        const char* path = QUADRIX_SYSTEM(ttyname)(0);
        m_own_fd = path != nullptr ? open_at_three_or_above(path) : -1;
        m_screen_fd = m_own_fd >= 0 ? m_own_fd : 0;
    }
    const char* path = QUADRIX_SYSTEM(ttyname)(mode_fd());
    m_name = path != nullptr ? path : "/dev/tty";
}

void TerminalSession::install_handlers()
{
    g_session = this;
    stack_t stack{};
    stack.ss_sp = g_alternate_stack;
    stack.ss_size = sizeof g_alternate_stack;
    (void)sigaltstack(&stack, nullptr);

    // A closed pipe is a failed write, reported as such, not a death.
    install(SIGPIPE, SIG_IGN, 0);
    if (!has_terminal()) {
        return;  // nothing to give back: the default actions do as well
    }
    const auto install_fatal = [](int signal_number) {
        if (!ignored_at_start(signal_number)) {
            install(signal_number, SessionSignals::on_fatal, SA_RESETHAND | SA_NODEFER);
        }
    };
    for (int signal_number : fatal_signals) {
        install_fatal(signal_number);
    }
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        install_fatal(signal_number);
    }
    if (!ignored_at_start(SIGTSTP)) {
        install(SIGTSTP, SessionSignals::on_stop, 0);
    }
    // No SA_RESTART: a waiting read wakes up to redraw.
    install(SIGCONT, SessionSignals::on_continue, 0);
    install(SIGWINCH, SessionSignals::on_resize, 0);
}

int TerminalSession::enter_raw_mode()
{
    const int fd = mode_fd();
    if (fd < 0) {
        return ENOTTY;
    }
    if (QUADRIX_SYSTEM(tcgetattr)(fd, &m_saved) != 0) {
        return errno;
    }
    m_raw = raw_mode_of(m_saved);
    int result = 0;
    while ((result = QUADRIX_SYSTEM(tcsetattr)(fd, TCSADRAIN, &m_raw)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        return errno;
    }
    m_mode_saved = 1;
    return 0;
}

unsigned char TerminalSession::erase_character() const { return m_mode_saved != 0 ? m_saved.c_cc[VERASE] : 0x7F; }

void TerminalSession::set_restore_bytes(std::string_view bytes)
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

TerminalSession::Events TerminalSession::take_events()
{
    Events events;
    events.resized = m_resized != 0;
    m_resized = 0;
    events.continued = m_continued != 0;
    m_continued = 0;
    return events;
}

bool TerminalSession::retake()
{
    if (m_mode_saved == 0) {
        return false;
    }
    // Cleared first: a handler from here on gives the terminal back.
    m_given_back = 0;
    int result = 0;
    while ((result = QUADRIX_SYSTEM(tcsetattr)(mode_fd(), TCSADRAIN, &m_raw)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        m_given_back = 1;
        return false;
    }
    return true;
}

void TerminalSession::give_back()
{
    if (m_given_back != 0) {
        return;
    }
    m_given_back = 1;
    const int fd = mode_fd();
    if (fd < 0) {
        return;
    }
    const pid_t owner = QUADRIX_SYSTEM(tcgetpgrp)(fd);
    if (owner >= 0 && owner != QUADRIX_SYSTEM(getpgrp)()) {
        return;  // in the background: the terminal is its owner's now
    }
    const int current = m_restore_current;
    std::atomic_signal_fence(std::memory_order_acquire);
    if (current >= 0 && m_hung_up == 0) {
        (void)write_all(m_screen_fd, m_restore[static_cast<std::size_t>(current)].data(),
                        m_restore_size[static_cast<std::size_t>(current)]);
    }
    if (m_mode_saved != 0) {
        while (QUADRIX_SYSTEM(tcsetattr)(fd, TCSADRAIN, &m_saved) != 0 && errno == EINTR) {
        }
    }
}

void TerminalSession::set_start_hook(StartHook hook) { g_start_hook = hook; }

void TerminalSession::at_step(StartStep step) const
{
    if (g_start_hook != nullptr) {
        g_start_hook(step);
    }
}

}  // namespace quadrix::platform
