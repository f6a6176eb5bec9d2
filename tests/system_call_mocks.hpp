#pragma once

// Stand-ins for the system calls of the terminal's ways in and out, for a
// build of those sources in which QUADRIX_SYSTEM(call) names these. Each
// call takes its next result from a script and records what it was given;
// with an empty script it succeeds as a terminal would.

#include <cstddef>
#include <deque>
#include <string>

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

namespace quadrix::mock {

struct SystemCalls {
    // write: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> write_errors;
    // A successful write takes at most this many bytes.
    std::size_t write_limit = 1 << 20;
    std::string written;
    int write_calls = 0;
    int poll_calls = 0;

    // tcsetattr: each entry fails one call with that errno; 0 lets it through.
    std::deque<int> tcsetattr_errors;
    int tcsetattr_calls = 0;
    termios mode{};  // what tcgetattr gives and a successful tcsetattr sets

    bool terminal = true;  // isatty for 0 and 1
    pid_t foreground_group = 1;
    pid_t own_group = 1;
};

// The script every stand-in follows; tests reset it.
SystemCalls& system_calls();

ssize_t write(int fd, const void* data, std::size_t size);
int poll(pollfd* fds, nfds_t count, int timeout);
int tcgetattr(int fd, termios* mode);
int tcsetattr(int fd, int when, const termios* mode);
int isatty(int fd);
char* ttyname(int fd);
int fstat(int fd, struct stat* status);
pid_t tcgetpgrp(int fd);
pid_t getpgrp();

}  // namespace quadrix::mock
