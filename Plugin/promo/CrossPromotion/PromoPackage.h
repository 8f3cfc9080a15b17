#pragma once
// One set of promotion resources: an archive (zip file, folder or overlay) and the package
// manifest read from its "manifest.json", which lists the package's files with their SHA-1
// digests and describes its resources. Packages of increasing revision merge into one package
// over an overlay of their archives.
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/CancellationToken.h"
#include "Plugin/promo/CrossPromotion/PackageManifest.h"

namespace nbprv
{
class IStream;
}

namespace nbx
{
class Archive;

class PromoPackage : public std::enable_shared_from_this<PromoPackage>
{
public:
    static constexpr char kManifestName[] = "manifest.json";
    static constexpr uint32_t kHashChunkSize = 4096;

    // A package over the archive with the manifest read from it; empty when that fails (logged).
    static std::shared_ptr<PromoPackage> Create(const std::shared_ptr<Archive>& archive);
    // A package over an overlay of the packages' archives (later ones hide earlier ones) with
    // their merged manifest; empty when the manifests do not merge or an element is null.
    static std::shared_ptr<PromoPackage> Merge(const std::vector<std::shared_ptr<PromoPackage>>& packages);

    PromoPackage() = default;

    // Without a manifest, reads "manifest.json" from the archive: "PromoPackage: Failed to find
    // resource manifest." when it is missing, "PromoPackage: Resource manifest is larger than
    // the limit of %u bytes." past UnpackLimits::maximumManifestSize, "PromoPackage: Failed to
    // read resource manifest." when it cannot be read whole, "PromoPackage: Failed to process
    // manifest:\n..." with the reader's messages when it does not parse.
    bool Initialize(const std::shared_ptr<Archive>& archive, std::shared_ptr<PromoManifest> manifest);
    // Every listed file is present and its SHA-1 equals the listed digest (a mismatch logs
    // nothing). The files read count against UnpackLimits::maximumPackageSize, as their
    // extraction would: past it, "PromoPackage: The listed files hold more than %llu bytes, the
    // limit." and false. Once the token is cancelled the check stops between two chunks
    // (false). `hashed`, when given, receives the bytes read.
    bool Verify(const CancellationToken& token = CancellationToken(), uint64_t* hashed = nullptr) const;
    // The archive's stream for the member; empty when absent.
    std::shared_ptr<nbprv::IStream> OpenStream(const char* name) const;
    const std::vector<PromoManifest::File>& GetFiles() const;

    const std::shared_ptr<Archive>& GetArchive() const { return m_Archive; }
    const std::shared_ptr<PromoManifest>& GetManifest() const { return m_Manifest; }

    enum class ReadResult
    {
        Complete, // the source ended within the limit
        TooLarge, // the source holds more than limit bytes
        Failed,   // a read or a write failed before the source's end
    };
    // Copies the rest of source into destination, stopping once more than limit bytes came.
    static ReadResult ReadAtMost(const std::shared_ptr<nbprv::IStream>& source, uint32_t limit,
                                 const std::shared_ptr<nbprv::IStream>& destination);
    // The rest of the stream as text; empty when no reader can be made.
    static nb::string ReadAllText(const std::shared_ptr<nbprv::IStream>& stream);
    enum class HashResult
    {
        Complete,  // the digest of the whole rest of the stream
        TooLarge,  // more than the budget came
        Cancelled, // the token was cancelled between two chunks
    };
    // SHA-1 of the rest of the stream, read in chunks of 4096 bytes until a read gives nothing,
    // taking at most `budget` bytes; `hashed` grows by the bytes read.
    static HashResult HashStream(const std::shared_ptr<nbprv::IStream>& stream, Manifest::Checksum& digest,
                                 uint64_t budget, const CancellationToken& token, uint64_t& hashed);

private:
    std::shared_ptr<Archive> m_Archive;
    std::shared_ptr<PromoManifest> m_Manifest;
};
} // namespace nbx
