// The exported phase-step tables: the word rule, the documented words, and
// what stepping through a table does.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "rom_catalog.h"

namespace {

using zt::kPhaseTables;
using zt::PhaseTableInfo;

constexpr uint32_t next_phase(uint32_t w) { return w >> 20; }
constexpr uint32_t mirror_row(uint32_t w) { return (w >> 8) & 0xFFFu; }
constexpr uint32_t advance_byte(uint32_t w) { return w & 0xFFu; }

std::vector<uint32_t> words(std::span<const uint32_t> t) { return {t.begin(), t.end()}; }

TEST(PhaseStepTables, SizeAndAlignment)
{
    for (const PhaseTableInfo &t : kPhaseTables) {
        SCOPED_TRACE(t.name);
        EXPECT_EQ(t.data.size(), static_cast<size_t>(t.up));  // sizeof, from the declared type
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data.data()) % 16u, 0u);  // what compilers assume of an extern array of 16 bytes or more
    }
    static_assert(sizeof(RES_res_11_32_good_nextphasetab) == 5120);
    static_assert(sizeof(RES_res_48_48_nextphasetab) == 4);
}

TEST(PhaseStepTables, EveryNameIsItsOwnArray)
{
    std::set<const uint32_t *> starts;
    for (const PhaseTableInfo &t : kPhaseTables)
        EXPECT_TRUE(starts.insert(t.data.data()).second) << t.name;
    EXPECT_EQ(words(RES_res_44_48_mid_nextphasetab), words(RES_res_11_12_good_nextphasetab));
    EXPECT_EQ(words(RES_res_32_48_mid_nextphasetab), words(RES_res_8_12_good_nextphasetab));
}

// Word p from p' = (p + D) mod U and a = floor((p + D) / U), written out
// field by field.
TEST(PhaseStepTables, EveryRatioTableFollowsTheRule)
{
    for (const PhaseTableInfo &t : kPhaseTables) {
        if (t.down == 0)
            continue;
        SCOPED_TRACE(t.name);
        for (int p = 0; p < t.up; ++p) {
            const int np = (p + t.down) % t.up;
            const int a = (p + t.down) / t.up;
            const uint32_t w = t.data[static_cast<size_t>(p)];
            EXPECT_EQ(next_phase(w), static_cast<uint32_t>(np)) << "phase " << p;
            EXPECT_EQ(mirror_row(w), static_cast<uint32_t>(t.up - 1 - np)) << "phase " << p;
            EXPECT_EQ(advance_byte(w), static_cast<uint32_t>(2 * a)) << "phase " << p;
            EXPECT_EQ(w, static_cast<uint32_t>(np) * (1u << 20) +
                             static_cast<uint32_t>(t.up - 1 - np) * (1u << 8) + 2u * static_cast<uint32_t>(a));
        }
    }
}

TEST(PhaseStepTables, DocumentedWords)
{
    EXPECT_EQ(words(RES_res_8_12_good_nextphasetab), (std::vector<uint32_t>{0x00200000, 0x00000202, 0x00100102}));
    EXPECT_EQ(words(RES_res_8_16_good_nextphasetab), (std::vector<uint32_t>{0x00100000, 0x00000102}));
    // Largest table: next phase 441, mirror row 838, no advance.
    EXPECT_EQ(RES_res_11_32_good_nextphasetab[0], 0x1B934600u);
    // 1:1: stay at phase 0, right wing on row 63 of the 64-row table, one frame.
    EXPECT_EQ(words(RES_res_48_48_nextphasetab), (std::vector<uint32_t>{0x00003F02}));
}

// Stepping from phase 0 through U outputs visits every phase once, keeps the
// right wing at U - 1 - p, never moves more than one frame at a time, and
// consumes exactly D input frames: U outputs for D inputs.
TEST(PhaseStepTables, OneCycleVisitsEveryPhaseAndConsumesDFrames)
{
    for (const PhaseTableInfo &t : kPhaseTables) {
        if (t.down == 0)
            continue;
        SCOPED_TRACE(t.name);
        std::vector<bool> seen(static_cast<size_t>(t.up), false);
        uint32_t p = 0;
        uint32_t frames = 0;
        for (int i = 0; i < t.up; ++i) {
            ASSERT_LT(p, static_cast<uint32_t>(t.up));
            EXPECT_FALSE(seen[p]) << "phase " << p << " visited twice";
            seen[p] = true;
            const uint32_t w = t.data[p];
            EXPECT_TRUE(advance_byte(w) == 0 || advance_byte(w) == 2);
            frames += advance_byte(w) / 2;
            EXPECT_EQ(mirror_row(w), static_cast<uint32_t>(t.up) - 1u - next_phase(w));
            p = next_phase(w);
        }
        EXPECT_EQ(p, 0u);
        EXPECT_EQ(frames, static_cast<uint32_t>(t.down));
    }
}

}  // namespace
