#pragma once
// Meshes into the kit's cooked meshes: the collision triangles of a mesh (sub-meshes of
// triangles and strips, welded), cooking into a memory stream, kit meshes from meshes and from
// cooked bytes, and the text that names a mesh in messages.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Vector3.h"

#include <cstdint>
#include <string>

class Mesh;
class Matrix4x4f;

// A byte block the kit writes cooked meshes into and reads them from. Over a caller's block
// (not owned; its size is the readable data) or a block of its own.
class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    MemoryStream(uint8_t* data, uint32_t size);
    explicit MemoryStream(uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Appends, growing the block first when the bytes would reach its end: by 4096 bytes for a
    // write of at most 4096, else by twice the write's size.
    physx::PxU32 write(const void* source, physx::PxU32 count) override;
    // Copies up to count bytes from the read position, never past the block's end.
    physx::PxU32 read(void* destination, physx::PxU32 count) override;

    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetWrittenBytes() const { return m_Written; }

private:
    uint8_t* m_Data;
    uint32_t m_Size;
    uint32_t m_Written = 0;
    uint32_t m_ReadPosition = 0;
    bool m_Owned;
};

// ", Mesh asset path \"...\" Mesh name \"...\"" (player data keeps no asset paths: empty).
std::string MeshAssetText(const Mesh& mesh);
// The scene hierarchy path of the mesh, then its asset text.
std::string MeshMessageSuffix(const Mesh& mesh);

// The mesh's positions and its sub-meshes' triangles (strips converted), welded; false, with a
// message for everything but an empty mesh, when they cannot be had.
bool ExtractCollisionTriangles(const Mesh& mesh, dynamic_array<Vector3f>& vertices,
                               dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);

// Transform flags: non-zero applies the matrix's rotation and scale to the points; bit 0x4
// marks a mirroring matrix (triangle meshes then flip their normals).
bool CookMeshIntoStream(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags,
                        physx::PxOutputStream& stream);
// A kit convex or triangle mesh, or null.
void* CreatePhysXMeshFromMesh(const Mesh& mesh, bool convex, const Matrix4x4f& matrix, int transformFlags);
// The cooked bytes of the mesh (for the target platform when the flag is set); empty on failure.
void CookMeshToBytes(const Mesh& mesh, bool convex, bool targetFlag, dynamic_array<uint8_t>& out);
// A kit mesh from cooked bytes, or null (with an error) for bytes that are not one.
void* CreatePhysXMeshFromBytes(bool convex, const void* data, size_t size);
