// The inner loop's sets by instruction set; processing takes the one in use.
#include "bl_kernel_sets.h"

namespace zu::bl {

namespace {

constexpr KernelSet kScalar = {dot_scalar, combine_scalar, side_scalar};
#if defined(__x86_64__)
constexpr KernelSet kSse2 = {dot_sse2, combine_sse2, side_scalar};
constexpr KernelSet kAvx2 = {dot_avx2, combine_avx2, side_avx2};
#endif
#if defined(__arm__) || defined(__aarch64__)
constexpr KernelSet kNeon = {dot_neon, combine_neon, side_scalar};
#endif

}  // namespace

constinit const KernelSet *const kKernelSets[kIsaCount] = {
    &kScalar,              // scalar
    ZU_ON_X86_64(&kSse2),  // sse2
    ZU_ON_X86_64(&kAvx2),  // avx2
    ZU_ON_ARM(&kNeon),     // neon
};

}  // namespace zu::bl
