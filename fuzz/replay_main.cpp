// Runs a fuzz target once on every input named on the command line, files or
// directories of files, in name order. CTest replays the committed corpora
// this way with any compiler; no libFuzzer is needed.
//
// In a directory, files named crash-* are open faults of the program: they
// are listed, not replayed, so that the rest of the corpus still guards
// against regressions. Named on the command line, they are replayed.

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_support.hpp"

// Present only in a sanitizer build: its reports end the process without a
// signal that the handlers below could see.
// NOLINTNEXTLINE(bugprone-reserved-identifier,readability-identifier-naming): the sanitizers' own name
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

namespace fs = std::filesystem;

// The input under way, kept where a signal handler can read it.
char g_current[4096] = "";

void say_which_input()
{
    constexpr char lead[] = "\nreplay: the target died on ";
    [[maybe_unused]] auto written = write(STDERR_FILENO, lead, sizeof lead - 1);
    written = write(STDERR_FILENO, g_current, std::strlen(g_current));
    written = write(STDERR_FILENO, "\n", 1);
}

extern "C" void on_fatal_signal(int signal_number)
{
    say_which_input();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void watch_for_deaths()
{
    for (const int signal_number : {SIGABRT, SIGSEGV, SIGILL, SIGFPE, SIGBUS}) {
        std::signal(signal_number, on_fatal_signal);
    }
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(say_which_input);
    }
}

bool is_open_crash(const fs::path& file) { return file.filename().string().starts_with("crash-"); }

// Regular files, hidden ones left out, sorted so that runs are repeatable.
std::vector<fs::path> inputs_of(const std::vector<fs::path>& arguments)
{
    std::vector<fs::path> inputs;
    for (const fs::path& argument : arguments) {
        if (!fs::is_directory(argument)) {
            inputs.push_back(argument);
            continue;
        }
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(argument)) {
            if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') {
                continue;
            }
            if (is_open_crash(entry.path())) {
                std::printf("not replayed, an open fault: %s\n", entry.path().c_str());
                continue;
            }
            found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    return inputs;
}

bool replay(const fs::path& input)
{
    std::ifstream file(input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
        return false;
    }
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::snprintf(g_current, sizeof g_current, "%s", input.c_str());
    // libFuzzer never passes a null pointer, even for an empty input.
    const std::uint8_t none = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &none : bytes.data(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<fs::path> arguments(argv + 1, argv + argc);
    const std::vector<fs::path> inputs = inputs_of(arguments);
    if (inputs.empty()) {
        // A missing corpus must not pass as a clean one.
        std::fprintf(stderr, "usage: %s FILE-OR-DIRECTORY...; no input found\n", argv[0]);
        return 2;
    }
    watch_for_deaths();
    for (const fs::path& input : inputs) {
        if (!replay(input)) {
            return 1;
        }
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
