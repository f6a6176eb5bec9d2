#pragma once

// Stand-ins for the system calls of the terminal platform, for a build of
// its sources that forces this header in, so that QUADRIX_SYSTEM(call)
// names these. Each call takes its
// next result from a script and records what it was given; with an empty
// script it succeeds as a terminal would. Signals follow a small model of
// the kernel's: actions, a mask, pending signals delivered when unblocked,
// handlers run at once; a deadly default action throws Died, an exit throws
// Exited.

#include <array>
#include <csignal>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#define QUADRIX_SYSTEM(call) ::quadrix::mock::call

namespace quadrix::mock {

// The process died of a signal's default action.
struct Died {
    int signal_number;
};
// The process ended by exit or _exit.
struct Exited {
    int status;
};

// One read's result: these bytes, or a failure with this errno.
struct ReadResult {
    std::string bytes;
    int error = 0;
};

struct SystemCalls {
    // write: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> write_errors;
    // A successful write takes at most this many bytes.
    std::size_t write_limit = 1 << 20;
    std::string written;      // every descriptor but standard error
    std::string diagnostics;  // standard error
    int write_calls = 0;
    int poll_calls = 0;

    // tcsetattr: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> tcsetattr_errors;
    int tcsetattr_calls = 0;             // on the first terminal
    int background_tcsetattr_calls = 0;  // of them, while another group owns it
    termios mode{};                      // what tcgetattr gives and a successful tcsetattr sets
    termios mode_at_diagnostic{};        // the mode when standard error was written

    // A second terminal, /dev/pts/8, that is not the controlling one: the
    // descriptors listed are on it; every other one is on the first,
    // /dev/pts/7, the controlling terminal.
    std::vector<int> second_terminal_fds;
    int second_tcsetattr_calls = 0;
    termios second_mode{};
    // The terminal of each tcsetattr in turn: 1 the first, 2 the second.
    std::vector<int> tcsetattr_terminals;

    bool input_terminal = true;   // isatty(0)
    bool output_terminal = true;  // isatty(1)
    int isatty_calls = 0;
    pid_t foreground_group = 1;
    pid_t own_group = 1;
    // After this many nanosleep calls the own group becomes the foreground
    // (-1: never).
    int foreground_after_sleeps = -1;
    int sleep_calls = 0;

    // open: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> open_errors;
    std::vector<std::string> opened;

    // read: each entry is one call's result; an empty script reads nothing
    // (end of file).
    std::deque<ReadResult> reads;
    // A key typed a moment after these bytes are written: it arrives in the
    // next nanosleep, where tcflush can discard it, or else is what the next
    // read gives.
    std::string late_key_after;
    std::string late_key;
    // Typed once its bytes are written, arrived once a sleep has passed,
    // gone once read or discarded.
    enum class LateKey : std::uint8_t { None, Typed, Arrived, Gone };
    LateKey late_key_stage = LateKey::None;
    std::vector<long> sleeps_ns;  // the duration each nanosleep asked for
    // nanosleep: each entry fails one call with that errno, half the time
    // slept; 0 lets it through.
    std::deque<int> nanosleep_errors;
    long slept_ns = 0;                    // what the nanosleep calls slept in all
    std::size_t written_before_read = 0;  // the size of `written` at the last read
    // ppoll: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> ppoll_errors;
    int ppoll_calls = 0;
    int tcflush_calls = 0;
    winsize size{25, 80, 0, 0};

    // Signals.
    std::array<struct sigaction, NSIG> actions{};
    sigset_t blocked{};
    std::vector<int> pending;
    stack_t alternate_stack{};
    // A signal that arrives during the next write or tcsetattr (0: none).
    int signal_in_write = 0;
    int signal_in_tcsetattr = 0;
    // tcsetattr: each entry is a signal that arrives as one call returns,
    // its work done (0: none).
    std::deque<int> signals_after_tcsetattr;
};

// The script every stand-in follows; tests reset it.
SystemCalls& system_calls();
// A signal sent to the process.
void send_signal(int signal_number);

ssize_t write(int fd, const void* data, std::size_t size);
ssize_t read(int fd, void* data, std::size_t size);
int poll(pollfd* fds, nfds_t count, int timeout);
int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask);
int open(const char* path, int flags, mode_t mode = 0);
int fcntl(int fd, int command, int argument = 0);
int close(int fd);
int ioctl(int fd, unsigned long request, winsize* size);
int tcgetattr(int fd, termios* mode);
int tcsetattr(int fd, int when, const termios* mode);
int tcflush(int fd, int queue);
int isatty(int fd);
char* ttyname(int fd);
int fstat(int fd, struct stat* status);
pid_t tcgetpgrp(int fd);
pid_t getpgrp();
int sigaction(int signal_number, const struct sigaction* action, struct sigaction* previous);
int sigprocmask(int how, const sigset_t* set, sigset_t* previous);
int sigaltstack(const stack_t* stack, stack_t* previous);
int raise(int signal_number);
int nanosleep(const timespec* duration, timespec* left);
[[noreturn]] void exit(int status);
[[noreturn]] void _exit(int status);  // NOLINT(bugprone-reserved-identifier,readability-identifier-naming)

}  // namespace quadrix::mock
