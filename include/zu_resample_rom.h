/*
 * Constant tables of the polyphase engine, exported for hosts that drive the
 * engine's filters themselves.
 *
 * Coefficient tables (*_filttab): U rows of T signed Q15 taps (32768 = 1.0),
 * row after row; tap k of row r is the prototype low-pass at a distance of
 * k + (r + 0.5)/U input frames from the output instant.  One output of phase
 * P uses row P as the left wing and row U - 1 - P as the right wing.  The mid
 * family has ZU_RES_MID_TAPS taps a row, the good family ZU_RES_GOOD_TAPS;
 * RES_res_48_48_good_filttab, despite its name, is a mid table of 64 rows.
 *
 * Phase-step tables (*_nextphasetab): one word per phase, bits 0..7 twice the
 * input frames to advance, bits 8..19 the right wing's next row, bits 20..31
 * the next phase (the left wing's next row).
 *
 * Every table is its own array, 16-byte aligned, also where two hold the same
 * values.  The tables are constant: any thread may read them at any time.
 */
#ifndef ZU_RESAMPLE_ROM_H
#define ZU_RESAMPLE_ROM_H

#include "zu_defs.h"

#define ZU_RES_MID_TAPS  8
#define ZU_RES_GOOD_TAPS 16

/* The list of the tables, written only here: the declarations below, the
 * generator that writes the tables, the tools and the tests take it from
 * these X-macros.
 * Coefficient tables: X(name, phases U, taps per row). */
/* clang-format off */
#define ZU_RES_COEF_TABLES(X) \
    X(RES_res_32_48_mid_filttab, 3, ZU_RES_MID_TAPS) \
    X(RES_res_48_48_good_filttab, 64, ZU_RES_MID_TAPS) \
    X(RES_res_12_22_mid_filttab, 147, ZU_RES_MID_TAPS) \
    X(RES_res_12_44_mid_filttab, 147, ZU_RES_MID_TAPS) \
    X(RES_res_11_12_mid_filttab, 160, ZU_RES_MID_TAPS) \
    X(RES_res_44_48_mid_filttab, 160, ZU_RES_MID_TAPS) \
    X(RES_res_11_24_mid_filttab, 320, ZU_RES_MID_TAPS) \
    X(RES_res_8_11_mid_filttab, 441, ZU_RES_MID_TAPS) \
    X(RES_res_8_22_mid_filttab, 441, ZU_RES_MID_TAPS) \
    X(RES_res_8_44_mid_filttab, 441, ZU_RES_MID_TAPS) \
    X(RES_res_11_16_mid_filttab, 640, ZU_RES_MID_TAPS) \
    X(RES_res_11_48_mid_filttab, 640, ZU_RES_MID_TAPS) \
    X(RES_res_11_32_mid_filttab, 1280, ZU_RES_MID_TAPS) \
    X(RES_res_8_16_good_filttab, 2, ZU_RES_GOOD_TAPS) \
    X(RES_res_8_12_good_filttab, 3, ZU_RES_GOOD_TAPS) \
    X(RES_res_8_24_good_filttab, 3, ZU_RES_GOOD_TAPS) \
    X(RES_res_12_16_good_filttab, 4, ZU_RES_GOOD_TAPS) \
    X(RES_res_8_32_good_filttab, 4, ZU_RES_GOOD_TAPS) \
    X(RES_res_8_48_good_filttab, 6, ZU_RES_GOOD_TAPS) \
    X(RES_res_12_32_good_filttab, 8, ZU_RES_GOOD_TAPS) \
    X(RES_res_11_12_good_filttab, 160, ZU_RES_GOOD_TAPS) \
    X(RES_res_8_11_good_filttab, 441, ZU_RES_GOOD_TAPS)

/* Phase-step tables: X(name, phases U, input frames D per U outputs; 0 for
 * the 1:1 table, which is not built by the rule). */
#define ZU_RES_PHASE_TABLES(X) \
    X(RES_res_44_48_mid_nextphasetab, 160, 147) \
    X(RES_res_32_48_mid_nextphasetab, 3, 2) \
    X(RES_res_12_44_good_nextphasetab, 147, 40) \
    X(RES_res_12_32_good_nextphasetab, 8, 3) \
    X(RES_res_12_22_good_nextphasetab, 147, 80) \
    X(RES_res_12_16_good_nextphasetab, 4, 3) \
    X(RES_res_11_48_good_nextphasetab, 640, 147) \
    X(RES_res_11_32_good_nextphasetab, 1280, 441) \
    X(RES_res_11_24_good_nextphasetab, 320, 147) \
    X(RES_res_11_16_good_nextphasetab, 640, 441) \
    X(RES_res_11_12_good_nextphasetab, 160, 147) \
    X(RES_res_8_48_good_nextphasetab, 6, 1) \
    X(RES_res_8_44_good_nextphasetab, 441, 80) \
    X(RES_res_8_32_good_nextphasetab, 4, 1) \
    X(RES_res_8_24_good_nextphasetab, 3, 1) \
    X(RES_res_8_22_good_nextphasetab, 441, 160) \
    X(RES_res_8_16_good_nextphasetab, 2, 1) \
    X(RES_res_8_12_good_nextphasetab, 3, 2) \
    X(RES_res_8_11_good_nextphasetab, 441, 320) \
    X(RES_res_48_48_nextphasetab, 1, 0)
/* clang-format on */

ZU_BEGIN_DECLS

#define ZU_RES_DECLARE_COEF_(name, phases, taps)  extern ZU_API const int16_t name[(phases) * (taps)];
#define ZU_RES_DECLARE_PHASE_(name, phases, down) extern ZU_API const uint32_t name[phases];
ZU_RES_COEF_TABLES(ZU_RES_DECLARE_COEF_)
ZU_RES_PHASE_TABLES(ZU_RES_DECLARE_PHASE_)
#undef ZU_RES_DECLARE_COEF_
#undef ZU_RES_DECLARE_PHASE_

ZU_END_DECLS

#endif /* ZU_RESAMPLE_ROM_H */
