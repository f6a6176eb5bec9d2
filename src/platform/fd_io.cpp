/*
 * Loops until the whole buffer has gone out, stepping past whatever part each call took; an empty
 * buffer makes no call.
 */
#include "platform/fd_io.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/system_calls.hpp"

namespace quadrix::platform {

int write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = QUADRIX_SYSTEM(write)(fd, data, size);
        if (written >= 0) {
            data += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // The result is ignored: a failed wait just leads back to write, which reports any
            // lasting error.
            pollfd waiting{fd, POLLOUT, 0};
            (void)QUADRIX_SYSTEM(poll)(&waiting, 1, -1);
            continue;
        }
        return error;
    }
    return 0;
}

}  // namespace quadrix::platform
