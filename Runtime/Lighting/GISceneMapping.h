#pragma once
// The realtime global-illumination scene mapping the lightmap manager keeps: which renderers
// belong to which GI system, the systems' atlases and terrain chunks, and the scene parts
// that additively loaded scenes contributed. The look-ups answer "not found" (null, -1,
// false) for any index outside its table, so mapping data read from a file never steers a
// read outside the records.

#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/Hash128.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <utility>
#include <vector>

class Object;

struct GIRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem;
    int systemId = 0;
    Hash128 instanceHash;
};

struct GISystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int atlasIndex = 0;
    int atlasOffsetX = 0;
    int atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
};

// The systems one loaded scene added (runtime only).
struct GIScenePart
{
    Hash128 hash; // kept zero
    int sceneId = 0;
    int firstSystem = 0;
    int systemCount = 0;
};

struct GISystemAtlasInformation
{
    int atlasSize = 0;
    Hash128 atlasHash;
    int firstSystemId = 0;
};

struct GITerrainChunksInformation
{
    int firstSystemId = 0;
    int numChunksInX = 0;
    int numChunksInY = 0;
};

// An object whose dynamic lightmap scale and offset are taken out of a renderer's
// system-space rectangle (see GISceneMapping::GetDynamicLightmapST).
class IGIDynamicLightmapSTOwner
{
public:
    virtual ~IGIDynamicLightmapSTOwner() = default;
    virtual bool IsValidForDynamicLightmapST() const = 0;
    virtual Vector2f GetDynamicLightmapScale() const = 0;
    virtual Vector2f GetDynamicLightmapOffset() const = 0;
};

class GISceneMapping
{
public:
    std::vector<GIRendererInformation> renderers;
    std::vector<GISystemInformation> systems;
    std::vector<GIScenePart> sceneParts;
    std::vector<GISystemAtlasInformation> systemAtlases;
    std::vector<GITerrainChunksInformation> terrainChunks;
    // (renderer instance ID, renderer index), sorted by instance ID, unique IDs.
    std::vector<std::pair<int32_t, int>> rendererLookup;

    // The first renderer record of a system; null for a system or renderer index out of range.
    const GIRendererInformation* GetSystemRenderer(int systemIndex) const;
    // The system's renderer count, 0 outside the systems.
    uint32_t GetSystemRendererCount(int systemIndex) const;
    int FindSystemIndexByHash(const Hash128& hash) const;
    const GISystemInformation* FindSystemByHash(const Hash128& hash) const;
    // The system's atlas; null for a null system or an atlas index out of range.
    const GISystemAtlasInformation* GetSystemAtlas(const GISystemInformation* system) const;
    const GISystemAtlasInformation* GetSystemAtlasByHash(const Hash128& hash) const;
    // The radiosity hash of every system, in order (replaces the contents of out).
    void CollectSystemHashes(std::vector<Hash128>& out) const;
    int FindScenePart(int sceneId) const;
    // The renderer index of an instance ID through the lookup, -1 when absent.
    int FindRendererIndex(int32_t instanceID) const;

    // The chunk record of the terrain whose first system's first renderer is the instance.
    bool GetTerrainChunksInfo(int32_t terrainInstanceID, int& firstSystemId, int& numChunksInX,
                              int& numChunksInY) const;
    // The chunk counts of the record whose first system has the input hash.
    bool GetTerrainChunksSizeForHash(int& numChunksInX, int& numChunksInY, const Hash128& hash) const;
    // The scale and offset of the terrain's chunk whose system has the input hash, in the
    // terrain's lightmap space: (1 / nx, 1 / ny, column / nx, row / ny).
    bool GetTerrainChunkUVST(Vector4f& st, int32_t terrainInstanceID, const Hash128& hash) const;
    // The record's rectangle in its system, with a valid owner's scale and offset removed.
    static Vector4f GetDynamicLightmapST(const GIRendererInformation& renderer,
                                         const IGIDynamicLightmapSTOwner* owner);

    // One scene part holding every system (none when there are no systems).
    void ResetSceneParts(int sceneId);
    void AddScenePart(int sceneId, int firstSystem, int systemCount);
    // Adds another scene's mapping after this one's, re-basing its indices.
    void AppendSceneMapping(int sceneId, const GISceneMapping& other);
    // Removes a scene part with its renderers, systems, atlases and terrain chunks. Returns
    // (start, delta) for the dynamic lightmap index shift: (-1, 0) when the part was the last
    // one (or the index is out of range), else (index of the first later atlas after the
    // removal, minus the removed atlas count).
    std::pair<int, int> RemoveScenePart(int index);
    void RebuildRendererLookup();

    // The record of a renderer by instance ID (its first entry when listed twice), or null.
    const GIRendererInformation* GetRendererInformation(int32_t instanceID) const;
    // The record's instance hash; the zero hash when the renderer is not in the mapping.
    Hash128 GetRendererInstanceHash(int32_t instanceID) const;
    // The input-system hash of the renderer's system; zero when absent.
    Hash128 GetRendererInputSystemHash(int32_t instanceID) const;
    // A terrain's hash (the first renderer record of its first chunk system) before the plain
    // renderer's, so a terrain finds its light-probe set.
    Hash128 GetInstanceHashWithTerrain(int32_t instanceID) const;

    // Checks the indices of mapping data read from a file: every renderer's system, every
    // system's renderer block and atlas, every atlas's and terrain's first system. Data that
    // fails is refused whole (logged, every table emptied); true when it was kept.
    bool ValidateLoadedData(const char* sourceName);
};

// A renderer's packed lightmap indices (static index in the low 16 bits, dynamic in the high
// 16) after the shift: an index >= its start and below 0xFFFE gets its delta added (16-bit
// wrap-around); 0xFFFE and 0xFFFF never change.
uint32_t ShiftPackedLightmapIndices(uint32_t packed, int staticStart, int staticDelta, int dynamicStart,
                                    int dynamicDelta);
