/*
 * speexdsp's resampler interface, served by zuresample's stream layer
 * (libzuresample_speexdsp.so in <libdir>/zuresample/compat, meant for
 * LD_PRELOAD ahead of libspeexdsp, whose other parts stay in use).
 * Declarations written from the interface's documentation; qualities 0..10
 * map onto the band-limited presets as the README's "Use it under existing
 * programs" section lists.  Lengths count samples per channel.
 */
#ifndef SPEEX_RESAMPLER_H
#define SPEEX_RESAMPLER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int16_t spx_int16_t;
typedef uint32_t spx_uint32_t;

#define SPEEX_RESAMPLER_QUALITY_MAX     10
#define SPEEX_RESAMPLER_QUALITY_MIN     0
#define SPEEX_RESAMPLER_QUALITY_DEFAULT 4
#define SPEEX_RESAMPLER_QUALITY_VOIP    3
#define SPEEX_RESAMPLER_QUALITY_DESKTOP 5

enum {
    RESAMPLER_ERR_SUCCESS = 0,
    RESAMPLER_ERR_ALLOC_FAILED = 1,
    RESAMPLER_ERR_BAD_STATE = 2,
    RESAMPLER_ERR_INVALID_ARG = 3,
    RESAMPLER_ERR_PTR_OVERLAP = 4,
    RESAMPLER_ERR_OVERFLOW = 5,
    RESAMPLER_ERR_MAX_ERROR
};

struct SpeexResamplerState_;
typedef struct SpeexResamplerState_ SpeexResamplerState;

SpeexResamplerState *speex_resampler_init(spx_uint32_t nb_channels, spx_uint32_t in_rate, spx_uint32_t out_rate,
                                          int quality, int *err);
/* ratio_num / ratio_den: input rate over output rate. */
SpeexResamplerState *speex_resampler_init_frac(spx_uint32_t nb_channels, spx_uint32_t ratio_num,
                                               spx_uint32_t ratio_den, spx_uint32_t in_rate, spx_uint32_t out_rate,
                                               int quality, int *err);
void speex_resampler_destroy(SpeexResamplerState *st);

/* One channel, samples at the strides set; in null feeds zeros.  Floats are
 * full-scale fractions in [-1, 1). */
int speex_resampler_process_float(SpeexResamplerState *st, spx_uint32_t channel_index, const float *in,
                                  spx_uint32_t *in_len, float *out, spx_uint32_t *out_len);
int speex_resampler_process_int(SpeexResamplerState *st, spx_uint32_t channel_index, const spx_int16_t *in,
                                spx_uint32_t *in_len, spx_int16_t *out, spx_uint32_t *out_len);
int speex_resampler_process_interleaved_float(SpeexResamplerState *st, const float *in, spx_uint32_t *in_len,
                                              float *out, spx_uint32_t *out_len);
int speex_resampler_process_interleaved_int(SpeexResamplerState *st, const spx_int16_t *in, spx_uint32_t *in_len,
                                            spx_int16_t *out, spx_uint32_t *out_len);

int speex_resampler_set_rate(SpeexResamplerState *st, spx_uint32_t in_rate, spx_uint32_t out_rate);
void speex_resampler_get_rate(SpeexResamplerState *st, spx_uint32_t *in_rate, spx_uint32_t *out_rate);
int speex_resampler_set_rate_frac(SpeexResamplerState *st, spx_uint32_t ratio_num, spx_uint32_t ratio_den,
                                  spx_uint32_t in_rate, spx_uint32_t out_rate);
void speex_resampler_get_ratio(SpeexResamplerState *st, spx_uint32_t *ratio_num, spx_uint32_t *ratio_den);

int speex_resampler_set_quality(SpeexResamplerState *st, int quality);
void speex_resampler_get_quality(SpeexResamplerState *st, int *quality);

void speex_resampler_set_input_stride(SpeexResamplerState *st, spx_uint32_t stride);
void speex_resampler_get_input_stride(SpeexResamplerState *st, spx_uint32_t *stride);
void speex_resampler_set_output_stride(SpeexResamplerState *st, spx_uint32_t stride);
void speex_resampler_get_output_stride(SpeexResamplerState *st, spx_uint32_t *stride);

/* The filter's delay, in input and in output samples. */
int speex_resampler_get_input_latency(SpeexResamplerState *st);
int speex_resampler_get_output_latency(SpeexResamplerState *st);

/* Before the first call: the output starts with no leading delay. */
int speex_resampler_skip_zeros(SpeexResamplerState *st);
int speex_resampler_reset_mem(SpeexResamplerState *st);

const char *speex_resampler_strerror(int err);

#ifdef __cplusplus
}
#endif

#endif /* SPEEX_RESAMPLER_H */
