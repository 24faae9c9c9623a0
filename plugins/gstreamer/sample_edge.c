/*
 * Converts audio between a GStreamer buffer's raw format and layout and the interleaved samples
 * the stream works on, in both directions. The format picks one of three stream sample types, and
 * that choice then decides how each sample is narrowed or widened. Wider formats pass through the
 * caller's scratch in GStreamer's unpacked form, while 8-bit ones take a shorter path that leaves
 * scratch alone. Nothing is allocated or kept between calls, so the caller must supply stream and
 * scratch areas large enough for the frame count.
 */
#include "sample_edge.h"

#include <string.h>

#include "zu_stream.h"

/* The explicit LE and BE names also cover the native-endian aliases, which are defined as one or
   the other. F64 shares the F32 stream, so doubles are narrowed to float on the way in. */
gint zu_gst_stream_format(GstAudioFormat format)
{
    switch (format) {
    case GST_AUDIO_FORMAT_S8:
    case GST_AUDIO_FORMAT_U8:
    case GST_AUDIO_FORMAT_S16LE:
    case GST_AUDIO_FORMAT_S16BE: return ZU_STREAM_S16;
    case GST_AUDIO_FORMAT_S24LE:
    case GST_AUDIO_FORMAT_S24BE:
    case GST_AUDIO_FORMAT_S24_32LE:
    case GST_AUDIO_FORMAT_S24_32BE:
    case GST_AUDIO_FORMAT_S32LE:
    case GST_AUDIO_FORMAT_S32BE: return ZU_STREAM_S32;
    case GST_AUDIO_FORMAT_F32LE:
    case GST_AUDIO_FORMAT_F32BE:
    case GST_AUDIO_FORMAT_F64LE:
    case GST_AUDIO_FORMAT_F64BE: return ZU_STREAM_F32;
    default: return -1;
    }
}

gint zu_gst_stream_width(gint stream_format) { return stream_format == ZU_STREAM_S16 ? 2 : 4; }

gboolean zu_gst_is_direct(const GstAudioInfo *info)
{
    /* The names without LE or BE mean the host's byte order, so S16BE on a little-endian machine
       is not direct and has to be converted. */
    const GstAudioFormat f = GST_AUDIO_INFO_FORMAT(info);
    return GST_AUDIO_INFO_LAYOUT(info) == GST_AUDIO_LAYOUT_INTERLEAVED &&
           (f == GST_AUDIO_FORMAT_S16 || f == GST_AUDIO_FORMAT_S32 || f == GST_AUDIO_FORMAT_F32);
}

/* Unpacked samples: 32-bit words for integer formats, doubles for floats. */
static gboolean unpacks_to_doubles(const GstAudioInfo *info) { return GST_AUDIO_INFO_IS_FLOAT(info); }

gsize zu_gst_scratch_bytes(const GstAudioInfo *info, gint frames)
{
    /* Widening to gsize before multiplying keeps large counts from overflowing gint. 480 stereo
       frames need 480 * 2 * 4 = 3840 bytes for integers and 7680 for floats. This covers a whole
       interleaved buffer; planar conversion uses only one channel's share at a time. */
    return (gsize)frames * (gsize)GST_AUDIO_INFO_CHANNELS(info) * (unpacks_to_doubles(info) ? 8 : 4);
}

/* Sample k of the unpacked form as the stream's sample at `at`. */
static void put_stream_sample(gint stream_format, gconstpointer unpacked, gsize k, gpointer stream, gsize at)
{
    switch (stream_format) {
    /* The top half is the original 16-bit sample, so the shift loses nothing: 0x12341234 gives
       back 0x1234. */
    case ZU_STREAM_S16: ((gint16 *)stream)[at] = (gint16)(((const gint32 *)unpacked)[k] >> 16); break;
    case ZU_STREAM_S32: ((gint32 *)stream)[at] = ((const gint32 *)unpacked)[k]; break;
    default: ((gfloat *)stream)[at] = (gfloat)((const gdouble *)unpacked)[k]; break;
    }
}

/* The stream's sample at `at` as sample k of the unpacked form. */
static void put_unpacked_sample(gint stream_format, gconstpointer stream, gsize at, gpointer unpacked, gsize k)
{
    switch (stream_format) {
    /* Multiplying avoids left-shifting a negative value, which C leaves undefined. The extreme,
       -32768 * 65536, still fits in gint32. */
    case ZU_STREAM_S16: ((gint32 *)unpacked)[k] = (gint32)((const gint16 *)stream)[at] * 65536; break;
    case ZU_STREAM_S32: ((gint32 *)unpacked)[k] = ((const gint32 *)stream)[at]; break;
    default: ((gdouble *)unpacked)[k] = ((const gfloat *)stream)[at]; break;
    }
}

/* 8-bit samples to the 16-bit stream (GStreamer's unpack fills the low bits
 * with copies of the sample's, which are no part of it). */
static void get_8bit(const GstAudioInfo *info, const guint8 *data, const gsize *plane_offsets, gint frames,
                     gint16 *out)
{
    const gsize channels = (gsize)GST_AUDIO_INFO_CHANNELS(info);
    const gboolean planar = GST_AUDIO_INFO_LAYOUT(info) == GST_AUDIO_LAYOUT_NON_INTERLEAVED;
    /* Flipping the top bit turns unsigned samples into signed ones, so U8 silence, 0x80, becomes
       0. */
    const guint8 offset = GST_AUDIO_INFO_IS_SIGNED(info) ? 0 : 0x80;
    for (gsize c = 0; c < channels; c++) {
        const guint8 *plane = planar ? data + (plane_offsets != NULL ? plane_offsets[c] : c * (gsize)frames)
                                     : data;
        for (gsize i = 0; i < (gsize)frames; i++) {
            const guint8 b = plane[planar ? i : i * channels + c];
            /* U8 0xFF becomes 0x7F, then 127 * 256 = 32512; U8 0x00 becomes -128, then -32768. */
            out[i * channels + c] = (gint16)((gint8)(b ^ offset) * 256);
        }
    }
}

void zu_gst_to_stream(const GstAudioInfo *info, const guint8 *data, const gsize *plane_offsets, gint frames,
                      gpointer stream_samples, gpointer scratch)
{
    const GstAudioFormatInfo *finfo = info->finfo;
    if (GST_AUDIO_INFO_WIDTH(info) == 8) {
        get_8bit(info, data, plane_offsets, frames, stream_samples);
        return;
    }
    const gint stream_format = zu_gst_stream_format(GST_AUDIO_INFO_FORMAT(info));
    const gsize channels = (gsize)GST_AUDIO_INFO_CHANNELS(info);
    if (GST_AUDIO_INFO_LAYOUT(info) == GST_AUDIO_LAYOUT_INTERLEAVED) {
        const gsize n = (gsize)frames * channels;
        /* The count is in samples, not frames, because the unpack function knows nothing of
           channels. */
        finfo->unpack_func(finfo, GST_AUDIO_PACK_FLAG_NONE, scratch, data, (gint)n);
        for (gsize k = 0; k < n; k++) {
            put_stream_sample(stream_format, scratch, k, stream_samples, k);
        }
        return;
    }
    /* Plane size in bytes comes from the storage width, not the depth: 480 frames take 1440 bytes
       in S24 but 1920 in S24_32. */
    const gsize plane = (gsize)frames * (gsize)GST_AUDIO_INFO_WIDTH(info) / 8;
    for (gsize c = 0; c < channels; c++) {
        const guint8 *at = data + (plane_offsets != NULL ? plane_offsets[c] : c * plane);
        /* Each channel overwrites the same scratch, so its samples must be interleaved before the
           next plane is unpacked. */
        finfo->unpack_func(finfo, GST_AUDIO_PACK_FLAG_NONE, scratch, at, frames);
        for (gsize i = 0; i < (gsize)frames; i++) {
            put_stream_sample(stream_format, scratch, i, stream_samples, i * channels + c);
        }
    }
}

/* 8-bit samples from the 16-bit stream, rounded to nearest and saturated;
 * unsigned ones offset by 128. */
static void put_8bit(const GstAudioInfo *info, gconstpointer stream_samples, gint frames, guint8 *out)
{
    const gsize channels = (gsize)GST_AUDIO_INFO_CHANNELS(info);
    const gboolean planar = GST_AUDIO_INFO_LAYOUT(info) == GST_AUDIO_LAYOUT_NON_INTERLEAVED;
    const guint8 offset = GST_AUDIO_INFO_IS_SIGNED(info) ? 0 : 0x80;
    const gint16 *in = stream_samples;
    for (gsize i = 0; i < (gsize)frames; i++) {
        for (gsize c = 0; c < channels; c++) {
            /* The sum is done in int, so it cannot wrap. 32767 gives 128 and is capped at 127,
               while -32768 gives -128, so no lower clamp is needed. A sample widened from 8 bits
               returns unchanged. */
            const gint v = MIN((in[i * channels + c] + 128) >> 8, 127);
            out[planar ? c * (gsize)frames + i : i * channels + c] = (guint8)((guint8)v ^ offset);
        }
    }
}

void zu_gst_from_stream(const GstAudioInfo *info, gconstpointer stream_samples, gint frames, guint8 *out,
                        gpointer scratch)
{
    const GstAudioFormatInfo *finfo = info->finfo;
    if (GST_AUDIO_INFO_WIDTH(info) == 8) {
        put_8bit(info, stream_samples, frames, out);
        return;
    }
    const gint stream_format = zu_gst_stream_format(GST_AUDIO_INFO_FORMAT(info));
    const gsize channels = (gsize)GST_AUDIO_INFO_CHANNELS(info);
    if (GST_AUDIO_INFO_LAYOUT(info) == GST_AUDIO_LAYOUT_INTERLEAVED) {
        const gsize n = (gsize)frames * channels;
        for (gsize k = 0; k < n; k++) {
            put_unpacked_sample(stream_format, stream_samples, k, scratch, k);
        }
        finfo->pack_func(finfo, GST_AUDIO_PACK_FLAG_NONE, scratch, out, (gint)n);
        return;
    }
    const gsize plane = (gsize)frames * (gsize)GST_AUDIO_INFO_WIDTH(info) / 8;
    for (gsize c = 0; c < channels; c++) {
        for (gsize i = 0; i < (gsize)frames; i++) {
            put_unpacked_sample(stream_format, stream_samples, i * channels + c, scratch, i);
        }
        /* Output planes are packed back to back with no offsets parameter, so channel c must start
           exactly c * plane bytes into the buffer. */
        finfo->pack_func(finfo, GST_AUDIO_PACK_FLAG_NONE, scratch, out + c * plane, frames);
    }
}
