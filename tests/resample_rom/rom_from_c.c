/* The table header is plain C: a C host sees the arrays with their sizes. */
#include <stdio.h>

#include "zu_resample_rom.h"

int main(void)
{
    int bad = 0;
    if (sizeof RES_res_8_11_good_filttab != 441 * 16 * sizeof(int16_t))
        bad |= 1;
    if (sizeof RES_res_48_48_good_filttab != 64 * 8 * sizeof(int16_t))
        bad |= 2;
    if (sizeof RES_res_11_32_good_nextphasetab != 1280 * sizeof(uint32_t))
        bad |= 4;
    if (RES_res_32_48_mid_filttab[0] != 30820 || RES_res_32_48_mid_filttab[23] != -8)
        bad |= 8;
    if (RES_res_11_32_good_nextphasetab[0] != 0x1B934600u)
        bad |= 16;
    if (RES_res_48_48_nextphasetab[0] != 0x00003F02u)
        bad |= 32;
    if (bad)
        fprintf(stderr, "table checks failed: %#x\n", bad);
    return bad ? 1 : 0;
}
