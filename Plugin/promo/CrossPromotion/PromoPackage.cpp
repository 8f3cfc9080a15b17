/*
 * Pairs an archive with the manifest that lists its files, joins several such pairs into one
 * package, and checks the listed files against their checksums. Create reads the manifest out of
 * the archive, while Merge builds a combined manifest first and hands it to Initialize, which then
 * skips that reading. Neither of them hashes any file: that is left to Verify, which streams the
 * files through HashStream under one byte limit for the whole package.
 */
#include "Plugin/promo/CrossPromotion/PromoPackage.h"

#include <algorithm>

#include "Plugin/kernel/IO/Hash.h"
#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/Archives/Archive.h"

namespace nbx
{
std::shared_ptr<PromoPackage> PromoPackage::Create(const std::shared_ptr<Archive>& archive)
{
    auto package = std::make_shared<PromoPackage>();
    if (!package->Initialize(archive, nullptr))
        return {};
    return package;
}

// All or nothing: one empty entry among the packages, or a failure to merge the manifests or
// archives, gives an empty result. The archives and manifests are collected in the same order as
// the packages, and the sources themselves are not changed.
std::shared_ptr<PromoPackage> PromoPackage::Merge(const std::vector<std::shared_ptr<PromoPackage>>& packages)
{
    std::vector<std::shared_ptr<Archive>> archives;
    std::vector<std::shared_ptr<PromoManifest>> manifests;
    archives.reserve(packages.size());
    manifests.reserve(packages.size());
    for (const std::shared_ptr<PromoPackage>& package : packages)
    {
        if (!package)
            return {};
        archives.push_back(package->m_Archive);
        manifests.push_back(package->m_Manifest);
    }
    // Made before the manifest, which is given a pointer to the package it belongs to.
    auto merged = std::make_shared<PromoPackage>();
    std::shared_ptr<PromoManifest> manifest = PromoManifest::Merge(merged.get(), manifests);
    std::shared_ptr<Archive> archive = Archive::Create(archives);
    // The null tests run first, so the manifest is moved only after it was found to exist.
    if (!manifest || !archive || !merged->Initialize(archive, std::move(manifest)))
        return {};
    return merged;
}

// With a manifest given, the archive is not searched for one; without it, the entry kManifestName
// is read and parsed. Both fields are set at the very end, so a failed call leaves the package as
// it was.
bool PromoPackage::Initialize(const std::shared_ptr<Archive>& archive,
                              std::shared_ptr<PromoManifest> manifest)
{
    if (!archive)
        return false;
    if (!manifest)
    {
        if (!archive->Contains(kManifestName))
        {
            nbprv::LogError(__FILE__, __LINE__, "nbx::PromoPackage::Initialize", 0,
                            "PromoPackage: Failed to find resource manifest.");
            return false;
        }
        // Read front to back into a copy no larger than the limit: the manifest is parsed whole,
        // and parsing costs several times the text.
        const uint32_t limit = UnpackLimits::Get().maximumManifestSize;
        std::shared_ptr<nbprv::IStream> stream = archive->OpenSequentialStream(kManifestName);
        std::shared_ptr<nbprv::IStream> text = nbprv::MemoryStream::Create();
        // A stream that could not be opened or created is reported in the same way as a failed
        // read.
        const ReadResult read = stream && text ? ReadAtMost(stream, limit, text) : ReadResult::Failed;
        if (read != ReadResult::Complete)
        {
            if (read == ReadResult::TooLarge)
                nbprv::LogError(__FILE__, __LINE__, "nbx::PromoPackage::Initialize", 0,
                                "PromoPackage: Resource manifest is larger than the limit of %u bytes.",
                                limit);
            else
                nbprv::LogError(__FILE__, __LINE__, "nbx::PromoPackage::Initialize", 0,
                                "PromoPackage: Failed to read resource manifest.");
            return false;
        }
        // Writing left the position at the end of the copy; without the rewind the reader would
        // find no text.
        text->Seek(0, nbprv::SeekOrigin::Begin);
        nb::string error;
        manifest = PromoManifest::Create(this, ReadAllText(text), error);
        if (!manifest)
        {
            nbprv::LogError(__FILE__, __LINE__, "nbx::PromoPackage::Initialize", 0,
                            "PromoPackage: Failed to process manifest:\n%s", error.c_str());
            return false;
        }
    }
    m_Archive = archive;
    m_Manifest = std::move(manifest);
    return true;
}

// True when every listed file opens and matches its checksum; an empty list passes too. Stops at
// the first file that fails. Files in the archive that the manifest does not list are not looked
// at.
bool PromoPackage::Verify(const CancellationToken& token, uint64_t* hashed) const
{
    uint64_t read = 0;
    // Wrapped in a lambda so that each early return still reaches the code below, which reports
    // the bytes read so far on failure and cancellation as well.
    const bool verified = [&]
    {
        if (!m_Archive || !m_Manifest)
            return false;
        // A package whose listed files pass the extraction's limit cannot be installed: its
        // check stops there too, instead of hashing everything first.
        const uint64_t limit = UnpackLimits::Get().maximumPackageSize;
        for (const PromoManifest::File& file : m_Manifest->GetFiles())
        {
            if (token.IsCancelled())
                return false;
            // Hashed as it is read: a listed file is never held in memory whole.
            std::shared_ptr<nbprv::IStream> stream = m_Archive->OpenSequentialStream(file.filename.c_str());
            if (!stream)
                return false;
            Manifest::Checksum digest{};
            // The budget is what earlier files left over, and the call adds to the running total.
            // With a limit of 100 and files of 60 and 50 bytes, the second gets a budget of 40 and
            // stops at its 41st byte, with the total at 101. A completed file never exceeds its
            // budget, so the subtraction cannot wrap.
            const HashResult result = HashStream(stream, digest, limit - read, token, read);
            if (result == HashResult::TooLarge)
                nbprv::LogError(__FILE__, __LINE__, "nbx::PromoPackage::Verify", 0,
                                "PromoPackage: The listed files hold more than %llu bytes, the limit.",
                                static_cast<unsigned long long>(limit));
            // The result is tested first because the digest is filled in only for a complete read.
            if (result != HashResult::Complete || digest != file.checksum)
                return false;
        }
        return true;
    }();
    if (hashed != nullptr)
        *hashed = read;
    return verified;
}

std::shared_ptr<nbprv::IStream> PromoPackage::OpenStream(const char* name) const
{
    return m_Archive ? m_Archive->OpenStream(name) : nullptr;
}

const std::vector<PromoManifest::File>& PromoPackage::GetFiles() const
{
    // Static, so that the returned reference stays valid for a package without a manifest.
    static const std::vector<PromoManifest::File> kNone;
    return m_Manifest ? m_Manifest->GetFiles() : kNone;
}

// Copies the source until its end. A source of exactly the limit is complete, and one byte more is
// too large; an empty source is complete with nothing written.
PromoPackage::ReadResult PromoPackage::ReadAtMost(const std::shared_ptr<nbprv::IStream>& source,
                                                  uint32_t limit,
                                                  const std::shared_ptr<nbprv::IStream>& destination)
{
    uint8_t chunk[kHashChunkSize];
    uint64_t total = 0;
    while (!source->IsEOF())
    {
        const uint32_t read = source->Read(chunk, sizeof(chunk));
        // A read of nothing is a success only if the source now reports its end; otherwise it
        // would be mistaken for a shorter manifest.
        if (read == 0)
            return source->IsEOF() ? ReadResult::Complete : ReadResult::Failed;
        total += read;
        // Tested before the write, so the destination never holds more than the limit. The 64-bit
        // total cannot wrap near a 32-bit limit.
        if (total > limit)
            return ReadResult::TooLarge;
        if (destination->Write(chunk, read) != read)
            return ReadResult::Failed;
    }
    return ReadResult::Complete;
}

// Reads from the stream's current position. A missing stream or reader gives an empty text, which
// the caller cannot tell from an empty stream.
nb::string PromoPackage::ReadAllText(const std::shared_ptr<nbprv::IStream>& stream)
{
    if (!stream)
        return nb::string();
    std::shared_ptr<nbprv::IStreamReader> reader = nbprv::StreamReader::Create(stream, true);
    return reader ? reader->ReadToEnd() : nb::string();
}

// Adds every byte read to hashed, also when it ends early, but sets digest only on Complete.
PromoPackage::HashResult PromoPackage::HashStream(const std::shared_ptr<nbprv::IStream>& stream,
                                                  Manifest::Checksum& digest, uint64_t budget,
                                                  const CancellationToken& token, uint64_t& hashed)
{
    nbprv::Sha1 sha1;
    uint8_t chunk[kHashChunkSize];
    uint64_t taken = 0;
    for (;;)
    {
        // Asked before each chunk, so cancelling takes effect within a large file and not just
        // between files.
        if (token.IsCancelled())
            return HashResult::Cancelled;
        // One byte past the budget tells a stream that ends at it from one that goes on.
        const uint32_t want = uint32_t(std::min<uint64_t>(sizeof(chunk), budget - taken + 1));
        const uint32_t read = stream->Read(chunk, want);
        if (read == 0)
            break;
        hashed += read;
        taken += read;
        if (taken > budget)
            return HashResult::TooLarge;
        sha1.Update(chunk, read);
    }
    sha1.Finish();
    // The digest may be fetched only after Finish, which closes the hash.
    std::copy(sha1.GetDigest(), sha1.GetDigest() + digest.size(), digest.begin());
    return HashResult::Complete;
}
} // namespace nbx
