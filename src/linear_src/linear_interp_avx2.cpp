// AVX2 interpolation of the linear engine, bit for bit the reference's.
// Three or more channels: one output frame per step with its channels in the
// lanes.  Mono: eight consecutive output frames in the lanes; the walk
// collects their frame indices and positions first, exactly as the reference
// walks (one interval per input frame, the position reduced once per
// interval), then computes them at once.  Stereo: the reference's arithmetic
// with the count known at compile time (eight lanes of four frames measured
// slower: the frames are loaded one by one).
//
// hi(x * w) = floor(x * w / 2^32) per lane from vpmuldq: the even lanes'
// products directly, the odd lanes' after shifting both down, the upper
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

inline __m256i mul_hi_lanes(__m256i x, __m256i w)
{
    const __m256i even = _mm256_mul_epi32(x, w);
    const __m256i odd = _mm256_mul_epi32(_mm256_srli_epi64(x, 32), _mm256_srli_epi64(w, 32));
    return _mm256_blend_epi32(_mm256_shuffle_epi32(even, _MM_SHUFFLE(3, 3, 1, 1)), odd, 0xAA);
}

// Channels C0 .. C0 + N - 1 of one output frame.
template <int C0, int N, typename Prev, typename Sample>
inline void lanes(const Prev *prev, const Sample *cur, __m256i wc, __m256i wp, Sample *dst)
{
    const __m256i acc =
        _mm256_add_epi32(mul_hi_lanes(load_lanes<N>(cur + C0), wc), mul_hi_lanes(load_lanes<N>(prev + C0), wp));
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

// Eight consecutive mono output frames: frame indices k[j] (prev = k[j] - 1)
// and positions p[j].
template <typename Sample>
inline void batch(const Sample *in, const int32_t *k, const int32_t *p, int32_t out_rate, int32_t inv_q30,
                  Sample *dst)
{
    const __m256i cur = _mm256_setr_epi32(in[k[0]], in[k[1]], in[k[2]], in[k[3]], in[k[4]], in[k[5]], in[k[6]],
                                          in[k[7]]);
    const __m256i prev = _mm256_setr_epi32(in[k[0] - 1], in[k[1] - 1], in[k[2] - 1], in[k[3] - 1], in[k[4] - 1],
                                           in[k[5] - 1], in[k[6] - 1], in[k[7] - 1]);
    const __m256i pos = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    const __m256i inv = _mm256_set1_epi32(inv_q30);
    const __m256i wc = _mm256_mullo_epi32(pos, inv);
    const __m256i wp = _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(out_rate), pos), inv);
    store_lanes<kLanes>(dst, _mm256_add_epi32(mul_hi_lanes(cur, wc), mul_hi_lanes(prev, wp)));
}

template <typename Sample>
size_t interpolate_mono(RES_LinearSRC_State &st, const Sample *in, int32_t first, int32_t n, Sample *out)
{
    constexpr int C = 1;
    constexpr int B = kLanes;
    const int32_t out_rate = st.s32OutRate;
    const int32_t step = st.s32Step;
    const int32_t inv_q30 = st.s32IvtSf;
    int32_t pos = st.s32Pos;
    Sample *dst = out;
    if (first < n) {
        // The first interval from the stored frame, as the reference does it.
        const Sample *cur0 = in + static_cast<size_t>(first) * C;
        while (pos < out_rate) {
            EmitLinearRef::frame<C>(st.as32LastFrame, cur0, pos * inv_q30, (out_rate - pos) * inv_q30, C, dst);
            dst += C;
            pos += step;
        }
        pos -= out_rate;
        int32_t k = first + 1;
        alignas(32) int32_t ks[B];
        alignas(32) int32_t ps[B];
        while (k < n) {
            int b = 0;
            while (b < B && k < n) {
                if (pos < out_rate) {
                    ks[b] = k;
                    ps[b] = pos;
                    ++b;
                    pos += step;
                } else {
                    pos -= out_rate;
                    ++k;
                }
            }
            if (b == B) {
                batch(in, ks, ps, out_rate, inv_q30, dst);
                dst += B * C;
            } else {
                for (int j = 0; j < b; ++j) {
                    const Sample *cur = in + static_cast<size_t>(ks[j]) * C;
                    EmitLinearRef::frame<C>(cur - C, cur, ps[j] * inv_q30, (out_rate - ps[j]) * inv_q30, C, dst);
                    dst += C;
                }
            }
        }
        const Sample *last = in + (static_cast<size_t>(n) - 1) * C;
        for (int c = 0; c < C; ++c) {
            st.as32LastFrame[c] = last[c];
        }
    }
    st.s32Pos = pos;
    return static_cast<size_t>(dst - out) / C;
}

constexpr LinearKernels avx2_kernels()
{
    LinearKernels k = linear_kernels<EmitLinearAvx2>();
    k.s16[0] = interpolate_mono<int16_t>;
    k.s32[0] = interpolate_mono<int32_t>;
    return k;
}

}  // namespace

const LinearKernels kLinearAvx2 = avx2_kernels();

}  // namespace zu
