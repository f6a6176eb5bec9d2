#pragma once

// The terminal's line discipline for the run, as a pure function of the
// mode the terminal had.

#include <termios.h>

namespace quadrix::platform {

// No echo, no line editing, no signals or flow control from keys, no
// output post-processing; a read returns as soon as one byte is there.
termios raw_mode_of(termios settings);

}  // namespace quadrix::platform
