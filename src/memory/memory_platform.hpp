#pragma once

// The machine for tests: the same cell screen, scripted key presses, byte
// buffers behind the standard handles, a fixed environment and an end of
// process that can be caught.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace quadrix::platform {

// Thrown by MemoryPlatform's exit(); carries the exit status.
struct ProcessExit {
    int status;
};

// Thrown when the program waits for a key the script does not have.
struct KeyScriptExhausted {};

class MemoryPlatform final : public Keyboard,
                             public StandardHandles,
                             public Environment,
                             public NumericUnit,
                             public Timer,
                             public Process,
                             private ScreenObserver {
public:
    struct Options {
        int height = 25;
        int width = 80;
        bool input_is_console = true;
        bool output_is_console = true;
        std::string input = {};  // the bytes of redirected standard input
        std::vector<std::string> environment = {};
    };

    explicit MemoryPlatform(Options options);
    MemoryPlatform() : MemoryPlatform(Options{}) {}

    Platform platform() { return Platform{m_screen, *this, *this, *this, *this, *this, *this}; }
    CellScreen& screen() { return m_screen; }
    const CellScreen& screen() const { return m_screen; }

    // Script: key presses, each either waiting already (typed ahead) or
    // arriving only when the program waits for a key, never seen before.
    void type(KeyPress key) { m_keys.push_back({key, true}); }
    void type_later(KeyPress key) { m_keys.push_back({key, false}); }
    void type_text(std::string_view text);
    std::size_t keys_left() const { return m_keys.size(); }

    // Makes every byte written to standard output from now on fail so;
    // nothing makes them go again.
    void fail_output(std::optional<OutputFailure> failure) { m_output_failure = failure; }

    const std::string& output() const { return m_output; }
    std::size_t output_writes() const { return m_output_writes; }
    int bells() const { return m_bells; }
    int exit_status() const { return m_exit_status.value_or(-1); }
    bool numeric_mode_set() const { return m_numeric_mode_set; }

    // The row's characters, 1-based as a user counts, trailing blanks kept.
    std::string row(int row) const;
    // The same without trailing blanks.
    std::string row_trimmed(int row) const;

    // Keyboard
    KeyPress read_key() override;
    bool key_waiting() override;
    void discard_typed_ahead() override;

    // StandardHandles
    bool input_is_console() const override { return m_options.input_is_console; }
    bool output_is_console() const override { return m_options.output_is_console; }
    std::optional<std::uint8_t> read_input_byte() override;
    std::optional<OutputFailure> write_output_byte(std::uint8_t byte) override;

    // Environment
    std::vector<std::string> entries() const override { return m_options.environment; }

    // NumericUnit
    void set_numeric_mode() override { m_numeric_mode_set = true; }
    void take_over_faults(NumericFaultHandler handler, std::string_view stack_overflow_report) override
    {
        m_fault_handler = handler;
        m_stack_overflow_report = stack_overflow_report;
    }
    void give_back_faults() override { m_fault_handler = nullptr; }

    // Timer: no time passes, but each wait is kept.
    void sleep(std::chrono::milliseconds duration) override { m_sleeps.push_back(duration); }
    const std::vector<std::chrono::milliseconds>& sleeps() const { return m_sleeps; }

    // Process
    void write_diagnostic(std::string_view line) override { m_diagnostics += line; }
    const std::string& diagnostics() const { return m_diagnostics; }
    NumericFaultHandler fault_handler() const { return m_fault_handler; }
    const std::string& stack_overflow_report() const { return m_stack_overflow_report; }
    using Process::exit;

protected:
    [[noreturn]] void end_process(int status) override;

private:
    struct ScriptedKey {
        KeyPress key;
        bool waiting;
    };

    void cells_changed(int, int, int) override {}
    void scrolled_up(int, int) override {}
    void cursor_changed() override {}
    void bell() override { ++m_bells; }

    Options m_options;
    CellScreen m_screen;
    std::deque<ScriptedKey> m_keys;
    std::size_t m_input_position = 0;
    std::string m_output;
    std::string m_diagnostics;
    std::size_t m_output_writes = 0;
    std::optional<OutputFailure> m_output_failure;
    int m_bells = 0;
    std::optional<int> m_exit_status;
    bool m_numeric_mode_set = false;
    NumericFaultHandler m_fault_handler = nullptr;
    std::string m_stack_overflow_report;
    std::vector<std::chrono::milliseconds> m_sleeps;
};

}  // namespace quadrix::platform
