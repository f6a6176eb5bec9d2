#pragma once

// The terminal for the length of the run, and its return on every way out:
// a normal end, a fatal signal (restore, then die of it), a stop (restore,
// and raw mode and the screen come back on SIGCONT).

namespace quadrix::platform {

class TerminalRenderer;

// Installs the handlers. fd is the terminal, or -1 when there is none.
void install_session_handlers(int fd, TerminalRenderer* renderer);
// Gives the terminal back; safe to call more than once.
void end_terminal_session();
// Signals that arrived and still need work outside the handler: a resize or
// a continue after a stop. Clears them.
struct SessionEvents {
    bool resized = false;
    bool continued = false;
};
SessionEvents take_session_events();

}  // namespace quadrix::platform
