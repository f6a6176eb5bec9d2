#pragma once

// What the program's own code asks of the run-time frame above it. The frame
// implements this and hands it down, so that app/ never calls upwards.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/run_time_errors.hpp"

namespace quadrix::app {

// Where in the program a fatal error was raised: the report shows it.
enum class CallSite : std::uint8_t {
    YearEntry,      // the year entry: redirected input ended before a line, or
                    // memory ran out while the line was read
    ConsoleOutput,  // a device behind standard output failed, or memory ran
                    // out while the dialogue printed
    NumericUnit,    // a fault of the numeric unit
};

class RunTimeServices {
public:
    virtual ~RunTimeServices() = default;

    // The three ends never return; the compiler cannot know that of a
    // virtual call, so these say it once for every caller.
    [[noreturn]] void EndProgram()
    {
        end_program();
        std::abort();
    }
    [[noreturn]] void BreakProgram()
    {
        break_program();
        std::abort();
    }
    [[noreturn]] void RaiseRunTimeError(RunTimeError error, CallSite site)
    {
        raise_run_time_error(error, site);
        std::abort();
    }
    virtual std::optional<std::string_view> MessageText(std::uint16_t number) const = 0;

protected:
    virtual void end_program() = 0;
    virtual void break_program() = 0;
    virtual void raise_run_time_error(RunTimeError error, CallSite site) = 0;
};

}  // namespace quadrix::app
