// Reference downsampling kernels: down by 2 (32 taps), 4 (30) and 6 (48), mono and stereo.
#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels.h"

using zu::fir_down_walk;

extern "C" {

// Calls the same walk as the NEON and SSE2 kernels but hands it no vector pass; their output must
// equal this one bit for bit.
int32_t RES_ResamplerMono2X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_walk<2, 32, 1>(st, in, n, out, RES_coef2x1_mid);
}

int32_t RES_ResamplerStereo2X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_walk<2, 32, 2>(st, in, n, out, RES_coef2x1_mid);
}

int32_t RES_ResamplerMono4X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    // 30 is the filter's true length; the zero padding to 32 belongs to the vector kernels only.
    return fir_down_walk<4, 30, 1>(st, in, n, out, RES_coef4x1);
}

int32_t RES_ResamplerStereo4X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_walk<4, 30, 2>(st, in, n, out, RES_coef4x1);
}

int32_t RES_ResamplerMono6X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_down_walk<6, 48, 1>(st, in, n, out, RES_coef6x1);
}

int32_t RES_ResamplerStereo6X1Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    // Windows start 6 frames apart, which is 12 interleaved samples here, and each channel's
    // output sums 48 taps.
    return fir_down_walk<6, 48, 2>(st, in, n, out, RES_coef6x1);
}

}  // extern "C"
