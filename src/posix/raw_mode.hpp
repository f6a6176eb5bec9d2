#pragma once

// The line disciplines of the run, as pure functions of the mode a terminal
// had.

#include <termios.h>

namespace quadrix::posix {

// For the terminal the keys are read from: no echo, no line editing, no
// signals or flow control from keys, no output post-processing; a read
// returns as soon as one byte is there.
termios raw_mode_of(termios settings);

// For a terminal that shows the screen and whose keys are not read: no echo
// and no output post-processing; its signal keys, flow control and line
// editing stay as its user set them.
termios screen_mode_of(termios settings);

}  // namespace quadrix::posix
