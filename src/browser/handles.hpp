/*
 * Presents both standard handles as the console, so callers that ask are sent to the screen and
 * keyboard; a byte read gives nothing, a byte written no failure.
 */
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.hpp"

namespace quadrix::browser {

// The page's terminal is both standard handles.
class Handles final : public platform::StandardHandles {
public:
    bool input_is_console() const override { return true; }
    bool output_is_console() const override { return true; }
    std::optional<std::uint8_t> read_input_byte() override { return std::nullopt; }
    std::optional<platform::OutputFailure> write_output_byte(std::uint8_t byte) override;
};

}  // namespace quadrix::browser
