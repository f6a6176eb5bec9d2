// The program built again over system calls that can hold its start-up
// (held_calls.hpp), for tests that signal it at a fixed moment. Only tests
// build it.

#include "posix/machine.hpp"
#include "runtime/frame.hpp"

int main()
{
    quadrix::posix::Machine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
