// Names of the polyphase coefficient tables, found from the pointer that a
// converter holds, so that reports can say which table serves a stream.
#ifndef ZR_FILTER_NAMES_H
#define ZR_FILTER_NAMES_H

#include <cstdint>

namespace zr {

// The exported name of a coefficient table ("RES_res_11_12_mid_filttab"), or
// null for a pointer that is not the start of one.
const char *coef_table_name(const int16_t *table);

}  // namespace zr

#endif  // ZR_FILTER_NAMES_H
