/*
 * Loops over WriteFile until the whole buffer is out, since one call may take fewer bytes than it
 * was given.
 */
#include "windows/fd_io.hpp"

#include <windows.h>

#include <algorithm>

#include "windows/system_codes.hpp"

namespace quadrix::windows {

int write_all(int fd, const char* data, std::size_t size)
{
    const HANDLE handle = GetStdHandle(fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    while (size > 0) {
        DWORD written = 0;
        // At most 1 MiB a call, so the cast to DWORD cannot cut a longer size.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 20));
        if (WriteFile(handle, data, chunk, &written, nullptr) == 0) {
            return output_failure_of(GetLastError()).error;
        }
        data += written;
        size -= written;
    }
    return 0;
}

}  // namespace quadrix::windows
