#pragma once

// The one form of the program's own lines on standard error, for what
// fails under the run rather than in it: "quadrix: WHAT: REASON".

#include <string>
#include <string_view>

namespace quadrix::runtime {

// WHAT names the thing that failed (a device, "standard output", a
// setting); REASON says why, in the system's words (strerror) or ours.
std::string diagnostic_line(std::string_view what, std::string_view reason);
// The same with the reason an errno gives.
std::string diagnostic_line(std::string_view what, int error);

}  // namespace quadrix::runtime
