// Generates the constant tables of the polyphase engine as C++ sources:
//
//   gen_polyphase_tables coef  OUTPUT   the 22 coefficient tables (*_filttab)
//   gen_polyphase_tables phase OUTPUT   the 20 phase-step tables (*_nextphasetab)
//
// The committed files in src/resample_rom/ are this program's output; a test
// reruns it and compares byte for byte.  Everything is computed with plain
// IEEE double operations (no libm beyond sqrt and floor, both exact or
// correctly rounded), so the output is the same on every host and under
// qemu-arm.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter_series.h"
#include "zu_resample_rom.h"

namespace {

// ---------------------------------------------------------------------------
// Filter design
// ---------------------------------------------------------------------------

// A prototype family: T taps per wing, cutoff fc as a fraction of the input
// Nyquist frequency, Kaiser beta = 0.1102 * (attenuation - 8.7).
struct Family {
    const char *name;
    int taps;
    double cutoff;
    double beta;
};

constexpr int kMidTaps = ZU_RES_MID_TAPS;
constexpr int kGoodTaps = ZU_RES_GOOD_TAPS;
constexpr Family kMid{"mid", kMidTaps, 0.985, 6.75526};    // 70 dB
constexpr Family kGood{"good", kGoodTaps, 0.93, 7.85726};  // 80 dB

// Largest table the engine accepts; the 12-bit row fields of a phase-step
// word could hold more, the engine never needs it.
constexpr int kMaxPhases = 1280;

using zu_tools::bessel_i0;
using zu_tools::kPi;
using zu_tools::sinc;

// How close the scaled values come to a rounding boundary; reported so that
// a change of arithmetic that could flip a value shows up at once.
double g_min_margin = 1.0;
std::string g_min_margin_where;

// One table of U rows by T taps, row after row.  Coefficient k of row r is the
// prototype (length N = 2TU, Kaiser window over all N taps) at prototype tap
// n = TU + kU + r, a distance t = k + (r + 0.5)/U input frames from the output
// instant; stored as floor(32768 h).
std::vector<int16_t> design_table(const Family &fam, int phases)
{
    const int taps = fam.taps;
    const double n_total = 2.0 * taps * phases;
    const double centre = (n_total - 1.0) / 2.0;
    const double i0_beta = bessel_i0(fam.beta);
    std::vector<int16_t> out(static_cast<size_t>(phases) * static_cast<size_t>(taps));
    for (int r = 0; r < phases; ++r) {
        for (int k = 0; k < taps; ++k) {
            const double n = static_cast<double>(taps * phases + k * phases + r);
            const double t = (n - centre) / phases;
            const double x = 2.0 * n / (n_total - 1.0) - 1.0;
            const double w = bessel_i0(fam.beta * std::sqrt(1.0 - x * x)) / i0_beta;
            const double h = fam.cutoff * sinc(fam.cutoff * t) * w;
            const double scaled = 32768.0 * h;
            const double v = std::floor(scaled);
            const double margin = std::fmin(scaled - v, v + 1.0 - scaled);
            if (margin < g_min_margin) {
                g_min_margin = margin;
                g_min_margin_where = std::string(fam.name) + " U=" + std::to_string(phases) + " row " +
                                     std::to_string(r) + " tap " + std::to_string(k);
            }
            out[static_cast<size_t>(r) * taps + k] = static_cast<int16_t>(v);
        }
    }
    return out;
}

// The shipped tables hold these values in place of the rule's.  Each exact
// value of 32768 h lies within 0.001 of an integer, where the original
// design arithmetic rounded the other way; the shipped values are the ones
// that bit-exact output depends on, so they are kept.  They apply to every
// table of the family and U (the identical copies included).
struct Override {
    const Family *fam;
    int phases;
    int row;
    int tap;
    int16_t rule;    // what the rule gives; checked, so a drift is caught
    int16_t stored;  // what the table holds
};

constexpr Override kOverrides[] = {
    {&kMid, 441, 75, 1, -3865, -3866}, {&kMid, 441, 323, 4, 581, 580},   {&kMid, 441, 431, 0, 1155, 1154},
    {&kMid, 320, 25, 7, 4, 5},         {&kMid, 320, 239, 0, 9965, 9966}, {&kMid, 1280, 3, 2, -366, -367},
    {&kMid, 1280, 992, 0, 8828, 8829}, {&kMid, 147, 48, 2, 2733, 2732},
};

// A coefficient table: its name, family and number of phases (rows).
struct CoefTable {
    const char *name;
    const Family *fam;
    int phases;
};

// RES_res_48_48_good_filttab is built with the mid parameters despite its
// name: the 1:1 configuration reads only rows 0 and 63 of a 64-row table.
#define ZU_GEN_COEF(name, phases, taps) {#name, (taps) == ZU_RES_MID_TAPS ? &kMid : &kGood, phases},
constexpr CoefTable kCoefTables[] = {ZU_RES_COEF_TABLES(ZU_GEN_COEF)};
#undef ZU_GEN_COEF

// ---------------------------------------------------------------------------
// Phase stepping
// ---------------------------------------------------------------------------

// A phase-step table for the reduced ratio U:D (U phases).  d == 0 marks the
// 1:1 table, which is not built by the rule.
struct PhaseTable {
    const char *name;
    int phases;
    int down;
};

#define ZU_GEN_PHASE(name, phases, down) {#name, phases, down},
constexpr PhaseTable kPhaseTables[] = {ZU_RES_PHASE_TABLES(ZU_GEN_PHASE)};
#undef ZU_GEN_PHASE

// 1:1 with a 64-row coefficient table: stay at phase 0, right wing on row 63,
// one input frame per output.
constexpr uint32_t kUnityPhaseWord = 0x00003F02u;

// Word p: next phase p' = (p + D) mod U in bits 20..31, the right wing's row
// U - 1 - p' in bits 8..19, twice the frame advance floor((p + D) / U) in
// bits 0..7.
std::vector<uint32_t> phase_steps(int phases, int down)
{
    std::vector<uint32_t> out;
    for (int p = 0; p < phases; ++p) {
        const uint32_t next = static_cast<uint32_t>((p + down) % phases);
        const uint32_t mirror = static_cast<uint32_t>(phases) - 1u - next;
        const uint32_t advance = static_cast<uint32_t>((p + down) / phases);
        out.push_back((next << 20) | (mirror << 8) | (2u * advance));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

bool fail(const char *what)
{
    std::fprintf(stderr, "gen_polyphase_tables: %s\n", what);
    return false;
}

void banner(std::FILE *f, const char *mode, const char *file)
{
    std::fprintf(f,
                 "// Generated by tools/gen_polyphase_tables.cpp; do not edit.\n"
                 "// Regenerate with: gen_polyphase_tables %s src/resample_rom/%s\n"
                 "// (the test polyphase_tables_%s_current compares this file with a fresh run).\n",
                 mode, file, mode);
}

bool write_coef(std::FILE *f)
{
    banner(f, "coef", "coef_tables.cpp");
    std::fprintf(f,
                 "//\n"
                 "// Polyphase coefficient tables, Q15 (32768 = 1.0): U rows of T taps, row r\n"
                 "// tap k at a distance k + (r + 0.5)/U input frames from the output instant.\n"
                 "// Kaiser-windowed sinc, rounded down; mid: T = %d, cutoff %.3f, beta %.5f;\n"
                 "// good: T = %d, cutoff %.2f, beta %.5f.  Each name is an array of its own,\n"
                 "// also where two tables hold the same values.\n"
                 "#include \"zu_resample_rom.h\"\n\n"
                 "static_assert(ZU_RES_MID_TAPS == %d && ZU_RES_GOOD_TAPS == %d,\n"
                 "              \"rows below are written for these tap counts\");\n\n"
                 "extern \"C\" {\n",
                 kMid.taps, kMid.cutoff, kMid.beta, kGood.taps, kGood.cutoff, kGood.beta, kMidTaps, kGoodTaps);

    for (const CoefTable &t : kCoefTables) {
        if (t.phases < 1 || t.phases > kMaxPhases)
            return fail("phase count out of range");
        std::vector<int16_t> v = design_table(*t.fam, t.phases);
        int applied = 0;
        for (const Override &o : kOverrides) {
            if (o.fam != t.fam || o.phases != t.phases)
                continue;
            int16_t &slot = v[static_cast<size_t>(o.row) * t.fam->taps + o.tap];
            if (slot != o.rule) {
                std::fprintf(stderr, "%s row %d tap %d: rule gives %d, expected %d\n", t.name, o.row, o.tap, slot,
                             o.rule);
                return fail("the design rule no longer gives the value an override replaces");
            }
            slot = o.stored;
            ++applied;
        }
        const char *taps_name = t.fam->taps == kMidTaps ? "ZU_RES_MID_TAPS" : "ZU_RES_GOOD_TAPS";
        std::fprintf(f, "\n// %s family, %d phases x %d taps%s.\n", t.fam->name, t.phases, t.fam->taps,
                     applied ? ", shipped values in place of the rule's" : "");
        std::fprintf(f, "alignas(16) extern ZU_API const int16_t %s[%d * %s] = {\n", t.name, t.phases, taps_name);
        for (int r = 0; r < t.phases; ++r) {
            std::fprintf(f, "   ");
            for (int k = 0; k < t.fam->taps; ++k)
                std::fprintf(f, " %d,", v[static_cast<size_t>(r) * t.fam->taps + k]);
            std::fprintf(f, "\n");
        }
        std::fprintf(f, "};\n");
    }
    std::fprintf(f, "\n}  // extern \"C\"\n");
    return true;
}

bool write_phase(std::FILE *f)
{
    banner(f, "phase", "phase_step_tables.cpp");
    std::fprintf(f,
                 "//\n"
                 "// Polyphase phase-step tables: one word per phase p of a ratio U:D, with\n"
                 "// p' = (p + D) mod U:  p' << 20 | (U - 1 - p') << 8 | 2 * floor((p + D) / U).\n"
                 "// The 1:1 table is the single word 0x%08X.  Each name is an array of its\n"
                 "// own, also where two tables hold the same words.\n"
                 "#include \"zu_resample_rom.h\"\n\nextern \"C\" {\n",
                 kUnityPhaseWord);
    constexpr int kWordsPerLine = 8;
    for (const PhaseTable &t : kPhaseTables) {
        if (t.phases < 1 || t.phases > kMaxPhases)
            return fail("phase count out of range");
        std::vector<uint32_t> w;
        if (t.down == 0) {
            w.assign(1, kUnityPhaseWord);
            std::fprintf(f, "\n// 1:1 with a 64-row coefficient table.\n");
        } else {
            w = phase_steps(t.phases, t.down);
            std::fprintf(f, "\n// %d:%d.\n", t.phases, t.down);
        }
        std::fprintf(f, "alignas(16) extern ZU_API const uint32_t %s[%d] = {\n", t.name, t.phases);
        for (size_t i = 0; i < w.size(); i += kWordsPerLine) {
            std::fprintf(f, "   ");
            for (size_t j = i; j < w.size() && j < i + kWordsPerLine; ++j)
                std::fprintf(f, " 0x%08X,", static_cast<unsigned>(w[j]));
            std::fprintf(f, "\n");
        }
        std::fprintf(f, "};\n");
    }
    std::fprintf(f, "\n}  // extern \"C\"\n");
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "coef") != 0 && std::strcmp(argv[1], "phase") != 0)) {
        std::fprintf(stderr, "usage: gen_polyphase_tables coef|phase OUTPUT\n");
        return 2;
    }
    const bool coef = std::strcmp(argv[1], "coef") == 0;
    // Binary mode: the same bytes whatever the host's line endings.
    std::FILE *f = std::fopen(argv[2], "wb");
    if (f == nullptr) {
        std::perror(argv[2]);
        return 1;
    }
    const bool ok = coef ? write_coef(f) : write_phase(f);
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) {
        std::remove(argv[2]);
        return 1;
    }
    if (coef) {
        // A value this close to a rounding boundary could flip with a change of
        // arithmetic (libm, contraction, x87); refuse rather than ship it.
        constexpr double kMinSafeMargin = 1e-9;
        if (g_min_margin < kMinSafeMargin) {
            std::fprintf(stderr, "gen_polyphase_tables: value %.3g from a rounding boundary at %s\n", g_min_margin,
                         g_min_margin_where.c_str());
            std::remove(argv[2]);
            return 1;
        }
    }
    return 0;
}
