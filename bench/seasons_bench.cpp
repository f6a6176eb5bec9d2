// The season computation on both numeric backends: the four seasons of one
// year, and every instant of 1000..3000.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "cpu/numeric_mode.hpp"
#include "seasons/seasons.hpp"

namespace {

using quadrix::seasons::NumericBackend;

// One iteration covers a whole year: each season's mean instant is refined through jde, then
// turned into line numbers, so the three calls must stay in this order.
void four_seasons(benchmark::State& state, NumericBackend backend)
{
    // Set ahead of the loop, where the timer is not yet running, so the mode change is not
    // measured.
    quadrix::platform::set_extended_numeric_mode();
    for (auto _ : state) {
        for (std::int16_t k = 0; k < 4; ++k) {
            double jde = quadrix::seasons::MeanSeasonInstant(backend, 1998, k);
            quadrix::seasons::refine_only(backend, jde, k);
            auto line = quadrix::seasons::line_numbers(backend, jde);
            benchmark::DoNotOptimize(line);
        }
    }
}

void every_instant(benchmark::State& state, NumericBackend backend)
{
    quadrix::platform::set_extended_numeric_mode();
    for (auto _ : state) {
        for (std::int16_t year = 1000; year <= 3000; ++year) {
            for (std::int16_t k = 0; k < 4; ++k) {
                double jde = quadrix::seasons::MeanSeasonInstant(backend, year, k);
                quadrix::seasons::refine_only(backend, jde, k);
                // The refined instant is the end result here, with no line numbers made; without
                // this the optimizer could drop work whose result goes unused.
                benchmark::DoNotOptimize(jde);
            }
        }
    }
    // Both end years count: 2001 years times 4 seasons is 8004, which must follow any change to
    // the loops' bounds.
    state.SetItemsProcessed(state.iterations() * 8004);
}

}  // namespace

BENCHMARK_CAPTURE(four_seasons, x87, NumericBackend::Hardware)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(four_seasons, mpfr, NumericBackend::Software)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(every_instant, x87, NumericBackend::Hardware)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(every_instant, mpfr, NumericBackend::Software)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
