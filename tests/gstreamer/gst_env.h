// Where the tests' GStreamer looks: this build's plugin and a registry of
// the test's own, both inside the build folder, set before GStreamer starts
// (a gst-launch-1.0 child inherits them).  Plugins are scanned in-process,
// with no plugin-scanner helper, so a sanitizer build's instrumented plugin
// loads into the instrumented test.
#ifndef ZU_GST_ENV_H
#define ZU_GST_ENV_H

#include <glib.h>

namespace zg {

inline void use_build_registry(bool system_plugins)
{
    g_setenv("GST_REGISTRY_1_0", ZU_GST_REGISTRY, TRUE);
    g_setenv("GST_PLUGIN_PATH_1_0", ZU_GST_PLUGIN_DIR, TRUE);
    g_setenv("GST_REGISTRY_FORK", "no", TRUE);
    if (!system_plugins) {
        g_setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", TRUE);
    }
}

}  // namespace zg

#endif  // ZU_GST_ENV_H
