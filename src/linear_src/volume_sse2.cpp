// SSE2 volume kernels (volume_x86.h).
#include <emmintrin.h>

#include "volume_x86.h"

namespace zu {
namespace {

struct Sse2 {
    using Reg = __m128i;
    // A 16-bit buffer of 21 samples takes two vector steps, and volume_tail scales the last 5.
    static constexpr size_t kLanes16 = 8;
    static constexpr size_t kLanes32 = 4;
    static Reg load(const void *p) { return _mm_loadu_si128(static_cast<const Reg *>(p)); }
    static void store(void *p, Reg v) { _mm_storeu_si128(static_cast<Reg *>(p), v); }
    static Reg set16(int16_t v) { return _mm_set1_epi16(v); }
    static Reg set32(int32_t v) { return _mm_set1_epi32(v); }
    static Reg mulhi16(Reg a, Reg b) { return _mm_mulhi_epi16(a, b); }
    static Reg adds16(Reg a, Reg b) { return _mm_adds_epi16(a, b); }
    // Wrapping add for the low-half correction: with sl = 0xFFFF and g = 3, mulhi16 gives -1, and
    // adding g gives 2, the floor of 65535 * 3 / 2^16.
    static Reg add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg add32(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg srai16(Reg a, int k) { return _mm_srai_epi16(a, k); }
    static Reg madd(Reg a, Reg b) { return _mm_madd_epi16(a, b); }
    // A matching lane yields -1, so p = 2^30, doubled to the wrapped -2^31, ends at 2147483647.
    static Reg cmpeq32(Reg a, Reg b) { return _mm_cmpeq_epi32(a, b); }
};

}  // namespace

const VolumeKernels kVolumeSse2 = {volume16<Sse2>, volume32<Sse2>};

}  // namespace zu
