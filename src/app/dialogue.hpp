#pragma once

#include "app/program.hpp"

namespace quadrix::app {

// The main flow: banner, the year until it lies in 1000..3000, the report of
// its four seasons, the closing lines, the end of the run.
[[noreturn]] void RunDialogue(Program& program);

}  // namespace quadrix::app
