#pragma once

// Runs the whole program on a memory platform, as the unit tests need it.

#include "memory/memory_platform.hpp"
#include "runtime/frame.hpp"

namespace quadrix::testing {

// Runs the program until it ends or waits for a key the script lacks;
// gives the exit status, or -1 when it is still waiting.
inline int run_frame(platform::MemoryPlatform& machine)
{
    runtime::Frame frame(machine.platform());
    try {
        frame.run();
    } catch (const platform::ProcessExit& exit) {
        return exit.status;
    } catch (const platform::KeyScriptExhausted&) {
        return -1;
    }
    return -2;
}

}  // namespace quadrix::testing
