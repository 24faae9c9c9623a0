// The decimate-by-2 stages in front of the band-limited engine's fractional
// filter on a steep fall: a fall by 4 or more first halves the rate k times
// through half-bands (bl_halfband.h), so that the fractional filter falls by
// 2 to 4 only and its taps, buffer and rows stay bounded for any ratio in
// range.
//
// Stage i (0 first) takes frames of the rate in / 2^i and makes output j at
// its input frame 2j, reading its input frames 2j - (2m - 1) .. 2j + (2m - 1):
// output j of the last stage stands for input frame 2^k j and needs input up
// to 2^k j + reach.  Outputs whose every input lies before the stream's first
// frame are silence; each stage starts at the first other one, on silent
// history, so the stages give exactly the half-bands of the silence-extended
// input, however the stream is cut.
//
// The stages' outputs carry kStageExtraBits more fraction bits than the
// 24-bit input, as far as the fractional filter, so that the conversion
// still rounds to 24 bits once, at its output: a rounding on the way would
// add its own periodic error (a 3.5 kHz tone at 48000 -> 8000 showed its
// harmonics at -138 dB).  The fractional filter's rows sum to at most a few
// times its unity gain (2^31 at a fall of 2 to 4) in magnitude, so a 28-bit
// sample times a row stays far inside 63 bits.  Memory per stream: each stage holds (4m - 1 + kStageBlock +
// kStageSlack) frames, m at most 12: under 40 KB at 32 channels, and at most
// kMaxStages of them, under 360 KB.
#ifndef ZU_BL_STAGES_H
#define ZU_BL_STAGES_H

#include <cstdint>

#include "bl_halfband.h"
#include "bl_prototypes.h"

namespace zu::bl {

// A fall of 1024 leaves 2 after 9 halvings.
inline constexpr int32_t kMaxStages = 9;
inline constexpr int32_t kStageExtraBits = 4;
// Frames a stage takes at once beyond its span, and frames past its end a
// twin's wide load may read (never used).
inline constexpr int32_t kStageBlock = 256;
inline constexpr int32_t kStageSlack = 8;

struct Stage {
    const HalfBand *hb;
    int32_t shift;  // the output's rounding shift: 30, less the extra bits at the first
    int32_t bits;   // of the output: 24 plus the extra bits
    int32_t *buf;   // cap + kStageSlack frames of the stage's input, the first at frame `base`
    int32_t cap;
    int32_t fill;
    int64_t base;
    int64_t next;   // the next output
    int64_t first;  // the first output made after a reset
};

struct Stages {
    int32_t count;  // k: 0 for no stages
    int64_t reach;  // input frames past 2^k j that the last stage's output j needs
    Stage stage[kMaxStages];
};

// The halvings for a fall of in : out: the most that leave a fall of 2 or
// more (none below a fall of 4).
int32_t stage_count(int64_t in, int64_t out);

// The stages of the preset (index Preset - 1) for k halvings, without their
// buffers: the caller allocates each buf of (cap + kStageSlack) * channels.
void plan_stages(Stages &s, int32_t preset_index, int32_t k);

// Back to the start: every stage on its silent history.  The last stage's
// first output is s.stage[k - 1].first; the ones before it are silence.
void reset_stages(Stages &s, int32_t channels);

// Input frames the first stage takes next (its input frame `base + fill`).
inline int64_t stages_taken(const Stages &s) { return s.stage[0].base + s.stage[0].fill; }

// The last stage's outputs that `taken` input frames make: those below the
// returned index (never below its first).
int64_t stages_made_by(const Stages &s, int64_t taken);

// Room for frames at a stage's input, dropping what its outputs no longer
// need when short of `want`.
int32_t stage_room(Stage &st, int32_t channels, int32_t want);

// Outputs of a stage that its input allows now.
int32_t stage_ready(const Stage &st);

// n outputs of stage st (n <= stage_ready) into dst.
void stage_run(Stage &st, int32_t channels, int32_t n, int32_t *dst);

}  // namespace zu::bl

#endif  // ZU_BL_STAGES_H
