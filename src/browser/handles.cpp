#include "browser/handles.hpp"

#include "browser/host.hpp"

namespace quadrix::browser {

std::optional<platform::OutputFailure> Handles::write_output_byte(std::uint8_t byte)
{
    (void)byte;  // not reached: the page's terminal is the console
    return std::nullopt;
}

}  // namespace quadrix::browser
