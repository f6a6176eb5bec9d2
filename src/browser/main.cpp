// quadrix in a web page: the machine is the page's terminal.

#include "browser/machine.hpp"
#include "runtime/frame.hpp"

int main()
{
    quadrix::browser::Machine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
