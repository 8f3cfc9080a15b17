/*
 * Parses, normalizes, serializes and merges package manifests. Create hands the text to the
 * inherited ParseChecked, and Parse fills the members from the content; its array helpers gather
 * the errors of all elements and then sort and deduplicate what they stored. Merge skips parsing:
 * it builds a new manifest from the members of a chain that is already parsed, so it has to
 * restore the same order and uniqueness itself. The rest of the code relies on that: resource
 * pointers are non-null, and resources hold one entry per identifier.
 */
#include "Plugin/promo/CrossPromotion/PackageManifest.h"

#include <algorithm>

#include "Plugin/kernel/Utilities/Encoding.h"
#include "Plugin/promo/Resources/Resource.h"

namespace nbx
{
std::shared_ptr<PromoManifest> PromoManifest::Create(PromoPackage* owner, const nb::string& text,
                                                     nb::string& error)
{
    // A null owner returns before error is touched, so a caller that needs a message must clear or
    // check error itself.
    if (owner == nullptr)
        return {};
    auto manifest = std::make_shared<PromoManifest>(owner);
    JsonReader reader;
    if (!manifest->ParseChecked(text, reader))
    {
        error = reader.GetErrorText();
        return {};
    }
    return manifest;
}

// Members are filled in as they are read, so after a failure the object is partly filled; Create
// drops it in that case. "files" is finished before "resources" is looked at, so a bad file
// element hides the errors of the resources.
bool PromoManifest::Parse(JsonReader& reader, const picojson::value& content)
{
    if (!reader.Read(content, "app_id", m_AppId))
        return false;
    int packageId = 0;
    if (!reader.Read(content, "package_id", packageId))
        return false;
    m_PackageId = packageId;

    // Optional: absent or of another type leaves the address empty, without a message.
    if (content.is<picojson::object>())
    {
        const picojson::object& object = content.get<picojson::object>();
        const auto updateUrl = object.find("update_url");
        if (updateUrl != object.end() && updateUrl->second.is<std::string>())
            m_UpdateUrl = nbprv::Uri(updateUrl->second.get<std::string>());
    }

    picojson::array files;
    if (!reader.Read(content, "files", files) || !ParseFiles(reader, files))
        return false;
    picojson::array resources;
    if (!reader.Read(content, "resources", resources))
        return false;
    return ParseResources(reader, resources);
}

bool PromoManifest::ParseFiles(JsonReader& reader, const picojson::array& elements)
{
    m_Files.reserve(elements.size());
    bool ok = true;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        // Every element gets a reader of its own, so its messages can be taken out and prefixed
        // with the zero-based index: a bad third element is reported as "File 2: ...". The loop
        // goes on after a failure so that one pass reports all bad elements.
        JsonReader element;
        if (!ParseFile(element, elements[i]))
        {
            reader.AddError("File %d: %s", static_cast<int>(i), element.GetErrorText().c_str());
            ok = false;
        }
    }
    NormalizeFiles(m_Files);
    return ok;
}

bool PromoManifest::ParseFile(JsonReader& reader, const picojson::value& element)
{
    if (!reader.ExpectObject(element))
        return false;
    File file;
    nb::string checksum;
    if (!reader.Read(element, "filename", file.filename) || !reader.Read(element, "checksum", checksum))
        return false;
    // The file is appended last, after both members are present and the digest has parsed, so
    // m_Files holds no half-read entries.
    if (!ParseChecksum(reader, checksum, file.checksum))
        return false;
    m_Files.push_back(std::move(file));
    return true;
}

bool PromoManifest::ParseResources(JsonReader& reader, const picojson::array& elements)
{
    m_Resources.reserve(elements.size());
    bool ok = true;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        JsonReader element;
        std::shared_ptr<Resource> resource = Resource::Create(element, elements[i]);
        // Both conditions count: a resource may come back although its reader recorded an error,
        // and it is then refused as well. Null pointers never enter m_Resources, which
        // NormalizeResources needs because it dereferences every element.
        if (resource && !element.HasFailed())
        {
            m_Resources.push_back(std::move(resource));
            continue;
        }
        reader.AddError("Resource %d: %s", static_cast<int>(i), element.GetErrorText().c_str());
        ok = false;
    }
    NormalizeResources(m_Resources);
    return ok;
}

// Two entries with one name but different digests both survive, since std::unique compares with
// operator==. The pairs (b,1), (a,2), (a,1), (a,2) become (a,1), (a,2), (b,1).
void PromoManifest::NormalizeFiles(std::vector<File>& files)
{
    // Ordering equal names by checksum as well puts every pair of equal files side by side.
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b)
              { return a.filename != b.filename ? a.filename < b.filename : a.checksum < b.checksum; });
    files.erase(std::unique(files.begin(), files.end()), files.end());
}

// The descending version order puts the entry to keep at the front of its group, because
// std::unique keeps the first of equal neighbours. Versions 1, 3, 2 of one identifier sort to 3,
// 2, 1 and leave 3. The pointers must not be null.
void PromoManifest::NormalizeResources(ResourceList& resources)
{
    std::stable_sort(resources.begin(), resources.end(),
                     [](const std::shared_ptr<Resource>& a, const std::shared_ptr<Resource>& b)
                     {
                         if (a->GetId() != b->GetId())
                             return a->GetId() < b->GetId();
                         return a->GetVersion() > b->GetVersion();
                     });
    resources.erase(std::unique(resources.begin(), resources.end(),
                                [](const std::shared_ptr<Resource>& a, const std::shared_ptr<Resource>& b)
                                { return a->GetId() == b->GetId(); }),
                    resources.end());
}

// Writes the member names that Parse reads. An empty update address is left out, which Parse
// accepts as absent. JSON numbers are doubles in picojson, and a double holds every int32_t
// exactly.
picojson::value PromoManifest::Serialize()
{
    picojson::object object;
    object["app_id"] = picojson::value(m_AppId);
    object["package_id"] = picojson::value(static_cast<double>(m_PackageId));
    if (!m_UpdateUrl.IsEmpty())
        object["update_url"] = picojson::value(m_UpdateUrl.ToString());
    picojson::array files;
    files.reserve(m_Files.size());
    for (const File& file : m_Files)
    {
        picojson::object item;
        item["filename"] = picojson::value(file.filename);
        item["checksum"] =
            picojson::value(nbprv::Util::ToHexString(file.checksum.data(), file.checksum.size()));
        files.emplace_back(std::move(item));
    }
    object["files"] = picojson::value(std::move(files));
    picojson::array resources;
    resources.reserve(m_Resources.size());
    for (const std::shared_ptr<Resource>& resource : m_Resources)
        resources.push_back(resource->Serialize());
    object["resources"] = picojson::value(std::move(resources));
    return picojson::value(std::move(object));
}

std::shared_ptr<PromoManifest>
PromoManifest::Merge(PromoPackage* owner, const std::vector<std::shared_ptr<PromoManifest>>& manifests)
{
    if (owner == nullptr || manifests.empty())
        return {};
    for (const std::shared_ptr<PromoManifest>& manifest : manifests)
    {
        if (!manifest)
            return {};
    }
    // Neighbours are compared, which is enough for the whole chain. Revisions 3, 5, 9 pass; 3, 5,
    // 5 fail, because equal revisions do not say which manifest is the later one.
    for (size_t i = 1; i < manifests.size(); ++i)
    {
        const PromoManifest& previous = *manifests[i - 1];
        const PromoManifest& next = *manifests[i];
        if (previous.m_AppId != next.m_AppId || !(previous.m_PackageId < next.m_PackageId))
            return {};
    }

    auto merged = std::make_shared<PromoManifest>(owner);
    const PromoManifest& last = *manifests.back();
    merged->m_AppId = last.m_AppId;
    merged->m_PackageId = last.m_PackageId;
    merged->m_UpdateUrl = last.m_UpdateUrl;

    size_t fileCount = 0;
    size_t resourceCount = 0;
    for (const std::shared_ptr<PromoManifest>& manifest : manifests)
    {
        fileCount += manifest->m_Files.size();
        resourceCount += manifest->m_Resources.size();
    }
    // Latest manifest first: the stable sort then keeps its file for each name.
    merged->m_Files.reserve(fileCount);
    for (auto it = manifests.rbegin(); it != manifests.rend(); ++it)
        merged->m_Files.insert(merged->m_Files.end(), (*it)->m_Files.begin(), (*it)->m_Files.end());
    // operator< looks at the name alone, so files of one name keep their insertion order, latest
    // manifest first. If revision 3 lists "a" with digest 1 and revision 5 lists "a" with digest
    // 2, digest 2 comes first and std::unique keeps it.
    std::stable_sort(merged->m_Files.begin(), merged->m_Files.end());
    merged->m_Files.erase(std::unique(merged->m_Files.begin(), merged->m_Files.end(),
                                      [](const File& a, const File& b) { return a.filename == b.filename; }),
                          merged->m_Files.end());

    merged->m_Resources.reserve(resourceCount);
    for (const std::shared_ptr<PromoManifest>& manifest : manifests)
    {
        for (const std::shared_ptr<Resource>& resource : manifest->m_Resources)
        {
            // The merged manifest gets its own copies and shares no resource objects with its
            // sources. A resource whose Clone gives nothing is left out without failing the merge.
            if (std::shared_ptr<Resource> copy = resource->Clone())
                merged->m_Resources.push_back(std::move(copy));
        }
    }
    // Resources were appended oldest manifest first, so if two manifests carry an identifier in
    // the same version, the copy from the older one stays.
    NormalizeResources(merged->m_Resources);

    merged->MarkDirty();
    merged->UpdateChecksum(0);
    return merged;
}
} // namespace nbx
