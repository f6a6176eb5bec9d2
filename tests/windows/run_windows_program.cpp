/*
 * Runs a program to its end on standard handles picked by the caller and returns the bytes it
 * wrote and its exit code. Three pipes are made first, and the child's standard output may then be
 * swapped for another handle. The child starts while the extra environment entries are set. After
 * that the order matters: the parent drops its copies of the child's ends, sends the input and
 * closes it, reads the output and then standard error to their ends, and waits for the exit.
 */
#include "windows/run_windows_program.hpp"

#include <stdexcept>

namespace quadrix::testing {

namespace {

std::string read_all(HANDLE pipe)
{
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile fails once the last write handle of the pipe is closed, so the caller must have
    // closed its own copy first.
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
        bytes.append(buffer, got);
    }
    return bytes;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose CHILD end the child inherits.
Pipe make_pipe(bool child_reads)
{
    // Both ends start inheritable, then the parent's end is taken out: a child holding the write
    // end of its own input would never see that input end.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    if (CreatePipe(&pipe.read, &pipe.write, &inherit, 0) == 0) {
        throw std::runtime_error("CreatePipe failed");
    }
    (void)SetHandleInformation(child_reads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

}  // namespace

std::wstring windows_path(std::string_view unix_path)
{
    std::wstring path;
    for (const char c : unix_path) {
        path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    }
    // "/tmp/a.exe" becomes "Z:\tmp\a.exe"; "C:/a.exe" only has its slash turned.
    return path.starts_with(L"\\") ? L"Z:" + path : path;
}

std::wstring program_path() { return windows_path(QUADRIX_PROGRAM); }

std::wstring trial_program_path() { return windows_path(QUADRIX_TRIAL_PROGRAM); }

ScopedEnvironment::ScopedEnvironment(const std::vector<std::wstring>& environment)
{
    for (const std::wstring& entry : environment) {
        // "NO87=" gives the name NO87 and an empty value. An entry must hold a "=": without one,
        // the second substr throws std::out_of_range.
        const std::wstring name = entry.substr(0, entry.find(L'='));
        (void)SetEnvironmentVariableW(name.c_str(), entry.substr(name.size() + 1).c_str());
        m_names.push_back(name);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const std::wstring& name : m_names) {
        (void)SetEnvironmentVariableW(name.c_str(), nullptr);
    }
}

WindowsRun run_windows_program(const std::string& input, const std::vector<std::wstring>& environment, OutputTo output,
                               const std::wstring& file_path, const std::wstring& program)
{
    Pipe in = make_pipe(true);
    Pipe out = make_pipe(false);
    Pipe err = make_pipe(false);
    HANDLE child_output = out.write;
    HANDLE file = INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    switch (output) {
    case OutputTo::Pipe:
        break;
    case OutputTo::ClosedPipe:
        // With the only read end gone before the child starts, its writes fail; the null handle
        // skips the reading below.
        CloseHandle(out.read);
        out.read = nullptr;
        break;
    case OutputTo::Nothing:
        // No handle at all: Wine puts a null device in place of a null
        // handle, not of an invalid one.
        child_output = INVALID_HANDLE_VALUE;
        break;
    case OutputTo::ReadOnlyFile:
    case OutputTo::File:
        file = CreateFileW(file_path.c_str(), output == OutputTo::File ? GENERIC_WRITE : GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("the output file cannot be opened");
        }
        child_output = file;
        break;
    }
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = in.read;
    start.hStdOutput = child_output;
    start.hStdError = err.write;
    PROCESS_INFORMATION process{};
    // Quoted so that a space in the path does not split it, and a named string because
    // CreateProcessW needs a writable buffer.
    std::wstring command = L"\"" + program + L"\"";
    BOOL started = FALSE;
    {
        const ScopedEnvironment added(environment);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &start, &process);
    }
    CloseHandle(in.read);
    CloseHandle(out.write);
    CloseHandle(err.write);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (started == 0) {
        throw std::runtime_error("the program cannot be started");
    }
    DWORD written = 0;
    (void)WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(in.write);
    WindowsRun run;
    if (out.read != nullptr) {
        run.output = read_all(out.read);
        CloseHandle(out.read);
    }
    run.diagnostics = read_all(err.read);
    CloseHandle(err.read);
    // Until the process has ended, the exit code would read STILL_ACTIVE.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.status);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

}  // namespace quadrix::testing
