/*
 * Builds the line piece by piece; the errno form first turns the number into strerror's words.
 */
#include "runtime/diagnostic.hpp"

#include <cstring>

namespace quadrix::runtime {

std::string diagnostic_line(std::string_view what, std::string_view reason)
{
    std::string line = "quadrix: ";
    line += what;
    line += ": ";
    line += reason;
    // The line feed belongs to the result, so callers add none.
    line += '\n';
    return line;
}

std::string diagnostic_line(std::string_view what, int error) { return diagnostic_line(what, std::strerror(error)); }

}  // namespace quadrix::runtime
