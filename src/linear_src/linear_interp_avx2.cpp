// AVX2 interpolation of the linear engine, bit for bit the reference's.
// One and two channels: groups of eight outputs from the group walk
// (linear_interp.h) with the outputs in the lanes, their frames picked from
// two loads of the sixteen from the group's first, or gathered by index.
// Three or more channels: one output frame per step with its channels in
// the lanes, whole loads and stores from four channels on (the group walk
// with the same frame arithmetic measured a quarter slower there).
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
    if constexpr (N == kLanes) {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    } else {
        __m128i v = _mm256_castsi256_si128(
            _mm256_maskload_epi32(reinterpret_cast<const int *>(p), first_lanes(N / 2)));
        if constexpr (N % 2 != 0) {
            v = _mm_insert_epi16(v, p[N - 1], N - 1);
        }
        return _mm256_cvtepi16_epi32(v);
    }
}

template <int N>
inline __m256i load_lanes(const int32_t *p)
{
    if constexpr (N == kLanes) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    } else {
        return _mm256_maskload_epi32(p, first_lanes(N));
    }
}

// Four to seven channels: channels 0-3 in lanes 0-3 and C-4 .. C-1 in lanes
// 4-7, so that loads and stores are whole (the overlapped samples are
// computed twice, the same).
template <int C>
inline __m256i load_split(const int16_t *p)
{
    return _mm256_cvtepi16_epi32(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p + C - 4))));
}

template <int C>
inline __m256i load_split(const int32_t *p)
{
    return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + C - 4)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}

template <int N>
inline void store_lanes(int16_t *dst, __m256i acc)
{
    const __m256i four = _mm256_slli_epi32(acc, 2);
    const __m256i q = _mm256_packs_epi32(four, four);  // lanes 0-3 twice | 4-7 twice, 16-bit
    const __m256i v = _mm256_permute4x64_epi64(q, _MM_SHUFFLE(3, 1, 2, 0));
    if constexpr (N == kLanes) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v));
    } else {
        _mm256_maskstore_epi32(reinterpret_cast<int *>(dst), first_lanes(N / 2), v);
        if constexpr (N % 2 != 0) {
            dst[N - 1] = static_cast<int16_t>(_mm_extract_epi16(_mm256_castsi256_si128(v), N - 1));
        }
    }
}

template <int N>
inline void store_lanes(int32_t *dst, __m256i acc)
{
    const __m256i upper = _mm256_max_epi32(_mm256_min_epi32(_mm256_srai_epi32(acc, 14), _mm256_set1_epi32(32767)),
                                           _mm256_set1_epi32(-32768));
    if constexpr (N == kLanes) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_slli_epi32(upper, 16));
    } else {
        _mm256_maskstore_epi32(dst, first_lanes(N), _mm256_slli_epi32(upper, 16));
    }
}

template <int C>
inline void store_split(int16_t *dst, __m256i acc)
{
    const __m256i four = _mm256_slli_epi32(acc, 2);
    const __m128i v = _mm256_castsi256_si128(
        _mm256_permute4x64_epi64(_mm256_packs_epi32(four, four), _MM_SHUFFLE(3, 1, 2, 0)));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), v);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(dst + C - 4), _mm_srli_si128(v, 8));
}

template <int C>
inline void store_split(int32_t *dst, __m256i acc)
{
    const __m256i upper = _mm256_max_epi32(_mm256_min_epi32(_mm256_srai_epi32(acc, 14), _mm256_set1_epi32(32767)),
                                           _mm256_set1_epi32(-32768));
    const __m256i v = _mm256_slli_epi32(upper, 16);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm256_castsi256_si128(v));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + C - 4), _mm256_extracti128_si256(v, 1));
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
    const __m256i acc = _mm256_add_epi32(mul_hi_lanes(load_lanes<N>(cur + C0), wc),
                                         mul_hi_lanes(load_lanes<N>(prev + C0), wp));
    store_lanes<N>(dst + C0, acc);
}

// The channels of one output frame in the lanes (three or more channels).
template <int C, typename Prev, typename Sample>
inline void frame_lanes(const Prev *prev, const Sample *cur, int32_t wc_q30, int32_t wp_q30, Sample *dst)
{
    const __m256i wc = _mm256_set1_epi32(wc_q30);
    const __m256i wp = _mm256_set1_epi32(wp_q30);
    if constexpr (C < 4) {
        lanes<0, C>(prev, cur, wc, wp, dst);
    } else if constexpr (C < kLanes) {
        const __m256i acc = _mm256_add_epi32(mul_hi_lanes(load_split<C>(cur), wc),
                                             mul_hi_lanes(load_split<C>(prev), wp));
        store_split<C>(dst, acc);
    } else {
        // Nine or ten: the last eight end at channel C - 1.
        lanes<0, kLanes>(prev, cur, wc, wp, dst);
        if constexpr (C > kLanes) {
            lanes<C - kLanes, kLanes>(prev, cur, wc, wp, dst);
        }
    }
}

struct EmitLinearAvx2 {
    template <int C, typename Prev, typename Sample>
    static void frame(const Prev *prev, const Sample *cur, int32_t wc_q30, int32_t wp_q30, size_t ch, Sample *dst)
    {
        if constexpr (C < 3) {
            EmitLinearRef::frame<C>(prev, cur, wc_q30, wp_q30, ch, dst);
        } else {
            frame_lanes<C>(prev, cur, wc_q30, wp_q30, dst);
        }
    }
};

// Groups of eight outputs with the outputs in the lanes (one and two
// channels): the frames gathered by index, both channels of a stereo output
// in adjacent lanes with its weight twice.
struct GroupAvx2 {
    static constexpr int kOutputs = kLanes;

    // The group's frames and positions in the lanes (a compiler left to
    // vectorize a loop over them at -O3 built the vectors element by
    // element).
    static bool place(const GroupSteps<kLanes> &g, int32_t k, int32_t pos, int32_t out_rate, int32_t n,
                      int32_t *ks, int32_t *ps)
    {
        const __m256i r = _mm256_load_si256(reinterpret_cast<const __m256i *>(g.r));
        const __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i *>(g.q));
        const __m256i p = _mm256_add_epi32(_mm256_set1_epi32(pos), r);
        const __m256i over = _mm256_cmpgt_epi32(p, _mm256_set1_epi32(out_rate - 1));  // all ones: p >= out
        const __m256i kv = _mm256_sub_epi32(_mm256_add_epi32(_mm256_set1_epi32(k), q), over);
        _mm256_store_si256(reinterpret_cast<__m256i *>(ks), kv);
        _mm256_store_si256(reinterpret_cast<__m256i *>(ps),
                           _mm256_sub_epi32(p, _mm256_and_si256(over, _mm256_set1_epi32(out_rate))));
        return _mm256_extract_epi32(kv, kLanes - 1) < n;
    }

    struct Weights {
        __m256i wc, wp;
    };

    static Weights weights(GroupLanes lanes, int32_t out_rate, int32_t inv_q30)
    {
        const __m256i pos = _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes.p));
        const __m256i inv = _mm256_set1_epi32(inv_q30);
        return {_mm256_mullo_epi32(pos, inv),
                _mm256_mullo_epi32(_mm256_sub_epi32(_mm256_set1_epi32(out_rate), pos), inv)};
    }

    static __m256i frames(GroupLanes lanes)
    {
        return _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes.k));
    }

    static __m256i twice_low(__m256i w)
    {
        return _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    }
    static __m256i twice_high(__m256i w)
    {
        return _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7));
    }

    static __m256i acc(__m256i prev, __m256i cur, __m256i wp, __m256i wc)
    {
        return _mm256_add_epi32(mul_hi_lanes(cur, wc), mul_hi_lanes(prev, wp));
    }

    // Sixteen 16-bit samples from two accumulators of eight.
    static void store16(int16_t *dst, __m256i lo, __m256i hi)
    {
        const __m256i q = _mm256_packs_epi32(_mm256_slli_epi32(lo, 2), _mm256_slli_epi32(hi, 2));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst),
                            _mm256_permute4x64_epi64(q, _MM_SHUFFLE(3, 1, 2, 0)));
    }

    // Where the group's frames all lie within the sixteen from k0 - 1 and
    // the call has them: those frames as two vectors of dword lanes (mono
    // samples widened, stereo frames whole, mono words) and true.  32-bit
    // stereo frames are qwords and always gathered.
    template <typename Sample, int C>
    static bool window(const Sample *in, GroupLanes lanes, __m256i &lo, __m256i &hi)
    {
        constexpr int32_t kSpan = 2 * kLanes;
        const int32_t k0 = lanes.k[0];
        if constexpr (C == 2 && sizeof(Sample) == 4) {
            return false;
        } else {
            if (lanes.k[kLanes - 1] - k0 + 1 >= kSpan || k0 + kSpan - 1 > lanes.n) {
                return false;
            }
            const Sample *w0 = in + (static_cast<size_t>(k0) - 1) * C;
            if constexpr (C == 1 && sizeof(Sample) == 2) {
                lo = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w0)));
                hi = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(w0 + kLanes)));
            } else {
                lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w0));
                hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(w0) + 1);
            }
            return true;
        }
    }

    // Lane j: dword off[j] (0 .. 15) of the window.
    static __m256i pick(__m256i lo, __m256i hi, __m256i off)
    {
        return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, off), _mm256_permutevar8x32_epi32(hi, off),
                                  _mm256_cmpgt_epi32(off, _mm256_set1_epi32(kLanes - 1)));
    }

    template <int C, typename Sample>
    static void emit(const Sample *in, GroupLanes lanes, int32_t out_rate, int32_t inv_q30, Sample *dst)
    {
        static_assert(C == 1 || C == 2);
        const Weights w = weights(lanes, out_rate, inv_q30);
        const __m256i k = frames(lanes);
        const __m256i one = _mm256_set1_epi32(1);
        __m256i lo_win, hi_win;  // frames k0 - 1 .. k0 + 14 as dword lanes
        const bool windowed = window<Sample, C>(in, lanes, lo_win, hi_win);
        const __m256i off = _mm256_sub_epi32(k, _mm256_set1_epi32(lanes.k[0] - 1));
        if constexpr (C == 1 && sizeof(Sample) == 2) {
            if (windowed) {
                store_lanes<kLanes>(dst, acc(pick(lo_win, hi_win, _mm256_sub_epi32(off, one)),
                                             pick(lo_win, hi_win, off), w.wp, w.wc));
            } else {
                // prev and cur of an output are one dword.
                const __m256i pair = _mm256_i32gather_epi32(reinterpret_cast<const int *>(in),
                                                            _mm256_sub_epi32(k, one), 2);
                store_lanes<kLanes>(dst, acc(_mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16),
                                             _mm256_srai_epi32(pair, 16), w.wp, w.wc));
            }
        } else if constexpr (C == 1 || sizeof(Sample) == 2) {
            // A frame is one dword: a mono word or a stereo pair of samples.
            __m256i cur, prev;
            if (windowed) {
                cur = pick(lo_win, hi_win, off);
                prev = pick(lo_win, hi_win, _mm256_sub_epi32(off, one));
            } else {
                cur = _mm256_i32gather_epi32(reinterpret_cast<const int *>(in), k, 4);
                prev = _mm256_i32gather_epi32(reinterpret_cast<const int *>(in), _mm256_sub_epi32(k, one), 4);
            }
            if constexpr (C == 1) {
                store_lanes<kLanes>(dst, acc(prev, cur, w.wp, w.wc));
            } else {
                const __m256i lo = acc(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(prev)),
                                       _mm256_cvtepi16_epi32(_mm256_castsi256_si128(cur)), twice_low(w.wp),
                                       twice_low(w.wc));
                const __m256i hi = acc(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(prev, 1)),
                                       _mm256_cvtepi16_epi32(_mm256_extracti128_si256(cur, 1)), twice_high(w.wp),
                                       twice_high(w.wc));
                store16(dst, lo, hi);
            }
        } else {
            // A stereo frame is one qword.
            const auto *base = reinterpret_cast<const long long *>(in);
            const __m128i k_lo = _mm256_castsi256_si128(k);
            const __m128i k_hi = _mm256_extracti128_si256(k, 1);
            const __m128i one4 = _mm_set1_epi32(1);
            const __m256i lo = acc(_mm256_i32gather_epi64(base, _mm_sub_epi32(k_lo, one4), 8),
                                   _mm256_i32gather_epi64(base, k_lo, 8), twice_low(w.wp), twice_low(w.wc));
            const __m256i hi = acc(_mm256_i32gather_epi64(base, _mm_sub_epi32(k_hi, one4), 8),
                                   _mm256_i32gather_epi64(base, k_hi, 8), twice_high(w.wp), twice_high(w.wc));
            store_lanes<kLanes>(dst, lo);
            store_lanes<kLanes>(dst + kLanes, hi);
        }
    }
};

template <typename Sample, int C>
constexpr auto grouped = interpolate_grouped<GroupAvx2, EmitLinearAvx2, Sample, C>;

constexpr LinearKernels avx2_kernels()
{
    LinearKernels k = linear_kernels<EmitLinearAvx2>();
    k.s16[0] = grouped<int16_t, 1>;
    k.s32[0] = grouped<int32_t, 1>;
    k.s16[1] = grouped<int16_t, 2>;
    k.s32[1] = grouped<int32_t, 2>;
    return k;
}

}  // namespace

const LinearKernels kLinearAvx2 = avx2_kernels();

}  // namespace zu
