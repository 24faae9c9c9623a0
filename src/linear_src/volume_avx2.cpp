// AVX2 volume kernels (volume_x86.h).
#include <immintrin.h>

#include "volume_x86.h"

namespace zu {
namespace {

// Register operations for volume16 and volume32. The lane counts must match the width of Reg,
// because the loops advance by them after each full load and store.
struct Avx2 {
    using Reg = __m256i;
    static constexpr size_t kLanes16 = 16;
    static constexpr size_t kLanes32 = 8;
    // Unaligned, so a buffer may start at any sample.
    static Reg load(const void *p) { return _mm256_loadu_si256(static_cast<const Reg *>(p)); }
    static void store(void *p, Reg v) { _mm256_storeu_si256(static_cast<Reg *>(p), v); }
    static Reg set16(int16_t v) { return _mm256_set1_epi16(v); }
    static Reg set32(int32_t v) { return _mm256_set1_epi32(v); }
    static Reg mulhi16(Reg a, Reg b) { return _mm256_mulhi_epi16(a, b); }
    // Saturation matters for -32768 at gain -32768: p is 16384, and 2p = 32768 becomes 32767.
    static Reg adds16(Reg a, Reg b) { return _mm256_adds_epi16(a, b); }
    static Reg add16(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg add32(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg and_(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg srai16(Reg a, int k) { return _mm256_srai_epi16(a, k); }
    static Reg madd(Reg a, Reg b) { return _mm256_madd_epi16(a, b); }
    static Reg cmpeq32(Reg a, Reg b) { return _mm256_cmpeq_epi32(a, b); }
};

}  // namespace

// A buffer shorter than 16 or 8 samples goes through volume_tail alone.
const VolumeKernels kVolumeAvx2 = {volume16<Avx2>, volume32<Avx2>};

}  // namespace zu
