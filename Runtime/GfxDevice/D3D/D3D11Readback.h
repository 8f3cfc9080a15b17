#pragma once
// The conversion of pixels read back from a Direct3D render target (a mapped rectangle of
// RGBA8, BGRA8, RGBA float or RGBA half rows, top row first) into an engine image, whose rows
// run bottom-up. Shared by the Direct3D 11 and 12 back ends.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/TextureImage.h"

#include <cstdint>

// Writes the width x height rectangle with its lower-left corner at (x, y) of the image:
// source row r (0 = top) becomes image row y + height - 1 - r. `bgr`: the 8-bit source is
// in blue-green-red order (formats 3 and 5); `half`: the float source holds 16-bit floats
// (formats 6, 17 and 20). Other image formats are left untouched. False, with nothing
// written, for a rectangle outside the image or a null source.
bool ConvertReadbackRows(const ImageReference& image, int width, int height, int x, int y,
                         const std::uint8_t* source, int sourcePitch, bool bgr, bool half);

// Single-sampled textures that multisampled targets are resolved into before a readback:
// eight entries by (width, height, render-texture format, sRGB), the least recently used
// one evicted when a ninth is needed.
class D3D11ResolveCache
{
public:
    struct Entry
    {
        int width = 0; // 0: free
        int height = 0;
        int format = 0;
        bool sRGB = false;
        d3d::ID3D11Texture2D* texture = nullptr;
        d3d::ID3D11ShaderResourceView* view = nullptr;
        std::uint32_t lastUse = 0;
    };
    enum
    {
        kEntryCount = 8
    };
    D3D11ResolveCache() = default;
    D3D11ResolveCache(const D3D11ResolveCache&) = delete;
    D3D11ResolveCache& operator=(const D3D11ResolveCache&) = delete;
    ~D3D11ResolveCache() { Clear(); }
    // The entry of that key, made on first use; null when its texture or view cannot be made.
    Entry* Get(int width, int height, int format, bool sRGB);
    const Entry& At(int index) const { return m_Entries[index]; }
    void Clear();

private:
    Entry m_Entries[kEntryCount];
    std::uint32_t m_UseCounter = 0;
};
