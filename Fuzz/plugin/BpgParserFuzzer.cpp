// Feeds arbitrary bytes to the BPG reader: the header, the container parser that rebuilds the
// parameter sets, and, for small pictures, the whole decode into RGBA rows and the image probe.
// Nothing may read or write out of bounds; a decoded picture fills exactly its rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/BpgDecoder.h"
#include "Plugin/kernel/Utilities/Image.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size > (1u << 20))
        return 0;

    Internal::BpgInfo info;
    const bool header = Internal::BpgGetInfo(data, size, info);
    Internal::BpgParsedFile parsed;
    const bool ok = Internal::BpgParseFile(data, size, parsed);
    Check(!ok || header);
    if (!ok)
        return 0;
    Check(parsed.info.width == info.width && parsed.info.height == info.height);
    Check(parsed.colorUnits.size() >= 3);
    for (const auto& unit : parsed.colorUnits)
        Check(unit.size() >= 2);

    // The decoder allocates the coded picture: keep to small ones.
    if (uint64_t{info.width} * info.height > 64 * 64)
        return 0;
    Internal::BpgDecoder decoder;
    if (decoder.Decode(data, size))
    {
        for (const int channels : {3, 4})
        {
            Check(decoder.Start(channels));
            std::vector<uint8_t> row(size_t{info.width} * channels);
            for (uint32_t y = 0; y < info.height; ++y)
                Check(decoder.GetLine(row.data()));
            Check(!decoder.GetLine(row.data()));
        }
    }
    Util::ImageInfo image;
    std::vector<uint8_t> pixels;
    Util::ImageVectorOutputBuffer<uint8_t> sink(pixels);
    if (Util::DecodeImage(data, size, &sink, image, 4) && image.format == Util::ImageFormatBPG)
        Check(pixels.size() == size_t{4} * image.pixelCount);
    return 0;
}
