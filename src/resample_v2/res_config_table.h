// Configuration table of the polyphase engine: which taps, phase-step table
// and coefficient table serve a rate pair.  Private to the engine.
#ifndef ZU_RES_CONFIG_TABLE_H
#define ZU_RES_CONFIG_TABLE_H

#include <cstdint>

// A row: six 32-bit words on a 32-bit target.
struct RES_ResampleInfo {
    int32_t s32InRate;
    int32_t s32OutRate;
    int32_t s32Version;  // 1 or 2; create considers only 2
    int32_t s32Taps;     // taps per wing, 8 or 16
    const uint32_t *pu32PhaseTab;
    const int16_t *ps16CoefTab;
};

// The 40 rows in search order: several pairs fit more than one row, and the
// first one wins.
extern const RES_ResampleInfo RES_resampler_info[40];

namespace zu {

constexpr int kResampleInfoRows = 40;

// First row whose rates equal (in, out), (in/2, out/2) or (in/4, out/4), the
// halves and quarters truncated toward zero.  With check_version only rows
// with s32Version 2 count (the create call); without, every row (the
// reconfiguration).  nullptr if none fits.  Any int32 input is safe.
const RES_ResampleInfo *find_resample_info(int32_t in, int32_t out, bool check_version);

}  // namespace zu

#endif  // ZU_RES_CONFIG_TABLE_H
