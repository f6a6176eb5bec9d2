// quadrix on a POSIX terminal: when the four seasons of a year begin.

#include <csignal>
#include <span>
#include <string_view>

#include "posix/fd_io.hpp"
#include "posix/machine.hpp"
#include "runtime/frame.hpp"
#include "runtime/options.hpp"

int main(int argc, char** argv)
{
    const std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view information =
        quadrix::runtime::informational_text(arguments.empty() ? arguments : arguments.subspan(1));
    if (!information.empty()) {
        // A closed pipe is a failed write like any other, not a signal.
        std::signal(SIGPIPE, SIG_IGN);
        return quadrix::runtime::write_information(information, quadrix::posix::write_all);
    }
    quadrix::posix::Machine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
