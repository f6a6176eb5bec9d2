/*
 * Does the software backend's arithmetic by building a fresh zero for each result and letting MPFR
 * round once into it. An mpfr_t holds a pointer to its significand, here the object's own limb
 * array, so values are copied through MPFR and never member by member. Numbers enter from a double
 * and leave through store, the second rounding, from 64 bits to 53.
 */
#include "seasons/mpfr_extended.hpp"

namespace quadrix::seasons {

long double correctly_rounded_sin(long double value)
{
    // 64 bits hold a long double of the x87 exactly; MPFR reduces the
    // argument exactly and rounds once, so the result depends on no C
    // library.
    mpfr_t x;
    mpfr_init2(x, 64);
    mpfr_set_ld(x, value, MPFR_RNDN);
    mpfr_sin(x, x, MPFR_RNDN);
    const long double result = mpfr_get_ld(x, MPFR_RNDN);
    // mpfr_init2 allocated this significand, unlike those of the class, so it must be released
    // after the result is read.
    mpfr_clear(x);
    return result;
}

MpfrExtended::MpfrExtended() : m_limbs{}
{
    mpfr_custom_init(m_limbs, precision);
    // Binds m_value to this object's limbs. MPFR owns no memory here, which is why the defaulted
    // destructor suffices.
    mpfr_custom_init_set(m_value, MPFR_ZERO_KIND, 0, precision, m_limbs);
}

MpfrExtended::MpfrExtended(double value) : MpfrExtended()
{
    mpfr_set_d(m_value, value, MPFR_RNDN);  // exact: 53 bits fit in 64
}

MpfrExtended::MpfrExtended(const MpfrExtended& other) : MpfrExtended() { mpfr_set(m_value, other.m_value, MPFR_RNDN); }

MpfrExtended& MpfrExtended::operator=(const MpfrExtended& other)
{
    if (this == &other) {
        return *this;
    }
    mpfr_set(m_value, other.m_value, MPFR_RNDN);
    return *this;
}

MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b)
{
    MpfrExtended r;
    mpfr_add(r.m_value, a.m_value, b.m_value, MPFR_RNDN);
    return r;
}

MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b)
{
    MpfrExtended r;
    mpfr_sub(r.m_value, a.m_value, b.m_value, MPFR_RNDN);
    return r;
}

MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b)
{
    MpfrExtended r;
    mpfr_mul(r.m_value, a.m_value, b.m_value, MPFR_RNDN);
    return r;
}

MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b)
{
    MpfrExtended r;
    mpfr_div(r.m_value, a.m_value, b.m_value, MPFR_RNDN);
    return r;
}

// False when either side is NaN, which makes the loop in refine_season_instant stop.
bool operator>(const MpfrExtended& a, const MpfrExtended& b) { return mpfr_greater_p(a.m_value, b.m_value) != 0; }

MpfrExtended sin(const MpfrExtended& a)
{
    MpfrExtended r;
    mpfr_sin(r.m_value, a.m_value, MPFR_RNDN);
    return r;
}

MpfrExtended atan(const MpfrExtended& a)
{
    MpfrExtended r;
    mpfr_atan(r.m_value, a.m_value, MPFR_RNDN);
    return r;
}

MpfrExtended floor_of(const MpfrExtended& a)
{
    MpfrExtended r;
    // Rounds toward minus infinity, as reduce_to_circle needs: -90 / 360 = -0.25 has floor -1,
    // leaving 0.75, or 270 degrees.
    mpfr_floor(r.m_value, a.m_value);
    return r;
}

MpfrExtended abs(const MpfrExtended& a)
{
    MpfrExtended r;
    mpfr_abs(r.m_value, a.m_value, MPFR_RNDN);
    return r;
}

double store(const MpfrExtended& a) { return mpfr_get_d(a.m_value, MPFR_RNDN); }

}  // namespace quadrix::seasons
