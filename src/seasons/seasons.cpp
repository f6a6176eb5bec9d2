/*
 * Connects a backend chosen at run time to templates that need it as a type, and prints the result
 * line. Each computation passes with_backend a generic lambda; the type of the dummy argument it
 * receives selects the instance. The instant travels by reference, so refinement and the half-day
 * shift both reach the caller's variable.
 */
#include "seasons/seasons.hpp"

#include "seasons/mpfr_extended.hpp"
#ifdef QUADRIX_HAVE_X87
#include "seasons/x87_extended.hpp"
#endif

namespace quadrix::seasons {

namespace {

// The one place where a backend becomes a type.
template <class Function>
auto with_backend(NumericBackend backend, Function&& function)
{
#ifdef QUADRIX_HAVE_X87
    if (backend == NumericBackend::Hardware) {
        return function(X87Extended(0.0));
    }
#else
    (void)backend;
#endif
    // Also serves a Hardware request when the x87 backend is not built in. Both returns must have
    // the same type, since the result type is deduced.
    return function(MpfrExtended(0.0));
}

}  // namespace

bool hardware_backend_available()
{
#ifdef QUADRIX_HAVE_X87
    return true;
#else
    return false;
#endif
}

NumericBackend default_backend()
{
    return hardware_backend_available() ? NumericBackend::Hardware : NumericBackend::Software;
}

double MeanSeasonInstant(NumericBackend backend, std::int16_t year, std::int16_t k)
{
    return with_backend(backend, [&]<class E>(const E&) { return MeanSeasonInstant<E>(year, k); });
}

int refine_only(NumericBackend backend, double& jde, std::int16_t k)
{
    return with_backend(backend, [&]<class E>(const E&) { return refine_season_instant<E>(jde, k); });
}

SeasonLineNumbers line_numbers(NumericBackend backend, double& jde)
{
    return with_backend(backend, [&]<class E>(const E&) { return season_line_numbers<E>(jde); });
}

void RefineSeasonInstant(console::Console& console, NumericBackend backend, double& jde, const std::int16_t& k)
{
    refine_only(backend, jde, k);
    PrintSeasonLine(console, backend, jde);
}

console::Text month_name(double month)
{
    // Exact comparison works because the month is computed as a whole number.
    if (month == 3.0) {
        return "MARS";
    }
    if (month == 6.0) {
        return "JUIN";
    }
    if (month == 9.0) {
        return "SEPTEMBRE";
    }
    if (month == 12.0) {
        return "DECEMBRE";
    }
    return "";
}

void PrintSeasonLine(console::Console& console, NumericBackend backend, double& jde)
{
    using console::PrintEnd;
    // Call this once per line: each call moves jde another half day.
    const SeasonLineNumbers line = line_numbers(backend, jde);
    console.PrintNumber(line.year, PrintEnd::Semicolon);
    console.PrintText(month_name(line.month), PrintEnd::Semicolon);
    console.PrintNumber(line.day, PrintEnd::Semicolon);
    console.PrintText(" A ", PrintEnd::Semicolon);
    console.PrintNumber(line.hour, PrintEnd::Semicolon);
    console.PrintText("H", PrintEnd::Semicolon);
    console.PrintNumber(line.minute, PrintEnd::Semicolon);
    console.PrintText("MIN", PrintEnd::EndOfLine);
}

}  // namespace quadrix::seasons
