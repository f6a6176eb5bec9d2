#pragma once

// The real system calls, for a build of the terminal platform whose
// start-up can be held at one of its steps: QUADRIX_HOLD_AT names it
// (handlers: the handlers are in place, before the terminal's size is
// asked; raw: raw mode has just been set; first-write: before the first
// byte is written). Once there, the program creates the file
// QUADRIX_HOLD_FILE and sleeps for QUADRIX_HOLD_MS milliseconds. With
// QUADRIX_HOLD_BLOCKED, a signal number, it holds that signal back instead
// until a key comes on standard input, then lets it through.

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#define QUADRIX_SYSTEM(call) ::quadrix::held::call

namespace quadrix::held {

using ::_exit;
using ::close;
using ::exit;
using ::fcntl;
using ::fstat;
using ::getpgrp;
using ::isatty;
using ::nanosleep;
using ::open;
using ::poll;
using ::ppoll;
using ::raise;
using ::read;
using ::sigaction;
using ::sigaltstack;
using ::sigprocmask;
using ::tcflush;
using ::tcgetattr;
using ::tcgetpgrp;
using ::ttyname;

// The calls the steps are told by.
int ioctl(int fd, unsigned long request, winsize* size);
int tcsetattr(int fd, int when, const termios* mode);
ssize_t write(int fd, const void* data, std::size_t size);

}  // namespace quadrix::held
