/*
 * Reads and writes single bytes on descriptors 0 and 1 and turns errno values into the few
 * failures a caller can receive. Both directions first run the m_before_io hook when one is set,
 * ahead of a call that may block. Whether each descriptor is a terminal is asked once, at
 * construction.
 */
#include "platform/posix_handles.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "platform/fd_io.hpp"

namespace quadrix::platform {

PosixHandles::PosixHandles() : m_input_is_console(isatty(0) == 1), m_output_is_console(isatty(1) == 1) {}

void PosixHandles::answer_events() const
{
    if (m_before_io) {
        m_before_io();
    }
}

std::optional<std::uint8_t> PosixHandles::read_input_byte()
{
    for (;;) {
        answer_events();
        unsigned char byte = 0;
        const ssize_t got = ::read(0, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got == 0) {
            return std::nullopt;
        }
        // Going round again runs the hook before the next read, so it can respond to the signal.
        if (errno == EINTR) {
            continue;
        }
        // On a non-blocking input, poll sleeps until something arrives instead of spinning; its
        // result is unused because the read is tried again anyway.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting{0, POLLIN, 0};
            (void)::poll(&waiting, 1, -1);
            continue;
        }
        return std::nullopt;  // an input that cannot be read has ended
    }
}

std::optional<DeviceFailure> PosixHandles::failure_of(int error)
{
    switch (error) {
    case 0:
    case ENOSPC:
    case EDQUOT:
        return std::nullopt;
    case EIO:
        return DeviceFailure::Fault;
    case EACCES:
    case EPERM:
    case EROFS:
        return DeviceFailure::PermissionDenied;
    case ENXIO:
    case ENODEV:
        return DeviceFailure::Unavailable;
    default:
        return DeviceFailure::IoError;
    }
}

std::optional<DeviceFailure> PosixHandles::write_output_byte(std::uint8_t byte)
{
    answer_events();
    const char c = static_cast<char>(byte);
    return failure_of(write_all(1, &c, 1));
}

}  // namespace quadrix::platform
