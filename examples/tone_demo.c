/* Converts one second of a generated 1 kHz tone from 8000 Hz to 48000 Hz
 * through the integer-ratio engine, block by block, and reports the result. */
#include <math.h>
#include <stdio.h>

#include "zu_resampler2x.h"

/* One converter handles the whole second, so its state carries over between blocks and the output
   is continuous. Each pass makes a block of tone, converts it, updates the output peak and adds to
   the frame counts, which also drive the loop and the tone's phase. */
enum { kInRate = 8000, kOutRate = 48000, kBlock = 1024 };

int main(void)
{
    RES_ResamplerState *rs = RES_Resampler2X_Create(kInRate, kOutRate, 5 /* up by 6 */, 1);
    if (rs == NULL) {
        fprintf(stderr, "tone_demo: could not create the converter\n");
        return 1;
    }
    static int16_t in[kBlock];
    static int16_t out[6 * kBlock];
    long frames_in = 0, frames_out = 0;
    int peak = 0;
    for (int block = 0; frames_in < kInRate; ++block) {
        /* The last block is short: 8000 frames are 7 blocks of 1024 and one of 832. */
        int n = kInRate - frames_in < kBlock ? (int)(kInRate - frames_in) : kBlock;
        for (int i = 0; i < n; ++i) {
            /* The phase comes from the total frame index, so the sine does not jump at block
               borders. */
            in[i] = (int16_t)lrint(16384.0 * sin(2.0 * M_PI * 1000.0 * (double)(frames_in + i) / kInRate));
        }
        int got = RES_Resampler2X_Process(rs, in, n, out);
        for (int i = 0; i < got; ++i) {
            int a = out[i] < 0 ? -out[i] : out[i];
            if (a > peak)
                peak = a;
        }
        frames_in += n;
        frames_out += got;
        (void)block;
    }
    RES_Resampler2X_Free(rs);
    printf("tone_demo: 1 kHz tone, %d Hz -> %d Hz mono (integer-ratio engine, up by 6): "
           "%ld frames in, %ld frames out, peak %d (input peak 16384)\n",
           kInRate, kOutRate, frames_in, frames_out, peak);
    return 0;
}
