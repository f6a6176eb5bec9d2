#pragma once

// Deeper and deeper until the stack has no room left: each call keeps a
// frame of its own, and the limit, which the compiler cannot know, is never
// reached.

namespace quadrix::testing {

inline volatile int g_depth_limit = 1 << 30;

[[gnu::noinline]] inline int exhaust_stack(int level)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(level);
    if (level >= g_depth_limit) {
        return frame[0];
    }
    return exhaust_stack(level + 1) + frame[0];
}

}  // namespace quadrix::testing
