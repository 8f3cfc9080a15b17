// Parses arbitrary composite image descriptions. A description that parses has a size of at
// least 1x1 whose RGBA bytes fit a 32-bit count, three or four channel sources and their sorted
// distinct list; one that does not parse leaves the composite unparsed with a prefixed message.
// Composing without a package then fails for every parsed description and writes no pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/UI/CompositeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    nbx::CompositeImage composite;
    const nbx::CompositeImage::Result result =
        composite.Parse(nb::string(reinterpret_cast<const char*>(data), size));
    Check(result.second.rfind("CompositeImage: ", 0) == (result.first ? std::string::npos : 0));
    Check(result.first == composite.IsParsed());
    if (!result.first)
        return 0;
    const nbprv::Util::ImageInfo& info = composite.GetInfo();
    Check(info.width >= 1 && info.height >= 1 && info.components == 4);
    Check(int64_t(info.pixelCount) == int64_t(info.width) * info.height);
    Check(int64_t(info.byteSize) == int64_t(info.pixelCount) * 4);
    const std::vector<nb::string>& sources = composite.GetChannelSources();
    const std::vector<nb::string>& distinct = composite.GetDistinctSources();
    Check(sources.size() == 3 || sources.size() == 4);
    Check(std::is_sorted(distinct.begin(), distinct.end()));
    Check(std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end());
    for (const nb::string& source : sources)
        Check(std::binary_search(distinct.begin(), distinct.end(), source));
    std::vector<unsigned char> pixels;
    Check(!composite.Compose(nullptr, pixels).first);
    Check(pixels.empty());
    return 0;
}
