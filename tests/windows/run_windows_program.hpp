#pragma once

// Starts quadrix.exe with its standard handles chosen by the test, as
// Windows starts a program: CreateProcessW, pipes, the exit code.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quadrix::testing {

// A program's path as Windows names it: the build's Unix path through
// Wine's drive Z:, or a Windows path as it is.
std::wstring windows_path(std::string_view path);
// quadrix.exe.
std::wstring program_path();
// The program with one fault or other thing done on purpose, which
// QUADRIX_TRIAL in its environment names (trial_main.cpp).
std::wstring trial_program_path();

struct WindowsRun {
    std::string output;
    std::string diagnostics;
    DWORD status = 0;
};

enum class OutputTo { Pipe, ClosedPipe, Nothing, ReadOnlyFile, File };

// Runs PROGRAM with INPUT on a pipe, ENVIRONMENT ("NAME=value") added to the
// test's own, standard output as OUTPUT says (a file: FILE_PATH).
WindowsRun run_windows_program(const std::string& input, const std::vector<std::wstring>& environment = {},
                               OutputTo output = OutputTo::Pipe, const std::wstring& file_path = {},
                               const std::wstring& program = program_path());

// Sets ENVIRONMENT's entries in the test's own environment while it lives,
// for a program started meanwhile to inherit.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::vector<std::wstring>& environment);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::wstring> m_names;
};

}  // namespace quadrix::testing
