/*
 * Decides which wind moves each tree and copies its values into material property blocks.
 * Registered asset winds are shared by all trees of a model, while trees reached by spherical wind
 * zones get a local wind from a pool. Asking for a wind marks it as used; the next Update advances
 * the marked winds, clears the marks and only moves the clock of the rest. GetInstanceWind adds
 * phases per instance, and SetSpeedTreeWindProperties writes them over those of the wind.
 */
#include "Runtime/Terrain/SpeedTreeWindManager.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/WindZone.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
SpeedTreeWindManager* s_Manager = nullptr;
MemoryPool* s_LocalWindPool = nullptr;

void InitializeCallback(void*)
{
    InitializeSpeedTreeWindManager();
}
void CleanupCallback(void*)
{
    CleanupSpeedTreeWindManager();
}
struct SpeedTreeWindManagerHooks
{
    // Runs during static initialization, so both callbacks are registered before any of the
    // manager's own functions is needed.
    SpeedTreeWindManagerHooks()
    {
        StartupCallbackRegistry::Register(&InitializeCallback, &CleanupCallback, 0);
    }
} s_Hooks;

// The property names of the mesh layout after "_WindEnabled"; the billboard layout takes
// vectors 0, 1 and 6.
const char* const kVectorNames[SpeedTreeWind::kShaderVectorCount] = {
    "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",           "_ST_WindBranchTwitch",
    "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
    "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",      "_ST_WindLeaf2Ripple",
    "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple"};
// Position in the billboard block to mesh vector: the third billboard vector is mesh vector 6.
const int kBillboardVectors[3] = {0, 1, 6};
// 1 + 4 * 15 = 61 floats for a mesh; the billboard layout has 1 + 4 * 3 = 13.
const int kMeshFloats = 1 + 4 * SpeedTreeWind::kShaderVectorCount;
const int kBillboardFloats = 1 + 4 * 3;
// Where the ten phases go in the mesh layout's floats (after "_WindEnabled").
const int kPhaseSlots[SpeedTreeWind::kPhaseCount] = {1 * 4 + 0,  2 * 4 + 0,  2 * 4 + 2,  8 * 4 + 0,
                                                     9 * 4 + 0,  10 * 4 + 2, 11 * 4 + 0, 12 * 4 + 0,
                                                     13 * 4 + 2, 14 * 4 + 0};

struct WindPropertyNames
{
    ShaderLab::FastPropertyName enabled;
    ShaderLab::FastPropertyName vectors[SpeedTreeWind::kShaderVectorCount];
};
const WindPropertyNames& Names()
{
    // Built once, on the first call; the manager's start-up makes that call early.
    static WindPropertyNames names = []
    {
        WindPropertyNames n;
        n.enabled.Init("_WindEnabled");
        for (int i = 0; i < SpeedTreeWind::kShaderVectorCount; ++i)
            n.vectors[i].Init(kVectorNames[i]);
        return n;
    }();
    return names;
}

// (direction, strength) of a wind vector; a calm one keeps the wind's heading.
Vector4f DirectionAndStrength(const Vector3f& v, const Vector3f& heading)
{
    const float length = Magnitude(v);
    // Avoids dividing by almost zero. Keeping the heading lets a dying wind fade out without
    // turning. A vector (3, 0, 4) gives direction (0.6, 0, 0.8) and strength 5.
    if (length <= 0.000001f)
        return Vector4f(heading.x, heading.y, heading.z, 0.0f);
    return Vector4f(v.x / length, v.y / length, v.z / length, length);
}

float* Values(MaterialPropertyBlock& block)
{
    // Casts the const away so values can be overwritten in place, leaving names and layout as they
    // are.
    return const_cast<float*>(block.GetBufferBegin());
}
} // namespace

void WindPhaseCache::Clear()
{
    // Forgets the phases together with their time stamp, so an instance whose wind returns starts
    // again from zero.
    time = 0.0f;
    std::fill(std::begin(phases), std::end(phases), 0.0f);
}

SpeedTreeWindManager::SpeedTreeWindManager() = default;
SpeedTreeWindManager::~SpeedTreeWindManager() = default;

SpeedTreeWindManager::SharedWind* SpeedTreeWindManager::Find(const SpeedTreeWind& wind)
{
    // Matches by address, not by content: two assets with equal parameters still have separate
    // winds.
    for (SharedWind& entry : m_SharedWinds)
        if (entry.wind == &wind)
            return &entry;
    return nullptr;
}

bool SpeedTreeWindManager::IsSharedWindUsed(const SpeedTreeWind& wind) const
{
    for (const SharedWind& entry : m_SharedWinds)
        if (entry.wind == &wind)
            return entry.used;
    return false;
}

void SpeedTreeWindManager::Register(SpeedTreeWind& wind)
{
    // A repeated load must not add a second entry, or the wind would be handled twice in one
    // update.
    if (Find(wind) != nullptr)
        return;
    // Sets the wind's clock to the manager's time and fills in the resting shader values, ready
    // for use before the first Update.
    wind.Advance(false, m_Time);
    m_SharedWinds.push_back(SharedWind{&wind, false});
}

void SpeedTreeWindManager::Unregister(SpeedTreeWind& wind)
{
    // Removing a wind that was never registered changes nothing.
    m_SharedWinds.erase(std::remove_if(m_SharedWinds.begin(), m_SharedWinds.end(),
                                       [&wind](const SharedWind& entry) { return entry.wind == &wind; }),
                        m_SharedWinds.end());
}

void SpeedTreeWindManager::UpdateGlobalWind()
{
    // One sample serves all requests made at the same m_Time.
    if (m_GlobalWindTime == m_Time)
        return;
    m_GlobalWind = ComputeSpeedTreeWind(AABB(Vector3f::zero, Vector3f::zero), kWindZoneDirectional);
    m_GlobalWindTime = m_Time;
}

void SpeedTreeWindManager::Update(float t)
{
    UpdateGlobalWind();
    for (SharedWind& entry : m_SharedWinds)
    {
        // The mark lasts one update, so a wind nobody asks for again stops being advanced.
        if (entry.used)
        {
            // The previous target serves as heading, which leaves the direction target unchanged
            // when the global wind drops to zero.
            entry.wind->SetDirectionAndStrength(
                DirectionAndStrength(m_GlobalWind, entry.wind->GetTargetDirection()));
            entry.wind->Advance(true, t);
            entry.used = false;
        }
        else
            entry.wind->SetTime(t);
    }
    for (SpeedTreeLocalWind* local : m_LocalWinds)
    {
        if (local->used)
        {
            // The local wind is the spherical zones at the last reported bounds plus the
            // directional wind.
            const Vector3f v = ComputeSpeedTreeWind(local->bounds, kWindZoneSpherical) + m_GlobalWind;
            local->wind.SetDirectionAndStrength(DirectionAndStrength(v, local->wind.GetTargetDirection()));
            local->wind.Advance(true, t);
            local->used = false;
        }
        else
            local->wind.SetTime(t);
    }
    // Set last, because UpdateGlobalWind above compares with the old time and can reuse the sample
    // taken by requests since the previous update.
    m_Time = t;
}

// Returns the tree's local wind if it has one, else the shared wind, else null for no wind. The
// caller keeps the slot between calls; this function fills and empties it.
SpeedTreeWind* SpeedTreeWindManager::GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot,
                                             SpeedTreeWindAsset& asset)
{
    UpdateGlobalWind();
    SharedWind* shared = Find(asset.GetWind());
    if (shared != nullptr)
    {
        const SpeedTreeWind& wind = *shared->wind;
        // A wind still dying down counts as active, so trees come to rest smoothly instead of
        // stopping at once.
        if (wind.GetTargetStrength() != 0.0f || wind.IsInTransition() || m_GlobalWind != Vector3f::zero)
            shared->used = true;
        else
            shared = nullptr; // at rest in a windless scene: not used
    }
    const Vector3f s = ComputeSpeedTreeWind(bounds, kWindZoneSpherical);
    // A local wind is created only where a spherical zone has an effect. If the pool gives no
    // block, the tree falls back to the shared wind.
    if (slot == nullptr && s != Vector3f::zero && s_LocalWindPool != nullptr)
    {
        void* block = s_LocalWindPool->Allocate();
        if (block != nullptr)
        {
            SpeedTreeLocalWind* local = new (block) SpeedTreeLocalWind();
            // Copies the running state as well, so the tree goes on from the same strength and
            // phases when it changes to its own wind.
            if (shared != nullptr)
                local->wind = *shared->wind;
            else
            {
                local->wind.CopyParameters(asset.GetWind());
                // Moves the clock from -1 to the current time; otherwise the transition set next
                // would begin at -1.
                local->wind.Advance(true, m_Time);
            }
            // Has to come before the release test below: a settled copy of the shared wind still
            // aims at the global wind and would be given back at once.
            local->wind.SetDirectionAndStrength(
                DirectionAndStrength(s + m_GlobalWind, local->wind.GetTargetDirection()));
            m_LocalWinds.insert(local);
            slot = local;
        }
    }
    if (slot != nullptr)
    {
        // Refreshed on each request, as Update samples the zones with these bounds.
        slot->bounds = bounds;
        const SpeedTreeWind& wind = slot->wind;
        const Vector3f target = wind.GetTargetDirection() * wind.GetTargetStrength();
        const float epsilon = Vector3f::epsilon * Vector3f::epsilon;
        // Given back once it has settled on the global wind alone, when the shared wind gives the
        // same motion. Both sides are squared, so no root is needed.
        if (!wind.IsInTransition() && SqrMagnitude(m_GlobalWind - target) <= epsilon)
        {
            ReleaseLocalWind(slot);
            slot = nullptr;
        }
        else
        {
            slot->used = true;
            return &slot->wind;
        }
    }
    return shared != nullptr ? shared->wind : nullptr;
}

SpeedTreeWind* SpeedTreeWindManager::GetInstanceWind(WindPhaseCache& cache, SpeedTreeLocalWind*& slot,
                                                     const AABB& bounds, SpeedTreeWindAsset& asset)
{
    SpeedTreeWind* wind = GetWind(bounds, slot, asset);
    if (wind == nullptr)
    {
        cache.Clear();
        return nullptr;
    }
    // Several requests at one time add the phase steps only once; without this test the tree would
    // sway faster with each extra request.
    if (cache.time != m_Time)
    {
        cache.time = m_Time;
        wind->AccumulatePhases(cache.phases);
    }
    return wind;
}

void SpeedTreeWindManager::ReleaseLocalWind(SpeedTreeLocalWind* wind)
{
    if (wind == nullptr)
        return;
    m_LocalWinds.erase(wind);
    // The object was made by placement new in a pool block, so it is destroyed by hand before the
    // block is returned.
    wind->~SpeedTreeLocalWind();
    if (s_LocalWindPool != nullptr)
        s_LocalWindPool->Deallocate(wind);
}

SpeedTreeWindManager* GetSpeedTreeWindManager()
{
    return s_Manager;
}

void InitializeSpeedTreeWindManager()
{
    // A second call must not replace a live manager and lose its registered winds.
    if (s_Manager != nullptr)
        return;
    Names();
    s_LocalWindPool = new (kMemPoolAlloc, false, 16, __FILE__, __LINE__)
        MemoryPool(true, "SpeedTreeLocalWind", sizeof(SpeedTreeLocalWind), 20 * sizeof(SpeedTreeLocalWind),
                   kMemTerrain, 16);
    s_Manager = new (kMemTerrain, false, 16, __FILE__, __LINE__) SpeedTreeWindManager();
    // Hooked up last, when both the pool and the manager exist.
    SetPlayerLoopSlot(kPlayerLoopWind, &UpdateSpeedTreeWind);
}

void CleanupSpeedTreeWindManager()
{
    if (s_Manager == nullptr)
        return;
    // Unhooked first, so the player loop cannot call into a manager that is being destroyed.
    ClearPlayerLoopSlot(kPlayerLoopWind, &UpdateSpeedTreeWind);
    delete_internal(s_Manager, kMemTerrain);
    s_Manager = nullptr;
    // The pool frees every local-wind block still out (their winds hold no resources).
    delete_internal(s_LocalWindPool, kMemPoolAlloc);
    s_LocalWindPool = nullptr;
}

void UpdateSpeedTreeWind()
{
    TimeManager* time = GetTimeManager();
    // Without a time manager the winds are updated to time 0.
    if (s_Manager != nullptr)
        s_Manager->Update(time != nullptr ? float(time->GetCurTime()) : 0.0f);
}

void InitSpeedTreeWindPropertyBlock(MaterialPropertyBlock& block, bool billboard)
{
    const WindPropertyNames& names = Names();
    // The order of the additions below defines the float offsets used by the copying functions:
    // the enabled flag, then four floats per vector.
    block.Clear();
    block.AddPropertyFloat(names.enabled, 0.0f);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    if (billboard)
        for (int n : kBillboardVectors)
            block.AddPropertyVector(names.vectors[n], zero);
    else
        for (const ShaderLab::FastPropertyName& name : names.vectors)
            block.AddPropertyVector(name, zero);
}

void SetSpeedTreeWindProperties(MaterialPropertyBlock& block, bool keepLayout, bool billboard,
                                const SpeedTreeWind* wind, const WindPhaseCache& cache)
{
    // With keepLayout the caller promises that the block was already set up for the same kind,
    // mesh or billboard.
    if (!keepLayout)
        InitSpeedTreeWindPropertyBlock(block, billboard);
    const int floats = billboard ? kBillboardFloats : kMeshFloats;
    if (block.GetBufferEnd() - block.GetBufferBegin() < floats)
        return; // not the layout the caller named
    float* values = Values(block);
    if (wind == nullptr)
    {
        // A block already zeroed is recognized by its hash and not filled again.
        if (block.GetHash() != MaterialPropertyBlock::s_ZeroHash)
        {
            std::fill(values, values + floats, 0.0f);
            block.ComputeZeroHash();
        }
        return;
    }
    values[0] = 1.0f;
    const float* shader = wind->GetShaderValues();
    if (billboard)
    {
        for (int i = 0; i < 3; ++i)
            std::memcpy(values + 1 + 4 * i, shader + 4 * kBillboardVectors[i], 4 * sizeof(float));
        // Float 5 is x of vector 1, which holds phase 0 in the wind's own values.
        values[1 + 4] = 0.0f; // the billboard carries no phase
    }
    else
    {
        std::memcpy(values + 1, shader, SpeedTreeWind::kShaderValueCount * sizeof(float));
        // Must follow the copy: it replaces the wind's ten phases with the instance's own, such as
        // phase 2 at float 1 + 10 = 11.
        for (int k = 0; k < SpeedTreeWind::kPhaseCount; ++k)
            values[1 + kPhaseSlots[k]] = cache.phases[k];
    }
    // The values were written directly into the buffer, so the hash is computed again to match
    // them.
    block.ComputeHash();
}

void CopySpeedTreeWindPropertiesToBillboard(MaterialPropertyBlock& destination,
                                            const MaterialPropertyBlock& source)
{
    InitSpeedTreeWindPropertyBlock(destination, true);
    // A source without the full mesh layout leaves the destination zeroed, with the wind disabled.
    if (source.GetBufferEnd() - source.GetBufferBegin() < kMeshFloats)
        return;
    const float* from = source.GetBufferBegin();
    float* to = Values(destination);
    // The enabled flag and vectors 0 and 1 lie at the same offsets in both layouts: 1 + 4 + 4 = 9
    // floats.
    std::memcpy(to, from, 9 * sizeof(float));
    // Vector 6 starts at 1 + 4 * 6 = 25 in the mesh layout and becomes the third billboard vector
    // at 9.
    std::memcpy(to + 9, from + 25, 4 * sizeof(float));
    to[1 + 4] = 0.0f;
}
