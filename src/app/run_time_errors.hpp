#pragma once

// The run-time errors this program raises or shows, one row each. The value
// is the error's message number in the run-time table: 1000h + n for error n.
//
// They live in app/, the lowest layer that raises them (the year entry) or
// shows their texts (its refusals); the frame above maps the faults of the
// machine onto them, and no layer below needs them.

#include <cstdint>

namespace quadrix::app {

enum class RunTimeError : std::uint16_t {
    IllegalFunctionCall = 0x1005,  // 5: a fault of the numeric unit
    Overflow = 0x1006,             // 6: a fault of the numeric unit; a refusal's text
    DivisionByZero = 0x100B,       // 11: a fault of the processor or the numeric unit
    TypeMismatch = 0x100D,         // 13: a refusal's text, never raised
    DeviceFault = 0x1019,          // 25: standard output's device failed (EIO)
    DeviceIoError = 0x1039,        // 57: standard output's device failed otherwise
    InputPastEndOfFile = 0x103E,   // 62: redirected input ended during an entry
    DeviceUnavailable = 0x1044,    // 68: standard output's device is gone
    PermissionDenied = 0x1046,     // 70: standard output's device refused the write
};

constexpr std::uint16_t message_number(RunTimeError error) { return static_cast<std::uint16_t>(error); }

// The prompt the entry shows after every refusal.
inline constexpr std::uint16_t redo_from_start_message = 0x8000;

}  // namespace quadrix::app
