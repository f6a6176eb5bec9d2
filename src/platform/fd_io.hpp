#pragma once

// Whole writes to a descriptor: retried on EINTR, and on EAGAIN after
// waiting for the descriptor, so no byte is lost. Async-signal-safe.

#include <cstddef>

namespace quadrix::platform {

// Gives 0, or the errno of the failure that stopped the write.
int write_all(int fd, const char* data, std::size_t size);

}  // namespace quadrix::platform
