#pragma once

// Whole writes to standard output (1) or standard error (2), for what is
// written before and after the run: the informational options and the
// diagnostic line.

#include <cstddef>

namespace quadrix::windows {

// Gives 0, or the errno whose text tells why the write failed.
int write_all(int fd, const char* data, std::size_t size);

}  // namespace quadrix::windows
