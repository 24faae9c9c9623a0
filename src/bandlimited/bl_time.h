// Exact rational time of the band-limited engine: the next output's instant is
// frame + num / out input frames, and each output moves it by in / out.  Both
// units stay below 2^31 and num below out, so no sum or product overflows
// however long the stream runs.
#ifndef ZU_BL_TIME_H
#define ZU_BL_TIME_H

#include <cstdint>

namespace zu::bl {

inline constexpr int64_t kMaxUnits = (int64_t{1} << 31) - 1;

struct Ratio {
    int64_t in;  // input frames per `out` output frames
    int64_t out;
    int64_t whole;      // in / out
    int64_t rem;        // in % out
    int64_t grain;      // in and out are the reduced ratio times grain
    uint32_t phi_step;  // rem * 2^32 = phi_step * out + phi_rem_step
    int64_t phi_rem_step;
};

// The fraction is also kept as Q32, phi = floor(num * 2^32 / out), stepped
// exactly (num * 2^32 = phi * out + phi_rem), so that no output divides.
struct Clock {
    int64_t frame;
    int64_t num;  // 0 <= num < ratio.out
    uint32_t phi;
    int64_t phi_rem;
};

// floor(a * b / c) for a < c < 2^62, by binary long division (no 128-bit type
// on 32-bit ARM).
constexpr uint64_t mul_div_floor(uint64_t a, uint64_t b, uint64_t c)
{
    uint64_t q = 0;
    uint64_t r = 0;
    for (int bit = 63; bit >= 0; --bit) {
        q <<= 1;
        r <<= 1;
        if ((b >> bit) & 1u) {
            r += a;
        }
        while (r >= c) {
            r -= c;
            ++q;
        }
    }
    return q;
}

constexpr int64_t gcd(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// in : out reduced, then scaled up to just below 2^31 so that moving the
// clock to another ratio's scale rounds it by less than 2^-30 input frames.
// Units beyond 2^31 after reduction are rounded to fit (a relative change
// below 10^-9, far inside any drift trim).  false for non-positive units.
constexpr bool make_ratio(int64_t in, int64_t out, Ratio *ratio)
{
    if (in <= 0 || out <= 0) {
        return false;
    }
    const int64_t g = gcd(in, out);
    in /= g;
    out /= g;
    while (in > kMaxUnits || out > kMaxUnits) {
        in = (in + 1) >> 1;
        out = (out + 1) >> 1;
    }
    const int64_t grain = kMaxUnits / (in > out ? in : out);
    in *= grain;
    out *= grain;
    const uint64_t rem_q32 = static_cast<uint64_t>(in % out) << 32;
    *ratio = Ratio{in,
                   out,
                   in / out,
                   in % out,
                   grain,
                   static_cast<uint32_t>(rem_q32 / static_cast<uint64_t>(out)),
                   static_cast<int64_t>(rem_q32 % static_cast<uint64_t>(out))};
    return true;
}

// The instant frame + num / ratio.out.
constexpr Clock make_clock(int64_t frame, int64_t num, const Ratio &ratio)
{
    const uint64_t num_q32 = static_cast<uint64_t>(num) << 32;
    const auto out = static_cast<uint64_t>(ratio.out);
    return Clock{frame, num, static_cast<uint32_t>(num_q32 / out), static_cast<int64_t>(num_q32 % out)};
}

// The instant frame + num / out moved on by one output, its Q32 phase left
// alone: where the phase is not read, it is made afresh with make_clock.
constexpr void advance_place(int64_t &frame, int64_t &num, const Ratio &ratio)
{
    frame += ratio.whole;
    num += ratio.rem;
    if (num >= ratio.out) {
        num -= ratio.out;
        ++frame;
    }
}

constexpr void advance(Clock &clock, const Ratio &ratio)
{
    advance_place(clock.frame, clock.num, ratio);
    // When num wraps, phi's sum passes 2^32 by exactly that wrap.
    clock.phi_rem += ratio.phi_rem_step;
    uint32_t carry = 0;
    if (clock.phi_rem >= ratio.out) {
        clock.phi_rem -= ratio.out;
        carry = 1;
    }
    clock.phi = static_cast<uint32_t>(uint64_t{clock.phi} + ratio.phi_step + carry);
}

// The same instant on another ratio's scale, floored to its unit.
constexpr Clock rescale(const Clock &clock, const Ratio &from, const Ratio &to)
{
    const auto num = static_cast<int64_t>(mul_div_floor(
        static_cast<uint64_t>(clock.num), static_cast<uint64_t>(to.out), static_cast<uint64_t>(from.out)));
    return make_clock(clock.frame, num, to);
}

// Outputs whose instants lie before `limit` (an input frame), counted from
// the clock on; 0 if none, saturated at INT32_MAX.
constexpr int32_t outputs_before(const Clock &clock, const Ratio &ratio, int64_t limit)
{
    if (limit <= clock.frame) {
        return 0;
    }
    // Instant k: frame + (num + k * in) / out < limit  <=>  k * in < (limit - frame) * out - num.
    const int64_t span = limit - clock.frame;
    if (span > (int64_t{1} << 31)) {
        return INT32_MAX;
    }
    const int64_t room = span * ratio.out - clock.num;
    const int64_t k = (room + ratio.in - 1) / ratio.in;
    return k > INT32_MAX ? INT32_MAX : static_cast<int32_t>(k);
}

}  // namespace zu::bl

#endif  // ZU_BL_TIME_H
