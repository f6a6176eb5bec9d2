#pragma once

// The command line, the same on every machine: only the informational
// options mean anything, and they are answered before any terminal is
// touched.

#include <cstddef>
#include <span>
#include <string_view>

namespace quadrix::runtime {

// The text that an informational option (--help, --version) asks for, if
// any argument is one; the first such argument decides. ARGUMENTS leave out
// the program's name; everything else is ignored.
std::string_view informational_text(std::span<char* const> arguments);

// A machine's whole write to a descriptor: 0, or the errno of its failure.
using WriteAll = int (*)(int fd, const char* data, std::size_t size);

// Writes TEXT to standard output and gives the status to end with: 0, or
// 1 after a diagnostic on standard error when the write failed (a closed
// pipe included).
int write_information(std::string_view text, WriteAll write_all);

}  // namespace quadrix::runtime
