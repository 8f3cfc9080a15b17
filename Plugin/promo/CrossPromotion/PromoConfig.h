#pragma once
// The promotion configuration: the application it belongs to, the rotor categories and rotor
// elements the dashboard shows, and the address of the next configuration check. Delivered by
// the promotion service at "/nbpromo/json/1" or shipped as "xpromo-<application id>.json", always
// in the checksum wrapper. Never changed after a successful parse.
//
// Content members: "app_id" (string), "rotor_categories" (array of {"id", "name"} strings),
// "rotor_elements" (array of {"id" string, optional "tags" array of objects, optional
// "categories" array of strings}), "update_url" (string). Other members are ignored.
#include <memory>
#include <vector>

#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/promo/CrossPromotion/Manifest.h"

namespace nbx
{
class PromoClient;

class PromoConfig : public Manifest
{
public:
    struct RotorCategory
    {
        nb::string id;
        nb::string name;
    };

    struct RotorElement
    {
        nb::string id;
        std::vector<picojson::object> tags;
        std::vector<nb::string> categories;
    };

    // A configuration parsed from a wrapper text; empty when it does not parse.
    static std::shared_ptr<PromoConfig> Create(PromoClient* owner, const nb::string& text);

    PromoConfig() = default;

    // owner := client (kept, never owned), then ParseChecked on the text.
    bool Initialize(PromoClient* owner, const nb::string& text);

    // Stops at the first missing or mistyped member with the reader's message. An "update_url"
    // that is not a valid URI leaves the update address empty and still parses.
    bool Parse(JsonReader& reader, const picojson::value& content) override;
    // "app_id", "update_url" and "rotor_elements" (each with "id", "tags" and "categories",
    // written even when empty). The rotor categories are not written.
    picojson::value Serialize() override;

    PromoClient* GetOwner() const { return m_Owner; }
    const nb::string& GetApplicationId() const { return m_ApplicationId; }
    const std::vector<RotorElement>& GetRotorElements() const { return m_RotorElements; }
    const std::vector<RotorCategory>& GetRotorCategories() const { return m_RotorCategories; }
    const nbprv::Uri& GetUpdateUri() const { return m_UpdateUri; }

private:
    PromoClient* m_Owner = nullptr;
    nb::string m_ApplicationId;
    std::vector<RotorElement> m_RotorElements;
    std::vector<RotorCategory> m_RotorCategories;
    nbprv::Uri m_UpdateUri;
};
} // namespace nbx
