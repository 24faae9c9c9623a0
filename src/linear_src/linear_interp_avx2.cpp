// AVX2 interpolation of the linear engine, bit for bit the reference's: one
// output frame per step with its channels in the lanes (three or more
// channels; one and two go channel by channel, as in the reference, with the
// count known at compile time).
//
// hi(x * w) = floor(x * w / 2^32) per lane from vpmuldq: the even lanes'
// products directly, the odd lanes' after shifting them down, the upper
// words of both blended back into lane order.  Then acc = hi(cur * wc) +
// hi(prev * wp) in int32 lanes (no wrap, see linear_interp.h), and the
// sample forms: 16-bit, 4 * acc saturated by packssdw (|4 acc| < 2^17);
// 32-bit, acc >> 14 clamped to 16 bits and moved to the upper half.
#include <immintrin.h>

#include "linear_interp.h"

namespace zu {
namespace {

constexpr int kLanes = 8;

inline __m256i first_lanes(int n)
{
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// N samples of a frame as int32 lanes; reads and writes touch the N samples
// only (masked dword accesses, an odd last sample on its own).
template <int N>
inline __m256i load_lanes(const int16_t *p)
{
    __m128i v = _mm256_castsi256_si128(_mm256_maskload_epi32(reinterpret_cast<const int *>(p), first_lanes(N / 2)));
    if constexpr (N % 2 != 0) {
        v = _mm_insert_epi16(v, p[N - 1], N - 1);
    }
    return _mm256_cvtepi16_epi32(v);
}

template <int N>
inline __m256i load_lanes(const int32_t *p)
{
    return _mm256_maskload_epi32(p, first_lanes(N));
}

template <int N>
inline void store_lanes(int16_t *dst, __m256i acc)
{
    const __m256i four = _mm256_slli_epi32(acc, 2);
    const __m256i q = _mm256_packs_epi32(four, four);  // lanes 0-3 twice | 4-7 twice, 16-bit
    const __m256i v = _mm256_permute4x64_epi64(q, _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_maskstore_epi32(reinterpret_cast<int *>(dst), first_lanes(N / 2), v);
    if constexpr (N % 2 != 0) {
        dst[N - 1] = static_cast<int16_t>(_mm_extract_epi16(_mm256_castsi256_si128(v), N - 1));
    }
}

template <int N>
inline void store_lanes(int32_t *dst, __m256i acc)
{
    const __m256i upper = _mm256_max_epi32(_mm256_min_epi32(_mm256_srai_epi32(acc, 14), _mm256_set1_epi32(32767)),
                                           _mm256_set1_epi32(-32768));
    _mm256_maskstore_epi32(dst, first_lanes(N), _mm256_slli_epi32(upper, 16));
}

inline __m256i mul_hi(__m256i x, __m256i w)
{
    const __m256i even = _mm256_mul_epi32(x, w);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), w);
    return _mm256_blend_epi32(_mm256_shuffle_epi32(even, _MM_SHUFFLE(3, 3, 1, 1)), odd, 0xAA);
}

// Channels C0 .. C0 + N - 1 of one output frame.
template <int C0, int N, typename Prev, typename Sample>
inline void lanes(const Prev *prev, const Sample *cur, __m256i wc, __m256i wp, Sample *dst)
{
    const __m256i acc =
        _mm256_add_epi32(mul_hi(load_lanes<N>(cur + C0), wc), mul_hi(load_lanes<N>(prev + C0), wp));
    store_lanes<N>(dst + C0, acc);
}

struct EmitLinearAvx2 {
    template <int C, typename Prev, typename Sample>
    static void frame(const Prev *prev, const Sample *cur, int32_t wc_q30, int32_t wp_q30, size_t ch, Sample *dst)
    {
        if constexpr (C < 3) {
            EmitLinearRef::frame<C>(prev, cur, wc_q30, wp_q30, ch, dst);
        } else {
            const __m256i wc = _mm256_set1_epi32(wc_q30);
            const __m256i wp = _mm256_set1_epi32(wp_q30);
            lanes<0, (C < kLanes ? C : kLanes)>(prev, cur, wc, wp, dst);
            if constexpr (C > kLanes) {
                lanes<kLanes, C - kLanes>(prev, cur, wc, wp, dst);
            }
        }
    }
};

}  // namespace

const LinearKernels kLinearAvx2 = linear_kernels<EmitLinearAvx2>();

}  // namespace zu
