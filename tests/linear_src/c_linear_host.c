/* A C host of the linear engine on the library's default memory services:
 * the header compiles as C and the calls link.  Exits 0 on success. */
#include <stdio.h>

#include "zu_linear_src.h"
#include "zu_state.h"

int main(void)
{
    int16_t in[4] = {1000, 2000, 3000, 4000};
    int16_t out[16];
    RES_LinearSRC_State *st = NULL;
    RES_LinearSRC_Create(&st, 8000, 16000, 16, 1);
    if (st == NULL) {
        fprintf(stderr, "create failed\n");
        return 1;
    }
    if (RES_LinearSRC_GetMaxOutputNum(st, 4) != 9u) {
        fprintf(stderr, "unexpected bound\n");
        return 1;
    }
    int32_t got = RES_LinearSRC_ProcessFrame(st, in, out, 4);
    RES_LinearSRC_Destroy(st);
    RES_Volume_ProcessFrame(out, got, 16, 1, 16384);
    if (got != 8 || out[1] != 250 || out[7] != 1750) {
        fprintf(stderr, "unexpected output: %d frames\n", (int)got);
        return 1;
    }
    printf("linear engine from C: ok\n");
    return 0;
}
