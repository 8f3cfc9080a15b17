#pragma once
// The named, versioned, localisable values of a promotion package: texts, links, image file
// names, font file lists and tags. Each is read from one JSON description ("type", "id",
// "version", "content"), holds a default value and one value per language tag, and is never
// changed after creation; the value objects (descriptors) are shared by clones.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/kernel/Utilities/JsonReader.h"

namespace nbx
{
class ImageResource;
class TagResource;
class TextResource;
class LinkResource;
class FontResource;

class Resource
{
public:
    enum class Type : int32_t
    {
        Image = 0,
        Tag = 1,
        Text = 2,
        Link = 3,
        Font = 4,
    };

    // The value of a resource in one language.
    class Descriptor
    {
    public:
        virtual ~Descriptor() = default;
        // On failure writes one message into error.
        virtual bool Parse(const picojson::value& value, nb::string& error) = 0;
        virtual picojson::value Serialize() const = 0;
    };
    using DescriptorPtr = std::shared_ptr<const Descriptor>;
    using DescriptorMap = std::map<nb::string, DescriptorPtr>;

    // A resource of the kind named by "type"; empty on failure. A value that is not an object,
    // a missing or mistyped "type" and an unknown type add their message to the reader; type
    // "tag" makes no resource and adds nothing; a bad "id", "version" or "content" is logged.
    static std::shared_ptr<Resource> Create(JsonReader& reader, const picojson::value& value);
    // Exact, case-sensitive look-up of a kind's name; false for a name outside the table.
    static bool TypeFromName(const nb::string& name, Type& out);
    // "" for a kind outside the table.
    static const char* TypeToName(Type type);

    virtual ~Resource() = default;

    virtual ImageResource* AsImage() { return nullptr; }
    virtual TagResource* AsTag() { return nullptr; }
    virtual TextResource* AsText() { return nullptr; }
    virtual LinkResource* AsLink() { return nullptr; }
    virtual FontResource* AsFont() { return nullptr; }
    // A new object of the same kind, type, id and version sharing the descriptors.
    virtual std::shared_ptr<Resource> Clone() const { return {}; }
    // Reads "id", "version" and "content"; failures are logged.
    virtual bool Initialize(const picojson::value& value);
    // A new, empty descriptor of the kind.
    virtual std::shared_ptr<Descriptor> CreateDescriptor() const = 0;

    // {"id", "type", "version", "content"}: the default descriptor alone when there are no
    // languages, else an object of the languages plus "default". Reads back into an equal
    // resource.
    picojson::value Serialize() const;

    // The descriptor of the client's first language when the resource has one, else the
    // default descriptor. Only the first language of the list is tried.
    DescriptorPtr GetDescriptor() const;
    // The descriptor stored under tag, else the default one.
    DescriptorPtr GetDescriptor(const nb::string& tag) const;
    // The descriptor stored under exactly tag; empty when none.
    DescriptorPtr FindDescriptor(const nb::string& tag) const;

    Type GetType() const { return m_Type; }
    const nb::string& GetId() const { return m_Id; }
    int32_t GetVersion() const { return m_Version; }
    const DescriptorPtr& GetDefaultDescriptor() const { return m_Default; }
    const DescriptorMap& GetDescriptors() const { return m_Descriptors; }

    // The first tag of the client's language list; "" when there is no client or no language.
    static nb::string GetCurrentLanguage();

protected:
    explicit Resource(Type type) : m_Type(type) {}
    Resource(const Resource&) = default;
    Resource& operator=(const Resource&) = delete;

    // The descriptor of the current language, as the kind's own descriptor class.
    template <typename T> const T* CurrentDescriptor() const
    {
        return static_cast<const T*>(GetDescriptor().get());
    }
    template <typename T> const T* DescriptorFor(const nb::string& tag) const
    {
        return static_cast<const T*>(GetDescriptor(tag).get());
    }

private:
    // A new descriptor of the kind read from value; empty, with one message in error, when it
    // cannot be made or does not parse.
    std::shared_ptr<Descriptor> ParseDescriptor(const picojson::value& value, nb::string& error) const;

    Type m_Type;
    nb::string m_Id;
    int32_t m_Version = 0;
    DescriptorPtr m_Default;
    DescriptorMap m_Descriptors; // never holds "default"
};

// The parts every kind shares: its type, cloning, descriptor creation (Self::DescriptorType) and
// AsSelf.
template <typename Self, Resource::Type kType> class ResourceKind : public Resource
{
public:
    ResourceKind() : Resource(kType) {}

    std::shared_ptr<Resource> Clone() const override
    {
        return std::shared_ptr<Resource>(new Self(static_cast<const Self&>(*this)));
    }
    std::shared_ptr<Descriptor> CreateDescriptor() const override
    {
        return std::make_shared<typename Self::DescriptorType>();
    }
    Self* AsSelf() { return static_cast<Self*>(this); }

protected:
    ResourceKind(const ResourceKind&) = default;
};

class ImageResource : public ResourceKind<ImageResource, Resource::Type::Image>
{
public:
    struct ImageDescriptor : Descriptor
    {
        bool Parse(const picojson::value& value, nb::string& error) override;
        picojson::value Serialize() const override { return picojson::value(fileName); }
        nb::string fileName;
    };
    using DescriptorType = ImageDescriptor;

    ImageResource* AsImage() override { return this; }
    // The current language's file name, as stored.
    nb::string GetFileName() const;
};

class TagResource : public ResourceKind<TagResource, Resource::Type::Tag>
{
public:
    // Accepts any value and keeps nothing; written as null.
    struct TagDescriptor : Descriptor
    {
        bool Parse(const picojson::value&, nb::string&) override { return true; }
        picojson::value Serialize() const override { return picojson::value(); }
    };
    using DescriptorType = TagDescriptor;

    TagResource* AsTag() override { return this; }
};

class TextResource : public ResourceKind<TextResource, Resource::Type::Text>
{
public:
    struct TextDescriptor : Descriptor
    {
        bool Parse(const picojson::value& value, nb::string& error) override;
        picojson::value Serialize() const override { return picojson::value(text); }
        nb::string text;
    };
    using DescriptorType = TextDescriptor;

    TextResource* AsText() override { return this; }
    // The current language's text with its run-time variables expanded for that language.
    nb::string GetText() const;
    // The text stored for tag (else the default), not expanded.
    nb::string GetRawText(const nb::string& tag) const;
};

class LinkResource : public ResourceKind<LinkResource, Resource::Type::Link>
{
public:
    struct LinkDescriptor : Descriptor
    {
        bool Parse(const picojson::value& value, nb::string& error) override;
        picojson::value Serialize() const override { return picojson::value(href); }
        nb::string href;
    };
    using DescriptorType = LinkDescriptor;

    LinkResource* AsLink() override { return this; }
    // The current language's address, run-time variables expanded, parsed (empty when it does
    // not parse).
    nbprv::Uri GetUri() const;
    // The address stored for tag (else the default), not expanded.
    nb::string GetHref(const nb::string& tag) const;
};

class FontResource : public ResourceKind<FontResource, Resource::Type::Font>
{
public:
    // The base font first, then its fallbacks in order.
    struct FontDescriptor : Descriptor
    {
        bool Parse(const picojson::value& value, nb::string& error) override;
        picojson::value Serialize() const override;
        std::vector<nb::string> fontNames;
    };
    using DescriptorType = FontDescriptor;

    FontResource* AsFont() override { return this; }
    std::vector<nb::string> GetFontNames() const;
};
} // namespace nbx
