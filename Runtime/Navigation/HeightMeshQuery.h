#pragma once
// Ground heights under agents and query results, from the baked height meshes of every loaded
// NavMeshData and from the terrains the bakes referenced.

#include "Runtime/Navigation/NavMeshData.h"

#include <map>
#include <vector>

class HeightMeshQuery
{
public:
    HeightMeshQuery();
    virtual ~HeightMeshQuery();

    // verticalRange: how far above a position the search starts; sampleHalfSize: half the side
    // of the square sampled around it (raised to 0.001 when not above it).
    void Init(float verticalRange, float sampleHalfSize);
    // Registers a surface's arrays (which stay owned by their asset). Height meshes whose
    // indices, tree ranges or escapes leave their arrays are logged and not used.
    void AddData(int surfaceID, const std::vector<HeightMeshData>* heightMeshes,
                 const dynamic_array<HeightmapData>* heightmaps);
    void RemoveData(int surfaceID);
    bool HasData() const { return !m_Entries.empty(); }

    // True with position.y replaced by the ground height, or false with position unchanged.
    bool GetHeight(Vector3f& position) const;

    bool GetHeightMeshHeight(const Vector3f& q, float& height) const;
    bool GetTerrainHeight(const Vector3f& q, float& height) const;

    float GetVerticalRange() const { return m_VerticalRange; }
    float GetSampleHalfSize() const { return m_SampleHalfSize; }

private:
    struct Entry
    {
        const std::vector<HeightMeshData>* heightMeshes = nullptr;
        const dynamic_array<HeightmapData>* heightmaps = nullptr;
        // The meshes that passed the checks, in array order.
        std::vector<const HeightMeshData*> usable;
    };

    std::map<int, Entry> m_Entries;
    float m_VerticalRange;
    float m_SampleHalfSize;
};

// Whether every index lies inside the vertices and every tree node's triangles and escape
// stay inside their arrays.
bool IsHeightMeshUsable(const HeightMeshData& mesh);
