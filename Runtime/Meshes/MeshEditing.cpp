// The mesh's vertex editing operations: channel setters, raw stream writes, bone weights and
// bind poses, normals, transformed copies, clearing and per-object copies. Each first makes
// the shared data private, so that jobs reading a shared block never see a change.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// 16-bit indices address 65,536 vertices; 65,536 positions or more are refused.
const size_t kMeshVertexLimit = 65536;

void ReportOutOfBoundsChannel(const char* messageName)
{
    ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the "
                       "Mesh.vertices array.",
                       messageName)
                    .c_str());
}
} // namespace

// Brings the vertex block to the requested vertex count and channel set, and is the step the
// channel setters go through before writing. Channels in extraChannels are rebuilt in the given
// layout even if the mesh already has them, which is how a setter changes a channel's format or
// dimension.
void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels,
                          const VertexChannelsLayout& layout, const VertexStreamsLayout& streams)
{
    const uint32_t current = GetAvailableChannels();
    // Example with current channels 0011 and requested channels 0101: add is 0100 and remove is
    // 0010. With extraChannels 0001, add becomes 0101, so the channel that is already present is
    // laid out again too.
    const uint32_t add = (channels & ~current) | extraChannels;
    const uint32_t remove = current & ~channels;
    // Leaves before unsharing, so a request that changes nothing does not split a shared block. A
    // non-zero extraChannels makes add non-zero and so gets past this test.
    if (vertexCount == GetVertexCount() && add == 0 && remove == 0)
        return;
    UnshareMeshData();
    // Stored colours may have red and blue exchanged. When they are about to be converted to
    // another format, they are first put back in plain order, while the swizzle flag still
    // describes them.
    const uint32_t colorBit = 1u << kShaderChannelColor;
    if ((current & colorBit) != 0 && (add & colorBit) != 0 &&
        layout.channels[kShaderChannelColor].format != kChannelFormatColor)
        UnswizzleVertexColors(true);
    GetVertexData().ResizeWithChannels(vertexCount, add, remove, streams, layout);
    // A skin holds one influence per vertex, so it must follow the new count; added vertices get a
    // default influence. An unskinned mesh stays unskinned.
    if (!GetSkin().empty())
        GetSkin().resize_initialized(vertexCount, BoneInfluence());
    m_Flags |= kVertexDataDirty;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels,
                          const VertexChannelsLayout& layout)
{
    ResizeVertices(vertexCount, channels, extraChannels, layout, CalculateStreamsLayout());
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channels)
{
    ResizeVertices(vertexCount, channels, 0, kVertexChannelsDefault);
}

// Replaces the positions and may change the vertex count, which the other channel setters cannot
// do. Both refusals come before any change, so a rejected array leaves the mesh as it was.
void Mesh::SetVertices(const Vector3f* positions, size_t count)
{
    if (count >= kMeshVertexLimit)
    {
        ErrorStringObject("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
                          GetInstanceID());
        return;
    }
    if (positions == nullptr)
        count = 0;
    const uint32_t old = GetVertexCount();
    // Only shrinking can leave an index pointing past the last vertex, so growing or keeping the
    // count skips this check.
    if (count < old && !ValidateVertexCount(uint32_t(count), nullptr, 0))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                          "referenced by the triangles array.",
                          GetInstanceID());
        return;
    }
    UnshareMeshData();
    const uint32_t channels = GetAvailableChannels();
    const uint32_t vertexBit = 1u << kShaderChannelVertex;
    if (count != old)
    {
        ResizeVertices(uint32_t(count), channels | vertexBit);
        // The new vertices have no values yet in the channels other than position. Growing from 4
        // to 6 vertices fills 2 entries starting at vertex 4; positions are left out because they
        // are written in full below.
        if (old > 0 && count > old && (channels & ~vertexBit) != 0)
            InitChannelsToDefaultValues(old, uint32_t(count) - old, channels & ~vertexBit);
    }
    // Covers a mesh whose count already matches but which has no position channel, since the
    // resize above was then skipped.
    if (!HasChannel(kShaderChannelVertex))
        ResizeVertices(GetVertexCount(), GetAvailableChannels() | vertexBit);
    const uint32_t written = std::min<uint32_t>(uint32_t(count), GetVertexCount());
    if (written != 0)
        WriteChannel(kShaderChannelVertex, positions, sizeof(Vector3f), 0, written);

    // The dirty flag, collision data and cached bone bounds are brought up to date before the
    // users are notified, so a listener that reads the mesh does not meet stale state.
    m_Flags |= kVertexDataDirty;
    m_CollisionMesh.VertexDataHasChanged();
    m_CachedBonesAABB.clear();
    NotifyObjectUsers(kDidModifyMesh);
    // Bounds are recomputed only when the number of vertices changed. Moving the same number of
    // vertices keeps the previous bounds, so a caller that does so must refresh them itself.
    if (written != old)
    {
        RecalculateBoundsInternal();
        NotifyObjectUsers(kDidModifyBounds);
        NotifyIntermediateUsers(kIntermediateUserBoundsChanged);
    }
}

// Common path for normals, tangents and colours: an empty or null array removes the channel, a
// count other than the vertex count is reported and leaves the channel's contents alone, and a
// matching array is laid out in the given format and then written.
void Mesh::SetAttributeChannel(int channel, const char* messageName, const void* data, size_t count,
                               size_t elementSize, const VertexChannelsLayout& layout)
{
    UnshareMeshData();
    if (count == 0 || data == nullptr)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~(1u << channel));
        // ResizeVertices returns early when the channel was already absent, so the flag is set and
        // the users are notified here in either case.
        m_Flags |= kVertexDataDirty;
        NotifyObjectUsers(kDidModifyMesh);
        return;
    }
    if (count != GetVertexCount())
    {
        ReportOutOfBoundsChannel(messageName);
        return;
    }
    // The channel is passed as an extra so that it is rebuilt in this layout even if it exists in
    // another format; the write below relies on the stored format matching the source elements.
    ResizeVertices(GetVertexCount(), GetAvailableChannels(), 1u << channel, layout);
    WriteChannel(channel, data, elementSize, 0, uint32_t(count));
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetNormals(const Vector3f* normals, size_t count)
{
    SetAttributeChannel(kShaderChannelNormal, "normals", normals, count, sizeof(Vector3f),
                        kVertexChannelsDefault);
}

void Mesh::SetTangents(const Vector4f* tangents, size_t count)
{
    SetAttributeChannel(kShaderChannelTangent, "tangents", tangents, count, sizeof(Vector4f),
                        kVertexChannelsDefault);
}

void Mesh::SetColors(const ColorRGBA32* colors, size_t count)
{
    // Removal and the size error are left to SetAttributeChannel. The swizzle flag is cleared only
    // on removal, because after a size mismatch the old colours are still stored and the flag
    // still describes them.
    if (count == 0 || colors == nullptr || count != GetVertexCount())
    {
        SetAttributeChannel(kShaderChannelColor, "colors", colors, count, sizeof(ColorRGBA32),
                            kVertexChannelsDefault);
        if (count == 0 || colors == nullptr)
            SetFlag(kVertexColorsSwizzled, false);
        return;
    }
    // Stored in the device's byte order where it wants red and blue exchanged.
    const bool swizzle = GetDeviceVertexSupport().swizzleColors;
    // The swap is done on a temporary copy, as the caller's array is const and must keep its
    // order.
    dynamic_array<ColorRGBA32> stored(kMemTempAlloc);
    stored.assign(colors, colors + count);
    if (swizzle)
        for (ColorRGBA32& c : stored)
            std::swap(c.r, c.b);
    SetAttributeChannel(kShaderChannelColor, "colors", stored.data(), count, sizeof(ColorRGBA32),
                        kVertexChannelsDefault);
    // Set after the write, since until then the flag has to describe the colours being replaced.
    SetFlag(kVertexColorsSwizzled, swizzle);
}

// Stores colours as four floats in plain red, green, blue, alpha order, so the swizzle flag ends
// up cleared after a write or a removal. A size mismatch leaves both the colours and the flag
// untouched.
void Mesh::SetColors(const ColorRGBAf* colors, size_t count)
{
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    SetAttributeChannel(kShaderChannelColor, "colors", colors, count, sizeof(ColorRGBAf), layout);
    if (count == 0 || colors == nullptr || count == GetVertexCount())
        SetFlag(kVertexColorsSwizzled, false);
}

// Accepts UV sets 0 to 3 with 1 to 4 floats per vertex and silently ignores anything else. Each
// set keeps its own dimension, so one mesh can mix widths.
void Mesh::SetUv(int uvIndex, const float* uvs, int dimension, size_t count)
{
    if (uvIndex < 0 || uvIndex > 3 || dimension < 1 || dimension > 4)
        return;
    UnshareMeshData();
    // Relies on the texture coordinate channels having consecutive numbers.
    const int channel = kShaderChannelTexCoord0 + uvIndex;
    if (count == 0 || uvs == nullptr)
    {
        RemoveChannel(channel);
        SetChannelsDirty(1u << channel, false);
        return;
    }
    if (count != GetVertexCount())
    {
        ReportOutOfBoundsChannel(uvIndex == 1 ? "uv2" : "uv");
        return;
    }
    VertexChannelsLayout layout = kVertexChannelsDefault;
    layout.channels[channel] = {kChannelFormatFloat, uint8_t(dimension)};
    ResizeVertices(GetVertexCount(), GetAvailableChannels(), 1u << channel, layout);
    // The source is read as tightly packed floats, so a dimension of 3 steps 12 bytes per vertex.
    WriteChannel(channel, uvs, sizeof(float) * size_t(dimension), 0, uint32_t(count));
    SetChannelsDirty(1u << channel, false);
}

void Mesh::SetUv(int uvIndex, const Vector2f* uvs, size_t count)
{
    // The null test comes before the member access, so a null array reaches the float overload as
    // null and removes the set.
    SetUv(uvIndex, uvs != nullptr ? &uvs->x : nullptr, 2, count);
}

// Copies raw bytes into one vertex stream without any conversion: the caller must supply elements
// in the stream's exact layout, and only their size is checked. Offset and count are in vertices,
// not bytes.
void Mesh::SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream)
{
    if (stream < 0 || stream >= kMaxVertexStreams)
    {
        ErrorStringObject("Invalid stream index in SetVertexData", GetInstanceID());
        return;
    }
    const StreamInfo& info = GetVertexData().GetStream(stream);
    if (elementSize != info.stride)
    {
        ErrorString(Format("Array in SetVertexData() has wrong element size. Got %zu but expected %d.",
                           elementSize, int(info.stride))
                        .c_str());
        return;
    }
    const size_t vertexCount = GetVertexCount();
    if (destOffset > vertexCount)
    {
        ErrorStringObject("Invalid destOffset in SetVertexDataRange()", GetInstanceID());
        return;
    }
    // Subtracting from the vertex count cannot wrap, because destOffset was checked just above,
    // whereas adding count to destOffset could overflow.
    if (count > vertexCount - destOffset)
    {
        ErrorStringObject("Invalid count in SetVertexDataRange()", GetInstanceID());
        return;
    }
    UnshareMeshData();
    VertexData& vertices = GetVertexData();
    // The stream is looked up again because unsharing may have replaced the block that the earlier
    // reference pointed into.
    const StreamInfo& stored = vertices.GetStream(stream);
    const size_t bytes = count * elementSize;
    // With a stride of 24, destOffset 10 and count 5, 120 bytes are written starting 240 bytes
    // into the stream, and the stream's offset plus 360 must still lie within the data.
    if (bytes != 0 && data != nullptr && vertices.GetDataPtr() != nullptr &&
        stored.offset + (destOffset + count) * elementSize <= vertices.GetDataSize())
        std::memcpy(vertices.GetDataPtr() + stored.offset + destOffset * elementSize, data, bytes);
    SetChannelsDirty(stored.channelMask, false);
}

void Mesh::SetBindposes(const Matrix4x4f* poses, size_t count)
{
    UnshareMeshData();
    if (poses == nullptr)
        count = 0;
    GetBindpose().assign(poses, poses + count);
}

// Replaces the skin, or removes it when given nothing. It returns false only when the count
// differs from the vertex count, and the existing weights then stay.
bool Mesh::SetBoneWeights(const BoneInfluence* weights, size_t count)
{
    UnshareMeshData();
    ClearSkinCache();
    if (count == 0 || weights == nullptr)
    {
        GetSkin().clear_dealloc();
        UpdateVertexFormat();
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorStringObject(
            "Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as "
            "the Mesh.vertices array.",
            GetInstanceID());
        return false;
    }
    GetSkin().assign(weights, weights + count);
    NotifyObjectUsers(kDidModifyMesh);
    UpdateVertexFormat();
    return true;
}

// Builds smooth normals by summing the face normals of the triangles around each vertex and
// normalising the sum. Vertices duplicated at a seam are summed separately, so the edge between
// them stays hard.
void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount != 0)
    {
        const uint32_t needed = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal);
        if ((GetAvailableChannels() & needed) != needed)
            ResizeVertices(vertexCount, GetAvailableChannels() | needed);
        std::vector<uint32_t> triangles;
        GetTriangles(triangles);
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        ExtractVertexArray(positions.data());
        dynamic_array<Vector3f> normals(kMemTempAlloc);
        normals.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
        // The bound ignores an incomplete triangle at the end and also holds for an empty list.
        for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        {
            const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
            if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                continue;
            // The cross product is left unnormalised so that larger triangles weigh more. Corners
            // (0,0,0), (2,0,0) and (0,2,0) give (0,0,4), whose length is twice the area of 2.
            const Vector3f face = Cross(positions[b] - positions[a], positions[c] - positions[a]);
            normals[a] += face;
            normals[b] += face;
            normals[c] += face;
        }
        for (Vector3f& n : normals)
        {
            const float length = Magnitude(n);
            // A vertex that no triangle uses, or whose faces cancel out, has length 0 and gets a
            // zero normal instead of a division by zero.
            n = length > 0.0f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
        }
        const ChannelInfo& info = GetVertexData().GetChannel(kShaderChannelNormal);
        // The results are Vector3f values, so they are written only to a float channel with at
        // least three components; a normal channel in another format keeps its contents.
        if (info.format == kChannelFormatFloat && info.dimension >= 3)
            WriteChannel(kShaderChannelNormal, normals.data(), sizeof(Vector3f), 0, vertexCount);
    }
    m_Flags |= kVertexDataDirty;
    NotifyObjectUsers(kDidModifyMesh);
}

// Rebuilds this mesh from the source with positions, normals and tangents transformed by the
// matrix. The remaining channels, the indices, submeshes and skin are carried over unchanged.
void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    UnshareMeshData();
    const VertexData& from = source.GetVertexData();
    const uint32_t vertexCount = from.GetVertexCount();
    const uint32_t channels = from.GetChannelMask();
    VertexChannelsLayout layout;
    VertexStreamsLayout streams;
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
    {
        // Formats, dimensions and stream assignment are taken from the source, because the block
        // copy below only makes sense if both layouts agree.
        layout.channels[ch] = {from.GetChannel(ch).format, from.GetChannel(ch).dimension};
        if (from.GetChannel(ch).IsValid())
            streams.channelMasks[from.GetChannel(ch).stream] |= 1u << ch;
    }
    VertexData copy;
    copy.ResizeWithChannels(vertexCount, channels, 0, streams, layout);
    // Same layout: every byte first, then the transformed channels over it.
    if (copy.GetDataSize() == from.GetDataSize() && from.GetDataPtr() != nullptr &&
        copy.GetDataPtr() != nullptr)
        std::memcpy(copy.GetDataPtr(), from.GetDataPtr(), from.GetDataSize());
    GetVertexData() = std::move(copy);

    const Matrix3x3f linear(matrix);
    Matrix3x3f normalMatrix = linear;
    // Normals need the inverse transpose to stay perpendicular to the surface under uneven scale:
    // scaling x by 2 scales a normal's x by 0.5. Tangents lie in the surface and use the plain
    // linear part.
    normalMatrix.InvertTranspose();
    const StrideIterator<Vector3f> sourcePositions = source.GetVertexBegin();
    if (sourcePositions.GetPointer() != nullptr)
    {
        // Fetched after the new vertex data was moved in, so it points at this mesh's current
        // storage.
        StrideIterator<Vector3f> out = GetVertexBegin();
        for (uint32_t v = 0; v < vertexCount && out.GetPointer() != nullptr; ++v)
            out[v] = matrix.MultiplyPoint3(sourcePositions[v]);
    }
    const StrideIterator<Vector3f> sourceNormals = source.GetNormalBegin();
    if (sourceNormals.GetPointer() != nullptr)
    {
        StrideIterator<Vector3f> out = GetNormalBegin();
        for (uint32_t v = 0; v < vertexCount && out.GetPointer() != nullptr; ++v)
            out[v] = TransformMeshNormal(normalMatrix, sourceNormals[v]);
    }
    const StrideIterator<Vector4f> sourceTangents = source.GetTangentBegin();
    if (sourceTangents.GetPointer() != nullptr)
    {
        StrideIterator<Vector4f> out = GetTangentBegin();
        for (uint32_t v = 0; v < vertexCount && out.GetPointer() != nullptr; ++v)
            out[v] = TransformMeshTangent(linear, sourceTangents[v]);
    }

    GetIndexBuffer() = source.GetIndexBuffer();
    GetSubMeshes() = source.GetSubMeshes();
    GetSkin() = source.GetSkin();
    // The colour bytes were copied as they stand, so their byte order flag has to come along with
    // them.
    SetFlag(kVertexColorsSwizzled, source.GetVertexColorsSwizzled());
    m_LocalAABB = source.GetLocalAABB();
    m_CollisionMesh.VertexDataHasChanged();
    SetChannelsDirty(channels, true);
    ClearSkinCache();
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    // Taken before anything is cleared, so that the channels that existed are the ones marked
    // dirty at the end.
    const uint32_t channels = GetAvailableChannels();
    GetSubMeshes().clear();
    // A cleared mesh still has one submesh, an empty one.
    GetSubMeshes().push_back(SubMesh());
    m_BlendShapeData.Clear();
    GetIndexBuffer().clear_dealloc();
    if (GetVertexCount() != 0)
    {
        // Keeping the layout resizes to zero vertices with the same channels; otherwise a fresh
        // vertex block drops the channels as well, and the dirty flag that ResizeVertices would
        // set is set by hand.
        if (keepVertexLayout)
            ResizeVertices(0, channels);
        else
        {
            GetVertexData() = VertexData();
            m_Flags |= kVertexDataDirty;
        }
    }
    GetSkin().clear_dealloc();
    SetFlag(kVertexColorsSwizzled, false);
    ClearSkinCache();
    SetChannelsDirty(channels, true);
}

// Gives the owner a mesh of its own. A mesh it already owns is returned as is, one with vertex
// data is copied, and a null or empty one leads to a blank mesh named after the owner.
Mesh* Mesh::GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    if (mesh != nullptr && mesh->m_OwnerInstanceID == owner.GetInstanceID())
        return mesh;
    // This only logs; the instance is still created and returned.
    if (!IsWorldPlaying())
        ErrorStringObject(
            "Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak "
            "meshes. Please use MeshFilter.sharedMesh instead.",
            owner.GetInstanceID());
    auto newMesh = []
    {
        return static_cast<Mesh*>(Object::AllocateAndAssignInstanceID(
            Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    };
    if (mesh != nullptr && mesh->HasVertexData())
    {
        Mesh* copy = newMesh();
        // An object copy carries the plain data, whatever the source's compression.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(bytes, *mesh, kCloningTransfer);
        ReadObjectFromBytes(*copy, bytes, kCloningTransfer);
        copy->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        copy->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        // Recording the owner makes the next call with this mesh return it at the first test
        // instead of copying again.
        copy->m_OwnerInstanceID = owner.GetInstanceID();
        return copy;
    }
    // A mesh without vertex data is not copied: the object passed in is itself reset, renamed and
    // claimed for the owner, so other holders of that pointer see the change.
    if (mesh == nullptr)
        mesh = newMesh();
    mesh->Reset();
    mesh->SetName(owner.GetName());
    mesh->m_OwnerInstanceID = owner.GetInstanceID();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}
