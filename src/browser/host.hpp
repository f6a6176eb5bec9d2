#pragma once

// What the page gives the program: the terminal's bytes both ways, its size,
// the environment, pauses and the end of the run. The page's glue defines
// these in JavaScript, once for a Web Worker that blocks on shared memory
// and once for the page's own thread, where the waits are asynchronous.

#include <cstdint>

extern "C" {

// Waits up to timeout_ms (-1: for ever) for keys' bytes and copies up to
// capacity of them: how many, 0 when the wait ended with none, -1 when a
// resize ended it.
int quadrix_host_read(std::uint8_t* bytes, int capacity, int timeout_ms);
void quadrix_host_write(const char* bytes, int size);
// The terminal's rows and columns now; gives how many resizes came so far.
int quadrix_host_size(int* rows, int* columns);
// The environment as "NAME=value" entries, each ended by a NUL byte: how
// many bytes it takes, of which at most capacity are copied.
int quadrix_host_environment(char* bytes, int capacity);
void quadrix_host_pause(int milliseconds);
// A line for the user beside the screen.
void quadrix_host_diagnostic(const char* bytes, int size);
// The run has ended with this status; the screen stays as it is.
void quadrix_host_end(int status);
}
