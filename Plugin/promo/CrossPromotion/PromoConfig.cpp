/*
 * Turns a configuration text into a filled object and the object back into a JSON value. Create
 * makes the object, and Initialize passes the text to the inherited ParseChecked. Parse moves the
 * content into the fields member by member and gives up at the first failed read, so the fields
 * may be half filled by then; Create hands such an object to nobody.
 */
#include "Plugin/promo/CrossPromotion/PromoConfig.h"

namespace nbx
{
namespace
{
// Tests presence only: a member whose value is null counts as present and goes on to the typed
// read. The type test comes first because picojson's get must not be called for a type the value
// does not hold.
bool HasMember(const picojson::value& object, const char* key)
{
    return object.is<picojson::object>() && object.get<picojson::object>().count(key) != 0;
}
} // namespace

std::shared_ptr<PromoConfig> PromoConfig::Create(PromoClient* owner, const nb::string& text)
{
    std::shared_ptr<PromoConfig> config = std::make_shared<PromoConfig>();
    if (!config->Initialize(owner, text))
        return {};
    return config;
}

bool PromoConfig::Initialize(PromoClient* owner, const nb::string& text)
{
    m_Owner = owner;
    return ParseChecked(text);
}

// The lists are appended to and never cleared here, so an object takes one parse; a second one
// would add its entries behind the first's.
bool PromoConfig::Parse(JsonReader& reader, const picojson::value& content)
{
    if (!reader.Read(content, "app_id", m_ApplicationId))
        return false;

    picojson::array categories;
    if (!reader.Read(content, "rotor_categories", categories))
        return false;
    for (const picojson::value& item : categories)
    {
        RotorCategory category;
        if (!reader.Read(item, "id", category.id) || !reader.Read(item, "name", category.name))
            return false;
        m_RotorCategories.push_back(std::move(category));
    }

    picojson::array elements;
    if (!reader.Read(content, "rotor_elements", elements))
        return false;
    for (const picojson::value& item : elements)
    {
        RotorElement element;
        if (!reader.Read(item, "id", element.id))
            return false;
        if (HasMember(item, "tags"))
        {
            picojson::array tags;
            if (!reader.Read(item, "tags", tags))
                return false;
            for (const picojson::value& tag : tags)
            {
                // A tag is kept as a whole object, its members unchecked; an entry of another type
                // fails the conversion and with it the whole parse.
                picojson::object object;
                if (!reader.Convert(tag, object))
                    return false;
                element.tags.push_back(std::move(object));
            }
        }
        if (HasMember(item, "categories"))
        {
            picojson::array names;
            if (!reader.Read(item, "categories", names))
                return false;
            for (const picojson::value& name : names)
            {
                nb::string text;
                if (!reader.Convert(name, text))
                    return false;
                element.categories.push_back(std::move(text));
            }
        }
        // Appended only once complete, so the list never holds an element with part of its tags or
        // categories.
        m_RotorElements.push_back(std::move(element));
    }

    nb::string updateUrl;
    if (!reader.Read(content, "update_url", updateUrl))
        return false;
    if (nbprv::Uri::IsValid(updateUrl))
        m_UpdateUri = nbprv::Uri(updateUrl);
    return true;
}

picojson::value PromoConfig::Serialize()
{
    picojson::object content;
    content["app_id"] = picojson::value(m_ApplicationId);
    content["update_url"] = picojson::value(m_UpdateUri.ToString());
    picojson::array elements;
    for (const RotorElement& element : m_RotorElements)
    {
        picojson::object item;
        item["id"] = picojson::value(element.id);
        picojson::array tags;
        // Copied, not moved: the element keeps its tags and can be serialised again.
        for (const picojson::object& tag : element.tags)
            tags.emplace_back(tag);
        item["tags"] = picojson::value(std::move(tags));
        picojson::array categories;
        for (const nb::string& category : element.categories)
            categories.emplace_back(category);
        item["categories"] = picojson::value(std::move(categories));
        elements.emplace_back(std::move(item));
    }
    content["rotor_elements"] = picojson::value(std::move(elements));
    return picojson::value(std::move(content));
}
} // namespace nbx
