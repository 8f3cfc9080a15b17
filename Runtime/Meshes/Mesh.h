#pragma once
// The mesh asset (class 43): vertex data in channels and streams, a 16-bit index buffer cut
// into sub-meshes, skinning data, blend shapes and local bounds. The geometry lives in a
// reference-counted SharedMeshData block so that skinning jobs and buffer uploads can keep
// it alive while the main thread edits a private copy. The mesh keeps a flag word that says
// which device copies are stale and notifies the components and one-shot draws using it.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/ConstantString.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class IntermediateRenderer;
class Mesh;
class IndexBuffer;
class VertexBuffer;
class MeshVertexFormat;

// What a sub-mesh read from a file holds in place of a topology value it does not know.
constexpr GfxPrimitiveType kStoredTopologyUnknown = GfxPrimitiveType(kPrimitivePoints + 1);

struct SubMesh
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    // Byte offset of the first index (index = firstByte / 2).
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    // Added to every index when drawing.
    uint32_t baseVertex = 0;
    // Smallest index used, and largest used - first + 1 (both 0 without indices).
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    // Copied unchanged into the draw range.
    uint32_t extraWord = 0;
    // Where the triangle-list copy of a strip or quad sub-mesh lies in the device index buffer.
    uint32_t triangleListFirstByte = 0;
    uint32_t triangleListIndexCount = 0;
    AABB localAABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};

    // Version 2 stores the topology; version 1 stored a strip flag in its place. The
    // triangle-list copy and the base vertex are not stored.
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        if (transfer.IsOldVersion(1))
        {
            uint32_t isTriStrip = topology == kPrimitiveTriangleStrip ? 1u : 0u;
            transfer.Transfer(isTriStrip, "isTriStrip");
            topology = isTriStrip != 0 ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
        }
        else
        {
            int32_t storedTopology = int32_t(topology);
            transfer.Transfer(storedTopology, "topology");
            // A stored value outside the known topologies becomes kStoredTopologyUnknown
            // (still inside the enumeration's range), which the load check refuses.
            topology = storedTopology >= kPrimitiveTriangles && storedTopology <= kPrimitivePoints
                           ? GfxPrimitiveType(storedTopology)
                           : kStoredTopologyUnknown;
        }
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};

struct BoneInfluence2
{
    float weight[2] = {0.0f, 0.0f};
    int32_t boneIndex[2] = {0, 0};
};

// Blend-shape vertex deltas, shapes (frames), channels and full weights (one per frame).
// Applying them is the skinning update's; the lookups are in BlendShapes.cpp. The Transfer members
// need the serialized forms of the small vector types (TransferSmallTypes.h) where they are
// instantiated.
struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;

    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertex, "vertex");
        transfer.Transfer(normal, "normal");
        transfer.Transfer(tangent, "tangent");
        transfer.Transfer(index, "index");
    }
};

struct BlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(hasNormals, "hasNormals");
        transfer.Transfer(hasTangents, "hasTangents");
        transfer.Align();
    }
};

struct BlendShapeChannel
{
    // Names the channel and hashes the name (CRC-32 of its bytes), as animation bindings find
    // channels by the hash.
    void SetName(const char* text);

    ConstantString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(nameHash, "nameHash");
        transfer.Transfer(frameIndex, "frameIndex");
        transfer.Transfer(frameCount, "frameCount");
    }
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<BlendShape> shapes;
    dynamic_array<BlendShapeChannel> channels;
    dynamic_array<float> fullWeights;

    // The channel's name, or "" for an index outside the channels.
    const char* GetChannelName(int index) const;
    // The first channel whose name equals the text byte for byte (case-sensitive), or -1.
    int FindChannelIndex(const char* name) const;
    // The first channel whose name hash equals the hash, or -1.
    int FindChannelIndexByHash(uint32_t hash) const;
    // Empties the four arrays, freeing their memory and releasing the channel names.
    void Clear();

    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(shapes, "shapes");
        transfer.Transfer(channels, "channels");
        transfer.Transfer(fullWeights, "fullWeights");
    }
};

// The 3D physics module's cooked forms of a mesh, shared by every collider using it: a
// triangle mesh and a convex mesh (the module's opaque handles, owned here). Each is cooked on
// first request or, for meshes the scene uses as colliders (usage flags 4 and 2), on the
// loading thread; without a physics module nothing is cooked. Dirty means a cooked mesh
// exists and the positions or indices changed since.
class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;
    ~CollisionMeshData() { Cleanup(); }

    // The cooked mesh, cooked now (identity matrix, flags 0) when there is none yet; null when
    // cooking fails (the next request tries again) or no physics module is present.
    void* GetSharedNxMesh(Mesh& mesh);
    void* GetSharedNxConvexMesh(Mesh& mesh);
    // Cooks what the usage flags ask for and is not there yet: the triangle mesh for 4, then
    // the convex mesh for 2.
    void AwakeFromLoadThreaded(Mesh& mesh);
    void AwakeFromLoad() {}
    // Stores a mesh made from baked bytes, releasing the one it replaces.
    void SetSharedNxMesh(void* handle);
    void SetSharedNxConvexMesh(void* handle);
    void* GetSharedNxMeshIfCooked() const { return m_SharedPhysicsMesh; }
    void* GetSharedNxConvexMeshIfCooked() const { return m_SharedConvexMesh; }

    void VertexDataHasChanged()
    {
        if (m_SharedConvexMesh != nullptr || m_SharedPhysicsMesh != nullptr)
            m_Dirty = true;
    }
    bool IsSharedPhysicsMeshDirty() const { return m_Dirty; }
    // Releases the triangle mesh, then the convex mesh, through the physics module.
    void Cleanup();

private:
    void* m_SharedConvexMesh = nullptr;
    void* m_SharedPhysicsMesh = nullptr;
    bool m_Dirty = false;
};

// A pointer plus a byte stride over one channel; the null iterator (null, 0) stands for a
// missing channel so that begin-to-end loops do nothing.
template <typename T> class StrideIterator
{
public:
    StrideIterator() = default;
    StrideIterator(void* pointer, size_t stride) : m_Pointer(static_cast<uint8_t*>(pointer)), m_Stride(stride)
    {
    }
    T& operator*() const { return *reinterpret_cast<T*>(m_Pointer); }
    T* operator->() const { return reinterpret_cast<T*>(m_Pointer); }
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(m_Pointer + i * m_Stride); }
    StrideIterator& operator++()
    {
        m_Pointer += m_Stride;
        return *this;
    }
    StrideIterator operator+(size_t n) const { return StrideIterator(m_Pointer + n * m_Stride, m_Stride); }
    bool operator==(const StrideIterator& o) const { return m_Pointer == o.m_Pointer; }
    bool operator!=(const StrideIterator& o) const { return m_Pointer != o.m_Pointer; }
    void* GetPointer() const { return m_Pointer; }
    size_t GetStride() const { return m_Stride; }

private:
    uint8_t* m_Pointer = nullptr;
    size_t m_Stride = 0;
};

// Copying a mesh through a matrix: each normal becomes M n, normalised when its length is
// above 0.00001 and the zero vector otherwise; tangents are transformed the same way on xyz
// and keep their w.
Vector3f TransformMeshNormal(const Matrix3x3f& matrix, const Vector3f& normal);
Vector4f TransformMeshTangent(const Matrix3x3f& matrix, const Vector4f& tangent);

// The geometry shared by a mesh, its copies, skinning jobs and uploads: the device's shared
// mesh record (atomic count starting at 1, released through the device from any thread)
// extended by the CPU data. The holder that drops the last reference deletes it.
class SharedMeshGeometry : public SharedMeshData
{
public:
    SharedMeshGeometry();
    // A deep copy with its own count of 1.
    explicit SharedMeshGeometry(const SharedMeshGeometry& other);
    ~SharedMeshGeometry() override;

    void Release()
    {
        if (ReleaseRef())
            delete this;
    }

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer{kMemVertexData};
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_Bindpose;
    dynamic_array<BoneInfluence, 16> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2;
    dynamic_array<int32_t> m_Skin1;
};

class Mesh : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(Mesh, "Mesh", NamedObject, 43, false, false)
public:
    enum Flags : uint32_t
    {
        kVertexDataDirty = 1u << 0,
        kIndexDataDirty = 1u << 1,
        kDynamic = 1u << 2,
        kHideFromRuntimeStats = 1u << 3,
        kVertexColorsSwizzled = 1u << 4
    };
    // Codes handed to intermediate users.
    enum IntermediateUserEvent
    {
        kIntermediateUserAssetDeleted = 0,
        kIntermediateUserBoundsChanged = 1
    };

    Mesh(MemLabelId label, ObjectCreationMode mode);
    ~Mesh() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // The stored form (MeshSerialization.cpp): sub-meshes, blend shapes, bind poses, bone
    // hashes, the storage settings, then indices, bone weights and vertex data (or their
    // compressed form), bounds, usage flags and baked collision data. What a reader takes
    // from a file is checked before anyone reads it (see CheckLoadedGeometry).
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    // Uploads the geometry (UploadMeshData, dropping the CPU copy when the mesh is not
    // readable) and takes an internal mesh ID.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AwakeFromLoadThreaded() override;
    void ThreadedCleanup();
    int64_t GetRuntimeMemorySize() const override { return 0; }

    // --- Sharing ---
    // One more reference for the caller, who releases it later.
    SharedMeshGeometry* AcquireSharedMeshData() const;
    // Writers call this first: a shared block is replaced by a private deep copy.
    void UnshareMeshData();
    const SharedMeshGeometry& GetSharedMeshData() const { return *m_SharedData; }

    // --- Users and notifications ---
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.push_back(node); }
    List<Object>& GetObjectUserList() { return m_ObjectUsers; }
    void AddIntermediateUser(ListNode<IntermediateRenderer>& node) { m_IntermediateUsers.push_back(node); }
    List<IntermediateRenderer>& GetIntermediateUserList() { return m_IntermediateUsers; }
    // Delivers the message {class 43, this mesh} to each object user whose class handles it.
    void NotifyObjectUsers(const MessageIdentifier& message);
    // Sends the event to every intermediate user through the installed notifier.
    void NotifyIntermediateUsers(IntermediateUserEvent event);
    // The same for any asset's list of intermediate users (sprites keep one too).
    static void NotifyIntermediateUserList(List<IntermediateRenderer>& users, IntermediateUserEvent event);
    // Marks stale device copies (never clears), drops caches that depend on positions or
    // indices, then sends "OnDidModifyMesh" to the object users.
    void SetChannelsDirty(uint32_t channelMask, bool indicesChanged);

    // --- Flags and settings ---
    uint32_t GetFlags() const { return m_Flags; }
    bool GetVertexColorsSwizzled() const { return (m_Flags & kVertexColorsSwizzled) != 0; }
    void SetVertexColorsSwizzled(bool swizzled) { SetFlag(kVertexColorsSwizzled, swizzled); }
    void SetHideFromRuntimeStats(bool hide) { SetFlag(kHideFromRuntimeStats, hide); }
    void MarkDynamic() { m_Flags |= kDynamic; }
    // Builds the device buffers when a dirty bit is set (through the installed builder).
    void CreateMeshIfNeeded();
    // Brings the vertex format in line with the device and builds the stale device buffers;
    // then, when the mesh is not readable and has no bone weights, frees the CPU vertices
    // and indices (unless kept by m_KeepVertices / m_KeepIndices). With markNoLongerReadable
    // the mesh becomes unreadable first. The CPU copy is only freed once the device copies
    // are current, so a mesh whose buffers could not be built keeps its data.
    void UploadMeshData(bool markNoLongerReadable);
    // Clears both dirty bits: the device copies are current.
    void ClearDirtyFlags() { m_Flags &= ~(kVertexDataDirty | kIndexDataDirty); }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t compression) { m_MeshCompression = compression; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool CanAccessFromScript() const { return m_IsReadable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint32_t GetRootBonePathHash() const { return m_RootBoneNameHash; }
    void SetRootBonePathHash(uint32_t hash) { m_RootBoneNameHash = hash; }
    int32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int32_t flags) { m_MeshUsageFlags = flags; }
    uint32_t GetInternalMeshID() const { return m_InternalMeshID; }
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // Stores the box without notifying anyone.
    void SetLocalAABB(const AABB& box) { m_LocalAABB = box; }
    int32_t GetMaxBoneIndexCache() const { return m_MaxBoneIndex; }

    // --- Vertex editing (MeshEditing.cpp). Every writer first makes the shared data private;
    // a rejected call logs its error and changes nothing else. ---
    // Re-lays the vertices for a count and channel set (plus extra channels re-declared with
    // the layout); bone weights follow the count. Marks the vertex data stale, sends nothing.
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels,
                        const VertexChannelsLayout& layout, const VertexStreamsLayout& streams);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels, uint32_t extraChannels,
                        const VertexChannelsLayout& layout);
    void ResizeVertices(uint32_t vertexCount, uint32_t channels);
    // At most 65,535 positions (16-bit indices), and not fewer than the indices reference.
    void SetVertices(const Vector3f* positions, size_t count);
    // Null or 0 removes the channel; otherwise the count must be the vertex count.
    void SetNormals(const Vector3f* normals, size_t count);
    void SetTangents(const Vector4f* tangents, size_t count);
    void SetColors(const ColorRGBA32* colors, size_t count);
    void SetColors(const ColorRGBAf* colors, size_t count);
    // UV set 0-3 with dimension 1-4 (anything else does nothing).
    void SetUv(int uvIndex, const float* uvs, int dimension, size_t count);
    void SetUv(int uvIndex, const Vector2f* uvs, size_t count);
    // Whole vertices of one stream from destOffset on; elementSize must be its stride.
    void SetVertexData(const void* data, size_t elementSize, size_t count, size_t destOffset, int stream);
    void SetBindposes(const Matrix4x4f* poses, size_t count);
    // 0 frees the weights; otherwise one per vertex.
    bool SetBoneWeights(const BoneInfluence* weights, size_t count);
    // Area-weighted smooth normals from every triangle.
    void RecalculateNormals();
    // This mesh becomes the source with positions, normals and tangents under the matrix.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);
    // One empty sub-mesh, no indices, blend shapes or bone weights; keepVertexLayout keeps the
    // channel set with no vertices.
    void Clear(bool keepVertexLayout);
    // The mesh the owner may change: the mesh itself when it already is the owner's copy,
    // else a copy named "<name> Instance" (or, for a mesh without vertex data or none, that
    // mesh or a new one, reset and named after the owner).
    static Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);
    int32_t GetOwnerInstanceID() const { return m_OwnerInstanceID; }
    void SetOwnerInstanceID(int32_t id) { m_OwnerInstanceID = id; }

    // --- Index editing and reading (MeshIndices.cpp) ---
    enum SetIndicesFlags
    {
        kIndices16Bit = 0x01,
        kIndicesResizeOnly = 0x08,
        kIndicesWholeMeshRange = 0x10,
        kIndicesDontRecalculateBounds = 0x20
    };
    enum AppendTrianglesReturnCode
    {
        kAppendTrianglesSubmeshOutOfRange = 1,
        kAppendTrianglesNoTriangles = 4,
        kAppendTrianglesSuccess = 8
    };
    bool SetIndices(const uint32_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology);
    bool SetIndices(const uint16_t* indices, size_t count, size_t subMesh, GfxPrimitiveType topology);
    bool SetIndicesComplex(const void* indices, size_t count, size_t subMesh, GfxPrimitiveType topology,
                           int flags);
    void UpdateSubMeshVertexRange(size_t subMesh);
    void SetSubMeshCount(size_t count, bool recalculateBounds);
    static AppendTrianglesReturnCode AppendTriangles(std::vector<uint32_t>& out, size_t subMesh,
                                                     const dynamic_array<SubMesh>& subMeshes,
                                                     const SharedMeshGeometry& shared);
    bool AppendTriangles(std::vector<uint32_t>& out, size_t subMesh) const;
    void GetTriangles(std::vector<uint32_t>& out, size_t subMesh) const;
    void GetTriangles(std::vector<uint32_t>& out) const;
    void GetIndices(std::vector<uint32_t>& out, size_t subMesh) const;
    bool ExtractTriangle(uint32_t triangle, uint32_t* out) const;

    // --- Bounds and skin caches (MeshBounds.cpp) ---
    // The mesh box covers every position and every blend-shape frame applied alone at full
    // weight; a sub-mesh box covers the positions its indices name. Both are zero without
    // vertices (indices). The public forms then send kDidModifyBounds to the object users and
    // tell the intermediate users that the bounds changed.
    void RecalculateBounds();
    void RecalculateSubmeshBounds(size_t index);
    void SetBounds(const AABB& box);
    // An index outside the sub-meshes stores nothing (and still notifies).
    void SetBounds(size_t index, const AABB& box);
    void RecalculateBoundsInternal();
    void RecalculateSubmeshBoundsInternal(size_t index);
    // Every bone index is non-negative and the largest is below boneCount. The largest index
    // is cached; a negative index keeps the answer false until ClearSkinCache.
    bool VerifyBoneIndices(int boneCount);
    // The skin as 4 (BoneInfluence), 2 (BoneInfluence2, the first two weights renormalised)
    // or 1 (bone index) bones per vertex, built once; null for an empty skin or another count.
    const void* GetSkinInfluence(int bonesPerVertex);
    // One box per bind pose in bone space around the vertices each bone influences (with
    // blend-shape offsets); empty, with an error, when a bone index is outside the bind poses.
    const dynamic_array<MinMaxAABB>& GetCachedBonesBounds();
    // Drops the bone boxes, both skin layouts, the largest bone index and the GPU-skinning
    // source buffers.
    void ClearSkinCache();

    // --- Plain accessors of the current shared data ---
    VertexData& GetVertexData() { return m_SharedData->m_VertexData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    const dynamic_array<uint8_t>& GetIndexBuffer() const { return m_SharedData->m_IndexBuffer; }
    dynamic_array<uint8_t>& GetIndexBuffer() { return m_SharedData->m_IndexBuffer; }
    const dynamic_array<SubMesh>& GetSubMeshes() const { return m_SharedData->m_SubMeshes; }
    dynamic_array<SubMesh>& GetSubMeshes() { return m_SharedData->m_SubMeshes; }
    const dynamic_array<Matrix4x4f>& GetBindpose() const { return m_SharedData->m_Bindpose; }
    dynamic_array<Matrix4x4f>& GetBindpose() { return m_SharedData->m_Bindpose; }
    size_t GetBindposeCount() const { return m_SharedData->m_Bindpose.size(); }
    const dynamic_array<uint32_t>& GetBonePathHashes() const { return m_BoneNameHashes; }
    dynamic_array<uint32_t>& GetBonePathHashes() { return m_BoneNameHashes; }
    const dynamic_array<BoneInfluence, 16>& GetSkin() const { return m_SharedData->m_Skin; }
    dynamic_array<BoneInfluence, 16>& GetSkin() { return m_SharedData->m_Skin; }
    const BlendShapeData& GetBlendShapeData() const { return m_BlendShapeData; }
    BlendShapeData& GetBlendShapeData() { return m_BlendShapeData; }
    size_t GetBlendShapeChannelCount() const { return m_BlendShapeData.channels.size(); }
    // Replaces the blend-shape data with a copy of `data` (channel names shared), then sends
    // "OnDidModifyMesh" to the object users. `data` is left as it was.
    void SwapBlendShapeData(const BlendShapeData& data);
    // The per-bone cache as it stands, without computing it.
    const dynamic_array<MinMaxAABB>& GetCachedBonesBoundsStorage() const { return m_CachedBonesAABB; }
    dynamic_array<MinMaxAABB>& GetCachedBonesBoundsStorage() { return m_CachedBonesAABB; }
    const CollisionMeshData& GetCollisionMeshData() const { return m_CollisionMesh; }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }
    void* GetSharedPxMesh() { return m_CollisionMesh.GetSharedNxMesh(*this); }
    void* GetSharedPxConvexMesh() { return m_CollisionMesh.GetSharedNxConvexMesh(*this); }
    bool IsSharedPhysicsMeshDirty() const { return m_CollisionMesh.IsSharedPhysicsMeshDirty(); }
    uint32_t GetVertexCount() const { return GetVertexData().GetVertexCount(); }
    bool HasVertexData() const { return GetVertexData().GetDataPtr() != nullptr; }
    const uint8_t* GetVertexDataPointer() const { return GetVertexData().GetDataPtr(); }
    size_t GetVertexDataSize() const { return GetVertexData().GetDataSize(); }
    uint32_t GetVertexSize() const { return GetVertexData().GetVertexSize(); }
    uint32_t GetAvailableChannels() const { return GetVertexData().GetChannelMask(); }
    size_t GetSubMeshCount() const { return GetSubMeshes().size(); }
    const SubMesh& GetSubMeshFast(size_t i) const { return GetSubMeshes()[i]; }
    const AABB& GetBounds(size_t i) const { return GetSubMeshes()[i].localAABB; }
    size_t GetTotalIndexCount() const { return GetIndexBuffer().size() / 2; }
    uint32_t GetSubMeshBufferByteSize(size_t i) const { return GetSubMeshes()[i].indexCount * 2; }

    // --- Channel access ---
    bool HasChannel(int channel) const { return GetVertexData().HasChannel(channel); }
    ChannelFormatDimension GetChannelType(int channel) const;
    uint32_t GetStride(int channel) const { return GetVertexData().GetChannelStride(channel); }
    uint8_t* GetChannelPointer(int channel);
    uint8_t* GetChannelPointer(int channel, size_t vertex);

    StrideIterator<Vector3f> GetVertexBegin() const
    {
        return ChannelBegin<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    }
    StrideIterator<Vector3f> GetVertexEnd() const
    {
        return ChannelEnd<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    }
    StrideIterator<Vector3f> GetNormalBegin() const
    {
        return ChannelBegin<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    }
    StrideIterator<Vector3f> GetNormalEnd() const
    {
        return ChannelEnd<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    }
    StrideIterator<ColorRGBA32> GetColorBegin() const
    {
        return ChannelBegin<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    }
    StrideIterator<ColorRGBA32> GetColorEnd() const
    {
        return ChannelEnd<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    }
    StrideIterator<Vector2f> GetUvBegin(int uv) const
    {
        return ChannelBegin<Vector2f>(kShaderChannelTexCoord0 + uv, kChannelFormatFloat, 2);
    }
    StrideIterator<Vector2f> GetUvEnd(int uv) const
    {
        return ChannelEnd<Vector2f>(kShaderChannelTexCoord0 + uv, kChannelFormatFloat, 2);
    }
    StrideIterator<float> GetFloatUvBegin(int uv) const
    {
        return ChannelBegin<float>(kShaderChannelTexCoord0 + uv, kChannelFormatFloat, 1);
    }
    StrideIterator<float> GetFloatUvEnd(int uv) const
    {
        return ChannelEnd<float>(kShaderChannelTexCoord0 + uv, kChannelFormatFloat, 1);
    }
    StrideIterator<Vector4f> GetTangentBegin() const
    {
        return ChannelBegin<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4);
    }
    StrideIterator<Vector4f> GetTangentEnd() const
    {
        return ChannelEnd<Vector4f>(kShaderChannelTangent, kChannelFormatFloat, 4);
    }

    // --- Extraction into caller arrays (one element per vertex), converted from any stored
    // format; false when the channel is absent ---
    bool ExtractVertexArray(Vector3f* out) const;
    bool ExtractNormalArray(Vector3f* out) const;
    bool ExtractTangentArray(Vector4f* out) const;
    bool ExtractUvArray(int uv, float* out, int dimension) const;
    bool ExtractColorArray(ColorRGBA32* out) const;
    bool ExtractColorArray(ColorRGBAf* out) const;

    // Copies one whole stream into dst: elementSize must be the stream's stride and count
    // the vertex count. On any mismatch an error is logged and nothing is copied.
    bool GetVertexData(void* dst, size_t elementSize, size_t count, int stream) const;

    // --- Channel creation and removal (vertex count unchanged) ---
    void CreateDefaultFormatChannel(int channel);
    void CreateCustomFormatChannel(int channel, int format, int dimension);
    void RemoveChannel(int channel);
    VertexStreamsLayout CalculateStreamsLayout() const;
    // Converts channels the device cannot read to float, normals to three floats, then
    // brings the colour byte order in line with the device.
    void UpdateVertexFormat();
    void InitChannelsToDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);

    // --- Colour byte order ---
    void SwizzleVertexColorsIfNeeded(bool convert);
    void UnswizzleVertexColors(bool convert);

    // --- Indices and sub-meshes ---
    size_t GetSubMeshIndex(size_t i) const;
    const SubMesh& GetSubMesh(size_t i) const { return GetSubMeshes()[GetSubMeshIndex(i)]; }
    const uint16_t* GetSubMeshBuffer16(size_t i) const;
    DrawBuffersRange GetSubMeshDrawBuffersRange(size_t i, bool tessellating) const;
    void ByteSwapIndices();
    // False when an index (of the array, or of the mesh's own buffer when it is null) is at
    // or past vertexCount.
    bool ValidateVertexCount(uint32_t vertexCount, const uint16_t* indices16, size_t count) const;
    uint32_t GetTopologyMask() const;
    bool HasTopology(GfxPrimitiveType topology) const { return (GetTopologyMask() & (1u << topology)) != 0; }
    uint32_t GetPrimitiveCount() const;
    uint32_t CalculateTriangleCount() const;

    // --- Renderer rules ---
    bool IsSuitableSizeForDynamicBatching() const;
    int GetPreferredTexCoordChannel(int channel) const;
    int GetTexCoordChannelForAlbedo() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord0); }
    int GetTexCoordChannelForBakedGI() const { return GetPreferredTexCoordChannel(kShaderChannelTexCoord1); }
    int GetTexCoordChannelForRealtimeGI() const
    {
        return GetPreferredTexCoordChannel(kShaderChannelTexCoord2);
    }

    // --- Copy helpers of the editing operations ---
    // Packed arrays to and from a channel at the stream stride: elementSize bytes per vertex
    // (at most the channel's size) for `count` vertices from firstVertex, clipped to the
    // vertex count. The channel must be present.
    void WriteChannel(int channel, const void* src, size_t elementSize, uint32_t firstVertex, uint32_t count);
    void ReadChannel(int channel, void* dst, size_t elementSize, uint32_t firstVertex, uint32_t count) const;

    // Device buffers are built by the graphics layer, which installs the builder at start-up.
    typedef void (*MeshBufferBuilder)(Mesh& mesh);
    static void SetBufferBuilder(MeshBufferBuilder builder);
    static MeshBufferBuilder GetBufferBuilder();
    typedef void (*IntermediateUserNotifier)(IntermediateRenderer& user, IntermediateUserEvent event);
    static void SetIntermediateUserNotifier(IntermediateUserNotifier notifier);
    // Whether the device reads half-float and signed-byte vertex components, and whether it
    // wants vertex colours with red and blue exchanged. Read from the graphics caps.
    struct DeviceVertexSupport
    {
        bool halfFloats = true;
        bool signedBytes = true;
        bool swizzleColors = false;
    };
    static DeviceVertexSupport GetDeviceVertexSupport();

private:
    // Builds, collects and deletes the device buffers below (MeshBuffers.h).
    friend class MeshGpuBuffers;
    template <typename T> StrideIterator<T> ChannelBegin(int channel, int format, int minDimension) const
    {
        const VertexData& data = GetVertexData();
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.format != format || info.dimension < minDimension || data.GetDataPtr() == nullptr)
            return StrideIterator<T>();
        return StrideIterator<T>(const_cast<uint8_t*>(data.GetDataPtr()) + data.GetChannelOffset(channel),
                                 data.GetChannelStride(channel));
    }
    template <typename T> StrideIterator<T> ChannelEnd(int channel, int format, int minDimension) const
    {
        StrideIterator<T> begin = ChannelBegin<T>(channel, format, minDimension);
        return begin.GetPointer() == nullptr ? begin : begin + GetVertexData().GetVertexCount();
    }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    void SetIndexData(size_t subMesh, size_t count, const void* indices, GfxPrimitiveType topology,
                      int flags);
    // Removes (null or count 0) or fills one attribute channel; the message name is used in
    // the out-of-bounds error.
    void SetAttributeChannel(int channel, const char* messageName, const void* data, size_t count,
                             size_t elementSize, const VertexChannelsLayout& layout);
    // After a read: drops what does not fit (odd index bytes, sub-mesh ranges outside the
    // indices or vertices, unknown topologies, a skin that is not one entry per vertex,
    // blend-shape ranges outside their arrays), each with a logged error, then marks every
    // device copy stale and drops the caches that depend on the geometry.
    void CheckLoadedGeometry();
    // Reads the per-channel arrays of meshes stored before the vertex data block existed.
    template <class TransferFunction> void TransferLegacyVertexArrays(TransferFunction& transfer);
    void ResizeChannels(uint32_t add, uint32_t remove, const VertexChannelsLayout& layout);
    void ExchangeColorRedBlue();
    void ReleaseInternalMeshID();

    IndexBuffer* m_IndexBuffer = nullptr;
    struct VertexStreamSlot
    {
        VertexBuffer* buffer = nullptr;
        uint32_t stride = 0;
    } m_VertexStreams[kMaxVertexStreams];
    SharedMeshGeometry* m_SharedData = nullptr;
    MeshVertexFormat* m_VertexFormat = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint32_t m_Flags = kVertexDataDirty | kIndexDataDirty;
    AABB m_LocalAABB{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    BlendShapeData m_BlendShapeData;
    dynamic_array<uint32_t> m_BoneNameHashes;
    dynamic_array<MinMaxAABB> m_CachedBonesAABB;
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_MaxBoneIndex = -1;
    VertexBuffer* m_SkinSourceBuffers[3] = {nullptr, nullptr, nullptr};
    CollisionMeshData m_CollisionMesh;
    int32_t m_MeshUsageFlags = 0;
    uint32_t m_InternalMeshID = 0;
    List<Object> m_ObjectUsers;
    List<IntermediateRenderer> m_IntermediateUsers;
    int32_t m_OwnerInstanceID = 0;
};

// A new run-time mesh under the label: an instance ID, reset, then awakened with the mode.
// Null when the mesh class cannot be produced.
Mesh* CreateMesh(AwakeFromLoadMode mode, MemLabelId label);
