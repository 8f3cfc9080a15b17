/*
 * Builds one mesh out of many in two passes over an instance list. The vertex pass totals
 * vertices, channels, texture-coordinate widths and bind poses, sizes the target from them, then
 * writes instance after instance at a running vertex base. The index pass adds a matching base to
 * each instance's triangles, so both passes must see the same instances in the same order, unless
 * stored vertex offsets are used instead. CombineMeshes filters its input and runs both; static
 * batching calls the passes separately. Either pass checks its sizes before it changes the target.
 */
#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const float kCombineScaleEpsilon = 0.00001f;

bool IsIdentityScaleOffset(const Vector4f& st)
{
    return st.x == 1.0f && st.y == 1.0f && st.z == 0.0f && st.w == 0.0f;
}

// The mesh that supplies a channel of an instance: its additional streams when they have it.
const Mesh& ChannelSource(const CombineInstance& instance, int channel)
{
    if (instance.additionalStreams != nullptr && instance.additionalStreams->HasChannel(channel))
        return *instance.additionalStreams;
    return *instance.mesh;
}

uint32_t InstanceChannels(const CombineInstance& instance)
{
    uint32_t channels = instance.mesh->GetAvailableChannels();
    if (instance.additionalStreams != nullptr)
        channels |= instance.additionalStreams->GetAvailableChannels();
    return channels;
}

bool HasBit(uint32_t mask, int channel)
{
    return (mask & (1u << channel)) != 0;
}

Vector3f ReadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void WriteVector3(uint8_t* p, const Vector3f& v)
{
    std::memcpy(p, &v, sizeof(v));
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kCombineScaleEpsilon ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Normals (tangents = false) or tangent xyz of one instance into the target range.
void CombineDirections(const CombineInstance& instance, bool useMatrices, int channel, uint8_t* out,
                       uint32_t outStride)
{
    const Mesh& source = ChannelSource(instance, channel);
    const uint32_t count = instance.mesh->GetVertexCount();
    const bool tangents = channel == kShaderChannelTangent;
    const std::pair<const uint8_t*, uint32_t> in =
        source.GetVertexData().GetChannelStrideIterator(channel, 0);
    const ChannelInfo& info = source.GetVertexData().GetChannel(channel);
    // The loops below copy 16 bytes per tangent and 12 per normal, so a channel that is not float
    // or has fewer components would be misread or read past its element.
    const bool usable =
        in.first != nullptr && info.format == kChannelFormatFloat && info.dimension >= (tangents ? 4 : 3);
    if (!usable)
    {
        // Missing (or stored in a form this does not convert): the default direction.
        const float fallback[4] = {tangents ? 1.0f : 0.0f, tangents ? 0.0f : 1.0f, 0.0f, 1.0f};
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(out + size_t(v) * outStride, fallback, tangents ? 16 : 12);
        return;
    }
    if (!useMatrices)
    {
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(out + size_t(v) * outStride, in.first + size_t(v) * in.second, tangents ? 16 : 12);
        return;
    }
    // The scale type decides how lengths are restored. A matrix without scale needs nothing, a
    // uniform scale is divided out once in the matrix, and a non-uniform scale changes length by
    // direction, so those results are normalised one by one in the loop.
    const int scaleType = ComputeMatrixScaleType(instance.transform, kCombineScaleEpsilon);
    Matrix3x3f n(instance.transform);
    // Normals need the inverse transpose under non-uniform scale to stay perpendicular. With scale
    // (2, 1, 1) the surface direction (1, 1, 0) becomes (2, 1, 0); the normal (1, -1, 0) becomes
    // (0.5, -1, 0), and their dot product is still 0, while the plain matrix would give (2, -1, 0)
    // and a dot product of 3. Tangents lie in the surface, so they keep the plain matrix.
    if (scaleType == kNonUniformScaleTransform && !tangents)
        n.InvertTranspose();
    else if (scaleType == kUniformScaleTransform)
    {
        // Under uniform scale one column's length is the scale factor. For a scale of 2 the column
        // has length 2, and multiplying by 0.5 leaves a matrix that preserves length.
        const Vector3f column(instance.transform.Get(0, 0), instance.transform.Get(1, 0),
                              instance.transform.Get(2, 0));
        n *= 1.0f / Magnitude(column);
    }
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* from = in.first + size_t(v) * in.second;
        uint8_t* to = out + size_t(v) * outStride;
        Vector3f d = n.MultiplyVector3(ReadVector3(from));
        if (scaleType == kNonUniformScaleTransform)
            d = NormalizeOrZero(d);
        WriteVector3(to, d);
        if (tangents)
            std::memcpy(to + 12, from + 12, 4);
    }
}

// Texture-coordinate set k of one instance (dimension d in the target), with the scale/offset
// applied to sets 1 and 2.
void CombineTexCoords(const CombineInstance& instance, int set, int d, uint8_t* out, uint32_t outStride)
{
    const uint32_t count = instance.mesh->GetVertexCount();
    const int channel = kShaderChannelTexCoord0 + set;
    const Mesh& source = ChannelSource(instance, channel);
    int found = -1;
    // A set the source lacks is filled from the nearest lower set it has. Asking for set 2 of a
    // mesh with sets 0 and 1 finds 1; with set 0 alone it finds 0.
    for (int k = set; k >= 0 && found < 0; --k)
        if (source.HasChannel(kShaderChannelTexCoord0 + k))
            found = k;
    if (found < 0)
    {
        for (uint32_t v = 0; v < count; ++v)
            std::memset(out + size_t(v) * outStride, 0, sizeof(float) * size_t(d));
    }
    else
    {
        const int foundChannel = kShaderChannelTexCoord0 + found;
        const std::pair<const uint8_t*, uint32_t> in =
            source.GetVertexData().GetChannelStrideIterator(foundChannel, 0);
        const ChannelInfo& info = source.GetVertexData().GetChannel(foundChannel);
        // Source and target widths can differ, since the target takes the widest set among the
        // instances. Copying the smaller count over zeroed floats turns a two-component (u, v)
        // into (u, v, 0, 0) in a four-component target, and a wider source never writes past d
        // floats.
        const int components = std::min<int>(info.dimension, d);
        for (uint32_t v = 0; v < count; ++v)
        {
            uint8_t* to = out + size_t(v) * outStride;
            std::memset(to, 0, sizeof(float) * size_t(d));
            if (info.format == kChannelFormatFloat)
                std::memcpy(to, in.first + size_t(v) * in.second, sizeof(float) * size_t(components));
        }
    }
    const Vector4f* st = set == 1 ? &instance.lightmapScaleOffset
                                  : (set == 2 ? &instance.realtimeLightmapScaleOffset : nullptr);
    if (st == nullptr || d != 2 || IsIdentityScaleOffset(*st))
        return;
    for (uint32_t v = 0; v < count; ++v)
    {
        float uv[2];
        uint8_t* to = out + size_t(v) * outStride;
        std::memcpy(uv, to, sizeof(uv));
        // With scale 0.5 and offset 0.25, a u of 0.8 becomes 0.8 * 0.5 + 0.25 = 0.65. The values
        // are read back from the target, so this works the same for a copied set and for one
        // filled from a lower set.
        uv[0] = uv[0] * st->x + st->z;
        uv[1] = uv[1] * st->y + st->w;
        std::memcpy(to, uv, sizeof(uv));
    }
}

float Determinant3x3(const Matrix4x4f& m)
{
    return Matrix3x3f(m).GetDeterminant();
}

// The larger of a sub-mesh's index count and its triangle-list copy's.
uint32_t InstanceIndexCount(const CombineInstance& instance)
{
    const SubMesh& subMesh = instance.mesh->GetSubMeshFast(size_t(instance.subMeshIndex));
    return std::max(subMesh.indexCount, subMesh.triangleListIndexCount);
}

// Appends one instance's triangles at `out` (advancing it); the running base grows by the
// instance's vertex count.
void AppendInstanceIndices(const CombineInstance& instance, bool useVertexOffsets, uint32_t& runningBase,
                           std::vector<uint32_t>& triangles, std::vector<uint16_t>& out)
{
    const Mesh& mesh = *instance.mesh;
    // An instance with a bad sub-mesh index adds no triangles and leaves runningBase where it was,
    // matching the vertex pass, which writes no vertices for it.
    if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh.GetSubMeshCount())
        return;
    // The base is taken before runningBase grows. Meshes of 24 and 8 vertices get bases 0 and 24,
    // so index 5 of the second is stored as 29. With useVertexOffsets the instance's own offset
    // replaces that sum.
    uint32_t base = runningBase;
    if (useVertexOffsets)
        base = uint32_t(instance.vertexOffset);
    runningBase += mesh.GetVertexCount();
    triangles.clear();
    mesh.GetTriangles(triangles, size_t(instance.subMeshIndex));
    // A negative determinant means the matrix mirrors, which turns the winding round and would
    // make front faces count as back faces. Reversing the whole list flips each triangle and also
    // their order: 0 1 2 3 4 5 becomes 5 4 3 2 1 0, two triangles with opposite winding.
    const bool mirrored = Determinant3x3(instance.transform) < 0.0f;
    if (mirrored)
        std::reverse(triangles.begin(), triangles.end());
    // The narrowing to 16 bits relies on the range check that CombineMeshIndicesForStaticBatching
    // makes before its first append.
    for (uint32_t index : triangles)
        out.push_back(uint16_t(base + index));
}
} // namespace

// Equal vertex counts matter because the copy loops run to the mesh's count even when they read a
// channel from the additional streams; with fewer vertices there they would read past the end.
bool IsValidCombineInstance(const CombineInstance& instance)
{
    if (instance.mesh == nullptr || !instance.mesh->HasVertexData())
        return false;
    if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= instance.mesh->GetSubMeshCount())
        return false;
    return instance.additionalStreams == nullptr ||
           instance.additionalStreams->GetVertexCount() == instance.mesh->GetVertexCount();
}

void CombineMeshes(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes, bool useMatrices)
{
    if (!target.CanAccessFromScript())
    {
        ErrorStringObject(
            Format("Cannot combine into mesh that does not allow access: %s", target.GetName()).c_str(),
            target.GetInstanceID());
        return;
    }
    // Instances are filtered into a new list so that the vertex and index passes number the same
    // instances. Nothing in this loop writes to the target, so the early return below leaves it
    // unchanged.
    CombineInstances accepted(kMemTempAlloc);
    accepted.reserve(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
    {
        const CombineInstance& instance = instances[i];
        Mesh* mesh = instance.mesh;
        if (mesh == nullptr)
        {
            WarningString(Format("Combine mesh instance %zu is null.", i).c_str());
            continue;
        }
        // Stops everything instead of skipping the instance: the vertex pass clears the target
        // before it copies from the sources, so a target that is also an input would lose its
        // data.
        if (mesh == &target)
        {
            ErrorStringObject(
                Format("Cannot combine into a mesh that is also in the CombineInstances input: %s",
                       target.GetName())
                    .c_str(),
                target.GetInstanceID());
            return;
        }
        if (instance.subMeshIndex < 0 || size_t(instance.subMeshIndex) >= mesh->GetSubMeshCount())
        {
            WarningStringObject(
                Format("Submesh index %d is invalid for mesh %s.", instance.subMeshIndex, mesh->GetName())
                    .c_str(),
                mesh->GetInstanceID());
            continue;
        }
        if (!mesh->CanAccessFromScript())
        {
            WarningStringObject(
                Format("Cannot combine mesh that does not allow access: %s", mesh->GetName()).c_str(),
                mesh->GetInstanceID());
            continue;
        }
        if (mesh->GetVertexCount() == 0)
            continue;
        if (!IsValidCombineInstance(instance))
        {
            WarningStringObject(Format("Cannot combine mesh: %s", mesh->GetName()).c_str(),
                                mesh->GetInstanceID());
            continue;
        }
        accepted.push_back(instance);
    }
    // Vertices go first because this pass clears the target; indices written earlier would be
    // lost. On failure the target still holds its old contents and the remaining steps are
    // skipped.
    if (!CombineMeshVerticesForStaticBatching(accepted, target.GetName(), target, useMatrices))
        return;
    CombineMeshIndicesForStaticBatching(accepted, target, mergeSubMeshes, false);
    target.RecalculateBounds();
    target.UpdateVertexFormat();
}

namespace
{
// What the combined mesh needs: its vertices and bind poses, its channels and the dimension of each texture
// coordinate set (an instance with a lightmap offset also writes the lightmap sets).
struct CombinedVertexTotals
{
    uint64_t vertexTotal = 0;
    uint32_t bindposeTotal = 0;
    bool hasSkin = false;
    int dimensions[4] = {0, 0, 0, 0};
    uint32_t channels = 1u << kShaderChannelVertex;
};

CombinedVertexTotals CountCombinedVertices(const CombineInstances& instances)
{
    CombinedVertexTotals t;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValidCombineInstance(instance))
            continue;
        t.vertexTotal += instance.mesh->GetVertexCount();
        uint32_t own = InstanceChannels(instance);
        int noted[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            noted[k] = ChannelSource(instance, channel).GetVertexData().GetChannel(channel).dimension;
        }
        // A lightmap offset needs a set to be stored in. An instance with set 0 but no set 1 and a
        // non-identity offset therefore gets set 1, as wide as set 0; CombineTexCoords later fills
        // it from set 0. The same goes for set 2 below.
        if (HasBit(own, kShaderChannelTexCoord0) && !HasBit(own, kShaderChannelTexCoord1) &&
            !IsIdentityScaleOffset(instance.lightmapScaleOffset))
        {
            own |= 1u << kShaderChannelTexCoord1;
            noted[1] = noted[0];
        }
        if (HasBit(own, kShaderChannelTexCoord0) && !HasBit(own, kShaderChannelTexCoord2) &&
            !IsIdentityScaleOffset(instance.realtimeLightmapScaleOffset))
        {
            own |= 1u << kShaderChannelTexCoord2;
            noted[2] = noted[0];
        }
        for (int k = 0; k < 4; ++k)
            t.dimensions[k] = std::max(t.dimensions[k], noted[k]);
        t.channels |= own;
        // Skin counts when an instance has both influences and bind poses. Bind poses are totalled
        // for all valid instances, because CombineInstanceSkin copies them even from a mesh
        // without influences and moves its base by the same amount.
        if (!instance.mesh->GetSkin().empty() && instance.mesh->GetBindposeCount() > 0)
            t.hasSkin = true;
        t.bindposeTotal += uint32_t(instance.mesh->GetBindposeCount());
    }
    return t;
}

void CombineInstancePositions(const CombineInstance& instance, bool useMatrices, VertexData& out,
                              uint32_t base, uint32_t count)
{
    const Mesh& source = ChannelSource(instance, kShaderChannelVertex);
    const std::pair<const uint8_t*, uint32_t> in =
        source.GetVertexData().GetChannelStrideIterator(kShaderChannelVertex, 0);
    const std::pair<uint8_t*, uint32_t> to = out.GetChannelStrideIterator(kShaderChannelVertex, base);
    if (in.first != nullptr && to.first != nullptr)
    {
        if (useMatrices)
            TransformPoints3x4(instance.transform, reinterpret_cast<const Vector3f*>(in.first), in.second,
                               reinterpret_cast<Vector3f*>(to.first), to.second, count);
        else
            for (uint32_t v = 0; v < count; ++v)
                std::memcpy(to.first + size_t(v) * to.second, in.first + size_t(v) * in.second, 12);
    }
}

// The instance's colours, white where its mesh has none.
void CombineInstanceColors(const CombineInstance& instance, VertexData& out, uint32_t base, uint32_t count)
{
    const std::pair<uint8_t*, uint32_t> to = out.GetChannelStrideIterator(kShaderChannelColor, base);
    if (to.first != nullptr)
    {
        const Mesh& source = ChannelSource(instance, kShaderChannelColor);
        std::vector<ColorRGBA32> colors(count, ColorRGBA32(255, 255, 255, 255));
        if (source.HasChannel(kShaderChannelColor))
            source.ExtractColorArray(colors.data());
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(to.first + size_t(v) * to.second, &colors[v], sizeof(ColorRGBA32));
    }
}

// The instance's bone influences, moved to its bind poses' place in the target, and its bind poses.
void CombineInstanceSkin(const CombineInstance& instance, Mesh& target, uint32_t base, uint32_t count,
                         uint32_t& bindposeBase)
{
    const Mesh& mesh = *instance.mesh;
    const size_t poses = mesh.GetBindposeCount();
    if (!mesh.GetSkin().empty())
    {
        for (uint32_t v = 0; v < count && v < mesh.GetSkin().size(); ++v)
        {
            BoneInfluence influence = mesh.GetSkin()[v];
            // Bone indices point into the mesh's own bind poses, so they shift by the poses
            // already placed. After a mesh with 20 bind poses, bone 3 of the next mesh becomes 23.
            for (int32_t& index : influence.boneIndex)
                index += int32_t(bindposeBase);
            target.GetSkin()[base + v] = influence;
        }
    }
    for (size_t p = 0; p < poses; ++p)
    {
        target.GetBindpose()[bindposeBase + p] = mesh.GetBindpose()[p];
        // Hashes are taken over when there is one per bind pose; a list of another length cannot
        // be matched up, so zeros are written.
        target.GetBonePathHashes()[bindposeBase + p] =
            mesh.GetBonePathHashes().size() == poses ? mesh.GetBonePathHashes()[p] : 0u;
    }
    bindposeBase += uint32_t(poses);
}
} // namespace

bool CombineMeshVerticesForStaticBatching(const CombineInstances& instances, const std::string& name,
                                          Mesh& target, bool useMatrices)
{
    // 1. Totals and layout.
    const CombinedVertexTotals totals = CountCombinedVertices(instances);
    const uint64_t vertexTotal = totals.vertexTotal;
    const uint32_t bindposeTotal = totals.bindposeTotal;
    const bool hasSkin = totals.hasSkin;
    const uint32_t channels = totals.channels;
    int dimensions[4] = {totals.dimensions[0], totals.dimensions[1], totals.dimensions[2],
                         totals.dimensions[3]};
    VertexChannelsLayout layout = kVertexChannelsDefault;
    // Tested before target.Clear, which is what keeps the target unchanged on failure. Exactly
    // 65,536 vertices pass, as their last index is 65,535, the largest 16-bit value.
    if (vertexTotal > kMaxCombinedVertices)
    {
        ErrorStringObject(Format("Cannot combine meshes into %s: %llu vertices, more than 16-bit indices "
                                 "address (%u)",
                                 name.c_str(), static_cast<unsigned long long>(vertexTotal),
                                 kMaxCombinedVertices)
                              .c_str(),
                          target.GetInstanceID());
        return false;
    }
    // Widths are made non-decreasing because a set can be filled from a lower one and must have
    // room for it: {2, 0, 0, 3} becomes {2, 2, 2, 3}.
    for (int k = 1; k < 4; ++k)
        dimensions[k] = std::max(dimensions[k], dimensions[k - 1]);
    for (int k = 0; k < 4; ++k)
    {
        // A present set with no noted dimension keeps the layout's default.
        if (dimensions[k] > 0)
            layout.channels[kShaderChannelTexCoord0 + k] = {kChannelFormatFloat, uint8_t(dimensions[k])};
    }

    // 2. Target set-up.
    const uint32_t total = uint32_t(vertexTotal);
    target.Clear(true);
    target.ResizeVertices(total, channels, channels, layout);
    target.SetName(name.c_str());
    target.SetVertexColorsSwizzled(false);
    if (hasSkin)
    {
        target.GetSkin().resize_initialized(total, BoneInfluence());
        target.GetBindpose().resize_initialized(bindposeTotal, Matrix4x4f::identity);
        target.GetBonePathHashes().resize_initialized(bindposeTotal, 0u);
    }
    VertexData& out = target.GetVertexData();

    // 3-7. Channels, instance by instance.
    uint32_t base = 0;
    uint32_t bindposeBase = 0;
    bool rootHashSet = false;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValidCombineInstance(instance))
            continue;
        const uint32_t count = instance.mesh->GetVertexCount();
        CombineInstancePositions(instance, useMatrices, out, base, count);
        for (int channel : {int(kShaderChannelNormal), int(kShaderChannelTangent)})
        {
            const std::pair<uint8_t*, uint32_t> to = out.GetChannelStrideIterator(channel, base);
            if (to.first != nullptr)
                CombineDirections(instance, useMatrices, channel, to.first, to.second);
        }
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            const std::pair<uint8_t*, uint32_t> to = out.GetChannelStrideIterator(channel, base);
            if (to.first != nullptr)
                CombineTexCoords(instance, k, out.GetChannel(channel).dimension, to.first, to.second);
        }
        CombineInstanceColors(instance, out, base, count);
        if (hasSkin)
            CombineInstanceSkin(instance, target, base, count, bindposeBase);
        if (!rootHashSet)
        {
            target.SetRootBonePathHash(instance.mesh->GetRootBonePathHash());
            rootHashSet = true;
        }
        base += count;
    }
    // Runs once after the loop: converting while instances were still being written would leave
    // their colours in two different orders.
    if (HasBit(channels, kShaderChannelColor))
        target.SwizzleVertexColorsIfNeeded(true);
    if (hasSkin)
        target.ClearSkinCache();
    target.SetChannelsDirty(channels, false);
    return true;
}

bool CombineMeshIndicesForStaticBatching(const CombineInstances& instances, Mesh& target, bool mergeSubMeshes,
                                         bool useVertexOffsets)
{
    // The first loop measures and checks, so that a refusal comes before SetSubMeshCount touches
    // the target. Merging needs room for the sum of the index counts; otherwise the buffer is
    // reused per sub-mesh and the largest count is enough.
    size_t capacity = 0;
    uint64_t runningBase = 0;
    for (const CombineInstance& instance : instances)
    {
        if (!IsValidCombineInstance(instance))
            continue;
        const size_t count = InstanceIndexCount(instance);
        capacity = mergeSubMeshes ? capacity + count : std::max(capacity, count);
        const uint64_t base = useVertexOffsets ? uint64_t(std::max(instance.vertexOffset, 0)) : runningBase;
        runningBase += instance.mesh->GetVertexCount();
        // A base of 65,000 with 536 vertices ends exactly at 65,536 and passes; 537 vertices are
        // refused.
        if (instance.vertexOffset < 0 || base + instance.mesh->GetVertexCount() > kMaxCombinedVertices)
        {
            ErrorStringObject(
                Format("Cannot combine the indices of %s: its vertices would start at %lld, past "
                       "what 16-bit indices address (%u vertices)",
                       instance.mesh->GetName(),
                       static_cast<long long>(useVertexOffsets ? instance.vertexOffset : base),
                       kMaxCombinedVertices)
                    .c_str(),
                target.GetInstanceID());
            return false;
        }
    }
    std::vector<uint32_t> triangles;
    std::vector<uint16_t> output;
    output.reserve(capacity + 1);
    uint32_t base = 0;
    if (mergeSubMeshes)
    {
        target.SetSubMeshCount(1, true);
        for (const CombineInstance& instance : instances)
            if (instance.mesh != nullptr)
                AppendInstanceIndices(instance, useVertexOffsets, base, triangles, output);
        target.SetIndicesComplex(output.data(), output.size(), 0, kPrimitiveTriangles, Mesh::kIndices16Bit);
        return true;
    }
    // Sub-mesh i belongs to instance i, so a null mesh leaves a gap at its position and does not
    // shift the later ones.
    target.SetSubMeshCount(instances.size(), true);
    for (size_t i = 0; i < instances.size(); ++i)
    {
        if (instances[i].mesh == nullptr)
            continue;
        output.clear();
        AppendInstanceIndices(instances[i], useVertexOffsets, base, triangles, output);
        target.SetIndicesComplex(output.data(), output.size(), i, kPrimitiveTriangles, Mesh::kIndices16Bit);
    }
    return true;
}

Mesh* StaticBatchingCombineVertices(const CombineInstances& instances, const std::string& name)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    // On failure the new mesh has no owner yet, so it is destroyed here; on success it passes to
    // the caller.
    if (!CombineMeshVerticesForStaticBatching(instances, name, *mesh, true))
    {
        Object::DestroySingleObject(mesh);
        return nullptr;
    }
    return mesh;
}

void StaticBatchingCombineIndices(const CombineInstances& instances, Mesh& combined)
{
    // If an offset is out of range the mesh is left as it is, still without the flags below. Those
    // are set before the awake call so that they are in place when the mesh uploads.
    if (!CombineMeshIndicesForStaticBatching(instances, combined, false, true))
        return;
    combined.SetIsReadable(false);
    combined.SetKeepIndices(true);
    combined.AwakeFromLoad(kDefaultAwakeFromLoad);
}
