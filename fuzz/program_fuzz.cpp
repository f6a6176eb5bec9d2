// The whole program, standard input and output redirected, on any input of
// up to 4096 bytes.
//
// Every run must end through the frame, after the first screen's bytes, in
// one of three ways: the closing lines of an accepted year's report or
// "*Break*", with exit status 0, or the report of error 62 at the year
// entry, with status 62. Without a CR or a LF in the input no line can be
// entered, so no report of seasons; without a Ctrl-C either, only the end
// of the input can end the run.

#include <string>

#include "cpu/numeric_mode.hpp"
#include "expected_texts.hpp"
#include "fuzz_support.hpp"
#include "memory/memory_platform.hpp"
#include "run_frame.hpp"

namespace quadrix::fuzz::detail {
namespace {

constexpr std::size_t longest_input = 4096;

namespace expected = testing::expected;

const std::string crlf = "\r\n";
const std::string first_screen = expected::crlf_bytes(expected::first_screen) + expected::cp437(expected::prompt);
// The report's last two lines.
const std::string closing_lines = expected::crlf_bytes({expected::report_1998.end() - 2, expected::report_1998.end()});
const std::string break_end = "*Break*";
const std::string end_of_input_report = crlf + "Input past end of file in module QUADRIX  at address 1F4C:0B7E" + crlf;

enum class Ending { SeasonReport, Break, EndOfInput, Other };

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

Ending ending_of(const std::string& output)
{
    if (ends_with(output, closing_lines)) {
        return Ending::SeasonReport;
    }
    if (ends_with(output, break_end)) {
        return Ending::Break;
    }
    return ends_with(output, end_of_input_report) ? Ending::EndOfInput : Ending::Other;
}

void check_run(const std::string& input)
{
    platform::MemoryPlatform machine({.input_is_console = false, .output_is_console = false, .input = input});
    // The hardware backend computes in the numeric unit's mode of the run.
    platform::set_extended_numeric_mode();
    const int status = testing::run_frame(machine);
    const std::string& output = machine.output();
    const auto about = [&] { return "input [" + hex(input) + "], output [" + hex(output) + "]"; };
    // A redirected run must never wait for a key (-1).
    QUADRIX_FUZZ_CHECK(status != -1, about() + ": the run waited for a key");
    QUADRIX_FUZZ_CHECK(output.compare(0, first_screen.size(), first_screen) == 0, about());
    const Ending ending = ending_of(output);
    QUADRIX_FUZZ_CHECK(ending != Ending::Other, about());
    QUADRIX_FUZZ_CHECK(status == (ending == Ending::EndOfInput ? 62 : 0),
                       about() + ": exit status " + std::to_string(status));
    if (input.find_first_of("\r\n") == std::string::npos) {
        QUADRIX_FUZZ_CHECK(ending != Ending::SeasonReport, about());
        if (input.find('\x03') == std::string::npos) {
            QUADRIX_FUZZ_CHECK(ending == Ending::EndOfInput, about());
        }
    }
    if (ending == Ending::SeasonReport) {
        QUADRIX_FUZZ_CHECK(output.find(expected::cp437(expected::header)) != std::string::npos, about());
    }
}

}  // namespace
}  // namespace quadrix::fuzz::detail

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    namespace detail = quadrix::fuzz::detail;
    detail::check_run(std::string(reinterpret_cast<const char*>(data), std::min(size, detail::longest_input)));
    return 0;
}
