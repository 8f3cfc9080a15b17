// Opens arbitrary bytes as a zip archive and as a promotion package. Every listed entry opens
// or is refused without a crash; a stored entry gives at most its stored bytes and a deflated
// one at most its declared size; every name that joins onto a folder stays inside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Fuzz/FuzzTargets.h"
#include "Fuzz/plugin/FuzzSupport.h"
#include "Plugin/kernel/IO/Stream.h"
#include "Plugin/promo/Archives/Archive.h"
#include "Plugin/promo/CrossPromotion/PromoPackage.h"

namespace
{
const std::string& ScratchPath()
{
    static const std::string path = std::string(ZelvaFuzzScratchFolder()) + "/archive.zip";
    return path;
}

uint64_t Drain(const std::shared_ptr<nbprv::IStream>& stream)
{
    uint64_t total = 0;
    char chunk[4096];
    while (uint32_t read = stream->Read(chunk, sizeof(chunk)))
        total += read;
    return total;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size > (1u << 20))
        return 0;
    const std::string& path = ScratchPath();
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        if (size > 0)
            std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    else
    {
        return 0;
    }

    std::shared_ptr<nbx::Archive> archive = nbx::Archive::Create(path);
    auto* zip = dynamic_cast<nbx::ZipArchive*>(archive.get());
    Check(zip != nullptr);
    size_t listed = 0;
    const nbx::Archive::Iterator end;
    for (nbx::Archive::Iterator it = archive->CreateIterator(); it != end; ++it)
    {
        Check(listed < zip->GetEntries().size());
        const nbprv::ZipEntry& entry = zip->GetEntries()[listed++];
        Check(nb::string(*it) == entry.name.c_str());
        if (std::shared_ptr<nbprv::IStream> stream = zip->GetStreamForEntry(&entry, true))
            Check(Drain(stream) <= (entry.compressed ? entry.size : entry.compressedSize));

        nb::string joined;
        if (nbx::Archive::CombineInside("/stage/folder", *it, joined))
        {
            Check(joined.compare(0, 14, "/stage/folder/") == 0);
            Check(joined.find("/../") == nb::string::npos && joined.find(':') == nb::string::npos);
            Check(joined.size() < 3 || joined.compare(joined.size() - 3, 3, "/..") != 0);
        }
    }
    Check(listed == zip->GetEntries().size());

    if (std::shared_ptr<nbx::PromoPackage> package = nbx::PromoPackage::Create(archive))
        package->Verify();
    return 0;
}
