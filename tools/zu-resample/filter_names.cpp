/*
 * Finds a coefficient table's name by comparing its address, not its contents, with a list
 * expanded from ZU_RES_COEF_TABLES, which also supplies the name text.
 */
#include "filter_names.h"

#include "zu_resample_rom.h"

namespace zr {

namespace {

struct Named {
    const int16_t *table;
    const char *name;
};

#define ZR_TABLE(n, phases, taps) Named{n, #n},
constexpr Named kTables[] = {ZU_RES_COEF_TABLES(ZR_TABLE)};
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
