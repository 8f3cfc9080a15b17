#pragma once
// Helpers of the drawing tests: PNG files made in memory (optionally with a physical resolution
// chunk), streams over bytes, and a drawing context over a recording display.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include <stb/stb_image_write.h>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/promo/Tests/Support/RecordingDisplay.h"
#include "Plugin/promo/UI/GfxContext.h"

namespace nbtest
{
using Bytes = std::vector<uint8_t>;

inline void AppendBytes(void* context, void* data, int size)
{
    Bytes* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

// A PNG of the pixels (channels 3 or 4), with a pHYs chunk of pixels per metre when given.
inline Bytes MakePng(int width, int height, int channels, const Bytes& pixels, uint32_t pixelsPerMetre = 0)
{
    Bytes png;
    stbi_write_png_to_func(&AppendBytes, &png, width, height, channels, pixels.data(), width * channels);
    if (pixelsPerMetre == 0)
        return png;
    // After the signature (8 bytes) and IHDR (4 length + 4 type + 13 data + 4 CRC).
    Bytes chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
    for (int i = 0; i < 2; ++i)
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(uint8_t(pixelsPerMetre >> shift));
    chunk.push_back(1); // unit: metre
    const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), chunk.data() + 4, uInt(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(uint8_t(crc >> shift));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
    return png;
}

inline Bytes SolidPixels(int width, int height, int channels, const std::vector<uint8_t>& pixel)
{
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.begin() + channels);
    return pixels;
}

inline std::shared_ptr<nbprv::IStream> StreamOf(const Bytes& bytes)
{
    return nbprv::MemoryStream::Create(bytes.data(), uint32_t(bytes.size()), false, true);
}

inline std::vector<RecordedCall> CallsOf(const std::vector<RecordedCall>& calls, RecordedCall::Kind kind)
{
    std::vector<RecordedCall> result;
    for (const RecordedCall& call : calls)
        if (call.kind == kind)
            result.push_back(call);
    return result;
}
} // namespace nbtest
