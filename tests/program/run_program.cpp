#include "program/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quadrix::testing {

namespace {

int shell_status(int status)
{
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return -1;
}

// Starts the program with fd 0, fd 1 and fd 2 as given (fd 1 closed for a
// negative one); gives its pid.
pid_t start(int input_fd, int output_fd, int error_fd, const std::vector<std::string>& environment,
            const std::vector<std::string>& arguments = {}, std::string program = QUADRIX_PROGRAM)
{
    std::vector<char*> argv{program.data()};
    std::vector<std::string> args = arguments;
    for (std::string& argument : args) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
#ifdef QUADRIX_TEST_EMULATOR
    // A cross-built program, which this kernel cannot run, goes through the
    // emulator.
    std::string emulator = QUADRIX_TEST_EMULATOR;
    std::vector<char*> emulated{emulator.data()};
    emulated.insert(emulated.end(), argv.begin(), argv.end());
#endif
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork");
    }
    if (pid == 0) {
        dup2(input_fd, 0);
        dup2(error_fd, 2);
        if (output_fd >= 0) {
            dup2(output_fd, 1);
        } else {
            close(1);
        }
        signal(SIGPIPE, SIG_DFL);
        execve(program.c_str(), argv.data(), envp.data());
#ifdef QUADRIX_TEST_EMULATOR
        if (errno == ENOEXEC) {
            execve(emulated[0], emulated.data(), envp.data());
        }
#endif
        _exit(127);
    }
    return pid;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return shell_status(status);
}

// Standard input of a run: a pipe that a child of ours fills, so that an
// input larger than a pipe holds neither blocks the test nor needs the
// program to read it all.
class InputPipe {
public:
    explicit InputPipe(const std::string& input)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            throw std::runtime_error("pipe");
        }
        m_writer = fork();
        if (m_writer < 0) {
            throw std::runtime_error("fork");
        }
        if (m_writer == 0) {
            close(fds[0]);
            // A program that stops reading ends the writer with EPIPE, not SIGPIPE.
            signal(SIGPIPE, SIG_IGN);
            for (std::size_t done = 0; done < input.size();) {
                const ssize_t put = write(fds[1], input.data() + done, input.size() - done);
                if (put < 0 && errno != EINTR) {
                    _exit(0);
                }
                done += put > 0 ? static_cast<std::size_t>(put) : 0;
            }
            _exit(0);
        }
        close(fds[1]);
        m_read = fds[0];
    }
    ~InputPipe()
    {
        close_read_end();
        while (waitpid(m_writer, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    int read_end() const { return m_read; }
    // Once the program holds it: the writer then sees the program's reads alone.
    void close_read_end()
    {
        if (m_read >= 0) {
            close(m_read);
        }
        m_read = -1;
    }

private:
    pid_t m_writer = -1;
    int m_read = -1;
};

// Everything a pipe's reading end gives until its end; closes it.
std::string read_all(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return bytes;
}

// Runs the program on `input` with standard output `output_fd` (closed for
// a negative one) and standard error a pipe; collects what `output_end`
// gives (nothing for a negative one), standard error and the status.
RedirectedRun run_with(const std::string& input, int output_fd, int output_end,
                       const std::vector<std::string>& environment = {}, const std::vector<std::string>& arguments = {},
                       const std::string& program = QUADRIX_PROGRAM)
{
    InputPipe in(input);
    int error[2];
    if (pipe(error) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = start(in.read_end(), output_fd, error[1], environment, arguments, program);
    in.close_read_end();
    if (output_fd >= 0) {
        close(output_fd);
    }
    close(error[1]);
    RedirectedRun run;
    if (output_end >= 0) {
        run.output = read_all(output_end);
    }
    // One line at most: it fits the pipe while the output is read.
    run.diagnostics = read_all(error[0]);
    run.status = wait_for(pid);
    return run;
}

}  // namespace

RedirectedRun run_redirected(const std::string& input, const std::vector<std::string>& environment,
                             const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    return run_with(input, out[1], out[0], environment, arguments);
}

RedirectedRun run_other_redirected(const std::string& program, const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    return run_with("", out[1], out[0], {}, arguments, program);
}

RedirectedRun run_to_path(const std::string& input, const std::string& path, int flags)
{
    const int out = open(path.c_str(), flags);
    if (out < 0) {
        throw std::runtime_error("open " + path);
    }
    return run_with(input, out, -1);
}

RedirectedRun run_to_closed_pipe(const std::string& input, const std::vector<std::string>& arguments)
{
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    close(out[0]);
    return run_with(input, out[1], -1, {}, arguments);
}

RedirectedRun run_with_output_closed(const std::string& input) { return run_with(input, -1, -1); }

}  // namespace quadrix::testing
