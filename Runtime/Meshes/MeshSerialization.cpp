// The mesh's stored form and what follows a load: reading checks every part that later
// readers index with (indices, sub-mesh ranges, bone weights, blend-shape ranges), and
// AwakeFromLoad uploads the geometry and drops the CPU copy of meshes that are not readable.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Utilities/PackedBitVector.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCompression.h"
#include "Runtime/Meshes/MeshSerialization.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
// Elements of the per-channel arrays of meshes stored before the vertex data block.
struct MeshLegacyStoredVector2
{
    float x = 0.0f;
    float y = 0.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

struct MeshLegacyStoredColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rgba, "rgba");
    }
};

const int kMeshSerializedVersion = 8;
// Levels 1 to 3 have bit widths; 0 is the plain form.
const int kMeshHighestCompressionLevel = 3;
// The newest stored version that kept per-channel arrays instead of the vertex data block.
const int kMeshLastLegacyVertexArraysVersion = 5;
// Direct members of the mesh carry meta flag 1.
const uint32_t kMeshMemberFlags = kHideInEditorMask;

bool IsStoredTopologyKnown(GfxPrimitiveType topology)
{
    return topology >= kPrimitiveTriangles && topology <= kPrimitivePoints;
}

void EmptyStoredSubMeshRange(SubMesh& sub)
{
    sub.firstByte = 0;
    sub.indexCount = 0;
    sub.firstVertex = 0;
    sub.vertexCount = 0;
}
} // namespace

template <class TransferFunction> void Mesh::TransferLegacyVertexArrays(TransferFunction& transfer)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<MeshLegacyStoredVector2> uv0(kMemTempAlloc);
    dynamic_array<MeshLegacyStoredVector2> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<MeshLegacyStoredColor> colors(kMemTempAlloc);
    transfer.Transfer(vertices, "m_Vertices", kMeshMemberFlags);
    transfer.Transfer(uv0, "m_UV", kMeshMemberFlags);
    transfer.Transfer(uv1, "m_UV1", kMeshMemberFlags);
    transfer.Transfer(tangents, "m_Tangents", kMeshMemberFlags);
    transfer.Transfer(normals, "m_Normals", kMeshMemberFlags);
    transfer.Transfer(colors, "m_Colors", kMeshMemberFlags);

    uint32_t channels = 0;
    if (!vertices.empty())
        channels |= 1u << kShaderChannelVertex;
    if (!normals.empty())
        channels |= 1u << kShaderChannelNormal;
    if (!colors.empty())
        channels |= 1u << kShaderChannelColor;
    if (!uv0.empty())
        channels |= 1u << kShaderChannelTexCoord0;
    if (!uv1.empty())
        channels |= 1u << kShaderChannelTexCoord1;
    if (!tangents.empty())
        channels |= 1u << kShaderChannelTangent;
    const uint32_t vertexCount = uint32_t(vertices.size());
    VertexData& data = GetVertexData();
    if (vertexCount != data.GetVertexCount() || channels != data.GetChannelMask())
    {
        data = VertexData();
        data.ResizeWithChannels(vertexCount, channels, 0, CalculateStreamsLayout(), kVertexChannelsDefault);
    }

    // Each array fills at most the mesh's vertices, and only a channel of a format that holds
    // it; a shorter array leaves the rest zero.
    auto copyInto = [&](int channel, const void* source, size_t count, size_t elementSize, int format,
                        int minDimension, int maxDimension)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (count == 0 || info.format != format || info.dimension < minDimension ||
            info.dimension > maxDimension)
            return;
        WriteChannel(channel, source, elementSize, 0, uint32_t(std::min<size_t>(count, vertexCount)));
    };
    copyInto(kShaderChannelVertex, vertices.data(), vertices.size(), sizeof(Vector3f), kChannelFormatFloat, 3,
             4);
    copyInto(kShaderChannelNormal, normals.data(), normals.size(), sizeof(Vector3f), kChannelFormatFloat, 3,
             4);
    copyInto(kShaderChannelTexCoord0, uv0.data(), uv0.size(), sizeof(MeshLegacyStoredVector2),
             kChannelFormatFloat, 2, 4);
    copyInto(kShaderChannelTexCoord1, uv1.data(), uv1.size(), sizeof(MeshLegacyStoredVector2),
             kChannelFormatFloat, 2, 4);
    copyInto(kShaderChannelTangent, tangents.data(), tangents.size(), sizeof(Vector4f), kChannelFormatFloat,
             4, 4);
    copyInto(kShaderChannelColor, colors.data(), colors.size(), sizeof(MeshLegacyStoredColor),
             kChannelFormatColor, 4, 4);
}

template <class TransferFunction> void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kMeshSerializedVersion);

    // Colours are always stored in their natural byte order.
    UnshareMeshData();
    const bool colorsWereSwizzled = GetVertexColorsSwizzled();
    UnswizzleVertexColors(true);

    constexpr bool kRemapper = std::is_same_v<TransferFunction, RemapPPtrTransfer>;
    if constexpr (!kRemapper)
    {
        SharedMeshGeometry& shared = *m_SharedData;
        transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMeshMemberFlags);
        transfer.Transfer(m_BlendShapeData, "m_Shapes", kMeshMemberFlags);
        transfer.Transfer(shared.m_Bindpose, "m_BindPose", kMeshMemberFlags);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshMemberFlags);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshMemberFlags);

        // An object copy always carries the plain data. A level the compressor does not know
        // is written as the plain form under level 0, so that what was written reads back whole.
        const bool copying = (transfer.GetFlags() & kCloningTransfer) != 0;
        uint8_t compression = m_MeshCompression;
        if (transfer.IsWriting() && compression > kMeshHighestCompressionLevel && !copying)
        {
            WarningStringObject(Format("Mesh '%s': compression level %d is not known; the mesh is stored "
                                       "uncompressed",
                                       GetName(), int(compression))
                                    .c_str(),
                                GetInstanceID());
            compression = 0;
        }
        transfer.Transfer(compression, "m_MeshCompression", kMeshMemberFlags);
        if (transfer.IsReading())
            m_MeshCompression = compression;
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshMemberFlags);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshMemberFlags);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshMemberFlags);
        transfer.Align();

        const bool plain = compression == 0 || copying;
        if (plain)
        {
            if (transfer.IsWriting() && transfer.ConvertEndianess())
            {
                // Indices go out in the file's byte order.
                dynamic_array<uint8_t> swapped(shared.m_IndexBuffer);
                for (size_t i = 0; i + 1 < swapped.size(); i += 2)
                    std::swap(swapped[i], swapped[i + 1]);
                transfer.Transfer(swapped, "m_IndexBuffer", kMeshMemberFlags);
            }
            else
                transfer.Transfer(shared.m_IndexBuffer, "m_IndexBuffer", kMeshMemberFlags);
            if (transfer.IsReading() && transfer.ConvertEndianess())
                ByteSwapIndices();
            transfer.Transfer(shared.m_Skin, "m_Skin", kMeshMemberFlags);
            bool legacyArrays = false;
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                legacyArrays = transfer.IsVersionSmallerOrEqual(kMeshLastLegacyVertexArraysVersion);
            if (legacyArrays)
                TransferLegacyVertexArrays(transfer);
            else
                transfer.Transfer(shared.m_VertexData, "m_VertexData", kMeshMemberFlags);
        }
        else
        {
            // Compressed storage keeps these members empty; a reader passes over them.
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            dynamic_array<BoneInfluence, 16> skin(kMemTempAlloc);
            VertexData vertices;
            transfer.Transfer(indices, "m_IndexBuffer", kMeshMemberFlags);
            transfer.Transfer(skin, "m_Skin", kMeshMemberFlags);
            transfer.Transfer(vertices, "m_VertexData", kMeshMemberFlags);
        }
        transfer.Align();

        CompressedMesh compressed;
        if (transfer.IsWriting() && !plain)
            CompressMesh(*this, compressed, GetMeshCompressionBits(compression));
        transfer.Transfer(compressed, "m_CompressedMesh", kMeshMemberFlags);
        if (transfer.IsReading() && !plain)
        {
            // The tolerant reader decodes only a record that was stored; a corrupt record is
            // reported and leaves the mesh as it was.
            bool stored = true;
            if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
                stored = transfer.DidReadLastProperty();
            if (stored)
                DecompressMesh(compressed, *this);
        }
    }

    // (A decoded mesh may already be in the device order.)
    if (colorsWereSwizzled && !GetVertexColorsSwizzled())
    {
        const ChannelInfo& color = GetVertexData().GetChannel(kShaderChannelColor);
        if (color.format == kChannelFormatColor && color.dimension >= 4)
        {
            ExchangeColorRedBlue();
            SetFlag(kVertexColorsSwizzled, true);
        }
    }
    if constexpr (kRemapper)
        return;

    transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshMemberFlags);
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshMemberFlags);

    // Baked collision data is written empty; a reader hands what it finds to the physics
    // module, whose meshes replace the collision data's.
    dynamic_array<uint8_t> bakedConvex(kMemTempAlloc);
    dynamic_array<uint8_t> bakedTriangles(kMemTempAlloc);
    transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMeshMemberFlags);
    transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMeshMemberFlags);
    if (transfer.IsReading())
    {
        if (!bakedConvex.empty() || !bakedTriangles.empty())
        {
            if (IPhysics* physics = GetIPhysics())
            {
                if (!bakedConvex.empty())
                    m_CollisionMesh.SetSharedNxConvexMesh(physics->CreateMeshFromCookedData(
                        IPhysics::kPhysicsConvexMesh, bakedConvex.data(), bakedConvex.size()));
                if (!bakedTriangles.empty())
                    m_CollisionMesh.SetSharedNxMesh(physics->CreateMeshFromCookedData(
                        IPhysics::kPhysicsTriangleMesh, bakedTriangles.data(), bakedTriangles.size()));
            }
            else
                WarningStringObject(Format("Mesh '%s' carries baked collision data, but no 3D physics module "
                                           "is present to create it; the data is dropped",
                                           GetName())
                                        .c_str(),
                                    GetInstanceID());
        }
        CheckLoadedGeometry();
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Mesh)

void Mesh::CheckLoadedGeometry()
{
    SharedMeshGeometry& shared = *m_SharedData;
    const char* name = GetName();
    const int32_t instanceID = GetInstanceID();

    dynamic_array<uint8_t>& indexBytes = shared.m_IndexBuffer;
    if ((indexBytes.size() & 1u) != 0)
    {
        ErrorStringObject(
            Format("Mesh '%s' has %zu index bytes, which is not a whole number of 16-bit indices; "
                   "its indices are dropped",
                   name, indexBytes.size())
                .c_str(),
            instanceID);
        indexBytes.clear_dealloc();
    }

    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    // Every reader of the indices (drawing, collision, bounds) trusts them to name vertices.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexBytes.data());
    const size_t storedIndices = indexBytes.size() / 2;
    const bool indicesFitVertices =
        std::all_of(indices, indices + storedIndices, [&](uint16_t index) { return index < vertexCount; });
    if (!indicesFitVertices)
    {
        ErrorStringObject(
            Format("Mesh '%s' has indices at or past its %u vertices; its indices and sub-meshes "
                   "are dropped",
                   name, vertexCount)
                .c_str(),
            instanceID);
        indexBytes.clear_dealloc();
        shared.m_SubMeshes.clear();
        shared.m_SubMeshes.push_back(SubMesh());
    }
    const size_t indexCount = indexBytes.size() / 2;
    size_t emptied = 0;
    for (SubMesh& sub : shared.m_SubMeshes)
    {
        // Not stored: rebuilt by the uploads.
        sub.baseVertex = 0;
        sub.triangleListFirstByte = 0;
        sub.triangleListIndexCount = 0;
        const size_t first = sub.firstByte / 2;
        const bool indicesFit =
            (sub.firstByte & 1u) == 0 && first <= indexCount && sub.indexCount <= indexCount - first;
        const bool verticesFit =
            sub.firstVertex <= vertexCount && sub.vertexCount <= vertexCount - sub.firstVertex;
        const bool known = IsStoredTopologyKnown(sub.topology);
        if (indicesFit && verticesFit && known)
            continue;
        if (!known)
            sub.topology = kPrimitiveTriangles;
        if (sub.indexCount != 0 || sub.vertexCount != 0 || sub.firstByte != 0 || sub.firstVertex != 0 ||
            !known)
            ++emptied;
        EmptyStoredSubMeshRange(sub);
    }
    if (emptied != 0)
        ErrorStringObject(Format("Mesh '%s': %zu of its %zu sub-meshes lie outside its %zu indices and %u "
                                 "vertices or name an unknown topology; they are left empty",
                                 name, emptied, shared.m_SubMeshes.size(), indexCount, vertexCount)
                              .c_str(),
                          instanceID);

    if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
    {
        ErrorStringObject(
            Format("Mesh '%s' has %zu bone weights for %u vertices; its bone weights are dropped", name,
                   shared.m_Skin.size(), vertexCount)
                .c_str(),
            instanceID);
        shared.m_Skin.clear_dealloc();
    }

    // Every frame's records and every channel's frames must lie inside their arrays.
    BlendShapeData& shapes = m_BlendShapeData;
    bool shapesFit = shapes.fullWeights.size() == shapes.shapes.size();
    for (const BlendShape& frame : shapes.shapes)
        shapesFit = shapesFit && frame.firstVertex <= shapes.vertices.size() &&
                    frame.vertexCount <= shapes.vertices.size() - frame.firstVertex;
    for (const BlendShapeChannel& channel : shapes.channels)
        shapesFit = shapesFit && channel.frameIndex >= 0 && channel.frameCount >= 0 &&
                    size_t(channel.frameIndex) <= shapes.shapes.size() &&
                    size_t(channel.frameCount) <= shapes.shapes.size() - size_t(channel.frameIndex);
    if (!shapesFit)
    {
        ErrorStringObject(
            Format("Mesh '%s' has blend-shape frames or channels outside their arrays; its blend "
                   "shapes are dropped",
                   name)
                .c_str(),
            instanceID);
        shapes = BlendShapeData();
    }

    // The device copies and everything derived from the old geometry are stale.
    m_Flags |= kVertexDataDirty | kIndexDataDirty;
    m_CachedBonesAABB.clear();
    m_MaxBoneIndex = -1;
    m_CollisionMesh.VertexDataHasChanged();
}

void Mesh::UploadMeshData(bool markNoLongerReadable)
{
    if (markNoLongerReadable)
        m_IsReadable = false;
    ClearSkinCache();
    UpdateVertexFormat();
    CreateMeshIfNeeded();

    // Skinning reads the CPU data; and a CPU copy whose device copy could not be built (no
    // buffer builder, no device) is the only copy there is.
    if (m_IsReadable || !GetSkin().empty() || (m_Flags & (kVertexDataDirty | kIndexDataDirty)) != 0)
        return;
    UnshareMeshData();
    if (!m_KeepVertices)
        GetVertexData().FreeData();
    if (!m_KeepIndices)
        GetIndexBuffer().clear_dealloc();
}
