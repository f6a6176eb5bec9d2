#pragma once

// What the upper layers rely on from the machine, in its own terms: a cell
// screen, a keyboard, the two standard handles, the environment, the numeric
// unit, a timer and the process with its end. Each machine and the memory
// platform realise it; nothing above this layer knows which one it has.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cell_screen.hpp"
#include "platform/key.hpp"
#include "platform/numeric_fault.hpp"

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
    // The bytes to standard output, each handed over before the next, up to
    // the first that is not: gives how many were tried, that one included,
    // and sets FAILURE for it.
    virtual std::size_t write_output(std::span<const std::uint8_t> bytes, std::optional<OutputFailure>& failure)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if ((failure = write_output_byte(bytes[i]))) {
                return i + 1;
            }
        }
        return bytes.size();
    }
};

// The frame's answers to what the machine cannot go on from. The machine
// reports; the frame ends the run, and none of these returns.
class MachineFailures {
public:
    virtual ~MachineFailures() = default;
    // The terminal cannot be used: it refused raw mode, or its keys cannot
    // be read. NAME is the terminal's, ERROR the errno.
    [[noreturn]] void report_terminal_failed(std::string_view name, int error)
    {
        terminal_failed(name, error);
        std::abort();  // not reached: no realisation returns
    }
    // The terminal has hung up: nothing can be read or shown any more.
    [[noreturn]] void report_terminal_hung_up()
    {
        terminal_hung_up();
        std::abort();  // not reached
    }

protected:
    virtual void terminal_failed(std::string_view name, int error) = 0;
    virtual void terminal_hung_up() = 0;
};

// What kept the machine from starting: what is named (the terminal, a
// setting), and why: the errno, or without one the reason in our words.
struct StartFailure {
    std::string name;
    int error = 0;
    std::string_view reason = {};
};

// The environment the program was started with.
class Environment {
public:
    virtual ~Environment() = default;
    // The entries, "NAME=value", in order.
    virtual std::vector<std::string> entries() const = 0;
};

// The numeric unit: its mode and its faults.
class NumericUnit {
public:
    virtual ~NumericUnit() = default;
    // Puts the unit into the program's mode: 64-bit significand, round to
    // nearest, faults raised for invalid operation, denormal operand,
    // division by zero and overflow.
    virtual void set_numeric_mode() = 0;
    // Sends processor and numeric faults to the handler, which ends the run;
    // give_back_faults puts back what was there before. A stack that
    // overflows can run no handler: the machine writes the fixed bytes of
    // stack_overflow_report to standard output and ends with status 255.
    virtual void take_over_faults(NumericFaultHandler handler, std::string_view stack_overflow_report) = 0;
    virtual void give_back_faults() = 0;
};

// The machine's clock, as far as the run needs one.
class Timer {
public:
    virtual ~Timer() = default;
    // Waits DURATION; a signal (a resize) does not cut the wait short.
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The process: whether it could start, what fails under it, and its end.
class Process {
public:
    virtual ~Process() = default;
    // Set when the machine could not be set up; the run must not start.
    virtual std::optional<StartFailure> start_failure() const { return std::nullopt; }
    // Where the machine reports what it cannot go on from. A machine that
    // cannot fail keeps nothing.
    virtual void report_failures_to(MachineFailures& failures) { (void)failures; }
    // One line for the user beside the program's output (standard error):
    // what failed under the run, in the system's words. Only an end writes
    // one, so the screen and the terminal are given back first.
    virtual void write_diagnostic(std::string_view line) = 0;
    // Ends the process; the screen and the terminal are given back first.
    [[noreturn]] void exit(int status)
    {
        end_process(status);
        std::abort();  // not reached: no realisation returns
    }
    // Ends the process as a hang-up of its terminal does (on POSIX, by
    // SIGHUP; ignored, status 128 + SIGHUP); the terminal is given back
    // first, without a byte written to it.
    [[noreturn]] void end_hung_up()
    {
        end_process_hung_up();
        std::abort();  // not reached
    }

protected:
    virtual void end_process(int status) = 0;
    // A machine without hang-ups ends as for a failed device.
    virtual void end_process_hung_up() { end_process(255); }
};

// The machine, as one bundle of its parts.
struct Platform {
    CellScreen& screen;
    Keyboard& keyboard;
    StandardHandles& handles;
    Environment& environment;
    NumericUnit& numeric_unit;
    Timer& timer;
    Process& process;
};

}  // namespace quadrix::platform
