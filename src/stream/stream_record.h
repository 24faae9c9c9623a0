// The stream record and the plain-function table that each engine kind
// fills.  Internal to the library.
#ifndef ZU_STREAM_RECORD_H
#define ZU_STREAM_RECORD_H

#include <cstdint>

#include "zu_linear_src.h"
#include "zu_state.h"
#include "zu_stream.h"

namespace zu::bl {
struct Engine;
}

namespace zu::stream {

// Frames per engine call: the integer-ratio and polyphase limit, used for
// every engine so that the layer's buffers have one size.
constexpr int32_t kBlockFrames = 2048;
// Output frames one engine call may make at most, about: a steep rise takes
// smaller blocks, so that the FIFO stays small.
constexpr int64_t kBlockOutput = 16384;
// Output frames the FIFO holds beyond one block's bound: what aligned mode
// keeps back because it stands past the input time seen so far.
constexpr int32_t kFifoSlack = 16;
// Input frames kept for a new engine to start from at a hand-over: more than
// any exact engine's reach into the past.
constexpr int32_t kPrerollFrames = 64;

// Input frames between the steps of a ratio ramp.
constexpr int32_t kRampStep = 32;

// min, max and clamp in the layer's own namespace: the std ones would be
// instantiated with default visibility, and the library exports only its names.
template <typename T>
constexpr T min_of(T a, T b)
{
    return b < a ? b : a;
}

template <typename T>
constexpr T max_of(T a, T b)
{
    return a < b ? b : a;
}

template <typename T>
constexpr T clamp_to(T v, T lo, T hi)
{
    return v < lo ? lo : (hi < v ? hi : v);
}

// How engine output words become left-justified 24-bit words.
enum class OutForm : int32_t { same, wide_mono, round24 };

struct Ops;

}  // namespace zu::stream

struct zu_stream {
    zu_stream_config config;  // rates as the caller set them
    const zu::stream::Ops *ops;
    int32_t channels;
    int32_t engine_bytes;  // 2 (int16_t) or 4 (int32_t) per engine sample
    int32_t even_blocks;   // the engine takes even frame counts only
    int32_t block;         // frames per engine call, 1..kBlockFrames
    zu::stream::OutForm out_form;
    int32_t drift_ppm;
    int32_t speed_permille;  // the linear engine's own speed adjustment

    // The engine: a handle of the public calls or the polyphase create, a
    // linear state (owned, or the wrapper's), or a band-limited engine.
    RES_ResamplerState *handle;
    RES_LinearSRC_State *linear;
    RES_LinearSRC_State linear_fresh;  // the linear state just after create
    zu::bl::Engine *bl;
    // The polyphase engine's staging room (poly_room.h), owned with it.
    void *poly_room;
    int32_t eng_in, eng_out;  // the rates the exact engine runs at
    // The clock's units: unit_out output frames per unit_in input frames,
    // exactly the ratio the engine runs (reduced, each below 2^31).
    int64_t unit_in, unit_out;
    char name[112];

    // Input waiting for a block: kBlockFrames frames of engine samples.
    void *stage;
    int32_t staged;
    // Output made and not yet written: engine samples.
    void *fifo;
    int32_t fifo_cap, fifo_pos, fifo_len;

    // The last recent_cap frames given to the engine, oldest first.
    void *recent;
    int32_t recent_cap;

    // Time: output frames owed for the input taken, out_base + out_floor +
    // out_rem / unit_in + carry_num / carry_den, each part exact; carry is
    // the fraction earlier segments left (below one frame).
    int64_t in_frames;
    int64_t out_floor;
    int64_t out_rem;
    int64_t out_base;
    int64_t carry_num, carry_den;
    int64_t emitted;  // output frames written to the caller
    int64_t to_drop;  // aligned: engine frames still to drop at the start
    int64_t target;   // drain: total output frames, once draining
    int64_t silence;  // drain: silent frames fed
    int32_t draining;
    // The engine's own time this segment: frames in and out, and the input
    // time it still owed at the start, so that the input it has not yet
    // turned into output is tau0 + fed - made * in / out.
    int64_t fed;
    int64_t made;
    double tau0;
    // A ratio ramp (zu_stream_set_ratio): ramp_in : ramp_from_out moving
    // to ramp_in : ramp_to_out over ramp_len input frames, ramp_pos of them
    // taken, in steps of kRampStep frames.
    int64_t ramp_in, ramp_to_out;
    double ramp_from;  // output frames per input frame at the start
    int64_t ramp_len, ramp_pos, ramp_next;
};

namespace zu::stream {

// One engine kind, filled in full by every engine.  process converts one
// block of at most kBlockFrames frames (even where even_blocks says so) from
// engine samples to engine samples and returns the frames written; bound is
// the most it may write.
struct Ops {
    int32_t kind;  // ZU_STREAM_ENGINE_*
    int32_t (*process)(zu_stream &s, const void *in, int32_t frames, void *out);
    int32_t (*bound)(const zu_stream &s, int32_t frames);
    // Back to the state just after the engine was made, at the ratio in force.
    void (*reset)(zu_stream &s);
    void (*destroy)(zu_stream &s);
    // The delay in output frames as num / den (what zu_stream_delay reports).
    void (*delay)(const zu_stream &s, int64_t *num, int64_t *den);
    // How far the engine's own output lags the input, in output frames: the
    // delay, or 0 where the engine aligns by itself.
    void (*lag)(const zu_stream &s, int64_t *num, int64_t *den);
    // Input frames held inside the engine that later outputs still need.
    int32_t (*held)(const zu_stream &s);
    // Input frames of history the engine reads back from its newest input.
    int32_t (*reach)(const zu_stream &s);
    // Moves the running engine to the ratio of in_units : out_units (from
    // the input taken so far on), without allocating; false, nothing
    // changed, where it cannot.
    bool (*retune)(zu_stream &s, int64_t in_units, int64_t out_units, int32_t ppm);
    // Gives to, a copy of from whose engine pointers are null, its own deep
    // copy of from's engine; false, to's engine left null, when memory runs
    // out.
    bool (*copy)(const zu_stream &from, zu_stream &to);
    // Whether the input held at a retune still goes out at the old ratio
    // (else at the new one, and the segment owes that much for it).
    bool held_at_old_ratio = false;
    // Where a retune may allocate: readies the engine to run at in_units :
    // out_units (null where there is nothing to ready); false, nothing
    // changed, when memory runs out.
    bool (*prepare)(zu_stream &s, int64_t in_units, int64_t out_units) = nullptr;
};

extern const Ops kIntRatioOps;
extern const Ops kPolyphaseOps;
extern const Ops kLinearOps;
extern const Ops kBandLimitedOps;

// Frames per engine call for a ratio: kBlockFrames, fewer where the output
// would pass kBlockOutput; even for the polyphase engine.
constexpr int32_t block_frames(int64_t in, int64_t out, bool even)
{
    int64_t b = kBlockOutput * in / out;
    b = b < 1 ? 1 : (b > kBlockFrames ? kBlockFrames : b);
    return static_cast<int32_t>(even ? (b < 2 ? 2 : b & ~int64_t{1}) : b);
}

// Each engine kind writes the stream's engine name.
void name_int_ratio(zu_stream &s);
void name_polyphase(zu_stream &s);
// Gives the polyphase engine just attached its staging room; false when
// memory runs out (the engine's destroy then frees what there is).
bool add_polyphase_room(zu_stream &s);
void name_linear(zu_stream &s);

// Makes the engine for the stream's config at rates in : out with a drift
// trim of ppm and the linear engine's speed adjustment (exact quality only),
// filling the engine part of s (ops, handles, block, units, name).  Returns
// ZU_STREAM_OK, ZU_STREAM_E_NOMEM when the host refused memory, or
// ZU_STREAM_E_UNSUPPORTED when no engine of the quality serves it.
int32_t make_engine(zu_stream &s, int32_t in, int32_t out, int32_t ppm, int32_t speed);
int32_t make_exact_engine(zu_stream &s);
int32_t make_bandlimited_engine(zu_stream &s, int32_t in, int32_t out, int32_t ppm);
// The clock units of a band-limited ratio in : out * (1 + ppm / 10^6).
void bandlimited_units(int32_t in, int32_t out, int32_t ppm, int64_t *unit_in, int64_t *unit_out);
// The clock units the quality's engine runs in : out with a trim of ppm at.
void engine_units(const zu_stream &s, int32_t in, int32_t out, int32_t ppm, int64_t *unit_in, int64_t *unit_out);
// Whether the exact quality picks the integer-ratio engine for in : out.
bool exact_prefers_int_ratio(const zu_stream &s, int32_t in, int32_t out);
// Whether a rate is one the quality serves.
bool rate_ok(int32_t quality, int32_t rate);
// Allocates the stage, recent input and FIFO for the engine now set; false
// on no memory.
bool alloc_buffers(zu_stream &s);
void free_buffers(zu_stream &s);
// The most one block may write once the engine holds its history (bound
// counts what it holds now, which at the start is less).
int32_t block_bound(const zu_stream &s);
// Input frames to keep for a new engine to start from.
int32_t recent_frames(const zu_stream &s);
// The time bookkeeping of a fresh stream (create, reset).
void start_segment(zu_stream &s);
// Counts input frames taken into the segment's time.
void add_input(zu_stream &s, int32_t frames);
// One block through the engine, its output turned into the caller's form;
// the engine's time and the recent input follow.
int32_t engine_process(zu_stream &s, const void *in, int32_t frames, void *out);
// The lag of the engine now set, in output frames.
double lag_out(const zu_stream &s);
// The linear engine's rates for a drift trim: the nominal rates scaled by
// one integer factor, the input one adjusted by ppm.
void drift_rates(int32_t in, int32_t out, int32_t ppm, int32_t *eng_in, int32_t *eng_out);
// Output frames owed so far, whole and as a fraction num / den (0 <= num < den).
void owed_output(const zu_stream &s, int64_t *whole, uint64_t *num, uint64_t *den);
// A ramp step at a step's first frame: the ratio due from there on; and
// the frames the next block may take so as to end at the next step.
void ramp_step(zu_stream &s);
int32_t ramp_room(const zu_stream &s);

}  // namespace zu::stream

#endif  // ZU_STREAM_RECORD_H
