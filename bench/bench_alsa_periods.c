/*
 * What the periods cost the ALSA rate plugin: the same 44100 -> 48000 stereo
 * stream at the high quality through alsa-lib's rate PCM into a file slave (/dev/null),
 * for period sizes whose reduced ratio is small and for the coprime one
 * alsa-lib picks for a buffer of four 5512-frame periods.  Each case writes
 * SECONDS of a tone in 777-frame chunks; its time is the process CPU time of
 * the shortest of ROUNDS runs.  Prints the README's markdown table.
 *
 *   bench_alsa_periods [SECONDS [ROUNDS]]   (pin it: taskset -c N)
 */
#include <alsa/asoundlib.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define IN_RATE  44100
#define OUT_RATE 48000
#define CHANNELS 2
#define CHUNK    777

typedef struct {
    const char *label;
    unsigned period; /* the client's period, in a buffer of four; 0: aplay's defaults */
} period_case;

/* The order matters: main takes the last entry as the reference every speed is divided by, so the
   coprime case must stay at the end. */
static const period_case cases[] = {
    {"aplay's default, 500 ms", 0},
    {"4 × 1024 frames", 1024},
    {"4 × 1470 frames", 1470},
    {"4 × 5512 frames", 5512},
};

/* A format string whose single %d takes the slave's rate. The null PCM behind the file slave means
   no sound hardware is involved. */
static const char conf[] = "pcm.zubench {\n"
                           "    type rate\n"
                           "    converter \"zuresample\"\n"
                           "    slave {\n"
                           "        pcm { type file file \"/dev/null\" format \"raw\" slave.pcm { type null } }\n"
                           "        rate %d\n"
                           "        format S16\n"
                           "    }\n"
                           "}\n";

/* Builds the PCM from a private configuration tree and sets its parameters. Returns a negative
   alsa-lib error on failure. The caller passes *pcm as NULL and closes it whenever it is non-NULL
   afterwards, because a parameter step can fail once the PCM is already open. */
static int open_pcm(snd_pcm_t **pcm, unsigned period)
{
    char text[512];
    snprintf(text, sizeof(text), conf, OUT_RATE);
    snd_config_t *top = NULL;
    snd_input_t *in = NULL;
    int err = snd_config_top(&top);
    if (err >= 0)
        err = snd_input_buffer_open(&in, text, (ssize_t)strlen(text));
    if (err >= 0)
        err = snd_config_load(top, in);
    /* Both cleanups run whether or not the steps before them succeeded, and neither touches err,
       so the first failure is what gets returned. */
    if (in != NULL)
        snd_input_close(in);
    if (err >= 0)
        err = snd_pcm_open_lconf(pcm, "zubench", SND_PCM_STREAM_PLAYBACK, 0, top);
    if (top != NULL)
        snd_config_delete(top);
    if (err < 0)
        return err;
    /* Here alsa-lib chooses period and buffer from a latency of 500000 µs. The 0 before it
       disallows its automatic resampling, leaving the conversion to the rate PCM configured above. */
    if (period == 0)
        return snd_pcm_set_params(*pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, CHANNELS, IN_RATE, 0,
                                  500000);
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t p = period, buffer = 4 * (snd_pcm_uframes_t)period;
    unsigned rate = IN_RATE;
    err = snd_pcm_hw_params_any(*pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(*pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(*pcm, hw, SND_PCM_FORMAT_S16);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(*pcm, hw, CHANNELS);
    /* Direction 0 asks for exactly 44100 and fails otherwise, so a case cannot quietly run at
       another ratio. */
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate(*pcm, hw, rate, 0);
    /* The period is fixed before the buffer, so the buffer is then fitted to it: 1024 asks for
       4096 frames. Both calls may settle on a nearby size, which is why run reads back what was
       set. */
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_size_near(*pcm, hw, &p, NULL);
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(*pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(*pcm, hw);
    return err;
}

static double cpu_seconds(void)
{
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

/* Euclid's algorithm; when a < b the first pass only swaps them. For 1470 and 1600 the remainders
   are 1470, 130, 40, 10, 0, giving 10 and the reduced ratio 147 : 160. */
static unsigned gcd(unsigned a, unsigned b)
{
    while (b != 0) {
        const unsigned r = a % b;
        a = b;
        b = r;
    }
    return a;
}

/* One run: the CPU seconds of writing `frames` input frames and draining; the periods alsa-lib set. */
static int run(const period_case *pc, long frames, const short *chunk, double *seconds, unsigned *in_period,
               unsigned *out_period)
{
    snd_pcm_t *pcm = NULL;
    int err = open_pcm(&pcm, pc->period);
    snd_pcm_uframes_t buffer = 0, period = 0;
    if (err >= 0)
        err = snd_pcm_get_params(pcm, &buffer, &period);
    *in_period = (unsigned)period;
    const double start = cpu_seconds();
    /* An error from opening or writing ends the loop through err. A short write advances by what
       was accepted; the same chunk is reused each time, so no signal is generated inside the timed
       span. */
    for (long done = 0; err >= 0 && done < frames;) {
        const long n = frames - done < CHUNK ? frames - done : CHUNK;
        const snd_pcm_sframes_t w = snd_pcm_writei(pcm, chunk, (snd_pcm_uframes_t)n);
        if (w < 0)
            err = (int)w;
        else
            done += w;
    }
    /* Draining belongs to the timed span, since frames still buffered have yet to be converted. */
    if (err >= 0)
        err = snd_pcm_drain(pcm);
    *seconds = cpu_seconds() - start;
    *out_period = 0;
    /* snd_pcm_get_params gives just the client's period, so the slave's is parsed from the dump's
       "period: A -> B" text, after the clock has been read. */
    if (err >= 0) {
        snd_output_t *out = NULL;
        char *text = NULL;
        if (snd_output_buffer_open(&out) >= 0) {
            snd_pcm_dump(pcm, out);
            snd_output_buffer_string(out, &text);
            const char *p = text != NULL ? strstr(text, "period: ") : NULL;
            unsigned a = 0, b = 0;
            if (p != NULL && sscanf(p, "period: %u -> %u", &a, &b) == 2) {
                *in_period = a;
                *out_period = b;
            }
            /* The text belongs to the output buffer, so it is scanned before this close. */
            snd_output_close(out);
        }
    }
    if (pcm != NULL)
        snd_pcm_close(pcm);
    if (err < 0)
        fprintf(stderr, "%s: %s\n", pc->label, snd_strerror(err));
    /* A run without a parsed slave period counts as failed, which also keeps main's gcd from being
       zero. */
    return err >= 0 && *out_period > 0;
}

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 20.0;
    const int rounds = argc > 2 ? atoi(argv[2]) : 3;
    /* Written as a negation so that NaN is refused too; non-numeric text becomes 0 and is refused
       as well. */
    if (!(seconds > 0.0) || rounds < 1) {
        fprintf(stderr, "usage: %s [SECONDS [ROUNDS]]\n", argv[0]);
        return 2;
    }
#ifdef ZU_ALSA_PLUGIN_BUILD_DIR
    /* The final 0 keeps a directory already set in the environment. This has to precede the first
       open, which looks for the converter plugin. */
    setenv("ALSA_PLUGIN_DIR", ZU_ALSA_PLUGIN_BUILD_DIR, 0);
#endif
    static short chunk[CHUNK * CHANNELS];
    for (int i = 0; i < CHUNK; ++i)
        for (int c = 0; c < CHANNELS; ++c)
            chunk[i * CHANNELS + c] = (short)lrint(16000.0 * sin(2.0 * M_PI * (400.0 + 300.0 * c) * i / IN_RATE));
    const long frames = lrint(seconds * IN_RATE);
    const size_t n = sizeof(cases) / sizeof(cases[0]);
    double rate[sizeof(cases) / sizeof(cases[0])];
    unsigned in_p[sizeof(cases) / sizeof(cases[0])], out_p[sizeof(cases) / sizeof(cases[0])];
    for (size_t i = 0; i < n; ++i) {
        double best = INFINITY;
        for (int r = 0; r < rounds; ++r) {
            double t = 0.0;
            if (!run(&cases[i], frames, chunk, &t, &in_p[i], &out_p[i]))
                return 1;
            best = t < best ? t : best;
        }
        /* Input frames become output frames before dividing by time: 20 s is 882000 in and 960000
           out, so a best of 0.1 s gives 9.6 million a second. */
        rate[i] = (double)frames * OUT_RATE / IN_RATE / best;
    }
    const double coprime = rate[n - 1];
    printf("| client's buffer | period (frames) | reduced ratio | million output frames a second | against the "
           "coprime "
           "periods |\n|---|---|---|---:|---:|\n");
    for (size_t i = 0; i < n; ++i) {
        const unsigned g = gcd(in_p[i], out_p[i]);
        printf("| %s | %u → %u | %u : %u | %.1f | %.1fx |\n", cases[i].label, in_p[i], out_p[i], in_p[i] / g,
               out_p[i] / g, rate[i] / 1e6, rate[i] / coprime);
    }
    snd_config_update_free_global();
    return 0;
}
