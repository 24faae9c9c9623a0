// The polyphase configuration table and its row search.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <numeric>
#include <set>
#include <utility>

#include "res_config_table.h"
#include "rom_catalog.h"
#include "zu_rate_pairs.h"

namespace {

using zt::Family;

int row_index(const RES_ResampleInfo *row)
{
    return row == nullptr ? -1 : static_cast<int>(row - RES_resampler_info);
}

const zt::CoefTableInfo *coef_table(const int16_t *p)
{
    for (const auto &t : zt::kCoefTables)
        if (t.data.data() == p)
            return &t;
    return nullptr;
}

const zt::PhaseTableInfo *phase_table(const uint32_t *p)
{
    for (const auto &t : zt::kPhaseTables)
        if (t.data.data() == p)
            return &t;
    return nullptr;
}

// Every row points at exported tables that fit it: the taps of the family,
// U rows and U phase words for the row's reduced ratio (the 1:1 rows: the
// single-word table and the 64-row table).
TEST(ConfigTable, RowsFitTheirTables)
{
    static_assert(zu::kResampleInfoRows == 40);
    static_assert(sizeof(RES_resampler_info) / sizeof(RES_resampler_info[0]) == 40);
#if UINTPTR_MAX == 0xFFFFFFFFu
    static_assert(sizeof(RES_ResampleInfo) == 24);
#endif
    for (int i = 0; i < zu::kResampleInfoRows; ++i) {
        const RES_ResampleInfo &r = RES_resampler_info[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        EXPECT_EQ(r.s32Version, i <= 2 ? 1 : 2);
        EXPECT_LE(r.s32InRate, r.s32OutRate);
        const auto *coef = coef_table(r.ps16CoefTab);
        const auto *phase = phase_table(r.pu32PhaseTab);
        ASSERT_NE(coef, nullptr);
        ASSERT_NE(phase, nullptr);
        EXPECT_EQ(r.s32Taps, coef->taps);
        const int g = std::gcd(r.s32InRate, r.s32OutRate);
        const int up = r.s32OutRate / g, down = r.s32InRate / g;
        if (up == 1) {
            EXPECT_EQ(r.pu32PhaseTab, RES_res_48_48_nextphasetab);
            EXPECT_EQ(r.ps16CoefTab, RES_res_48_48_good_filttab);
            EXPECT_EQ(r.s32Taps, 8);
        } else {
            EXPECT_EQ(phase->up, up);
            EXPECT_EQ(phase->down, down);
            EXPECT_EQ(coef->phases, up);
            // 8 taps with a mid table, 16 with a good one.
            EXPECT_EQ(coef->family, r.s32Taps == 8 ? Family::mid : Family::good);
        }
    }
}

struct SearchCase {
    int32_t in;
    int32_t out;
    int create_row;    // with the version test; -1: no row
    int reconfig_row;  // without it
};

// Every pair of the thirteen public rates with in < out that the public
// create hands to the polyphase engine.
// clang-format off
constexpr SearchCase kPublicPairs[] = {
    {8000, 11025, 3, 3}, {16000, 22050, 3, 3},  // halving finds row 3 before exact row 4
    {32000, 44100, 3, 3},                       // quartering, before 16-tap row 36
    {8000, 22050, 5, 5}, {16000, 44100, 5, 5}, {32000, 88200, 5, 5},
    {8000, 44100, 7, 7}, {16000, 88200, 7, 7}, {32000, 176400, 7, 7},
    {11025, 12000, 8, 8}, {22050, 24000, 8, 8},
    {44100, 48000, 8, 1},   // quartering to 11025:12000, not the 16-tap row 38
    {88200, 96000, 9, 1}, {176400, 192000, 38, 1},
    {11025, 16000, 10, 10}, {22050, 32000, 10, 10},
    {11025, 24000, 12, 12}, {22050, 48000, 12, 12}, {44100, 96000, 12, 12},
    {88200, 192000, 13, 13},
    {11025, 32000, 14, 14},
    {11025, 48000, 15, 15}, {22050, 96000, 15, 15}, {44100, 192000, 15, 15},
    {12000, 22050, 16, 16}, {24000, 44100, 16, 16}, {48000, 88200, 16, 16},
    {96000, 176400, 17, 17},
    {12000, 44100, 18, 18}, {24000, 88200, 18, 18}, {48000, 176400, 18, 18},
    {8000, 12000, 19, 19}, {16000, 24000, 19, 19},
    {32000, 48000, 19, 0},  // the reconfiguration takes the 8-tap row 0
    {8000, 24000, 21, 21}, {16000, 48000, 21, 21}, {32000, 96000, 21, 21},
    {16000, 96000, 23, 23}, {32000, 192000, 23, 23},
    {11025, 22050, 24, 24}, {44100, 88200, 24, 24},
    {11025, 44100, 25, 25}, {22050, 88200, 25, 25}, {44100, 176400, 25, 25},
    {12000, 16000, 26, 26}, {24000, 32000, 26, 26},
    {12000, 24000, 27, 27}, {24000, 48000, 27, 27}, {48000, 96000, 27, 27},
    {12000, 32000, 28, 28},
    {12000, 48000, 29, 29}, {24000, 96000, 29, 29}, {48000, 192000, 29, 29},
    {88200, 176400, 33, 33},
    {96000, 192000, 35, 35},
    // No row: the linear engine serves these.
    {8000, 88200, -1, -1}, {8000, 96000, -1, -1}, {8000, 176400, -1, -1}, {8000, 192000, -1, -1},
    {11025, 88200, -1, -1}, {11025, 96000, -1, -1}, {11025, 176400, -1, -1},
    {11025, 192000, -1, -1},  // refused earlier anyway: 2560 phases
    {12000, 88200, -1, -1}, {12000, 96000, -1, -1}, {12000, 176400, -1, -1}, {12000, 192000, -1, -1},
    {16000, 176400, -1, -1}, {16000, 192000, -1, -1},
    {22050, 176400, -1, -1}, {22050, 192000, -1, -1},
    {24000, 176400, -1, -1}, {24000, 192000, -1, -1},
};
// clang-format on

// Pairs that reach the search only through the engine's own calls.
// clang-format off
constexpr SearchCase kOtherPairs[] = {
    {48000, 48000, 39, 2}, {96000, 96000, 39, 2}, {192000, 192000, 39, 2},
    {8000, 8000, -1, -1}, {44100, 44100, -1, -1},
    {48000, 8000, -1, -1}, {48000, 44100, -1, -1},  // downward: no row
    {192003, 192003, 39, 2}, {64003, 176403, 6, 6},  // quarters truncate
    {0, 0, -1, -1}, {-1, -1, -1, -1}, {-48000, -48000, -1, -1}, {-64000, -96000, -1, -1},
    {INT32_MIN, INT32_MIN, -1, -1}, {INT32_MAX, INT32_MAX, -1, -1}, {INT32_MIN, INT32_MAX, -1, -1},
    {INT32_MAX, 48000, -1, -1}, {32000, INT32_MIN, -1, -1},
};
// clang-format on

void expect_search(const SearchCase &c)
{
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    EXPECT_EQ(row_index(zu::find_resample_info(c.in, c.out, true)), c.create_row) << "create";
    EXPECT_EQ(row_index(zu::find_resample_info(c.in, c.out, false)), c.reconfig_row) << "reconfig";
}

TEST(RowSearch, PublicRatePairs)
{
    for (const SearchCase &c : kPublicPairs)
        expect_search(c);
}

TEST(RowSearch, OtherPairsAndAnyInt32)
{
    for (const SearchCase &c : kOtherPairs)
        expect_search(c);
}

// The case list above covers every public pair that is neither equal, nor
// downward, nor taken by the integer-ratio engine.
TEST(RowSearch, CaseListCoversEveryPublicPair)
{
    std::set<std::pair<int32_t, int32_t>> listed;
    for (const SearchCase &c : kPublicPairs)
        EXPECT_TRUE(listed.insert({c.in, c.out}).second) << c.in << " -> " << c.out << " twice";
    size_t expected = 0;
    for (int32_t in : zu::kStandardRates)
        for (int32_t out : zu::kStandardRates)
            if (in < out && zu::int_ratio_kernel(in, out) < 0) {
                ++expected;
                EXPECT_TRUE(listed.count({in, out})) << in << " -> " << out << " not listed";
            }
    EXPECT_EQ(listed.size(), expected);
}

// A pair that fits a row and has at most 1280 phases has the row's reduced
// ratio, so the engine's U matches the selected tables.
TEST(RowSearch, FittingRowHasThePairsRatio)
{
    for (const SearchCase &c : kPublicPairs) {
        for (bool version : {true, false}) {
            const RES_ResampleInfo *r = zu::find_resample_info(c.in, c.out, version);
            if (r == nullptr)
                continue;
            const int32_t g = std::gcd(c.in, c.out);
            if (c.out / g > 1280)
                continue;
            const int32_t rg = std::gcd(r->s32InRate, r->s32OutRate);
            EXPECT_EQ(c.out / g, r->s32OutRate / rg) << c.in << " -> " << c.out;
            EXPECT_EQ(c.in / g, r->s32InRate / rg) << c.in << " -> " << c.out;
        }
    }
}

TEST(RowSearch, SelectedTables)
{
    const RES_ResampleInfo *r = zu::find_resample_info(44100, 48000, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->s32Taps, 8);
    EXPECT_EQ(r->pu32PhaseTab, RES_res_11_12_good_nextphasetab);
    EXPECT_EQ(r->ps16CoefTab, RES_res_11_12_mid_filttab);

    // Rows 3 and 4 name the same tables, so the halving changes nothing.
    EXPECT_EQ(RES_resampler_info[3].pu32PhaseTab, RES_resampler_info[4].pu32PhaseTab);
    EXPECT_EQ(RES_resampler_info[3].ps16CoefTab, RES_resampler_info[4].ps16CoefTab);

    r = zu::find_resample_info(32000, 48000, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->s32Taps, 8);
    EXPECT_EQ(r->ps16CoefTab, RES_res_32_48_mid_filttab);
    r = zu::find_resample_info(32000, 48000, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->s32Taps, 16);
    EXPECT_EQ(r->ps16CoefTab, RES_res_8_12_good_filttab);

    r = zu::find_resample_info(176400, 192000, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ps16CoefTab, RES_res_44_48_mid_filttab);
}

}  // namespace
