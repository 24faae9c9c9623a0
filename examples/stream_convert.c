/*
 * A whole file through the stream layer: raw interleaved 16-bit stereo on
 * standard input at one rate, the same on standard output at another,
 * aligned with the input and complete (n frames give round(n * out / in)).
 *
 *     stream_convert 44100 48000 < in.raw > out.raw
 */
#include <stdio.h>
#include <stdlib.h>

#include "zu_stream.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s IN_RATE OUT_RATE < in.raw > out.raw\n", argv[0]);
        return 2;
    }
    zu_stream_config config;
    zu_stream_config_init(&config); /* S16, latency mode, exact quality */
    config.in_rate = atoi(argv[1]);
    config.out_rate = atoi(argv[2]);
    config.channels = 2;
    config.mode = ZU_STREAM_ALIGNED;
    int32_t error = 0;
    zu_stream *stream = zu_stream_create(&config, &error);
    if (stream == NULL) {
        fprintf(stderr, "%s\n", zu_stream_strerror(error));
        return 1;
    }
    static int16_t in[2 * 4096], out[2 * 4096]; /* any sizes do */
    size_t frames;
    while ((frames = fread(in, 4, 4096, stdin)) > 0) {
        const int16_t *p = in;
        int32_t left = (int32_t)frames;
        while (left > 0) { /* the stream takes what the output has room for */
            int32_t used = 0, written = 0;
            zu_stream_process(stream, p, left, &used, out, 4096, &written);
            fwrite(out, 4, (size_t)written, stdout);
            p += 2 * used;
            left -= used;
        }
    }
    int32_t written = 0;
    do { /* the filter tail, until a call leaves room unused */
        zu_stream_drain(stream, out, 4096, &written);
        fwrite(out, 4, (size_t)written, stdout);
    } while (written == 4096);
    zu_stream_free(stream);
    return 0;
}
