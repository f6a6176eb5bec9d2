#pragma once

// Runs the real program with redirected standard input and output.

#include <string>
#include <vector>

namespace quadrix::testing {

struct RedirectedRun {
    std::string output;
    std::string diagnostics;  // what reached standard error
    int status = -1;          // shell-style: the exit code, or 128 + the signal
};

// Feeds `input` to standard input through a pipe (closed after it) and
// collects standard output, with exactly this environment.
RedirectedRun run_redirected(const std::string& input, const std::vector<std::string>& environment = {},
                             const std::vector<std::string>& arguments = {});

// Another program than quadrix, with no input and no environment.
RedirectedRun run_other_redirected(const std::string& program, const std::vector<std::string>& arguments);

// Standard output to a path (such as /dev/full) instead of a pipe, opened
// with these flags; `output` stays empty.
RedirectedRun run_to_path(const std::string& input, const std::string& path, int flags);

// Standard output to a pipe whose reading end is already closed.
RedirectedRun run_to_closed_pipe(const std::string& input, const std::vector<std::string>& arguments = {});

// Standard output closed.
RedirectedRun run_with_output_closed(const std::string& input);

}  // namespace quadrix::testing
