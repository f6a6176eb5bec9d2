// Whole writes to the standard handles, for what is written before and
// after the run: the informational options and the diagnostic line.

#include <windows.h>

#include <algorithm>

#include "platform/fd_io.hpp"
#include "windows/system_codes.hpp"

namespace quadrix::platform {

int write_all(int fd, const char* data, std::size_t size)
{
    const HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (size > 0) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
        if (WriteFile(handle, data, chunk, &written, nullptr) == 0) {
            return windows::output_failure_of(GetLastError()).error;
        }
        data += written;
        size -= written;
    }
    return 0;
}

}  // namespace quadrix::platform
