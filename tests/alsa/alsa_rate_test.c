/*
 * The ALSA rate plugin end to end, headless: a rate PCM with the converter
 * over a file slave over null, written from here (an in-memory configuration)
 * or by aplay (a file-based ~/.asoundrc), drained, and the raw file read
 * back.  Each channel carries its own tone; the file must hold exactly the
 * frames that the periods give (whole output periods plus the converter's
 * count for the last partial one), at the tone's level, with its SNR, and
 * with no drift (a tone fitted at the exact period ratio keeps its phase from
 * the first second to the last) and lagging by exactly the delay that the
 * converter reports.
 *
 *   test_alsa_rate versions DIR the entries and the protocol versions, the module opened from DIR
 *   test_alsa_rate table        the table of cases
 *   test_alsa_rate long         ten minutes of 44100 -> 48000
 *   test_alsa_rate aplay PATH   one aplay run
 *   test_alsa_rate delays       the README's table of periods, speed and delay
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>
#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define AMPLITUDE    16000.0
#define MAX_CHANNELS 8
#define WRITE_CHUNK  777 /* frames per writei: no period boundary in common with any case */
#define FIT_SECONDS  1.0

typedef struct {
    const char *converter;
    int in_rate, out_rate, channels;
    int period;              /* client period asked for */
    double seconds;          /* input length, not a whole number of periods */
    snd_pcm_format_t format; /* the client's and the slave's: S16, S32 or FLOAT */
} rate_case;

/* What the converter reported about itself (its dump). */
typedef struct {
    unsigned in_period, out_period;
    char engine[160];
    unsigned long long short_frames, dropped_frames;
    double delay_frames; /* the filter's delay and the lead, in output frames */
} converter_info;

typedef struct {
    double level_db;     /* worst channel against AMPLITUDE */
    double snr_db;       /* worst channel */
    double drift_frames; /* largest phase walk from the first to the last second, in output frames */
    double delay_error;  /* the first second's lag against the reported delay, modulo the tone's period */
} tone_figures;

static char tmp_dir[256];

static double tone_hz(int channel) { return 400.0 + 300.0 * channel; }

/* Samples are handled as doubles in 16-bit steps, whatever their format. */
static size_t sample_bytes(snd_pcm_format_t format) { return format == SND_PCM_FORMAT_S16 ? 2 : 4; }

static void put_sample(unsigned char *at, snd_pcm_format_t format, double v)
{
    if (format == SND_PCM_FORMAT_S16) {
        const int16_t s = (int16_t)lrint(v);
        memcpy(at, &s, 2);
    } else if (format == SND_PCM_FORMAT_S32) {
        const int32_t s = (int32_t)lrint(v * 65536.0);
        memcpy(at, &s, 4);
    } else {
        const float s = (float)(v / 32768.0);
        memcpy(at, &s, 4);
    }
}

static double get_sample(const unsigned char *at, snd_pcm_format_t format)
{
    if (format == SND_PCM_FORMAT_S16) {
        int16_t s;
        memcpy(&s, at, 2);
        return s;
    }
    if (format == SND_PCM_FORMAT_S32) {
        int32_t s;
        memcpy(&s, at, 4);
        return s / 65536.0;
    }
    float s;
    memcpy(&s, at, 4);
    return s * 32768.0;
}

static double tone_sample(int channel, long long n, int rate)
{
    const double cycles = fmod(tone_hz(channel) * (double)n / rate, 1.0);
    return AMPLITUDE * sin(2.0 * M_PI * cycles);
}

static void fill_tones(unsigned char *buf, snd_pcm_format_t format, long long first, long frames, int channels,
                       int rate)
{
    const size_t w = sample_bytes(format);
    for (long i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            put_sample(buf + ((size_t)i * (size_t)channels + (size_t)c) * w, format,
                       tone_sample(c, first + i, rate));
}

/* Reads the converter's lines out of a PCM dump. */
static int parse_dump(const char *text, converter_info *info)
{
    memset(info, 0, sizeof(*info));
    const char *p = strstr(text, "Converter: zuresample");
    if (p == NULL)
        return 0;
    const char *e = strstr(p, "engine: ");
    if (e != NULL)
        sscanf(e, "engine: %159[^\n]", info->engine);
    const char *q = strstr(p, "period: ");
    if (q == NULL || sscanf(q, "period: %u -> %u", &info->in_period, &info->out_period) != 2)
        return 0;
    const char *d = strstr(p, "delay: ");
    long long num = 0, den = 0;
    int lead = 0;
    if (d == NULL || (d = strchr(d, '(')) == NULL || sscanf(d, "(%lld/%lld), lead: %d", &num, &den, &lead) != 3 ||
        den <= 0)
        return 0;
    info->delay_frames = (double)num / (double)den + lead;
    const char *s = strstr(p, "short: ");
    if (s != NULL)
        sscanf(s, "short: %llu frames, dropped: %llu", &info->short_frames, &info->dropped_frames);
    return info->in_period > 0 && info->out_period > 0;
}

static int dump_pcm(snd_pcm_t *pcm, converter_info *info)
{
    snd_output_t *out = NULL;
    if (snd_output_buffer_open(&out) < 0)
        return 0;
    snd_pcm_dump(pcm, out);
    char *text = NULL;
    snd_output_buffer_string(out, &text);
    const int ok = text != NULL && parse_dump(text, info);
    if (!ok)
        fprintf(stderr, "no zuresample converter in the dump:\n%s\n", text ? text : "");
    snd_output_close(out);
    return ok;
}

/*
 * Least squares of a * cos + b * sin + dc at the known frequency over
 * frames [first, first + count) of one channel; returns the amplitude, the
 * phase and the SNR of the fit.
 */
static void fit_tone(const double *buf, long count, int channels, int channel, long long first, double w,
                     double *amplitude, double *phase, double *snr_db)
{
    double m[3][4] = {{0}};
    for (long i = 0; i < count; ++i) {
        const double t = w * (double)(first + i);
        const double v[3] = {cos(t), sin(t), 1.0};
        const double y = buf[i * channels + channel];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                m[r][c] += v[r] * v[c];
            m[r][3] += v[r] * y;
        }
    }
    for (int p = 0; p < 3; ++p)
        for (int r = p + 1; r < 3; ++r) {
            const double f = m[r][p] / m[p][p];
            for (int c = p; c < 4; ++c)
                m[r][c] -= f * m[p][c];
        }
    double x[3];
    for (int r = 2; r >= 0; --r) {
        double s = m[r][3];
        for (int c = r + 1; c < 3; ++c)
            s -= m[r][c] * x[c];
        x[r] = s / m[r][r];
    }
    double signal = 0.0;
    double noise = 0.0;
    for (long i = 0; i < count; ++i) {
        const double t = w * (double)(first + i);
        const double fit = x[0] * cos(t) + x[1] * sin(t);
        const double e = buf[i * channels + channel] - fit - x[2];
        signal += fit * fit;
        noise += e * e;
    }
    *amplitude = hypot(x[0], x[1]);
    *phase = atan2(x[1], x[0]);
    *snr_db = noise > 0.0 ? 10.0 * log10(signal / noise) : 200.0;
}

static int read_frames(FILE *f, snd_pcm_format_t format, long long first, long count, int channels, double *buf)
{
    const size_t w = sample_bytes(format);
    const size_t frame_bytes = (size_t)channels * w;
    if (fseeko(f, (off_t)(first * (long long)frame_bytes), SEEK_SET) != 0)
        return 0;
    unsigned char *raw = malloc(frame_bytes * (size_t)count);
    const int ok = raw != NULL && fread(raw, frame_bytes, (size_t)count, f) == (size_t)count;
    for (size_t i = 0; ok && i < (size_t)count * (size_t)channels; ++i)
        buf[i] = get_sample(raw + i * w, format);
    free(raw);
    return ok;
}

/*
 * Fits every channel over its first and last second (after the filter has
 * settled) at the tone's frequency in output frames: f / in_rate of a cycle
 * per input frame, in_period / out_period input frames per output frame.
 */
static int measure(const char *path, snd_pcm_format_t format, long long frames, int channels, int in_rate,
                   int out_rate, const converter_info *info, tone_figures *fig)
{
    const long window = (long)(FIT_SECONDS * out_rate);
    const long long settle = 4096;
    if (frames < settle + 2 * window) {
        fprintf(stderr, "%lld output frames: too short to measure\n", frames);
        return 0;
    }
    FILE *f = fopen(path, "rb");
    double *buf = malloc((size_t)window * (size_t)channels * sizeof(double));
    int ok = f != NULL && buf != NULL;
    fig->level_db = 0.0;
    fig->snr_db = 1e9;
    fig->drift_frames = 0.0;
    fig->delay_error = 0.0;
    const long long starts[2] = {settle, frames - window};
    double phase[2][MAX_CHANNELS];
    for (int k = 0; k < 2 && ok; ++k) {
        ok = read_frames(f, format, starts[k], window, channels, buf);
        for (int c = 0; c < channels && ok; ++c) {
            const double w = 2.0 * M_PI * tone_hz(c) / in_rate * info->in_period / info->out_period;
            double amplitude, snr;
            fit_tone(buf, window, channels, c, starts[k], w, &amplitude, &phase[k][c], &snr);
            const double level = 20.0 * log10(amplitude / AMPLITUDE);
            if (fabs(level) > fabs(fig->level_db))
                fig->level_db = level;
            if (snr < fig->snr_db)
                fig->snr_db = snr;
            /* sin(w m - w D) for a lag of D output frames fits with phase w D + pi / 2 */
            const double lag = (phase[k][c] - M_PI / 2) / w;
            const double error = remainder(lag - info->delay_frames, 2.0 * M_PI / w);
            if (k == 0 && fabs(error) > fabs(fig->delay_error))
                fig->delay_error = error;
            if (k == 1) {
                const double walk = remainder(phase[1][c] - phase[0][c], 2.0 * M_PI) / w;
                if (fabs(walk) > fabs(fig->drift_frames))
                    fig->drift_frames = walk;
            }
        }
    }
    (void)out_rate;
    free(buf);
    if (f != NULL)
        fclose(f);
    return ok;
}

static long long file_frames(const char *path, snd_pcm_format_t format, int channels)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    return (long long)st.st_size / (channels * (long long)sample_bytes(format));
}

/*
 * alsa-lib's rate PCM takes linear formats only: a float client goes through
 * plug, which hands the rate PCM S32, and the file holds S32.
 */
static snd_pcm_format_t file_format(const rate_case *rc)
{
    return rc->format == SND_PCM_FORMAT_FLOAT ? SND_PCM_FORMAT_S32 : rc->format;
}

/* Output frames that in_frames give: whole periods, and the converter's ceiling for the rest. */
static long long expected_frames(long long in_frames, const converter_info *info)
{
    const long long whole = in_frames / info->in_period;
    const long long rest = in_frames % info->in_period;
    return whole * info->out_period + (rest * info->out_period + info->in_period - 1) / info->in_period;
}

/*
 * What a tone must keep: the band-limited presets are flat and reach the
 * 16-bit output's own quantisation, and beyond it (24 bits) in S32 and float
 * streams; the linear interpolation of the exact fallback droops (sinc
 * squared: -0.21 dB at 1900 Hz from 22050 Hz) and images far higher.
 */
typedef struct {
    double level_db, snr_db;
} tone_limits;

static tone_limits limits(const rate_case *rc, const converter_info *info)
{
    if (strncmp(info->engine, "band-limited", 12) != 0)
        return (tone_limits){0.5, 35.0};
    if (strcmp(rc->converter, "zuresample_low") == 0)
        return (tone_limits){0.1, 75.0};
    /* 16 bits hold at most some 92 dB of a tone at this level */
    return (tone_limits){0.1, rc->format == SND_PCM_FORMAT_S16 ? 85.0 : 100.0};
}

/*
 * played: the frames alsa-lib got, which aplay pads with silence to a whole
 * period; the tone is measured over what in_frames gave.
 */
static int check(const rate_case *rc, const char *path, long long in_frames, long long played,
                 const converter_info *info, const char *label)
{
    const long long got = file_frames(path, file_format(rc), rc->channels);
    const long long want = expected_frames(played, info);
    tone_figures fig = {0};
    const int measured = got == want && measure(path, file_format(rc), expected_frames(in_frames, info),
                                                rc->channels, rc->in_rate, rc->out_rate, info, &fig);
    const tone_limits lim = limits(rc, info);
    const int ok = measured && fabs(fig.level_db) < lim.level_db && fig.snr_db >= lim.snr_db &&
                   fabs(fig.drift_frames) < 0.01 && fabs(fig.delay_error) < 0.01 && info->short_frames == 0 &&
                   info->dropped_frames == 0;
    printf("%-6s %-21s %-8s %6d -> %6d  %dch  period %5u -> %5u  in %9lld  out %9lld (want %9lld)  "
           "level %+.3f dB  SNR %6.1f dB  drift %+.4f  delay %.2f (fit %+.4f)  %s\n",
           ok ? "ok" : "FAIL", label, snd_pcm_format_name(rc->format), rc->in_rate, rc->out_rate, rc->channels,
           info->in_period, info->out_period, in_frames, got, want, fig.level_db, fig.snr_db, fig.drift_frames,
           info->delay_frames, fig.delay_error, info->engine);
    if (info->short_frames || info->dropped_frames)
        printf("       converter: %llu frames short, %llu dropped\n", info->short_frames, info->dropped_frames);
    return ok;
}

static const char plug_conf[] = "pcm.zutest {\n"
                                "    type plug\n"
                                "    slave.pcm zurate\n"
                                "}\n"
                                "pcm.zurate {\n"
                                "    type rate\n"
                                "    converter \"%s\"\n"
                                "    slave {\n"
                                "        pcm { type file file \"%s\" format \"raw\" slave.pcm { type null } }\n"
                                "        rate %d\n"
                                "        format %s\n"
                                "    }\n"
                                "}\n";

static const char rate_conf[] = "pcm.zutest {\n"
                                "    type rate\n"
                                "    converter \"%s\"\n"
                                "    slave {\n"
                                "        pcm { type file file \"%s\" format \"raw\" slave.pcm { type null } }\n"
                                "        rate %d\n"
                                "        format %s\n"
                                "    }\n"
                                "}\n";

static int open_lconf(snd_pcm_t **pcm, const rate_case *rc, const char *path)
{
    char text[1024];
    snprintf(text, sizeof(text), rc->format == SND_PCM_FORMAT_FLOAT ? plug_conf : rate_conf, rc->converter, path,
             rc->out_rate, snd_pcm_format_name(file_format(rc)));
    snd_config_t *top = NULL;
    snd_input_t *in = NULL;
    int err = snd_config_top(&top);
    if (err >= 0)
        err = snd_input_buffer_open(&in, text, (ssize_t)strlen(text));
    if (err >= 0)
        err = snd_config_load(top, in);
    if (in != NULL)
        snd_input_close(in);
    if (err >= 0)
        err = snd_pcm_open_lconf(pcm, "zutest", SND_PCM_STREAM_PLAYBACK, 0, top);
    if (top != NULL)
        snd_config_delete(top);
    if (err < 0)
        fprintf(stderr, "%s: %s\n", rc->converter, snd_strerror(err));
    return err;
}

static int set_params(snd_pcm_t *pcm, const rate_case *rc)
{
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = (snd_pcm_uframes_t)rc->period;
    snd_pcm_uframes_t buffer = 4 * period;
    unsigned rate = (unsigned)rc->in_rate;
    int err = snd_pcm_hw_params_any(pcm, hw);
    if (err >= 0)
        err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0)
        err = snd_pcm_hw_params_set_format(pcm, hw, rc->format);
    if (err >= 0)
        err = snd_pcm_hw_params_set_channels(pcm, hw, (unsigned)rc->channels);
    if (err >= 0)
        err = snd_pcm_hw_params_set_rate(pcm, hw, rate, 0);
    if (err >= 0)
        err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, NULL);
    if (err >= 0)
        err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer);
    if (err >= 0)
        err = snd_pcm_hw_params(pcm, hw);
    if (err < 0)
        fprintf(stderr, "hw_params: %s\n", snd_strerror(err));
    return err;
}

/* Plays the tones through the configuration and checks the file. */
static int run_case(const rate_case *rc, int index)
{
    char path[320];
    snprintf(path, sizeof(path), "%s/case%d.raw", tmp_dir, index);
    unlink(path);
    snd_pcm_t *pcm = NULL;
    if (open_lconf(&pcm, rc, path) < 0)
        return 0;
    converter_info info;
    int ok = set_params(pcm, rc) >= 0;
    const long long in_frames = llround(rc->seconds * rc->in_rate);
    unsigned char chunk[WRITE_CHUNK * MAX_CHANNELS * 4];
    for (long long done = 0; ok && done < in_frames;) {
        const long n = in_frames - done < WRITE_CHUNK ? (long)(in_frames - done) : WRITE_CHUNK;
        fill_tones(chunk, rc->format, done, n, rc->channels, rc->in_rate);
        const snd_pcm_sframes_t w = snd_pcm_writei(pcm, chunk, (snd_pcm_uframes_t)n);
        if (w < 0) {
            fprintf(stderr, "writei: %s\n", snd_strerror((int)w));
            ok = 0;
        } else {
            done += w;
        }
    }
    ok = ok && snd_pcm_drain(pcm) >= 0 && dump_pcm(pcm, &info);
    snd_pcm_close(pcm);
    char label[64];
    snprintf(label, sizeof(label), "%s", rc->converter);
    ok = ok && check(rc, path, in_frames, in_frames, &info, label);
    unlink(path);
    return ok;
}

#define S16   SND_PCM_FORMAT_S16
#define S32   SND_PCM_FORMAT_S32
#define FLOAT SND_PCM_FORMAT_FLOAT
static const rate_case table[] = {
    {"zuresample", 44100, 48000, 2, 1024, 2.37, S16},
    {"zuresample", 44100, 48000, 1, 5512, 3.11, S16},
    {"zuresample", 48000, 44100, 1, 1470, 2.53, S16},
    {"zuresample", 48000, 44100, 6, 1001, 2.29, S16},
    {"zuresample", 22050, 48000, 6, 5512, 3.07, S16},
    {"zuresample", 22050, 48000, 2, 1001, 2.41, S16},
    {"zuresample_low", 44100, 48000, 2, 1470, 2.21, S16},
    {"zuresample_medium", 48000, 44100, 2, 1024, 2.33, S16},
    {"zuresample_very_high", 22050, 48000, 1, 1024, 2.17, S16},
    {"zuresample", 44100, 48000, 2, 1024, 2.37, S32},
    {"zuresample", 48000, 44100, 6, 1001, 2.29, S32},
    {"zuresample_very_high", 22050, 48000, 1, 1024, 2.17, S32},
    {"zuresample", 44100, 48000, 2, 5512, 3.11, FLOAT},
    {"zuresample_medium", 48000, 44100, 2, 1024, 2.33, FLOAT},
    {"zuresample_low", 44100, 48000, 2, 1470, 2.21, FLOAT},
};

/*
 * 1024 -> 1114 frames: 500 ppm off the rates' ratio, so a converter held to
 * the rates and not to the periods walks away within seconds.
 */
static const rate_case ten_minutes = {"zuresample", 44100, 48000, 1, 1024, 600.013, S16};

/*
 * aplay's defaults: 125 ms periods (5512 frames at 44100), stereo 44100 ->
 * 48000 through plug and defaults.pcm.rate_converter; aplay pads its last
 * period with silence.
 */
static int run_aplay(const char *aplay)
{
    const rate_case rc = {"zuresample", 44100, 48000, 2, 5512, 3.3, S16};
    char in_path[320], out_path[320], rc_path[320], cmd[1600];
    snprintf(in_path, sizeof(in_path), "%s/aplay_in.raw", tmp_dir);
    snprintf(out_path, sizeof(out_path), "%s/aplay_out.raw", tmp_dir);
    snprintf(rc_path, sizeof(rc_path), "%s/.asoundrc", tmp_dir);
    const long long in_frames = llround(rc.seconds * rc.in_rate);
    FILE *f = fopen(in_path, "wb");
    if (f == NULL)
        return 0;
    unsigned char chunk[WRITE_CHUNK * MAX_CHANNELS * 2];
    for (long long done = 0; done < in_frames; done += WRITE_CHUNK) {
        const long n = in_frames - done < WRITE_CHUNK ? (long)(in_frames - done) : WRITE_CHUNK;
        fill_tones(chunk, rc.format, done, n, rc.channels, rc.in_rate);
        fwrite(chunk, sizeof(int16_t) * rc.channels, (size_t)n, f);
    }
    fclose(f);
    f = fopen(rc_path, "w");
    if (f == NULL)
        return 0;
    fprintf(f,
            "defaults.pcm.rate_converter \"zuresample\"\n"
            "pcm.zutest {\n"
            "    type plug\n"
            "    slave {\n"
            "        pcm { type file file \"%s\" format \"raw\" slave.pcm \"null\" }\n"
            "        rate %d\n"
            "        format S16_LE\n"
            "    }\n"
            "}\n",
            out_path, rc.out_rate);
    fclose(f);
    snprintf(
        cmd, sizeof(cmd),
        "env -u XDG_CONFIG_HOME -u ALSA_CONFIG_PATH HOME='%s' '%s' -v -D zutest -t raw -f S16_LE -r %d -c %d '%s' "
        "2>&1",
        tmp_dir, aplay, rc.in_rate, rc.channels, in_path);
    printf("%s\n", cmd);
    FILE *p = popen(cmd, "r");
    if (p == NULL)
        return 0;
    static char text[65536];
    const size_t len = fread(text, 1, sizeof(text) - 1, p);
    text[len] = '\0';
    const int status = pclose(p);
    converter_info info;
    int ok = status == 0 && parse_dump(text, &info);
    if (!ok)
        fprintf(stderr, "aplay exited with %d:\n%s\n", status, text);
    const long long played = (in_frames + info.in_period - 1) / info.in_period * info.in_period;
    ok = ok && check(&rc, out_path, in_frames, played, &info, "aplay zuresample");
    unlink(in_path);
    unlink(out_path);
    unlink(rc_path);
    return ok;
}

/* One period through whichever data call the ops offer, interleaved. */
static void convert_period(const snd_pcm_rate_ops_t *ops, void *obj, unsigned channels, snd_pcm_format_t format,
                           unsigned char *out, unsigned out_frames, const unsigned char *in, unsigned in_frames)
{
    if (ops->convert_s16 != NULL) {
        ops->convert_s16(obj, (int16_t *)out, out_frames, (const int16_t *)in, in_frames);
        return;
    }
    const unsigned step = (unsigned)(8 * sample_bytes(format) * channels);
    const snd_pcm_channel_area_t dst = {out, 0, step};
    const snd_pcm_channel_area_t src = {(void *)in, 0, step};
    ops->convert(obj, &dst, 0, out_frames, &src, 0, in_frames);
}

/* Runs periods of tones through the ops directly: in_period frames in, out_period out, each call. */
static void convert_periods(const snd_pcm_rate_ops_t *ops, void *obj, unsigned channels, snd_pcm_format_t format,
                            unsigned in_period, unsigned out_period, int periods, long long first,
                            unsigned char *out)
{
    const size_t fb = sample_bytes(format) * channels;
    unsigned char *in = malloc((size_t)in_period * fb);
    for (int k = 0; k < periods; ++k) {
        fill_tones(in, format, first + (long long)k * in_period, (long)in_period, (int)channels, 44100);
        convert_period(ops, obj, channels, format, out + (size_t)k * out_period * fb, out_period, in, in_period);
    }
    free(in);
}

/*
 * The ops without alsa-lib: the frame counts both ways, the channel range,
 * reset giving a fresh converter's output bit for bit, and a new period
 * ratio through adjust_pitch that goes on converting whole periods.
 */
static int check_ops(snd_pcm_rate_open_func_t open_fn)
{
    void *obj = NULL;
    snd_pcm_rate_ops_t ops;
    if (open_fn(SND_PCM_RATE_PLUGIN_VERSION, &obj, &ops) != 0)
        return 0;
    snd_pcm_rate_info_t info;
    memset(&info, 0, sizeof(info));
    info.in.format = info.out.format = SND_PCM_FORMAT_S16;
    info.in.rate = 44100;
    info.out.rate = 48000;
    info.in.period_size = 1024;
    info.out.period_size = 1114;
    info.in.buffer_size = 4096;
    info.out.buffer_size = 4456;
    int ok = 1;
    info.channels = 0;
    ok &= ops.init(obj, &info) < 0;
    info.channels = 33;
    ok &= ops.init(obj, &info) < 0;
    info.channels = 2;
    ok &= ops.init(obj, &info) == 0;
    /* whole periods exactly; within one, what the engine has made (up) and the input it stands for (down) */
    ok &= ops.output_frames(obj, 1024) == 1114 && ops.input_frames(obj, 1114) == 1024;
    ok &= ops.output_frames(obj, 3 * 1024 + 1) == 3 * 1114 + 2 && ops.input_frames(obj, 3 * 1114 + 1) == 3 * 1024;
    ok &= ops.output_frames(obj, 0) == 0 && ops.input_frames(obj, 0) == 0;
    ok &= ops.output_frames(obj, 1) == 2 && ops.input_frames(obj, 1) == 0;
    (void)ops.output_frames(obj, (snd_pcm_uframes_t)-1);
    (void)ops.input_frames(obj, (snd_pcm_uframes_t)-1);
    /* the formats the stream takes, the same on both sides; no other */
    uint64_t in_formats = 0, out_formats = 0;
    unsigned flags = 0;
    const uint64_t served = (1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S32) |
                            (1ULL << SND_PCM_FORMAT_FLOAT);
    ok &= ops.get_supported_formats(obj, &in_formats, &out_formats, &flags) == 0 && in_formats == served &&
          out_formats == served && (flags & SND_PCM_RATE_FLAG_SYNC_FORMATS) != 0;
    info.in.format = info.out.format = SND_PCM_FORMAT_S24;
    ok &= ops.init(obj, &info) < 0;
    info.in.format = SND_PCM_FORMAT_S32;
    info.out.format = SND_PCM_FORMAT_FLOAT;
    ok &= ops.init(obj, &info) < 0;

    enum { periods = 12 };
    int same = 1;
    unsigned char *a = NULL;
    const snd_pcm_format_t formats[] = {SND_PCM_FORMAT_S32, SND_PCM_FORMAT_FLOAT, SND_PCM_FORMAT_S16};
    for (size_t f = 0; f < sizeof(formats) / sizeof(formats[0]); ++f) {
        info.in.format = info.out.format = formats[f];
        ok &= ops.init(obj, &info) == 0;
        const size_t bytes = (size_t)periods * 1115 * 2 * sample_bytes(formats[f]); /* room after adjust_pitch */
        free(a);
        a = calloc(bytes, 1);
        unsigned char *b = calloc(bytes, 1);
        convert_periods(&ops, obj, 2, formats[f], 1024, 1114, periods, 0, a);
        ops.reset(obj);
        convert_periods(&ops, obj, 2, formats[f], 1024, 1114, periods, 0, b);
        same &= memcmp(a, b, bytes) == 0;
        free(b);
    }
    ok &= same;

    /* 1024 -> 1115 from here on: the tone goes on and every period is whole */
    info.out.period_size = 1115;
    ok &= ops.adjust_pitch(obj, &info) == 0 && ops.output_frames(obj, 1024) == 1115;
    convert_periods(&ops, obj, 2, SND_PCM_FORMAT_S16, 1024, 1115, periods, (long long)periods * 1024, a);
    snd_output_t *out = NULL;
    char *text = NULL;
    converter_info ci;
    snd_output_buffer_open(&out);
    ops.dump(obj, out);
    snd_output_buffer_string(out, &text);
    ok &= text != NULL && parse_dump(text, &ci) && ci.in_period == 1024 && ci.out_period == 1115 &&
          ci.short_frames == 0 && ci.dropped_frames == 0;
    snd_output_close(out);
    ops.free(obj);
    ops.reset(obj); /* after free, before the next init: nothing to do */
    ops.close(obj);
    free(a);
    printf("%-6s ops: frame counts, 0 and 33 channels and other formats refused, reset %s fresh in S32, float "
           "and S16, adjust_pitch to 1024 -> 1115\n",
           ok ? "ok" : "FAIL", same ? "equals" : "DIFFERS FROM");
    return ok;
}

/*
 * Each converter name opens through its own file name and entry, for every
 * protocol version alsa-lib may offer; an older alsa-lib's ops record is
 * shorter, so nothing past it may be written.
 */
static int check_versions(const char *dir)
{
    static const char *names[] = {"zuresample", "zuresample_low", "zuresample_medium", "zuresample_very_high"};
    static const struct {
        unsigned version;
        size_t written; /* bytes of the ops record the converter may fill */
        unsigned reported;
    } offers[] = {
        {0x010001, sizeof(snd_pcm_rate_old_ops_t), 0},
        {0x010002, sizeof(snd_pcm_rate_v2_ops_t), 0x010002},
        {SND_PCM_RATE_PLUGIN_VERSION, sizeof(snd_pcm_rate_ops_t), SND_PCM_RATE_PLUGIN_VERSION},
        {SND_PCM_RATE_PLUGIN_VERSION + 1, sizeof(snd_pcm_rate_ops_t), SND_PCM_RATE_PLUGIN_VERSION},
    };
    int ok = 1;
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) {
        char path[512], entry[96];
        snprintf(path, sizeof(path), "%s/libasound_module_rate_%s.so", dir, names[i]);
        snprintf(entry, sizeof(entry), "_snd_pcm_rate_%s_open", names[i]);
        void *lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        snd_pcm_rate_open_func_t open_fn = lib != NULL ? (snd_pcm_rate_open_func_t)dlsym(lib, entry) : NULL;
        if (open_fn == NULL) {
            printf("FAIL   %s: %s\n", entry, dlerror());
            ok = 0;
            continue;
        }
        for (size_t k = 0; k < sizeof(offers) / sizeof(offers[0]); ++k) {
            unsigned char raw[sizeof(snd_pcm_rate_ops_t) + 64];
            memset(raw, 0xA5, sizeof(raw));
            snd_pcm_rate_ops_t *ops = (snd_pcm_rate_ops_t *)raw;
            void *obj = NULL;
            /* convert_s16 for a protocol without formats, convert (exclusive with it) otherwise */
            const int general = offers[k].version >= SND_PCM_RATE_PLUGIN_VERSION;
            int good = open_fn(offers[k].version, &obj, ops) == 0 && obj != NULL && ops->init != NULL &&
                       (general ? ops->convert != NULL && ops->convert_s16 == NULL
                                : ops->convert_s16 != NULL &&
                                      (offers[k].written < sizeof(snd_pcm_rate_ops_t) || ops->convert == NULL)) &&
                       ops->input_frames != NULL && ops->output_frames != NULL && ops->close != NULL;
            for (size_t b = offers[k].written; b < sizeof(raw); ++b)
                good = good && raw[b] == 0xA5;
            if (good && offers[k].reported != 0)
                good = ops->version == offers[k].reported && ops->get_supported_rates != NULL;
            if (good && ops->close != NULL)
                ops->close(obj);
            if (!good) {
                printf("FAIL   %s, protocol 0x%06x\n", entry, offers[k].version);
                ok = 0;
            }
        }
        void *obj = NULL;
        snd_pcm_rate_ops_t ops;
        if (open_fn(0x010000, &obj, &ops) == 0) {
            printf("FAIL   %s accepts protocol 0x010000\n", entry);
            ok = 0;
        }
        if (i == 0)
            ok &= check_ops(open_fn);
        dlclose(lib);
    }
    printf("%-6s entries and protocol versions 0x010001..0x%06x\n", ok ? "ok" : "FAIL",
           SND_PCM_RATE_PLUGIN_VERSION + 1);
    return ok;
}

/*
 * The README's table: what each converter reports once the periods are set
 * (nothing is played), with how far the period ratio sits from the rates'
 * ratio.  A period of 0 takes aplay's defaults (a 500 ms buffer in 125 ms
 * periods, as snd_pcm_set_params sets them); the others ask for that period
 * in a buffer of four.
 */
static const rate_case readme_delays[] = {
    {"zuresample_low", 44100, 48000, 2, 0, 0.0, S16}, {"zuresample_medium", 44100, 48000, 2, 0, 0.0, S16},
    {"zuresample", 44100, 48000, 2, 0, 0.0, S16},     {"zuresample_very_high", 44100, 48000, 2, 0, 0.0, S16},
    {"zuresample", 44100, 48000, 2, 5512, 0.0, S16},  {"zuresample", 44100, 48000, 2, 1024, 0.0, S16},
    {"zuresample", 44100, 48000, 2, 1470, 0.0, S16},
};

static int print_delays(void)
{
    printf("| converter | client's buffer | period (frames) | speed against the rates | delay (output frames) | "
           "delay (ms) |\n|---|---|---|---:|---:|---:|\n");
    for (size_t i = 0; i < sizeof(readme_delays) / sizeof(readme_delays[0]); ++i) {
        const rate_case *rc = &readme_delays[i];
        char path[320], buffer[64];
        snprintf(path, sizeof(path), "%s/delays.raw", tmp_dir);
        snd_pcm_t *pcm = NULL;
        if (open_lconf(&pcm, rc, path) < 0)
            return 0;
        int err;
        if (rc->period == 0) {
            err = snd_pcm_set_params(pcm, rc->format, SND_PCM_ACCESS_RW_INTERLEAVED, (unsigned)rc->channels,
                                     (unsigned)rc->in_rate, 0, 500000);
            snprintf(buffer, sizeof(buffer), "aplay's default, 500 ms");
        } else {
            err = set_params(pcm, rc);
            snprintf(buffer, sizeof(buffer), "4 × %d frames", rc->period);
        }
        converter_info info;
        const int ok = err >= 0 && dump_pcm(pcm, &info);
        snd_pcm_close(pcm);
        unlink(path);
        if (!ok)
            return 0;
        /* output frames per input frame from the periods, against out_rate / in_rate */
        const double ppm = ((double)info.out_period * rc->in_rate / ((double)info.in_period * rc->out_rate) -
                            1.0) *
                           1e6;
        char speed[32];
        if (llround(ppm) == 0)
            snprintf(speed, sizeof(speed), "exact");
        else
            snprintf(speed, sizeof(speed), "%+.0f ppm output", ppm);
        printf("| `%s` | %s | %u → %u | %s | %.2f | %.2f |\n", rc->converter, buffer, info.in_period,
               info.out_period, speed, info.delay_frames, info.delay_frames * 1000.0 / rc->out_rate);
    }
    return 1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s versions DIR | table | long | aplay PATH | delays\n", argv[0]);
        return 2;
    }
#ifdef ZU_ALSA_PLUGIN_BUILD_DIR
    setenv("ALSA_PLUGIN_DIR", ZU_ALSA_PLUGIN_BUILD_DIR, 0);
#endif
    const char *base = getenv("TMPDIR");
    snprintf(tmp_dir, sizeof(tmp_dir), "%s/zu-alsa-XXXXXX", base != NULL && *base != '\0' ? base : "/tmp");
    if (mkdtemp(tmp_dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    int ok = 1;
    if (strcmp(argv[1], "table") == 0) {
        for (size_t i = 0; i < sizeof(table) / sizeof(table[0]); ++i)
            ok &= run_case(&table[i], (int)i);
    } else if (strcmp(argv[1], "versions") == 0 && argc > 2) {
        ok = check_versions(argv[2]);
    } else if (strcmp(argv[1], "long") == 0) {
        ok = run_case(&ten_minutes, 0);
    } else if (strcmp(argv[1], "aplay") == 0 && argc > 2) {
        ok = run_aplay(argv[2]);
    } else if (strcmp(argv[1], "delays") == 0) {
        ok = print_delays();
    } else {
        fprintf(stderr, "unknown mode %s\n", argv[1]);
        ok = 0;
    }
    rmdir(tmp_dir);
    snd_config_update_free_global();
    return ok ? 0 : 1;
}
