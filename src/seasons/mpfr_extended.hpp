#pragma once

// The software backend: GNU MPFR with a 64-bit significand, round to nearest
// (ties to even) on every operation, giving the same bits as the x87 unit.
// The significand lives inside the object, so no operation allocates.

#include <gmp.h>
#include <mpfr.h>

namespace quadrix::seasons {

class MpfrExtended {
public:
    static constexpr mpfr_prec_t precision = 64;

    explicit MpfrExtended(double value);
    MpfrExtended(const MpfrExtended& other);
    MpfrExtended& operator=(const MpfrExtended& other);
    ~MpfrExtended() = default;

    friend MpfrExtended operator+(const MpfrExtended& a, const MpfrExtended& b);
    friend MpfrExtended operator-(const MpfrExtended& a, const MpfrExtended& b);
    friend MpfrExtended operator*(const MpfrExtended& a, const MpfrExtended& b);
    friend MpfrExtended operator/(const MpfrExtended& a, const MpfrExtended& b);
    friend bool operator>(const MpfrExtended& a, const MpfrExtended& b);

    friend MpfrExtended sin(const MpfrExtended& a);
    friend MpfrExtended atan(const MpfrExtended& a);
    friend MpfrExtended floor_of(const MpfrExtended& a);
    friend MpfrExtended abs(const MpfrExtended& a);
    friend double store(const MpfrExtended& a);

private:
    static constexpr int limbs = (precision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

    MpfrExtended();
    mp_limb_t m_limbs[limbs];
    mpfr_t m_value;
};

}  // namespace quadrix::seasons
