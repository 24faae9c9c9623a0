// Named fixed-point steps used by every engine.  Each name says how it rounds
// and what it does on overflow; none of them has undefined behaviour for any
// argument.  Right shifts of negative values are arithmetic (C++20).
#ifndef ZU_FIXED_H
#define ZU_FIXED_H

#include <cstdint>

#include "zu_isa.h"

namespace zu {
inline namespace ZU_ISA_NS {

constexpr int32_t kS16Max = 32767;
constexpr int32_t kS16Min = -32768;

// Clamp to the signed 16-bit range.
constexpr int16_t sat16(int64_t v)
{
    return static_cast<int16_t>(v > kS16Max ? kS16Max : (v < kS16Min ? kS16Min : v));
}

// Clamp to the signed 32-bit range.
constexpr int32_t sat32(int64_t v)
{
    return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : v));
}

// Q15 result of a filter sum of 16 x 16-bit products: add half an LSB
// (0x4000), shift right by 15 with floor, saturate to 16 bits.  For a sum
// that fits in 32 bits this is exactly the classic rule "if bits 31 and 30
// of sum + 0x4000 agree, shift, else saturate by sign".
constexpr int16_t q15_round_sat(int64_t acc)
{
    return sat16((acc + 0x4000) >> 15);
}

// Rounded, saturated shift to an N-bit signed range: (acc + 2^(shift-1)) >> shift
// clamped to [-2^(bits-1), 2^(bits-1) - 1], returned as a plain int32.
constexpr int32_t round_shift_sat(int64_t acc, int shift, int bits)
{
    const int64_t v = (acc + (int64_t{1} << (shift - 1))) >> shift;
    const int64_t hi = (int64_t{1} << (bits - 1)) - 1;
    const int64_t lo = -(int64_t{1} << (bits - 1));
    return static_cast<int32_t>(v > hi ? hi : (v < lo ? lo : v));
}

// Upper 32 bits of a 32 x 16-bit product: floor(x * c / 2^16).
constexpr int32_t mul_hi_32x16(int32_t x, int16_t c)
{
    return static_cast<int32_t>((static_cast<int64_t>(x) * c) >> 16);
}

// Upper word of a signed 32 x 32-bit product: floor(a * b / 2^32).
constexpr int32_t mul_hi_32x32(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32);
}

// Sum modulo 2^32: computed through uint32_t so that the wrap is defined.
constexpr int32_t add_wrap32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Product modulo 2^32.
constexpr int32_t mul_wrap32(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace ZU_ISA_NS
}  // namespace zu

#endif  // ZU_FIXED_H
