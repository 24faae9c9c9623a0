// Every exported polyphase table with the shape it is documented to have,
// written out independently of the generator.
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
    size_t bytes;  // documented size
};

struct PhaseTableInfo {
    const char *name;
    std::span<const uint32_t> data;
    int up;    // U, the number of phases and words
    int down;  // D; 0 for the 1:1 table, which is not built by the rule
    size_t bytes;
};

#define ZT_COEF(n, fam, t, u, b) \
    CoefTableInfo { #n, std::span < const int16_t>(n), Family::fam, t, u, b }
#define ZT_PHASE(n, u, d, b) \
    PhaseTableInfo { #n, std::span < const uint32_t>(n), u, d, b }

inline const CoefTableInfo kCoefTables[] = {
    ZT_COEF(RES_res_32_48_mid_filttab, mid, 8, 3, 48),
    ZT_COEF(RES_res_48_48_good_filttab, mid, 8, 64, 1024),  // mid parameters despite the name
    ZT_COEF(RES_res_12_22_mid_filttab, mid, 8, 147, 2352),
    ZT_COEF(RES_res_12_44_mid_filttab, mid, 8, 147, 2352),
    ZT_COEF(RES_res_11_12_mid_filttab, mid, 8, 160, 2560),
    ZT_COEF(RES_res_44_48_mid_filttab, mid, 8, 160, 2560),
    ZT_COEF(RES_res_11_24_mid_filttab, mid, 8, 320, 5120),
    ZT_COEF(RES_res_8_11_mid_filttab, mid, 8, 441, 7056),
    ZT_COEF(RES_res_8_22_mid_filttab, mid, 8, 441, 7056),
    ZT_COEF(RES_res_8_44_mid_filttab, mid, 8, 441, 7056),
    ZT_COEF(RES_res_11_16_mid_filttab, mid, 8, 640, 10240),
    ZT_COEF(RES_res_11_48_mid_filttab, mid, 8, 640, 10240),
    ZT_COEF(RES_res_11_32_mid_filttab, mid, 8, 1280, 20480),
    ZT_COEF(RES_res_8_16_good_filttab, good, 16, 2, 64),
    ZT_COEF(RES_res_8_12_good_filttab, good, 16, 3, 96),
    ZT_COEF(RES_res_8_24_good_filttab, good, 16, 3, 96),
    ZT_COEF(RES_res_12_16_good_filttab, good, 16, 4, 128),
    ZT_COEF(RES_res_8_32_good_filttab, good, 16, 4, 128),
    ZT_COEF(RES_res_8_48_good_filttab, good, 16, 6, 192),
    ZT_COEF(RES_res_12_32_good_filttab, good, 16, 8, 256),
    ZT_COEF(RES_res_11_12_good_filttab, good, 16, 160, 5120),
    ZT_COEF(RES_res_8_11_good_filttab, good, 16, 441, 14112),
};

inline const PhaseTableInfo kPhaseTables[] = {
    ZT_PHASE(RES_res_44_48_mid_nextphasetab, 160, 147, 640),
    ZT_PHASE(RES_res_32_48_mid_nextphasetab, 3, 2, 12),
    ZT_PHASE(RES_res_12_44_good_nextphasetab, 147, 40, 588),
    ZT_PHASE(RES_res_12_32_good_nextphasetab, 8, 3, 32),
    ZT_PHASE(RES_res_12_22_good_nextphasetab, 147, 80, 588),
    ZT_PHASE(RES_res_12_16_good_nextphasetab, 4, 3, 16),
    ZT_PHASE(RES_res_11_48_good_nextphasetab, 640, 147, 2560),
    ZT_PHASE(RES_res_11_32_good_nextphasetab, 1280, 441, 5120),
    ZT_PHASE(RES_res_11_24_good_nextphasetab, 320, 147, 1280),
    ZT_PHASE(RES_res_11_16_good_nextphasetab, 640, 441, 2560),
    ZT_PHASE(RES_res_11_12_good_nextphasetab, 160, 147, 640),
    ZT_PHASE(RES_res_8_48_good_nextphasetab, 6, 1, 24),
    ZT_PHASE(RES_res_8_44_good_nextphasetab, 441, 80, 1764),
    ZT_PHASE(RES_res_8_32_good_nextphasetab, 4, 1, 16),
    ZT_PHASE(RES_res_8_24_good_nextphasetab, 3, 1, 12),
    ZT_PHASE(RES_res_8_22_good_nextphasetab, 441, 160, 1764),
    ZT_PHASE(RES_res_8_16_good_nextphasetab, 2, 1, 8),
    ZT_PHASE(RES_res_8_12_good_nextphasetab, 3, 2, 12),
    ZT_PHASE(RES_res_8_11_good_nextphasetab, 441, 320, 1764),
    ZT_PHASE(RES_res_48_48_nextphasetab, 1, 0, 4),
};

#undef ZT_COEF
#undef ZT_PHASE

}  // namespace zt

#endif  // ZU_TEST_ROM_CATALOG_H
