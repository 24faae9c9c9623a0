/*
 * zuresample element: negotiation, buffers and time over one zu_stream.
 *
 * Equal rates pass buffers through untouched (no stream exists then).  A new
 * rate pair with the same format and channels goes to zu_stream_set_rates and
 * the stream goes on; anything else drains the old stream downstream, under
 * the old caps, and makes a new one.
 */
#include "gstzuresample.h"

#include <string.h>

#include "sample_edge.h"
#include "zu_limits.h"

/* Data goes from transform_caps and fixate_caps, which settle the formats, to set_caps, which
   makes, retunes or drops the stream, and then to transform, which runs each buffer through it.
   Buffers the stream cannot read directly pass through the staging buffers on the way in and out.
   Output times are not copied from the input: start_run takes a base from the first buffer of a
   run, and stamp_output counts frames from there. Discontinuities, gaps, new segments and end of
   stream all go through drain_and_reset, which sends the tail and sets need_resync, so the next
   buffer begins a new run. Quality, engine name and latency are shared with other threads under
   the object lock. */
GST_DEBUG_CATEGORY_STATIC(zuresample_debug);
#define GST_CAT_DEFAULT zuresample_debug

/* What the stream layer serves at any quality (the caps per quality are
 * narrower: see quality_limits). */
#define ZU_GST_MIN_RATE     1
#define ZU_GST_MAX_RATE     MAX(ZU_LINEAR_MAX_RATE, ZU_BANDLIMITED_MAX_RATE)
#define ZU_GST_MAX_CHANNELS MAX(ZU_LINEAR_MAX_CHANNELS, ZU_BANDLIMITED_MAX_CHANNELS)

/* A timestamp this far from where the run puts it is a discontinuity even
 * without the DISCONT flag (the audio sinks' default alignment threshold). */
#define ZU_GST_RESYNC_THRESHOLD (40 * GST_MSECOND)

/* Frames per buffer of the drained tail. */
#define ZU_GST_DRAIN_FRAMES 4096

/* The template caps, made at class init from the limits. */
static GstCaps *template_caps(void)
{
    /* The caller owns the returned caps. The limits are formatted into the text here because they
       are compile-time macros, some of them MAX expressions, that cannot be pasted into a string
       literal. */
    gchar *text = g_strdup_printf("audio/x-raw, format = (string) " ZU_GST_FORMATS
                                  ", rate = (int) [ %d, %d ], channels = (int) [ 1, %d ], "
                                  "layout = (string) { interleaved, non-interleaved }",
                                  ZU_GST_MIN_RATE, ZU_GST_MAX_RATE, ZU_GST_MAX_CHANNELS);
    GstCaps *caps = gst_caps_from_string(text);
    g_free(text);
    return caps;
}

/* GObject property ids start at 1, so PROP_0 only takes up the zero and is never installed. */
enum { PROP_0, PROP_QUALITY, PROP_ENGINE };

/* Decided once, at class init. */
static gint quality_default = ZU_STREAM_QUALITY_EXACT;

G_DEFINE_TYPE(GstZuResample, gst_zuresample, GST_TYPE_BASE_TRANSFORM)

GType gst_zuresample_quality_get_type(void)
{
    /* The table must stay static: g_enum_register_static keeps a pointer to it rather than a copy.
       The last entry, with null names, ends the table. */
    static const GEnumValue values[] = {
        {ZU_STREAM_QUALITY_EXACT, "The library's fixed engines, bit for bit", "exact"},
        {ZU_STREAM_QUALITY_LOW, "Band-limited, low", "low"},
        {ZU_STREAM_QUALITY_MEDIUM, "Band-limited, medium", "medium"},
        {ZU_STREAM_QUALITY_HIGH, "Band-limited, high", "high"},
        {ZU_STREAM_QUALITY_VERY_HIGH, "Band-limited, very high", "very-high"},
        {0, NULL, NULL},
    };
    static gsize type = 0;
    /* The once guard lets several threads ask for the type at the same time; one registers it and
       the others wait for the result. A second registration under the same name would fail. */
    if (g_once_init_enter(&type)) {
        g_once_init_leave(&type, g_enum_register_static("GstZuResampleQuality", values));
    }
    return (GType)type;
}

/* High where this build's stream layer can make a high-quality stream,
 * else exact: the default follows the library it is linked with. */
static gint default_quality(void)
{
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = 44100;
    config.out_rate = 48000;
    config.channels = 2;
    config.mode = ZU_STREAM_ALIGNED;
    config.quality = ZU_STREAM_QUALITY_HIGH;
    /* Whether the quality is available is found by making a stream and freeing it at once. An
       ordinary stereo 44100 to 48000 conversion is used, so a refusal speaks about the build
       rather than about unusual rates or channel counts. */
    zu_stream *probe = zu_stream_create(&config, NULL);
    if (probe == NULL) {
        return ZU_STREAM_QUALITY_EXACT;
    }
    zu_stream_free(probe);
    return ZU_STREAM_QUALITY_HIGH;
}

/* The rates and channels a quality serves, as caps to intersect with. */
static GstCaps *quality_limits(gint quality)
{
    const gboolean exact = quality == ZU_STREAM_QUALITY_EXACT;
    /* The caps name no format or layout, so intersecting with them narrows rate and channels
       alone. The caller owns the result. */
    return gst_caps_new_simple("audio/x-raw", "rate", GST_TYPE_INT_RANGE, exact ? 1 : ZU_BANDLIMITED_MIN_RATE,
                               exact ? ZU_LINEAR_MAX_RATE : ZU_BANDLIMITED_MAX_RATE, "channels",
                               GST_TYPE_INT_RANGE, 1, exact ? ZU_LINEAR_MAX_CHANNELS : ZU_BANDLIMITED_MAX_CHANNELS,
                               NULL);
}

static gint get_quality(GstZuResample *self)
{
    /* The property can be set from an application thread while the streaming thread negotiates, so
       the value is copied out under the lock and used after it is released. */
    GST_OBJECT_LOCK(self);
    gint quality = self->quality;
    GST_OBJECT_UNLOCK(self);
    return quality;
}

static void set_engine_name(GstZuResample *self, const gchar *name)
{
    GST_OBJECT_LOCK(self);
    /* g_strcmp0 accepts null on either side, which matters because the name is null before the
       first caps and again after stop. */
    gboolean changed = g_strcmp0(self->engine, name) != 0;
    if (changed) {
        g_free(self->engine);
        self->engine = g_strdup(name);
    }
    GST_OBJECT_UNLOCK(self);
    /* The notification is sent after the lock is released. A handler that reads the engine
       property ends up in get_property, which takes the same non-recursive lock and would
       deadlock. */
    if (changed) {
        g_object_notify(G_OBJECT(self), "engine");
    }
}

/* Caps fields this element reads: a zu_stream format and the frame layout. */
typedef struct {
    GstAudioInfo info;
    gint format; /* ZU_STREAM_* */
    gint rate;
    gint channels;
    /* Bytes per frame over all channels, for planar audio too: S16 stereo gives 4 in either
       layout. */
    gint bpf;
} AudioCaps;

static gboolean parse_caps(GstCaps *caps, AudioCaps *out)
{
    /* Caps that are not fixed are refused first, since an audio info describes one exact format.
       On failure the contents of out must not be used, as they may be only partly filled. */
    if (caps == NULL || !gst_caps_is_fixed(caps) || !gst_audio_info_from_caps(&out->info, caps)) {
        return FALSE;
    }
    out->format = zu_gst_stream_format(GST_AUDIO_INFO_FORMAT(&out->info));
    out->rate = GST_AUDIO_INFO_RATE(&out->info);
    out->channels = GST_AUDIO_INFO_CHANNELS(&out->info);
    out->bpf = GST_AUDIO_INFO_BPF(&out->info);
    return out->format >= 0 && out->channels >= 1 && out->bpf > 0;
}

/* Room for `frames` frames in the staging buffers, in and out. */
static void stage_room(GstZuResample *self, gint frames)
{
    /* The staging buffers only grow, and their size is remembered in frames, not bytes. A change
       of format or channel count must therefore go through free_stage, which zeroes stage_frames;
       otherwise a buffer sized for S16 stereo would pass as large enough for a wider frame. Direct
       streams work on the mapped buffers and need no staging. */
    if (self->direct || frames <= self->stage_frames) {
        return;
    }
    const gsize stream_bytes = (gsize)frames * (gsize)self->channels * (gsize)zu_gst_stream_width(self->format);
    self->stage_in = g_realloc(self->stage_in, stream_bytes);
    self->stage_out = g_realloc(self->stage_out, stream_bytes);
    self->scratch = g_realloc(self->scratch, zu_gst_scratch_bytes(&self->info, frames));
    self->stage_frames = frames;
}

static void free_stage(GstZuResample *self)
{
    g_clear_pointer(&self->stage_in, g_free);
    g_clear_pointer(&self->stage_out, g_free);
    g_clear_pointer(&self->scratch, g_free);
    self->stage_frames = 0;
}

/* An output buffer of `written` frames; a planar one gets its meta. */
static void set_output_frames(GstZuResample *self, GstBuffer *buffer, gint written)
{
    /* The size is set before the meta is added, because GStreamer checks the plane offsets against
       the buffer's size. */
    gst_buffer_set_size(buffer, (gssize)written * self->bpf);
    if (GST_AUDIO_INFO_LAYOUT(&self->info) == GST_AUDIO_LAYOUT_NON_INTERLEAVED) {
        GstAudioMeta *meta = gst_buffer_get_audio_meta(buffer);
        /* A meta already on the buffer would describe some other frame count or plane layout, so
           it is replaced. With null offsets GStreamer lays the planes one after another, each
           exactly as long as the written frames. */
        if (meta != NULL) {
            gst_buffer_remove_meta(buffer, (GstMeta *)meta);
        }
        gst_buffer_add_audio_meta(buffer, &self->info, (gsize)written, NULL);
    }
}

/* The stream's delay as a time at the output rate, rounded up. */
static GstClockTime stream_latency(GstZuResample *self)
{
    int64_t num = 0;
    int64_t den = 1;
    /* The delay is a fraction of output frames, num / den. No stream, a failed call and a zero
       delay all count as no latency, which also covers passthrough. */
    if (self->stream == NULL || zu_stream_delay(self->stream, &num, &den, NULL) != ZU_STREAM_OK || num <= 0) {
        return 0;
    }
    /* The division is done in two steps, by den and then by the rate, each rounded up so that the
       latency is never reported too short. A delay of 32/1 frames at 48000 Hz gives 32000000000,
       then 666666.67, reported as 666667 ns. */
    guint64 frame_ns = gst_util_uint64_scale_ceil((guint64)num, GST_SECOND, (guint64)den);
    return gst_util_uint64_scale_int_ceil(frame_ns, 1, self->out_rate);
}

/* Posted when it changes; the latency query reads it, not the stream, which
 * belongs to the streaming thread. */
static void update_latency(GstZuResample *self)
{
    /* The stream is read before the lock is taken, which is fine because this runs on the
       streaming thread that owns it. The message is posted after unlocking, since posting takes
       the element's object lock itself. */
    GstClockTime latency = stream_latency(self);
    GST_OBJECT_LOCK(self);
    gboolean changed = latency != self->latency;
    self->latency = latency;
    GST_OBJECT_UNLOCK(self);
    if (changed) {
        gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
    }
}

/* Stamps an output buffer of frames frames as the next of the run. */
static void stamp_output(GstZuResample *self, GstBuffer *buffer, guint64 frames)
{
    /* Both ends are computed from the base and the duration is their difference, so rounding never
       adds up and each buffer ends exactly where the next one starts. At 48000 Hz from base 0,
       three buffers of 1000 frames end at 20833333, 41666667 and 62500000 ns, with durations of
       20833333, 20833334 and 20833333. */
    guint64 first = self->out_frames;
    guint64 end = first + frames;
    if (GST_CLOCK_TIME_IS_VALID(self->out_base)) {
        GstClockTime t0 = self->out_base + gst_util_uint64_scale_int_round(first, GST_SECOND, self->out_rate);
        GstClockTime t1 = self->out_base + gst_util_uint64_scale_int_round(end, GST_SECOND, self->out_rate);
        GST_BUFFER_PTS(buffer) = t0;
        GST_BUFFER_DURATION(buffer) = t1 - t0;
    } else {
        GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    }
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_OFFSET(buffer) = self->offset_base + first;
    GST_BUFFER_OFFSET_END(buffer) = self->offset_base + end;
    /* The flag goes on the first stamped buffer of a run and is cleared on the others, so a flag
       already present on the buffer does not reach downstream by accident. */
    if (self->need_discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        self->need_discont = FALSE;
    } else {
        GST_BUFFER_FLAG_UNSET(buffer, GST_BUFFER_FLAG_DISCONT);
    }
    self->out_frames = end;
}

/* Pushes the stream's tail downstream and resets the stream; the next input
 * starts a new run.  Nothing to push when nothing went in. */
static GstFlowReturn drain_and_reset(GstZuResample *self)
{
    GstFlowReturn flow = GST_FLOW_OK;
    if (self->stream == NULL) {
        return flow;
    }
    /* The stamps continue the old run here: out_base, out_frames, out_rate and bpf must still be
       the old ones. That is why set_caps drains before it stores new values, and transform drains
       before start_run clears the counters. */
    while (self->fed && flow == GST_FLOW_OK) {
        GstBuffer *buffer = gst_buffer_new_allocate(NULL, (gsize)ZU_GST_DRAIN_FRAMES * self->bpf, NULL);
        GstMapInfo map;
        if (buffer == NULL || !gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            if (buffer != NULL) {
                gst_buffer_unref(buffer);
            }
            flow = GST_FLOW_ERROR;
            break;
        }
        int32_t written = 0;
        stage_room(self, ZU_GST_DRAIN_FRAMES);
        int32_t r = zu_stream_drain(self->stream, self->direct ? map.data : self->stage_out, ZU_GST_DRAIN_FRAMES,
                                    &written);
        if (r != ZU_STREAM_OK) {
            GST_WARNING_OBJECT(self, "drain: %s", zu_stream_strerror(r));
            written = 0;
        }
        if (written > 0 && !self->direct) {
            zu_gst_from_stream(&self->info, self->stage_out, written, map.data, self->scratch);
        }
        gst_buffer_unmap(buffer, &map);
        /* A short block means the tail has ended, so the loop stops after this push. A tail of
           5000 frames goes out as 4096 and then 904; one of exactly 4096 needs a second round,
           which writes nothing and releases its buffer. */
        if (written < ZU_GST_DRAIN_FRAMES) {
            self->fed = FALSE;
        }
        if (written <= 0) {
            gst_buffer_unref(buffer);
            break;
        }
        set_output_frames(self, buffer, written);
        stamp_output(self, buffer, (guint64)written);
        GST_LOG_OBJECT(self, "pushing %d drained frames", written);
        flow = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buffer);
    }
    /* This part runs even when a push failed or the pads were flushing: what is left of the tail
       is discarded, and the stream is ready for a new run either way. */
    self->fed = FALSE;
    zu_stream_reset(self->stream);
    self->need_resync = TRUE;
    return flow;
}

static void free_stream(GstZuResample *self)
{
    /* The staging buffers go with the stream because their size depends on its format and
       channels. The tail is lost here, so callers that want it must call drain_and_reset first. */
    zu_stream_free(self->stream);
    self->stream = NULL;
    free_stage(self);
}

/* Same rate first, then the full range: passthrough wins where both sides
 * allow it.  A rate already given as a range states no preference. */
static GstCaps *gst_zuresample_transform_caps(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                                              GstCaps *filter)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    (void)direction;
    /* The caps say what the quality serves (in both directions), so that
     * 12 channels at exact fail at negotiation with caps that show the limit. */
    GstCaps *limits = quality_limits(get_quality(self));
    /* ANY caps hold no structures, and intersecting them with the limits would leave structures
       without format or layout, so the template stands in for them. Both branches give a reference
       that is released below. */
    GstCaps *own = gst_caps_is_any(caps) ? template_caps() : gst_caps_ref(caps);
    GstCaps *served = gst_caps_intersect_full(own, limits, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(own);
    GstCaps *res = gst_caps_new_empty();
    guint n = gst_caps_get_size(served);
    for (guint i = 0; i < n; i++) {
        GstStructure *s = gst_structure_copy(gst_caps_get_structure(served, i));
        GstCapsFeatures *f = gst_caps_get_features(served, i);
        const GValue *rate = gst_structure_get_value(s, "rate");
        /* A fixed rate, or a list of rates, is offered first as it stands. For 44100 the result
           lists 44100 and then the whole range, so a peer that accepts 44100 gets passthrough. The
           structure is copied because merging takes ownership and s is still needed for the range
           entry. */
        if (rate != NULL && !GST_VALUE_HOLDS_INT_RANGE(rate)) {
            res = gst_caps_merge_structure_full(res, gst_structure_copy(s), f ? gst_caps_features_copy(f) : NULL);
        }
        gst_structure_set(s, "rate", GST_TYPE_INT_RANGE, ZU_GST_MIN_RATE, ZU_GST_MAX_RATE, NULL);
        res = gst_caps_merge_structure_full(res, s, f ? gst_caps_features_copy(f) : NULL);
    }
    gst_caps_unref(served);
    /* The limits are applied a second time because the loop widened the rate to the element's full
       range, which can exceed what the current quality serves. With res as the first operand, the
       same-rate entries stay ahead of the ranges. */
    GstCaps *limited = gst_caps_intersect_full(res, limits, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(limits);
    gst_caps_unref(res);
    res = limited;

    if (filter != NULL) {
        /* The filter comes first in the intersection, so the order of the caller's preferences
           decides the order of the result. */
        GstCaps *filtered = gst_caps_intersect_full(filter, res, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(res);
        res = filtered;
    }
    GST_DEBUG_OBJECT(self, "transformed %" GST_PTR_FORMAT " into %" GST_PTR_FORMAT, caps, res);
    return res;
}

/* The first structure the other side allows, at the rate nearest this side's. */
static GstCaps *gst_zuresample_fixate_caps(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                                           GstCaps *othercaps)
{
    (void)trans;
    (void)direction;
    /* Truncating leaves the first structure, which transform_caps arranged to be the preferred
       one. Both calls consume the reference they are given, so the old pointer must not be used
       afterwards. */
    othercaps = gst_caps_make_writable(gst_caps_truncate(othercaps));
    gint rate;
    if (gst_caps_get_size(othercaps) > 0 &&
        gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate)) {
        /* For 44100 on this side, a peer range that contains 44100 gives 44100, while a peer list
           of 8000 and 48000 gives 48000. The remaining open fields are settled by the general
           fixation below. */
        gst_structure_fixate_field_nearest_int(gst_caps_get_structure(othercaps, 0), "rate", rate);
    }
    return gst_caps_fixate(othercaps);
}

static gboolean make_stream(GstZuResample *self, const AudioCaps *in, gint out_rate)
{
    zu_stream_config config;
    zu_stream_config_init(&config);
    config.in_rate = in->rate;
    config.out_rate = out_rate;
    config.channels = in->channels;
    config.format = in->format;
    config.mode = ZU_STREAM_ALIGNED;
    config.quality = get_quality(self);
    int32_t error = ZU_STREAM_OK;
    zu_stream *stream = zu_stream_create(&config, &error);
    /* On failure self is left as it was. The caller must have freed any earlier stream before this
       call, since the pointer is simply overwritten on success. */
    if (stream == NULL) {
        GST_WARNING_OBJECT(self, "no stream for %d -> %d Hz, %d channels, quality %d: %s", in->rate, out_rate,
                           in->channels, config.quality, zu_stream_strerror(error));
        return FALSE;
    }
    self->stream = stream;
    self->format = in->format;
    self->channels = in->channels;
    self->fed = FALSE;
    self->need_resync = TRUE;
    return TRUE;
}

/* Moves a side's base to where the run stands now when its rate changes,
 * so stamps go on across the change (an unchanged side keeps counting). */
static void rebase_run(GstZuResample *self, gint in_rate, gint out_rate)
{
    /* This must run while self still holds the old rates, because the frames counted so far were
       counted at those. After 88200 input frames at 44100 Hz the base moves on by 2 s and the
       count restarts; left in place, the same count read at 48000 Hz would stand for 1.8375 s. */
    if (in_rate != self->in_rate) {
        if (GST_CLOCK_TIME_IS_VALID(self->in_base)) {
            self->in_base += gst_util_uint64_scale_int_round(self->in_frames, GST_SECOND, self->in_rate);
        }
        self->in_frames = 0;
    }
    if (out_rate != self->out_rate) {
        if (GST_CLOCK_TIME_IS_VALID(self->out_base)) {
            self->out_base += gst_util_uint64_scale_int_round(self->out_frames, GST_SECOND, self->out_rate);
        }
        /* Buffer offsets count output frames, so the frames already sent move into the offset base
           before the counter is cleared and the offsets go on without a jump. */
        self->offset_base += self->out_frames;
        self->out_frames = 0;
    }
}

static gboolean gst_zuresample_set_caps(GstBaseTransform *trans, GstCaps *incaps, GstCaps *outcaps)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    AudioCaps in;
    AudioCaps out;
    if (!parse_caps(incaps, &in) || !parse_caps(outcaps, &out) ||
        GST_AUDIO_INFO_FORMAT(&in.info) != GST_AUDIO_INFO_FORMAT(&out.info) ||
        GST_AUDIO_INFO_LAYOUT(&in.info) != GST_AUDIO_INFO_LAYOUT(&out.info) || in.channels != out.channels) {
        GST_WARNING_OBJECT(self, "cannot convert %" GST_PTR_FORMAT " to %" GST_PTR_FORMAT, incaps, outcaps);
        return FALSE;
    }
    /* The GStreamer format and layout are compared as well as the stream format, because staging
       goes by self->info and self->direct, and those are renewed only together with a new stream. */
    gboolean same_layout = self->stream != NULL && in.format == self->format && in.channels == self->channels &&
                           GST_AUDIO_INFO_FORMAT(&in.info) == GST_AUDIO_INFO_FORMAT(&self->info) &&
                           GST_AUDIO_INFO_LAYOUT(&in.info) == GST_AUDIO_INFO_LAYOUT(&self->info);

    if (in.rate == out.rate) {
        /* Whatever the stream still holds goes out under the old caps. */
        drain_and_reset(self);
        free_stream(self);
        set_engine_name(self, "passthrough");
    } else {
        /* With the same layout and unchanged rates the stream is kept as it is, with its history
           and its run. Only a refused rate change or a different layout clears this. */
        gboolean going_on = same_layout;
        if (same_layout && (in.rate != self->in_rate || out.rate != self->out_rate)) {
            int32_t r = zu_stream_set_rates(self->stream, in.rate, out.rate);
            if (r == ZU_STREAM_OK) {
                rebase_run(self, in.rate, out.rate);
            } else {
                /* A stream that cannot change its rates ends here, tail
                 * and all, and a new one begins. */
                GST_INFO_OBJECT(self, "no rate change to %d -> %d Hz (%s): a new stream", in.rate, out.rate,
                                zu_stream_strerror(r));
                going_on = FALSE;
            }
        }
        if (!going_on) {
            if (self->stream != NULL) {
                drain_and_reset(self);
                free_stream(self);
            }
            if (!make_stream(self, &in, out.rate)) {
                return FALSE;
            }
            self->info = in.info;
            self->direct = zu_gst_is_direct(&in.info);
        }
    }
    /* The new values are stored last: draining and rebase_run above work with the old ones, while
       update_latency below divides by the new output rate. */
    self->in_rate = in.rate;
    self->out_rate = out.rate;
    self->bpf = in.bpf;
    if (self->stream != NULL) {
        set_engine_name(self, zu_stream_engine_name(self->stream));
    }
    GST_INFO_OBJECT(self, "%d -> %d Hz, %d channels: %s", in.rate, out.rate, in.channels,
                    self->stream ? zu_stream_engine_name(self->stream) : "passthrough");
    update_latency(self);
    return TRUE;
}

static gboolean gst_zuresample_transform_size(GstBaseTransform *trans, GstPadDirection direction, GstCaps *caps,
                                              gsize size, GstCaps *othercaps, gsize *othersize)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    AudioCaps a;
    AudioCaps b;
    if (!parse_caps(caps, &a) || !parse_caps(othercaps, &b) || size % a.bpf != 0) {
        return FALSE;
    }
    guint64 frames = size / a.bpf;
    /* From the sink side the answer is the upper bound for the output buffer, and transform later
       trims the buffer to what was written. The frame count must fit the stream's 32-bit counts. */
    if (direction == GST_PAD_SINK) {
        if (self->stream == NULL || frames > G_MAXINT32) {
            return FALSE;
        }
        /* 0 is a real bound: input that only fills the filter's look-ahead. */
        int32_t bound = zu_stream_max_output(self->stream, (int32_t)frames);
        *othersize = (gsize)bound * b.bpf;
    } else {
        /* Input for a given output: the ratio, rounded up. */
        *othersize = gst_util_uint64_scale_int_ceil(frames, b.rate, a.rate) * b.bpf;
    }
    return TRUE;
}

/* DISCONT, or a timestamp away from where the run puts it. */
static gboolean is_discont(GstZuResample *self, GstBuffer *inbuf)
{
    /* The flag alone is enough, even when the timestamp fits. Without the flag, a missing
       timestamp on the buffer or on the run's start leaves nothing to compare, and the run goes
       on. */
    if (GST_BUFFER_IS_DISCONT(inbuf)) {
        return TRUE;
    }
    GstClockTime ts = GST_BUFFER_PTS(inbuf);
    if (!GST_CLOCK_TIME_IS_VALID(ts) || !GST_CLOCK_TIME_IS_VALID(self->in_base)) {
        return FALSE;
    }
    GstClockTime expected = self->in_base +
                            gst_util_uint64_scale_int_round(self->in_frames, GST_SECOND, self->in_rate);
    /* The difference is signed, so jumps back count as well as jumps ahead. With base 0 and 44100
       frames taken at 44100 Hz, 1 s is expected: a stamp of 1.03 s is absorbed and the run keeps
       its own count, while 1.05 s or 0.95 s starts a new run. */
    GstClockTimeDiff diff = GST_CLOCK_DIFF(expected, ts);
    return diff > (GstClockTimeDiff)ZU_GST_RESYNC_THRESHOLD || diff < -(GstClockTimeDiff)ZU_GST_RESYNC_THRESHOLD;
}

static void start_run(GstZuResample *self, GstBuffer *inbuf)
{
    GstClockTime ts = GST_BUFFER_PTS(inbuf);
    self->in_base = ts;
    self->out_base = ts;
    /* The offset base is the start time counted in output frames: a first stamp of 0.5 s at 48000
       Hz gives 24000. Without a timestamp the offsets count from 0 and the output buffers carry no
       times. */
    self->offset_base = GST_CLOCK_TIME_IS_VALID(ts)
                            ? gst_util_uint64_scale_int_round(ts, self->out_rate, GST_SECOND)
                            : 0;
    self->in_frames = 0;
    self->out_frames = 0;
    self->need_resync = FALSE;
    self->need_discont = TRUE;
}

static GstFlowReturn gst_zuresample_transform(GstBaseTransform *trans, GstBuffer *inbuf, GstBuffer *outbuf)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    if (self->stream == NULL) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (NULL), ("no stream: caps not set"));
        return GST_FLOW_NOT_NEGOTIATED;
    }
    /* When need_resync is already set there is no run to break and the stream has already been
       reset, so the check is skipped. Otherwise the drain sets need_resync, which makes the next
       test start the new run with this buffer. */
    if (!self->need_resync && is_discont(self, inbuf)) {
        GST_DEBUG_OBJECT(self, "discontinuity at %" GST_TIME_FORMAT ": draining",
                         GST_TIME_ARGS(GST_BUFFER_PTS(inbuf)));
        GstFlowReturn flow = drain_and_reset(self);
        if (flow != GST_FLOW_OK) {
            return flow;
        }
    }
    if (self->need_resync) {
        start_run(self, inbuf);
    }

    GstMapInfo in;
    GstMapInfo out;
    if (!gst_buffer_map(inbuf, &in, GST_MAP_READ)) {
        return GST_FLOW_ERROR;
    }
    if (!gst_buffer_map(outbuf, &out, GST_MAP_WRITE)) {
        gst_buffer_unmap(inbuf, &in);
        return GST_FLOW_ERROR;
    }
    /* A planar buffer says where its planes are; without a meta they lie one after another. */
    const GstAudioMeta *meta = gst_buffer_get_audio_meta(inbuf);
    const gboolean planar = GST_AUDIO_INFO_LAYOUT(&self->info) == GST_AUDIO_LAYOUT_NON_INTERLEAVED;
    /* For a planar buffer with a meta, the meta's sample count is used, because planes may have
       padding between them and the byte size would then give too many frames. */
    gsize frames = planar && meta != NULL ? meta->samples : in.size / self->bpf;
    /* A meta with another channel count, or without plane offsets, cannot be matched to the
       negotiated layout. The buffer then counts as zero frames: nothing is read from it and the
       run does not advance. */
    if (planar && meta != NULL && (meta->info.channels != self->channels || meta->offsets == NULL)) {
        frames = 0;
    }
    int32_t in_frames = (int32_t)MIN(frames, (gsize)G_MAXINT32);
    /* The capacity comes from the allocated size, which can be larger than the size asked for.
       Staging must hold the larger of input and output, since both staging buffers share one frame
       count. */
    int32_t capacity = (int32_t)MIN(out.maxsize / self->bpf, (gsize)G_MAXINT32);
    stage_room(self, MAX(in_frames, capacity));
    if (!self->direct) {
        zu_gst_to_stream(&self->info, in.data, planar && meta != NULL ? meta->offsets : NULL, in_frames,
                         self->stage_in, self->scratch);
    }
    int32_t used = 0;
    int32_t written = 0;
    int32_t r = zu_stream_process(self->stream, self->direct ? in.data : self->stage_in, in_frames, &used,
                                  self->direct ? out.data : self->stage_out, capacity, &written);
    if (r == ZU_STREAM_OK && !self->direct && written > 0) {
        zu_gst_from_stream(&self->info, self->stage_out, written, out.data, self->scratch);
    }
    gst_buffer_unmap(outbuf, &out);
    gst_buffer_unmap(inbuf, &in);
    /* Input left over is an error as well, because there is nowhere to keep it for the next call:
       the whole input has to fit the output bound that transform_size gave. */
    if (r != ZU_STREAM_OK || used != in_frames) {
        GST_ELEMENT_ERROR(
            self, STREAM, FAILED, (NULL),
            ("conversion failed (%s), %d of %d frames taken", zu_stream_strerror(r), used, in_frames));
        return GST_FLOW_ERROR;
    }
    self->in_frames += (guint64)in_frames;
    /* Set even when no output came, because the stream may now hold frames that a later drain has
       to push. */
    self->fed = self->fed || in_frames > 0;
    /* This runs for zero frames too: the empty size is how generate_output recognises a buffer to
       withhold. Such a buffer is not stamped, so a pending DISCONT mark waits for the first buffer
       that is really sent. */
    set_output_frames(self, outbuf, written);
    if (written > 0) {
        stamp_output(self, outbuf, (guint64)written);
    }
    return GST_FLOW_OK;
}

/* An input that gave no output yet (the filter's look-ahead, a frame held)
 * sends nothing on.  Not through GST_BASE_TRANSFORM_FLOW_DROPPED: that marks
 * the next buffer DISCONT, and the stream has none. */
static GstFlowReturn gst_zuresample_generate_output(GstBaseTransform *trans, GstBuffer **outbuf)
{
    GstFlowReturn flow = GST_BASE_TRANSFORM_CLASS(gst_zuresample_parent_class)->generate_output(trans, outbuf);
    /* Passthrough is excluded because an empty buffer there is the upstream's own and goes on
       untouched. Setting the output to null with an OK flow tells the base class that this input
       gave nothing. */
    if (flow == GST_FLOW_OK && *outbuf != NULL && !gst_base_transform_is_passthrough(trans) &&
        gst_buffer_get_size(*outbuf) == 0) {
        gst_buffer_unref(*outbuf);
        *outbuf = NULL;
    }
    return flow;
}

static gboolean gst_zuresample_sink_event(GstBaseTransform *trans, GstEvent *event)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_FLUSH_STOP:
        /* A flush throws away what is in flight, so the tail is discarded here instead of being
           pushed. */
        if (self->stream != NULL) {
            zu_stream_reset(self->stream);
        }
        self->fed = FALSE;
        self->need_resync = TRUE;
        break;
    case GST_EVENT_EOS: drain_and_reset(self); break;
    case GST_EVENT_GAP:
        /* The tail goes out before the gap that follows it. */
        drain_and_reset(self);
        break;
    case GST_EVENT_SEGMENT: {
        /* The tail belongs to the old segment; a segment sent again
         * unchanged (with new caps, say) is no new segment.  The position
         * is where the stream has got to, not part of the segment. */
        GstSegment segment;
        gst_event_copy_segment(event, &segment);
        segment.position = trans->segment.position;
        /* The comparison needs the old segment, which the base class replaces when it handles the
           event below. For the same reason the drain comes before the chain-up: the tail must
           reach downstream ahead of the event. */
        if (!gst_segment_is_equal(&segment, &trans->segment)) {
            GST_DEBUG_OBJECT(self, "new segment %" GST_SEGMENT_FORMAT ": draining", &segment);
            drain_and_reset(self);
        }
        break;
    }
    default: break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_zuresample_parent_class)->sink_event(trans, event);
}

static gboolean gst_zuresample_src_query(GstBaseTransform *trans, GstPadDirection direction, GstQuery *query)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    /* Only a latency query from downstream is answered here; everything else goes to the base
       class. */
    if (direction != GST_PAD_SRC || GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) {
        return GST_BASE_TRANSFORM_CLASS(gst_zuresample_parent_class)->query(trans, direction, query);
    }
    GstPad *peer = gst_pad_get_peer(GST_BASE_TRANSFORM_SINK_PAD(trans));
    if (peer == NULL) {
        return FALSE;
    }
    gboolean ok = gst_pad_query(peer, query);
    gst_object_unref(peer);
    if (ok) {
        gboolean live;
        GstClockTime min;
        GstClockTime max;
        gst_query_parse_latency(query, &live, &min, &max);
        GST_OBJECT_LOCK(self);
        GstClockTime own = self->latency;
        GST_OBJECT_UNLOCK(self);
        min += own;
        /* An invalid maximum means there is no upper limit. It is the largest 64-bit value, so
           adding to it would wrap round to a tiny maximum. */
        if (GST_CLOCK_TIME_IS_VALID(max)) {
            max += own;
        }
        GST_DEBUG_OBJECT(self, "latency: own %" GST_TIME_FORMAT ", min %" GST_TIME_FORMAT, GST_TIME_ARGS(own),
                         GST_TIME_ARGS(min));
        gst_query_set_latency(query, live, min, max);
    }
    return ok;
}

/* A buffer's output is as long as the stream makes it, which a downstream
 * pool's fixed size need not hold: the output comes from the allocator,
 * sized for each buffer, never from a pool. */
static gboolean gst_zuresample_decide_allocation(GstBaseTransform *trans, GstQuery *query)
{
    while (gst_query_get_n_allocation_pools(query) > 0) {
        /* Removing a pool moves the later ones down, so index 0 is the right one each time. */
        gst_query_remove_nth_allocation_pool(query, 0);
    }
    return GST_BASE_TRANSFORM_CLASS(gst_zuresample_parent_class)->decide_allocation(trans, query);
}

static gboolean gst_zuresample_stop(GstBaseTransform *trans)
{
    GstZuResample *self = GST_ZURESAMPLE(trans);
    /* No drain takes place here, so frames still held in the stream are dropped. The latency is
       then cleared directly under the lock, without the message that update_latency would post. */
    free_stream(self);
    self->in_rate = 0;
    self->out_rate = 0;
    GST_OBJECT_LOCK(self);
    self->latency = 0;
    GST_OBJECT_UNLOCK(self);
    self->fed = FALSE;
    self->need_resync = TRUE;
    set_engine_name(self, NULL);
    return TRUE;
}

static void gst_zuresample_set_property(GObject *object, guint prop_id, const GValue *value, GParamSpec *pspec)
{
    GstZuResample *self = GST_ZURESAMPLE(object);
    switch (prop_id) {
    case PROP_QUALITY:
        GST_OBJECT_LOCK(self);
        self->quality = g_value_get_enum(value);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
}

static void gst_zuresample_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec)
{
    GstZuResample *self = GST_ZURESAMPLE(object);
    switch (prop_id) {
    case PROP_QUALITY:
        GST_OBJECT_LOCK(self);
        g_value_set_enum(value, self->quality);
        GST_OBJECT_UNLOCK(self);
        break;
    case PROP_ENGINE:
        GST_OBJECT_LOCK(self);
        g_value_set_string(value, self->engine);
        GST_OBJECT_UNLOCK(self);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec); break;
    }
}

static void gst_zuresample_finalize(GObject *object)
{
    GstZuResample *self = GST_ZURESAMPLE(object);
    zu_stream_free(self->stream);
    free_stage(self);
    g_free(self->engine);
    G_OBJECT_CLASS(gst_zuresample_parent_class)->finalize(object);
}

static void gst_zuresample_class_init(GstZuResampleClass *klass)
{
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass *trans_class = GST_BASE_TRANSFORM_CLASS(klass);

    GST_DEBUG_CATEGORY_INIT(zuresample_debug, "zuresample", 0, "zuresample sample-rate converter");

    /* This must come before the property is installed, since the same value becomes the declared
       default there and the starting value in gst_zuresample_init. */
    quality_default = default_quality();
    gobject_class->set_property = gst_zuresample_set_property;
    gobject_class->get_property = gst_zuresample_get_property;
    gobject_class->finalize = gst_zuresample_finalize;

    g_object_class_install_property(
        gobject_class, PROP_QUALITY,
        g_param_spec_enum("quality", "Quality",
                          "Conversion quality, applied to the next stream made (default: high where this build "
                          "has the band-limited engine, else exact)",
                          GST_TYPE_ZURESAMPLE_QUALITY, quality_default,
                          (GParamFlags)(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(gobject_class, PROP_ENGINE,
                                    g_param_spec_string("engine", "Engine",
                                                        "The engine the stream runs, or passthrough", NULL,
                                                        (GParamFlags)(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS)));

    GstCaps *caps = template_caps();
    gst_element_class_add_pad_template(element_class,
                                       gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(element_class,
                                       gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    /* Each pad template holds its own reference to the caps, so the one from template_caps is
       released here. */
    gst_caps_unref(caps);
    gst_element_class_set_static_metadata(element_class, "zuresample audio resampler", "Filter/Converter/Audio",
                                          "Converts the sample rate of raw audio with zuresample",
                                          "zuresample developers");

    /* Equal caps put the base class into passthrough, where transform is not called. This matches
       set_caps, which keeps no stream when the rates are equal. */
    trans_class->passthrough_on_same_caps = TRUE;
    trans_class->transform_caps = GST_DEBUG_FUNCPTR(gst_zuresample_transform_caps);
    trans_class->fixate_caps = GST_DEBUG_FUNCPTR(gst_zuresample_fixate_caps);
    trans_class->set_caps = GST_DEBUG_FUNCPTR(gst_zuresample_set_caps);
    trans_class->transform_size = GST_DEBUG_FUNCPTR(gst_zuresample_transform_size);
    trans_class->transform = GST_DEBUG_FUNCPTR(gst_zuresample_transform);
    trans_class->generate_output = GST_DEBUG_FUNCPTR(gst_zuresample_generate_output);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(gst_zuresample_sink_event);
    trans_class->query = GST_DEBUG_FUNCPTR(gst_zuresample_src_query);
    trans_class->stop = GST_DEBUG_FUNCPTR(gst_zuresample_stop);
    trans_class->decide_allocation = GST_DEBUG_FUNCPTR(gst_zuresample_decide_allocation);

    gst_type_mark_as_plugin_api(GST_TYPE_ZURESAMPLE_QUALITY, (GstPluginAPIFlags)0);
}

static void gst_zuresample_init(GstZuResample *self)
{
    self->quality = quality_default;
    /* The first buffer must start a run; until then there is no base, and the invalid times below
       say so. */
    self->need_resync = TRUE;
    self->in_base = GST_CLOCK_TIME_NONE;
    self->out_base = GST_CLOCK_TIME_NONE;
}

gboolean gst_zuresample_plugin_init(GstPlugin *plugin)
{
    /* Rank none keeps automatic element selection from choosing this element, so a pipeline has to
       name it. */
    return gst_element_register(plugin, "zuresample", GST_RANK_NONE, GST_TYPE_ZURESAMPLE);
}
