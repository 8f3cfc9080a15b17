/*
 * Reads the real-time GI data of systems and probe sets from a folder, hands it out by hash and
 * frees it again. A load first puts the hash in a pending set, and CommitPending moves it to the
 * loaded set. The unload calls compare only that loaded set with what is required, so data still
 * pending is not unloaded by them. The maps own the kit objects through raw pointers, which is why
 * the release methods free an entry's contents before erasing it.
 */
#include "Runtime/Lighting/RadiosityDataStore.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Lighting/GIDataFiles.h"

#include <cstring>

namespace
{
const int kAnyPlatform = -1;

// Four bytes per texel, zeroed, aligned to 16 bytes: 64 by 32 texels take 8192 bytes. Both factors
// are widened before multiplying so that a large size does not overflow int. Null when the
// allocation fails.
std::uint32_t* AllocateInputBuffer(int width, int height)
{
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    void* block = Geo::GeoAlignedAlloc(size, 16, __FILE__, __LINE__, "width*height*4 16");
    if (block != nullptr)
        std::memset(block, 0, size);
    return static_cast<std::uint32_t*>(block);
}

// Takes the pointer by reference and nulls it, because the getters read null as "not created yet".
void FreeInputBuffer(std::uint32_t*& buffer)
{
    Geo::GeoAlignedFree(buffer, __FILE__, __LINE__, "width*height*4 16");
    buffer = nullptr;
}
} // namespace

bool RadiosityData::GetInputSize(int& width, int& height) const
{
    std::int32_t w = 0, h = 0;
    // The caller's width and height are written only on success; a missing core, a failed query or
    // an empty size leaves them as they were.
    if (radiosityCore == nullptr || !Enlighten::GetRadiosityCoreOutputSize(*radiosityCore, &w, &h) || w <= 0 ||
        h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

bool RadiosityData::AllocateInputBuffers()
{
    int width = 0, height = 0;
    if (radiosityCore == nullptr)
        return false;
    // Freed before the size is read, so a core without a usable size ends with both buffers null,
    // not with old ones.
    ReleaseInputBuffers();
    if (!GetInputSize(width, height))
        return false;
    albedoBuffer = AllocateInputBuffer(width, height);
    emissionBuffer = AllocateInputBuffer(width, height);
    return albedoBuffer != nullptr && emissionBuffer != nullptr;
}

std::uint32_t* RadiosityData::GetAlbedoBuffer()
{
    // Allocation creates the albedo and emission buffers together, so the first call to either
    // getter makes both. The result is still null without a core or when allocation fails.
    if (albedoBuffer == nullptr)
        AllocateInputBuffers();
    return albedoBuffer;
}

std::uint32_t* RadiosityData::GetEmissionBuffer()
{
    if (emissionBuffer == nullptr)
        AllocateInputBuffers();
    return emissionBuffer;
}

void RadiosityData::ReleaseInputBuffers()
{
    FreeInputBuffer(albedoBuffer);
    FreeInputBuffer(emissionBuffer);
}

void RadiosityData::Release()
{
    // Each pointer is nulled once freed, so a second Release finds nothing left to free. The
    // visibility data is a kit block and needs its own free function.
    Enlighten::FreeKitObject(inputWorkspace);
    inputWorkspace = nullptr;
    Enlighten::FreeKitBlock(visibility);
    visibility = nullptr;
    Enlighten::FreeKitObject(radiosityCore);
    radiosityCore = nullptr;
    Enlighten::FreeKitObject(albedoWorkspaceMaterial);
    albedoWorkspaceMaterial = nullptr;
    FreeGIRadiosityNormalTexture(normalTexture);
    normalTexture = nullptr;
    delete chartIdMap;
    chartIdMap = nullptr;
    ReleaseInputBuffers();
}

RadiosityDataStore::~RadiosityDataStore()
{
    ReleaseAll();
}

void RadiosityDataStore::LoadSystems(const std::string& folder, GIHashSet& required)
{
    for (const GIHashKey& entry : required.Elements())
    {
        const Hash128& hash = entry.key;
        // An entry counts as tried, not as complete: a system that failed once is skipped until
        // ReleaseSystem or ReleaseAll removes it.
        if (systemData.count(hash) != 0)
            continue;
        RadiosityData& data = systemData[hash];
        bool failed = false;
        failed |= !LoadGIInputWorkspace(folder, hash, kAnyPlatform, false, &data.inputWorkspace);
        failed |= !LoadGIVisibilityData(folder, hash, kAnyPlatform, false, &data.visibility);
        if (LoadGIRadiosityCore(folder, hash, kAnyPlatform, false, &data.radiosityCore))
        {
            bool complete = LoadGIRadiosityNormalTexture(folder, hash, kAnyPlatform, false, &data.normalTexture);
            complete = complete && LoadGIChartIdMap(folder, hash, kAnyPlatform, false, &data.chartIdMap);
            if (complete)
                pendingSystems.Append(hash);
            else
            {
                failed = true;
                // Drops what was read; the entry stays so that later passes do not retry.
                ReleaseSystem(hash);
                systemData[hash];
            }
        }
        else
            failed = true;
        // Looked up again because the failure path above erases the entry and makes a new one,
        // which leaves the earlier reference dangling.
        if (RadiosityData* loaded = FindSystemData(hash))
            failed |= !LoadGIAlbedoWorkspaceMaterialData(folder, hash, kAnyPlatform, false,
                                                         &loaded->albedoWorkspaceMaterial);
        if (failed)
            ErrorString(Format("Failed loading system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
    }
}

void RadiosityDataStore::LoadProbeSets(const std::string& folder, GIHashSet& required)
{
    for (const GIHashKey& entry : required.Elements())
    {
        if (probeSetCores.count(entry.key) != 0)
            continue;
        Enlighten::KitObject* core = nullptr;
        // A failed probe set leaves no entry, so unlike a system it is tried again on the next
        // pass.
        if (LoadGIProbeSetCore(folder, entry.key, kAnyPlatform, false, &core) && core != nullptr)
        {
            probeSetCores[entry.key] = core;
            pendingProbeSets.Append(entry.key);
        }
    }
}

void RadiosityDataStore::CommitPending()
{
    for (const GIHashKey& entry : pendingSystems.Elements())
        loadedSystems.Append(entry);
    for (const GIHashKey& entry : pendingProbeSets.Elements())
        loadedProbeSets.Append(entry);
    pendingSystems.Clear();
    pendingProbeSets.Clear();
}

void RadiosityDataStore::UnloadSystemsNotIn(GIHashSet& required)
{
    std::vector<Hash128> added;
    std::vector<GIHashKey> removed;
    SortedHashArrayDifference(loadedSystems, required, added, removed);
    // Walks a copy of the keys, since ReleaseSystem reorders loadedSystems. With A and B loaded
    // and B and C required, A is released; C lands in the added list, which is not used here.
    for (const GIHashKey& entry : removed)
        ReleaseSystem(entry.key);
}

void RadiosityDataStore::UnloadProbeSetsNotIn(GIHashSet& required)
{
    std::vector<Hash128> added;
    std::vector<GIHashKey> removed;
    SortedHashArrayDifference(loadedProbeSets, required, added, removed);
    for (const GIHashKey& entry : removed)
        ReleaseProbeSet(entry.key);
}

void RadiosityDataStore::ReleaseSystem(const Hash128& hash)
{
    auto it = systemData.find(hash);
    if (it != systemData.end())
    {
        // The record has no destructor that frees its pointers, so erasing it first would leak
        // them.
        it->second.Release();
        systemData.erase(it);
    }
    loadedSystems.Erase(hash);
    pendingSystems.Erase(hash);
}

void RadiosityDataStore::ReleaseProbeSet(const Hash128& hash)
{
    auto it = probeSetCores.find(hash);
    if (it != probeSetCores.end())
    {
        Enlighten::FreeKitObject(it->second);
        probeSetCores.erase(it);
    }
    loadedProbeSets.Erase(hash);
    pendingProbeSets.Erase(hash);
}

void RadiosityDataStore::ReleaseInputBuffers()
{
    for (auto& entry : systemData)
        entry.second.ReleaseInputBuffers();
}

void RadiosityDataStore::ReleaseAll()
{
    for (auto& entry : systemData)
        entry.second.Release();
    systemData.clear();
    for (auto& entry : probeSetCores)
        Enlighten::FreeKitObject(entry.second);
    probeSetCores.clear();
    loadedSystems.Clear();
    pendingSystems.Clear();
    loadedProbeSets.Clear();
    pendingProbeSets.Clear();
}

RadiosityData* RadiosityDataStore::FindSystemData(const Hash128& hash)
{
    // A record found here may still have null members after a failed load. The pointer stays valid
    // until that entry is erased, as map nodes do not move.
    auto it = systemData.find(hash);
    return it != systemData.end() ? &it->second : nullptr;
}

const Enlighten::KitObject* RadiosityDataStore::FindProbeSetCore(const Hash128& hash) const
{
    auto it = probeSetCores.find(hash);
    return it != probeSetCores.end() ? it->second : nullptr;
}
