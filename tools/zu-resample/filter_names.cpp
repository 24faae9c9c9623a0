#include "filter_names.h"

#include "zu_resample_rom.h"

namespace zr {

namespace {

struct Named {
    const int16_t *table;
    const char *name;
};

#define ZR_TABLE(t) Named{t, #t}
constexpr Named kTables[] = {
    ZR_TABLE(RES_res_32_48_mid_filttab),  ZR_TABLE(RES_res_48_48_good_filttab), ZR_TABLE(RES_res_12_22_mid_filttab),
    ZR_TABLE(RES_res_12_44_mid_filttab),  ZR_TABLE(RES_res_11_12_mid_filttab),  ZR_TABLE(RES_res_44_48_mid_filttab),
    ZR_TABLE(RES_res_11_24_mid_filttab),  ZR_TABLE(RES_res_8_11_mid_filttab),   ZR_TABLE(RES_res_8_22_mid_filttab),
    ZR_TABLE(RES_res_8_44_mid_filttab),   ZR_TABLE(RES_res_11_16_mid_filttab),  ZR_TABLE(RES_res_11_48_mid_filttab),
    ZR_TABLE(RES_res_11_32_mid_filttab),  ZR_TABLE(RES_res_8_16_good_filttab),  ZR_TABLE(RES_res_8_12_good_filttab),
    ZR_TABLE(RES_res_8_24_good_filttab),  ZR_TABLE(RES_res_12_16_good_filttab), ZR_TABLE(RES_res_8_32_good_filttab),
    ZR_TABLE(RES_res_8_48_good_filttab),  ZR_TABLE(RES_res_12_32_good_filttab), ZR_TABLE(RES_res_11_12_good_filttab),
    ZR_TABLE(RES_res_8_11_good_filttab),
};
#undef ZR_TABLE

}  // namespace

const char *coef_table_name(const int16_t *table)
{
    for (const Named &t : kTables) {
        if (t.table == table) {
            return t.name;
        }
    }
    return nullptr;
}

}  // namespace zr
