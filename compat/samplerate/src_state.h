// The converter record behind SRC_STATE and the calls its files share.
#ifndef ZU_COMPAT_SRC_STATE_H
#define ZU_COMPAT_SRC_STATE_H

#include <cstdint>

#include "compat_ratio.h"
#include "samplerate.h"
#include "zu_stream.h"

namespace zu::compat {

// libsamplerate's error numbers (src_strerror names them).
enum SrcError : int {
    kSrcOk = 0,
    kSrcNoMemory = 1,
    kSrcBadState = 2,
    kSrcBadData = 3,
    kSrcBadDataPtr = 4,
    kSrcBadRatio = 6,
    kSrcBadConverter = 10,
    kSrcBadChannels = 11,
    kSrcDataOverlap = 16,
    kSrcBadCallback = 17,
    kSrcBadMode = 18,
    kSrcNullCallback = 19,
};

inline constexpr double kSrcMaxRatio = 256.0;
inline constexpr int32_t kSrcStage = 1024;  // frames per stream call

}  // namespace zu::compat

struct SRC_STATE_tag {
    int converter;
    int channels;
    int error;
    double last_ratio;  // 0 until the first call gives one, and after a reset

    // The callback form.
    src_callback_t callback;
    void *cb_data;
    const float *cb_in;  // input the callback gave that is not consumed yet
    long cb_left;
    bool cb_ended;

    // The band-limited converters: the stream, created by the first call
    // (which brings the first ratio), and the count that caps the drain.
    zu_stream *stream;
    zu::compat::RatePair rates;
    float *stage_out;    // kSrcStage frames of the stream's output
    double owed;         // output frames the input consumed so far stands for
    long long produced;  // output frames handed out since the start
    bool draining;
    bool done;

    // Zero-order hold and linear: output k of the current segment stands for
    // input time origin + k / seg_ratio (in frames from the stream's start),
    // so that time does not depend on how the stream is cut; a ramp moves the
    // origin to the end of the call.  The last frame consumed is held.
    double origin;
    long long seg_k;
    double seg_ratio;
    long long consumed;
    bool have_last;
    float *last;  // channels samples
};

namespace zu::compat {

bool src_is_simple(int converter);
// Converts within one SRC_DATA call, for a state in process mode.
int src_run(SRC_STATE *state, SRC_DATA *data);
// The zero-order hold and linear converters' part of src_run.
void src_run_simple(SRC_STATE *state, SRC_DATA *data, double ratio);
// Moves a started stream to ratio over ramp_frames output frames (0: a step);
// a ZU_STREAM_* code.
int32_t src_move_ratio(SRC_STATE *state, double ratio, int32_t ramp_frames);
// Back to the state after src_new, keeping the converter and channels.
void src_clear(SRC_STATE *state);

}  // namespace zu::compat

#endif  // ZU_COMPAT_SRC_STATE_H
