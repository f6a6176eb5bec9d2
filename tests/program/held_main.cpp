// The program with its start-up held at one step, for tests that signal it
// at a fixed moment. QUADRIX_HOLD_AT names the step (handlers, raw,
// first-write); once there, the program creates the file QUADRIX_HOLD_FILE
// and sleeps for QUADRIX_HOLD_MS milliseconds. With QUADRIX_HOLD_BLOCKED, a
// signal number, it holds that signal back instead until a key comes on
// standard input, then lets it through. Only tests build it.

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <unistd.h>

#include "posix/machine.hpp"
#include "runtime/frame.hpp"

namespace {

using quadrix::posix::StartStep;

std::string_view name_of(StartStep step)
{
    switch (step) {
    case StartStep::HandlersInstalled:
        return "handlers";
    case StartStep::RawModeOn:
        return "raw";
    case StartStep::FirstWrite:
        return "first-write";
    }
    return "";
}

// Until a byte is there to read, which stays unread.
void wait_for_a_key()
{
    pollfd keys{0, POLLIN, 0};
    while (poll(&keys, 1, -1) < 0) {
    }
}

void hold(StartStep step)
{
    const char* at = std::getenv("QUADRIX_HOLD_AT");
    if (at == nullptr || name_of(step) != at) {
        return;
    }
    const char* blocked = std::getenv("QUADRIX_HOLD_BLOCKED");
    sigset_t before;
    sigemptyset(&before);
    if (blocked != nullptr) {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, std::atoi(blocked));
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    if (const char* file = std::getenv("QUADRIX_HOLD_FILE")) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (blocked != nullptr) {
        wait_for_a_key();
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    const char* ms = std::getenv("QUADRIX_HOLD_MS");
    const long total = ms != nullptr ? std::atol(ms) : 1000;
    timespec left{total / 1000, (total % 1000) * 1'000'000};
    // A signal that the program survives (a resize) does not cut the hold short.
    while (nanosleep(&left, &left) != 0) {
    }
}

}  // namespace

int main()
{
    quadrix::posix::Session::set_start_hook(hold);
    quadrix::posix::Machine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
