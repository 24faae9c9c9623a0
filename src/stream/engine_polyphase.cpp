// The polyphase engine behind the stream: 16-bit samples, or its 24-bit
// path for S32 and F32 (the wide mono form turned back into words by the
// layer, the wide stereo form already left-justified).
#include <cstdio>

#include "poly_object.h"
#include "res_config_table.h"
#include "stream_record.h"
#include "zu_handle_copy.h"
#include "zu_platform.h"
#include "zu_resample_rom.h"
#include "zu_resample_v2.h"

namespace zu::stream {

namespace {

// The object's own rates: no reconfiguration here.  The walk stages in the
// stream's room: the engine's own call would keep one in its frame, on top
// of the stream's calls.
int32_t process(zu_stream &s, const void *in, int32_t frames, void *out)
{
    return zu::poly_process_lent(s.handle, in, out, frames, zu::poly_room_in(s.poly_room));
}

int32_t bound(const zu_stream &s, int32_t frames) { return RES_NEW_ResamplerGetMaxOutputNum(s.handle, frames); }

void reset(zu_stream &s) { RES_NEW_ResampleFlush(s.handle); }

void destroy(zu_stream &s)
{
    RES_NEW_ResamplerFree(s.handle);
    s.handle = nullptr;
    if (s.poly_room != nullptr) {
        ZU_FREE(RES_MODULE_ID, s.poly_room);
        s.poly_room = nullptr;
    }
}

// Output j stands for input time j * D / U - T + 1 / 2U: in output frames
// (T - 1 / 2U) * U / D = (2TU - 1) / 2D.
void delay(const zu_stream &s, int64_t *num, int64_t *den)
{
    const int64_t t = s.handle->s32Taps;
    const int64_t u = s.handle->s32UpFactor;
    *num = 2 * t * u - 1;
    *den = 2 * int64_t{s.handle->s32DownFactor};
}

struct Named {
    const int16_t *table;
    const char *name;
};

#define ZU_TABLE(n, phases, taps) Named{n, #n},
constexpr Named kTables[] = {ZU_RES_COEF_TABLES(ZU_TABLE)};
#undef ZU_TABLE

const char *table_name(const int16_t *table)
{
    for (const Named &t : kTables) {
        if (t.table == table) {
            return t.name;
        }
    }
    return "unnamed table";
}

int32_t held(const zu_stream &) { return 0; }

int32_t reach(const zu_stream &s) { return 2 * s.handle->s32Taps + 2; }

// Between two pairs its tables serve, on the same path, at the same input
// rate and with the same taps, the engine moves in place, unless the public
// calls would choose the integer-ratio engine for the new pair.  Otherwise a
// new engine takes over: history kept in place would be read at the wrong
// rate, or cut or padded with silence where the taps change (a click).
bool retune(zu_stream &s, int64_t in_units, int64_t out_units, int32_t ppm)
{
    if (ppm != 0 || in_units != s.eng_in ||
        exact_prefers_int_ratio(s, static_cast<int32_t>(in_units), static_cast<int32_t>(out_units))) {
        return false;
    }
    const RES_ResampleInfo *row = zu::find_resample_info(static_cast<int32_t>(in_units),
                                                         static_cast<int32_t>(out_units), false);
    if (row == nullptr || row->s32Taps != s.handle->s32Taps) {
        return false;
    }
    const auto in = static_cast<int32_t>(in_units);
    const auto out = static_cast<int32_t>(out_units);
    if (RES_ResampleConfig(s.handle, in, out) != 0) {
        return false;
    }
    s.eng_in = in;
    s.eng_out = out;
    name_polyphase(s);
    return true;
}

// A room of its own: what a room holds means nothing between calls.
bool copy(const zu_stream &from, zu_stream &to)
{
    to.handle = zu::copy_polyphase(*from.handle);
    if (to.handle == nullptr || !add_polyphase_room(to)) {
        destroy(to);
        return false;
    }
    return true;
}

}  // namespace

const Ops kPolyphaseOps = {
    ZU_STREAM_ENGINE_POLYPHASE, process, bound, reset, destroy, delay, delay, held, reach, retune, copy};

bool add_polyphase_room(zu_stream &s)
{
    s.poly_room = ZU_MALLOC(RES_MODULE_ID, zu::kPolyRoomAllocBytes);
    return s.poly_room != nullptr;
}

void name_polyphase(zu_stream &s)
{
    const RES_ResamplerState &st = *s.handle;
    std::snprintf(s.name, sizeof s.name, "polyphase, %d taps per wing, %s%s", static_cast<int>(st.s32Taps),
                  table_name(st.ps16CoefTab), st.s32BitWidth == 16 ? "" : ", 24-bit");
}

}  // namespace zu::stream
