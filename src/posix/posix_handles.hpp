#pragma once

// Standard input and output as the two standard handles: one byte read, one
// byte written, each by one system call.

#include <functional>

#include "platform/platform.hpp"

namespace quadrix::platform {

class PosixHandles final : public StandardHandles {
public:
    // Whether standard input and output are terminals, as the session
    // found them.
    PosixHandles(bool input_is_console, bool output_is_console)
        : m_input_is_console(input_is_console), m_output_is_console(output_is_console)
    {}

    bool input_is_console() const override { return m_input_is_console; }
    bool output_is_console() const override { return m_output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<OutputFailure> write_output_byte(std::uint8_t byte) override;
    std::size_t write_output(std::span<const std::uint8_t> bytes, std::optional<OutputFailure>& failure) override;

    // Runs before each read and write, and after a signal woke a read: a
    // continue after a stop is answered before the next byte is handled.
    // Without one, no event can come and a read waits in the read itself.
    void before_io(std::function<void()> hook) { m_before_io = std::move(hook); }

    // The failure of a write's errno; nothing for 0, a write that went.
    static std::optional<OutputFailure> failure_of(int error);

private:
    void answer_events() const;

    bool m_input_is_console;
    bool m_output_is_console;
    std::function<void()> m_before_io;
};

}  // namespace quadrix::platform
