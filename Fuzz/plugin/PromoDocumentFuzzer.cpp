// Feeds arbitrary bytes to ParseChecked of the promotion library's documents. The first byte
// picks the document type from the table below, the rest is the document text. Every failure
// must return false with the reader's message; nothing may crash or throw. A document that
// parses is written again; a written wrapper must parse back to the same content and checksum.
//
// To cover another document type, add a row to kDocuments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/CrossPromotion/Manifest.h"
#include "Plugin/promo/CrossPromotion/PromoConfig.h"

namespace
{
// The wrapper alone: any object is accepted as content and written back unchanged.
class AnyDocument : public nbx::Manifest
{
public:
    bool Parse(nbx::JsonReader& reader, const picojson::value& value) override
    {
        if (!reader.ExpectObject(value))
            return false;
        content = value;
        return true;
    }
    picojson::value Serialize() override { return content; }

    picojson::value content;
};

// The checksum bytes a wrapper carries.
nbx::Manifest::Checksum CarriedChecksum(const picojson::value& wrapper)
{
    nbx::JsonReader reader;
    nbx::Manifest::Checksum bytes{};
    Check(nbx::Manifest::ParseChecksum(reader, wrapper.get("checksum").get<std::string>(), bytes));
    return bytes;
}

void ParseWrapper(const std::string& text)
{
    AnyDocument document;
    if (!document.ParseChecked(text))
    {
        Check(!document.GetParseErrors().empty());
        return;
    }
    Check(document.GetParseErrors().empty());
    const picojson::value written = document.SerializeChecked(0);
    AnyDocument again;
    Check(again.ParseChecked(written.serialize(true)));
    Check(again.GetChecksum() == CarriedChecksum(written));
    Check(again.content.serialize() == document.content.serialize());
}

void ParseConfig(const std::string& text)
{
    // A written configuration leaves out its categories and is never read back.
    nbx::PromoConfig config;
    if (!config.Initialize(nullptr, text))
    {
        Check(!config.GetParseErrors().empty());
        Check(!nbx::PromoConfig::Create(nullptr, text));
        return;
    }
    Check(config.GetParseErrors().empty());
    Check(config.SerializeChecked(0).contains("checksum"));
}

struct DocumentKind
{
    const char* name;
    void (*parse)(const std::string& text);
};

const DocumentKind kDocuments[] = {
    {"checksum wrapper", &ParseWrapper},
    {"promotion configuration", &ParseConfig},
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size == 0)
        return 0;
    const DocumentKind& kind = kDocuments[data[0] % (sizeof(kDocuments) / sizeof(kDocuments[0]))];
    kind.parse(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    return 0;
}
