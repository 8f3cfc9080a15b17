// The cooked physics forms of a mesh, through a test physics module installed in the module
// slot: cooking at load by usage flags, on demand, from baked bytes, the dirty flag and the
// release at clean-up.

#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/Tests/StreamRoundTrip.h"

#include "Runtime/Meshes/Tests/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TestPhysics : public IPhysics
{
public:
    MonoObject* ConvertContactToMono(const MessageData&) override { return nullptr; }
    void* CreateNxMesh(Mesh& mesh, int kind, const Matrix4x4f& matrix, int flags) override
    {
        cooked.push_back(kind);
        identity = identity && matrix.IsIdentity() && flags == 0;
        return failCooking ? nullptr : &handles[kind];
    }
    void ReleaseNxTriangleMesh(void* handle) override { released.push_back(handle); }
    void ReleaseNxConvexMesh(void* handle) override { released.push_back(handle); }
    void* CreateMeshFromCookedData(int kind, const void* data, size_t size) override
    {
        fromBytes.push_back(std::to_string(kind) + ":" + std::string(static_cast<const char*>(data), size));
        return &baked[kind];
    }

    int handles[2] = {};
    int baked[2] = {};
    bool failCooking = false;
    bool identity = true;
    std::vector<int> cooked;
    std::vector<void*> released;
    std::vector<std::string> fromBytes;
};

struct InstalledPhysics
{
    TestPhysics physics;
    InstalledPhysics() { SetIPhysics(&physics); }
    ~InstalledPhysics() { SetIPhysics(nullptr); }
};

struct CollisionTestMesh
{
    Mesh* mesh = meshtest::NewMesh();
    ~CollisionTestMesh()
    {
        if (mesh != nullptr)
            Object::DestroySingleObject(mesh);
    }
    Mesh* operator->() const { return mesh; }
};
} // namespace

TEST(CollisionMeshData, UsageFlagsCookAtLoadAndCollidersCookOnDemand)
{
    InstalledPhysics installed;
    TestPhysics& physics = installed.physics;
    {
        CollisionTestMesh mesh;
        mesh->SetMeshUsageFlags(6);
        mesh->AwakeFromLoadThreaded();
        EXPECT_EQ(std::vector<int>({IPhysics::kPhysicsTriangleMesh, IPhysics::kPhysicsConvexMesh}),
                  physics.cooked);
        EXPECT_TRUE(physics.identity);
        // Asking again cooks nothing more.
        EXPECT_EQ(&physics.handles[0], mesh->GetSharedPxMesh());
        EXPECT_EQ(&physics.handles[1], mesh->GetSharedPxConvexMesh());
        EXPECT_EQ(2u, physics.cooked.size());
        // Changed positions make the cooked meshes dirty.
        EXPECT_FALSE(mesh->IsSharedPhysicsMeshDirty());
        mesh->SetChannelsDirty(1u << kShaderChannelVertex, false);
        EXPECT_TRUE(mesh->IsSharedPhysicsMeshDirty());
        physics.released.clear();
    }
    // Destroying the mesh released both, the triangle mesh first.
    EXPECT_EQ(std::vector<void*>({&physics.handles[0], &physics.handles[1]}), physics.released);

    physics.cooked.clear();
    CollisionTestMesh plain;
    plain->AwakeFromLoadThreaded();
    EXPECT_TRUE(physics.cooked.empty());
    // A change before anything was cooked leaves the data clean.
    plain->SetChannelsDirty(1u << kShaderChannelVertex, true);
    EXPECT_FALSE(plain->IsSharedPhysicsMeshDirty());
    // A failed cook is tried again by the next request.
    physics.failCooking = true;
    EXPECT_EQ(nullptr, plain->GetSharedPxMesh());
    physics.failCooking = false;
    EXPECT_EQ(&physics.handles[0], plain->GetSharedPxMesh());
    EXPECT_EQ(std::vector<int>({0, 0}), physics.cooked);
}

TEST(CollisionMeshData, BakedBytesBecomeTheSharedMeshesOnlyWithAPhysicsModule)
{
    // Baked bytes cannot be written by the mesh, so they are appended to a written stream in
    // place of its two empty vectors (the last 8 bytes).
    CollisionTestMesh source;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(streamtest::WriteStreamed(*source.mesh, bytes));
    bytes.resize_uninitialized(bytes.size() - 8);
    const uint8_t baked[] = {4, 0, 0, 0, 'c', 'o', 'n', 'v', 3, 0, 0, 0, 't', 'r', 'i', 0};
    for (uint8_t b : baked)
        bytes.push_back(b);
    auto read = [&](Mesh& target) { EXPECT_FALSE(streamtest::ReadStreamed(target, bytes).outOfBounds); };

    {
        // No physics module: nothing is made, with a warning.
        CollisionTestMesh target;
        logcapture::Lines().clear();
        read(*target.mesh);
        EXPECT_TRUE(logcapture::Has("no 3D physics module is present"));
        EXPECT_EQ(nullptr, target->GetCollisionMeshData().GetSharedNxMeshIfCooked());
    }
    InstalledPhysics installed;
    CollisionTestMesh target;
    read(*target.mesh);
    EXPECT_EQ(std::vector<std::string>({"1:conv", "0:tri"}), installed.physics.fromBytes);
    EXPECT_EQ(&installed.physics.baked[1], target->GetCollisionMeshData().GetSharedNxConvexMeshIfCooked());
    EXPECT_EQ(&installed.physics.baked[0], target->GetCollisionMeshData().GetSharedNxMeshIfCooked());
    // The baked meshes are not cooked again.
    target->SetMeshUsageFlags(6);
    target->AwakeFromLoadThreaded();
    EXPECT_TRUE(installed.physics.cooked.empty());
}
