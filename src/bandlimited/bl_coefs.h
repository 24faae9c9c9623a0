// Coefficient rows of the band-limited engine: the prototype (bl_prototypes.h)
// interpolated on its grid for one output instant, in integers only, so a row
// is the same on every target.  An exact polyphase set and the rows made per
// output for any other ratio come from the same function, bit for bit.
#ifndef ZU_BL_COEFS_H
#define ZU_BL_COEFS_H

#include <cstdint>

#include "bl_prototypes.h"

namespace zu::bl {

// What turns a fractional instant into a row.  A row has `taps` = 2 * half
// coefficients; tap j weighs input frame floor(t) - half + 1 + j for an
// output at input time t.
struct CoefPlan {
    const int32_t *grid;
    int32_t grid_last;  // wing * phases: the last grid point inside the wing
    uint64_t step;      // grid points per input frame, Q32 (phases at 1:1 or up, scaled down below)
    int64_t gain;       // the scale of a downsampling filter times 2^extra, Q31
    int32_t half;       // input frames each side
    int32_t taps;
    int32_t shift;  // Q of the coefficients: the output's rounding shift
    // Where the step is a whole number of grid points, the grid as columns of
    // every step-th point (make_point_table), or null for tap by tap.
    const int32_t *cols;
    int32_t col_len;
};

// Coefficients stay below 2^30 and their sum of magnitudes below 2^38, so a
// 24-bit sample times a row fits in 62 bits.  in / out > 1 scales the filter
// down to the output's Nyquist frequency.
CoefPlan make_plan(const Prototype &proto, int64_t in_units, int64_t out_units);

// Entries of the point table the plan can use (0: it has none), and the
// table made into `table` for the plan to use.  The rows are the same bits
// with or without it.
int64_t point_table_size(const CoefPlan &plan);
void make_point_table(CoefPlan &plan, int32_t *table);

// Row for the output instant floor(t) + phi / 2^32.
void make_row(const CoefPlan &plan, uint32_t phi, int32_t *row);

}  // namespace zu::bl

#endif  // ZU_BL_COEFS_H
