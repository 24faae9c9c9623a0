/*
 * Prints the README's table of stream delays: for 16-bit stereo at the
 * exact quality, each pair's delay in output frames (zu_stream_delay).
 */
#include <stdio.h>

#include "zu_stream.h"

/* Walks all 13 x 13 rate pairs, equal rates included, with input rates as rows and output rates as
   columns. For each pair it creates a stream, asks its delay without processing any audio, prints
   the cell and frees the stream. */
static const int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000,
                                 44100, 48000, 88200, 96000, 176400, 192000};
#define RATE_COUNT (sizeof kRates / sizeof kRates[0])

int main(void)
{
    printf("| in \\ out |");
    for (size_t o = 0; o < RATE_COUNT; ++o) {
        printf(" %d |", (int)kRates[o]);
    }
    printf("\n|---|");
    for (size_t o = 0; o < RATE_COUNT; ++o) {
        printf("---|");
    }
    printf("\n");
    for (size_t i = 0; i < RATE_COUNT; ++i) {
        printf("| **%d** |", (int)kRates[i]);
        for (size_t o = 0; o < RATE_COUNT; ++o) {
            zu_stream_config c;
            zu_stream_config_init(&c);
            c.in_rate = kRates[i];
            c.out_rate = kRates[o];
            c.channels = 2;
            zu_stream *s = zu_stream_create(&c, NULL);
            int64_t num = 0, den = 1;
            /* The null test comes first, so no delay is asked of a missing stream; a failure ends
               the program with the table cut short. */
            if (s == NULL || zu_stream_delay(s, &num, &den, NULL) != ZU_STREAM_OK) {
                return 1;
            }
            /* The delay is a fraction; dividing as integers would turn 5/2 into 2 instead of 2.50. */
            printf(" %.2f |", (double)num / (double)den);
            zu_stream_free(s);
        }
        printf("\n");
    }
    return 0;
}
