// The kernel lists that the process call dispatches through, by kernel index.
// The build chooses the fast kernels once, at compile time: SSE2 is part of
// every x86-64, and a NEON build is made only for targets that have NEON.
// Pass-through stays a block copy everywhere.
#include "res2x_kernels.h"
#include "res2x_kernels_fast.h"

#if defined(__SSE2__) && defined(ZU_HAVE_SSE2_KERNELS)
#define ZU_FAST(name) name##_sse2
#elif defined(ZU_HAVE_NEON) && defined(ZU_HAVE_NEON_KERNELS)
#define ZU_FAST(name) name##_neon
#else
#define ZU_FAST(name) name
#endif

extern "C" {

const RES_KernelFn RES_resample_mono_proc_list[zu::kRes2xListSize] = {
    RES_ResamplerMono1X1Process,           // 0: pass-through
    ZU_FAST(RES_ResamplerMono1X2Process),  // 1: up by 2
    ZU_FAST(RES_ResamplerMono2X1Process),  // 2: down by 2
    ZU_FAST(RES_ResamplerMono1X4Process),  // 3: up by 4
    ZU_FAST(RES_ResamplerMono4X1Process),  // 4: down by 4
    ZU_FAST(RES_ResamplerMono1X6Process),  // 5: up by 6
    ZU_FAST(RES_ResamplerMono6X1Process),  // 6: down by 6
    nullptr,                               // 7: empty
    nullptr,                               // 8: empty
};

const RES_KernelFn RES_resample_stero_proc_list[zu::kRes2xListSize] = {
    RES_ResamplerStereo1X1Process,           // 0: pass-through
    ZU_FAST(RES_ResamplerStereo1X2Process),  // 1: up by 2
    ZU_FAST(RES_ResamplerStereo2X1Process),  // 2: down by 2
    ZU_FAST(RES_ResamplerStereo1X4Process),  // 3: up by 4
    ZU_FAST(RES_ResamplerStereo4X1Process),  // 4: down by 4
    ZU_FAST(RES_ResamplerStereo1X6Process),  // 5: up by 6
    ZU_FAST(RES_ResamplerStereo6X1Process),  // 6: down by 6
    nullptr,                                 // 7: empty
    nullptr,                                 // 8: empty
};

}  // extern "C"
