#pragma once
// Decode vectors of encoded textures: shaders multiply a sampled colour by x, raise the
// alpha-derived factor to y and add z (w is 0) to undo RGBM, double-LDR or normal-map
// encodings; and the software conversion of RGBM pixels to double-LDR for back ends that
// upload such textures in plain form.

#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The decode vector of a usage mode; `sRGB` is true when the active colour space is linear
// and the texture is stored in sRGB.
Vector4f GetTextureDecodeValues(TextureUsageMode usageMode, bool sRGB);
// The same vector scaled by an intensity (reflection probes and skies); normal maps and
// modes without an encoding ignore the intensity.
Vector4f GetTextureDecodeValuesWithIntensity(TextureUsageMode usageMode, bool sRGB, float intensity);
// The decode vector of baked lightmaps: (5, 1 / 2.2, 0, 0) in gamma rendering, (5, 1, 0, 0)
// otherwise.
Vector4f GetLightmapDecodeValues();
// Converts RGBM pixels in place: each colour channel becomes min(255, c x a x range / 510)
// and alpha 255. The pixels are 32-bit words laid out as the blitter format of `format`
// (other layouts are left alone).
void DecodeRGBMToDoubleLDR(int width, int height, uint8_t* pixels, int rowBytes, int format, int range);
