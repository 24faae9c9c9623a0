// The series the table generators design with: sin and I0 summed here, in
// plain IEEE double operations (floor and fmod are exact), so that the tables
// do not depend on the host's libm and come out the same on every host and
// under qemu.
#ifndef ZU_TOOLS_FILTER_SERIES_H
#define ZU_TOOLS_FILTER_SERIES_H

#include <cmath>

namespace zu_tools {

constexpr double kPi = 3.14159265358979323846;

// Modified Bessel function of the first kind, order zero, by its power
// series sum((x/2)^2k / (k!)^2).  A fixed number of terms keeps the result
// independent of any convergence test; for x <= 16 the terms after k = 50
// are far below one ulp.
inline double bessel_i0(double x)
{
    const double q = (x / 2.0) * (x / 2.0);
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 60; ++k) {
        term *= q / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
    }
    return sum;
}

// sin(pi * x).  The argument is reduced exactly to |f| <= 0.5 and the Taylor
// series of sin(pi f) summed with a fixed number of terms, so the value does
// not depend on the host's libm.
inline double sin_pi(double x)
{
    const double n = std::floor(x + 0.5);
    const double f = x - n;  // exact for |x| < 2^52
    const double a = kPi * f;
    const double a2 = a * a;
    double term = a;
    double sum = a;
    for (int k = 1; k <= 15; ++k) {
        term *= -a2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    const bool odd = std::fmod(n, 2.0) != 0.0;
    return odd ? -sum : sum;
}

inline double sinc(double x) { return x == 0.0 ? 1.0 : sin_pi(x) / (kPi * x); }

}  // namespace zu_tools

#endif  // ZU_TOOLS_FILTER_SERIES_H
