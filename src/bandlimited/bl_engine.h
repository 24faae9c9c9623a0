// The band-limited engine: any two rates, fixed-point, reached through the
// stream layer's quality presets.  Internal: nothing here is exported.
//
// Time runs on an exact rational scale: output frame k stands for input
// time k * in / out - lag, where lag is latency_frames() in latency mode and
// 0 in aligned mode.  In latency mode, after n input frames, exactly
// ceil(n * out / in) output frames have been made available (n * out / in
// taken over the ratios in force), so whole periods at an exact period ratio
// give whole periods.
#ifndef ZU_BL_ENGINE_H
#define ZU_BL_ENGINE_H

#include <cstdint>

#include "zu_limits.h"

namespace zu::bl {

enum class Preset : int32_t { low = 1, medium = 2, high = 3, very_high = 4 };

inline constexpr int32_t kMinRate = ZU_BANDLIMITED_MIN_RATE;
inline constexpr int32_t kMaxRate = ZU_BANDLIMITED_MAX_RATE;
inline constexpr int32_t kMaxChannels = ZU_BANDLIMITED_MAX_CHANNELS;
inline constexpr int32_t kMaxFactor = ZU_BANDLIMITED_MAX_FACTOR;

// Whether the engine serves the pair: both rates in range and neither more
// than kMaxFactor times the other.
constexpr bool pair_ok(int32_t in_rate, int32_t out_rate)
{
    return in_rate >= kMinRate && in_rate <= kMaxRate && out_rate >= kMinRate && out_rate <= kMaxRate &&
           int64_t{in_rate} <= int64_t{out_rate} * kMaxFactor &&
           int64_t{out_rate} <= int64_t{in_rate} * kMaxFactor;
}

struct Engine;

// Sample forms, the values of the stream's formats: int16_t, or int32_t
// words with the 24-bit sample in the top bits (the low byte ignored on
// input, zero on output).
inline constexpr int32_t kS16 = 0;
inline constexpr int32_t kWords = 1;

// Samples of the form given (a bool: int16_t, or true for words).
// Allocates through the host's memory services; null when the arguments are
// out of range (pair_ok) or memory runs out (nothing left allocated).
// A fall by 4 or more runs through half-band stages first (bl_stages.h), so
// the filter never falls by more than 4: at most 1104 taps (very_high), a
// buffer of twice that many frames.  The worst case at 32 channels is about
// 4.4 MB: an exact set of up to 2 MB, a drift trim's bank of up to 2 MB (only
// without stages), 320 KB of buffer and rows, and with stages under 360 KB
// more for them.
Engine *create(int32_t in_rate, int32_t out_rate, int32_t channels, Preset preset, int32_t form, bool aligned);
void destroy(Engine *engine);
// A deep copy that goes on exactly as the engine would, made with the same
// allocations; null when memory runs out (nothing left allocated).
Engine *copy(const Engine &engine);

// Back to the state just after create, at the ratio last asked for, without
// allocating.
void reset(Engine *engine);

// Moves the ratio to in_units : out_units (for example the rates, or
// in * 10^6 : out * (10^6 + ppm)) from the next output frame on, keeping the
// stream's time position: no click, no allocation.  false, nothing changed,
// when the filter made at create cannot serve it: it serves ratios from 0.899
// to 1.101 times the created one (any higher one when made for upsampling),
// with its cutoff and latency as made.  Units are reduced; beyond 2^31 they
// are rounded to fit (under 10^-9 relative).
bool set_ratio(Engine *engine, int64_t in_units, int64_t out_units);

// As set_ratio, but from the output time of the next input frame taken: the
// input taken so far still goes out at the old ratio, as a rate change of
// the input itself needs.  The outputs from there on keep their distance in
// output frames from that input frame, so the outputs up to input frame n
// are exactly the sum of each ratio's share of the input (an aligned total
// stays exact across any number of changes).
bool set_ratio_after_input(Engine *engine, int64_t in_units, int64_t out_units);

// Where there is no exact polyphase set (create makes one for most standard
// pairs), a bank of rows that makes every other instant from two or three
// dot products; create makes it for ratios without a set, and this makes it
// for an engine about to run off its set (a drift trim), allocating.  false,
// nothing changed, when memory runs out; true when the engine has its bank
// or has none to make (a bank over 2 MB, which only the steepest
// downsamplers reach, or an engine already running off its set: those
// instants keep their rows made per output, so that no output depends on
// when the bank came).  The output differs from the rows made per output by
// well under the preset's stopband.
bool make_bank(Engine *engine);

// Consumes up to in_frames and writes up to out_capacity frames; *consumed
// and *written report how many.  The output does not depend on how the
// stream is cut into calls or capacities.
void process(Engine *engine, const void *input, int32_t in_frames, void *output, int32_t out_capacity,
             int32_t *consumed, int32_t *written);

// The lag of latency mode in input frames (an integer: the filter's
// look-ahead rounded up), so the delay in output frames is exactly
// latency_frames * out / in.
int32_t latency_frames(const Engine *engine);

// Input frames held that later outputs still need.
int32_t held_frames(const Engine *engine);

// Frames that process of in_frames may write at most.
int32_t max_output(const Engine *engine, int32_t in_frames);

// "band-limited, high: passband 0.95, stopband 120 dB" and the like.
const char *name(const Engine *engine);

}  // namespace zu::bl

#endif  // ZU_BL_ENGINE_H
