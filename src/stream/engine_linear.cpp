// The linear engine behind the stream: 16-bit samples or 32-bit words (the
// layer rounds its words to 24 bits), owned or inside a polyphase wrapper.
#include <cstdio>

#include "stream_record.h"
#include "zu_handle_copy.h"
#include "zu_linear_src.h"
#include "zu_resample_v2.h"

namespace zu::stream {

namespace {

int32_t process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    return RES_LinearSRC_ProcessFrame(s.linear, in, out, frames);
}

int32_t bound(const zu_stream &s, int32_t frames)
{
    const uint32_t b = RES_LinearSRC_GetMaxOutputNum(s.linear, static_cast<uint32_t>(frames));
    return b > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(b);
}

// The state is a plain record without pointers: a copy taken at create is
// the fresh stream.
void reset(zu_stream &s) { *s.linear = s.linear_fresh; }

void destroy(zu_stream &s)
{
    if (s.handle != nullptr) {
        RES_NEW_ResamplerFree(s.handle);
    } else {
        RES_LinearSRC_Destroy(s.linear);
    }
    s.handle = nullptr;
    s.linear = nullptr;
}

// Interpolation runs one interval behind: its first output is the stored
// (silent) frame before input frame 0.  A refresh pending at the first block
// re-seeds from input frame 0 instead, unless the stream passes through,
// where the hand-over emits the stored frame first.  One interval is
// out / step output frames.
void delay(const zu_stream &s, int64_t *num, int64_t *den)
{
    const RES_LinearSRC_State &st = s.linear_fresh;
    const bool pass = st.s32Step == st.s32OutRate;
    const int64_t intervals = st.bRefresh != 0 ? (pass ? 1 : 0) : (pass ? 0 : 1);
    *num = intervals * st.s32OutRate;
    *den = st.s32Step;
}

int32_t held(const zu_stream &) { return 0; }

int32_t reach(const zu_stream &) { return 1; }

// Under a drift trim at the same scale a new trim only moves the step.
bool retune(zu_stream &s, int64_t in_units, int64_t out_units, int32_t ppm)
{
    if (ppm == 0 || s.drift_ppm == 0 || out_units != s.linear->s32OutRate) {
        return false;
    }
    const auto step = static_cast<int32_t>(in_units);
    s.linear->s32Step = s.linear->s32InRate = step;
    s.linear_fresh.s32Step = s.linear_fresh.s32InRate = step;
    s.eng_in = step;
    return true;
}

// The state is owned, or inside the polyphase wrapper copied with it.
bool copy(const zu_stream &from, zu_stream &to)
{
    if (from.handle != nullptr) {
        to.handle = zu::copy_polyphase(*from.handle);
        to.linear = to.handle != nullptr ? to.handle->pstLinear : nullptr;
    } else {
        to.linear = zu::copy_linear(*from.linear);
    }
    return to.linear != nullptr;
}

}  // namespace

const Ops kLinearOps = {
    ZU_STREAM_ENGINE_LINEAR, process, bound, reset, destroy, delay, delay, held, reach, retune, copy};

void name_linear(zu_stream &s)
{
    const RES_LinearSRC_State &st = *s.linear;
    std::snprintf(s.name, sizeof s.name, "linear, %s, %s",
                  st.s32Step == st.s32OutRate ? "pass-through" : "interpolation",
                  st.s32BitWidth == 16 ? "16-bit" : "32-bit words");
}

}  // namespace zu::stream
