/*
 * Stores the scene's baked lightmaps, light probes and real-time GI mapping, and keeps their
 * indices consistent as scenes come and go. Loading or changing the lightmap list leads to
 * ResolveLightmapTextures, which derives a parallel table of texture IDs and raises a generation
 * counter shared by all managers. An additive load offsets the new renderers by the current list
 * sizes, appends the loaded data and then destroys the loaded manager. An unload cuts out the
 * scene's block and has the renderers above it shifted down. The offsets are right only if they
 * are taken before anything is appended.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Lighting/GISceneMappingTransfer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureDecodeValues.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>

namespace
{
// The scene mapping as stored: its four tables (the scene parts and the renderer lookup are
// runtime state). Reading rebuilds the lookup from the renderers read.
struct StoredGISceneMapping
{
    // Borrowed, not owned: it points at the manager's own mapping, so reading fills that mapping
    // in place.
    GISceneMapping* mapping;
    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(mapping->renderers, "m_Renderers");
        transfer.Transfer(mapping->systems, "m_Systems");
        transfer.Transfer(mapping->systemAtlases, "m_SystemAtlases");
        transfer.Transfer(mapping->terrainChunks, "m_TerrainChunks");
        // Validation runs before the lookup is rebuilt, so the lookup reflects the tables as
        // validation leaves them. A transfer that reads only references rebuilds the lookup too,
        // but does not validate.
        if (transfer.IsReading())
            mapping->ValidateLoadedData("LightmapSettings");
        if (transfer.IsReading() || transfer.IsReadingPPtr())
            mapping->RebuildRendererLookup();
    }
};

// The light-probe asset's reference, stored under the asset's reference type.
struct StoredLightProbesReference
{
    PPtr<Object>* reference;
    static const char* GetTypeString() { return "PPtr<LightProbes>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        reference->Transfer(transfer);
    }
};
} // namespace

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(bounceScale, "m_BounceScale");
    transfer.Transfer(indirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(albedoBoost, "m_AlbedoBoost");
    transfer.Transfer(temporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    transfer.Transfer(environmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(enableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(enableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    // The two bools above take a byte each, so the stream is aligned again before whatever follows
    // them.
    transfer.Align();
    // Version 1 kept a "dynamic environment" switch instead of the lighting mode.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // This runs after the current fields have been transferred, so its result replaces
        // environmentLightingMode: a stored true becomes 0 (real-time) and false becomes 1
        // (baked).
        bool dynamicEnvironment = true;
        transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
        environmentLightingMode = dynamicEnvironment ? 0u : 1u;
    }
}

template <class TransferFunction> void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmap, "m_Lightmap");
    transfer.Transfer(indirectLightmap, "m_IndirectLightmap");
}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    // The wrapper lends its own type name to the stored field while the data goes straight into
    // the member it points at. The probe reference below works the same way.
    StoredGISceneMapping mapping = {&m_GISceneMapping};
    transfer.Transfer(mapping, "m_EnlightenSceneMapping");
    StoredLightProbesReference probes = {&m_LightProbes};
    transfer.Transfer(probes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");

    // Upgrades of older data, after every field is read.
    if (transfer.IsVersionSmallerOrEqual(3))
        m_LightmapsMode = 1;
    // Data of version 1 passes this test and the one above, so it ends with lightmaps mode 1,
    // baked lightmaps on and real-time ones off. Done before m_GISettings is transferred, these
    // two assignments could be overwritten by the values read.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        m_GISettings.enableBakedLightmaps = true;
        m_GISettings.enableRealtimeLightmaps = false;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    ResetDefaults();
}

void LightmapSettings::ResetDefaults()
{
    m_LightmapsMode = 1;
    m_RuntimeCPUUsage = 25;
    m_GISettings = GISettings();
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    LevelGameManager::AwakeFromLoad(mode);
    // The texture IDs are not among the stored fields, so they have to be derived again from the
    // references after a load.
    ResolveLightmapTextures();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    // The old ranges describe positions in the replaced list; kept, they would let a scene unload
    // erase entries that are not its own. Swapping with an empty vector also releases the storage,
    // which clear() need not do.
    std::vector<LightmapSceneRange>().swap(m_LightmapSceneRanges);
    ResolveLightmapTextures();
}

void LightmapSettings::AppendLightmaps(int sceneHandle, const std::vector<LightmapData>& lightmaps)
{
    const int n = int(lightmaps.size());
    if (n <= 0)
        return;
    const int count = int(m_Lightmaps.size());
    // The sum is widened to 64 bits so that it cannot overflow int. With 65530 lightmaps present,
    // 3 more just fit and 4 are refused, which leaves both the list and the ranges untouched.
    if (int64_t(count) + n > kMaxLightmaps)
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", n,
                           kMaxLightmaps)
                        .c_str());
        return;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    LightmapSceneRange range;
    range.sceneHandle = sceneHandle;
    // The block starts at the old size: 3 lightmaps appended to 5 get first 5 and count 3. As
    // blocks go on the end, ranges are kept in list order, and RemoveLightmapsForScene relies on
    // that when it shifts the ranges after the removed one.
    range.first = count;
    range.count = n;
    m_LightmapSceneRanges.push_back(range);
    ResolveLightmapTextures();
}

// Removes one block per call, the first one recorded under the handle. An unknown handle changes
// nothing and gives the same result as a block with no range after it.
std::pair<int, int> LightmapSettings::RemoveLightmapsForScene(int sceneHandle)
{
    size_t index = 0;
    while (index < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[index].sceneHandle != sceneHandle)
        ++index;
    if (index == m_LightmapSceneRanges.size())
        return {-1, 0};
    const LightmapSceneRange range = m_LightmapSceneRanges[index];
    // Ranges come from appends and so lie inside the list; clamp all the same.
    const int64_t size = int64_t(m_Lightmaps.size());
    const int64_t first = std::clamp<int64_t>(range.first, 0, size);
    const int64_t last = std::clamp<int64_t>(int64_t(range.first) + range.count, first, size);
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + last);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + int64_t(index));
    // Tested after the erase, when index names the range that followed the removed one. If there
    // is none, no later range moved and the caller has no baked indices to shift.
    const bool followed = index < m_LightmapSceneRanges.size();
    for (size_t i = index; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    ResolveLightmapTextures();
    if (!followed)
        return {-1, 0};
    // With ranges A [0,2), B [2,5) and C [5,6), removing B erases entries 2 to 4, moves C to first
    // 2 and returns (5, -3): a renderer index of 5 has to become 2.
    return {range.first + range.count, -range.count};
}

void LightmapSettings::ResetLightmapSceneRanges(int sceneHandle)
{
    // Credits all lightmaps now in the list to one scene, so unloading that scene later removes
    // just this block and keeps those appended after it.
    m_LightmapSceneRanges.clear();
    if (!m_Lightmaps.empty())
    {
        LightmapSceneRange range;
        range.sceneHandle = sceneHandle;
        range.first = 0;
        range.count = int32_t(m_Lightmaps.size());
        m_LightmapSceneRanges.push_back(range);
    }
}

namespace
{
// One counter serves all managers, so replacing one manager by another shows up as a change as
// well. Being unsigned, it wraps around without undefined behaviour.
uint32_t s_TextureIDsGeneration = 0;
}

LightmapSettings::~LightmapSettings()
{
    // A manager made later at the same address must not look unchanged.
    ++s_TextureIDsGeneration;
}

uint32_t LightmapSettings::GetTextureIDsGeneration()
{
    return s_TextureIDsGeneration;
}

// Rebuilds the ID table entry for entry from m_Lightmaps. It has to run after each change to that
// list, because GetLightmapTextureIDsForIndex uses the same index for the table.
void LightmapSettings::ResolveLightmapTextures()
{
    ++s_TextureIDsGeneration;
    auto resolve = [](const PPtr<Texture2D>& reference) -> TextureID
    {
        Texture2D* texture = reference;
        return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
    };
    std::vector<LightmapTextureIDs>().swap(m_LightmapTextureIDs);
    m_LightmapTextureIDs.resize(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        m_LightmapTextureIDs[i].lightmap = resolve(m_Lightmaps[i].lightmap);
        m_LightmapTextureIDs[i].indirectLightmap = resolve(m_Lightmaps[i].indirectLightmap);
    }
}

LightmapTextureIDs LightmapSettings::GetLightmapTextureIDsForIndex(int index) const
{
    // The sign is tested before the cast, which would turn a negative index into a huge one. In a
    // list within kMaxLightmaps the last index is 65532, so the markers 0xFFFE and 0xFFFF also
    // fall through to black.
    if (index >= 0 && size_t(index) < m_LightmapTextureIDs.size())
        return m_LightmapTextureIDs[size_t(index)];
    LightmapTextureIDs black;
    black.lightmap = GetBlackTextureID();
    black.indirectLightmap = black.lightmap;
    return black;
}

LightProbes* LightmapSettings::GetLightProbesAsset() const
{
    Object* object = m_LightProbes;
    // The reference is held as a plain Object, so the class is checked before the cast; an object
    // of another class counts as having no probes.
    return object != nullptr && object->IsDerivedFrom(LightProbes::GetClassIDStatic())
               ? static_cast<LightProbes*>(object)
               : nullptr;
}

bool LightmapSettings::HasLightProbes() const
{
    LightProbes* probes = GetLightProbesAsset();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    LightProbes* probes = GetLightProbesAsset();
    return probes != nullptr && probes->GetTetrahedraCount() > 0;
}

void LightmapSettings::GetInterpolatedLightProbe(const Vector3f& position, int& cell,
                                                 SphericalHarmonicsL2& probe) const
{
    LightProbes* probes = GetLightProbesAsset();
    if (probes == nullptr)
    {
        probe.SetZero();
        cell = -1;
        return;
    }
    // The probe call needs both of these, but they are dropped here: only cell and the probe go
    // back to the caller.
    Vector4f weights;
    float t = 0.0f;
    probes->GetInterpolatedProbeAtPosition(position, m_GISettings.indirectOutputScale, cell, weights, t,
                                           probe);
}

void LightmapSettings::GetLightProbeCoefficients(int index, SphericalHarmonicsL2& probe) const
{
    LightProbes* probes = GetLightProbesAsset();
    if (probes == nullptr)
    {
        probe.SetZero();
        return;
    }
    probes->GetProbeCoefficients(index, m_GISettings.indirectOutputScale, probe);
}

ColorRGBAf LightmapSettings::GetLightmapDecodeValues() const
{
    // These values stand when the list is empty or its first texture does not resolve. Otherwise
    // the first lightmap alone decides, so one result serves the whole list.
    Vector4f values = GetTextureDecodeValues(TextureUsageMode(0), false);
    if (!m_Lightmaps.empty())
    {
        if (Texture2D* texture = m_Lightmaps[0].lightmap)
        {
            // Both conditions must hold, so a texture with stored colour space 0 is decoded
            // without sRGB whatever the active colour space is.
            const bool sRGB = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
            values = GetTextureDecodeValues(texture->GetUsageMode(), sRGB);
        }
    }
    return ColorRGBAf(values.x, values.y, values.z, values.w);
}

void LightmapSettings::SetGIOutputRecords(const RealtimeLightmapTextureIDs* records, int count)
{
    // Raised without comparing old and new records, so setting identical ones also counts as a
    // change.
    ++s_TextureIDsGeneration;
    // Sizing the vector first makes the clamped count the copy length: a count of -1 gives 0
    // records and copies nothing. The source must not point into m_GIOutputRecords, which is
    // overwritten here before the copy.
    m_GIOutputRecords.assign(size_t(std::max(count, 0)), RealtimeLightmapTextureIDs());
    if (records != nullptr)
        std::copy(records, records + m_GIOutputRecords.size(), m_GIOutputRecords.begin());
}

namespace
{
// Both hooks are null until SetLightmapRendererHooks installs them; until then scenes still merge
// and unload, but no renderer index is changed.
PatchLoadedLightmapIndicesFunction s_PatchLoadedRenderers = nullptr;
ShiftRendererLightmapIndicesFunction s_ShiftRenderers = nullptr;

// The scene's own manager: the first object of the managers bucket derived from class 157.
LightmapSettings* FindLoadedLightmapSettings(AwakeFromLoadQueue& queue)
{
    const dynamic_array<AwakeFromLoadQueue::Item>& bucket =
        queue.GetBucket(AwakeFromLoadQueue::kManagersQueue);
    for (const AwakeFromLoadQueue::Item& item : bucket)
    {
        // An entry with ID 0 names no object. One whose ID does not resolve is passed over below
        // in the same way.
        if (item.instanceID == 0)
            continue;
        Object* object = PPtr<Object>::FromInstanceID(item.instanceID);
        if (object != nullptr && object->IsDerivedFrom(LightmapSettings::GetClassIDStatic()))
            return static_cast<LightmapSettings*>(object);
    }
    return nullptr;
}

void MergeLoadedLightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* loaded = FindLoadedLightmapSettings(queue);
    LightmapSettings* current = GetLightmapSettings();
    // If the loaded manager is already the current one, merging would append its lists to
    // themselves and then destroy it, so it is left alone.
    if (loaded == nullptr || loaded == current)
        return;
    if (current != nullptr)
    {
        const GISceneMapping& loadedMapping = loaded->GetGISceneMapping();
        if (!loaded->GetLightmaps().empty() || !loadedMapping.systems.empty())
        {
            // A differing mode only causes a warning: the lightmaps are merged regardless and the
            // current mode stays.
            if (loaded->GetLightmapsMode() != current->GetLightmapsMode())
                WarningString(Format("The loaded level has a different lightmaps mode than the current one. "
                                     "Current: %d. Loaded: %d. Will use: %d.",
                                     current->GetLightmapsMode(), loaded->GetLightmapsMode(),
                                     current->GetLightmapsMode())
                                  .c_str());
            // The offsets must be the sizes before the appends below. With 5 lightmaps and 2
            // system atlases present, the loaded scene's baked index 0 becomes 5 and its real-time
            // index 0 becomes 2. The baked offset matches the first value AppendLightmaps records.
            // If that append is refused, the raised indices lie past the list and resolve to
            // black.
            if (s_PatchLoadedRenderers != nullptr)
                s_PatchLoadedRenderers(queue, int(current->GetLightmaps().size()),
                                       int(current->GetGISceneMapping().systemAtlases.size()));
            current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
            if (!loadedMapping.systems.empty())
                current->GetGISceneMapping().AppendSceneMapping(sceneHandle, loadedMapping);
        }
        // Outside the test above, so a scene that brings only probes still delivers them. The
        // asset replaces the current one and is not blended with it; a scene without probes leaves
        // the current asset in place.
        if (LightProbes* probes = loaded->GetLightProbesAsset())
            current->SetLightProbes(probes);
    }
    // This comes last because loadedMapping and the lists read above belong to the loaded manager.
    Zelva::DestroyObjectHighLevel(loaded);
}

void RegisterLightmapSettingsClass()
{
    LightmapSettings::RegisterClass();
}

// The constructor of this static object runs during static initialisation, so the class callback
// is registered without any other code having to ask for it.
struct LightmapSettingsClassHooks
{
    LightmapSettingsClassHooks()
    {
        RegisterInitializeClassCallback(LightmapSettings::GetClassIDStatic(), &RegisterLightmapSettingsClass,
                                        nullptr, nullptr, nullptr);
    }
} s_LightmapSettingsClassHooks;
} // namespace

void SetLightmapRendererHooks(PatchLoadedLightmapIndicesFunction patch,
                              ShiftRendererLightmapIndicesFunction shift)
{
    s_PatchLoadedRenderers = patch;
    s_ShiftRenderers = shift;
}

void HandleSceneLoadedForLightmaps(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    if (loadingMode == 1 || loadingMode == 5)
    {
        MergeLoadedLightmapSettings(sceneHandle, queue);
        return;
    }
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    // From here on everything in the current manager is credited to this scene, in the mapping and
    // in the lightmap list alike, so that its unload can find both under this handle.
    settings->GetGISceneMapping().ResetSceneParts(sceneHandle);
    settings->ResetLightmapSceneRanges(sceneHandle);
}

void HandleSceneUnloadedForLightmaps(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    GISceneMapping& mapping = settings->GetGISceneMapping();
    // A second value of 0 means that nothing moved; the pair stays like this when the scene has no
    // GI part.
    std::pair<int, int> atlasShift(-1, 0);
    const int part = mapping.FindScenePart(sceneHandle);
    if (part >= 0)
        atlasShift = mapping.RemoveScenePart(part);
    const std::pair<int, int> lightmapShift = settings->RemoveLightmapsForScene(sceneHandle);
    // The renderers are visited only if at least one kind of index moved, and then once for both.
    // The call follows both removals because each supplies its own first index and shift.
    if (s_ShiftRenderers != nullptr && (lightmapShift.second != 0 || atlasShift.second != 0))
        s_ShiftRenderers(lightmapShift.first, lightmapShift.second, atlasShift.first, atlasShift.second);
}

void RegisterLightmapSceneCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Registering twice would merge a scene twice: a repeated start-up replaces the entries.
    UnregisterLightmapSceneCallbacks();
    callbacks.afterSceneAwake.Register(&HandleSceneLoadedForLightmaps);
    callbacks.didUnloadSceneHandle.Register(&HandleSceneUnloadedForLightmaps);
}

// RegisterLightmapSceneCallbacks calls this first, so it also runs when neither function is
// registered yet.
void UnregisterLightmapSceneCallbacks()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneAwake.Unregister(&HandleSceneLoadedForLightmaps);
    callbacks.didUnloadSceneHandle.Unregister(&HandleSceneUnloadedForLightmaps);
}
