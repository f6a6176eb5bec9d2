#pragma once

// The season computation, written once over an Extended arithmetic.
//
// Every `x = store(...)` below is one assignment of the method: its right-hand
// side is evaluated in double-extended precision and rounded to a double when
// stored. Nothing else narrows a value, so the two backends agree bit for bit.

#include <cassert>
#include <cstdint>

#include "seasons/extended.hpp"

namespace quadrix::seasons {

struct CalendarDate {
    double year;
    double month;  // a whole number, 1 to 12
    double day;    // the day of the month, with the time of day as its fraction
};

// The numbers of one result line, all whole: year, month, day, hour, minute.
struct SeasonLineNumbers {
    double year;
    double month;
    double day;
    double hour;
    double minute;
};

namespace detail {

// A constant the method takes in single precision: the float nearest to the
// decimal, widened exactly.
constexpr double single(float value) { return value; }

// x <- x / 360; x <- x - FloorOf(x); x <- x * 360: three stores, not one.
template <Extended E>
double reduce_to_circle(double x)
{
    x = store(E(x) / E(360.0));
    x = store(E(x) - floor_of(E(x)));
    x = store(E(x) * E(360.0));
    return x;
}

// rad, the degrees-to-radians factor, from pi <- 4 * atan(1); rad <- pi / 180.
template <Extended E>
double radians_per_degree()
{
    static const double rad = [] {
        const double pi = store(E(4.0) * atan(E(1.0)));
        return store(E(pi) / E(180.0));
    }();
    return rad;
}

}  // namespace detail

// The first estimate of season k of year, a JDE.
template <Extended E>
double MeanSeasonInstant(std::int16_t year, std::int16_t k)
{
    // Any other k would pass for December.
    assert(k >= 0 && k <= 3);
    using detail::single;
    const E yr(static_cast<double>(year));
    const double y = store(yr / E(1000.0));
    const E y2 = E(y) * E(y);
    const E y3 = E(y) * E(y) * E(y);
    switch (k) {
    case 0:
        return store((yr * E(365.2421376) + E(1721139.2855)) +
                     (y2 * E(single(0.067919F)) - y3 * E(single(0.0027879F))));
    case 1:
        return store(((yr * E(365.2417284) - y2 * E(single(0.053018F))) + E(1721233.2486)) + y3 * E(single(0.009332F)));
    case 2:
        return store(((yr * E(365.2425055) - y2 * E(single(0.126689F))) + E(1721325.6978)) +
                     y3 * E(single(0.0019401F)));
    default:
        // The December y^3 coefficient is a full double.
        return store(((yr * E(365.2428898) - y2 * E(single(0.010965F))) - y3 * E(0.0084885)) + E(1721414.392));
    }
}

// The Sun's apparent longitude in degrees, in [0, 360), at jde.
template <Extended E>
double ApparentSunLongitude(double jde)
{
    using detail::reduce_to_circle;
    using detail::single;
    const double rad = detail::radians_per_degree<E>();

    const double t = store((E(jde) - E(2415020.0)) / E(36525.0));
    const double t2 = store(E(t) * E(t));
    const double t3 = store(E(t) * E(t) * E(t));
    const double l = store(E(t) * E(36000.76892) + E(279.69668) + E(t2) * E(single(0.0003025F)));
    double m =
        store(E(t) * E(35999.04975) - E(t2) * E(single(0.00015F)) - E(t3) * E(single(0.0000033F)) + E(358.47583));
    m = reduce_to_circle<E>(m);
    const double mr = store(E(m) * E(rad));
    const double m2 = store(E(m) * E(2.0));
    const double m3 = store(E(m) * E(3.0));
    const double m2r = store(E(m2) * E(rad));
    const double m3r = store(E(m3) * E(rad));
    const double c =
        store((E(single(1.91946F)) - E(t) * E(single(0.004789F)) - E(t2) * E(single(0.000014F))) * sin(E(mr)) +
              (E(single(0.020094F)) - E(t) * E(single(0.0001F))) * sin(E(m2r)) + sin(E(m3r)) * E(single(0.000293F)));
    const double theta = store(E(l) + E(c));
    double omega = store(E(single(259.18F)) - E(t) * E(single(1934.142F)));
    omega = reduce_to_circle<E>(omega);
    const double omega_r = store(E(omega) * E(rad));
    double lambda = store(E(theta) - E(single(0.00569F)) - sin(E(omega_r)) * E(single(0.00479F)));
    return reduce_to_circle<E>(lambda);
}

// Refines jde in place against the season's longitude k * 90 degrees;
// gives the number of passes made.
template <Extended E>
int refine_season_instant(double& jde, std::int16_t k)
{
    assert(k >= 0 && k <= 3);
    const double rad = detail::radians_per_degree<E>();
    const double season_longitude = static_cast<double>(k * 90);
    int passes = 0;
    for (;;) {
        ++passes;
        const double lambda = ApparentSunLongitude<E>(jde);
        const double previous = jde;
        const double x = store((E(season_longitude) - E(lambda)) * E(rad));
        const double delta = store(sin(E(x)) * E(58.0));
        jde = store(E(jde) + E(delta));
        if (!(abs(E(jde) - E(previous)) > E(detail::single(0.001F)))) {
            return passes;
        }
    }
}

// The calendar date of jd, a Julian Day counted from midnight: Julian
// calendar before day 2299161 (15 October 1582), Gregorian from it on.
template <Extended E>
CalendarDate JulianDayToCalendar(double jd)
{
    using detail::single;
    const double z = store(floor_of(E(jd)));
    const double f = store(E(jd) - E(z));
    double a = z;
    if (z >= 2299161.0) {
        const double alpha = store(floor_of((E(z) - E(1867216.25)) / E(36524.25)));
        a = store((E(z) + E(1.0)) + (E(alpha) - floor_of(E(alpha) / E(4.0))));
    } else {
        a = store(E(z));
    }
    const double b = store(E(a) + E(1524.0));
    const double c = store(floor_of((E(b) - E(single(122.1F))) / E(365.25)));
    const double d = store(floor_of(E(c) * E(365.25)));
    const double e = store(floor_of((E(b) - E(d)) / E(single(30.6001F))));
    const double day = store(((E(b) - E(d)) - floor_of(E(e) * E(single(30.6001F)))) + E(f));
    const double month = e < 13.5 ? store(E(e) - E(1.0)) : store(E(e) - E(13.0));
    const double year = month > 2.5 ? store(E(c) - E(4716.0)) : store(E(c) - E(4715.0));
    return {year, month, day};
}

// Adds 0.5 to jde in place and takes the numbers of the result line from
// the date of that Julian Day. The minute is cut, not rounded.
template <Extended E>
SeasonLineNumbers season_line_numbers(double& jde)
{
    jde = store(E(jde) + E(0.5));
    const CalendarDate date = JulianDayToCalendar<E>(jde);
    const double frac = store(E(date.day) - floor_of(E(date.day)));
    const double dn = store(floor_of(E(date.day)));
    const double h = store(E(frac) * E(24.0));
    const double hour = store(floor_of(E(h)));
    const double mi = store((E(h) - E(hour)) * E(60.0));
    return {date.year, date.month, dn, hour, store(floor_of(E(mi)))};
}

}  // namespace quadrix::seasons
