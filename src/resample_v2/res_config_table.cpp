/*
 * Maps a rate pair to a filter length, a phase-step table and a coefficient table through a
 * constant table and a linear search over it. The search tries the pair, its halves and its
 * quarters against one row before moving to the next, so row order outranks an exact match.
 * Creation and reconfiguration in resample_v2.cpp copy the row's tap count and table pointers into
 * the object, so the arrays must outlive every object. The rows are constant-initialised and never
 * written, so lookups share no mutable state.
 */
#include "res_config_table.h"

#include "zu_resample_rom.h"

// Four int32_t fields fill 16 bytes, so the pointers follow without padding, giving 32 bytes with
// 8-byte pointers. Adding a field stops the build here, a reminder that the rows below are
// initialised by position.
static_assert(sizeof(RES_ResampleInfo) == 4 * sizeof(int32_t) + 2 * sizeof(void *));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(RES_ResampleInfo) == 6 * sizeof(int32_t), "a row is six words");
#endif

// Rows 0..2 (version 1) are reached only by the reconfiguration.  Rows with 8
// taps use a mid coefficient table, rows with 16 a good one; the 1:1 rows use
// the 64-row mid table RES_res_48_48_good_filttab.  The phase-step table
// depends only on the reduced ratio.
constinit const RES_ResampleInfo RES_resampler_info[zu::kResampleInfoRows] = {
    /*  0 */ {32000, 48000, 1, 8, RES_res_32_48_mid_nextphasetab, RES_res_32_48_mid_filttab},
    /*  1 */ {44100, 48000, 1, 8, RES_res_44_48_mid_nextphasetab, RES_res_44_48_mid_filttab},
    /*  2 */ {48000, 48000, 1, 8, RES_res_48_48_nextphasetab, RES_res_48_48_good_filttab},
    /*  3 */ {8000, 11025, 2, 8, RES_res_8_11_good_nextphasetab, RES_res_8_11_mid_filttab},
    /*  4 */ {16000, 22050, 2, 8, RES_res_8_11_good_nextphasetab, RES_res_8_11_mid_filttab},
    /*  5 */ {8000, 22050, 2, 8, RES_res_8_22_good_nextphasetab, RES_res_8_22_mid_filttab},
    /*  6 */ {16000, 44100, 2, 8, RES_res_8_22_good_nextphasetab, RES_res_8_22_mid_filttab},
    /*  7 */ {8000, 44100, 2, 8, RES_res_8_44_good_nextphasetab, RES_res_8_44_mid_filttab},
    /*  8 */ {11025, 12000, 2, 8, RES_res_11_12_good_nextphasetab, RES_res_11_12_mid_filttab},
    /*  9 */ {22050, 24000, 2, 8, RES_res_11_12_good_nextphasetab, RES_res_11_12_mid_filttab},
    /* 10 */ {11025, 16000, 2, 8, RES_res_11_16_good_nextphasetab, RES_res_11_16_mid_filttab},
    /* 11 */ {22050, 32000, 2, 8, RES_res_11_16_good_nextphasetab, RES_res_11_16_mid_filttab},
    /* 12 */ {11025, 24000, 2, 8, RES_res_11_24_good_nextphasetab, RES_res_11_24_mid_filttab},
    /* 13 */ {22050, 48000, 2, 8, RES_res_11_24_good_nextphasetab, RES_res_11_24_mid_filttab},
    /* 14 */ {11025, 32000, 2, 8, RES_res_11_32_good_nextphasetab, RES_res_11_32_mid_filttab},
    /* 15 */ {11025, 48000, 2, 8, RES_res_11_48_good_nextphasetab, RES_res_11_48_mid_filttab},
    /* 16 */ {12000, 22050, 2, 8, RES_res_12_22_good_nextphasetab, RES_res_12_22_mid_filttab},
    /* 17 */ {24000, 44100, 2, 8, RES_res_12_22_good_nextphasetab, RES_res_12_22_mid_filttab},
    /* 18 */ {12000, 44100, 2, 8, RES_res_12_44_good_nextphasetab, RES_res_12_44_mid_filttab},
    /* 19 */ {8000, 12000, 2, 16, RES_res_8_12_good_nextphasetab, RES_res_8_12_good_filttab},
    /* 20 */ {8000, 16000, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 21 */ {8000, 24000, 2, 16, RES_res_8_24_good_nextphasetab, RES_res_8_24_good_filttab},
    /* 22 */ {8000, 32000, 2, 16, RES_res_8_32_good_nextphasetab, RES_res_8_32_good_filttab},
    /* 23 */ {8000, 48000, 2, 16, RES_res_8_48_good_nextphasetab, RES_res_8_48_good_filttab},
    /* 24 */ {11025, 22050, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 25 */ {11025, 44100, 2, 16, RES_res_8_32_good_nextphasetab, RES_res_8_32_good_filttab},
    /* 26 */ {12000, 16000, 2, 16, RES_res_12_16_good_nextphasetab, RES_res_12_16_good_filttab},
    /* 27 */ {12000, 24000, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 28 */ {12000, 32000, 2, 16, RES_res_12_32_good_nextphasetab, RES_res_12_32_good_filttab},
    /* 29 */ {12000, 48000, 2, 16, RES_res_8_32_good_nextphasetab, RES_res_8_32_good_filttab},
    /* 30 */ {16000, 24000, 2, 16, RES_res_8_12_good_nextphasetab, RES_res_8_12_good_filttab},
    /* 31 */ {16000, 32000, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 32 */ {16000, 48000, 2, 16, RES_res_8_24_good_nextphasetab, RES_res_8_24_good_filttab},
    /* 33 */ {22050, 44100, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 34 */ {24000, 32000, 2, 16, RES_res_12_16_good_nextphasetab, RES_res_12_16_good_filttab},
    /* 35 */ {24000, 48000, 2, 16, RES_res_8_16_good_nextphasetab, RES_res_8_16_good_filttab},
    /* 36 */ {32000, 44100, 2, 16, RES_res_8_11_good_nextphasetab, RES_res_8_11_good_filttab},
    /* 37 */ {32000, 48000, 2, 16, RES_res_8_12_good_nextphasetab, RES_res_8_12_good_filttab},
    /* 38 */ {44100, 48000, 2, 16, RES_res_11_12_good_nextphasetab, RES_res_11_12_good_filttab},
    /* 39 */ {48000, 48000, 2, 8, RES_res_48_48_nextphasetab, RES_res_48_48_good_filttab},
};

namespace zu {

// Reordering rows can change the filter a pair gets. For 32000 to 44100 the quarters 8000 and
// 11025 hit row 3 with 8 taps before the exact row 36 with 16 is reached. Zero and negative rates
// match nothing, since the rates in the table are all positive.
const RES_ResampleInfo *find_resample_info(int32_t in, int32_t out, bool check_version)
{
    // Division of an int32 by 2 or 4 truncates toward zero and cannot overflow.
    const int32_t in2 = in / 2, out2 = out / 2;
    // Truncation also admits near misses: 16001 and 22051 halve to 8000 and 11025 and find row 3.
    // The callers therefore check the reduced ratio themselves and do not rely on a match alone.
    const int32_t in4 = in / 4, out4 = out / 4;
    for (const RES_ResampleInfo &row : RES_resampler_info) {
        // The filter changes the result for 32000 to 48000: creation skips row 0 and stops at row
        // 19 through the quarters, with 16 taps, while reconfiguration takes row 0 with 8.
        if (check_version && row.s32Version != 2)
            continue;
        const int32_t ri = row.s32InRate, ro = row.s32OutRate;
        // Both rates must match under the same divisor; mixing a halved input with a quartered
        // output would select a row of another ratio. The returned pointer refers to the static
        // table, so the caller must not free it.
        if ((ri == in && ro == out) || (ri == in2 && ro == out2) || (ri == in4 && ro == out4))
            return &row;
    }
    // No match is an ordinary outcome: creation then falls back to the linear engine, and
    // reconfiguration returns -1 with the object unchanged.
    return nullptr;
}

}  // namespace zu
