#include "system_call_mocks.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>

namespace quadrix::mock {

SystemCalls& system_calls()
{
    static SystemCalls calls;
    return calls;
}

namespace {

// Takes the next scripted errno; 0 when the call goes through.
int next_error(std::deque<int>& script)
{
    if (script.empty()) {
        return 0;
    }
    const int error = script.front();
    script.pop_front();
    return error;
}

bool on_second_terminal(int fd)
{
    const auto& fds = system_calls().second_terminal_fds;
    return std::find(fds.begin(), fds.end(), fd) != fds.end();
}

bool ends_the_process(int signal_number)
{
    switch (signal_number) {
    case SIGCHLD:
    case SIGCONT:
    case SIGWINCH:
    case SIGURG:
    case SIGTSTP:  // a stop, continued at once
    case SIGTTIN:
    case SIGTTOU:
        return false;
    default:
        return true;
    }
}

void deliver(int signal_number);

void deliver_pending()
{
    // Not while a death or an exit is on its way out.
    if (std::uncaught_exceptions() > 0) {
        return;
    }
    auto& calls = system_calls();
    for (std::size_t i = 0; i < calls.pending.size();) {
        const int signal_number = calls.pending[i];
        if (sigismember(&calls.blocked, signal_number) == 1) {
            ++i;
            continue;
        }
        calls.pending.erase(calls.pending.begin() + static_cast<std::ptrdiff_t>(i));
        deliver(signal_number);
        i = 0;
    }
}

void deliver(int signal_number)
{
    auto& calls = system_calls();
    if (sigismember(&calls.blocked, signal_number) == 1) {
        if (std::find(calls.pending.begin(), calls.pending.end(), signal_number) == calls.pending.end()) {
            calls.pending.push_back(signal_number);
        }
        return;
    }
    const struct sigaction action = calls.actions[static_cast<std::size_t>(signal_number)];
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN) {
        return;
    }
    if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL) {
        if (ends_the_process(signal_number)) {
            throw Died{signal_number};
        }
        return;
    }
    const sigset_t before = calls.blocked;
    for (int other = 1; other < NSIG; ++other) {
        if (sigismember(&action.sa_mask, other) == 1) {
            sigaddset(&calls.blocked, other);
        }
    }
    if ((action.sa_flags & SA_NODEFER) == 0) {
        sigaddset(&calls.blocked, signal_number);
    }
    if ((action.sa_flags & SA_RESETHAND) != 0) {
        calls.actions[static_cast<std::size_t>(signal_number)] = {};
    }
    if ((action.sa_flags & SA_SIGINFO) != 0) {
        siginfo_t info{};
        info.si_signo = signal_number;
        info.si_code = SI_TKILL;
        action.sa_sigaction(signal_number, &info, nullptr);
    } else {
        action.sa_handler(signal_number);
    }
    calls.blocked = before;
    deliver_pending();
}

void signal_if_due(int& due)
{
    if (due != 0) {
        const int signal_number = due;
        due = 0;
        deliver(signal_number);
    }
}

}  // namespace

void send_signal(int signal_number) { deliver(signal_number); }

ssize_t write(int fd, const void* data, std::size_t size)
{
    auto& calls = system_calls();
    signal_if_due(calls.signal_in_write);
    ++calls.write_calls;
    if (const int error = next_error(calls.write_errors); error != 0) {
        errno = error;
        return -1;
    }
    const std::size_t taken = std::min(size, calls.write_limit);
    if (fd == 2) {
        calls.diagnostics.append(static_cast<const char*>(data), taken);
        calls.mode_at_diagnostic = calls.mode;
    } else {
        calls.written.append(static_cast<const char*>(data), taken);
        if (!calls.late_key_after.empty() && calls.written.find(calls.late_key_after) != std::string::npos) {
            calls.late_key_after.clear();
            calls.late_key_stage = SystemCalls::LateKey::Typed;
        }
    }
    return static_cast<ssize_t>(taken);
}

ssize_t read(int, void* data, std::size_t size)
{
    auto& calls = system_calls();
    calls.written_before_read = calls.written.size();
    if (calls.late_key_stage == SystemCalls::LateKey::Typed || calls.late_key_stage == SystemCalls::LateKey::Arrived) {
        calls.late_key_stage = SystemCalls::LateKey::Gone;
        calls.reads.push_front({calls.late_key});
    }
    if (calls.reads.empty()) {
        return 0;
    }
    ReadResult& next = calls.reads.front();
    if (next.error != 0) {
        errno = next.error;
        calls.reads.pop_front();
        return -1;
    }
    const std::size_t taken = std::min(size, next.bytes.size());
    std::memcpy(data, next.bytes.data(), taken);
    next.bytes.erase(0, taken);
    if (next.bytes.empty()) {
        calls.reads.pop_front();
    }
    return static_cast<ssize_t>(taken);
}

int poll(pollfd* fds, nfds_t count, int)
{
    ++system_calls().poll_calls;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = fds[i].events;
    }
    return static_cast<int>(count);
}

int ppoll(pollfd* fds, nfds_t count, const timespec*, const sigset_t* mask)
{
    auto& calls = system_calls();
    ++calls.ppoll_calls;
    if (const int error = next_error(calls.ppoll_errors); error != 0) {
        errno = error;
        return -1;
    }
    // For the length of the wait the mask is the one given: a signal held
    // back until now is delivered and interrupts it.
    if (mask != nullptr) {
        const std::size_t waiting = calls.pending.size();
        const sigset_t before = calls.blocked;
        calls.blocked = *mask;
        deliver_pending();
        calls.blocked = before;
        if (calls.pending.size() < waiting) {
            errno = EINTR;
            return -1;
        }
    }
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = fds[i].events;
    }
    return static_cast<int>(count);
}

int open(const char* path, int, mode_t)
{
    auto& calls = system_calls();
    if (const int error = next_error(calls.open_errors); error != 0) {
        errno = error;
        return -1;
    }
    calls.opened.emplace_back(path);
    return 4;
}

int fcntl(int fd, int command, int argument)
{
    if (command == F_DUPFD_CLOEXEC) {
        return std::max(fd, argument) + 1;
    }
    return 0;
}

int close(int) { return 0; }

int ioctl(int, unsigned long, winsize* size)
{
    *size = system_calls().size;
    return 0;
}

int tcgetattr(int fd, termios* mode)
{
    *mode = on_second_terminal(fd) ? system_calls().second_mode : system_calls().mode;
    return 0;
}

int tcsetattr(int fd, int, const termios* mode)
{
    auto& calls = system_calls();
    signal_if_due(calls.signal_in_tcsetattr);
    const bool second = on_second_terminal(fd);
    ++(second ? calls.second_tcsetattr_calls : calls.tcsetattr_calls);
    calls.tcsetattr_terminals.push_back(second ? 2 : 1);
    if (!second && calls.foreground_group != calls.own_group) {
        ++calls.background_tcsetattr_calls;
    }
    if (const int error = next_error(calls.tcsetattr_errors); error != 0) {
        errno = error;
        return -1;
    }
    (second ? calls.second_mode : calls.mode) = *mode;
    if (!calls.signals_after_tcsetattr.empty()) {
        int due = calls.signals_after_tcsetattr.front();
        calls.signals_after_tcsetattr.pop_front();
        signal_if_due(due);
    }
    return 0;
}

int tcflush(int, int queue)
{
    auto& calls = system_calls();
    ++calls.tcflush_calls;
    if (queue == TCIFLUSH && calls.late_key_stage == SystemCalls::LateKey::Arrived) {
        calls.late_key_stage = SystemCalls::LateKey::Gone;
    }
    return 0;
}

int isatty(int fd)
{
    auto& calls = system_calls();
    ++calls.isatty_calls;
    return (fd == 0 && calls.input_terminal) || (fd == 1 && calls.output_terminal) ? 1 : 0;
}

char* ttyname(int fd)
{
    static char first[] = "/dev/pts/7";
    static char second[] = "/dev/pts/8";
    return on_second_terminal(fd) ? second : first;
}

int fstat(int fd, struct stat* status)
{
    *status = {};
    status->st_rdev = on_second_terminal(fd) ? 0x8808 : 0x8807;
    return 0;
}

pid_t tcgetpgrp(int fd)
{
    if (on_second_terminal(fd)) {
        errno = ENOTTY;  // not the controlling terminal
        return -1;
    }
    return system_calls().foreground_group;
}

pid_t getpgrp() { return system_calls().own_group; }

int sigaction(int signal_number, const struct sigaction* action, struct sigaction* previous)
{
    auto& slot = system_calls().actions[static_cast<std::size_t>(signal_number)];
    if (previous != nullptr) {
        *previous = slot;
    }
    if (action != nullptr) {
        slot = *action;
    }
    return 0;
}

int sigprocmask(int how, const sigset_t* set, sigset_t* previous)
{
    auto& calls = system_calls();
    if (previous != nullptr) {
        *previous = calls.blocked;
    }
    if (set != nullptr) {
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            const bool in_set = sigismember(set, signal_number) == 1;
            if (how == SIG_SETMASK || (how == SIG_BLOCK && in_set)) {
                if (in_set) {
                    sigaddset(&calls.blocked, signal_number);
                } else if (how == SIG_SETMASK) {
                    sigdelset(&calls.blocked, signal_number);
                }
            } else if (how == SIG_UNBLOCK && in_set) {
                sigdelset(&calls.blocked, signal_number);
            }
        }
        deliver_pending();
    }
    return 0;
}

int sigaltstack(const stack_t* stack, stack_t* previous)
{
    auto& calls = system_calls();
    if (previous != nullptr) {
        *previous = calls.alternate_stack;
    }
    if (stack != nullptr) {
        calls.alternate_stack = *stack;
    }
    return 0;
}

int raise(int signal_number)
{
    deliver(signal_number);
    return 0;
}

int nanosleep(const timespec* duration, timespec* left)
{
    auto& calls = system_calls();
    const long asked = duration->tv_sec * 1'000'000'000L + duration->tv_nsec;
    calls.sleeps_ns.push_back(asked);
    if (const int error = next_error(calls.nanosleep_errors); error != 0) {
        calls.slept_ns += asked / 2;
        if (left != nullptr) {
            *left = {(asked - asked / 2) / 1'000'000'000L, (asked - asked / 2) % 1'000'000'000L};
        }
        errno = error;
        return -1;
    }
    calls.slept_ns += asked;
    if (calls.late_key_stage == SystemCalls::LateKey::Typed) {
        calls.late_key_stage = SystemCalls::LateKey::Arrived;
    }
    if (++calls.sleep_calls == calls.foreground_after_sleeps) {
        calls.foreground_group = calls.own_group;
    }
    return 0;
}

void exit(int status) { throw Exited{status}; }

void _exit(int status) { throw Exited{status}; }  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)

}  // namespace quadrix::mock
