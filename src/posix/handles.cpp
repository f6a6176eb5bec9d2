#include "posix/handles.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "posix/event_window.hpp"
#include "posix/fd_io.hpp"
#include "posix/system_calls.hpp"
#include "posix/system_codes.hpp"

namespace quadrix::posix {

void Handles::answer_events() const
{
    if (m_before_io) {
        m_before_io();
    }
}

std::optional<std::uint8_t> Handles::read_input_byte()
{
    for (;;) {
        if (m_before_io) {
            // A continue that came after the look at the events and before
            // a blocking read would leave the screen given back until the
            // next byte: the read starts only once the input is ready.
            const EventWindow window;
            answer_events();
            if (window.wait(0, -1) < 0 && errno == EINTR) {
                continue;  // a signal: its event is answered at the top
            }
        }
        unsigned char byte = 0;
        const ssize_t got = QUADRIX_SYSTEM(read)(0, &byte, 1);
        if (got == 1) {
            return byte;
        }
        if (got == 0) {
            return std::nullopt;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd waiting{0, POLLIN, 0};
            (void)QUADRIX_SYSTEM(poll)(&waiting, 1, -1);
            continue;
        }
        return std::nullopt;  // an input that cannot be read has ended
    }
}

std::optional<platform::OutputFailure> Handles::write_output_byte(std::uint8_t byte)
{
    std::optional<platform::OutputFailure> failure;
    (void)write_output({&byte, 1}, failure);
    return failure;
}

std::size_t Handles::write_output(std::span<const std::uint8_t> bytes, std::optional<platform::OutputFailure>& failure)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        answer_events();
        const char c = static_cast<char>(bytes[i]);
        // One call per byte: the byte is the system's before the next.
        const ssize_t written = QUADRIX_SYSTEM(write)(1, &c, 1);
        if (written == 1) {
            continue;
        }
        if (const int error = finish_write(1, &c, 1, written); error != 0) {
            failure = error != 0 ? std::optional(output_failure_of(error)) : std::nullopt;
            return i + 1;
        }
    }
    return bytes.size();
}

}  // namespace quadrix::posix
