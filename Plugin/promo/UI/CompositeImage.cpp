/*
 * Builds one RGBA image out of single channels of other images, directed by a JSON text. Load runs
 * the steps in order: Read takes the text from the stream, Parse checks it and records the size
 * and the source names, and Compose opens, decodes and interleaves the sources. Parse must have
 * succeeded before Compose, which tells this by the list of channel sources being filled. Each
 * step returns a Result, and the first failure ends the load with its message.
 */
#include "Plugin/promo/UI/CompositeImage.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <limits>
#include <map>

#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/Utilities/JsonReader.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"

namespace nbx
{
namespace
{
// The largest side and area the composite accepts: its RGBA bytes must fit a 32-bit signed count,
// like every decoded image of the kernel.
constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

// One decoded file. The component count in info is also the byte distance between neighbouring
// pixels, which CopyChannel needs as its source stride.
struct DecodedSource
{
    nbprv::Util::ImageInfo info;
    std::vector<unsigned char> pixels;
};

// The string "source" of the channel member; false with the reader's message when either is
// missing or of the wrong type.
bool ReadSource(JsonReader& reader, const picojson::value& channels, const char* channel, nb::string& source)
{
    picojson::value member;
    if (!reader.GetMember(channels, channel, member))
        return false;
    return reader.Read(member, "source", source);
}
} // namespace

// Formats the arguments printf-style into a failed Result. Text from elsewhere has to be passed as
// an argument to "%s", since a percent sign inside it would otherwise be read as a conversion.
CompositeImage::Result CompositeImage::Fail(const char* format, ...)
{
    nb::string text;
    va_list arguments;
    va_start(arguments, format);
    nbprv::Util::FormatV(text, format, arguments);
    va_end(arguments);
    return Result(false, "CompositeImage: " + text);
}

CompositeImage::Result CompositeImage::Load(const std::shared_ptr<nbprv::IStream>& stream,
                                            const std::shared_ptr<const PromoContext>& context,
                                            std::vector<unsigned char>& pixels)
{
    Result result = Read(stream);
    if (!result.first)
        return result;
    return Compose(context, pixels);
}

CompositeImage::Result CompositeImage::Read(const std::shared_ptr<nbprv::IStream>& stream)
{
    nb::string text;
    if (stream)
        if (std::shared_ptr<nbprv::IStreamReader> reader = nbprv::StreamReader::Create(stream, true))
            text = reader->ReadToEnd();
    // A null stream, a reader that could not be created and an empty stream all end here with the
    // same message.
    if (text.empty())
        return Fail("Failed to read image content.");
    return Parse(text);
}

CompositeImage::Result CompositeImage::Parse(const nb::string& text)
{
    // The old state is cleared first, so a failed parse leaves IsParsed false even when an earlier
    // one had succeeded.
    m_Info = nbprv::Util::ImageInfo();
    m_ChannelSources.clear();
    m_DistinctSources.clear();

    JsonReader reader;
    picojson::value document;
    {
        JsonReader parser;
        if (!parser.Parse(text, document))
        {
            // The parser's own message is wrapped by the outer reader, so syntax errors and
            // missing members are both reported from the same place.
            reader.AddError("Failed to parse json file: %s", parser.GetErrorText().c_str());
            return Fail("%s", reader.GetErrorText().c_str());
        }
    }

    double width = 0.0, height = 0.0;
    if (!reader.Read(document, "width", width) || !reader.Read(document, "height", height))
        return Fail("%s", reader.GetErrorText().c_str());
    // Converting a double outside the int range is undefined: the size is checked as a double.
    width = std::trunc(width);
    height = std::trunc(height);
    // Written as a negated condition so that NaN, for which each comparison is false, is refused
    // too. A width of 0.9 has become 0 and fails. 23170 x 23170 needs 2147395600 bytes and passes;
    // 23171 x 23171 needs 2147580964, above the limit of 2147483647.
    if (!(width >= 1.0 && height >= 1.0 && width * height * 4.0 <= double(kMaxBytes)))
        return Fail("Invalid composite size: %.0f x %.0f", width, height);

    std::vector<nb::string> sources;
    picojson::value channels;
    if (!reader.GetMember(document, "channels", channels))
        return Fail("%s", reader.GetErrorText().c_str());
    for (const char* channel : {"r", "g", "b"})
    {
        nb::string source;
        if (!ReadSource(reader, channels, channel, source))
            return Fail("%s", reader.GetErrorText().c_str());
        sources.push_back(source);
    }
    // Contains may only be asked of a picojson object, so the type is tested first. A described
    // alpha without a usable source is an error, not the same as no alpha.
    if (channels.is<picojson::object>() && channels.contains("a"))
    {
        nb::string source;
        if (!ReadSource(reader, channels, "a", source))
            return Fail("%s", reader.GetErrorText().c_str());
        sources.push_back(source);
    }

    m_Info.format = 0;
    m_Info.width = int32_t(width);
    m_Info.height = int32_t(height);
    m_Info.components = 4;
    m_Info.horizontalDensity = 0;
    m_Info.verticalDensity = 0;
    // Neither product can overflow int32_t, because the size check above has already bounded the
    // bytes.
    m_Info.pixelCount = m_Info.width * m_Info.height;
    m_Info.byteSize = m_Info.pixelCount * 4;
    m_ChannelSources = sources;
    m_DistinctSources = sources;
    // Unique only drops equal neighbours, hence the sort. Sources a, b, a give the distinct list
    // a, b, while the channel list keeps its order.
    std::sort(m_DistinctSources.begin(), m_DistinctSources.end());
    m_DistinctSources.erase(std::unique(m_DistinctSources.begin(), m_DistinctSources.end()),
                            m_DistinctSources.end());
    return Result(true, nb::string());
}

CompositeImage::Result CompositeImage::Compose(const std::shared_ptr<const PromoContext>& context,
                                               std::vector<unsigned char>& pixels)
{
    if (!IsParsed())
        return Fail("Parse image first before reading it's content.");
    // Without a context or package no stream opens, so the first source fails with its file name.
    const PromoPackage* package = context ? context->GetPackage() : nullptr;

    std::map<nb::string, DecodedSource> decoded;
    for (const nb::string& name : m_DistinctSources)
    {
        std::shared_ptr<nbprv::IStream> stream =
            package != nullptr ? package->OpenStream(name.c_str()) : nullptr;
        if (!stream)
            return Fail("Failed to open image file: %s", name.c_str());
        DecodedSource& source = decoded[name];
        // A source of another size is refused before its pixels are decoded.
        nbprv::Util::ImageInfo probed;
        // A failed probe is not an error by itself: the decoder decides, and the size is checked
        // again on what it returns.
        if (nbprv::Util::ProbeImage(stream, probed) &&
            (probed.width != m_Info.width || probed.height != m_Info.height))
            return Fail("Image size do not match composite size: %s", name.c_str());
        // Probing may have moved the stream, and the decoder has to start at the first byte.
        if (!stream->Seek(0, nbprv::SeekOrigin::Begin))
            return Fail("Failed to load image: %s", name.c_str());
        nbprv::Util::ImageVectorOutputBuffer<unsigned char> output(source.pixels);
        if (!nbprv::Util::DecodeImage(stream, &output, source.info, 0))
            return Fail("Failed to load image: %s", name.c_str());
        if (source.info.width != m_Info.width || source.info.height != m_Info.height)
            return Fail("Image size do not match composite size: %s", name.c_str());
        // The decoder's own channel count; a short buffer counts as undecodable.
        const int components = source.info.components;
        if (components < 1 || components > 4 ||
            source.pixels.size() < size_t(m_Info.pixelCount) * size_t(components))
            return Fail("Failed to load image: %s", name.c_str());
    }

    // Filling with 255 makes the image opaque when only three sources are described, as the loop
    // then never writes the fourth byte.
    pixels.assign(size_t(m_Info.byteSize), 255);
    for (size_t i = 0; i < m_ChannelSources.size(); ++i)
    {
        const DecodedSource& source = decoded[m_ChannelSources[i]];
        const size_t components = size_t(source.info.components);
        // For alpha, i is 3: a source with 4 components gives its channel 3, one with 3 components
        // gives channel 0. A source with 1 component gives channel 0 to whichever target channel
        // uses it.
        const size_t channel = i < components ? i : 0;
        CopyChannel(pixels, i, 4, source.pixels, channel, components, size_t(m_Info.pixelCount));
    }
    return Result(true, nb::string());
}

// Copies one interleaved channel. For two pixels of alpha into RGBA the offset is 3 and the stride
// 4, so bytes 3 and 7 are written and the target must hold at least 8.
void CompositeImage::CopyChannel(std::vector<unsigned char>& target, size_t targetOffset, size_t targetStride,
                                 const std::vector<unsigned char>& source, size_t sourceOffset,
                                 size_t sourceStride, size_t count)
{
    if (count == 0)
        return;
    // Both last positions must lie inside their vectors; otherwise nothing is copied.
    const size_t lastTarget = targetOffset + (count - 1) * targetStride;
    const size_t lastSource = sourceOffset + (count - 1) * sourceStride;
    if (lastTarget >= target.size() || lastSource >= source.size())
        return;
    unsigned char* out = target.data() + targetOffset;
    const unsigned char* in = source.data() + sourceOffset;
    for (size_t k = 0; k < count; ++k, out += targetStride, in += sourceStride)
        *out = *in;
}
} // namespace nbx
