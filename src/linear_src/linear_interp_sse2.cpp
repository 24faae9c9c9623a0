// SSE2 interpolation of the linear engine (linear_lanes.h has the kernels).
// SSE2 has only the unsigned 32 x 32-bit multiply: for w >= 0,
// floor(x * w / 2^32) is its upper word less w where x < 0 (x read as
// unsigned is x + 2^32), modulo 2^32.  The samples' saturation goes through
// packssdw: 4 * acc and acc >> 14 of 16-bit input lie well inside 32 bits.
#include <emmintrin.h>
#include <xmmintrin.h>

#include "linear_lanes.h"

namespace zu {
namespace {

struct Sse2 {
    using Reg = __m128i;
    static Reg set1(int32_t v) { return _mm_set1_epi32(v); }
    static Reg set4(int32_t a, int32_t b, int32_t c, int32_t d) { return _mm_setr_epi32(a, b, c, d); }
    static Reg load(const int32_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
    static Reg load(const int16_t *p) { return widen_lo16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p))); }
    template <typename T>
    static Reg load2x2(const T *a, const T *b)
    {
        return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(a)),
                                  _mm_loadl_epi64(reinterpret_cast<const __m128i *>(b)));
    }
    static void unzip(Reg x, Reg y, Reg &even, Reg &odd)
    {
        const __m128 fx = _mm_castsi128_ps(x), fy = _mm_castsi128_ps(y);
        even = _mm_castps_si128(_mm_shuffle_ps(fx, fy, _MM_SHUFFLE(2, 0, 2, 0)));
        odd = _mm_castps_si128(_mm_shuffle_ps(fx, fy, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    static Reg lo64(Reg x, Reg y) { return _mm_unpacklo_epi64(x, y); }
    static Reg hi64(Reg x, Reg y) { return _mm_unpackhi_epi64(x, y); }
    static Reg low16(Reg x) { return _mm_srai_epi32(_mm_slli_epi32(x, 16), 16); }
    static Reg high16(Reg x) { return _mm_srai_epi32(x, 16); }
    static Reg widen_lo16(Reg x) { return _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16); }
    static Reg widen_hi16(Reg x) { return _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16); }
    static Reg at_least(Reg x, int32_t v) { return _mm_cmpgt_epi32(x, _mm_set1_epi32(v - 1)); }
    static Reg and_(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static void store_words(int32_t *dst, Reg v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), v); }
    static Reg add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg sub(Reg a, Reg b) { return _mm_sub_epi32(a, b); }

    // The low or high words of the four 64-bit products, in lane order.
    template <int kWord>
    static Reg products(Reg a, Reg b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        constexpr int kPick = kWord == 0 ? _MM_SHUFFLE(2, 0, 2, 0) : _MM_SHUFFLE(3, 1, 3, 1);
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, kPick), _mm_shuffle_epi32(odd, kPick));
    }
    static Reg mullo(Reg a, Reg b) { return products<0>(a, b); }
    static Reg mul_hi(Reg x, Reg w)
    {
        return _mm_sub_epi32(products<1>(x, w), _mm_and_si128(w, _mm_srai_epi32(x, 31)));
    }

    static Reg twice_low(Reg w) { return _mm_shuffle_epi32(w, _MM_SHUFFLE(1, 1, 0, 0)); }
    static Reg twice_high(Reg w) { return _mm_shuffle_epi32(w, _MM_SHUFFLE(3, 3, 2, 2)); }

    static void store(int16_t *dst, Reg acc)
    {
        const __m128i four = _mm_slli_epi32(acc, 2);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(dst), _mm_packs_epi32(four, four));
    }
    static void store(int32_t *dst, Reg acc)
    {
        const __m128i s = _mm_srai_epi32(acc, 14);
        const __m128i upper = _mm_unpacklo_epi16(_mm_setzero_si128(), _mm_packs_epi32(s, s));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), upper);
    }
};

}  // namespace

const LinearKernels kLinearSse2 = lanes_kernels<Sse2>();

}  // namespace zu
