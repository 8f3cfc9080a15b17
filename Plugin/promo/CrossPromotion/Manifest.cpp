#include "Plugin/promo/CrossPromotion/Manifest.h"

#include <iterator>

#include "Plugin/kernel/Utilities/Encoding.h"

namespace nbx
{
namespace
{
constexpr size_t kChecksumDigits = 40;

// picojson's compact text of a value, written into a text with reserve bytes set aside.
nb::string CompactText(const picojson::value& value, uint32_t reserve)
{
    nb::string text;
    text.reserve(reserve);
    value.serialize(std::back_inserter(text), false);
    return text;
}
} // namespace

bool Manifest::Parse(JsonReader& reader, const picojson::value& content)
{
    (void)reader;
    (void)content;
    return false;
}

picojson::value Manifest::Serialize()
{
    return picojson::value(picojson::object());
}

picojson::value Manifest::SerializeChecked(uint32_t sizeHint)
{
    picojson::object wrapper;
    const picojson::value content = Serialize();
    if (sizeHint != 0)
        m_SizeHint = sizeHint;
    else if (m_SizeHint == 0)
        m_SizeHint = kDefaultSizeHint;
    nb::string text = CompactText(content, m_SizeHint);
    text += kIntegrityText;
    wrapper["content"] = content;
    wrapper["checksum"] = picojson::value(ComputeChecksum(text));
    return picojson::value(std::move(wrapper));
}

bool Manifest::ParseChecked(const nb::string& text, JsonReader& reader)
{
    if (!reader.Parse(text, m_Document))
        return false;
    if (!reader.ExpectObject(m_Document))
        return false;
    nb::string checksumText;
    picojson::object content;
    if (!reader.Read(m_Document, "checksum", checksumText) || !reader.Read(m_Document, "content", content))
        return false;
    Checksum checksum;
    if (!ParseChecksum(reader, checksumText, checksum))
        return false;
    const size_t hint = text.size() + kSizeHintMargin;
    m_SizeHint = hint > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(hint);
    if (!Parse(reader, picojson::value(std::move(content))))
        return false;
    m_Checksum = checksum;
    return true;
}

bool Manifest::ParseChecked(const nb::string& text)
{
    JsonReader reader;
    const bool parsed = ParseChecked(text, reader);
    m_ParseErrors = reader.GetErrorText();
    return parsed;
}

void Manifest::UpdateChecksum(uint32_t sizeHint)
{
    if (!m_Dirty)
        return;
    m_Dirty = false;
    m_Document = SerializeChecked(sizeHint);
    JsonReader reader;
    nb::string checksumText;
    if (reader.Read(m_Document, "checksum", checksumText))
        ParseChecksum(reader, checksumText, m_Checksum);
}

nb::string Manifest::ComputeChecksum(const nb::string& text)
{
    unsigned char digest[20];
    nbprv::Util::Sha1(digest, text.data(), static_cast<unsigned int>(text.size()));
    return nbprv::Util::ToHexString(digest, sizeof(digest));
}

bool Manifest::ParseChecksum(JsonReader& reader, const nb::string& text, Checksum& out)
{
    if (text.size() != kChecksumDigits)
    {
        reader.AddError("Invalid checksum length.");
        return false;
    }
    const nb::string bytes = nbprv::Util::FromHexString(text);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(bytes[i]);
    return true;
}
} // namespace nbx
