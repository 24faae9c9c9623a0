// The linear engine's record: create, destroy, the output bound, the
// parameter check and update, the conversion query and the speed adjustment.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "linear_rates.h"
#include "zu_handle_copy.h"
#include "zu_linear_src.h"
#include "zu_platform.h"

// Hosts on the target read the record as 19 words in this order.
static_assert(std::is_standard_layout_v<RES_LinearSRC_State>);
static_assert(sizeof(RES_LinearSRC_State) == 19 * sizeof(int32_t));
static_assert(offsetof(RES_LinearSRC_State, s32Pos) == 5 * sizeof(int32_t));
static_assert(offsetof(RES_LinearSRC_State, s32IvtSf) == 8 * sizeof(int32_t));
static_assert(offsetof(RES_LinearSRC_State, as32LastFrame) == 9 * sizeof(int32_t));

namespace {

constexpr int32_t kMaxChannels = ZU_LINEAR_MAX_CHANNELS;
constexpr uint32_t kBoundLimit = 0xFFFFFFFEu;

bool params_ok(int32_t in, int32_t out, int32_t channels)
{
    return zu::linear_rate_ok(in) && zu::linear_rate_ok(out) && channels >= 1 && channels <= kMaxChannels;
}

bool params_equal(const RES_LinearSRC_State &st, int32_t in, int32_t out, int32_t bit_width, int32_t channels)
{
    return channels == st.s32Channels && bit_width == st.s32BitWidth && in == st.s32InRate && out == st.s32OutRate;
}

// The engine as new for these parameters; the stored frame is silent.
void reset(RES_LinearSRC_State &st, int32_t in, int32_t out, int32_t bit_width, int32_t channels)
{
    std::memset(&st, 0, sizeof st);
    st.s32BitWidth = bit_width;
    st.s32Channels = channels;
    st.s32Step = in;
    st.s32InRate = in;
    st.s32OutRate = out;
    st.s32IvtSf = zu::linear_ivt_sf_q30(out);
}

}  // namespace

extern "C" {

void RES_LinearSRC_Create(RES_LinearSRC_State **ppstState, int32_t s32InRate, int32_t s32OutRate,
                          int32_t s32BitWidth, int32_t s32Channels)
{
    if (ppstState == nullptr) {
        return;
    }
    *ppstState = nullptr;
    if (!params_ok(s32InRate, s32OutRate, s32Channels)) {
        return;
    }
    auto *st = static_cast<RES_LinearSRC_State *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_LinearSRC_State)));
    if (st == nullptr) {
        return;
    }
    reset(*st, s32InRate, s32OutRate, s32BitWidth, s32Channels);
    *ppstState = st;
}

void RES_LinearSRC_Destroy(RES_LinearSRC_State *pstState)
{
    if (pstState != nullptr) {
        ZU_FREE(RES_MODULE_ID, pstState);
    }
}

uint32_t RES_LinearSRC_GetMaxOutputNum(const RES_LinearSRC_State *pstState, uint32_t u32InFrames)
{
    if (pstState == nullptr) {
        return 0xFFFFFFFFu;
    }
    // The interpolation writes at most ceil(frames * out / step) frames and a
    // hand-over at most frames + 1; the nominal bound frames * out / in + 1
    // covers both unless a negative adjustment made step < in.  frames * out
    // < 2^32 * 2^21 fits in 64 bits.
    const uint64_t scaled = uint64_t{u32InFrames} * static_cast<uint32_t>(pstState->s32OutRate);
    const int32_t step = pstState->s32Step;
    const int32_t in = pstState->s32InRate;
    uint64_t bound = 0;
    if (step >= in) {
        bound = scaled / static_cast<uint32_t>(in) + 1;
    } else {
        const uint64_t div = static_cast<uint32_t>(step);
        bound = (scaled + div - 1) / div + 1;
    }
    return bound > kBoundLimit ? kBoundLimit : static_cast<uint32_t>(bound);
}

int32_t RES_LinearSRC_CheckUpdate(const RES_LinearSRC_State *pstState, int32_t s32InRate, int32_t s32OutRate,
                                  int32_t s32BitWidth, int32_t s32Channels)
{
    if (pstState == nullptr) {
        return 0;
    }
    return params_equal(*pstState, s32InRate, s32OutRate, s32BitWidth, s32Channels) ? 0 : 1;
}

void RES_LinearSRC_UpdateChange(RES_LinearSRC_State *pstState, int32_t s32InRate, int32_t s32OutRate,
                                int32_t s32BitWidth, int32_t s32Channels)
{
    if (pstState == nullptr || !params_ok(s32InRate, s32OutRate, s32Channels) ||
        params_equal(*pstState, s32InRate, s32OutRate, s32BitWidth, s32Channels)) {
        return;
    }
    reset(*pstState, s32InRate, s32OutRate, s32BitWidth, s32Channels);
}

int32_t RES_LinearSRC_CheckDoSRC(const RES_LinearSRC_State *pstState)
{
    if (pstState == nullptr) {
        return 0;
    }
    return pstState->s32Step != pstState->s32OutRate || pstState->bRefresh != 0 ? 1 : 0;
}

void RES_LinearSRC_SetSpeedAdjust(RES_LinearSRC_State *pstState, int32_t s32SpeedAdjust)
{
    if (pstState == nullptr || s32SpeedAdjust < -zu::kLinearMaxSpeedAdjust ||
        s32SpeedAdjust > zu::kLinearMaxSpeedAdjust || s32SpeedAdjust == pstState->s32SpeedAdjust) {
        return;
    }
    // Fits in 32 bits for every accepted rate; truncated toward zero.
    const int32_t step = pstState->s32InRate * (1000 + s32SpeedAdjust) / 1000;
    if (step <= 0) {
        return;  // a position that never advances would never end an interval
    }
    const int32_t old = pstState->s32SpeedAdjust;
    pstState->s32SpeedAdjust = s32SpeedAdjust;
    if ((old == 0) != (s32SpeedAdjust == 0)) {
        pstState->bRefresh = 1;
    }
    pstState->s32Step = step;
}

}  // extern "C"

RES_LinearSRC_State *zu::copy_linear(const RES_LinearSRC_State &from)
{
    auto *st = static_cast<RES_LinearSRC_State *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_LinearSRC_State)));
    if (st != nullptr) {
        *st = from;
    }
    return st;
}
