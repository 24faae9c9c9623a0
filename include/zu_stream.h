/*
 * zu_stream: a converter for a whole stream over the library's engines.
 *
 * A stream takes any number of input frames per call and writes into an
 * output buffer of any capacity, keeping inside whatever the engines need
 * (odd frames, history, output that did not fit).  It reports its delay
 * exactly, drains the filter tail at the end, resets without allocating,
 * changes rates on the fly and trims the ratio for clock drift.
 *
 * Samples are interleaved, in one of three formats:
 *   ZU_STREAM_S16  int16_t;
 *   ZU_STREAM_S32  int32_t words carrying 24-bit samples left-justified
 *                  (the low 8 bits are ignored on input, zero on output).
 *                  The linear engine (exact quality under a drift trim or
 *                  the speed adjustment, or at pairs the polyphase tables do
 *                  not serve) computes 16 bits in its words: there the
 *                  output carries 16 bits, rounded into the 24-bit word;
 *   ZU_STREAM_F32  float in [-1, 1), converted to and from the S32 form:
 *                  x * 2^23 rounded to nearest (ties to even) and saturated
 *                  to [-2^23, 2^23 - 1]; NaN gives 0, +inf and -inf the
 *                  positive and negative limits.  Output is exact (24 bits).
 *
 * Modes:
 *   ZU_STREAM_LATENCY  a live stream: output frame k stands for input time
 *                      k * in / out - delay; the output starts at once, with
 *                      the filter's silent history (zu_stream_delay says how
 *                      much).  With the exact quality the output is the
 *                      engine's own, bit for bit.
 *   ZU_STREAM_ALIGNED  file conversion: the delay is removed, output frame k
 *                      stands for input time k * in / out, and after the
 *                      drain n input frames have given exactly
 *                      round(n * out / in) output frames.  With the exact
 *                      quality the delay is removed to the nearest output
 *                      frame (halves up).
 * In latency mode the drain ends when the last input frame has left the
 * filter: at output time (n - 1) * out / in + 2 * delay.
 *
 * Rate changes and trims: the band-limited presets move their ratio in
 * place where their filter serves the new one (a drift trim always; a rate
 * change within 0.899 to 1.101 times the ratio the filter was made for, or
 * any higher ratio when it was made for upsampling), from the input taken so
 * far on, without a click.  The exact engines move in place where they can
 * (the polyphase tables between pairs they serve at the same input rate and
 * taps, the linear engine's step under a trim); there the input they held
 * goes out at the new ratio.  Otherwise a new engine takes over, started
 * from the last input frames read at the new input rate (cubic
 * interpolation; at least 64 frames and twice the new engine's reach, at
 * most 2048), the next input frame following the last one by one frame at
 * the new rate, and kept from the output that stands for the time the old
 * engine would have given next.  There is no cross-fade.  In aligned mode
 * the total is the sum of each segment's exact share (input frames taken
 * times its ratio), rounded once at the drain, halves up, except that an
 * exact engine's in-place change counts the input it held at the new ratio.  One engine block makes
 * at most about 16384 output frames (at least one input frame's worth), so
 * the buffer a hand-over grows is bounded by that times the frame size.
 *
 * Quality ZU_STREAM_QUALITY_EXACT (the value of a zeroed field) runs the
 * library's fixed engines: for S16 at 1 or 2 channels between the 13
 * standard rates the engine the public calls choose (zu_resampler.h), else
 * the polyphase engine where its tables serve the pair (its wide path for
 * S32 and F32), else the linear engine.  The other presets run the
 * band-limited engine; create refuses them with ZU_STREAM_E_UNSUPPORTED while
 * that engine cannot serve the request.
 *
 * Errors: every call returns ZU_STREAM_OK or a negative ZU_STREAM_E_* code
 * (zu_stream_strerror names it).  A call that fails writes nothing, consumes
 * nothing and leaves the stream as it was.
 *
 * Memory: create, zu_stream_clone, zu_stream_set_rates, zu_stream_set_drift and
 * zu_stream_set_speed may allocate, through the host's memory services
 * (zu_platform.h); nothing else does.  ZU_STREAM_E_NOMEM means that the
 * services refused a request; a call that fails so leaves the stream as it
 * was, on its engine.
 * Threads: a stream is used by one thread at a time; distinct streams are
 * independent.
 */
#ifndef ZU_STREAM_H
#define ZU_STREAM_H

#include "zu_defs.h"

ZU_BEGIN_DECLS

typedef struct zu_stream zu_stream;

enum { ZU_STREAM_S16 = 0, ZU_STREAM_S32 = 1, ZU_STREAM_F32 = 2 };

enum { ZU_STREAM_LATENCY = 0, ZU_STREAM_ALIGNED = 1 };

enum {
    ZU_STREAM_QUALITY_EXACT = 0,
    ZU_STREAM_QUALITY_LOW = 1,
    ZU_STREAM_QUALITY_MEDIUM = 2,
    ZU_STREAM_QUALITY_HIGH = 3,
    ZU_STREAM_QUALITY_VERY_HIGH = 4
};

/* What zu_stream_engine reports. */
enum {
    ZU_STREAM_ENGINE_INT_RATIO = 1, /* integer-ratio engine, pass-through included */
    ZU_STREAM_ENGINE_POLYPHASE = 2,
    ZU_STREAM_ENGINE_LINEAR = 3,
    ZU_STREAM_ENGINE_BANDLIMITED = 4
};

enum {
    ZU_STREAM_OK = 0,
    ZU_STREAM_E_NULL = -1,        /* a required pointer is null */
    ZU_STREAM_E_CONFIG = -2,      /* the config's size field is not one this library knows */
    ZU_STREAM_E_RATE = -3,        /* a rate <= 0 or beyond what the quality serves */
    ZU_STREAM_E_CHANNELS = -4,    /* channels outside what the quality serves */
    ZU_STREAM_E_FORMAT = -5,      /* unknown sample format */
    ZU_STREAM_E_MODE = -6,        /* unknown mode */
    ZU_STREAM_E_QUALITY = -7,     /* unknown quality */
    ZU_STREAM_E_COUNT = -8,       /* a negative frame count or capacity */
    ZU_STREAM_E_DRAINED = -9,     /* the stream was drained: only reset or free */
    ZU_STREAM_E_NOMEM = -10,      /* the memory services refused */
    ZU_STREAM_E_DRIFT = -11,      /* drift trim outside +-ZU_STREAM_MAX_DRIFT_PPM */
    ZU_STREAM_E_UNSUPPORTED = -12 /* a valid request this stream cannot carry out */
};

/* The widest drift trim, in parts per million. */
#define ZU_STREAM_MAX_DRIFT_PPM 100000

typedef struct zu_stream_config {
    uint32_t size;    /* sizeof(zu_stream_config), set by zu_stream_config_init */
    int32_t in_rate;  /* Hz */
    int32_t out_rate; /* Hz */
    int32_t channels; /* 1..10 (exact), 1..32 (the other presets) */
    int32_t format;   /* ZU_STREAM_S16, _S32, _F32 */
    int32_t mode;     /* ZU_STREAM_LATENCY, _ALIGNED */
    int32_t quality;  /* ZU_STREAM_QUALITY_* */
} zu_stream_config;

/* Zeroes the record and sets its size: S16, latency mode, exact quality. */
ZU_API void zu_stream_config_init(zu_stream_config *config);

/* A new stream, or null with the reason in *error (which may be null). */
ZU_API zu_stream *zu_stream_create(const zu_stream_config *config, int32_t *error);
ZU_API void zu_stream_free(zu_stream *stream);

/*
 * A copy of the stream as it stands, or null with the reason in *error
 * (which may be null): ZU_STREAM_E_NULL for a null stream, ZU_STREAM_E_NOMEM
 * when the host refused memory (nothing left allocated).  The copy goes on
 * exactly as the original would: the same calls give the same output bits.
 * The two are independent from then on, each freed by zu_stream_free; the
 * original is not changed.  Allocates through the host's memory services.
 */
ZU_API zu_stream *zu_stream_clone(const zu_stream *stream, int32_t *error);

/*
 * Converts: consumes up to in_frames frames from input (null only when
 * in_frames is 0) and writes at most out_capacity frames to output (null
 * only when out_capacity is 0).  *in_used and *out_written (either may be
 * null) receive the frames consumed and written.  Input that does not fit
 * is left for the next call (in_used < in_frames); the output does not
 * depend on how the stream is cut into calls or capacities.  Frames of the
 * output past *out_written (and within out_capacity) may serve as scratch.
 */
ZU_API int32_t zu_stream_process(zu_stream *stream, const void *input, int32_t in_frames, int32_t *in_used,
                                 void *output, int32_t out_capacity, int32_t *out_written);

/*
 * After the last input: writes the rest of the output (the filter tail) into
 * output, at most out_capacity frames.  Call it until it writes fewer frames
 * than out_capacity; from the first drain call on, process returns
 * ZU_STREAM_E_DRAINED until reset.
 */
ZU_API int32_t zu_stream_drain(zu_stream *stream, void *output, int32_t out_capacity, int32_t *out_written);

/* Back to the state just after create, at the rates, trim and ratio in
 * force (a band-limited filter moved in place stays as moved), without
 * allocating. */
ZU_API int32_t zu_stream_reset(zu_stream *stream);

/*
 * The current engine's delay in output frames as *num / *den (den > 0,
 * reduced; the same in both modes), and the input frames held back before
 * the engine (an odd frame for the polyphase engine).  Any pointer but the
 * stream may be null.
 */
ZU_API int32_t zu_stream_delay(const zu_stream *stream, int64_t *num, int64_t *den, int32_t *held_frames);

/* Frames that a process call of in_frames frames may write at most, held output included; 0 for bad arguments. */
ZU_API int32_t zu_stream_max_output(const zu_stream *stream, int32_t in_frames);

/* New rates, same channels, format, mode and quality; the stream goes on
 * (before the first input, it starts as a stream created at those rates). */
ZU_API int32_t zu_stream_set_rates(zu_stream *stream, int32_t in_rate, int32_t out_rate);

/*
 * Drift trim: output frames per input frame scaled by (1 + ppm / 10^6).
 * Non-zero runs the exact quality through the linear engine, both rates
 * scaled by the largest integer factor that keeps them and the widest trim
 * within its range (a resolution of 10^6 / (in_rate * factor) ppm, 0.58 ppm at
 * 44100 -> 48000); trims at the same scale only move its step.  0 hands back
 * to the exact engine.
 */
ZU_API int32_t zu_stream_set_drift(zu_stream *stream, int32_t ppm);

/*
 * The linear engine's own speed adjustment (zu_linear_src.h), -100..+100 per
 * mille: the input is consumed that much faster, through the linear engine at
 * the nominal rates, n input frames giving round(n * out / step) in aligned
 * mode (step: the adjusted input rate).  Exact quality only, before the first
 * input (or after a reset); it makes the engine anew and so may allocate.
 * ZU_STREAM_E_DRIFT out of range, ZU_STREAM_E_UNSUPPORTED later or with a
 * drift trim in force.
 */
ZU_API int32_t zu_stream_set_speed(zu_stream *stream, int32_t permille);

/*
 * Variable ratio: output frames per input frame become out_units / in_units
 * (an exact rational, both > 0; reduced, and rounded to fit 31 bits each,
 * under 10^-9 relative, when larger), moving over about ramp_frames output
 * frames (0: at once) in steps every 32 input frames, without a click and
 * without allocating.  The band-limited presets serve ratios from 0.899 to
 * 1.101 times the one their filter was made for at create or the last rate
 * change (any higher one when made for upsampling); the exact quality serves
 * none.  ZU_STREAM_E_UNSUPPORTED, nothing changed, for a ratio the stream
 * does not serve, ZU_STREAM_E_RATE for units <= 0 or a negative ramp.  It
 * replaces any drift trim's ratio until the next set_rates or set_drift.
 */
ZU_API int32_t zu_stream_set_ratio(zu_stream *stream, int64_t in_units, int64_t out_units, int32_t ramp_frames);

/* ZU_STREAM_ENGINE_* of the engine now running, 0 for null. */
ZU_API int32_t zu_stream_engine(const zu_stream *stream);
/* "polyphase, 8 taps per wing, RES_res_11_12_mid_filttab" and the like; never null. */
ZU_API const char *zu_stream_engine_name(const zu_stream *stream);

/* "invalid argument: ..." for each code; never null. */
ZU_API const char *zu_stream_strerror(int32_t code);

ZU_END_DECLS

#endif /* ZU_STREAM_H */
