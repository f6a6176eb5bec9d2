// quadrix: when the four seasons of a year begin.

#include <csignal>
#include <span>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "windows/windows_fd_io.hpp"
#include "windows/windows_platform.hpp"
using NativeMachine = quadrix::windows::WindowsPlatform;
using quadrix::windows::write_all;
#else
#include "posix/fd_io.hpp"
#include "posix/terminal_platform.hpp"
using NativeMachine = quadrix::platform::TerminalPlatform;
using quadrix::platform::write_all;
#endif
#include "runtime/diagnostic.hpp"
#include "runtime/frame.hpp"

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

// The text that an informational option asks for, if any argument is one;
// the first such argument decides. Everything else is ignored.
std::string_view informational_text(std::span<char*> arguments)
{
    for (const char* argument : arguments) {
        const std::string_view text = argument;
        if (text == "--help") {
            return usage;
        }
        if (text == "--version") {
            return version;
        }
    }
    return {};
}

// Before any terminal is touched: no session, no raw mode, no screen. A
// closed pipe is a failed write like any other, told and ended with 1.
int write_information(std::string_view text)
{
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const int error = write_all(standard_output, text.data(), text.size());
    if (error == 0) {
        return 0;
    }
    const std::string line = quadrix::runtime::diagnostic_line("standard output", error);
    write_all(standard_error, line.data(), line.size());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::span<char*> arguments(argv, static_cast<std::size_t>(argc));
    const std::string_view information = informational_text(arguments.empty() ? arguments : arguments.subspan(1));
    if (!information.empty()) {
        return write_information(information);
    }
    NativeMachine machine;
    quadrix::runtime::Frame frame(machine.platform());
    frame.run();
}
