// Coefficient tables of the integer-ratio FIR kernels, Q15 (32768 = 1.0).
// Kaiser-windowed sinc filters; the values here are the binding ones, and
// the test suite rederives them from their design rule.
#ifndef ZU_RES2X_COEFS_H
#define ZU_RES2X_COEFS_H

#include <cstddef>
#include <cstdint>

// Up by 2: 2 phases x 32 taps, cutoff 0.93, 80 dB window.
alignas(4) inline constexpr int16_t RES_coef1x2[64] = {
    2, -10, 25, -56, 104, -177, 267, -368, 458, -509, 471, -279, -194, 1231, -3984, 27810,
    11221, -5245, 3333, -2251, 1509, -972, 584, -318, 146, -48, -2, 17, -19, 12, -6, 1,
    1, -6, 12, -19, 17, -2, -48, 146, -318, 584, -972, 1509, -2251, 3333, -5245, 11221,
    27810, -3984, 1231, -194, -279, 471, -509, 458, -368, 267, -177, 104, -56, 25, -10, 2,
};

// Up by 4: 4 phases x 8 taps, cutoff 1.0, 60 dB window.
alignas(4) inline constexpr int16_t RES_coef1x4[32] = {
    -169, 818, -2847, 31847, 3996, -1129, 267, -22,
    -238, 1404, -5028, 25086, 14418, -3707, 970, -124,
    -124, 970, -3707, 14418, 25086, -5028, 1404, -238,
    -22, 267, -1129, 3996, 31847, -2847, 818, -169,
};

// Up by 6: 6 phases x 8 taps, cutoff 1.0, 60 dB window.
alignas(4) inline constexpr int16_t RES_coef1x6[48] = {
    -131, 595, -2042, 32357, 2554, -735, 175, -15,
    -257, 1307, -4517, 29194, 8944, -2465, 631, -72,
    -243, 1420, -5034, 23487, 16312, -4118, 1115, -161,
    -161, 1115, -4118, 16312, 23487, -5034, 1420, -243,
    -72, 631, -2465, 8944, 29194, -4517, 1307, -257,
    -15, 175, -735, 2554, 32357, -2042, 595, -131,
};

// Down by 2: 32 symmetric taps, cutoff 0.985, 70 dB window.
alignas(4) inline constexpr int16_t RES_coef2x1_mid[32] = {
    -5, -7, 32, 32, -106, -101, 254, 246,
    -527, -536, 1003, 1114, -1936, -2555, 4940, 14528,
    14528, 4940, -2555, -1936, 1114, 1003, -536, -527,
    246, 254, -101, -106, 32, 32, -7, -5,
};

// Down by 4: 30 symmetric taps, cutoff 1.0, 60 dB window.
alignas(4) inline constexpr int16_t RES_coef4x1[30] = {
    -14, -35, -29, 49, 193, 295, 179, -256, -864, -1197,
    -690, 980, 3570, 6250, 7958, 7958, 6250, 3570, 980, -690,
    -1197, -864, -256, 179, 295, 193, 49, -29, -35, -14,
};

// Down by 6: 48 symmetric taps, cutoff 1.0, 60 dB window.
alignas(4) inline constexpr int16_t RES_coef6x1[48] = {
    -3, -12, -27, -41, -43, -22, 29, 105,
    185, 236, 217, 99, -123, -411, -687, -839,
    -753, -341, 425, 1490, 2718, 3914, 4865, 5392,
    5392, 4865, 3914, 2718, 1490, 425, -341, -753,
    -839, -687, -411, -123, 99, 217, 236, 185,
    105, 29, -22, -43, -41, -27, -12, -3,
};

namespace zu {

// The overflow arguments of the kernels, computed from the tables so that a
// changed table cannot break them silently.  A kernel's 32-bit sum of one
// output is at most 32768 times the magnitude sum of the coefficients that
// form it: a phase row of an interpolator, the whole table of a decimator.
template <size_t N>
constexpr int32_t res2x_worst_row(const int16_t (&coef)[N], size_t row)
{
    int32_t worst = 0;
    for (size_t r = 0; r < N; r += row) {
        int32_t m = 0;
        for (size_t k = r; k < r + row; ++k) {
            m += coef[k] < 0 ? -coef[k] : coef[k];
        }
        worst = m > worst ? m : worst;
    }
    return worst;
}

template <size_t N>
constexpr bool res2x_has_min16(const int16_t (&coef)[N])
{
    for (int16_t c : coef) {
        if (c == INT16_MIN) {
            return true;
        }
    }
    return false;
}

constexpr int32_t max3(int32_t a, int32_t b, int32_t c) { return a > b ? (a > c ? a : c) : (b > c ? b : c); }

// 61629 (up by 2) and 55844 (down by 2), the figures the kernels quote.
constexpr int32_t kRes2xUpWorst =
    max3(res2x_worst_row(RES_coef1x2, 32), res2x_worst_row(RES_coef1x4, 8), res2x_worst_row(RES_coef1x6, 8));
constexpr int32_t kRes2xDownWorst = max3(res2x_worst_row(RES_coef2x1_mid, 32), res2x_worst_row(RES_coef4x1, 30),
                                         res2x_worst_row(RES_coef6x1, 48));
static_assert(kRes2xUpWorst == 61629 && kRes2xDownWorst == 55844, "update the kernels' overflow comments");
static_assert(int64_t{kRes2xUpWorst} * 32768 + 0x4000 < (int64_t{1} << 31), "an interpolator sum can overflow");
static_assert(int64_t{kRes2xDownWorst} * 32768 + 0x4000 < (int64_t{1} << 31), "a decimator sum can overflow");
// pmaddwd / vmlal pairs never reach 2^31: no coefficient is -32768.
static_assert(!res2x_has_min16(RES_coef1x2) && !res2x_has_min16(RES_coef1x4) && !res2x_has_min16(RES_coef1x6) &&
              !res2x_has_min16(RES_coef2x1_mid) && !res2x_has_min16(RES_coef4x1) && !res2x_has_min16(RES_coef6x1));

}  // namespace zu

#endif  // ZU_RES2X_COEFS_H
