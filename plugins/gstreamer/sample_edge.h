/*
 * The element's buffers in any raw format and layout, and the stream's own
 * samples (zu_stream.h): a buffer's samples go through GStreamer's unpack
 * form (full-scale 32-bit words, or doubles) to the stream's interleaved
 * format and back.  What each format keeps:
 *   S8, U8, S16 (either endianness)   the S16 stream: every bit; 8-bit
 *                                     output rounded to nearest, saturated;
 *   S24, S24_32, S32                  the S32 stream: 24 bits (the low 8
 *                                     bits of S32 input are dropped, zero
 *                                     on output);
 *   F32, F64                          the F32 stream: 24 bits, as the stream
 *                                     converts floats.
 */
#ifndef GST_ZURESAMPLE_SAMPLE_EDGE_H
#define GST_ZURESAMPLE_SAMPLE_EDGE_H

#include <gst/audio/audio.h>

G_BEGIN_DECLS

/* The formats the element takes, for its caps. */
#define ZU_GST_FORMATS \
    "{ S8, U8, S16LE, S16BE, S24LE, S24BE, S24_32LE, S24_32BE, S32LE, S32BE, F32LE, F32BE, F64LE, F64BE }"

/* ZU_STREAM_* for an audio format; -1 for one the element does not take. */
gint zu_gst_stream_format(GstAudioFormat format);

/* Bytes per sample of a ZU_STREAM_* format. */
gint zu_gst_stream_width(gint stream_format);

/* Whether the buffers hold the stream's own samples, interleaved. */
gboolean zu_gst_is_direct(const GstAudioInfo *info);

/* Bytes of scratch the two conversions need for `frames` frames. */
gsize zu_gst_scratch_bytes(const GstAudioInfo *info, gint frames);

/* `frames` frames of a buffer's bytes to interleaved stream samples: one
 * plane, or one per channel at `plane_offsets` (null: one after another). */
void zu_gst_to_stream(const GstAudioInfo *info, const guint8 *data, const gsize *plane_offsets, gint frames,
                      gpointer stream_samples, gpointer scratch);

/* `frames` frames of interleaved stream samples to a buffer's bytes:
 * interleaved, or one plane of `frames` samples after another. */
void zu_gst_from_stream(const GstAudioInfo *info, gconstpointer stream_samples, gint frames, guint8 *out,
                        gpointer scratch);

G_END_DECLS

#endif /* GST_ZURESAMPLE_SAMPLE_EDGE_H */
