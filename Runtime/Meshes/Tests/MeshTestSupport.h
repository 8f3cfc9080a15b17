#pragma once
// Set-up shared by the mesh tests: class 43 with its factory, and a new mesh with an instance ID.

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"

namespace meshtest
{
// A new mesh; the caller destroys it (Object::DestroySingleObject).
inline Mesh* NewMesh()
{
    gotest::EnsureGameObjectClasses();
    classtest::EnsureClasses<Mesh>();
    return static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A new mesh, destroyed with the holder.
struct ScopedMesh
{
    Mesh* mesh = NewMesh();
    ScopedMesh() = default;
    ScopedMesh(const ScopedMesh&) = delete;
    ScopedMesh& operator=(const ScopedMesh&) = delete;
    ~ScopedMesh() { Object::DestroySingleObject(mesh); }
    Mesh* operator->() const { return mesh; }
    Mesh& operator*() const { return *mesh; }
};
} // namespace meshtest
