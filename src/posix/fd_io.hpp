#pragma once

// Whole writes to a descriptor: retried on EINTR, and on EAGAIN after
// waiting for the descriptor, so no byte is lost. Async-signal-safe.

#include <cstddef>
#include <sys/types.h>

namespace quadrix::posix {

// Gives 0, or the errno of the failure that stopped the write.
int write_all(int fd, const char* data, std::size_t size);

// The rest of write_all after its first write(2) of the SIZE bytes at DATA
// gave RESULT (errno set when it is -1): for a caller that made that call
// itself.
int finish_write(int fd, const char* data, std::size_t size, ssize_t result);

}  // namespace quadrix::posix
