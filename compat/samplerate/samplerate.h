/*
 * libsamplerate's 0.2 programming interface, served by zuresample's stream
 * layer (libsamplerate.so.0 in <libdir>/zuresample/compat).  Declarations
 * written from the interface's documentation; the converters map onto the
 * band-limited presets as the README's "Use it under existing programs"
 * section lists.
 */
#ifndef SAMPLERATE_H
#define SAMPLERATE_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SRC_STATE_tag SRC_STATE;

/* What src_process and src_simple read and report.  Counts are frames. */
typedef struct {
    const float *data_in;
    float *data_out;

    long input_frames, output_frames;
    long input_frames_used, output_frames_gen;

    int end_of_input;

    double src_ratio; /* output frames per input frame, 1/256 .. 256 */
} SRC_DATA;

/* Hands the converter input: sets *data to interleaved frames and returns
 * how many (0 for the end of the input). */
typedef long (*src_callback_t)(void *cb_data, float **data);

SRC_STATE *src_new(int converter_type, int channels, int *error);
SRC_STATE *src_clone(SRC_STATE *orig, int *error);
SRC_STATE *src_callback_new(src_callback_t func, int converter_type, int channels, int *error, void *cb_data);
/* Frees the state; returns null. */
SRC_STATE *src_delete(SRC_STATE *state);

int src_process(SRC_STATE *state, SRC_DATA *data);
long src_callback_read(SRC_STATE *state, double src_ratio, long frames, float *data);
int src_simple(SRC_DATA *data, int converter_type, int channels);

const char *src_get_name(int converter_type);
const char *src_get_description(int converter_type);
const char *src_get_version(void);

int src_set_ratio(SRC_STATE *state, double new_ratio);
int src_get_channels(SRC_STATE *state);
int src_reset(SRC_STATE *state);
int src_is_valid_ratio(double ratio);
int src_error(SRC_STATE *state);
const char *src_strerror(int error);

enum {
    SRC_SINC_BEST_QUALITY = 0,
    SRC_SINC_MEDIUM_QUALITY = 1,
    SRC_SINC_FASTEST = 2,
    SRC_ZERO_ORDER_HOLD = 3,
    SRC_LINEAR = 4
};

void src_short_to_float_array(const short *in, float *out, int len);
void src_float_to_short_array(const float *in, short *out, int len);
void src_int_to_float_array(const int *in, float *out, int len);
void src_float_to_int_array(const float *in, int *out, int len);

#ifdef __cplusplus
}
#endif

#endif /* SAMPLERATE_H */
