#pragma once

// The standard handles over ReadFile and WriteFile.

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace quadrix::windows {

// Standard input and output as Win32 handles, one byte a call, every byte
// unchanged (the C library's text mode would drop CR before LF, stop at
// 1Ah and write LF as CR LF).
class Handles final : public platform::StandardHandles {
public:
    Handles(bool input_is_console, bool output_is_console);

    bool input_is_console() const override { return m_input_is_console; }
    bool output_is_console() const override { return m_output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<platform::OutputFailure> write_output_byte(std::uint8_t byte) override;

private:
    bool m_input_is_console;
    bool m_output_is_console;
};

}  // namespace quadrix::windows
