/*
 * Turns a mesh into a PhysX convex or triangle mesh and offers this to the engine through
 * IPhysics, together with some rigid body, collider and cloth access. Triangles are gathered as
 * 16-bit indices, welded, optionally transformed and cooked into a MemoryStream; the bytes are
 * then either handed out or read straight back to create the kit mesh. Bytes cooked earlier enter
 * at that last step. Failure travels upward as false, null or an empty array. CookMeshToBytes
 * changes the shared cooking parameters and puts them back. InstallPhysicsService registers the
 * service, and RemovePhysicsService unregisters and deletes it.
 */
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Cloth.h"

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Utilities/TriangleStrips.h"
#include "Runtime/Foundation/Utilities/VertexWeld.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/PhysicsCollision.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BaseClasses/GameObjectSearches.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace physx;

namespace
{
const uint32_t kGrowStep = 4096;

// Blocks from here go back through free_alloc_internal with the same kMemFile label.
uint8_t* AllocateBlock(uint32_t size)
{
    return static_cast<uint8_t*>(malloc_internal(size, 16, kMemFile, 0, __FILE__, __LINE__));
}

const char* PrimitiveName(int type)
{
    // The topology value is the index, so the order of the names must follow those values. A value
    // outside 0 to 5 gets the fallback text instead of reading past the table.
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads",
                                         "Lines",     "LineStrip",     "Points"};
    return type >= 0 && type < 6 ? kNames[type] : "Unknown type";
}

void LogMeshError(const std::string& text, const Mesh& mesh)
{
    ErrorStringObject((text + " " + MeshMessageSuffix(mesh)).c_str(), mesh.GetInstanceID());
}
} // namespace

MemoryStream::MemoryStream(uint8_t* data, uint32_t size) : m_Data(data), m_Size(size), m_Owned(false) {}

// The block holds at least one byte, but m_Size keeps the size asked for, so a stream made with 0
// grows at its first write.
MemoryStream::MemoryStream(uint32_t size)
    : m_Data(AllocateBlock(std::max(size, 1u))), m_Size(size), m_Owned(true)
{
}

MemoryStream::~MemoryStream()
{
    if (m_Owned)
        free_alloc_internal(m_Data, kMemFile);
}

PxU32 MemoryStream::write(const void* source, PxU32 count)
{
    // The sum is taken in 64 bits so that it cannot wrap. Reaching the end exactly also grows:
    // with a size of 4096 and 4000 bytes written, a write of 96 makes the block 8192.
    if (uint64_t(m_Written) + count >= m_Size)
    {
        // One growth is enough, because m_Written does not exceed m_Size and at least count bytes
        // are added. A write of 10000 into a stream of size 0 gives a block of 20000.
        const uint64_t grown = uint64_t(m_Size) + (count <= kGrowStep ? kGrowStep : 2ull * count);
        // Sizes are kept in 32 bits, so a larger block is refused. The 0 reports that nothing was
        // written, and the stream stays as it was.
        if (grown > 0xFFFFFFFFull)
            return 0;
        uint8_t* block = AllocateBlock(static_cast<uint32_t>(grown));
        if (m_Written > 0)
            std::memcpy(block, m_Data, m_Written);
        // The old bytes must be copied before this. A caller's block is merely left behind, and
        // from then on the stream owns its replacement.
        if (m_Owned)
            free_alloc_internal(m_Data, kMemFile);
        m_Data = block;
        m_Size = static_cast<uint32_t>(grown);
        m_Owned = true;
    }
    if (count > 0)
        std::memcpy(m_Data + m_Written, source, count);
    m_Written += count;
    return count;
}

PxU32 MemoryStream::read(void* destination, PxU32 count)
{
    // The limit is m_Size and not m_Written, so written bytes are read back through a second
    // stream made with the written size. A read past the end comes back short: with 10 bytes left,
    // asking for 16 returns 10.
    const PxU32 left = m_ReadPosition < m_Size ? m_Size - m_ReadPosition : 0;
    const PxU32 n = std::min(count, left);
    if (n > 0)
        std::memcpy(destination, m_Data + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

std::string MeshAssetText(const Mesh& mesh)
{
    return std::string(", Mesh asset path \"\" Mesh name \"") + mesh.GetName() + "\"";
}

std::string MeshMessageSuffix(const Mesh& mesh)
{
    return GetSceneHierarchyPathText(const_cast<Mesh*>(&mesh)) + MeshAssetText(mesh);
}

bool ExtractCollisionTriangles(const Mesh& mesh, dynamic_array<Vector3f>& vertices,
                               dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    // An empty mesh fails silently, while the failures below log a message that names the mesh.
    if (vertexCount == 0)
        return false;
    if (!mesh.GetIsReadable())
    {
        LogMeshError(
            "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.",
            mesh);
        return false;
    }
    vertices.resize_uninitialized(vertexCount);
    mesh.ExtractVertexArray(vertices.data());
    indices.clear();
    const size_t indexBytes = mesh.GetIndexBuffer().size();
    for (size_t i = 0; i < mesh.GetSubMeshCount(); ++i)
    {
        const SubMesh& sub = mesh.GetSubMeshFast(i);
        const uint16_t* buffer = mesh.GetSubMeshBuffer16(i);
        // Each index takes two bytes. The end of the range is computed in 64 bits, so a huge count
        // cannot wrap round to a value that passes.
        if (buffer == nullptr || uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * 2 > indexBytes)
        {
            LogMeshError(Format("Failed getting triangles. Submesh %u has no indices.", unsigned(i)), mesh);
            return false;
        }
        if (sub.topology == kPrimitiveTriangles)
        {
            for (uint32_t k = 0; k < sub.indexCount; ++k)
                indices.push_back(buffer[k]);
        }
        else if (sub.topology == kPrimitiveTriangleStrip)
        {
            // A strip of n indices describes at most n - 2 triangles. Each is written out as three
            // indices, so sub-meshes of both kinds end up in one plain list.
            std::vector<uint16_t> triangles;
            triangles.reserve(size_t(CountTrianglesInStrip(buffer, int(sub.indexCount))) * 3);
            Destripify(buffer, int(sub.indexCount), triangles);
            for (uint16_t index : triangles)
                indices.push_back(index);
        }
        else
        {
            std::string text = Format(
                "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". Please "
                "use either \"%s\" or \"%s\".",
                unsigned(i), PrimitiveName(int(sub.topology)), "TriangleStrip", "Triangles");
            if (sub.topology == kPrimitiveQuads)
                text +=
                    " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
            LogMeshError(text, mesh);
            return false;
        }
    }
    // Indices past the vertices would make the cooked mesh unsafe.
    for (size_t k = 0; k < indices.size(); ++k)
        if (indices[k] >= vertexCount)
        {
            LogMeshError("Failed getting triangles. An index is past the last vertex.", mesh);
            return false;
        }
    // Welding comes after the index check, which compares with the mesh's own vertex count.
    // Afterwards counts must come from the arrays, as the mesh's count may no longer match them.
    WeldVertexArray(vertices, indices, remap);
    return true;
}

bool CookMeshIntoStream(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags,
                        PxOutputStream& stream)
{
    PxCooking* cooking = GetPhysicsCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<uint16_t> remap(kMemTempAlloc);
    if (!ExtractCollisionTriangles(mesh, vertices, indices, remap))
        return false;
    // The points are transformed in place by the 3x3 part, so a translation in the matrix has no
    // effect.
    if (transformFlags != 0)
        TransformPoints3x3(matrix, vertices.data(), vertices.data(), vertices.size());
    if (convex)
    {
        // The kit computes the hull from the points alone, so the indices and the 0x4 flag play no
        // part here.
        PxConvexMeshDesc desc;
        desc.points.count = static_cast<PxU32>(vertices.size());
        desc.points.stride = sizeof(Vector3f);
        desc.points.data = vertices.data();
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = 256;
        return cooking->cookConvexMesh(desc, stream);
    }
    // The description only points into the temporary arrays, which must live until the cook call
    // returns.
    PxTriangleMeshDesc desc;
    desc.points.count = static_cast<PxU32>(vertices.size());
    desc.points.stride = sizeof(Vector3f);
    desc.points.data = vertices.data();
    desc.triangles.count = static_cast<PxU32>(indices.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = indices.data();
    // Mirroring reverses the winding of the triangles, so bit 0x4 has the kit flip the normals.
    // Flags of 0x4 alone also apply the matrix, since that needs only a non-zero value.
    desc.flags = PxMeshFlag::e16_BIT_INDICES | ((transformFlags & 0x4) ? PxMeshFlag::eFLIPNORMALS : 0u);
    desc.convexEdgeThreshold = 0.001f;
    return cooking->cookTriangleMesh(desc, stream);
}

namespace
{
// The void pointer comes from a PxConvexMesh or a PxTriangleMesh, so the caller must remember
// which kind it asked for.
void* MeshFromStream(bool convex, MemoryStream& stream)
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return nullptr;
    if (convex)
        return physics->createConvexMesh(stream);
    return physics->createTriangleMesh(stream);
}
} // namespace

void* CreatePhysXMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags)
{
    MemoryStream stream(0u);
    if (!CookMeshIntoStream(mesh, convex, matrix, transformFlags, stream))
        return nullptr;
    // The block is usually larger than what was written, so the second stream ends at the written
    // size: after 300 bytes in a block of 4096 the kit can read 300. It borrows the first stream's
    // block and must not outlive it.
    MemoryStream cooked(const_cast<uint8_t*>(stream.GetData()), stream.GetWrittenBytes());
    return MeshFromStream(convex, cooked);
}

void CookMeshToBytes(const Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& out)
{
    PxCooking* cooking = GetPhysicsCooking();
    out.clear();
    if (cooking == nullptr)
        return;
    // The cooking object is shared, so its parameters are saved here and restored below whether or
    // not the cook succeeds. A return added between the two would leave the changed platform in
    // place for later cooks.
    const PxCookingParams saved = cooking->getParams();
    PxCookingParams params = saved;
    params.targetPlatform = targetFlag ? 1 : 0;
    cooking->setParams(params);
    MemoryStream stream(0u);
    if (CookMeshIntoStream(mesh, convex, Matrix4x4f::identity, 0, stream))
    {
        out.resize_uninitialized(stream.GetWrittenBytes());
        if (stream.GetWrittenBytes() > 0)
            std::memcpy(out.data(), stream.GetData(), stream.GetWrittenBytes());
    }
    cooking->setParams(saved);
}

// A size beyond 32 bits counts as empty instead of being cut down; 4294967297 would otherwise turn
// into 1.
void* CreatePhysXMeshFromBytes(bool convex, const void* data, size_t size)
{
    // No bytes are read as no bytes: the kit refuses them with its error.
    if ((data == nullptr && size != 0) || size > 0xFFFFFFFFu)
        size = 0;
    // The stream neither owns nor writes the data here, so the const_cast leaves the caller's
    // bytes unchanged.
    MemoryStream stream(static_cast<uint8_t*>(const_cast<void*>(data)), static_cast<uint32_t>(size));
    return MeshFromStream(convex, stream);
}

namespace
{
// The module's services to the rest of the engine: the cooked meshes of meshes.
class PhysicsService : public IPhysics
{
public:
    // A collision message's record, as the managed "Collision" of the side being told.
    MonoObject* ConvertContactToMono(const MessageData& data) override
    {
        const Collision* collision = data.GetDataPtr<Collision>();
        return collision != nullptr ? ConvertContactToManagedCollision(*collision) : nullptr;
    }
    void SetCapsuleColliderHeight(Zelva::Component& capsule, float height) override
    {
        if (CapsuleCollider* collider = dynamic_zelva_object_cast<CapsuleCollider>(&capsule))
            collider->SetHeight(height);
    }
    int32_t GetMeshFilterMeshID(Zelva::Component& meshFilter) override
    {
        const MeshFilter* filter = dynamic_zelva_object_cast<MeshFilter>(&meshFilter);
        return filter != nullptr ? filter->GetSharedMesh().GetInstanceID() : 0;
    }
    int32_t GetMeshColliderMeshID(Zelva::Component& meshCollider) override
    {
        const MeshCollider* collider = dynamic_zelva_object_cast<MeshCollider>(&meshCollider);
        return collider != nullptr ? collider->GetSharedMesh().GetInstanceID() : 0;
    }
    void CookMeshToBytes(Mesh& mesh, bool convex, bool targetFlag, std::vector<uint8_t>& out) override
    {
        // The leading :: is needed because this member hides the free function of the same name.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ::CookMeshToBytes(mesh, convex, targetFlag, bytes);
        out.assign(bytes.begin(), bytes.end());
    }
    void* CreateNxMesh(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags) override
    {
        // A kind other than kPhysicsConvexMesh means a triangle mesh.
        return CreatePhysXMeshFromMesh(mesh, kind == kPhysicsConvexMesh, matrix, flags);
    }
    void ReleasePhysicsObject(PxBase* object) override
    {
        if (object != nullptr)
            object->release();
    }
    void ReleaseNxTriangleMesh(void* handle) override
    {
        // The handle is cast to the type it was created as before it becomes a PxBase, since a
        // cast from void straight to the base would not adjust the pointer.
        ReleasePhysicsObject(static_cast<PxTriangleMesh*>(handle));
    }
    void ReleaseNxConvexMesh(void* handle) override
    {
        ReleasePhysicsObject(static_cast<PxConvexMesh*>(handle));
    }
    void* CreateMeshFromCookedData(int kind, const void* data, size_t size) override
    {
        return CreatePhysXMeshFromBytes(kind == kPhysicsConvexMesh, data, size);
    }
    // Null while the kit is not started, or (with the kit's error) for an invalid description.
    physx::PxHeightField* CreateHeightField(const physx::PxHeightFieldDesc& description) override
    {
        PxPhysics* physics = GetPhysicsSDK();
        return physics != nullptr ? physics->createHeightField(description) : nullptr;
    }
    // The body's linear velocity; a component that is no rigid body has none.
    Vector3f GetRigidbodyVelocity(Zelva::Component& rigidbody) override
    {
        // The class must match exactly, which is what makes the static_cast below valid.
        if (rigidbody.GetClassID() != Rigidbody::GetClassIDStatic())
            return Vector3f(0.0f, 0.0f, 0.0f);
        return static_cast<Rigidbody&>(rigidbody).GetVelocity();
    }
    bool GetRigidbodyState(Zelva::Component& rigidbody, RigidbodyState& state) override
    {
        // On false the state is left untouched.
        if (rigidbody.GetClassID() != Rigidbody::GetClassIDStatic())
            return false;
        const Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
        state.position = body.GetPosition();
        state.rotation = body.GetRotation();
        state.velocity = body.GetVelocity();
        state.angularVelocity = body.GetAngularVelocity();
        return true;
    }
    bool SetRigidbodyState(Zelva::Component& rigidbody, const RigidbodyState& state) override
    {
        if (rigidbody.GetClassID() != Rigidbody::GetClassIDStatic())
            return false;
        Rigidbody& body = static_cast<Rigidbody&>(rigidbody);
        body.SetPosition(state.position);
        body.SetRotation(state.rotation);
        body.SetVelocity(state.velocity);
        body.SetAngularVelocity(state.angularVelocity);
        return true;
    }
    // The physics settings' gravity (the default until the manager exists).
    Vector3f GetGravity() const override
    {
        const PhysicsManager* manager = GetPhysicsManager();
        // The qualified call reaches the base's version; an unqualified one would call this
        // override again.
        return manager != nullptr ? manager->GetGravity() : IPhysics::GetGravity();
    }
    // The skinned mesh renderer's hand-off of its cloth's vertices.
    bool GetClothWorldBounds(const Cloth* cloth, Vector3f& centre, Vector3f& extents) override
    {
        // On false both outputs keep the caller's values.
        if (cloth == nullptr || cloth->GetKitCloth() == nullptr)
            return false;
        centre = cloth->GetBoundsCenter();
        extents = cloth->GetBoundsExtents();
        return true;
    }
    void ClothSkinning(Cloth* cloth, uint8_t* positions, uint8_t* normals, int stride,
                       bool writeBack) override
    {
        if (cloth != nullptr)
            ::ClothSkinning(*cloth, positions, normals, stride, writeBack);
    }
};
PhysicsService* s_Service = nullptr;
} // namespace

void InstallPhysicsService()
{
    // Repeated calls keep the one service and merely register it again.
    if (s_Service == nullptr)
        s_Service = new PhysicsService();
    SetIPhysics(s_Service);
}

void RemovePhysicsService()
{
    // Another service registered in the meantime stays in place. Unregistering precedes the delete
    // so that the engine is not left with a dangling pointer.
    if (GetIPhysics() == s_Service)
        SetIPhysics(nullptr);
    delete s_Service;
    s_Service = nullptr;
}
