/*
 * Finds the ground under a position by raising the start point and taking the highest surface
 * strictly below it. GetHeight asks two independent sources, the registered height meshes and the
 * terrains, and keeps the result nearer to the raised point. AddData checks the meshes of a
 * surface once and stores pointers to those that pass, which lets the queries follow indices and
 * tree links without checks of their own. Init has to come before the queries, because the
 * constructor leaves the range and the sample size at zero.
 */
#include "Runtime/Navigation/HeightMeshQuery.h"

#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Navigation/NavMeshData.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
// A triangle clipped by four planes has at most 7 vertices.
const int kMaxClipVerts = 8;

// Keeps the part of the polygon where sign * (v[axis] - plane) >= 0.
int ClipPolygon(const Vector3f* in, int n, Vector3f* out, int axis, float plane, float sign)
{
    float d[kMaxClipVerts];
    for (int i = 0; i < n; ++i)
        d[i] = sign * static_cast<float>(static_cast<double>(in[i][axis]) - plane);
    int m = 0;
    // Walks the edges from j to i, beginning with the closing edge from the last vertex to the
    // first, so the output keeps the winding of the input.
    for (int i = 0, j = n - 1; i < n; j = i, ++i)
    {
        const bool inJ = d[j] >= 0.0f;
        const bool inI = d[i] >= 0.0f;
        if (inJ != inI)
        {
            // The two distances lie on different sides of zero here, so the divisor is not zero.
            // With d[j] = 1 and d[i] = -3, t is 0.25 and the new vertex lies a quarter of the way
            // from j to i.
            const float t = d[j] / (d[j] - d[i]);
            out[m++] = Vector3f(in[j].x + (in[i].x - in[j].x) * t, in[j].y + (in[i].y - in[j].y) * t,
                                in[j].z + (in[i].z - in[j].z) * t);
        }
        if (inI)
            out[m++] = in[i];
    }
    return m;
}

// The boxes are closed: touching faces count as an overlap.
bool Overlaps(const Vector3f& aMin, const Vector3f& aMax, const Vector3f& bMin, const Vector3f& bMax)
{
    for (int k = 0; k < 3; ++k)
        if (aMin[k] > bMax[k] || bMin[k] > aMax[k])
            return false;
    return true;
}
} // namespace

bool IsHeightMeshUsable(const HeightMeshData& mesh)
{
    const int64_t vertCount = static_cast<int64_t>(mesh.m_Vertices.size());
    for (int32_t index : mesh.m_Indices)
        if (index < 0 || index >= vertCount)
            return false;
    // Whole triangles only: 10 indices give 3 triangles.
    const int64_t triCount = static_cast<int64_t>(mesh.m_Indices.size() / 3);
    const int64_t nodeCount = static_cast<int64_t>(mesh.m_Nodes.size());
    for (int64_t k = 0; k < nodeCount; ++k)
    {
        const HeightMeshBVNode& node = mesh.m_Nodes[static_cast<size_t>(k)];
        // Zero or more is the first triangle of a leaf; a negative value is the distance to skip
        // when the box misses. Node 3 with -4 escapes to node 7, and an escape may land on
        // nodeCount itself, which ends the walk.
        if (node.i >= 0)
        {
            if (node.n < 0 || static_cast<int64_t>(node.i) + node.n > triCount)
                return false;
        }
        else if (k - static_cast<int64_t>(node.i) > nodeCount)
            return false;
    }
    return true;
}

HeightMeshQuery::HeightMeshQuery() : m_VerticalRange(0.0f), m_SampleHalfSize(0.0f) {}

HeightMeshQuery::~HeightMeshQuery() = default;

void HeightMeshQuery::Init(float verticalRange, float sampleHalfSize)
{
    m_VerticalRange = verticalRange;
    // A NaN fails the comparison and becomes 0.001 too, so the stored half size is always
    // positive.
    m_SampleHalfSize = sampleHalfSize > 0.001f ? sampleHalfSize : 0.001f;
}

void HeightMeshQuery::AddData(int surfaceID, const std::vector<HeightMeshData>* heightMeshes,
                              const dynamic_array<HeightmapData>* heightmaps)
{
    const bool noMeshes = heightMeshes == nullptr || heightMeshes->empty();
    const bool noHeightmaps = heightmaps == nullptr || heightmaps->empty();
    if (noMeshes && noHeightmaps)
        return;
    Entry entry;
    entry.heightMeshes = heightMeshes;
    entry.heightmaps = heightmaps;
    if (heightMeshes != nullptr)
        for (size_t i = 0; i < heightMeshes->size(); ++i)
        {
            // The stored pointer leads into the caller's vector, which must neither reallocate nor
            // be destroyed while this entry is registered.
            const HeightMeshData& mesh = (*heightMeshes)[i];
            if (IsHeightMeshUsable(mesh))
                entry.usable.push_back(&mesh);
            else
                ErrorString(Format("Height mesh %d of the NavMesh data is damaged (indices or tree "
                                   "outside its arrays) and is not used.",
                                   static_cast<int>(i))
                                .c_str());
        }
    m_Entries[surfaceID] = std::move(entry);
}

void HeightMeshQuery::RemoveData(int surfaceID)
{
    m_Entries.erase(surfaceID);
}

bool HeightMeshQuery::GetHeight(Vector3f& position) const
{
    if (m_Entries.empty())
        return false;
    const Vector3f q(position.x, position.y + m_VerticalRange, position.z);
    float hMesh = 0.0f, hTerrain = 0.0f;
    const bool meshFound = GetHeightMeshHeight(q, hMesh);
    const bool terrainFound = GetTerrainHeight(q, hTerrain);
    if (meshFound && terrainFound)
    {
        // Both heights lie below q.y, so the nearer one is also the higher one. With q.y = 12, a
        // mesh at 11 beats a terrain at 9; on a tie the terrain height is used.
        const float dMesh = std::fabs(q.y - hMesh);
        const float dTerrain = std::fabs(q.y - hTerrain);
        position.y = dTerrain > dMesh ? hMesh : hTerrain;
    }
    else if (meshFound)
        position.y = hMesh;
    else if (terrainFound)
        position.y = hTerrain;
    else
        return false;
    return true;
}

bool HeightMeshQuery::GetHeightMeshHeight(const Vector3f& q, float& height) const
{
    const float h = m_SampleHalfSize;
    const float minX = q.x - h, maxX = q.x + h, minZ = q.z - h, maxZ = q.z + h;
    float best = -std::numeric_limits<float>::infinity();
    Vector3f a[kMaxClipVerts], b[kMaxClipVerts];

    auto testTriangle = [&](const HeightMeshData& mesh, int64_t tri)
    {
        const int32_t* idx = &mesh.m_Indices[static_cast<size_t>(tri * 3)];
        a[0] = mesh.m_Vertices[static_cast<size_t>(idx[0])];
        a[1] = mesh.m_Vertices[static_cast<size_t>(idx[1])];
        a[2] = mesh.m_Vertices[static_cast<size_t>(idx[2])];
        // Cuts the triangle down to the sample square one side at a time, a and b taking turns as
        // input and output, so the result of the fourth cut is in a. Fewer than three vertices
        // left means that the triangle misses the square.
        int n = ClipPolygon(a, 3, b, 0, minX, 1.0f);
        if (n < 3)
            return;
        n = ClipPolygon(b, n, a, 0, maxX, -1.0f);
        if (n < 3)
            return;
        n = ClipPolygon(a, n, b, 2, minZ, 1.0f);
        if (n < 3)
            return;
        n = ClipPolygon(b, n, a, 2, maxZ, -1.0f);
        if (n < 3)
            return;
        float top = a[0].y;
        for (int i = 1; i < n; ++i)
            if (a[i].y > top)
                top = a[i].y;
        // The highest point of the clipped piece stands for the triangle. When that point reaches
        // q.y the whole triangle is dropped, even if other parts of it lie lower.
        if (top > best && top < q.y)
            best = top;
    };

    for (const auto& it : m_Entries)
    {
        const Entry& entry = it.second;
        if (entry.heightMeshes == nullptr)
            continue;
        for (const HeightMeshData* mesh : entry.usable)
        {
            // The box reaches from the best height so far up to q.y, so meshes that lie wholly
            // below a height already found are skipped.
            const Vector3f boxMin(minX, best, minZ), boxMax(maxX, q.y, maxZ);
            const Vector3f& c = mesh->m_Bounds.GetCenter();
            const Vector3f& e = mesh->m_Bounds.GetExtent();
            if (!Overlaps(boxMin, boxMax, c - e, c + e))
                continue;
            if (!mesh->m_Nodes.empty())
            {
                const int64_t nodeCount = static_cast<int64_t>(mesh->m_Nodes.size());
                int64_t i = 0;
                while (i < nodeCount)
                {
                    const HeightMeshBVNode& node = mesh->m_Nodes[static_cast<size_t>(i)];
                    // Built again for each node because an earlier leaf may have raised best.
                    const bool overlap =
                        Overlaps(Vector3f(minX, best, minZ), Vector3f(maxX, q.y, maxZ), node.min, node.max);
                    const bool leaf = node.i >= 0;
                    if (leaf && overlap)
                        for (int64_t t = node.i; t < static_cast<int64_t>(node.i) + node.n; ++t)
                            testTriangle(*mesh, t);
                    // A hit or a leaf steps to the next node; a missed inner node jumps over its
                    // subtree. At i = 2 with node.i = -5 the walk goes on at 7.
                    i += (overlap || leaf) ? 1 : -static_cast<int64_t>(node.i);
                }
            }
            else
            {
                const int64_t triCount = static_cast<int64_t>(mesh->m_Indices.size() / 3);
                for (int64_t t = 0; t < triCount; ++t)
                    testTriangle(*mesh, t);
            }
        }
    }
    if (best == -std::numeric_limits<float>::infinity())
    {
        height = q.y;
        return false;
    }
    height = best;
    return true;
}

bool HeightMeshQuery::GetTerrainHeight(const Vector3f& q, float& height) const
{
    // The output is q.y whenever no terrain gives a height below q.
    height = q.y;
    ITerrainManager* terrain = GetITerrainManager();
    if (terrain == nullptr)
        return false;
    float best = -std::numeric_limits<float>::infinity();
    for (const auto& it : m_Entries)
    {
        const Entry& entry = it.second;
        if (entry.heightmaps == nullptr)
            continue;
        for (const HeightmapData& map : *entry.heightmaps)
        {
            Object* data = Object::IDToPointerThreadSafe(map.terrainData.GetInstanceID());
            float h = 0.0f;
            if (terrain->SampleTerrainDataHeight(data, map.position, q, h) && h > best && h < q.y)
                best = h;
        }
    }
    if (best == -std::numeric_limits<float>::infinity())
        return false;
    height = best;
    return true;
}
