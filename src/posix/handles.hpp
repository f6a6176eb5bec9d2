#pragma once

// Standard input and output as the two standard handles: one byte read, one
// byte written, each by one system call.

#include <functional>

#include "platform/platform.hpp"

namespace quadrix::posix {

class Handles final : public platform::StandardHandles {
public:
    // Whether standard input and output are terminals, as the session
    // found them.
    Handles(bool input_is_console, bool output_is_console)
        : m_input_is_console(input_is_console), m_output_is_console(output_is_console)
    {}

    bool input_is_console() const override { return m_input_is_console; }
    bool output_is_console() const override { return m_output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<platform::OutputFailure> write_output_byte(std::uint8_t byte) override;
    std::size_t write_output(std::span<const std::uint8_t> bytes,
                             std::optional<platform::OutputFailure>& failure) override;

    // Runs before each read and write, and after a signal woke a read: a
    // continue after a stop is answered before the next byte is handled.
    // Without one, no event can come and a read waits in the read itself.
    void before_io(std::function<void()> hook) { m_before_io = std::move(hook); }

private:
    void answer_events() const;

    bool m_input_is_console;
    bool m_output_is_console;
    std::function<void()> m_before_io;
};

}  // namespace quadrix::posix
