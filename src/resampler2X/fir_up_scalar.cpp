// Reference upsampling kernels: up by 2 (T = 16), 4 and 6 (T = 4), mono and stereo.
#include "res2x_coefs.h"
#include "res2x_fir.h"
#include "res2x_kernels.h"

using zu::fir_up_walk;

extern "C" {

int32_t RES_ResamplerMono1X2Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    // The second argument is half the taps per phase, unlike the full count in the downsampling
    // walk: 16 means 32 taps for each of 2 phases, 64 coefficients in all.
    return fir_up_walk<2, 16, 1>(st, in, n, out, RES_coef1x2);
}

int32_t RES_ResamplerStereo1X2Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_walk<2, 16, 2>(st, in, n, out, RES_coef1x2);
}

int32_t RES_ResamplerMono1X4Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    // 4 phases of 8 taps use 32 coefficients, stored phase after phase.
    return fir_up_walk<4, 4, 1>(st, in, n, out, RES_coef1x4);
}

int32_t RES_ResamplerStereo1X4Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_walk<4, 4, 2>(st, in, n, out, RES_coef1x4);
}

int32_t RES_ResamplerMono1X6Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    return fir_up_walk<6, 4, 1>(st, in, n, out, RES_coef1x6);
}

int32_t RES_ResamplerStereo1X6Process(RES_ResamplerState *st, const int16_t *in, int32_t n, int16_t *out)
{
    // n counts frames, not samples: each stereo input frame becomes 6 output frames, so 12 samples
    // in out.
    return fir_up_walk<6, 4, 2>(st, in, n, out, RES_coef1x6);
}

}  // extern "C"
