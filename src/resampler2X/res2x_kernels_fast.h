// Fast twins of the integer-ratio FIR kernels: same contract, same bits as
// the reference kernels of res2x_kernels.h.  Each set is built where the
// target can run it; res2x_kernel_sets.cpp puts them in the kernel sets.
#ifndef ZU_RES2X_KERNELS_FAST_H
#define ZU_RES2X_KERNELS_FAST_H

#include <cstdint>

#include "zu_resampler2x.h"

extern "C" {

// SSE2 (every x86-64).
int32_t RES_ResamplerMono1X2Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// Lengths count frames, not samples: n stereo frames are 2n interleaved input samples and 4n
// output samples here, and the return value is 2n.
int32_t RES_ResamplerStereo1X2Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X4Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X4Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// Returns 6n frames, so the output buffer must hold 6n samples for mono and 12n for stereo; the
// kernel is given no output size to check against.
int32_t RES_ResamplerMono1X6Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X6Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// The output count of a decimator depends on s32Phase as well as on the block length: 5 frames
// from phase 0 have window starts 0, 2 and 4, so 3 outputs are returned and phase 6 - 5 = 1 is
// left for the next call.
int32_t RES_ResamplerMono2X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo2X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono4X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo4X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// A block shorter than the phase yields nothing: at phase 5, 3 frames return 0 and leave phase 2,
// but they still enter the history.
int32_t RES_ResamplerMono6X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo6X1Process_sse2(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);

// NEON (32-bit ARM, run where offered; aarch64).
int32_t RES_ResamplerMono1X2Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// The list macros build these names by pasting the set suffix onto the reference name, so a twin
// must keep both the exact name and the signature of its reference kernel.
int32_t RES_ResamplerStereo1X2Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X4Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X4Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X6Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X6Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono2X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
// Both channels share one phase, because s32Phase counts frames and not samples.
int32_t RES_ResamplerStereo2X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono4X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo4X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono6X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo6X1Process_neon(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);

}  // extern "C"

#endif  // ZU_RES2X_KERNELS_FAST_H
