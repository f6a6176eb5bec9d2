#pragma once

// The system calls that the terminal's ways in and out make, behind one
// macro, so that a test build can put its own in their place and make them
// fail as a real device would (EINTR, EAGAIN, EIO).

#ifdef QUADRIX_MOCK_SYSTEM_CALLS
#include "system_call_mocks.hpp"  // on the test's include path
#define QUADRIX_SYSTEM(call) ::quadrix::mock::call
#else
#define QUADRIX_SYSTEM(call) ::call
#endif
