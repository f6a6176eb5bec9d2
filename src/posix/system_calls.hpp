#pragma once

// The system calls that the terminal's ways in and out make, behind one
// macro, so that a test build can put its own in their place and make them
// fail as a real device would (EINTR, EAGAIN, EIO), or hold the start-up at
// one of them. Such a build forces its header of stand-ins into every
// source, and that header defines the macro first.

#ifndef QUADRIX_SYSTEM
#define QUADRIX_SYSTEM(call) ::call
#endif
