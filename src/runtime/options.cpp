/*
 * Matches the command line against two fixed texts and writes the chosen one out with an exit
 * status. The returned view points into compile-time constants, so it stays valid for the whole
 * run; an empty view means that no argument matched. Output goes through the function passed in,
 * which keeps this code free of system calls.
 */
#include "runtime/options.hpp"

#include <string>

#include "runtime/diagnostic.hpp"

namespace quadrix::runtime {

namespace {

constexpr int standard_output = 1;
constexpr int standard_error = 2;

constexpr std::string_view usage = "Usage: quadrix [--help | --version]\n"
                                   "Asks for a year between 1000 and 3000 and prints, in French, when each of\n"
                                   "its four seasons begins. The year is typed at the prompt, or read from\n"
                                   "standard input when that is not a terminal.\n"
                                   "\n"
                                   "Environment:\n"
                                   "  NO87              when set, floating point runs in software; a non-empty\n"
                                   "                    value is written to standard output first\n"
                                   "  ESCDELAY          wait after a lone Esc, in milliseconds (default 100)\n"
                                   "  LC_ALL, LC_CTYPE, LANG\n"
                                   "                    the terminal's character set: UTF-8, ISO-8859-1,\n"
                                   "                    ISO-8859-15 or CP437\n"
                                   "  TERM              the terminal's type\n";

constexpr std::string_view version = "quadrix " QUADRIX_VERSION "\n";

}  // namespace

std::string_view informational_text(std::span<char* const> arguments)
{
    // Elements must not be null: the comparison reads each one up to its terminating zero, so
    // argv's closing null pointer has to stay outside the span.
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        // Whole-argument match: "--help=x" is passed over like any unknown word.
        if (text == "--help") {
            return usage;
        }
        if (text == "--version") {
            return version;
        }
    }
    return {};
}

int write_information(std::string_view text, WriteAll write_all)
{
    const int error = write_all(standard_output, text.data(), text.size());
    if (error == 0) {
        return 0;
    }
    const std::string line = diagnostic_line("standard output", error);
    // This result is ignored: status 1 already reports the failure.
    write_all(standard_error, line.data(), line.size());
    return 1;
}

}  // namespace quadrix::runtime
