// Private kernels of the integer-ratio engine and the lists that reach them.
//
// Arithmetic of every FIR kernel: 16 x 16-bit products of sample and Q15
// coefficient summed in a signed 32-bit accumulator starting at 0.  No table
// lets it overflow: the largest sum of coefficient magnitudes of one output is
// 61629 (up by 2), and 61629 * 32768 + 0x4000 < 2^31.  The sum is then rounded
// by + 0x4000, shifted right by 15 with floor and saturated to 16 bits.
#ifndef ZU_RES2X_KERNELS_H
#define ZU_RES2X_KERNELS_H

#include <cstdint>

#include "zu_isa.h"
#include "zu_resampler2x.h"

namespace zu {

constexpr int32_t kRes2xMaxFrames = 2048;
constexpr int32_t kRes2xRoomFrames = 8192;
constexpr int32_t kRes2xListSize = 9;

}  // namespace zu

extern "C" {

// Reference kernels (plain scalar).
int32_t RES_ResamplerMono1X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X2Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X2Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X4Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X4Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono1X6Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo1X6Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono2X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo2X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono4X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo4X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerMono6X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);
int32_t RES_ResamplerStereo6X1Process(RES_ResamplerState *, const int16_t *, int32_t, int16_t *);

// Reference kernels by kernel index 0..8 (7 and 8 empty).
extern const RES_KernelFn RES_resample_mono_proc_list[zu::kRes2xListSize];
extern const RES_KernelFn RES_resample_stero_proc_list[zu::kRes2xListSize];

extern const int32_t RES_resampler_nwing[zu::kRes2xListSize];

}  // extern "C"

namespace zu {

// One kernel set: the lists the process call dispatches through.
struct Res2xKernelSet {
    const RES_KernelFn *mono;
    const RES_KernelFn *stereo;
};

// By instruction set, nullptr where the target has none; the reference set
// is the two lists above.
extern const Res2xKernelSet *const kRes2xKernelSets[kIsaCount];

}  // namespace zu

#endif  // ZU_RES2X_KERNELS_H
