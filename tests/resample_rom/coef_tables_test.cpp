// The exported coefficient tables: shape, the documented values, the design
// rule rederived independently of the generator, and the properties the
// polyphase loops rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "rom_catalog.h"

namespace {

using zt::CoefTableInfo;
using zt::Family;
using zt::kCoefTables;

std::span<const int16_t> row_of(const CoefTableInfo &t, int r)
{
    return t.data.subspan(static_cast<size_t>(r) * t.taps, static_cast<size_t>(t.taps));
}

const CoefTableInfo &table_named(const char *name)
{
    for (const CoefTableInfo &t : kCoefTables)
        if (std::string_view(t.name) == name)
            return t;
    ADD_FAILURE() << "no table " << name;
    return kCoefTables[0];
}

TEST(CoefTables, ShapeSizeAndAlignment)
{
    for (const CoefTableInfo &t : kCoefTables) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(t.taps == ZU_RES_MID_TAPS || t.taps == ZU_RES_GOOD_TAPS);
        // data spans the whole array by its declared type, so this is sizeof.
        EXPECT_EQ(t.data.size(), static_cast<size_t>(t.phases) * t.taps);
        // The loops read coefficient pairs as 32-bit words.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t.data.data()) % 16u, 0u);  // what compilers assume of an extern array of 16 bytes or more
    }
    static_assert(sizeof(RES_res_8_11_good_filttab) == 14112);
    static_assert(sizeof(RES_res_11_32_mid_filttab) == 20480);
    static_assert(sizeof(RES_res_48_48_good_filttab) == 1024);
}

// Tables with equal contents are still separate arrays.
TEST(CoefTables, EveryNameIsItsOwnArray)
{
    std::set<const int16_t *> starts;
    for (const CoefTableInfo &t : kCoefTables)
        EXPECT_TRUE(starts.insert(t.data.data()).second) << t.name;
    for (const CoefTableInfo &a : kCoefTables)
        for (const CoefTableInfo &b : kCoefTables)
            if (&a != &b) {
                EXPECT_TRUE(a.data.data() + a.data.size() <= b.data.data() ||
                            b.data.data() + b.data.size() <= a.data.data())
                    << a.name << " overlaps " << b.name;
            }
}

struct CheckRow {
    const char *table;
    int row;
    std::vector<int16_t> values;
};

TEST(CoefTables, DocumentedRows)
{
    const CheckRow rows[] = {
        {"RES_res_32_48_mid_filttab", 0, {30820, -3767, 1545, -710, 311, -122, 37, -8}},
        {"RES_res_32_48_mid_filttab", 1, {20591, -6182, 2993, -1530, 738, -314, 105, -22}},
        {"RES_res_32_48_mid_filttab", 2, {6446, -2742, 1476, -798, 396, -168, 53, -8}},
        {"RES_res_8_16_good_filttab",
         0,
         {27810, -3984, 1231, -194, -279, 471, -509, 458, -368, 267, -177, 104, -56, 25, -10, 2}},
        {"RES_res_8_16_good_filttab",
         1,
         {11221, -5245, 3333, -2251, 1509, -972, 584, -318, 146, -48, -2, 17, -19, 12, -6, 1}},
        {"RES_res_48_48_good_filttab", 0, {32273, 225, -298, 256, -185, 112, -56, 19}},
        {"RES_res_48_48_good_filttab", 63, {713, -509, 365, -241, 139, -67, 23, -4}},
        {"RES_res_11_32_mid_filttab", 0, {32276, 455, -398, 308, -212, 125, -62, 21}},
        {"RES_res_8_11_good_filttab",
         0,
         {30474, 2207, -2081, 1862, -1587, 1285, -986, 712, -482, 301, -172, 86, -37, 11, -2, -2}},
    };
    for (const CheckRow &c : rows) {
        SCOPED_TRACE(testing::Message() << c.table << " row " << c.row);
        const auto r = row_of(table_named(c.table), c.row);
        EXPECT_EQ(std::vector<int16_t>(r.begin(), r.end()), c.values);
    }
}

// The shipped values that differ by one from the design rule, with the
// rule's value; they hold in every table of the same family and U.
struct StoredException {
    Family family;
    int phases;
    int row;
    int tap;
    int16_t stored;
    int16_t rule;
};

constexpr StoredException kExceptions[] = {
    {Family::mid, 441, 75, 1, -3866, -3865}, {Family::mid, 441, 323, 4, 580, 581},
    {Family::mid, 441, 431, 0, 1154, 1155},  {Family::mid, 320, 25, 7, 5, 4},
    {Family::mid, 320, 239, 0, 9966, 9965},  {Family::mid, 1280, 3, 2, -367, -366},
    {Family::mid, 1280, 992, 0, 8829, 8828}, {Family::mid, 147, 48, 2, 2732, 2733},
};

const StoredException *exception_at(const CoefTableInfo &t, int row, int tap)
{
    for (const StoredException &e : kExceptions)
        if (e.family == t.family && e.phases == t.phases && e.row == row && e.tap == tap)
            return &e;
    return nullptr;
}

TEST(CoefTables, StoredExceptionsInEveryCopy)
{
    int seen = 0;
    for (const CoefTableInfo &t : kCoefTables)
        for (const StoredException &e : kExceptions)
            if (e.family == t.family && e.phases == t.phases) {
                EXPECT_EQ(row_of(t, e.row)[static_cast<size_t>(e.tap)], e.stored)
                    << t.name << " row " << e.row << " tap " << e.tap;
                ++seen;
            }
    // 3 values in each of the three 441-phase tables, 2 in the 320, 2 in the
    // 1280, 1 in each of the two 147-phase tables.
    EXPECT_EQ(seen, 3 * 3 + 2 + 2 + 1 * 2);
}

// The design rule with the standard library's Bessel function and sine,
// deliberately not the generator's own series: a fault in either shows up.
double rule_value(Family fam, int phases, int row, int tap)
{
    const int taps = fam == Family::mid ? 8 : 16;
    const double fc = fam == Family::mid ? 0.985 : 0.93;
    const double beta = 0.1102 * ((fam == Family::mid ? 70.0 : 80.0) - 8.7);
    const double big_n = 2.0 * taps * phases;
    const double n = static_cast<double>(taps * phases + tap * phases + row);
    const double t = (n - (big_n - 1.0) / 2.0) / phases;
    const double x = 2.0 * n / (big_n - 1.0) - 1.0;
    const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, beta);
    const double pi = 3.14159265358979323846;
    const double h = fc * std::sin(pi * fc * t) / (pi * fc * t) * w;
    return 32768.0 * h;
}

TEST(CoefTables, EveryValueFollowsTheDesignRule)
{
    int exceptions = 0;
    for (const CoefTableInfo &t : kCoefTables) {
        SCOPED_TRACE(t.name);
        int mismatches = 0;
        for (int r = 0; r < t.phases; ++r)
            for (int k = 0; k < t.taps; ++k) {
                const double exact = rule_value(t.family, t.phases, r, k);
                const int16_t rule = static_cast<int16_t>(std::floor(exact));
                const int16_t stored = row_of(t, r)[static_cast<size_t>(k)];
                if (const StoredException *e = exception_at(t, r, k)) {
                    EXPECT_EQ(rule, e->rule) << "row " << r << " tap " << k;
                    EXPECT_EQ(stored, e->stored);
                    // Every exception sits right at a rounding boundary.
                    EXPECT_LT(std::fabs(exact - std::round(exact)), 0.001);
                    ++exceptions;
                } else if (stored != rule && ++mismatches <= 5) {
                    ADD_FAILURE() << "row " << r << " tap " << k << ": stored " << stored << ", rule " << rule
                                  << " (" << exact << ")";
                }
            }
    }
    EXPECT_EQ(exceptions, 3 * 3 + 2 + 2 + 1 * 2);
}

// The two wings of a phase form one filter of (just under) unity gain.
TEST(CoefTables, WingsOfEveryPhaseSumToUnity)
{
    for (const CoefTableInfo &t : kCoefTables) {
        for (int p = 0; p < t.phases; ++p) {
            int32_t sum = 0;
            for (int16_t c : row_of(t, p))
                sum += c;
            for (int16_t c : row_of(t, t.phases - 1 - p))
                sum += c;
            EXPECT_GE(sum, 32746) << t.name << " phase " << p;
            EXPECT_LE(sum, 32767) << t.name << " phase " << p;
        }
    }
}

// With U odd the middle phase uses one row for both wings.
TEST(CoefTables, MiddlePhaseOfAnOddTableUsesOneRowTwice)
{
    int32_t sum = 0;
    for (int16_t c : row_of(table_named("RES_res_8_12_good_filttab"), 1))
        sum += c;
    EXPECT_EQ(2 * sum, 32754);
}

TEST(CoefTables, NearestTapOfRowZeroIsTheLargestValue)
{
    for (const CoefTableInfo &t : kCoefTables)
        for (int16_t c : t.data)
            EXPECT_LE(c, t.data[0]) << t.name;
}

// Contents depend only on family and U: 22 names, 15 distinct contents.
TEST(CoefTables, SameFamilyAndPhasesMeansSameContents)
{
    std::map<std::pair<Family, int>, const CoefTableInfo *> first;
    for (const CoefTableInfo &t : kCoefTables) {
        auto [it, inserted] = first.emplace(std::pair{t.family, t.phases}, &t);
        if (!inserted) {
            EXPECT_TRUE(std::equal(t.data.begin(), t.data.end(), it->second->data.begin(), it->second->data.end()))
                << t.name << " differs from " << it->second->name;
        }
    }
    EXPECT_EQ(first.size(), 15u);
}

}  // namespace
