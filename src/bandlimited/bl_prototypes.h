// The band-limited engine's prototype filters, one per preset: a windowed
// sinc on a grid of `phases` points per input frame, from which the
// coefficients of any ratio are interpolated (bl_coefs.h).
#ifndef ZU_BL_PROTOTYPES_H
#define ZU_BL_PROTOTYPES_H

#include <cstdint>

namespace zu::bl {

struct Prototype {
    const char *name;
    int32_t wing;           // support -wing .. wing input frames (at the lower rate)
    int32_t phases;         // grid points per input frame
    int32_t pass_permille;  // the preset's passband edge, fraction of the lower Nyquist
    int32_t stop_db;        // and its stopband
    // Q30; grid[m + 1] is the value at m / phases for m = -1 .. wing * phases + 2.
    const int32_t *grid;
};

// Indexed by Preset - 1.
extern const Prototype kPrototypes[4];

// A decimate-by-2 half-band: the centre 1/2, the even taps zero, and the odd
// taps +-1, +-3, .. +-(2m - 1) equal in pairs, coefs[i] the tap 2i + 1, Q30.
struct HalfBand {
    int32_t m;
    const int32_t *coefs;
};

// A preset's half-bands for a steep fall's stages: `last` feeds the
// fractional filter (a fall of 2 to 4 left), `early` the stages before it.
struct HalfBands {
    HalfBand last;
    HalfBand early;
};

// Indexed by Preset - 1.
extern const HalfBands kHalfBands[4];

}  // namespace zu::bl

#endif  // ZU_BL_PROTOTYPES_H
