#pragma once

// What the upper layers rely on from the machine, in its own terms: a cell
// screen, a keyboard, the two standard handles, the environment, the numeric
// unit and the end of the process. The terminal platform and the memory
// platform realise it; nothing above this layer knows which one it has.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_screen.hpp"
#include "platform/key.hpp"
#include "platform/numeric_faults.hpp"

namespace quadrix::platform {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    // Waits for the next key press.
    virtual KeyPress read_key() = 0;
    // Whether a key press is waiting, without taking it.
    virtual bool key_waiting() = 0;
    // Discards the keys typed ahead.
    virtual void discard_typed_ahead() = 0;
    // Waits for any key, also one that stands for no character.
    virtual void wait_for_any_key() { (void)read_key(); }
};

// Why a byte could not be handed to the device behind standard output.
enum class DeviceFailure : std::uint8_t {
    IoError,
    Fault,
    PermissionDenied,
    Unavailable,
    NoSpace,  // a full disk: the byte is lost, and the run goes on
};

// A byte that did not reach standard output: why, and the system's error
// number, which tells the user why in the system's words.
struct OutputFailure {
    DeviceFailure failure;
    int error;

    friend constexpr bool operator==(const OutputFailure&, const OutputFailure&) = default;
};

class StandardHandles {
public:
    virtual ~StandardHandles() = default;
    virtual bool input_is_console() const = 0;
    virtual bool output_is_console() const = 0;
    // One byte of standard input; nothing when the input has ended.
    virtual std::optional<std::uint8_t> read_input_byte() = 0;
    // One byte to standard output; nothing when it was handed over.
    virtual std::optional<OutputFailure> write_output_byte(std::uint8_t byte) = 0;
};

class Process {
public:
    virtual ~Process() = default;
    // The environment entries, "NAME=value", in order.
    virtual std::vector<std::string> environment() const = 0;
    // Puts the numeric unit into the program's mode: 64-bit significand,
    // round to nearest, faults raised for invalid operation, denormal
    // operand, division by zero and overflow.
    virtual void set_numeric_mode() = 0;
    // Sends processor and numeric faults to the handler, which ends the run;
    // give_back_faults puts back what was there before.
    virtual void take_over_faults(NumericFaultHandler handler) = 0;
    virtual void give_back_faults() = 0;
    // The short pause before the return prompt waits for its key.
    virtual void pause_briefly() = 0;
    // One line for the user beside the program's output (standard error):
    // what failed under the run, in the system's words. Only the end of the
    // process follows it, so the screen and the terminal are given back
    // first.
    virtual void write_diagnostic(std::string_view line) = 0;
    // Ends the process; the screen and the terminal are given back first.
    [[noreturn]] void exit(int status)
    {
        end_process(status);
        std::abort();  // not reached: no realisation returns
    }

protected:
    virtual void end_process(int status) = 0;
};

// The machine, as one bundle of its parts.
struct Platform {
    CellScreen& screen;
    Keyboard& keyboard;
    StandardHandles& handles;
    Process& process;
};

}  // namespace quadrix::platform
