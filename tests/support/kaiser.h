// Kaiser-windowed sinc design in double precision, for checking that stored
// coefficient tables follow their design rule.
#ifndef ZU_TEST_KAISER_H
#define ZU_TEST_KAISER_H

#include <cmath>

namespace zt {

// Modified Bessel function of the first kind, order zero, by its power series.
inline double bessel_i0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double q = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < 1e-21 * sum) {
            break;
        }
    }
    return sum;
}

inline double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x); }

// Kaiser beta for a design attenuation in dB.
inline double kaiser_beta(double atten_db) { return 0.1102 * (atten_db - 8.7); }

// Kaiser window at relative position r in [-1, 1].
inline double kaiser(double r, double beta)
{
    const double a = 1.0 - r * r;
    return bessel_i0(beta * std::sqrt(a < 0.0 ? 0.0 : a)) / bessel_i0(beta);
}

}  // namespace zt

#endif  // ZU_TEST_KAISER_H
