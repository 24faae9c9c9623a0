// The three converters behind zr::Engine.  Each returns null when the
// library does not create it.
#ifndef ZR_ENGINE_ADAPTERS_H
#define ZR_ENGINE_ADAPTERS_H

#include "engine.h"

namespace zr {

// 16-bit samples through ZU_Resampler_Create and ZU_Resampler_Process.
std::unique_ptr<Engine> make_public_engine(const Request &request);

// RES_NEW_ResamplerCreate at 16 or 24 bits.  At 24 bits only a polyphase
// object is kept, never a linear wrapper.
std::unique_ptr<Engine> make_polyphase_engine(const Request &request, int bits);

// 16-bit samples through the linear engine, with the request's speed adjustment.
std::unique_ptr<Engine> make_linear_engine(const Request &request);

}  // namespace zr

#endif  // ZR_ENGINE_ADAPTERS_H
