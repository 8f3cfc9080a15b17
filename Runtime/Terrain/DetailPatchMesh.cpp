// The patch meshes of the detail database: how many objects each sample cell of a patch
// holds at a density, where they stand (a generator reseeded per sample, so the same data
// always gives the same grass), their size and colour from a noise field over the terrain,
// and the merge of the prototypes' meshes into one mesh of at most 65000 vertices.

#include "Runtime/Terrain/DetailDatabase.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/PerlinNoise.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The 8 x 8 ordered dither, element (column & 7) * 8 + (row & 7).
const float kDither[64] = {1,  49, 13, 61, 4,  52, 16, 64, 33, 17, 45, 29, 36, 20, 48, 32,
                           9,  57, 5,  53, 12, 60, 8,  56, 41, 25, 37, 21, 44, 28, 40, 24,
                           3,  51, 15, 63, 2,  50, 14, 62, 35, 19, 47, 31, 34, 18, 46, 30,
                           11, 59, 7,  55, 10, 58, 6,  54, 43, 27, 39, 23, 42, 26, 38, 22};

// The billboard mask is the plain mask plus bit 0x80. GenerateMesh fills five channels for either
// mask and tangents only for billboards, so the mask and the copies at its end have to be changed
// together.
const uint32_t kMeshChannels = 0x1F;
const uint32_t kBillboardMeshChannels = 0x9F;

// Clamps first, because the mixed colour can leave 0..1 when the noise factor does, and then
// rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
uint8_t ColorByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Adding one to the second factor makes 255 a true identity with a shift instead of a division:
// 200 * 256 >> 8 = 200. A zero on either side gives 0.
uint8_t MultiplyByte(uint8_t prototype, uint8_t object)
{
    return uint8_t((uint32_t(prototype) * (uint32_t(object) + 1)) >> 8);
}

// Writes one attribute into the mesh's vertex storage, stepping by the channel's stride because
// attributes may be interleaved. The mesh must already have room for values.size() vertices; a
// channel with no pointer is skipped.
template <class T> void CopyChannel(Mesh& mesh, int channel, const std::vector<T>& values)
{
    uint8_t* out = mesh.GetChannelPointer(channel);
    if (out == nullptr)
        return;
    const size_t stride = mesh.GetStride(channel);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(out + i * stride, &values[i], sizeof(T));
}
} // namespace

// Turns a fractional count into a whole one without randomness, so the counting pass and the
// generating pass agree. The dither lies strictly between 0 and 1: at density 1 a count stays as
// it is, and count 2 at density 0.3 (0.6) gives 0 at column 0, row 0 (0.008 + 0.6) but 1 at column
// 0, row 1 (0.758 + 0.6). Over an 8 x 8 block 38 of 64 cells get an object.
int DetailDatabase::SampleObjectCount(int column, int row, int count, float density)
{
    const double dither = (double(kDither[(column & 7) * 8 + (row & 7)]) - 0.5) * 0.015625;
    return int(dither + double(count) * double(density));
}

void DetailDatabase::CountPatchVertices(const DetailPatch& patch, DetailRenderMode mode, float density,
                                        int& vertexCount, int& indexCount) const
{
    const int S = m_PatchSamples;
    const size_t blockSize = size_t(S) * S;
    int64_t V = 0, I = 0;
    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const DetailPrototype* prototype = LayerPrototype(patch.layerIndices[layer]);
        // The empty test also keeps k from being zero in the division below. GenerateMesh skips
        // the same layers, which keeps the two passes in step.
        if (prototype == nullptr || prototype->renderMode != mode || prototype->vertices.empty())
            continue;
        const int64_t k = int64_t(prototype->vertices.size()), j = int64_t(prototype->triangles.size());
        const uint8_t* block = patch.numberOfObjects.data() + layer * blockSize;
        int64_t total = 0;
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c)
                if (const uint8_t n = block[size_t(r) * S + c])
                    total += std::max(0, SampleObjectCount(c, r, n, density));
        // Room is handed out in layer order and in whole objects: with 64990 vertices used and k =
        // 4, two more fit. A later layer with a smaller mesh may still use what is left.
        const int64_t limit = (kMaxPatchVertices - V) / k;
        if (limit < total)
        {
            WarningStringObject(
                "The combined number of detail object vertices in one single patch is exceeding the "
                "limit (65k). Try decreasing detail density or detail resolution per patch.",
                OwnerID());
            total = limit;
        }
        V += total * k;
        I += total * j;
    }
    vertexCount = int(V);
    indexCount = int(I);
}

// The prototype meshes are used as they stand; nothing here rebuilds them when the prototypes are
// dirty.
Mesh* DetailDatabase::BuildMesh(int px, int py, const Vector3f& size, DetailRenderMode mode, float density)
{
    // GetPatch indexes without a check, so bad coordinates have to be stopped here.
    if (px < 0 || py < 0 || px >= m_PatchCount || py >= m_PatchCount)
        return nullptr;
    int V = 0, I = 0;
    CountPatchVertices(GetPatch(px, py), mode, density, V, I);
    if (V == 0 || I == 0)
        return nullptr;
    Mesh* mesh = CreateMesh(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    mesh->SetHideFlags(61);
    GenerateMesh(*mesh, px, py, size, mode, density, V, I);
    return mesh;
}

// Expects the counts that CountPatchVertices gives for the same patch, mode and density. The
// arrays are allocated once from them, and v and i run through as write cursors. m_Random is
// reseeded on the way, so its earlier state is lost.
void DetailDatabase::GenerateMesh(Mesh& mesh, int px, int py, const Vector3f& size, DetailRenderMode mode,
                                  float density, int vertexCount, int indexCount)
{
    const DetailPatch& patch = GetPatch(px, py);
    const Heightmap& heightmap = m_Owner.GetHeightmap();
    const int P = m_PatchCount, S = m_PatchSamples;
    const size_t blockSize = size_t(S) * S;
    // The side of one sample in terrain coordinates that run from 0 to 1; with 4 patches of 8
    // samples it is 1/32.
    const float inv = 1.0f / float(P * S);
    const bool billboard = mode == kDetailBillboard;
    const bool swizzle = Mesh::GetDeviceVertexSupport().swizzleColors;
    const size_t V = size_t(std::max(vertexCount, 0)), I = size_t(std::max(indexCount, 0));

    std::vector<Vector3f> positions(V), normals(V);
    std::vector<Vector2f> uvs(V), uvs2(V);
    std::vector<ColorRGBA32> colors(V);
    std::vector<Vector4f> tangents(billboard ? V : 0);
    std::vector<uint16_t> indices(I);
    size_t v = 0, i = 0;
    float largestHalfWidth = 0.0f, largestHeight = 0.0f;

    for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
    {
        const DetailPrototype* prototype = LayerPrototype(patch.layerIndices[layer]);
        if (prototype == nullptr || prototype->renderMode != mode)
            continue;
        const DetailPrototype& p = *prototype;
        const size_t k = p.vertices.size(), j = p.triangles.size();
        if (k == 0)
            continue;
        const uint8_t* block = patch.numberOfObjects.data() + layer * blockSize;
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c)
            {
                // The index runs across all layers, so two layers at the same cell get different
                // seeds. It also means that removing a layer moves the objects of the layers after
                // it.
                const size_t b = layer * blockSize + size_t(r) * S + c;
                int n = block[size_t(r) * S + c];
                if (n == 0)
                    continue;
                // With P = 4, patch (1, 2), S = 8, layer 1, row 0 and column 3, b is 67 and the
                // seed is 6 * 1013 + 67 = 6145. Editing one sample's count therefore leaves the
                // objects of other samples where they were, as long as the vertex limit is not
                // reached.
                m_Random.SetSeed((uint32_t(P) * uint32_t(px) + uint32_t(py)) * 1013u + uint32_t(b));
                const float ox = float(c) / float(P * S) + float(px) / float(P);
                const float oz = float(r) / float(P * S) + float(py) / float(P);
                n = std::min<int>(n, int((kMaxPatchVertices - v) / k));
                // For a prototype without triangles the index limit is dropped, which also avoids
                // dividing by zero.
                int objects = SampleObjectCount(c, r, n, density);
                // The counts cut a layer to what fits: writes stay inside the counted sizes.
                objects = int(std::min<size_t>(size_t(std::max(objects, 0)),
                                               std::min((V - v) / k, j != 0 ? (I - i) / j : size_t(-1))));
                for (int o = 0; o < objects; ++o)
                {
                    // The order of the draws is part of the layout: x, z, then the angle for
                    // meshes. An extra draw would move the objects that follow in the sample,
                    // while a lower density only drops the last ones.
                    const float nx = m_Random.GetFloat() * inv + ox;
                    const float nz = m_Random.GetFloat() * inv + oz;
                    const float h = heightmap.GetInterpolatedHeight(nx, nz);
                    // The height is used as the heightmap returns it; only x and z are scaled by
                    // the terrain size.
                    const Vector3f position(size.x * nx, h, size.z * nz);
                    // Maps noise from -0.69..0.793 onto 0..1 without clamping. The one factor
                    // drives both colour and size: 0 is dry and smallest, 1 is healthy and
                    // largest.
                    const float t =
                        (PerlinNoise2D(position.x * p.noiseSpread, position.z * p.noiseSpread) + 0.69f) /
                        1.483f;
                    const ColorRGBAf mixed(p.dryColor.r * (1.0f - t) + p.healthyColor.r * t,
                                           p.dryColor.g * (1.0f - t) + p.healthyColor.g * t,
                                           p.dryColor.b * (1.0f - t) + p.healthyColor.b * t,
                                           p.dryColor.a * (1.0f - t) + p.healthyColor.a * t);
                    const ColorRGBA32 objectColor(ColorByte(mixed.r), ColorByte(mixed.g), ColorByte(mixed.b),
                                                  ColorByte(mixed.a));
                    for (size_t q = 0; q < k; ++q)
                    {
                        // A missing vertex colour counts as white, which lets the object's colour
                        // through unchanged.
                        const ColorRGBA32& pc =
                            p.colors.size() > q ? p.colors[q] : ColorRGBA32(255, 255, 255, 255);
                        const ColorRGBA32 out(
                            MultiplyByte(pc.r, objectColor.r), MultiplyByte(pc.g, objectColor.g),
                            MultiplyByte(pc.b, objectColor.b), MultiplyByte(pc.a, objectColor.a));
                        colors[v + q] = swizzle ? ColorRGBA32(out.b, out.g, out.r, out.a) : out;
                        // Every vertex of an object carries the same root position, in 0..1 over
                        // the terrain.
                        uvs2[v + q] = Vector2f(nx, nz);
                        uvs[v + q] = p.uvs.size() > q ? p.uvs[q] : Vector2f(0.0f, 0.0f);
                    }
                    if (billboard)
                    {
                        // This is half the width, while H is the full height: with widths and
                        // heights of 1 to 2 and t = 0.5, w is 0.75 and H is 1.5.
                        const float w = t * (p.maxWidth - p.minWidth) * 0.5f + p.minWidth * 0.5f;
                        const float H = t * (p.maxHeight - p.minHeight) + p.minHeight;
                        largestHalfWidth = std::max(largestHalfWidth, w);
                        largestHeight = std::max(largestHeight, H);
                        const Vector3f normal = heightmap.GetInterpolatedNormal(nx, nz);
                        const Vector4f corners[4] = {Vector4f(-w, 0, 0, 0), Vector4f(-w, H, 0, 0),
                                                     Vector4f(w, H, 0, 0), Vector4f(w, 0, 0, 0)};
                        for (size_t q = 0; q < k; ++q)
                        {
                            // All the quad's vertices sit on the root, and the corner offsets
                            // travel in the tangents. The stored positions alone have no area.
                            positions[v + q] = position;
                            normals[v + q] = normal;
                            // Vertices past the quad's four stay at the root.
                            tangents[v + q] = q < 4 ? corners[q] : Vector4f(0, 0, 0, 0);
                        }
                    }
                    else
                    {
                        const float a = m_Random.GetFloat() * 6.283185f;
                        // A turn about the y axis, built from the half angle as quaternions
                        // require.
                        const Quaternionf rotation(0.0f, std::sin(a * 0.5f), 0.0f, std::cos(a * 0.5f));
                        const float sw = p.maxWidth * t + p.minWidth * (1.0f - t);
                        const float sh = p.maxHeight * t + p.minHeight * (1.0f - t);
                        Matrix4x4f matrix;
                        matrix.SetTRS(position, rotation, Vector3f(sw, sh, sw));
                        const Vector3f terrainNormal = heightmap.GetInterpolatedNormal(nx, nz);
                        for (size_t q = 0; q < k; ++q)
                        {
                            positions[v + q] = matrix.MultiplyPoint3(p.vertices[q]);
                            // A quad prototype has no normals of its own: a lit one takes the
                            // terrain's.
                            if (mode == kDetailMeshLit && q < p.normals.size())
                                normals[v + q] = RotateVectorByQuat(rotation, p.normals[q]);
                            else
                                normals[v + q] = terrainNormal;
                        }
                    }
                    // Rebases the prototype's indices onto this object's first vertex, so it must
                    // run before v advances. The 65000 limit keeps the sums within 16 bits.
                    for (size_t q = 0; q < j; ++q)
                        indices[i + q] = uint16_t(p.triangles[q] + v);
                    v += k;
                    i += j;
                }
            }
    }

    mesh.Clear(true);
    // The storage must exist before the channel copies. The cursor v is used rather than the
    // counted size, because near the vertex limit the loop can place fewer objects than were
    // counted.
    mesh.ResizeVertices(uint32_t(v), billboard ? kBillboardMeshChannels : kMeshChannels);
    positions.resize(v);
    normals.resize(v);
    colors.resize(v);
    uvs.resize(v);
    uvs2.resize(v);
    CopyChannel(mesh, kShaderChannelVertex, positions);
    CopyChannel(mesh, kShaderChannelNormal, normals);
    CopyChannel(mesh, kShaderChannelColor, colors);
    CopyChannel(mesh, kShaderChannelTexCoord0, uvs);
    CopyChannel(mesh, kShaderChannelTexCoord1, uvs2);
    if (billboard)
    {
        tangents.resize(v);
        CopyChannel(mesh, kShaderChannelTangent, tangents);
    }
    // Tells the mesh which byte order the colours above were written in; the two must agree.
    mesh.SetVertexColorsSwizzled(swizzle);
    mesh.SetIndicesComplex(indices.data(), i, 0, kPrimitiveTriangles, Mesh::kIndices16Bit);
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
    mesh.RecalculateBounds();
    if (billboard)
    {
        // The recalculated box covers only the roots, so it is widened by the largest quad. With
        // height 2 and half width 0.5, the centre rises by 1 and the extents grow by (2, 1, 2):
        // the bottom stays put and the top rises by 2. This has to follow RecalculateBounds, which
        // works from the positions alone.
        AABB bounds = mesh.GetLocalAABB();
        const float m = std::max(largestHeight, largestHalfWidth);
        bounds.GetCenter().y += largestHeight * 0.5f;
        bounds.GetExtent() += Vector3f(m, largestHeight * 0.5f, m);
        mesh.SetBounds(bounds);
    }
}
