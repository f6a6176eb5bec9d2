// quadrix: when the four seasons of a year begin.

#include "platform/terminal_platform.hpp"
#include "runtime/frame.hpp"

int main()
{
    // Arguments are ignored: the program takes none.
    quadrix::platform::TerminalPlatform machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
