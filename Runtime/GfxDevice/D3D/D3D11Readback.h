#pragma once
// The conversion of pixels read back from a Direct3D render target (a mapped rectangle of
// RGBA8, BGRA8, RGBA float or RGBA half rows, top row first) into an engine image, whose rows
// run bottom-up. Shared by the Direct3D 11 and 12 back ends.

#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>

// Writes the width x height rectangle with its lower-left corner at (x, y) of the image:
// source row r (0 = top) becomes image row y + height - 1 - r. `bgr`: the 8-bit source is
// in blue-green-red order (formats 3 and 5); `half`: the float source holds 16-bit floats
// (formats 6, 17 and 20). Other image formats are left untouched. False, with nothing
// written, for a rectangle outside the image or a null source.
bool ConvertReadbackRows(const ImageReference& image, int width, int height, int x, int y,
                         const std::uint8_t* source, int sourcePitch, bool bgr, bool half);
