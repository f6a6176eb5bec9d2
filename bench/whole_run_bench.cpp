// A whole redirected run of the program against two floors: bare_run, a C
// program that makes the same reads and writes and nothing else, and
// /bin/true, the cheapest run there is. Each is started with posix_spawn,
// standard input from a year file, standard output to /dev/null, the three
// in turn so that all see the same machine. Reports the median run of each
// and the medians of the pairwise ratios, which a burst of load on the
// machine moves least.
//
// The program and bare_run are timed from copies, each written in one
// piece: the page cache holds a file the linker wrote piece by piece in
// small pieces, which a run pays for a page fault each, and an installed
// program (copied, unpacked, or read back from the disk) in large ones.
// Both copies are alike, so the ratio is the programs' own.
//
// QUADRIX_PROGRAM in the environment names another build to measure, and
// QUADRIX_BARE_RUN another floor; QUADRIX_AS_LINKED=1 times the files as
// the linker left them.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string path_from_environment(const char* name, const char* built)
{
    const char* chosen = std::getenv(name);
    return chosen != nullptr && *chosen != '\0' ? chosen : built;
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
    const std::string& path() const { return m_path; }
    const posix_spawn_file_actions_t& actions() const { return m_actions; }

private:
    std::string m_path;
    bool m_ok = false;
    posix_spawn_file_actions_t m_actions{};
};

// Copies of programs in a directory of their own, each file written with
// one call; removed with it.
class WholeCopies {
public:
    WholeCopies()
    {
        char name[] = "/tmp/quadrix-programs-XXXXXX";
        if (mkdtemp(name) != nullptr) {
            m_directory = name;
        }
    }
    ~WholeCopies()
    {
        for (const std::string& path : m_copies) {
            unlink(path.c_str());
        }
        if (!m_directory.empty()) {
            rmdir(m_directory.c_str());
        }
    }
    WholeCopies(const WholeCopies&) = delete;
    WholeCopies& operator=(const WholeCopies&) = delete;

    // The copy's path; empty when it cannot be made.
    std::string copy(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        if (m_directory.empty() || file.bad() || bytes.empty()) {
            return {};
        }
        const std::string target = m_directory + "/" + std::to_string(m_copies.size());
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0755);
        if (fd < 0) {
            return {};
        }
        m_copies.push_back(target);
        const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        return close(fd) == 0 && whole ? target : std::string{};
    }

private:
    std::string m_directory;
    std::vector<std::string> m_copies;
};

// Everything a run writes to a pipe, its standard input the year file; empty
// when it cannot start.
std::string output_of(const std::string& path, const YearInput& input)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.path().c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string argv0 = path;
    char* argv[] = {argv0.data(), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while (started && (got = read(fds[0], buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (started && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return output;
}

void whole_run(benchmark::State& state)
{
    // The program first: its time is the iteration's.
    std::array<std::string, 3> runs = {path_from_environment("QUADRIX_PROGRAM", QUADRIX_PROGRAM),
                                       path_from_environment("QUADRIX_BARE_RUN", QUADRIX_BARE_RUN), "/bin/true"};
    WholeCopies copies;
    const char* as_linked = std::getenv("QUADRIX_AS_LINKED");
    if (as_linked == nullptr || std::string(as_linked) != "1") {
        for (std::size_t k = 0; k < 2; ++k) {
            runs[k] = copies.copy(runs[k]);
            if (runs[k].empty()) {
                state.SkipWithError("cannot copy the programs to /tmp");
                return;
            }
        }
    }
    YearInput input;
    if (!input.ok()) {
        state.SkipWithError("cannot write the year file");
        return;
    }
    // The bare run stands for the program only while it writes the same bytes.
    const std::string written = output_of(runs[0], input);
    if (written.empty() || written != output_of(runs[1], input)) {
        state.SkipWithError("bare_run no longer writes what the program writes: update bench/bare_run.c");
        return;
    }
    // The first runs fill the page cache; they are not counted.
    for (int i = 0; i < 20; ++i) {
        for (const std::string& run : runs) {
            if (time_one_run(run, input.actions()) < 0) {
                state.SkipWithError(("cannot run " + run + " < year > /dev/null, status 0").c_str());
                return;
            }
        }
    }

    std::array<std::vector<double>, 3> times;
    std::vector<double> to_true;
    std::vector<double> to_bare;
    std::vector<double> bare_to_true;
    // Every order of the three in turn, so that each follows each other as
    // often: a run after a small program is a little faster than after a
    // large one, and with turns at the first place alone the program would
    // follow /bin/true twice as often as bare_run does. The rounds are a
    // whole number of the six orders.
    std::array<std::size_t, 3> order = {0, 1, 2};
    for (auto _ : state) {
        std::array<double, 3> seconds{};
        for (const std::size_t which : order) {
            seconds[which] = time_one_run(runs[which], input.actions());
        }
        (void)std::next_permutation(order.begin(), order.end());  // after the last, the first again
        if (std::any_of(seconds.begin(), seconds.end(), [](double s) { return s < 0; })) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(seconds[0]);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            times[k].push_back(seconds[k]);
        }
        to_true.push_back(seconds[0] / seconds[2]);
        to_bare.push_back(seconds[0] / seconds[1]);
        bare_to_true.push_back(seconds[1] / seconds[2]);
    }
    state.counters["quadrix_us"] = median(times[0]) * 1e6;
    state.counters["bare_us"] = median(times[1]) * 1e6;
    state.counters["true_us"] = median(times[2]) * 1e6;
    state.counters["ratio"] = median(to_true);
    state.counters["ratio_to_bare"] = median(to_bare);
    state.counters["bare_ratio"] = median(bare_to_true);
}

}  // namespace

BENCHMARK(whole_run)->UseManualTime()->Iterations(420)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
