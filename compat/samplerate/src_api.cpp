// The converter's life and its queries: new, clone, reset, ratio, names and
// error texts.
#include <cmath>

#include "src_state.h"
#include "zu_platform.h"

namespace zu::compat {

namespace {

struct ConverterText {
    const char *name;
    const char *description;
};

// Indexed by converter_type, so the order must stay that of the SRC_ enum in samplerate.h, from 0
// for the best sinc to 4 for linear. The count derived from this table is also the bound that
// make_state checks.
constexpr ConverterText kConverters[] = {
    {"Best Sinc Interpolator", "Band limited (zuresample very_high preset): passband 0.975, stopband 140 dB."},
    {"Medium Sinc Interpolator", "Band limited (zuresample high preset): passband 0.95, stopband 120 dB."},
    {"Fastest Sinc Interpolator", "Band limited (zuresample medium preset): passband 0.91, stopband 100 dB."},
    {"ZOH Interpolator", "Zero order hold interpolator, very fast, poor quality."},
    {"Linear Interpolator", "Linear interpolator, very fast, poor quality."},
};
constexpr int kConverterCount = static_cast<int>(sizeof kConverters / sizeof kConverters[0]);

// The position of a text is its error code: src_strerror(10) gives "Bad converter number." A line
// added or removed in the middle would shift the texts of all later codes.
constexpr const char *kErrorText[] = {
    "No error.",
    "Malloc failed.",
    "SRC_STATE pointer is NULL.",
    "SRC_DATA pointer is NULL.",
    "SRC_DATA->data_out or SRC_DATA->data_in is NULL.",
    "Internal error. No private data.",
    "SRC ratio outside [1/256, 256] range.",
    "Internal error. No process pointer.",
    "Internal error. SHIFT_BITS too large.",
    "Internal error. Filter length too large.",
    "Bad converter number.",
    "Channel count must be >= 1 and <= 32.",
    "Internal error. Bad buffer length.",
    "Internal error. Input data / internal buffer size difference.",
    "Internal error. Private pointer is NULL.",
    "src_process() called without reset after end_of_input.",
    "Input and output data arrays overlap.",
    "Supplied callback function pointer is NULL.",
    "Calling mode differs from initialisation mode (ie process v callback).",
    "Callback function pointer is NULL in src_callback_read ().",
    "This converter only allows constant conversion ratios.",
    "Internal error : Bad length in prepare_data ().",
    "Error : Someone is trampling on my internal state.",
    "Placeholder. No error defined for this error number.",
};
constexpr int kErrorCount = static_cast<int>(sizeof kErrorText / sizeof kErrorText[0]);

void free_block(void *p)
{
    if (p != nullptr) {
        ZU_FREE(RES_MODULE_ID, p);
    }
}

// Needs a non-null state, but copes with a half-built one: make_state zeroes the struct, so a
// buffer it could not get is still null here. The struct goes last because its fields are read
// first.
void free_state(SRC_STATE *s)
{
    zu_stream_free(s->stream);
    free_block(s->last);
    free_block(s->stage_out);
    ZU_FREE(RES_MODULE_ID, s);
}

// Checks the converter, then the channels, and allocates only when both pass. The zeroed struct
// starts with no stream and no callback. Unless error is null it is written on success too, so a
// caller may read it without setting it first.
SRC_STATE *make_state(int converter, int channels, int *error)
{
    int rc = kSrcOk;
    SRC_STATE *s = nullptr;
    if (converter < 0 || converter >= kConverterCount) {
        rc = kSrcBadConverter;
    } else if (channels < 1 || channels > ZU_BANDLIMITED_MAX_CHANNELS) {
        rc = kSrcBadChannels;
    } else {
        s = static_cast<SRC_STATE *>(ZU_CALLOC(RES_MODULE_ID, 1, sizeof(SRC_STATE)));
        if (s != nullptr) {
            s->converter = converter;
            s->channels = channels;
            const auto words = static_cast<uint32_t>(kSrcStage * channels);
            s->last = static_cast<float *>(
                ZU_CALLOC(RES_MODULE_ID, static_cast<uint32_t>(channels), sizeof(float)));
            // Only converters that src_is_simple rejects get a stage buffer; for the others
            // stage_out stays null, which the check below must not take for a failed allocation.
            if (!src_is_simple(converter)) {
                s->stage_out = static_cast<float *>(ZU_CALLOC(RES_MODULE_ID, words, sizeof(float)));
            }
            if (s->last == nullptr || (!src_is_simple(converter) && s->stage_out == nullptr)) {
                free_state(s);
                s = nullptr;
            }
        }
        if (s == nullptr) {
            rc = kSrcNoMemory;
        }
    }
    if (error != nullptr) {
        *error = rc;
    }
    return s;
}

}  // namespace

// Returns the state to its start but keeps what it was created with: converter, channels,
// callback, cb_data and buffers. A stream is reset, not freed.
void src_clear(SRC_STATE *s)
{
    if (s->stream != nullptr) {
        zu_stream_reset(s->stream);
    }
    s->error = kSrcOk;
    // No ratio that src_is_valid_ratio accepts equals 0.0, so it cannot be mistaken for one that
    // was set.
    s->last_ratio = 0.0;
    s->cb_in = nullptr;
    s->cb_left = 0;
    s->cb_ended = false;
    s->owed = 0.0;
    s->produced = 0;
    s->draining = false;
    s->done = false;
    s->origin = 0.0;
    s->seg_k = 0;
    s->seg_ratio = 0.0;
    s->consumed = 0;
    s->have_last = false;
    for (int c = 0; c < s->channels; ++c) {
        s->last[c] = 0.0f;
    }
}

}  // namespace zu::compat

using namespace zu::compat;

SRC_STATE *src_new(int converter_type, int channels, int *error)
{
    return make_state(converter_type, channels, error);
}

SRC_STATE *src_callback_new(src_callback_t func, int converter_type, int channels, int *error, void *cb_data)
{
    // Tested before make_state, so nothing has been allocated yet, and a null callback is reported
    // ahead of a bad converter or channel count.
    if (func == nullptr) {
        if (error != nullptr) {
            *error = kSrcBadCallback;
        }
        return nullptr;
    }
    SRC_STATE *s = make_state(converter_type, channels, error);
    if (s != nullptr) {
        s->callback = func;
        // Stored as given and never freed here; it remains the caller's.
        s->cb_data = cb_data;
    }
    return s;
}

// A sinc converter's stream, if it has one, is copied with it; before its
// first call it has none and the clone makes its own at its first call.
SRC_STATE *src_clone(SRC_STATE *orig, int *error)
{
    if (orig == nullptr) {
        if (error != nullptr) {
            *error = kSrcBadState;
        }
        return nullptr;
    }
    SRC_STATE *s = make_state(orig->converter, orig->channels, error);
    if (s == nullptr) {
        return nullptr;
    }
    // The struct copy below overwrites these pointers with orig's, so they are saved and put back.
    // Otherwise both states would free the same buffers and the new ones would leak. The samples
    // in last are copied over, those in stage_out are not. The callback, cb_data and any callback
    // input still unread are shared with orig.
    float *last = s->last;
    float *stage_out = s->stage_out;
    *s = *orig;
    s->last = last;
    s->stage_out = stage_out;
    // The copy left orig's handle here; it must go before free_state could free a stream that orig
    // still uses.
    s->stream = nullptr;
    for (int c = 0; c < s->channels; ++c) {
        s->last[c] = orig->last[c];
    }
    if (orig->stream != nullptr) {
        s->stream = zu_stream_clone(orig->stream, nullptr);
        if (s->stream == nullptr) {
            free_state(s);
            if (error != nullptr) {
                *error = kSrcNoMemory;
            }
            return nullptr;
        }
    }
    return s;
}

SRC_STATE *src_delete(SRC_STATE *state)
{
    if (state != nullptr) {
        free_state(state);
    }
    return nullptr;
}

int src_reset(SRC_STATE *state)
{
    if (state == nullptr) {
        return kSrcBadState;
    }
    src_clear(state);
    return kSrcOk;
}

// Steps to the new ratio from the next input frame (no ramp).
int src_set_ratio(SRC_STATE *state, double new_ratio)
{
    if (state == nullptr) {
        return kSrcBadState;
    }
    if (src_is_valid_ratio(new_ratio) == 0) {
        return state->error = kSrcBadRatio;
    }
    // With no stream yet, or once draining, the ratio is only recorded in last_ratio. If the
    // stream refuses the move, last_ratio keeps its old value and the error is stored for
    // src_error.
    if (state->stream != nullptr && !state->draining) {
        const int32_t rc = src_move_ratio(state, new_ratio, 0);
        if (rc != ZU_STREAM_OK) {
            return state->error = rc == ZU_STREAM_E_NOMEM ? kSrcNoMemory : kSrcBadRatio;
        }
    }
    state->last_ratio = new_ratio;
    return kSrcOk;
}

// The code is negated for a null state because a positive one would read as a channel count.
int src_get_channels(SRC_STATE *state) { return state == nullptr ? -kSrcBadState : state->channels; }

// A null state gives kSrcOk here, unlike src_reset and src_set_ratio, which return kSrcBadState.
int src_error(SRC_STATE *state) { return state == nullptr ? kSrcOk : state->error; }

// Both limits are accepted. Zero and negative ratios fail the first comparison, and NaN fails
// both, so no separate test is needed.
int src_is_valid_ratio(double ratio) { return ratio >= 1.0 / kSrcMaxRatio && ratio <= kSrcMaxRatio ? 1 : 0; }

// The texts are static, so the caller must not free them. A code outside the table, such as -1 or
// 24, gives null.
const char *src_strerror(int error) { return error >= 0 && error < kErrorCount ? kErrorText[error] : nullptr; }

const char *src_get_name(int converter_type)
{
    return converter_type >= 0 && converter_type < kConverterCount ? kConverters[converter_type].name : nullptr;
}

const char *src_get_description(int converter_type)
{
    return converter_type >= 0 && converter_type < kConverterCount ? kConverters[converter_type].description
                                                                   : nullptr;
}

// Joined at compile time, which needs ZU_VERSION_STRING to be a string literal.
const char *src_get_version(void) { return "libsamplerate-0.2.2 (zuresample " ZU_VERSION_STRING ")"; }
