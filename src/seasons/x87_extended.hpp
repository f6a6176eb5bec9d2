#pragma once

// The hardware backend: the x87 80-bit long double. Its results are
// double-extended only while the x87 control word selects 64-bit precision
// and round to nearest; the numeric unit of the platform sets that mode at
// start-up, and the tests set it themselves.

#include <cfloat>
#include <cmath>

static_assert(LDBL_MANT_DIG == 64, "the hardware backend needs an 80-bit long double");

namespace quadrix::seasons {

// sin(value) correctly rounded to 64 bits, round to nearest, by MPFR (in
// mpfr_extended.cpp): the same bits with every C library.
long double correctly_rounded_sin(long double value);

class X87Extended {
public:
    explicit X87Extended(double value) : m_value(value) {}

    friend X87Extended operator+(X87Extended a, X87Extended b) { return X87Extended(a.m_value + b.m_value); }
    friend X87Extended operator-(X87Extended a, X87Extended b) { return X87Extended(a.m_value - b.m_value); }
    friend X87Extended operator*(X87Extended a, X87Extended b) { return X87Extended(a.m_value * b.m_value); }
    friend X87Extended operator/(X87Extended a, X87Extended b) { return X87Extended(a.m_value / b.m_value); }
    friend bool operator>(X87Extended a, X87Extended b) { return a.m_value > b.m_value; }

    // The unit's own FSIN: a tenth of the time of the library's sinl, and the
    // same stored bits for every instant of the method. It takes arguments
    // below 2^63 only, and reduces them with its own 66-bit pi; ours stay
    // below 20. Larger ones are reduced exactly by MPFR rather than by the
    // C library's sinl, which glibc reduces exactly and mingw-w64 hands to
    // a bare FSIN: so every system gives the same bits.
    friend X87Extended sin(X87Extended a)
    {
        if (fabsl(a.m_value) >= 0x1p62L) {
            return X87Extended(correctly_rounded_sin(a.m_value));
        }
        long double result = 0;
        asm("fsin" : "=t"(result) : "0"(a.m_value));
        return X87Extended(result);
    }
    friend X87Extended atan(X87Extended a) { return X87Extended(atanl(a.m_value)); }
    friend X87Extended floor_of(X87Extended a) { return X87Extended(floorl(a.m_value)); }
    friend X87Extended abs(X87Extended a) { return X87Extended(fabsl(a.m_value)); }
    // The wait makes a fault of the store (an overflow of the double) show
    // at this statement, not at the unit's next instruction.
    friend double store(X87Extended a)
    {
        double stored = static_cast<double>(a.m_value);
        asm volatile("fwait" : "+m"(stored));
        return stored;
    }

private:
    explicit X87Extended(long double value) : m_value(value) {}
    long double m_value;
};

}  // namespace quadrix::seasons
