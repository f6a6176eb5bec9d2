#pragma once

// The season computation as the dialogue uses it: the first estimate, the
// refinement that prints the result line, and the result line itself, each
// on the numeric backend the run chose.

#include <cstdint>

#include "console/console.hpp"
#include "seasons/season_math.hpp"

namespace quadrix::seasons {

// Where the double-extended arithmetic is done: the x87 unit, or MPFR.
enum class NumericBackend : std::uint8_t { Hardware, Software };

// The hardware backend when the machine has an 80-bit long double.
NumericBackend default_backend();
bool hardware_backend_available();

double MeanSeasonInstant(NumericBackend backend, std::int16_t year, std::int16_t k);

// Refines jde in place, then prints its result line through PrintSeasonLine.
void RefineSeasonInstant(console::Console& console, NumericBackend backend, double& jde, const std::int16_t& k);

// Adds 0.5 to jde in place and prints the result line of that instant.
void PrintSeasonLine(console::Console& console, NumericBackend backend, double& jde);

// The same computations without printing, for the tests and benchmarks.
int refine_only(NumericBackend backend, double& jde, std::int16_t k);
SeasonLineNumbers line_numbers(NumericBackend backend, double& jde);

// The month name of a result line; empty outside the four season months.
console::Text month_name(double month);

}  // namespace quadrix::seasons
