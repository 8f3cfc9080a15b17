/*
 * Turns a mesh's CPU vertices, indices and skin into device buffers and lists them for a draw. Two
 * stale bits in the mesh's flags steer the work: a draw request first looks for lost contents,
 * which may set the bits, then rebuilds the stale copies and only then collects the buffers. Skin
 * buffers for the device are made separately on request and dropped by each rebuild, so they must
 * be fetched after the mesh is up to date. Unloading deletes all buffers and sets both bits, which
 * lets a later request build them again from CPU data that was kept.
 */
#include "Runtime/Meshes/MeshBuffers.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/PersistentManager.h"

#include <cstring>

namespace
{
// Flag word passed with an upload: the device may read the data later instead of copying it.
constexpr uint32_t kMeshUploadDataStaysValid = 1;
// Either of these bits makes a draw request rebuild; other bits, such as the dynamic one, do not.
constexpr uint32_t kMeshBuffersDirtyMask = Mesh::kVertexDataDirty | Mesh::kIndexDataDirty;

// Strips often repeat an index to join separate pieces. The triangles this creates have no area
// and need not be copied.
bool MeshBufferTriangleDegenerate(uint16_t p, uint16_t q, uint16_t r)
{
    return p == q || q == r || p == r;
}

// Looks at the topology alone, so a strip of two indices still selects the copying upload although
// it adds no triangles.
bool MeshNeedsTriangleListCopies(const dynamic_array<SubMesh>& subMeshes)
{
    for (const SubMesh& sub : subMeshes)
        if (sub.topology == kPrimitiveQuads || sub.topology == kPrimitiveTriangleStrip)
            return true;
    return false;
}
} // namespace

void AppendTriangleListCopies(SubMesh* subMeshes, size_t subMeshCount, const uint16_t* indices,
                              size_t indexCount, dynamic_array<uint16_t>& out)
{
    for (size_t s = 0; s < subMeshCount; ++s)
    {
        SubMesh& sub = subMeshes[s];
        const bool quads = sub.topology == kPrimitiveQuads && sub.indexCount >= 4;
        const bool strip = sub.topology == kPrimitiveTriangleStrip && sub.indexCount >= 3;
        if (!quads && !strip)
            continue;
        // The byte offset must be even to name a whole 16-bit index. Comparing the start with the
        // count before subtracting keeps the difference from wrapping around.
        const size_t first = sub.firstByte / 2;
        // A range read from a file may lie outside the index buffer: never read past it.
        if ((sub.firstByte & 1u) != 0 || first > indexCount || sub.indexCount > indexCount - first)
        {
            ErrorString("Sub-mesh index range lies outside the index buffer; its triangle list is not built");
            continue;
        }
        const uint16_t* src = indices + first;
        const size_t start = out.size();
        if (quads)
        {
            // Corners a b c d become a b c and a c d, which share the diagonal a-c. Leftover
            // indices are dropped: 10 indices give two quads and 12 output indices.
            for (size_t q = 0; q + 4 <= sub.indexCount; q += 4)
            {
                const uint16_t a = src[q], b = src[q + 1], c = src[q + 2], d = src[q + 3];
                const uint16_t tris[6] = {a, b, c, a, c, d};
                for (uint16_t v : tris)
                    out.push_back(v);
            }
        }
        else
        {
            // Each step forward forms one triangle with the two indices after it. Indices 5 6 7 8
            // give 5 6 7 and then 7 6 8. The parity comes from the position in the strip, so
            // skipped triangles still count and the winding of later ones stays right.
            for (size_t k = 0; k + 3 <= sub.indexCount; ++k)
            {
                const uint16_t p = src[k], q = src[k + 1], r = src[k + 2];
                if (MeshBufferTriangleDegenerate(p, q, r))
                    continue;
                // Odd triangles of a strip wind the other way: swap their first two corners.
                const bool odd = (k & 1u) != 0;
                out.push_back(odd ? q : p);
                out.push_back(odd ? p : q);
                out.push_back(r);
            }
        }
        // The offset is measured from the start of the whole output: behind 100 existing indices
        // the first copy begins at byte 200. A strip made only of degenerate triangles records a
        // count of 0.
        sub.triangleListFirstByte = uint32_t(start * 2);
        sub.triangleListIndexCount = uint32_t(out.size() - start);
    }
}

void MeshGpuBuffers::GetVertexBufferData(const Mesh& mesh, VertexBufferData& out)
{
    const VertexData& data = mesh.GetVertexData();
    for (int c = 0; c < kShaderChannelCount; ++c)
        out.channels[c] = data.GetChannel(c);
    for (int s = 0; s < kMaxVertexStreams; ++s)
        out.streams[s] = data.GetStream(s);
    // The record borrows this pointer, so it must not be used after the mesh's vertex data is
    // freed or replaced.
    out.buffer = data.GetDataPtr();
    out.bufferSize = data.GetDataSize();
    out.vertexCount = data.GetVertexCount();
}

// Clearing each slot makes QueryGpuSkinSourceBuffer build that layout again. The device is fetched
// only for a buffer that exists, so a mesh without any can be passed when there is no device.
void MeshGpuBuffers::InvalidateGpuSkinSourceBuffers(Mesh& mesh)
{
    for (VertexBuffer*& buffer : mesh.m_SkinSourceBuffers)
    {
        if (buffer != nullptr)
            GetGfxDevice().DeleteVertexBuffer(buffer);
        buffer = nullptr;
    }
}

// Vertices and indices are refreshed separately, each under its own bit, so an index change alone
// leaves the vertex buffers and format in place.
void MeshGpuBuffers::CreateMesh(Mesh& mesh)
{
    // Without a device there is nothing to upload to: the data stays marked for the next
    // upload, once a device exists.
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const GfxBufferMode usage =
        (mesh.m_Flags & Mesh::kDynamic) != 0 ? kGfxBufferModeDynamic : kGfxBufferModeStatic;
    // The device drops this reference once the uploads no longer need the shared block.
    SharedMeshGeometry* shared = mesh.AcquireSharedMeshData();

    if ((mesh.m_Flags & Mesh::kVertexDataDirty) != 0)
    {
        VertexBufferData vb;
        GetVertexBufferData(mesh, vb);
        InvalidateGpuSkinSourceBuffers(mesh);
        for (int s = 0; s < kMaxVertexStreams; ++s)
        {
            Mesh::VertexStreamSlot& slot = mesh.m_VertexStreams[s];
            const StreamInfo& stream = vb.streams[s];
            // For example, 100 vertices of stride 32 need 3200 bytes, which must lie between the
            // stream's offset and the end of the data. The check below tests the offset first so
            // that its subtraction cannot wrap.
            const size_t size = size_t(stream.stride) * vb.vertexCount;
            const bool fits = vb.buffer != nullptr && stream.offset <= vb.bufferSize &&
                              size <= vb.bufferSize - stream.offset;
            if (stream.channelMask != 0 && vb.vertexCount > 0 && fits)
            {
                if (slot.buffer == nullptr)
                    slot.buffer = device.CreateVertexBuffer();
                if (slot.buffer != nullptr)
                {
                    // The flag lets the device read the data later, which holds only because the
                    // shared block acquired above is kept until the device releases it.
                    device.UpdateVertexBuffer(slot.buffer, usage, usage, int(size), vb.buffer + stream.offset,
                                              kMeshUploadDataStaysValid);
                    device.SetVertexBufferName(slot.buffer, mesh.GetName());
                }
                slot.stride = stream.stride;
            }
            else if (slot.buffer != nullptr || slot.stride != 0)
            {
                // A stream that is no longer used, or does not fit the data, gives up its buffer.
                // Draws stop collecting at the first empty slot, so used streams have to fill the
                // slots from the front.
                if (slot.buffer != nullptr)
                    device.DeleteVertexBuffer(slot.buffer);
                slot = Mesh::VertexStreamSlot();
            }
        }
        ChannelInfoArray layout;
        std::memcpy(layout.channels, vb.channels, sizeof(layout.channels));
        // The format comes from a cache keyed by the channel layout. The mesh only points to it,
        // which is why unloading clears the pointer and deletes nothing.
        mesh.m_VertexFormat = GetMeshVertexFormatCache().GetMeshVertexFormat(layout);
    }

    if ((mesh.m_Flags & Mesh::kIndexDataDirty) != 0)
    {
        const dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBuffer();
        const size_t indexCount = indexBytes.size() / 2;
        // An index at or past the vertex count (a damaged file) would make the device read
        // past the vertex buffers: such indices are never uploaded.
        const bool indicesValid = mesh.ValidateVertexCount(mesh.GetVertexCount(), nullptr, 0);
        if (!indicesValid)
            ErrorString("Mesh has an index at or past its vertex count; its indices are not uploaded");
        // When there are no indices, or they were refused, the branch below deletes the old index
        // buffer, so earlier indices are not drawn with the new vertices.
        if (indexCount > 0 && indicesValid)
        {
            if (mesh.m_IndexBuffer == nullptr)
                mesh.m_IndexBuffer = device.CreateIndexBuffer();
            if (mesh.m_IndexBuffer != nullptr)
            {
                dynamic_array<SubMesh>& subMeshes = mesh.GetSubMeshes();
                if (MeshNeedsTriangleListCopies(subMeshes))
                {
                    // Own indices first, then the copies; uploaded by value since the
                    // temporary array goes away after the call.
                    dynamic_array<uint16_t> expanded(kMemVertexData);
                    expanded.resize_uninitialized(indexCount);
                    std::memcpy(expanded.data(), indexBytes.data(), indexCount * 2);
                    // The source is the mesh's own index array and not the copy in the output,
                    // because appending can move the output's storage while it is being read.
                    AppendTriangleListCopies(subMeshes.data(), subMeshes.size(),
                                             reinterpret_cast<const uint16_t*>(indexBytes.data()), indexCount,
                                             expanded);
                    device.UpdateIndexBuffer(mesh.m_IndexBuffer, usage, usage, int(expanded.size() * 2),
                                             expanded.data(), 0);
                }
                else
                {
                    device.UpdateIndexBuffer(mesh.m_IndexBuffer, usage, usage, int(indexCount * 2),
                                             indexBytes.data(), kMeshUploadDataStaysValid);
                }
                device.SetIndexBufferName(mesh.m_IndexBuffer, mesh.GetName());
            }
        }
        else if (mesh.m_IndexBuffer != nullptr)
        {
            device.DeleteIndexBuffer(mesh.m_IndexBuffer);
            mesh.m_IndexBuffer = nullptr;
        }
    }

    // Must follow both uploads, since until here this reference keeps alive the data they were
    // told stays valid.
    device.ReleaseSharedMeshData(shared);
    // The bits are cleared even when the indices were refused, so the error appears once per
    // change and not on every draw.
    mesh.ClearDirtyFlags();
    InvalidateGpuSkinSourceBuffers(mesh);
}

void MeshGpuBuffers::CheckIfBuffersLost(Mesh& mesh)
{
    // Only dynamic meshes live in storage a device may drop; the others are static buffers.
    if ((mesh.m_Flags & Mesh::kDynamic) == 0)
        return;
    for (const Mesh::VertexStreamSlot& slot : mesh.m_VertexStreams)
    {
        if (slot.buffer == nullptr)
            break;
        // Only the bit is set here. GetMeshBuffers tests the bits right after this check, so the
        // contents are restored within the same request.
        if (slot.buffer->IsContentsLost())
            mesh.m_Flags |= Mesh::kVertexDataDirty;
    }
    if (mesh.m_IndexBuffer != nullptr && mesh.m_IndexBuffer->IsContentsLost())
        mesh.m_Flags |= Mesh::kIndexDataDirty;
}

namespace
{
uint64_t g_MeshBuffersCalls = 0;
}

uint64_t MeshGpuBuffers::GetMeshBuffersCalls()
{
    return g_MeshBuffersCalls;
}

// The order matters: refresh first, then this mesh's streams, then those of the additional mesh,
// then default streams, and last the declaration that describes them.
bool MeshGpuBuffers::GetMeshBuffers(Mesh& mesh, MeshBuffers& buffers, uint32_t wantedChannels,
                                    Mesh* additionalStreamsMesh, bool appendOnly)
{
    ++g_MeshBuffersCalls;
    // A mesh whose CPU data was released keeps the buffers it has.
    if (mesh.m_IsReadable || mesh.m_KeepVertices)
    {
        CheckIfBuffersLost(mesh);
        if ((mesh.m_Flags & kMeshBuffersDirtyMask) != 0)
            CreateMesh(mesh);
    }

    uint32_t availableChannels = mesh.GetAvailableChannels();
    // The format is null until an upload has run with a device present, so this also covers a mesh
    // that was never uploaded.
    if (mesh.m_VertexFormat == nullptr || mesh.GetVertexCount() == 0)
    {
        buffers = MeshBuffers();
        return false;
    }
    if (!appendOnly)
    {
        buffers.indexBuffer = mesh.m_IndexBuffer;
        // Only the count is reset. Entries past it may hold streams of an earlier draw and must
        // not be read. With appendOnly the caller's count must already be right, as new streams
        // are placed behind it.
        buffers.vertexStreamCount = 0;
    }
    // Returns how many streams were really added: with 3 already listed and 2 offered, one is
    // taken and the result is 1.
    auto appendStreams = [&buffers](const Mesh& source)
    {
        int appended = 0;
        for (const Mesh::VertexStreamSlot& slot : source.m_VertexStreams)
        {
            // The record holds four streams; a sum above that keeps the first four.
            if (slot.buffer == nullptr || buffers.vertexStreamCount >= kMaxVertexStreams)
                break;
            buffers.vertexStreams[buffers.vertexStreamCount].buffer = slot.buffer;
            buffers.vertexStreams[buffers.vertexStreamCount].stride = slot.stride;
            ++buffers.vertexStreamCount;
            ++appended;
        }
        return appended;
    };
    appendStreams(mesh);

    const MeshVertexFormat* extraFormat = nullptr;
    // Passing the mesh itself as the additional one would list its streams twice, so that case is
    // treated as having none.
    if (additionalStreamsMesh != nullptr && additionalStreamsMesh != &mesh)
    {
        if ((additionalStreamsMesh->m_IsReadable || additionalStreamsMesh->m_KeepVertices) &&
            (additionalStreamsMesh->m_Flags & kMeshBuffersDirtyMask) != 0)
            CreateMesh(*additionalStreamsMesh);
        // The additional mesh's channels count as available only if at least one of its streams
        // was added; otherwise the default streams would be told that those channels are covered.
        if (appendStreams(*additionalStreamsMesh) > 0)
        {
            availableChannels |= additionalStreamsMesh->GetAvailableChannels();
            extraFormat = additionalStreamsMesh->m_VertexFormat;
        }
    }

    if (!appendOnly)
    {
        AddDefaultStreamsToMeshBuffersForCount(buffers, mesh.GetVertexCount(), wantedChannels,
                                               availableChannels);
        // The mesh's format is given before the additional one, the same order in which their
        // streams were appended.
        buffers.vertexDecl = mesh.m_VertexFormat->GetVertexDeclaration(wantedChannels, extraFormat);
    }
    // The result can be true with vertex streams and no index buffer, so a caller that needs
    // indices has to test for them itself.
    return buffers.indexBuffer != nullptr || buffers.vertexStreamCount > 0;
}

// The 2- and 1-bone arrays are only read here. Mesh::GetSkinInfluence builds them, so it has to
// run first for those layouts. Any bone count other than 4 or 2 is handled as 1.
VertexBuffer* MeshGpuBuffers::QueryGpuSkinSourceBuffer(Mesh& mesh, int bonesPerVertex)
{
    const SharedMeshGeometry& shared = mesh.GetSharedMeshData();
    const uint32_t vertexCount = mesh.GetVertexCount();
    // The skin in the wanted layout: 32-byte records for 4 bones, 16-byte for 2, one 32-bit
    // bone index for 1. A stored skin of another length than the vertices is not used.
    const void* skin = nullptr;
    size_t elementSize = 0;
    int slot = 0;
    if (bonesPerVertex == 4)
    {
        skin = shared.m_Skin.size() == vertexCount ? shared.m_Skin.data() : nullptr;
        elementSize = sizeof(BoneInfluence);
        slot = 0;
    }
    else if (bonesPerVertex == 2)
    {
        skin = shared.m_Skin2.size() == vertexCount ? shared.m_Skin2.data() : nullptr;
        elementSize = sizeof(BoneInfluence2);
        slot = 1;
    }
    else
    {
        skin = shared.m_Skin1.size() == vertexCount ? shared.m_Skin1.data() : nullptr;
        elementSize = sizeof(int32_t);
        slot = 2;
    }
    if (skin == nullptr || vertexCount == 0)
        return nullptr;

    MeshBuffers buffers;
    // Called for its refresh; the collected record is not used. It has to run before the slot is
    // read, because a rebuild deletes the skin buffers and a pointer taken earlier would be left
    // dangling.
    GetMeshBuffers(mesh, buffers, mesh.GetAvailableChannels(), nullptr, false);
    if (mesh.m_IndexBuffer == nullptr)
        return nullptr;

    // A reference to the slot, so that a new buffer is stored in the mesh and found by the next
    // request.
    VertexBuffer*& buffer = mesh.m_SkinSourceBuffers[slot];
    if (buffer == nullptr)
    {
        GfxDevice& device = GetGfxDevice();
        buffer = device.CreateVertexBuffer();
        // The flag word is 0 because the skin array may be freed afterwards, for instance by
        // ClearSkinCache. With 32-byte records, 1000 vertices upload 32000 bytes.
        if (buffer != nullptr)
            device.UpdateVertexBuffer(buffer, kGfxBufferModeStatic, kGfxBufferModeStatic,
                                      int(elementSize * vertexCount), skin, 0);
    }
    return buffer;
}

void MeshGpuBuffers::UnloadFromGfxDevice(Mesh& mesh)
{
    // The device is fetched only when there is something to delete, so unloading a mesh that has
    // no buffers works without a device.
    const bool anyBuffer =
        mesh.m_IndexBuffer != nullptr || mesh.m_VertexStreams[0].buffer != nullptr ||
        mesh.m_VertexStreams[1].buffer != nullptr || mesh.m_VertexStreams[2].buffer != nullptr ||
        mesh.m_VertexStreams[3].buffer != nullptr || mesh.m_SkinSourceBuffers[0] != nullptr ||
        mesh.m_SkinSourceBuffers[1] != nullptr || mesh.m_SkinSourceBuffers[2] != nullptr;
    if (anyBuffer)
    {
        GfxDevice& device = GetGfxDevice();
        if (mesh.m_IndexBuffer != nullptr)
            device.DeleteIndexBuffer(mesh.m_IndexBuffer);
        for (Mesh::VertexStreamSlot& slot : mesh.m_VertexStreams)
            if (slot.buffer != nullptr)
                device.DeleteVertexBuffer(slot.buffer);
        InvalidateGpuSkinSourceBuffers(mesh);
    }
    mesh.m_IndexBuffer = nullptr;
    for (Mesh::VertexStreamSlot& slot : mesh.m_VertexStreams)
        slot = Mesh::VertexStreamSlot();
    mesh.m_VertexFormat = nullptr;
    // With both bits set, the next request rebuilds a mesh that kept its CPU data. One that
    // released it is passed over by GetMeshBuffers and needs ReloadToGfxDevice.
    mesh.m_Flags |= Mesh::kVertexDataDirty | Mesh::kIndexDataDirty;
}

// The bits are set before the load completion runs, so an upload made during it covers both
// copies. If the CPU data is gone and there is no persistent manager, nothing is read and the bits
// stay set. The colour step comes last in every case.
void MeshGpuBuffers::ReloadToGfxDevice(Mesh& mesh)
{
    mesh.m_Flags |= kMeshBuffersDirtyMask;
    if (mesh.m_IsReadable || mesh.HasVertexData())
        mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
    else if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->ReloadFromDisk(&mesh);
    mesh.SwizzleVertexColorsIfNeeded(true);
}

// CreateMesh can be handed over as a plain function pointer because it is static and takes the
// mesh as its only argument.
void InstallMeshGpuBufferBuilder()
{
    Mesh::SetBufferBuilder(&MeshGpuBuffers::CreateMesh);
}
