#pragma once
// Decode vectors of encoded textures: shaders multiply a sampled colour by x, raise the
// alpha-derived factor to y and add z (w is 0) to undo RGBM, double-LDR or normal-map
// encodings.

#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The decode vector of a usage mode; `sRGB` is true when the active colour space is linear
// and the texture is stored in sRGB.
Vector4f GetTextureDecodeValues(TextureUsageMode usageMode, bool sRGB);
