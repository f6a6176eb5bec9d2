#pragma once

// The terminal's line discipline: saved at start, set raw for the run, and
// put back from the saved copy on every way out.

namespace quadrix::platform {

// Saves the terminal's settings and makes it raw. False when fd is no terminal.
bool enter_raw_mode(int fd);
// Makes it raw again after a stop; the saved settings stay.
void reapply_raw_mode();
// Puts the saved settings back; async-signal-safe.
void leave_raw_mode();
// The saved erase character (VERASE), the byte that the Backspace key sends.
unsigned char saved_erase_character();

}  // namespace quadrix::platform
