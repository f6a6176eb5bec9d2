/*
 * Sends a buffer to a descriptor: write_all makes the first write(2) and passes its result to
 * finish_write, whose loop settles each result before it writes again.
 */
#include "posix/fd_io.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "posix/system_calls.hpp"

namespace quadrix::posix {

int write_all(int fd, const char* data, std::size_t size)
{
    return size == 0 ? 0 : finish_write(fd, data, size, QUADRIX_SYSTEM(write)(fd, data, size));
}

int finish_write(int fd, const char* data, std::size_t size, ssize_t result)
{
    for (;;) {
        if (result >= 0) {
            // A short write moves the start on: 3 of 10 bytes taken leaves 7 to send.
            data += result;
            size -= static_cast<std::size_t>(result);
            if (size == 0) {
                return 0;
            }
        } else {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK) {
                // The result of poll can be ignored, as the next write reports a lasting error.
                pollfd waiting{fd, POLLOUT, 0};
                (void)QUADRIX_SYSTEM(poll)(&waiting, 1, -1);
            } else if (error != EINTR) {
                return error;
            }
        }
        result = QUADRIX_SYSTEM(write)(fd, data, size);
    }
}

}  // namespace quadrix::posix
