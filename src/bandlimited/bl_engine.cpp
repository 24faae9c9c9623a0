// Placeholder until the engine lands: every create is refused.
#include "bl_engine.h"

namespace zu::bl {

Engine *create(int32_t, int32_t, int32_t, Preset, bool, bool) { return nullptr; }
void destroy(Engine *) {}
void reset(Engine *) {}
bool set_ratio(Engine *, int64_t, int64_t) { return false; }

void process(Engine *, const void *, int32_t, void *, int32_t, int32_t *consumed, int32_t *written)
{
    *consumed = 0;
    *written = 0;
}

int32_t latency_frames(const Engine *) { return 0; }
int32_t held_frames(const Engine *) { return 0; }
int32_t max_output(const Engine *, int32_t) { return 0; }
const char *name(const Engine *) { return "band-limited"; }

}  // namespace zu::bl
