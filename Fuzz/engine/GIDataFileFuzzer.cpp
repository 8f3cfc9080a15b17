// Reads arbitrary bytes as one precomputed real-time GI data file, through the same loaders
// and file stream the GI runtime uses: the first byte picks the kind (input workspace,
// visibility data, albedo material data, radiosity core, normal texture, chart map, probe-set
// core), the rest is written as that file into a private folder and loaded. Nothing may read
// outside the file or the buffers, and no hostile length may size an allocation.
#include "Fuzz/FuzzTargets.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Tests/IgnoredLogHandler.h"
#include "Runtime/Lighting/GIDataFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <sys/stat.h>

namespace
{
const std::string& FuzzFolder()
{
    static const std::string folder = []
    {
        CreateLogOnceSet();
        ignoredlog::Install();
        // The target's scratch folder, removed when the fuzzer exits.
        std::string path = ZelvaFuzzScratchFolder();
        mkdir((path + "/3f").c_str(), 0755);
        return path;
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string& folder = FuzzFolder();
    const Hash128 hash = StringToHash128("3f00112233445566778899aabbccddee");
    const GIDataFileKind kind = GIDataFileKind(data[0] % kGIDataFileKindCount);
    const std::string path = folder + "/" + GetGIDataFilePath(hash, GetGIDataFileExtension(kind, -1));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    const bool quiet = (data[0] & 0x80) != 0;
    switch (kind)
    {
    case kGIVisibilityData:
    {
        Enlighten::KitBlock* block = nullptr;
        LoadGIVisibilityData(folder, hash, -1, quiet, &block);
        if (block != nullptr && block->length > 0)
            (void)static_cast<volatile unsigned char*>(block->data)[block->length - 1];
        Enlighten::FreeKitBlock(block);
        break;
    }
    case kGIRadiosityNormalTexture:
    {
        GIRadiosityNormalTexture* texture = nullptr;
        LoadGIRadiosityNormalTexture(folder, hash, -1, quiet, &texture);
        if (texture != nullptr && texture->width > 0 && texture->height > 0)
            (void)static_cast<volatile std::uint32_t*>(
                texture->texels)[std::size_t(texture->width) * std::size_t(texture->height) - 1];
        FreeGIRadiosityNormalTexture(texture);
        break;
    }
    case kGIChartIdMap:
    {
        GIChartIdMap* map = nullptr;
        LoadGIChartIdMap(folder, hash, -1, quiet, &map);
        if (map != nullptr && map->ids != nullptr)
            (void)static_cast<volatile std::uint32_t*>(
                map->ids)[std::size_t(map->width) * std::size_t(map->height) - 1];
        delete map;
        break;
    }
    default:
    {
        Enlighten::KitObject* object = nullptr;
        switch (kind)
        {
        case kGIInputWorkspace:
            LoadGIInputWorkspace(folder, hash, -1, quiet, &object);
            break;
        case kGIAlbedoWorkspaceMaterialData:
            LoadGIAlbedoWorkspaceMaterialData(folder, hash, -1, quiet, &object);
            break;
        case kGIRadiosityCore:
            LoadGIRadiosityCore(folder, hash, -1, quiet, &object);
            break;
        default:
            LoadGIProbeSetCore(folder, hash, -1, quiet, &object);
            break;
        }
        if (object != nullptr)
        {
            std::int32_t width = 0, height = 0;
            std::uint32_t probes = 0;
            Enlighten::GetRadiosityCoreOutputSize(*object, &width, &height);
            Enlighten::GetProbeSetCoreProbeCount(*object, &probes);
        }
        Enlighten::FreeKitObject(object);
        break;
    }
    }
    return 0;
}
