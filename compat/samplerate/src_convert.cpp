// libsamplerate's sample conversions.  Float to integer scales by the
// integer's full range, rounds to nearest (ties to even) and saturates, so
// +1.0 gives the largest value; NaN gives 0.  Widening runs from the end and
// narrowing from the start, so that a buffer may be converted in place.
#include <cmath>

#include "samplerate.h"

namespace {

template <typename Int>
Int float_to(float x, double scale, double lo, double hi)
{
    const double v = static_cast<double>(x) * scale;
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= hi) {
        return static_cast<Int>(hi);
    }
    if (v <= lo) {
        return static_cast<Int>(lo);
    }
    return static_cast<Int>(std::nearbyint(v));
}

}  // namespace

void src_short_to_float_array(const short *in, float *out, int len)
{
    for (int i = len - 1; i >= 0; --i) {
        out[i] = static_cast<float>(in[i] / 32768.0);
    }
}

void src_float_to_short_array(const float *in, short *out, int len)
{
    for (int i = 0; i < len; ++i) {
        out[i] = float_to<short>(in[i], 32768.0, -32768.0, 32767.0);
    }
}

void src_int_to_float_array(const int *in, float *out, int len)
{
    for (int i = len - 1; i >= 0; --i) {
        out[i] = static_cast<float>(in[i] / 2147483648.0);
    }
}

void src_float_to_int_array(const float *in, int *out, int len)
{
    for (int i = len - 1; i >= 0; --i) {
        out[i] = float_to<int>(in[i], 2147483648.0, -2147483648.0, 2147483647.0);
    }
}
