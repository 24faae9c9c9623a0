/* A C program built against an installed zuresample: raises an impulse from
 * 8000 Hz to 16000 Hz through the public calls. */
#include <stdio.h>

/* The installed path, and the flat name of earlier releases beside it. */
#include <zuresample/zu_resampler.h>

#include "zu_limits.h"

int main(void)
{
    int16_t in[64] = {0};
    int16_t out[2 * 64 + 8];
    in[0] = 16384;
    RES_ResamplerState *rs = ZU_Resampler_Create(8000, 16000, 1);
    if (rs == NULL) {
        fprintf(stderr, "consumer: no converter\n");
        return 1;
    }
    const int32_t n = ZU_Resampler_Process(rs, in, 64, out);
    ZU_Resampler_Free(rs);
    int nonzero = 0;
    for (int32_t i = 0; i < n; ++i) {
        nonzero += out[i] != 0;
    }
    /* The version line is compared with pkg-config's by the install test. */
    printf("consumer: zuresample %s, 64 -> %d frames, %d of them non-zero\n", ZU_VERSION_STRING, (int)n, nonzero);
    return n == 128 && nonzero > 0 ? 0 : 1;
}
