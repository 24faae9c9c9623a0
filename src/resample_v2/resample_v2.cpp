// The polyphase object: creation with its configuration row and work buffer,
// the fallback to the linear engine, reconfiguration, flush, check, the
// output bound and release.
#include <cstring>

#include "poly_layout.h"
#include "poly_object.h"
#include "res_config_table.h"
#include "zu_handle_copy.h"
#include "zu_linear_src.h"
#include "zu_platform.h"
#include "zu_resample_v2.h"

namespace {

using zu::kPolyInputRoom;
using zu::kPolyMaxPhases;
using zu::kPolyMaxStepsPerFrame;

int32_t gcd(int32_t a, int32_t b)
{
    while (b != 0) {
        const int32_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The reduced ratio U:D of a pair of positive rates, and whether the engine's
// limits admit it: at most 1280 phases, at most 255 input samples per output.
struct Ratio {
    int32_t up, down;
    bool ok;
};

Ratio reduce(int32_t in, int32_t out, int32_t channels)
{
    const int32_t g = gcd(in, out);
    const int32_t up = out / g;
    const int32_t down = in / g;
    if (up > kPolyMaxPhases) {
        return {up, down, false};
    }
    const int64_t steps = (int64_t{up} + down - 1) / up * channels;
    return {up, down, steps <= kPolyMaxStepsPerFrame};
}

// The phase-step table of a row has the row's U words, so the row serves only
// a pair of the same reduced ratio.  Every pair within the limits that fits a
// row has it; the test keeps a table walk inside its table regardless.
bool row_matches(const RES_ResampleInfo *row, int32_t up)
{
    return row->s32OutRate / gcd(row->s32InRate, row->s32OutRate) == up;
}

void set_rows(RES_ResamplerState *st)
{
    st->ps16CoefPhase = st->ps16CoefTab;
    st->ps16CoefMirror = st->ps16CoefTab + (st->s32UpFactor - 1) * st->s32Taps;
    st->s32Phase = 0;
    st->s32InOffset = 0;
}

// Reads a byte of every page of a constant table.
void touch(const void *table, size_t bytes)
{
    constexpr size_t kPage = 4096;
    const auto *p = static_cast<const volatile unsigned char *>(table);
    for (size_t at = 0; at < bytes; at += kPage) {
        (void)p[at];
    }
    if (bytes != 0) {
        (void)p[bytes - 1];
    }
}

// Pages in the constant tables the object's processing reads: its rows of
// the coefficient table, its phase-step table and its group layout.  A host
// process meets them first at its first process call otherwise, which then
// takes their page faults on the audio thread; here they are taken at create
// (and at a reconfiguration), and the first call costs what a later one does.
void touch_tables(const RES_ResamplerState *st)
{
    const auto U = static_cast<size_t>(st->s32UpFactor);
    const auto T = static_cast<size_t>(st->s32Taps);
    size_t rows = U;
    for (size_t p = 0; p < U; ++p) {
        const size_t right = (st->pu32PhaseTab[p] >> 8) & 0xFFFu;
        rows = right + 1 > rows ? right + 1 : rows;
    }
    touch(st->pu32PhaseTab, sizeof(uint32_t) * U);
    touch(st->ps16CoefTab, sizeof(int16_t) * rows * T);
    const zu::PolyLayout *lay = zu::poly_layout_of(st->ps16CoefTab, st->pu32PhaseTab, st->s32Taps);
    if (lay != nullptr) {
        touch(lay->coef, sizeof(int16_t) * static_cast<size_t>(lay->groups) * zu::poly_group_values(lay->m_steps));
        touch(lay->pos_of, sizeof(uint16_t) * static_cast<size_t>(lay->rows));
        touch(lay->phase_at, sizeof(uint16_t) * static_cast<size_t>(lay->cycle));
        touch(lay->right_of, sizeof(uint16_t) * static_cast<size_t>(lay->rows));
        touch(lay->advance, static_cast<size_t>(lay->groups));
    }
}

// The history is the s32HistLen samples at the start of the work buffer,
// newest last.  A new length keeps the newest: silence goes before them when
// it grows, the oldest are dropped when it shrinks.
template <typename Sample>
void relay_history(Sample *buf, int32_t old_len, int32_t new_len)
{
    if (new_len > old_len) {
        const size_t grow = static_cast<size_t>(new_len - old_len);
        std::memmove(buf + grow, buf, sizeof(Sample) * static_cast<size_t>(old_len));
        std::memset(buf, 0, sizeof(Sample) * grow);
    } else if (new_len < old_len) {
        std::memmove(buf, buf + (old_len - new_len), sizeof(Sample) * static_cast<size_t>(new_len));
    }
}

// The wrapper record around lin, which it then owns; null, lin released,
// when memory runs out.
RES_ResamplerState *wrap_linear(RES_LinearSRC_State *lin)
{
    if (lin == nullptr) {
        return nullptr;
    }
    auto *st = static_cast<RES_ResamplerState *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_ResamplerState)));
    if (st == nullptr) {
        RES_LinearSRC_Destroy(lin);
        return nullptr;
    }
    *st = RES_ResamplerState{};  // a host may read every field
    st->bLinear = 1;
    st->bIntRatio = 0;
    st->pstLinear = lin;
    return st;
}

RES_ResamplerState *linear_fallback(int32_t in, int32_t out, int32_t channels, int32_t bits)
{
    RES_LinearSRC_State *lin = nullptr;
    RES_LinearSRC_Create(&lin, in, out, bits, channels);
    return wrap_linear(lin);
}

}  // namespace

const RES_ResampleInfo *zu::poly_serving_row(int32_t in, int32_t out, int32_t channels, int32_t bit_width)
{
    if (in <= 0 || out <= 0 || in >= out || (channels != 1 && channels != 2) || !poly_bit_width_ok(bit_width)) {
        return nullptr;
    }
    const Ratio ratio = reduce(in, out, channels);
    if (!ratio.ok) {
        return nullptr;
    }
    const RES_ResampleInfo *row = find_resample_info(in, out, true);
    return row != nullptr && row_matches(row, ratio.up) ? row : nullptr;
}

extern "C" {

RES_ResamplerState *RES_NEW_ResamplerCreate(int32_t s32InRate, int32_t s32OutRate, int32_t s32Channels,
                                            int32_t s32BitWidth, int32_t bWide16)
{
    const int32_t in = s32InRate;
    const int32_t out = s32OutRate;
    const RES_ResampleInfo *row = zu::poly_serving_row(in, out, s32Channels, s32BitWidth);
    if (row == nullptr) {
        return linear_fallback(in, out, s32Channels, s32BitWidth);
    }
    const Ratio ratio = reduce(in, out, s32Channels);
    auto *st = static_cast<RES_ResamplerState *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_ResamplerState)));
    if (st == nullptr) {
        return linear_fallback(in, out, s32Channels, s32BitWidth);
    }
    *st = RES_ResamplerState{};  // a host may read every field
    st->pu32PhaseTab = row->pu32PhaseTab;
    st->ps16CoefTab = row->ps16CoefTab;
    st->s32Taps = row->s32Taps;
    st->s32BitWidth = s32BitWidth;
    st->s32Channels = s32Channels;
    st->s32HistLen = 2 * st->s32Taps * s32Channels;
    st->bWide16 = bWide16;
    st->ps16Buf = st->ps16In = nullptr;
    st->ps32Buf = st->ps32In = nullptr;
    if (zu::poly_uses_wide_buffer(st)) {
        const uint32_t bytes = sizeof(int32_t) * zu::kPolyWideBufWords;
        st->ps32Buf = static_cast<int32_t *>(ZU_MALLOC(RES_MODULE_ID, bytes));
        if (st->ps32Buf == nullptr) {
            ZU_FREE(RES_MODULE_ID, st);
            return nullptr;
        }
        std::memset(st->ps32Buf, 0, bytes);
        st->ps32In = st->ps32Buf + st->s32HistLen;
    } else {
        // Room for the largest history of this channel count, so that a
        // reconfiguration to 16 taps fits the same buffer.
        const uint32_t bytes = sizeof(int16_t) * (2 * zu::kPolyMaxTaps * s32Channels + kPolyInputRoom);
        st->ps16Buf = static_cast<int16_t *>(ZU_MALLOC(RES_MODULE_ID, bytes));
        if (st->ps16Buf == nullptr) {
            ZU_FREE(RES_MODULE_ID, st);
            return nullptr;
        }
        std::memset(st->ps16Buf, 0, bytes);
        st->ps16In = st->ps16Buf + st->s32HistLen;
    }
    st->s32InRate = in;
    st->s32OutRate = out;
    st->s32UpFactor = ratio.up;
    st->s32DownFactor = ratio.down;
    set_rows(st);
    touch_tables(st);
    st->bLinear = 0;
    st->bIntRatio = 0;
    st->pstLinear = nullptr;
    return st;
}

int32_t RES_ResampleConfig(RES_ResamplerState *pstState, int32_t s32InRate, int32_t s32OutRate)
{
    RES_ResamplerState *st = pstState;
    if (st == nullptr || zu::is_linear_wrapper(*st) || s32InRate <= 0 || s32OutRate <= 0) {
        return -1;
    }
    const Ratio ratio = reduce(s32InRate, s32OutRate, st->s32Channels);
    if (!ratio.ok) {
        return -1;
    }
    const RES_ResampleInfo *row = zu::find_resample_info(s32InRate, s32OutRate, false);
    if (row == nullptr || !row_matches(row, ratio.up)) {
        return -1;
    }
    const int32_t old_hist = st->s32HistLen;
    st->ps16CoefTab = row->ps16CoefTab;
    st->pu32PhaseTab = row->pu32PhaseTab;
    st->s32Taps = row->s32Taps;
    st->s32HistLen = 2 * st->s32Taps * st->s32Channels;
    // The input position follows the new history length in either buffer,
    // and the history is laid out anew so that its newest frames stay the
    // newest (both buffers have room for the longest history).
    if (st->ps32Buf != nullptr) {
        relay_history(st->ps32Buf, old_hist, st->s32HistLen);
        st->ps32In = st->ps32Buf + st->s32HistLen;
    }
    if (st->ps16Buf != nullptr) {
        relay_history(st->ps16Buf, old_hist, st->s32HistLen);
        st->ps16In = st->ps16Buf + st->s32HistLen;
    }
    st->s32InRate = s32InRate;
    st->s32OutRate = s32OutRate;
    st->s32UpFactor = ratio.up;
    st->s32DownFactor = ratio.down;
    set_rows(st);
    touch_tables(st);
    return 0;
}

void RES_NEW_ResampleFlush(RES_ResamplerState *pstState)
{
    RES_ResamplerState *st = pstState;
    if (st == nullptr || zu::is_linear_wrapper(*st)) {
        return;
    }
    set_rows(st);
    const size_t samples = static_cast<size_t>(st->s32HistLen) + kPolyInputRoom;
    if (st->ps16Buf != nullptr) {
        std::memset(st->ps16Buf, 0, samples * sizeof(int16_t));
        st->ps16In = st->ps16Buf + st->s32HistLen;
    } else if (st->ps32Buf != nullptr) {
        std::memset(st->ps32Buf, 0, samples * sizeof(int32_t));
        st->ps32In = st->ps32Buf + st->s32HistLen;
    }
}

int32_t RES_NEW_ResamplerCheck(const RES_ResamplerState *pstState, int32_t s32InRate, int32_t s32OutRate,
                               int32_t s32Channels, int32_t s32BitWidth)
{
    const RES_ResamplerState *st = pstState;
    if (st == nullptr) {
        return RES_NEW_ERR_NULL_OBJECT;
    }
    if (zu::is_linear_wrapper(*st)) {
        return RES_LinearSRC_CheckUpdate(st->pstLinear, s32InRate, s32OutRate, s32BitWidth, s32Channels);
    }
    return (s32InRate != st->s32InRate || s32OutRate != st->s32OutRate || s32Channels != st->s32Channels ||
            s32BitWidth != st->s32BitWidth)
               ? 1
               : 0;
}

int32_t RES_NEW_ResamplerGetMaxOutputNum(const RES_ResamplerState *pstState, int32_t s32Frames)
{
    const RES_ResamplerState *st = pstState;
    if (st == nullptr) {
        return RES_NEW_ERR_NULL_OBJECT;
    }
    if (zu::is_linear_wrapper(*st)) {
        // The linear bound is unsigned; one past INT32_MAX would read as an error code.
        const uint32_t bound = RES_LinearSRC_GetMaxOutputNum(st->pstLinear, static_cast<uint32_t>(s32Frames));
        return bound > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(bound);
    }
    if (s32Frames < 0 || s32Frames > zu::kPolyMaxFrames || (s32Frames & 1) != 0) {
        return RES_NEW_ERR_FRAMES;
    }
    if (st->s32InRate <= 0) {
        return RES_NEW_ERR_BOUND;
    }
    // Below 2^31 for every pair a polyphase object can hold (output rate at
    // most 4 x 48000 + 3), so the unsigned product never wraps.
    const uint32_t product = static_cast<uint32_t>(st->s32OutRate) *
                             (static_cast<uint32_t>(s32Frames) + static_cast<uint32_t>(st->s32Channels) - 1u);
    return static_cast<int32_t>(product / static_cast<uint32_t>(st->s32InRate) + 1);
}

void RES_NEW_ResamplerFree(RES_ResamplerState *pstState)
{
    RES_ResamplerState *st = pstState;
    if (st == nullptr) {
        return;
    }
    if (zu::is_linear_wrapper(*st)) {
        RES_LinearSRC_Destroy(st->pstLinear);
    } else if (zu::poly_bit_width_ok(st->s32BitWidth)) {
        void *buf = zu::poly_uses_wide_buffer(st) ? static_cast<void *>(st->ps32Buf)
                                                  : static_cast<void *>(st->ps16Buf);
        if (buf != nullptr) {
            ZU_FREE(RES_MODULE_ID, buf);
        }
    }
    ZU_FREE(RES_MODULE_ID, st);
}

}  // extern "C"

RES_ResamplerState *zu::copy_polyphase(const RES_ResamplerState &from)
{
    if (is_linear_wrapper(from)) {
        RES_ResamplerState *st = wrap_linear(copy_linear(*from.pstLinear));
        if (st != nullptr) {
            RES_LinearSRC_State *lin = st->pstLinear;
            *st = from;
            st->pstLinear = lin;
        }
        return st;
    }
    auto *st = static_cast<RES_ResamplerState *>(ZU_MALLOC(RES_MODULE_ID, sizeof(RES_ResamplerState)));
    if (st == nullptr) {
        return nullptr;
    }
    *st = from;
    // The buffer create made, of the same size; the read positions keep
    // their offsets into it.
    const bool wide = poly_uses_wide_buffer(&from);
    const size_t bytes = wide ? sizeof(int32_t) * kPolyWideBufWords
                              : sizeof(int16_t) * (2 * kPolyMaxTaps * from.s32Channels + kPolyInputRoom);
    const void *src = wide ? static_cast<const void *>(from.ps32Buf) : static_cast<const void *>(from.ps16Buf);
    void *buf = ZU_MALLOC(RES_MODULE_ID, static_cast<uint32_t>(bytes));
    if (buf == nullptr) {
        ZU_FREE(RES_MODULE_ID, st);
        return nullptr;
    }
    std::memcpy(buf, src, bytes);
    if (wide) {
        st->ps32Buf = static_cast<int32_t *>(buf);
        st->ps32In = st->ps32Buf + (from.ps32In - from.ps32Buf);
    } else {
        st->ps16Buf = static_cast<int16_t *>(buf);
        st->ps16In = st->ps16Buf + (from.ps16In - from.ps16Buf);
    }
    return st;
}
