#include "Plugin/promo/Resources/Resource.h"

#include <cstring>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"

namespace nbx
{
namespace
{
struct TypeName
{
    Resource::Type type;
    const char* name;
};

constexpr TypeName kTypeNames[] = {
    {Resource::Type::Image, "image"}, {Resource::Type::Tag, "tag"},   {Resource::Type::Text, "text"},
    {Resource::Type::Link, "link"},   {Resource::Type::Font, "font"},
};

const char kDefaultLanguage[] = "default";

// Reads a string descriptor value or names the failure.
bool ParseString(const picojson::value& value, nb::string& out, nb::string& error, const char* message)
{
    if (!value.is<std::string>())
    {
        error = message;
        return false;
    }
    out = value.get<std::string>();
    return true;
}

std::vector<nb::string> CurrentLanguages()
{
    const Client* client = GetClient();
    return client != nullptr ? client->GetLanguages() : std::vector<nb::string>();
}
} // namespace

bool Resource::TypeFromName(const nb::string& name, Type& out)
{
    for (const TypeName& entry : kTypeNames)
    {
        if (name == entry.name)
        {
            out = entry.type;
            return true;
        }
    }
    return false;
}

const char* Resource::TypeToName(Type type)
{
    for (const TypeName& entry : kTypeNames)
    {
        if (entry.type == type)
            return entry.name;
    }
    return "";
}

std::shared_ptr<Resource> Resource::Create(JsonReader& reader, const picojson::value& value)
{
    if (!reader.ExpectObject(value))
        return {};
    nb::string typeName;
    if (!reader.Read(value, "type", typeName))
        return {};
    Type type;
    if (!TypeFromName(typeName, type))
    {
        reader.AddError("\"%s\" is not know type of resource.", typeName.c_str());
        return {};
    }
    std::shared_ptr<Resource> resource;
    switch (type)
    {
    case Type::Image:
        resource = std::make_shared<ImageResource>();
        break;
    case Type::Text:
        resource = std::make_shared<TextResource>();
        break;
    case Type::Link:
        resource = std::make_shared<LinkResource>();
        break;
    case Type::Font:
        resource = std::make_shared<FontResource>();
        break;
    case Type::Tag:
        // Tags are described in the package but are not resources of their own.
        return {};
    }
    if (!resource || !resource->Initialize(value))
        return {};
    return resource;
}

bool Resource::Initialize(const picojson::value& value)
{
    if (!value.is<picojson::object>())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                        "Resource: Invalid resource description. Object expected.");
        return false;
    }
    const picojson::object& object = value.get<picojson::object>();

    const auto id = object.find("id");
    if (id == object.end() || !id->second.is<std::string>())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                        "Resource: Invalid resource identifier.");
        return false;
    }
    m_Id = id->second.get<std::string>();

    const auto version = object.find("version");
    if (version == object.end() || !version->second.is<double>())
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                        "Resource: Invalid resource version.");
        return false;
    }
    // The reader's conversion truncates toward zero and saturates at the 32-bit range.
    JsonReader conversion;
    int number = 0;
    conversion.Convert(version->second, number);
    m_Version = number;

    const auto content = object.find("content");
    const picojson::value missing;
    const picojson::value& contentValue = content != object.end() ? content->second : missing;
    nb::string error;
    if (contentValue.is<picojson::object>())
    {
        for (const auto& member : contentValue.get<picojson::object>())
        {
            std::shared_ptr<Descriptor> descriptor = ParseDescriptor(member.second, error);
            if (!descriptor)
            {
                nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                                "Resource: Failed to parse descriptor for \"%s\" language: %s",
                                member.first.c_str(), error.c_str());
                return false;
            }
            if (member.first == kDefaultLanguage)
                m_Default = std::move(descriptor);
            else
                m_Descriptors[member.first] = std::move(descriptor);
        }
    }
    else
    {
        std::shared_ptr<Descriptor> descriptor = ParseDescriptor(contentValue, error);
        if (!descriptor)
        {
            nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                            "Resource: Failed to parse descriptor: %s", error.c_str());
            return false;
        }
        m_Default = std::move(descriptor);
    }

    if (!m_Default)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Resource::Initialize", 0,
                        "Resource: Failed to find default value.");
        return false;
    }
    return true;
}

std::shared_ptr<Resource::Descriptor> Resource::ParseDescriptor(const picojson::value& value,
                                                                nb::string& error) const
{
    std::shared_ptr<Descriptor> descriptor = CreateDescriptor();
    if (!descriptor)
    {
        error = "Failed to create descriptor.";
        return {};
    }
    if (!descriptor->Parse(value, error))
        return {};
    return descriptor;
}

picojson::value Resource::Serialize() const
{
    picojson::object object;
    object["id"] = picojson::value(m_Id);
    object["type"] = picojson::value(std::string(TypeToName(m_Type)));
    object["version"] = picojson::value(static_cast<double>(m_Version));
    if (m_Descriptors.empty())
    {
        object["content"] = m_Default ? m_Default->Serialize() : picojson::value();
    }
    else
    {
        picojson::object content;
        for (const auto& entry : m_Descriptors)
            content[entry.first] = entry.second->Serialize();
        content[kDefaultLanguage] = m_Default ? m_Default->Serialize() : picojson::value();
        object["content"] = picojson::value(std::move(content));
    }
    return picojson::value(std::move(object));
}

nb::string Resource::GetCurrentLanguage()
{
    const std::vector<nb::string> languages = CurrentLanguages();
    return languages.empty() ? nb::string() : languages.front();
}

Resource::DescriptorPtr Resource::GetDescriptor() const
{
    const std::vector<nb::string> languages = CurrentLanguages();
    if (languages.empty())
        return m_Default;
    if (DescriptorPtr found = FindDescriptor(languages.front()))
        return found;
    return m_Default;
}

Resource::DescriptorPtr Resource::GetDescriptor(const nb::string& tag) const
{
    if (DescriptorPtr found = FindDescriptor(tag))
        return found;
    return m_Default;
}

Resource::DescriptorPtr Resource::FindDescriptor(const nb::string& tag) const
{
    const auto found = m_Descriptors.find(tag);
    return found != m_Descriptors.end() ? found->second : DescriptorPtr();
}

// --- kinds -------------------------------------------------------------------------------

bool ImageResource::ImageDescriptor::Parse(const picojson::value& value, nb::string& error)
{
    return ParseString(value, fileName, error, "Invalid filename value type.");
}

nb::string ImageResource::GetFileName() const
{
    const ImageDescriptor* descriptor = CurrentDescriptor<ImageDescriptor>();
    return descriptor != nullptr ? descriptor->fileName : nb::string();
}

bool TextResource::TextDescriptor::Parse(const picojson::value& value, nb::string& error)
{
    return ParseString(value, text, error, "Invalid text value type.");
}

nb::string TextResource::GetText() const
{
    const nb::string language = GetCurrentLanguage();
    const TextDescriptor* descriptor = CurrentDescriptor<TextDescriptor>();
    return ExpandVariables(descriptor != nullptr ? descriptor->text : nb::string(), language.c_str());
}

nb::string TextResource::GetRawText(const nb::string& tag) const
{
    const TextDescriptor* descriptor = DescriptorFor<TextDescriptor>(tag);
    return descriptor != nullptr ? descriptor->text : nb::string();
}

bool LinkResource::LinkDescriptor::Parse(const picojson::value& value, nb::string& error)
{
    return ParseString(value, href, error, "Invalid href value type.");
}

nbprv::Uri LinkResource::GetUri() const
{
    const nb::string language = GetCurrentLanguage();
    const LinkDescriptor* descriptor = CurrentDescriptor<LinkDescriptor>();
    return nbprv::Uri(
        ExpandVariables(descriptor != nullptr ? descriptor->href : nb::string(), language.c_str()));
}

nb::string LinkResource::GetHref(const nb::string& tag) const
{
    const LinkDescriptor* descriptor = DescriptorFor<LinkDescriptor>(tag);
    return descriptor != nullptr ? descriptor->href : nb::string();
}

bool FontResource::FontDescriptor::Parse(const picojson::value& value, nb::string& error)
{
    if (!value.is<picojson::array>())
    {
        error = "Invalid base value type.";
        return false;
    }
    std::vector<nb::string> names;
    for (const picojson::value& item : value.get<picojson::array>())
    {
        if (!item.is<std::string>())
        {
            error = "Invalid fallback font";
            return false;
        }
        names.push_back(item.get<std::string>());
    }
    fontNames = std::move(names);
    return true;
}

picojson::value FontResource::FontDescriptor::Serialize() const
{
    picojson::array names;
    names.reserve(fontNames.size());
    for (const nb::string& name : fontNames)
        names.emplace_back(name);
    return picojson::value(std::move(names));
}

std::vector<nb::string> FontResource::GetFontNames() const
{
    const FontDescriptor* descriptor = CurrentDescriptor<FontDescriptor>();
    return descriptor != nullptr ? descriptor->fontNames : std::vector<nb::string>();
}
} // namespace nbx
