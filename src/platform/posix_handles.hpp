#pragma once

// Standard input and output as the two standard handles: one byte read, one
// byte written, each by one system call.

#include "platform/platform.hpp"

namespace quadrix::platform {

class PosixHandles final : public StandardHandles {
public:
    PosixHandles();

    bool input_is_console() const override { return m_input_is_console; }
    bool output_is_console() const override { return m_output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<DeviceFailure> write_output_byte(std::uint8_t byte) override;

    // The failure of a write's errno; nothing for a full disk, which loses
    // the byte quietly.
    static std::optional<DeviceFailure> failure_of(int error);

private:
    bool m_input_is_console;
    bool m_output_is_console;
};

}  // namespace quadrix::platform
