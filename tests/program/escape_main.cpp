// A program that lets an exception escape, linked as the static program is,
// with its terminate report. The argument says what escapes: "error" a
// std::runtime_error, "number" an int, anything else nothing at all.

#include <exception>
#include <stdexcept>
#include <string_view>

// Escaping is what it is for.
int main(int argc, char** argv)  // NOLINT(bugprone-exception-escape)
{
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "error") {
        throw std::runtime_error("no year");
    }
    if (what == "number") {
        throw 1998;
    }
    std::terminate();
}
