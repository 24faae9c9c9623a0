/*
 * The library's limits and its standard rates, written once for the library,
 * its tools, tests and benchmarks, and for callers.
 */
#ifndef ZU_LIMITS_H
#define ZU_LIMITS_H

/* Frames per call of the integer-ratio and polyphase engines. */
#define ZU_MAX_BLOCK_FRAMES 2048

/* The linear engine's widest rate (rate * 1100 fits in 32 bits) and channel count. */
#define ZU_LINEAR_MAX_RATE     1952257
#define ZU_LINEAR_MAX_CHANNELS 10

/* The band-limited engine's (the stream layer's presets other than exact):
 * any two rates of the range whose ratio, either way up, is at most the
 * factor. */
#define ZU_BANDLIMITED_MIN_RATE     1
#define ZU_BANDLIMITED_MAX_RATE     10000000
#define ZU_BANDLIMITED_MAX_FACTOR   1024
#define ZU_BANDLIMITED_MAX_CHANNELS 32

/* The 13 rates of the public calls, in ascending order: X(rate) for each. */
/* clang-format off */
#define ZU_STANDARD_RATES(X) \
    X(8000) X(11025) X(12000) X(16000) X(22050) X(24000) X(32000) \
    X(44100) X(48000) X(88200) X(96000) X(176400) X(192000)
/* clang-format on */

#define ZU_STANDARD_RATE_COUNT 13

#endif /* ZU_LIMITS_H */
