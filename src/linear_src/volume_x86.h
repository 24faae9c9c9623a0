// The volume kernels for SSE2 and AVX2, written once over the vector width:
// volume_sse2.cpp and volume_avx2.cpp instantiate them with their own ops.
//
// 16-bit: pmulhw is floor(s * g / 2^16) exactly, paddsw saturates 2p.
// 32-bit: s = sh * 2^16 + sl with sh signed and sl unsigned, so
//   p = sh * g + floor(sl * g / 2^16);
// pmaddwd of (sl, sh) by (0, g) gives sh * g, and pmulhw of sl taken as
// signed is one g too low where bit 15 of sl is set; the corrected term lies
// in [-32768, 32767] and pmaddwd by (1, 0) widens it.  2p wraps only for p =
// 2^30, which must give INT32_MAX: adding the all-ones mask of p == 2^30
// turns the wrapped 2^31 into it.
#ifndef ZU_VOLUME_X86_H
#define ZU_VOLUME_X86_H

#include <cstddef>
#include <cstdint>

#include "volume_kernels.h"

namespace zu {
namespace {

template <class V>
void volume16(int16_t *buf, size_t n, int16_t gain_q15)
{
    const typename V::Reg g = V::set16(gain_q15);
    size_t i = 0;
    for (; i + V::kLanes16 <= n; i += V::kLanes16) {
        const typename V::Reg p = V::mulhi16(V::load(buf + i), g);
        V::store(buf + i, V::adds16(p, p));
    }
    volume_tail(buf, i, n, gain_q15);
}

template <class V>
void volume32(int32_t *buf, size_t n, int16_t gain_q15)
{
    const typename V::Reg g = V::set16(gain_q15);
    const typename V::Reg hi_g =
        V::set32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(gain_q15)) << 16));
    const typename V::Reg lo_one = V::set32(1);
    const typename V::Reg top = V::set32(1 << 30);
    size_t i = 0;
    for (; i + V::kLanes32 <= n; i += V::kLanes32) {
        const typename V::Reg s = V::load(buf + i);
        const typename V::Reg lo = V::add16(V::mulhi16(s, g), V::and_(g, V::srai16(s, 15)));
        const typename V::Reg p = V::add32(V::madd(s, hi_g), V::madd(lo, lo_one));
        V::store(buf + i, V::add32(V::add32(p, p), V::cmpeq32(p, top)));
    }
    volume_tail(buf, i, n, gain_q15);
}

}  // namespace
}  // namespace zu

#endif  // ZU_VOLUME_X86_H
