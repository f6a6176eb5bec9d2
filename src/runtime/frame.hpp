#pragma once

// The frame of the run: the start-up, the three ends (normal, break, fatal
// report), the return prompt and the exit status.

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/services.hpp"
#include "console/console.hpp"
#include "platform/platform.hpp"
#include "seasons/seasons.hpp"

namespace quadrix::runtime {

// The program's module name, padded to its eight bytes.
inline constexpr std::string_view ModuleName = "QUADRIX ";

// The report's location: a fixed code segment and one offset per place that
// raises. They stay the same from build to build.
inline constexpr std::uint16_t code_segment = 0x1F4C;
std::uint16_t call_site_offset(app::CallSite site);

class Frame final : public app::RunTimeServices {
public:
    explicit Frame(platform::Platform platform);

    // Starts the run and hands it to the dialogue; never returns.
    [[noreturn]] void Run();

    std::optional<std::string_view> MessageText(std::uint16_t number) const override;

    std::uint16_t ErrorNumber() const { return m_error_number; }
    seasons::NumericBackend backend() const { return m_backend; }

    // Reads the NO87 setting: the software backend when an entry begins with
    // "NO87=", and the value to show, leading blanks skipped.
    struct No87Setting {
        bool present = false;
        std::string_view value;
    };
    static No87Setting find_no87(const std::vector<std::string>& environment);

private:
    [[noreturn]] void end_program() override;
    [[noreturn]] void break_program() override;
    [[noreturn]] void raise_run_time_error(std::uint16_t error, app::CallSite site) override;
    [[noreturn]] void end_sequence(int status);
    void write_text(std::string_view text);

    platform::Platform m_platform;
    console::Console m_console;
    seasons::NumericBackend m_backend;
    std::uint16_t m_error_number = 0;
    bool m_reporting = false;
    std::vector<std::string> m_environment;
};

}  // namespace quadrix::runtime
