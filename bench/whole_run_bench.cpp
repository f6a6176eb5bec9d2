// A whole redirected run of the program against /bin/true, the cheapest run
// there is: each started with posix_spawn, standard input from a year file,
// standard output to /dev/null, the two interleaved so that both see the same
// machine. Reports the median run of each and the median of the pairwise
// ratios, which a burst of load on the machine moves least.
//
// QUADRIX_PROGRAM in the environment names another build to measure.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string program_path()
{
    const char* chosen = std::getenv("QUADRIX_PROGRAM");
    return chosen != nullptr && *chosen != '\0' ? chosen : QUADRIX_PROGRAM;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The seconds from the spawn to the reaping of one run; negative when the
// run could not start or did not end with status 0.
double time_one_run(const std::string& path, const posix_spawn_file_actions_t& actions)
{
    std::string argv0 = path;
    char* argv[] = {argv0.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

class YearInput {
public:
    YearInput()
    {
        char name[] = "/tmp/quadrix-year-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            m_path = name;
            const char year[] = "1998\r";
            m_ok = write(fd, year, sizeof year - 1) == static_cast<ssize_t>(sizeof year - 1);
            close(fd);
        }
        posix_spawn_file_actions_init(&m_actions);
        posix_spawn_file_actions_addopen(&m_actions, 0, m_path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&m_actions, 1, "/dev/null", O_WRONLY, 0);
    }
    ~YearInput()
    {
        posix_spawn_file_actions_destroy(&m_actions);
        if (!m_path.empty()) {
            unlink(m_path.c_str());
        }
    }
    YearInput(const YearInput&) = delete;
    YearInput& operator=(const YearInput&) = delete;

    bool ok() const { return m_ok; }
    const posix_spawn_file_actions_t& actions() const { return m_actions; }

private:
    std::string m_path;
    bool m_ok = false;
    posix_spawn_file_actions_t m_actions{};
};

void whole_run(benchmark::State& state)
{
    const std::string program = program_path();
    const std::string truth = "/bin/true";
    YearInput input;
    if (!input.ok()) {
        state.SkipWithError("cannot write the year file");
        return;
    }
    // The first runs fill the page cache; they are not counted.
    for (int i = 0; i < 20; ++i) {
        if (time_one_run(program, input.actions()) < 0 || time_one_run(truth, input.actions()) < 0) {
            state.SkipWithError(("cannot run " + program + " < year > /dev/null, status 0").c_str());
            return;
        }
    }

    std::vector<double> program_runs;
    std::vector<double> true_runs;
    std::vector<double> ratios;
    bool program_first = true;
    for (auto _ : state) {
        // Either one first in turn, so that neither always pays for the other.
        double p = 0;
        double t = 0;
        if (program_first) {
            p = time_one_run(program, input.actions());
            t = time_one_run(truth, input.actions());
        } else {
            t = time_one_run(truth, input.actions());
            p = time_one_run(program, input.actions());
        }
        program_first = !program_first;
        if (p < 0 || t < 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(p);
        program_runs.push_back(p);
        true_runs.push_back(t);
        ratios.push_back(p / t);
    }
    state.counters["quadrix_us"] = median(program_runs) * 1e6;
    state.counters["true_us"] = median(true_runs) * 1e6;
    state.counters["ratio"] = median(ratios);
}

}  // namespace

BENCHMARK(whole_run)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
