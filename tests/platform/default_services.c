/* A C host without memory services of its own: the library's defaults serve
 * it.  Exits 0 when a converter can be made, used and freed. */
#include <stdio.h>
#include <string.h>

#include "zu_resampler2x.h"

int main(void)
{
    int16_t in[64], out[128];
    for (int i = 0; i < 64; ++i) {
        in[i] = (int16_t)(i * 100);
    }
    RES_ResamplerState *rs = RES_Resampler2X_Create(8000, 16000, 1, 1);
    if (rs == NULL) {
        fprintf(stderr, "create failed\n");
        return 1;
    }
    int got = RES_Resampler2X_Process(rs, in, 64, out);
    RES_Resampler2X_Free(rs);
    if (got != 128) {
        fprintf(stderr, "process gave %d frames, expected 128\n", got);
        return 1;
    }
    printf("default services: ok\n");
    return 0;
}
