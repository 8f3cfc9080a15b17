#pragma once
// The tree wind manager: the shared wind of every loaded tree wind asset, the local winds of
// trees within reach of a spherical wind zone (private copies that turn towards that zone and
// are retired once they have turned back to the global wind), and the cached sum of the
// directional zones. Once per frame (player-loop slot kPlayerLoopWind, before Update) it
// advances every wind a tree used since the last update; the others only take the new time. Trees ask which
// wind to use when they are drawn and write its shader values into their property block in
// one of two layouts (mesh: "_WindEnabled" and 15 vectors; billboard: "_WindEnabled" and
// vectors 0, 1 and 6). Main thread only; nothing is locked.

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include <set>
#include <vector>

class MaterialPropertyBlock;
class MemoryPool;

// A tree's own oscillation phases, advanced by whichever wind it uses.
struct WindPhaseCache
{
    float time = 0.0f;
    float phases[SpeedTreeWind::kPhaseCount] = {};
    void Clear();
};

// A private wind for one tree (one pool block).
struct SpeedTreeLocalWind
{
    AABB bounds;
    SpeedTreeWind wind;
    bool used = false;
};

class SpeedTreeWindManager
{
public:
    SpeedTreeWindManager();
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;

    // A new shared wind is advanced once, disabled, at the manager time; a second
    // registration does nothing.
    void Register(SpeedTreeWind& wind);
    void Unregister(SpeedTreeWind& wind);
    // The per-frame step at time t.
    void Update(float t);
    // The wind a tree with the bounds uses (its local wind, the shared one, or null); the slot
    // holds the tree's local wind, which this call creates and retires.
    SpeedTreeWind* GetWind(const AABB& bounds, SpeedTreeLocalWind*& slot, SpeedTreeWindAsset& asset);
    // GetWind, then the tree's phases advanced once per manager time (cleared without a wind).
    SpeedTreeWind* GetInstanceWind(WindPhaseCache& cache, SpeedTreeLocalWind*& slot, const AABB& bounds,
                                   SpeedTreeWindAsset& asset);
    void ReleaseLocalWind(SpeedTreeLocalWind* wind);

    float GetTime() const { return m_Time; }
    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }
    size_t GetSharedWindCount() const { return m_SharedWinds.size(); }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    // Whether a tree used the shared wind since the last update.
    bool IsSharedWindUsed(const SpeedTreeWind& wind) const;

private:
    struct SharedWind
    {
        SpeedTreeWind* wind;
        bool used;
    };
    void UpdateGlobalWind();
    SharedWind* Find(const SpeedTreeWind& wind);

    std::vector<SharedWind> m_SharedWinds;
    std::set<SpeedTreeLocalWind*> m_LocalWinds;
    Vector3f m_GlobalWind = Vector3f(0.0f, 0.0f, 0.0f);
    float m_GlobalWindTime = 0.0f;
    float m_Time = 0.0f;
};

// Null before the start-up initialisation and after the clean-up.
SpeedTreeWindManager* GetSpeedTreeWindManager();
// Creates the local-wind pool and the manager and fills the player-loop slot kPlayerLoopWind.
void InitializeSpeedTreeWindManager();
void CleanupSpeedTreeWindManager();
// Slot kPlayerLoopWind: the manager's update at the current frame time.
void UpdateSpeedTreeWind();

// The block cleared and given the wind layout with zero values.
void InitSpeedTreeWindPropertyBlock(MaterialPropertyBlock& block, bool billboard);
// Writes the wind (or zeroes of none) into a block that has the layout (built first unless
// keepLayout); the mesh layout takes the tree's own phases.
void SetSpeedTreeWindProperties(MaterialPropertyBlock& block, bool keepLayout, bool billboard,
                                const SpeedTreeWind* wind, const WindPhaseCache& cache);
// The destination rebuilt in the billboard layout from a source in the mesh layout (the hash is
// the caller's to update).
void CopySpeedTreeWindPropertiesToBillboard(MaterialPropertyBlock& destination,
                                            const MaterialPropertyBlock& source);
