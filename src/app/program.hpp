#pragma once

// What the program's own code runs on: the console, the keyboard and the
// standard handles below it, the frame's services above it, and the numeric
// backend the run chose.

#include "app/services.hpp"
#include "console/console.hpp"
#include "platform/platform.hpp"
#include "seasons/seasons.hpp"

namespace quadrix::app {

struct Program {
    console::Console& console;
    platform::Keyboard& keyboard;
    platform::StandardHandles& handles;
    RunTimeServices& services;
    seasons::NumericBackend backend;
};

}  // namespace quadrix::app
