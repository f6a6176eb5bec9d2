#include "held_calls.hpp"

#include <string_view>

namespace quadrix::held {

namespace {

// Until a byte is there to read, which stays unread.
void wait_for_a_key()
{
    pollfd keys{0, POLLIN, 0};
    while (::poll(&keys, 1, -1) < 0) {
    }
}

// Holds the start-up if it is at STEP, once.
void hold(std::string_view step)
{
    static bool held = false;
    const char* at = std::getenv("QUADRIX_HOLD_AT");
    if (held || at == nullptr || step != at) {
        return;
    }
    held = true;
    const char* blocked = std::getenv("QUADRIX_HOLD_BLOCKED");
    sigset_t before;
    sigemptyset(&before);
    if (blocked != nullptr) {
        sigset_t holding;
        sigemptyset(&holding);
        sigaddset(&holding, std::atoi(blocked));
        ::sigprocmask(SIG_BLOCK, &holding, &before);
    }
    if (const char* file = std::getenv("QUADRIX_HOLD_FILE")) {
        const int fd = ::open(file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (blocked != nullptr) {
        wait_for_a_key();
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    const char* ms = std::getenv("QUADRIX_HOLD_MS");
    const long total = ms != nullptr ? std::atol(ms) : 1000;
    timespec left{total / 1000, (total % 1000) * 1'000'000};
    // A signal that the program survives (a resize) does not cut the hold short.
    while (::nanosleep(&left, &left) != 0) {
    }
}

}  // namespace

int ioctl(int fd, unsigned long request, winsize* size)
{
    if (request == TIOCGWINSZ) {
        hold("handlers");
    }
    return ::ioctl(fd, request, size);
}

int tcsetattr(int fd, int when, const termios* mode)
{
    const int result = ::tcsetattr(fd, when, mode);
    if (result == 0) {
        hold("raw");
    }
    return result;
}

ssize_t write(int fd, const void* data, std::size_t size)
{
    hold("first-write");
    return ::write(fd, data, size);
}

}  // namespace quadrix::held
