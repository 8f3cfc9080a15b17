#pragma once
// The manifest of a promotion package: "manifest.json" at the root of the package's archive, in
// the checksum wrapper. It names the application and the package revision, the address of the
// next package check, the package's files with their SHA-1 digests and the package's resources.
// Several manifests of increasing revision merge into one (the installed package overlaid with a
// downloaded one). Never changed after Create or Merge returns it.
//
// Content members: "app_id" (string), "package_id" (number, truncated), optional "update_url"
// (string; ignored when of another type), "files" (array of {"filename", "checksum": 40
// hexadecimal digits}), "resources" (array of resource descriptions).
#include <cstdint>
#include <memory>
#include <vector>

#include "Plugin/kernel/Network/Uri.h"
#include "Plugin/promo/CrossPromotion/Manifest.h"

namespace nbx
{
class PromoPackage;
class Resource;

class PromoManifest : public Manifest
{
public:
    struct File
    {
        nb::string filename;
        Checksum checksum{};

        // Same name and all 20 checksum bytes.
        bool operator==(const File& other) const
        {
            return filename == other.filename && checksum == other.checksum;
        }
        // By name, byte order.
        bool operator<(const File& other) const { return filename < other.filename; }
    };
    using ResourceList = std::vector<std::shared_ptr<Resource>>;

    // A manifest of owner parsed from a wrapper text; empty when owner is null or the text does
    // not parse, and error then holds the reader's messages, one per line.
    static std::shared_ptr<PromoManifest> Create(PromoPackage* owner, const nb::string& text,
                                                 nb::string& error);
    // One manifest over a chain of manifests of one application with strictly increasing
    // package_id: the last one's app_id, package_id and update_url; for each file name the file
    // of the latest manifest; for each resource identifier the highest version (copies). Empty
    // for a null owner, an empty list, a null element or a broken chain.
    static std::shared_ptr<PromoManifest> Merge(PromoPackage* owner,
                                                const std::vector<std::shared_ptr<PromoManifest>>& manifests);

    explicit PromoManifest(PromoPackage* owner) : m_Owner(owner) {}

    // Stops at the first missing or mistyped required member; every bad file or resource
    // element is reported ("File %d: %s", "Resource %d: %s") before it fails.
    bool Parse(JsonReader& reader, const picojson::value& content) override;
    picojson::value Serialize() override;

    // Sorts by name (then checksum) and drops every file equal to the one before it.
    static void NormalizeFiles(std::vector<File>& files);
    // Sorts by identifier, then version descending, and keeps the first of each identifier: its
    // highest version (of equal versions, the one listed first).
    static void NormalizeResources(ResourceList& resources);

    PromoPackage* GetOwner() const { return m_Owner; }
    const nb::string& GetAppId() const { return m_AppId; }
    int32_t GetPackageId() const { return m_PackageId; }
    const nbprv::Uri& GetUpdateUrl() const { return m_UpdateUrl; }
    const std::vector<File>& GetFiles() const { return m_Files; }
    // Sorted by identifier, one resource per identifier.
    const ResourceList& GetResources() const { return m_Resources; }

private:
    bool ParseFiles(JsonReader& reader, const picojson::array& elements);
    bool ParseFile(JsonReader& reader, const picojson::value& element);
    bool ParseResources(JsonReader& reader, const picojson::array& elements);

    PromoPackage* m_Owner = nullptr;
    nb::string m_AppId;
    int32_t m_PackageId = -1;
    nbprv::Uri m_UpdateUrl;
    std::vector<File> m_Files;
    ResourceList m_Resources;
};
} // namespace nbx
