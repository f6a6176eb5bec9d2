#pragma once

// The run-time frame's services for a test of the program's own code alone:
// the texts are the frame's, and each of the three ends throws, so that a
// test (or a fuzz target, or a benchmark) sees how the run would have ended
// and carries on.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/services.hpp"
#include "runtime/messages.hpp"

namespace quadrix::testing {

// How the run ended.
struct Ended {
    std::uint16_t error;  // 0 a normal end, 800Dh a break, else the error raised
};

class EndsByThrowing final : public app::RunTimeServices {
public:
    std::optional<std::string_view> MessageText(std::uint16_t number) const override
    {
        return runtime::MessageText(number);
    }

private:
    void end_program() override { throw Ended{0}; }
    void break_program() override { throw Ended{app::message_number(app::ReportText::Break)}; }
    void raise_run_time_error(app::RunTimeError error, app::CallSite) override
    {
        throw Ended{app::message_number(error)};
    }
};

}  // namespace quadrix::testing
