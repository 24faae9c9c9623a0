// Every exported polyphase table with its shape, from the header's lists;
// the family follows from the taps (RES_res_48_48_good_filttab, despite its
// name, has the mid family's 8).
#ifndef ZU_TEST_ROM_CATALOG_H
#define ZU_TEST_ROM_CATALOG_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "zu_resample_rom.h"

namespace zt {

enum class Family { mid, good };

struct CoefTableInfo {
    const char *name;
    std::span<const int16_t> data;  // the whole array, from its declared type
    Family family;
    int taps;
    int phases;
};

struct PhaseTableInfo {
    const char *name;
    std::span<const uint32_t> data;
    int up;    // U, the number of phases and words
    int down;  // D; 0 for the 1:1 table, which is not built by the rule
};

#define ZT_COEF(n, u, t) \
    CoefTableInfo{#n, std::span<const int16_t>(n), (t) == ZU_RES_MID_TAPS ? Family::mid : Family::good, t, u},
#define ZT_PHASE(n, u, d) PhaseTableInfo{#n, std::span<const uint32_t>(n), u, d},

inline const CoefTableInfo kCoefTables[] = {ZU_RES_COEF_TABLES(ZT_COEF)};
inline const PhaseTableInfo kPhaseTables[] = {ZU_RES_PHASE_TABLES(ZT_PHASE)};

#undef ZT_COEF
#undef ZT_PHASE

}  // namespace zt

#endif  // ZU_TEST_ROM_CATALOG_H
