// Generates the group layouts of the polyphase tables as a C++ source:
//
//   gen_polyphase_layouts OUTPUT   one layout per (coefficient table,
//                                  phase-step table) of the configuration rows
//
// It reads the committed tables and configuration rows as the engine sees
// them (it is linked with them), so a change to a table is followed by
// regenerating these.  The committed src/resample_rom/poly_layouts.cpp is
// this program's output; a test reruns it and compares byte for byte.  Only
// integer arithmetic: the output is the same on every host.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "poly_layout.h"
#include "res_config_table.h"
#include "zu_resample_rom.h"

namespace {

using zu::kLanes;
using zu::kMaxShift;
using zu::kMaxSteps;

struct Named16 {
    const char *name;
    const int16_t *tab;
    int values;
};
struct Named32 {
    const char *name;
    const uint32_t *tab;
};
#define ZU_GEN_COEF(name, phases, taps) {#name, name, (phases) * (taps)},
#define ZU_GEN_PHASE(name, ...)         {#name, name},
constexpr Named16 kCoefNames[] = {ZU_RES_COEF_TABLES(ZU_GEN_COEF)};
constexpr Named32 kPhaseNames[] = {ZU_RES_PHASE_TABLES(ZU_GEN_PHASE)};
#undef ZU_GEN_COEF
#undef ZU_GEN_PHASE

const char *coef_name(const int16_t *tab)
{
    for (const Named16 &n : kCoefNames) {
        if (n.tab == tab) {
            return n.name;
        }
    }
    return nullptr;
}

const char *phase_name(const uint32_t *tab)
{
    for (const Named32 &n : kPhaseNames) {
        if (n.tab == tab) {
            return n.name;
        }
    }
    return nullptr;
}

// Whether a lane sum over these coefficients is exact in int32 for every
// input: no term exceeds 32768 * |c| in magnitude, 16-bit x * c and wide
// floor(x * c / 2^16) alike, so |sum| <= 32768 * (P + N), P and N the
// magnitudes of the positive and negative coefficients.
struct Extent {
    int64_t pos = 0;
    int64_t neg = 0;
    void add(int16_t c) { (c > 0 ? pos : neg) += c > 0 ? c : -c; }
    bool fits() const { return 32768 * (pos + neg) <= INT32_MAX; }
};

struct Layout {
    int32_t taps = 0;
    int32_t cycle = 0;
    int32_t rows = 0;
    int32_t stride = 0;
    int32_t groups = 0;
    int32_t shift = 0;
    int32_t m_steps = 0;
    int32_t split1 = 0;
    int32_t split2 = 0;
    std::vector<uint16_t> pos_of, phase_at, right_of;
    std::vector<uint8_t> advance;
    std::vector<int16_t> coef;  // G x M x (lanes x 2)
};

// The layout of one pair of tables; false if they do not fit the scheme
// (then every output goes one at a time, still exact).
bool build(Layout &lay, const int16_t *tab, const uint32_t *steps, int32_t T)
{
    std::vector<uint16_t> phase_at;
    std::vector<uint8_t> adv;
    std::vector<uint16_t> right_of(zu::kPolyMaxPhases, 0);
    uint32_t phase = 0;
    do {
        if (phase_at.size() == static_cast<size_t>(zu::kPolyMaxPhases)) {
            return false;
        }
        phase_at.push_back(static_cast<uint16_t>(phase));
        const uint32_t w = steps[phase];
        adv.push_back(static_cast<uint8_t>((w & 0xFFu) >> 1));
        const uint32_t next = w >> 20;
        if (next >= static_cast<uint32_t>(zu::kPolyMaxPhases)) {
            return false;
        }
        right_of[next] = static_cast<uint16_t>((w >> 8) & 0xFFFu);
        phase = next;
    } while (phase != 0);
    const auto U = static_cast<int32_t>(phase_at.size());
    const int32_t stride = U <= 64 ? 1 : kLanes;
    const int32_t G = stride == 1 ? U : U / kLanes;
    if (G == 0) {
        return false;
    }
    // d_j of each group, the shift S and the steps M.
    int32_t S = 0;
    for (int32_t g = 0; g < G; ++g) {
        int32_t d = 0;
        for (int32_t j = 0; j < kLanes; ++j) {
            const int32_t s = j - d;
            if (s < 0 || s > kMaxShift) {
                return false;
            }
            S = s > S ? s : S;
            d += adv[static_cast<size_t>((g * stride + j) % U)];
        }
    }
    const int32_t M = (2 * T + S + 1) / 2;
    if (M > kMaxSteps) {
        return false;
    }
    // The phases of the cycle need not be rows 0 .. U - 1 (the 1:1 table).
    int32_t rows = 0;
    for (const uint16_t p : phase_at) {
        rows = p + 1 > rows ? p + 1 : rows;
    }
    lay.pos_of.assign(static_cast<size_t>(rows), UINT16_MAX);  // UINT16_MAX: not on the cycle
    lay.right_of.assign(static_cast<size_t>(rows), 0);
    lay.phase_at = phase_at;
    for (int32_t c = 0; c < U; ++c) {
        lay.pos_of[phase_at[static_cast<size_t>(c)]] = static_cast<uint16_t>(c);
        lay.right_of[phase_at[static_cast<size_t>(c)]] = right_of[phase_at[static_cast<size_t>(c)]];
    }
    // Coefficients of lane j, tap i of the window (step i / 2):
    // w[i] = L[T - 1 - i] (i < T), R[i - T] (i >= T), shifted by s_j - S.
    // Splits [0, m1), [m1, m2), [m2, M) that keep every part of every lane
    // exact.  Lanes whose windows are shifted put the wing boundary at
    // different steps, so the middle part takes the steps around it.
    std::vector<std::vector<bool>> split_ok(static_cast<size_t>(M + 1), std::vector<bool>(M + 1));
    for (int32_t m1 = 0; m1 <= M; ++m1) {
        for (int32_t m2 = 0; m2 <= M; ++m2) {
            split_ok[m1][m2] = 0 < m1 && m1 <= m2 && m2 < M;
        }
    }
    lay.coef.assign(static_cast<size_t>(G) * zu::poly_group_values(M), 0);
    lay.advance.assign(static_cast<size_t>(G), 0);
    for (int32_t g = 0; g < G; ++g) {
        int16_t *block = lay.coef.data() + static_cast<size_t>(g) * zu::poly_group_values(M);
        int32_t d = 0;
        for (int32_t j = 0; j < kLanes; ++j) {
            const int32_t c = (g * stride + j) % U;
            const int16_t *L = tab + phase_at[static_cast<size_t>(c)] * T;
            const int16_t *R = tab + right_of[phase_at[static_cast<size_t>(c)]] * T;
            const int32_t s = j - d;
            std::vector<int16_t> window(static_cast<size_t>(2 * M));
            for (int32_t t = 0; t < 2 * M; ++t) {
                const int32_t i = s - S + t;
                window[static_cast<size_t>(t)] = i < 0 || i >= 2 * T ? 0 : i < T ? L[T - 1 - i] : R[i - T];
                block[(t / 2) * 2 * kLanes + 2 * j + t % 2] = window[static_cast<size_t>(t)];
            }
            for (int32_t m1 = 1; m1 < M; ++m1) {
                for (int32_t m2 = m1; m2 < M; ++m2) {
                    Extent a, b, c3;
                    for (int32_t t = 0; t < 2 * M; ++t) {
                        (t / 2 < m1 ? a : t / 2 < m2 ? b : c3).add(window[static_cast<size_t>(t)]);
                    }
                    split_ok[m1][m2] = split_ok[m1][m2] && a.fits() && b.fits() && c3.fits();
                }
            }
            d += adv[static_cast<size_t>(c)];
        }
        lay.advance[static_cast<size_t>(g)] = static_cast<uint8_t>(d);
    }
    // Two parts where they do (m1 == m2), the first such from the middle out.
    int32_t split1 = 0;
    int32_t split2 = 0;
    for (int32_t k = 0; k < M && split1 == 0; ++k) {
        const int32_t m = k % 2 == 0 ? M / 2 - k / 2 : M / 2 + (k + 1) / 2;
        if (m > 0 && m < M && split_ok[m][m]) {
            split1 = split2 = m;
        }
    }
    for (int32_t m1 = 1; m1 < M && split1 == 0; ++m1) {
        for (int32_t m2 = m1 + 1; m2 < M && split1 == 0; ++m2) {
            if (split_ok[m1][m2]) {
                split1 = m1;
                split2 = m2;
            }
        }
    }
    if (split1 == 0) {
        return false;
    }
    lay.taps = T;
    lay.cycle = U;
    lay.rows = rows;
    lay.stride = stride;
    lay.groups = G;
    lay.shift = S;
    lay.m_steps = M;
    lay.split1 = split1;
    lay.split2 = split2;
    return true;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "gen_polyphase_layouts: %s\n", what);
    std::exit(1);
}

template <class V>
void write_array(FILE *f, const char *type, const char *name, int index, const std::vector<V> &v, int per_line,
                 const char *align = "")
{
    std::fprintf(f, "%sconstexpr %s %s%d[%zu] = {\n", align, type, name, index, v.size());
    for (size_t i = 0; i < v.size(); i += static_cast<size_t>(per_line)) {
        std::fprintf(f, "   ");
        for (size_t k = i; k < v.size() && k < i + static_cast<size_t>(per_line); ++k) {
            std::fprintf(f, " %d,", static_cast<int>(v[k]));
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n");
}

struct Entry {
    const RES_ResampleInfo *row;
    Layout lay;
};

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_polyphase_layouts OUTPUT\n");
        return 2;
    }
    // One layout per distinct pair of tables, in row order.
    std::vector<Entry> entries;
    std::vector<const RES_ResampleInfo *> refused;
    for (const RES_ResampleInfo &row : RES_resampler_info) {
        bool seen = false;
        for (const Entry &e : entries) {
            seen = seen || (e.row->ps16CoefTab == row.ps16CoefTab && e.row->pu32PhaseTab == row.pu32PhaseTab &&
                            e.row->s32Taps == row.s32Taps);
        }
        for (const RES_ResampleInfo *r : refused) {
            seen = seen || (r->ps16CoefTab == row.ps16CoefTab && r->pu32PhaseTab == row.pu32PhaseTab &&
                            r->s32Taps == row.s32Taps);
        }
        if (seen) {
            continue;
        }
        if (coef_name(row.ps16CoefTab) == nullptr || phase_name(row.pu32PhaseTab) == nullptr) {
            fail("a configuration row names a table outside the table list");
        }
        // The AVX2 loops add two low products in 16 bits, which holds for
        // coefficients above -2^15 only.
        for (const Named16 &n : kCoefNames) {
            if (n.tab == row.ps16CoefTab && std::find(n.tab, n.tab + n.values, INT16_MIN) != n.tab + n.values) {
                fail("a coefficient is -32768");
            }
        }
        Entry e{&row, {}};
        if (build(e.lay, row.ps16CoefTab, row.pu32PhaseTab, row.s32Taps)) {
            entries.push_back(std::move(e));
        } else {
            refused.push_back(&row);
        }
    }
    FILE *f = std::fopen(argv[1], "w");
    if (f == nullptr) {
        fail("cannot open the output");
    }
    std::fprintf(f, "// Generated by tools/gen_polyphase_layouts from the committed tables and\n"
                    "// configuration rows; do not edit.  The group layouts of poly_layout.h.\n"
                    "#include \"poly_layout.h\"\n"
                    "#include \"zu_resample_rom.h\"\n"
                    "\n"
                    "namespace zu {\n"
                    "namespace {\n");
    for (const RES_ResampleInfo *r : refused) {
        std::fprintf(f, "\n// %s with %s: no groups (one output at a time).\n", coef_name(r->ps16CoefTab),
                     phase_name(r->pu32PhaseTab));
    }
    // An array equal to an earlier one (the tables that are copies of
    // each other) is written once and shared.
    const auto first_equal = [&](size_t i, auto member) {
        size_t k = 0;
        while (!(entries[k].lay.*member == entries[i].lay.*member)) {
            ++k;
        }
        return static_cast<int>(k);
    };
    size_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Layout &l = entries[i].lay;
        const int n = static_cast<int>(i);
        std::fprintf(f, "\n// %s with %s, %d taps: U = %d, %d groups, S = %d, M = %d, parts at %d and %d.\n",
                     coef_name(entries[i].row->ps16CoefTab), phase_name(entries[i].row->pu32PhaseTab), l.taps,
                     l.cycle, l.groups, l.shift, l.m_steps, l.split1, l.split2);
        if (first_equal(i, &Layout::coef) == n) {
            write_array(f, "int16_t", "kCoef", n, l.coef, 2 * kLanes, "alignas(32) ");
            total += l.coef.size() * sizeof(int16_t);
        }
        if (first_equal(i, &Layout::pos_of) == n) {
            write_array(f, "uint16_t", "kPosOf", n, l.pos_of, 16);
            total += l.pos_of.size() * sizeof(uint16_t);
        }
        if (first_equal(i, &Layout::phase_at) == n) {
            write_array(f, "uint16_t", "kPhaseAt", n, l.phase_at, 16);
            total += l.phase_at.size() * sizeof(uint16_t);
        }
        if (first_equal(i, &Layout::right_of) == n) {
            write_array(f, "uint16_t", "kRightOf", n, l.right_of, 16);
            total += l.right_of.size() * sizeof(uint16_t);
        }
        if (first_equal(i, &Layout::advance) == n) {
            write_array(f, "uint8_t", "kAdvance", n, l.advance, 16);
            total += l.advance.size();
        }
    }
    std::fprintf(f,
                 "\n}  // namespace\n\n// %zu bytes of layouts.\nconstinit const PolyLayout kPolyLayouts[] = {\n",
                 total);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Layout &l = entries[i].lay;
        std::fprintf(f,
                     "    {%s, %s, %d, %d, %d, %d, %d, %d, %d, %d, %d, kPosOf%d, kPhaseAt%d, kRightOf%d, "
                     "kAdvance%d, kCoef%d},\n",
                     coef_name(entries[i].row->ps16CoefTab), phase_name(entries[i].row->pu32PhaseTab), l.taps,
                     l.cycle, l.rows, l.stride, l.groups, l.shift, l.m_steps, l.split1, l.split2,
                     first_equal(i, &Layout::pos_of), first_equal(i, &Layout::phase_at),
                     first_equal(i, &Layout::right_of), first_equal(i, &Layout::advance),
                     first_equal(i, &Layout::coef));
    }
    std::fprintf(f,
                 "};\n"
                 "constinit const int kPolyLayoutCount = %zu;\n"
                 "\n"
                 "}  // namespace zu\n",
                 entries.size());
    if (std::fclose(f) != 0) {
        fail("cannot write the output");
    }
    return 0;
}
