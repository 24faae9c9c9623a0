/*
 * zuresample: an audio sample-rate converter element over zu_stream.
 *
 * Aligned mode: output frame k of a run stands for input time k * in / out
 * from the run's first input timestamp, so timestamps are the content's own
 * and a run of n input frames gives round(n * out / in) output frames.  The
 * filter's look-ahead still holds output back by the stream's delay; the
 * latency query reports it, which is what a live pipeline needs.
 */
#ifndef GST_ZURESAMPLE_H
#define GST_ZURESAMPLE_H

#include <gst/audio/audio.h>
#include <gst/base/gstbasetransform.h>
#include <gst/gst.h>

#include "zu_stream.h"

G_BEGIN_DECLS

#define GST_TYPE_ZURESAMPLE (gst_zuresample_get_type())
G_DECLARE_FINAL_TYPE(GstZuResample, gst_zuresample, GST, ZURESAMPLE, GstBaseTransform)

#define GST_TYPE_ZURESAMPLE_QUALITY (gst_zuresample_quality_get_type())
GType gst_zuresample_quality_get_type(void);

struct _GstZuResample {
    GstBaseTransform parent;

    /* Properties, under the object lock.  quality applies from the next
     * stream made (caps with a new format or channel count, or a restart). */
    gint quality;
    gchar *engine; /* what the stream runs, "passthrough", or null before caps */

    /* Streaming thread only. */
    zu_stream *stream; /* null before caps and in passthrough */
    gint in_rate;
    gint out_rate;
    gint channels;
    gint format;       /* ZU_STREAM_* */
    gint bpf;          /* bytes per frame, the same on both sides */
    GstAudioInfo info; /* the input caps' format and layout, the output's too */
    gboolean direct;   /* the buffers hold the stream's own samples, interleaved */
    /* Where samples in another format or layout are converted (sample_edge.h). */
    gpointer stage_in;
    gpointer stage_out;
    gpointer scratch;
    gint stage_frames; /* frames each holds */

    /* Time of the current run: from a first input timestamp to the next
     * resync.  Output stamps are counted from the base, never accumulated. */
    gboolean need_resync;  /* the next input buffer sets the base */
    gboolean need_discont; /* the next output buffer carries DISCONT */
    gboolean fed;          /* input went in since the last reset */
    GstClockTime in_base;  /* timestamp of input frame 0 of the run */
    GstClockTime out_base; /* timestamp of output frame 0 of the run */
    guint64 offset_base;   /* offset of output frame 0 of the run */
    guint64 in_frames;     /* input frames since the base */
    guint64 out_frames;    /* output frames since the base */

    GstClockTime latency; /* the stream's delay, under the object lock */
};

gboolean gst_zuresample_plugin_init(GstPlugin *plugin);

G_END_DECLS

#endif /* GST_ZURESAMPLE_H */
