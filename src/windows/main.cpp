// quadrix in the Windows console: when the four seasons of a year begin.

#include <span>
#include <string_view>

#include "runtime/frame.hpp"
#include "runtime/options.hpp"
#include "windows/fd_io.hpp"
#include "windows/machine.hpp"

int main(int argc, char** argv)
{
    const std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view information =
        quadrix::runtime::informational_text(arguments.empty() ? arguments : arguments.subspan(1));
    if (!information.empty()) {
        return quadrix::runtime::write_information(information, quadrix::windows::write_all);
    }
    quadrix::windows::Machine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
