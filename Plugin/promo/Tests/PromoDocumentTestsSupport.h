#pragma once
// Builds checksum-wrapped documents for tests the way the promotion service does: the content's
// compact picojson text, hashed with the integrity text.
#include <string>

#include "Plugin/promo/CrossPromotion/Manifest.h"

namespace nbtest
{
// The wrapper text around a content given as JSON text (which must parse). prettify writes the
// wrapper indented, as shipped files usually are.
inline std::string WrapDocument(const std::string& contentJson, bool prettify = false)
{
    picojson::value content;
    const std::string error = picojson::parse(content, contentJson);
    if (!error.empty())
        return "<bad test content: " + error + ">";
    picojson::object wrapper;
    wrapper["checksum"] =
        picojson::value(nbx::Manifest::ComputeChecksum(content.serialize() + nbx::Manifest::kIntegrityText));
    wrapper["content"] = content;
    return picojson::value(wrapper).serialize(prettify);
}

// A configuration content with one category and one element, whose next check is updateUrl.
inline std::string ConfigContent(const std::string& appId, const std::string& updateUrl)
{
    return "{\"app_id\":\"" + appId +
           "\",\"rotor_categories\":[{\"id\":\"c1\",\"name\":\"Puzzles\"}],"
           "\"rotor_elements\":[{\"id\":\"game1\",\"tags\":[{\"kind\":\"new\"}],\"categories\":[\"c1\"]}],"
           "\"update_url\":\"" +
           updateUrl + "\"}";
}
} // namespace nbtest
