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
    int32_t linear_owned;
    RES_LinearSRC_State linear_fresh;  // the linear state just after create
    zu::bl::Engine *bl;
    int32_t eng_in, eng_out;  // the rates the engine runs at
    char name[112];

    // Input waiting for a block: kBlockFrames frames of engine samples.
    void *stage;
    int32_t staged;
    // Output made and not yet written: engine samples.
    void *fifo;
    int32_t fifo_cap, fifo_pos, fifo_len;

    // The last kPrerollFrames frames given to the engine, oldest first.
    void *recent;

    // Time: input frames taken this segment as floor(n * out / in) + rem / in.
    int64_t in_frames;
    int64_t out_floor;
    int64_t out_rem;
    int64_t out_base;    // output frames of earlier segments (rate changes)
    int64_t emitted;     // output frames written to the caller
    int64_t to_drop;     // aligned: engine frames still to drop at the start
    int64_t drop_total;  // aligned: what the segment drops in all
    int64_t target;      // drain: total output frames, once draining
    int64_t silence;     // drain: silent frames fed
    int32_t draining;
    // The engine's own time this segment: frames in and out, and the input
    // time it still owed at the start, so that the input it has not yet
    // turned into output is tau0 + fed - made * in / out.
    int64_t fed;
    int64_t made;
    double tau0;
};

namespace zu::stream {

// One engine kind.  process converts one block of at most kBlockFrames
// frames (even where even_blocks says so) from engine samples to engine
// samples and returns the frames written; bound is the most it may write.
struct Ops {
    int32_t kind;  // ZU_STREAM_ENGINE_*
    int32_t (*process)(zu_stream &s, const void *in, int32_t frames, void *out);
    int32_t (*bound)(const zu_stream &s, int32_t frames);
    void (*reset)(zu_stream &s);
    void (*destroy)(zu_stream &s);
    // The delay in output frames as num / den.
    void (*delay)(const zu_stream &s, int64_t *num, int64_t *den);
};

extern const Ops kIntRatioOps;
extern const Ops kPolyphaseOps;
extern const Ops kLinearOps;
extern const Ops kBandLimitedOps;

// Caller samples into engine samples.
using ConvertIn = void (*)(const zu_stream &s, const void *src, void *dst, int32_t frames);

// The band-limited engine: create (false when refused), process, drain and
// a new ratio (units) or rates.
bool make_bandlimited_engine(zu_stream &s);
void bandlimited_process(zu_stream &s, const unsigned char *in, int32_t in_frames, unsigned char *out,
                         int32_t capacity, int32_t *in_used, int32_t *out_written, ConvertIn convert_in);
int32_t bandlimited_drain(zu_stream &s, unsigned char *out, int32_t capacity, ConvertIn convert_in);
// The held input still goes out at the old ratio.
bool bandlimited_ratio(zu_stream &s, int32_t in_rate, int32_t out_rate, int64_t in_units, int64_t out_units);

// Frames per engine call for a ratio: kBlockFrames, fewer where the output
// would pass kBlockOutput; even for the polyphase engine.
constexpr int32_t block_frames(int32_t in, int32_t out, bool even)
{
    int64_t b = kBlockOutput * in / out;
    b = b < 1 ? 1 : (b > kBlockFrames ? kBlockFrames : b);
    return static_cast<int32_t>(even ? (b < 2 ? 2 : b & ~int64_t{1}) : b);
}

// Each engine kind writes the stream's engine name.
void name_int_ratio(zu_stream &s);
void name_polyphase(zu_stream &s);
void name_linear(zu_stream &s);

// Chooses and creates the exact engine for the stream's config and rates
// (s.eng_in, s.eng_out, s.drift_ppm set); false when it cannot.
bool make_exact_engine(zu_stream &s);
// Whether a rate is one the quality serves.
bool rate_ok(int32_t quality, int32_t rate);
// Allocates the stage and FIFO for the engine now set; false on no memory.
bool alloc_buffers(zu_stream &s);
void free_buffers(zu_stream &s);
// The time bookkeeping of a fresh stream (create, reset).
void start_segment(zu_stream &s);
// Counts input frames taken into the segment's time.
void add_input(zu_stream &s, int32_t frames);
// One block through the engine, its output turned into the caller's form;
// the engine's time and the recent input follow.
int32_t engine_process(zu_stream &s, const void *in, int32_t frames, void *out);
// The delay of the engine now set, in output frames.
double delay_out(const zu_stream &s);
// The linear engine's rates for a drift trim: the nominal rates scaled by
// one integer factor, the input one adjusted by ppm.
void drift_rates(int32_t in, int32_t out, int32_t ppm, int32_t *eng_in, int32_t *eng_out);

}  // namespace zu::stream

#endif  // ZU_STREAM_RECORD_H
