// The integer-ratio kernel sets by instruction set.  The reference set is the
// pair of constant lists RES_resample_mono_proc_list / _stero_proc_list; each
// fast set holds the same slots with its twins.  Pass-through stays a block
// copy everywhere.
#include "res2x_kernels.h"
#include "res2x_kernels_fast.h"

namespace {

// The lists of one fast set: kernels named <reference name>_<set>.
#define ZU_RES2X_LISTS(set)                                                                              \
    const RES_KernelFn kMono_##set[zu::kRes2xListSize] = {                                              \
        RES_ResamplerMono1X1Process,         RES_ResamplerMono1X2Process_##set,                          \
        RES_ResamplerMono2X1Process_##set,   RES_ResamplerMono1X4Process_##set,                          \
        RES_ResamplerMono4X1Process_##set,   RES_ResamplerMono1X6Process_##set,                          \
        RES_ResamplerMono6X1Process_##set,   nullptr,                                                    \
        nullptr,                                                                                         \
    };                                                                                                   \
    const RES_KernelFn kStereo_##set[zu::kRes2xListSize] = {                                            \
        RES_ResamplerStereo1X1Process,       RES_ResamplerStereo1X2Process_##set,                        \
        RES_ResamplerStereo2X1Process_##set, RES_ResamplerStereo1X4Process_##set,                        \
        RES_ResamplerStereo4X1Process_##set, RES_ResamplerStereo1X6Process_##set,                        \
        RES_ResamplerStereo6X1Process_##set, nullptr,                                                    \
        nullptr,                                                                                         \
    };                                                                                                   \
    constexpr zu::Res2xKernelSet kSet_##set = {kMono_##set, kStereo_##set};

#if defined(__x86_64__)
ZU_RES2X_LISTS(sse2)
#endif
#if defined(__arm__) || defined(__aarch64__)
ZU_RES2X_LISTS(neon)
#endif

constexpr zu::Res2xKernelSet kSet_scalar = {RES_resample_mono_proc_list, RES_resample_stero_proc_list};

}  // namespace

namespace zu {

constinit const Res2xKernelSet *const kRes2xKernelSets[kIsaCount] = {
    &kSet_scalar,               // scalar
    ZU_ON_X86_64(&kSet_sse2),  // sse2
    nullptr,                    // avx2: the SSE2 set
    ZU_ON_ARM(&kSet_neon),     // neon
};

}  // namespace zu
