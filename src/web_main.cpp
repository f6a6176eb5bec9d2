// quadrix in a web page: the machine is the page's terminal.

#include "browser/browser_platform.hpp"
#include "runtime/frame.hpp"

int main()
{
    quadrix::platform::BrowserPlatform machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
