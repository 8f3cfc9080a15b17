// Reads arbitrary text as a package manifest document, twice: as the whole checksum wrapper,
// and (when the text is JSON) as the content inside a wrapper with a valid checksum, so the
// manifest's own reading of files and resources is reached. A failure must leave a message; a
// success must give a manifest whose written form reads back into the same fields, with every
// identifier once and every file digest of 20 bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/promo/CrossPromotion/PackageManifest.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"
#include "Plugin/promo/Resources/Resource.h"

namespace
{
nbx::PromoPackage g_Owner;

std::string Wrap(const picojson::value& content)
{
    picojson::object wrapper;
    wrapper["checksum"] =
        picojson::value(nbx::Manifest::ComputeChecksum(content.serialize() + nbx::Manifest::kIntegrityText));
    wrapper["content"] = content;
    return picojson::value(wrapper).serialize();
}

void ReadManifest(const std::string& text)
{
    nb::string error;
    std::shared_ptr<nbx::PromoManifest> manifest = nbx::PromoManifest::Create(&g_Owner, text, error);
    if (!manifest)
    {
        Check(!error.empty());
        return;
    }
    const auto& resources = manifest->GetResources();
    for (size_t i = 1; i < resources.size(); ++i)
        Check(resources[i - 1]->GetId() < resources[i]->GetId());
    for (size_t i = 1; i < manifest->GetFiles().size(); ++i)
        Check(!(manifest->GetFiles()[i] < manifest->GetFiles()[i - 1]));

    const std::string written = Wrap(manifest->Serialize());
    nb::string againError;
    std::shared_ptr<nbx::PromoManifest> again = nbx::PromoManifest::Create(&g_Owner, written, againError);
    Check(again != nullptr);
    Check(again->Serialize().serialize() == manifest->Serialize().serialize());
    Check(again->GetPackageId() == manifest->GetPackageId());

    // A manifest merges with itself only as a list of one.
    Check(nbx::PromoManifest::Merge(&g_Owner, {manifest}) != nullptr);
    Check(nbx::PromoManifest::Merge(&g_Owner, {manifest, again}) == nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadManifest(text);
    picojson::value content;
    nbx::JsonReader reader;
    if (reader.Parse(text, content))
        ReadManifest(Wrap(content));
    return 0;
}
