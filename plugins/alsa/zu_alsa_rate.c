/*
 * An ALSA rate converter over zu_stream.
 *
 * alsa-lib's rate PCM hands the converter exactly one period at a time and
 * wants exactly one period of the other side back, whatever the rates.  So
 * the stream runs at the ratio of the period sizes (5512 : 6000 for aplay's
 * defaults at 44100 -> 48000), not at the nominal rates: in latency mode the
 * band-limited engine then gives exactly one output period per input period,
 * forever.  Where it is not available the stream runs the exact quality at the
 * same ratio; whatever an engine lacks at a period boundary is covered by a
 * lead of silence measured once at init, and output beyond a period waits in
 * a small buffer here, so every call still returns exactly one period.
 *
 * Samples: S16, S32 and FLOAT (native endian, interleaved, the same on both
 * sides) through the general convert call, the stream running S16, S32 and
 * F32: S32 and float streams keep 24 bits.  alsa-lib converts any other
 * format to one of these around the plugin.  An alsa-lib older than protocol
 * 0x010003 knows only convert_s16, and gets that.
 */
#include <alsa/asoundlib.h>
#include <alsa/pcm_rate.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "zu_limits.h"
#include "zu_stream.h"

#define ZU_ALSA_EXPORT __attribute__((visibility("default")))

/* The band-limited engine's rate range; the stream runs the period sizes scaled into it. */
#define ZU_ALSA_MIN_RATE     ZU_BANDLIMITED_MIN_RATE
#define ZU_ALSA_MAX_RATE     ZU_BANDLIMITED_MAX_RATE
#define ZU_ALSA_MAX_CHANNELS ZU_BANDLIMITED_MAX_CHANNELS

/* Periods of silence fed at init to find what the engine lacks at each period boundary. */
#define ZU_ALSA_PROBE_PERIODS 4

/* Protocol versions of pcm_rate.h older than the one compiled against. */
#define ZU_ALSA_OPS_V1 0x010001u
#define ZU_ALSA_OPS_V2 0x010002u

typedef struct zu_alsa_rate {
    int32_t quality;     /* what the converter name asks for */
    zu_stream *stream;   /* null between free and init */
    int32_t ran_quality; /* what the stream runs: quality, or exact as the fallback */
    int32_t channels;
    uint32_t in_period; /* frames per call, in and out */
    uint32_t out_period;
    int32_t in_rate; /* the stream's rates: the period ratio, scaled */
    int32_t out_rate;
    int32_t format;     /* ZU_STREAM_S16, _S32 or _F32 */
    size_t frame_bytes; /* of the stream's samples, the same as alsa-lib's */
    int32_t lead;       /* silent frames ahead of the first output */
    int32_t lead_left;
    unsigned char *pending; /* output beyond the periods already returned */
    int32_t pending_frames;
    int32_t pending_capacity;
    uint64_t short_frames;   /* output frames filled with silence: the engine fell behind */
    uint64_t dropped_frames; /* input dropped: the engine ran ahead of the buffer */
} zu_alsa_rate;

static int64_t gcd64(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

/*
 * The period ratio as two stream rates: reduced, then scaled up until the
 * smaller one reaches the range's floor.  0 when the exact ratio does not fit.
 */
static int period_rates(uint32_t in_period, uint32_t out_period, int32_t *in_rate, int32_t *out_rate)
{
    if (in_period == 0 || out_period == 0)
        return 0;
    const int64_t g = gcd64(in_period, out_period);
    const int64_t a = in_period / g;
    const int64_t b = out_period / g;
    const int64_t lo = a < b ? a : b;
    const int64_t hi = a < b ? b : a;
    const int64_t scale = lo >= ZU_ALSA_MIN_RATE ? 1 : (ZU_ALSA_MIN_RATE + lo - 1) / lo;
    if (hi * scale > ZU_ALSA_MAX_RATE)
        return 0;
    *in_rate = (int32_t)(a * scale);
    *out_rate = (int32_t)(b * scale);
    return 1;
}

/* frames * num / den rounded down or up, split so that no period-sized product can overflow. */
static snd_pcm_uframes_t scale_frames(snd_pcm_uframes_t frames, uint32_t num, uint32_t den, int round_up)
{
    const snd_pcm_uframes_t whole = frames / den;
    const uint64_t part = (uint64_t)(frames % den) * num;
    return whole * num + (snd_pcm_uframes_t)((part + (round_up ? den - 1 : 0)) / den);
}

static void release(zu_alsa_rate *r)
{
    zu_stream_free(r->stream);
    r->stream = NULL;
    free(r->pending);
    r->pending = NULL;
    r->pending_frames = 0;
    r->pending_capacity = 0;
}

/*
 * Feeds one period of silence at a time and returns the largest shortfall
 * against whole output periods; the stream is reset afterwards.  The buffers
 * are scratch of max_output frames and one input period.
 */
static int32_t probe_lead(zu_alsa_rate *r, const unsigned char *silence, unsigned char *scratch,
                          int32_t scratch_frames)
{
    int64_t made = 0;
    int64_t worst = 0;
    for (int64_t k = 1; k <= ZU_ALSA_PROBE_PERIODS; ++k) {
        int32_t used = 0;
        while (used < (int32_t)r->in_period) {
            int32_t u = 0;
            int32_t w = 0;
            if (zu_stream_process(r->stream, silence + (size_t)used * r->frame_bytes, (int32_t)r->in_period - used,
                                  &u, scratch, scratch_frames, &w) != ZU_STREAM_OK ||
                (u == 0 && w == 0))
                break;
            used += u;
            made += w;
        }
        const int64_t shortfall = k * r->out_period - made;
        if (shortfall > worst)
            worst = shortfall;
    }
    zu_stream_reset(r->stream);
    return (int32_t)worst;
}

static int create_stream(zu_alsa_rate *r)
{
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = r->in_rate;
    config.out_rate = r->out_rate;
    config.channels = r->channels;
    config.format = r->format;
    config.mode = ZU_STREAM_LATENCY;
    config.quality = r->quality;
    int32_t error = 0;
    r->stream = zu_stream_create(&config, &error);
    r->ran_quality = r->quality;
    if (r->stream == NULL && error != ZU_STREAM_E_NOMEM && r->quality != ZU_STREAM_QUALITY_EXACT) {
        config.quality = ZU_STREAM_QUALITY_EXACT;
        r->stream = zu_stream_create(&config, &error);
        r->ran_quality = ZU_STREAM_QUALITY_EXACT;
    }
    if (r->stream != NULL)
        return 0;
    return error == ZU_STREAM_E_NOMEM ? -ENOMEM : -EINVAL;
}

/* Sizes the pending buffer for the current periods and lead. */
static int size_pending(zu_alsa_rate *r)
{
    const int32_t bound = zu_stream_max_output(r->stream, (int32_t)r->in_period);
    if (bound <= 0 || bound > INT32_MAX / 2 - r->lead)
        return -EINVAL;
    const int32_t capacity = r->lead + 2 * bound;
    if (capacity <= r->pending_capacity)
        return 0;
    unsigned char *grown = realloc(r->pending, (size_t)capacity * r->frame_bytes);
    if (grown == NULL)
        return -ENOMEM;
    r->pending = grown;
    r->pending_capacity = capacity;
    return 0;
}

/* ZU_STREAM_* for an ALSA sample format; -1 for others. */
static int32_t stream_format(snd_pcm_format_t format)
{
    switch (format) {
    case SND_PCM_FORMAT_S16: return ZU_STREAM_S16;
    case SND_PCM_FORMAT_S32: return ZU_STREAM_S32;
    case SND_PCM_FORMAT_FLOAT: return ZU_STREAM_F32;
    default: return -1;
    }
}

/* A new stream for the channels, format and periods of info, with its lead measured. */
static int configure(zu_alsa_rate *r, const snd_pcm_rate_info_t *info)
{
    release(r);
    if (info->channels < 1 || info->channels > ZU_ALSA_MAX_CHANNELS)
        return -EINVAL;
    r->format = stream_format(info->in.format);
    if (r->format < 0 || info->out.format != info->in.format)
        return -EINVAL;
    r->frame_bytes = (r->format == ZU_STREAM_S16 ? 2 : 4) * (size_t)info->channels;
    if (info->in.period_size > INT32_MAX || info->out.period_size > INT32_MAX)
        return -EINVAL;
    r->channels = (int32_t)info->channels;
    r->in_period = (uint32_t)info->in.period_size;
    r->out_period = (uint32_t)info->out.period_size;
    if (!period_rates(r->in_period, r->out_period, &r->in_rate, &r->out_rate))
        return -EINVAL;
    int err = create_stream(r);
    if (err < 0)
        return err;
    r->lead = 0;
    err = size_pending(r);
    if (err < 0) {
        release(r);
        return err;
    }
    unsigned char *silence = calloc((size_t)r->in_period, r->frame_bytes);
    if (silence == NULL) {
        release(r);
        return -ENOMEM;
    }
    r->lead = probe_lead(r, silence, r->pending, r->pending_capacity);
    free(silence);
    err = size_pending(r);
    if (err < 0) {
        release(r);
        return err;
    }
    r->lead_left = r->lead;
    r->short_frames = 0;
    r->dropped_frames = 0;
    return 0;
}

static int zu_alsa_init(void *obj, snd_pcm_rate_info_t *info) { return configure(obj, info); }

/*
 * A new period ratio: the stream moves to it and goes on; a stream that
 * cannot move its ratio starts anew at the new one.
 */
static int zu_alsa_adjust_pitch(void *obj, snd_pcm_rate_info_t *info)
{
    zu_alsa_rate *r = obj;
    if (r->stream == NULL)
        return -EBADFD;
    if (info->in.period_size == r->in_period && info->out.period_size == r->out_period)
        return 0;
    int32_t in_rate = 0;
    int32_t out_rate = 0;
    if (info->in.period_size > INT32_MAX || info->out.period_size > INT32_MAX ||
        !period_rates((uint32_t)info->in.period_size, (uint32_t)info->out.period_size, &in_rate, &out_rate))
        return -EINVAL;
    const int32_t status = zu_stream_set_rates(r->stream, in_rate, out_rate);
    if (status == ZU_STREAM_E_NOMEM)
        return -ENOMEM;
    if (status != ZU_STREAM_OK)
        return configure(r, info);
    r->in_period = (uint32_t)info->in.period_size;
    r->out_period = (uint32_t)info->out.period_size;
    r->in_rate = in_rate;
    r->out_rate = out_rate;
    return size_pending(r);
}

static void zu_alsa_free(void *obj) { release(obj); }

static void zu_alsa_close(void *obj)
{
    release(obj);
    free(obj);
}

static void zu_alsa_reset(void *obj)
{
    zu_alsa_rate *r = obj;
    if (r->stream == NULL)
        return;
    zu_stream_reset(r->stream);
    r->pending_frames = 0;
    r->lead_left = r->lead;
}

/* One period: dst_frames out for src_frames in, interleaved in the stream's format. */
static void convert_frames(zu_alsa_rate *r, unsigned char *dst, unsigned int dst_frames, const unsigned char *src,
                           unsigned int src_frames)
{
    const size_t fb = r->frame_bytes;
    const int32_t want = dst_frames > INT32_MAX ? INT32_MAX : (int32_t)dst_frames;
    const int32_t have = src_frames > INT32_MAX ? INT32_MAX : (int32_t)src_frames;
    int32_t done = 0;
    if (r->stream == NULL) {
        memset(dst, 0, (size_t)want * fb);
        return;
    }

    int32_t n = r->lead_left < want ? r->lead_left : want;
    memset(dst, 0, (size_t)n * fb);
    r->lead_left -= n;
    done += n;

    n = r->pending_frames < want - done ? r->pending_frames : want - done;
    if (n > 0) {
        memcpy(dst + (size_t)done * fb, r->pending, (size_t)n * fb);
        r->pending_frames -= n;
        memmove(r->pending, r->pending + (size_t)n * fb, (size_t)r->pending_frames * fb);
        done += n;
    }

    /* This period's output goes straight into dst; only what lies beyond it waits. */
    int32_t used = 0;
    while (used < have) {
        const int into_dst = done < want;
        unsigned char *out = into_dst ? dst + (size_t)done * fb : r->pending + (size_t)r->pending_frames * fb;
        const int32_t room = into_dst ? want - done : r->pending_capacity - r->pending_frames;
        int32_t u = 0;
        int32_t w = 0;
        if (zu_stream_process(r->stream, src + (size_t)used * fb, have - used, &u, out, room, &w) != ZU_STREAM_OK)
            break;
        if (u == 0 && w == 0)
            break;
        used += u;
        if (into_dst)
            done += w;
        else
            r->pending_frames += w;
    }
    r->dropped_frames += (uint64_t)(have - used);
    if (done < want) {
        memset(dst + (size_t)done * fb, 0, (size_t)(want - done) * fb);
        r->short_frames += (uint64_t)(want - done);
    }
}

static void zu_alsa_convert_s16(void *obj, int16_t *dst, unsigned int dst_frames, const int16_t *src,
                                unsigned int src_frames)
{
    convert_frames(obj, (unsigned char *)dst, dst_frames, (const unsigned char *)src, src_frames);
}

#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
/* The first frame of interleaved areas at an offset. */
static unsigned char *area_frame(const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset)
{
    return (unsigned char *)areas[0].addr + (areas[0].first + areas[0].step * offset) / 8;
}

static void zu_alsa_convert(void *obj, const snd_pcm_channel_area_t *dst_areas, snd_pcm_uframes_t dst_offset,
                            unsigned int dst_frames, const snd_pcm_channel_area_t *src_areas,
                            snd_pcm_uframes_t src_offset, unsigned int src_frames)
{
    convert_frames(obj, area_frame(dst_areas, dst_offset), dst_frames, area_frame(src_areas, src_offset),
                   src_frames);
}
#endif

/* Input frames that the given output frames stand for: whole periods exactly, rounded down within one. */
static snd_pcm_uframes_t zu_alsa_input_frames(void *obj, snd_pcm_uframes_t frames)
{
    const zu_alsa_rate *r = obj;
    if (r->out_period == 0)
        return frames;
    return scale_frames(frames, r->in_period, r->out_period, 0);
}

/*
 * Output frames that the given input frames give: ceil(frames * out / in),
 * what the engine has made available after them, so the partial period at
 * drain is committed to the last frame that the real input produced.
 */
static snd_pcm_uframes_t zu_alsa_output_frames(void *obj, snd_pcm_uframes_t frames)
{
    const zu_alsa_rate *r = obj;
    if (r->in_period == 0)
        return frames;
    return scale_frames(frames, r->out_period, r->in_period, 1);
}

static int zu_alsa_get_supported_rates(void *obj, unsigned int *rate_min, unsigned int *rate_max)
{
    (void)obj;
    *rate_min = ZU_ALSA_MIN_RATE;
    *rate_max = ZU_ALSA_MAX_RATE;
    return 0;
}

static const char *quality_name(int32_t quality)
{
    switch (quality) {
    case ZU_STREAM_QUALITY_LOW: return "low";
    case ZU_STREAM_QUALITY_MEDIUM: return "medium";
    case ZU_STREAM_QUALITY_HIGH: return "high";
    case ZU_STREAM_QUALITY_VERY_HIGH: return "very_high";
    default: return "exact";
    }
}

static void zu_alsa_dump(void *obj, snd_output_t *out)
{
    const zu_alsa_rate *r = obj;
    snd_output_printf(out, "Converter: zuresample, quality %s\n", quality_name(r->quality));
    if (r->stream == NULL)
        return;
    if (r->ran_quality != r->quality)
        snd_output_printf(out, "  the band-limited engine refused %d -> %d: running the %s quality\n", r->in_rate,
                          r->out_rate, quality_name(r->ran_quality));
    int64_t num = 0;
    int64_t den = 1;
    zu_stream_delay(r->stream, &num, &den, NULL);
    snd_output_printf(out, "  engine: %s\n", zu_stream_engine_name(r->stream));
    snd_output_printf(out, "  period: %u -> %u frames (stream rates %d -> %d)\n", r->in_period, r->out_period,
                      r->in_rate, r->out_rate);
    const long long hundredths = den > 0 ? (long long)(num * 100 / den) : 0;
    snd_output_printf(out, "  delay: %lld.%02lld output frames (%lld/%lld), lead: %d frames\n", hundredths / 100,
                      hundredths % 100, (long long)num, (long long)den, r->lead);
    snd_output_printf(out, "  short: %llu frames, dropped: %llu frames\n", (unsigned long long)r->short_frames,
                      (unsigned long long)r->dropped_frames);
}

#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
static int zu_alsa_get_supported_formats(void *obj, uint64_t *in_formats, uint64_t *out_formats,
                                         unsigned int *flags)
{
    (void)obj;
    /* What the stream takes; alsa-lib converts other formats to one of these. */
    *in_formats = (1ULL << SND_PCM_FORMAT_S16) | (1ULL << SND_PCM_FORMAT_S32) | (1ULL << SND_PCM_FORMAT_FLOAT);
    *out_formats = *in_formats;
    *flags = SND_PCM_RATE_FLAG_INTERLEAVED | SND_PCM_RATE_FLAG_SYNC_FORMATS;
    return 0;
}
#endif

static const snd_pcm_rate_ops_t zu_alsa_ops = {
    .close = zu_alsa_close,
    .init = zu_alsa_init,
    .free = zu_alsa_free,
    .reset = zu_alsa_reset,
    .adjust_pitch = zu_alsa_adjust_pitch,
#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
    .convert = zu_alsa_convert,
#else
    .convert_s16 = zu_alsa_convert_s16,
#endif
    .input_frames = zu_alsa_input_frames,
    .output_frames = zu_alsa_output_frames,
    .version = SND_PCM_RATE_PLUGIN_VERSION,
    .get_supported_rates = zu_alsa_get_supported_rates,
    .dump = zu_alsa_dump,
#if SND_PCM_RATE_PLUGIN_VERSION >= 0x010003
    .get_supported_formats = zu_alsa_get_supported_formats,
#endif
};

/*
 * alsa-lib offers its own protocol version first and, if refused, the
 * oldest; an older alsa-lib's ops record is a prefix of today's, so only that
 * much is written.
 */
static int open_converter(unsigned int version, void **objp, snd_pcm_rate_ops_t *ops, int32_t quality)
{
    if (version < ZU_ALSA_OPS_V1)
        return -EINVAL;
    zu_alsa_rate *r = calloc(1, sizeof(*r));
    if (r == NULL)
        return -ENOMEM;
    r->quality = quality;
    snd_pcm_rate_ops_t offered = zu_alsa_ops;
    if (version < SND_PCM_RATE_PLUGIN_VERSION) {
        /* Formats are this protocol's: older ones hand S16 to convert_s16 alone. */
        offered.convert = NULL;
        offered.convert_s16 = zu_alsa_convert_s16;
    }
    if (version == ZU_ALSA_OPS_V1) {
        memcpy(ops, &offered, sizeof(snd_pcm_rate_old_ops_t));
    } else if (version < SND_PCM_RATE_PLUGIN_VERSION) {
        offered.version = ZU_ALSA_OPS_V2;
        memcpy(ops, &offered, sizeof(snd_pcm_rate_v2_ops_t));
    } else {
        *ops = offered;
    }
    *objp = r;
    return 0;
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample)(unsigned int version, void **objp,
                                                         snd_pcm_rate_ops_t *ops)
{
    return open_converter(version, objp, ops, ZU_STREAM_QUALITY_HIGH);
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample_low)(unsigned int version, void **objp,
                                                             snd_pcm_rate_ops_t *ops)
{
    return open_converter(version, objp, ops, ZU_STREAM_QUALITY_LOW);
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample_medium)(unsigned int version, void **objp,
                                                                snd_pcm_rate_ops_t *ops)
{
    return open_converter(version, objp, ops, ZU_STREAM_QUALITY_MEDIUM);
}

ZU_ALSA_EXPORT int SND_PCM_RATE_PLUGIN_ENTRY(zuresample_very_high)(unsigned int version, void **objp,
                                                                   snd_pcm_rate_ops_t *ops)
{
    return open_converter(version, objp, ops, ZU_STREAM_QUALITY_VERY_HIGH);
}
