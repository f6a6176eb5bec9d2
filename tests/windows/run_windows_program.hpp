#pragma once

// Starts quadrix.exe with its standard handles chosen by the test, as
// Windows starts a program: CreateProcessW, pipes, the exit code.

#include <windows.h>

#include <string>
#include <vector>

namespace quadrix::testing {

// The program's path as Windows names it: the build's Unix path through
// Wine's drive Z:, or a Windows path as it is.
std::wstring program_path();

struct WindowsRun {
    std::string output;
    std::string diagnostics;
    DWORD status = 0;
};

enum class OutputTo { Pipe, ClosedPipe, Nothing, ReadOnlyFile, File };

// Runs the program with INPUT on a pipe, ENVIRONMENT ("NAME=value") added to
// the test's own, standard output as OUTPUT says (a file: FILE_PATH).
WindowsRun run_windows_program(const std::string& input, const std::vector<std::wstring>& environment = {},
                               OutputTo output = OutputTo::Pipe, const std::wstring& file_path = {});

}  // namespace quadrix::testing
