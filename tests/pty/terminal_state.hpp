#pragma once

// What a test asks of the terminal and of the process beside the screen:
// whether two terminal modes are the same, and whether a process is stopped.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/types.h>
#include <termios.h>

namespace quadrix::testing {

// The flags and the control characters: what a program changes and a user
// notices (the speeds and the line discipline are left alone by all).
inline bool same_termios(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The state letter of /proc/PID/stat ('T' while stopped); '?' when the
// process is gone.
inline char process_state(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the state follows the last ')'.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

}  // namespace quadrix::testing
