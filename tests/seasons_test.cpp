// The season computation on both numeric backends.

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "cpu/numeric_mode.hpp"
#include "memory/memory_platform.hpp"
#include "seasons/mpfr_extended.hpp"
#include "seasons/seasons.hpp"
#ifdef QUADRIX_HAVE_X87
#include "seasons/x87_extended.hpp"
#endif

namespace {

using quadrix::seasons::NumericBackend;

std::vector<NumericBackend> backends()
{
    std::vector<NumericBackend> all{NumericBackend::Software};
    if (quadrix::seasons::hardware_backend_available()) {
        all.insert(all.begin(), NumericBackend::Hardware);
    }
    return all;
}

std::string backend_name(const testing::TestParamInfo<NumericBackend>& info)
{
    return info.param == NumericBackend::Hardware ? "x87" : "mpfr";
}

// The program's own numeric mode, faults unmasked: a fault anywhere in the
// method would end the test process.
class SeasonsOnBackend : public testing::TestWithParam<NumericBackend> {
protected:
    void SetUp() override { quadrix::platform::set_program_numeric_mode(); }
    void TearDown() override { quadrix::platform::set_extended_numeric_mode(); }
};

std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every year and season against the independently computed instants: the
// passes made and the refined instant, bit for bit.
TEST_P(SeasonsOnBackend, EveryInstantMatchesTheReferenceBits)
{
    std::ifstream data(QUADRIX_TEST_DATA "/season-instants.tsv");
    ASSERT_TRUE(data) << "missing reference data";
    std::string line;
    std::getline(data, line);  // header
    int rows = 0;
    int mismatches = 0;
    while (std::getline(data, line)) {
        std::istringstream fields(line);
        int year = 0;
        int season = 0;
        int passes = 0;
        std::string hex;
        fields >> year >> season >> passes >> hex;
        const std::uint64_t want = std::stoull(hex, nullptr, 16);
        double jde = quadrix::seasons::MeanSeasonInstant(GetParam(), static_cast<std::int16_t>(year),
                                                         static_cast<std::int16_t>(season));
        const int made = quadrix::seasons::refine_only(GetParam(), jde, static_cast<std::int16_t>(season));
        ++rows;
        if (made != passes || bits_of(jde) != want) {
            if (++mismatches <= 10) {
                ADD_FAILURE() << year << " season " << season << ": " << made << " passes, bits " << std::hex
                              << bits_of(jde) << "; want " << std::dec << passes << ", " << hex;
            }
        }
    }
    EXPECT_EQ(rows, 8004) << "the reference file is incomplete";
    EXPECT_EQ(mismatches, 0);
}

// The result line as printed, from a console writing to redirected output.
std::string printed(const std::function<void(quadrix::console::Console&)>& print)
{
    quadrix::platform::MemoryPlatform machine({.output_is_console = false});
    quadrix::console::Console console(machine.platform());
    print(console);
    return machine.output();
}

struct YearLines {
    std::int16_t year;
    std::array<const char*, 4> lines;
};

// Julian dates before 1582-10-15, Gregorian after, both ends of the range.
const YearLines year_lines[] = {
    {1998,
     {" 1998 MARS 20  A  19 H 50 MIN", " 1998 JUIN 21  A  14 H 5 MIN", " 1998 SEPTEMBRE 23  A  5 H 39 MIN",
      " 1998 DECEMBRE 22  A  1 H 50 MIN"}},
    {1000,
     {" 1000 MARS 14  A  23 H 45 MIN", " 1000 JUIN 16  A  10 H 26 MIN", " 1000 SEPTEMBRE 17  A  13 H 54 MIN",
      " 1000 DECEMBRE 15  A  18 H 18 MIN"}},
    {1582,
     {" 1582 MARS 11  A  0 H 1 MIN", " 1582 JUIN 12  A  1 H 29 MIN", " 1582 SEPTEMBRE 13  A  12 H 39 MIN",
      " 1582 DECEMBRE 22  A  1 H 52 MIN"}},
    {1583,
     {" 1583 MARS 21  A  5 H 50 MIN", " 1583 JUIN 22  A  7 H 17 MIN", " 1583 SEPTEMBRE 23  A  18 H 28 MIN",
      " 1583 DECEMBRE 22  A  7 H 42 MIN"}},
    {3000,
     {" 3000 MARS 20  A  17 H 33 MIN", " 3000 JUIN 20  A  16 H 56 MIN", " 3000 SEPTEMBRE 22  A  14 H 58 MIN",
      " 3000 DECEMBRE 22  A  5 H 33 MIN"}},
};

TEST_P(SeasonsOnBackend, ResultLinesOfSampleYears)
{
    for (const YearLines& sample : year_lines) {
        for (std::int16_t k = 0; k < 4; ++k) {
            double jde = 0;
            const std::string out = printed([&](quadrix::console::Console& console) {
                jde = quadrix::seasons::MeanSeasonInstant(GetParam(), sample.year, k);
                quadrix::seasons::RefineSeasonInstant(console, GetParam(), jde, k);
            });
            EXPECT_EQ(out, std::string(sample.lines[static_cast<std::size_t>(k)]) + "\r\n")
                << sample.year << " season " << k;
        }
    }
}

struct ChosenInstant {
    double jde;
    const char* line;
    const char* shows;
};

const ChosenInstant chosen_instants[] = {
    {2299160.49965, " 1582  4  A  23 H 59 MIN", "last minute of the Julian calendar, no month name"},
    {2299160.5, " 1582  15  A  0 H 0 MIN", "first instant of the Gregorian calendar"},
    {2451544.25, " 1999 DECEMBRE 31  A  18 H 0 MIN", "0.75 day is 18 h exactly"},
    {2451544.49965, " 1999 DECEMBRE 31  A  23 H 59 MIN", "seconds dropped, no carry into the next day"},
    {2451544.5, " 2000  1  A  0 H 0 MIN", "E = 14: January, year from C - 4715"},
};

TEST_P(SeasonsOnBackend, ResultLinesOfChosenInstants)
{
    for (const ChosenInstant& chosen : chosen_instants) {
        double jde = chosen.jde;
        const std::string out = printed(
            [&](quadrix::console::Console& console) { quadrix::seasons::PrintSeasonLine(console, GetParam(), jde); });
        EXPECT_EQ(out, std::string(chosen.line) + "\r\n") << chosen.shows;
        EXPECT_EQ(jde, chosen.jde + 0.5) << "the caller's variable holds the instant plus 0.5";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SeasonsOnBackend, testing::ValuesIn(backends()), backend_name);

// Arguments too large for the unit's own reduction: each backend's stored
// sine against the exact value (reduced with 700 digits of pi, rounded to
// 64 bits, then to a double), so that no C library's sinl decides them.
template <typename Extended>
void expect_large_arguments_correctly_rounded()
{
    const struct {
        double argument;
        std::uint64_t stored;
    } cases[] = {
        {0x1p62, 0xbfe67e57355f0147U},  // the first argument past FSIN's
        {-0x1p62, 0x3fe67e57355f0147U},  {0x1.0000000000001p62, 0xbfe299caf4f7bdbfU},
        {0x1p63, 0x3fefff6dfd42dc54U},  // FSIN would give the argument back
        {0x3p70, 0x3fef7a18bafe2e4dU},   {1e30, 0x3f831c608f107767U},
        {-0x1p200, 0x3fdea642f4f78780U}, {DBL_MAX, 0x3f7452fc98b34e97U},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(bits_of(store(sin(Extended(test.argument)))), test.stored) << test.argument;
    }
}

TEST(SeasonsArithmetic, LargeSineArgumentsAreCorrectlyRoundedOnBothBackends)
{
    quadrix::platform::set_program_numeric_mode();
    expect_large_arguments_correctly_rounded<quadrix::seasons::MpfrExtended>();
#ifdef QUADRIX_HAVE_X87
    expect_large_arguments_correctly_rounded<quadrix::seasons::X87Extended>();
#endif
    quadrix::platform::set_extended_numeric_mode();
}

}  // namespace
