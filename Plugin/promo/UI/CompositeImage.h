#pragma once
// An RGBA image assembled from the channels of other images of the same package. The package
// keeps a small JSON description where an image would be:
//
//     {"width": W, "height": H,
//      "channels": {"r": {"source": "<file>"}, "g": {...}, "b": {...}, "a": {...}}}
//
// Red, green and blue are required, alpha is optional (255 without it). Target channel i takes
// channel i of its source, or channel 0 when the source has no more than i channels. Every
// source must have the composite's size; each file is decoded once however many channels use it.
// A composite lives for one load on the loading thread.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Utilities/Image.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
class PromoContext;

class CompositeImage
{
public:
    // Success flag and, on failure, a message starting "CompositeImage: ".
    using Result = std::pair<bool, nb::string>;

    // Read, then Compose.
    Result Load(const std::shared_ptr<nbprv::IStream>& stream,
                const std::shared_ptr<const PromoContext>& context, std::vector<unsigned char>& pixels);
    // The rest of the stream as the description's text, parsed.
    Result Read(const std::shared_ptr<nbprv::IStream>& stream);
    // Fills the image information and the source lists. A width or height below 1, or a size whose
    // RGBA bytes do not fit a 32-bit signed count, fails.
    Result Parse(const nb::string& text);
    // Decodes the sources from the context's package and writes width x height RGBA pixels. The
    // vector is only written once every source was decoded and matched the size.
    Result Compose(const std::shared_ptr<const PromoContext>& context, std::vector<unsigned char>& pixels);

    // target[targetOffset + k * targetStride] = source[sourceOffset + k * sourceStride] for k < count.
    static void CopyChannel(std::vector<unsigned char>& target, size_t targetOffset, size_t targetStride,
                            const std::vector<unsigned char>& source, size_t sourceOffset,
                            size_t sourceStride, size_t count);
    static Result Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

    bool IsParsed() const { return !m_ChannelSources.empty(); }
    const nbprv::Util::ImageInfo& GetInfo() const { return m_Info; }
    // One name per described channel: red, green, blue, then alpha when described.
    const std::vector<nb::string>& GetChannelSources() const { return m_ChannelSources; }
    // The channel sources sorted without repetitions.
    const std::vector<nb::string>& GetDistinctSources() const { return m_DistinctSources; }

private:
    nbprv::Util::ImageInfo m_Info;
    std::vector<nb::string> m_ChannelSources;
    std::vector<nb::string> m_DistinctSources;
};
} // namespace nbx
