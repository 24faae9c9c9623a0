/* The zuresample plugin: one element, zuresample. */
#include "gstzuresample.h"

/* GStreamer's descriptor leaves its reserved tail to zero-initialisation. */
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zuresample, "Sample-rate conversion with zuresample",
                  gst_zuresample_plugin_init, ZU_GST_VERSION, "BSD", "zuresample", ZU_GST_ORIGIN)
