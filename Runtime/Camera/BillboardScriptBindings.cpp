// Internal calls of ZelvaEngine.BillboardAsset and BillboardRenderer: the asset's size and
// material, the render and preview meshes built from its outline, its shader properties for a
// camera, and the renderer's asset.

#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Meshes/BillboardAsset.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"

#include <cstdint>
#include <vector>

namespace
{
// Each accessor first turns the managed wrapper into its native object with ScriptingSelf, which
// raises a managed exception when it cannot, and then makes one call on it.
float BillboardAsset_get_width(MonoObject* self)
{
    return ScriptingSelf<BillboardAsset>(self).GetWidth();
}
void BillboardAsset_set_width(MonoObject* self, float width)
{
    ScriptingSelf<BillboardAsset>(self).SetWidth(width);
}
float BillboardAsset_get_height(MonoObject* self)
{
    return ScriptingSelf<BillboardAsset>(self).GetHeight();
}
void BillboardAsset_set_height(MonoObject* self, float height)
{
    ScriptingSelf<BillboardAsset>(self).SetHeight(height);
}
float BillboardAsset_get_bottom(MonoObject* self)
{
    return ScriptingSelf<BillboardAsset>(self).GetBottom();
}
void BillboardAsset_set_bottom(MonoObject* self, float bottom)
{
    ScriptingSelf<BillboardAsset>(self).SetBottom(bottom);
}
// The native count is cast to a signed 32-bit value, the form in which the managed int property
// takes it.
int32_t BillboardAsset_get_imageCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<BillboardAsset>(self).GetImageCount());
}
int32_t BillboardAsset_get_vertexCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<BillboardAsset>(self).GetVertexCount());
}
int32_t BillboardAsset_get_indexCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<BillboardAsset>(self).GetIndexCount());
}
// The cast resolves the asset's stored reference to a native pointer, and the managed wrapper is
// then looked up for that object.
MonoObject* BillboardAsset_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(
        static_cast<Zelva::Material*>(ScriptingSelf<BillboardAsset>(self).GetMaterial()));
}
// The reference is stored by instance ID, so no native Material is needed here. A null argument
// becomes ID 0, the empty reference, and so clears the material.
void BillboardAsset_set_material(MonoObject* self, MonoObject* material)
{
    ScriptingSelf<BillboardAsset>(self).SetMaterial(PPtr<Zelva::Material>::FromInstanceID(
        material != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(material) : 0));
}
// The mesh is checked before any work, so a raise leaves nothing allocated.
void BillboardAsset_MakeRenderMesh(MonoObject* self, MonoObject* meshWrapper, float a, float b, float c)
{
    // Both wrappers are resolved before GetRenderData and the vectors below, because a raise may
    // leave this function without running their destructors.
    const BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    Mesh& mesh = ScriptingSelf<Mesh>(meshWrapper);
    BillboardRenderData data;
    asset.GetRenderData(data);
    const size_t count = data.vertexCount;
    // Positions and colours are all zero: the outline travels in UV set 0 instead, so the mesh has
    // no extent of its own. The temporary vector lives until the end of this statement, so its
    // pointer is good for this call alone.
    mesh.SetVertices(std::vector<Vector3f>(count, Vector3f(0.0f, 0.0f, 0.0f)).data(), count);
    mesh.SetColors(std::vector<ColorRGBA32>(count, ColorRGBA32(0, 0, 0, 0)).data(), count);
    mesh.SetUv(0, data.vertices, count);
    // Every vertex gets the same four floats in UV set 1, with the last one fixed at 0. For a = 1,
    // b = 2, c = 3 and two vertices, uv1 is 1, 2, 3, 0, 1, 2, 3, 0.
    const float parameters[4] = {a, b, c, 0.0f};
    std::vector<float> uv1(count * 4);
    for (size_t i = 0; i < count; ++i)
        for (size_t k = 0; k < 4; ++k)
            uv1[i * 4 + k] = parameters[k];
    mesh.SetUv(1, uv1.data(), 4, count);
    mesh.SetIndices(data.indices, data.indexCount, 0, kPrimitiveTriangles);
}
// Unlike the render mesh, this one has real positions and can be seen from both sides. Each
// outline point is stored twice, because the two sides need opposite normals and a vertex holds
// only one.
void BillboardAsset_MakePreviewMesh(MonoObject* self, MonoObject* meshWrapper)
{
    const BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    Mesh& mesh = ScriptingSelf<Mesh>(meshWrapper);
    BillboardRenderData data;
    asset.GetRenderData(data);
    const size_t n = data.vertexCount, m = data.indexCount;
    // The front faces use the first vertex set, the back faces the second with reversed winding.
    std::vector<Vector3f> positions(2 * n), normals(2 * n);
    for (size_t i = 0; i < n; ++i)
    {
        // Outline points are fractions of the billboard's size: x is centred on the origin and y
        // rises from the bottom. With width 4, height 6 and bottom -1, the point (1, 0.5) lands at
        // (2, 2, 0).
        const Vector2f& point = data.vertices[i];
        positions[i] = positions[n + i] =
            Vector3f((point.x - 0.5f) * data.width, point.y * data.height + data.bottom, 0.0f);
        normals[i] = Vector3f(0.0f, 0.0f, 1.0f);
        normals[n + i] = Vector3f(0.0f, 0.0f, -1.0f);
    }
    // The front triangles fill the first m entries and the back ones the next m. If m is no
    // multiple of 3, the entries left over in each half keep the value 0.
    std::vector<uint16_t> indices(2 * m, 0);
    // The test is written as t + 3 <= m because m - 3 would wrap around in unsigned arithmetic for
    // m below 3.
    for (size_t t = 0; t + 3 <= m; t += 3)
    {
        const uint16_t i0 = data.indices[t], i1 = data.indices[t + 1], i2 = data.indices[t + 2];
        indices[t] = i0;
        indices[t + 1] = i1;
        indices[t + 2] = i2;
        // Adding n moves an index to the second vertex set. With n = 4, the triangle 0, 1, 2 gets
        // the back face 6, 5, 4. Indices have 16 bits, so n plus the index must stay within 65535.
        indices[m + t] = static_cast<uint16_t>(n + i2);
        indices[m + t + 1] = static_cast<uint16_t>(n + i1);
        indices[m + t + 2] = static_cast<uint16_t>(n + i0);
    }
    mesh.SetVertices(positions.data(), positions.size());
    mesh.SetNormals(normals.data(), normals.size());
    mesh.SetIndices(indices.data(), indices.size(), 0, kPrimitiveTriangles);
}
// The asset and the camera are resolved first, then the block. The values are computed by the
// batch manager from the camera's matrix and written into the caller's block; the asset is passed
// on by its instance ID.
void BillboardAsset_MakeMaterialProperties(MonoObject* self, MonoObject* properties, MonoObject* camera)
{
    const BillboardAsset& asset = ScriptingSelf<BillboardAsset>(self);
    const Camera& view = ScriptingSelf<Camera>(camera);
    // The managed block holds its native record in "m_Ptr".
    MaterialPropertyBlock* block =
        properties != nullptr ? static_cast<MaterialPropertyBlock*>(GetNativePointerOfManaged(properties))
                              : nullptr;
    // This catches a null argument as well as a managed block without a native record. The
    // dereference below relies on the raise not returning.
    if (block == nullptr)
        Scripting::RaiseNullException("GetRef");
    BillboardBatchManager::MakeMaterialProperties(*block, view.GetCameraToWorldMatrix(),
                                                  asset.GetInstanceID());
}

MonoObject* BillboardRenderer_get_billboard(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(
        static_cast<BillboardAsset*>(ScriptingSelf<BillboardRenderer>(self).GetBillboard()));
}
// As with the material, null is stored as ID 0 and takes the billboard off the renderer.
void BillboardRenderer_set_billboard(MonoObject* self, MonoObject* billboard)
{
    ScriptingSelf<BillboardRenderer>(self).SetBillboard(PPtr<BillboardAsset>::FromInstanceID(
        billboard != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(billboard) : 0));
}

// The prefix is joined to the name by the compiler's merging of adjacent string literals, so the
// argument must be a literal: "get_width" gives "ZelvaEngine.BillboardAsset::get_width".
#define BILLBOARD_ASSET(name) "ZelvaEngine.BillboardAsset::" name
#define BILLBOARD_RENDERER(name) "ZelvaEngine.BillboardRenderer::" name
// Each row pairs the full managed name with the function that serves it. A new internal call needs
// its function above and a row here; without the row it is not in the table.
#define BILLBOARD_BINDINGS(X)                                                                                \
    X(BILLBOARD_ASSET("get_width"), BillboardAsset_get_width)                                                \
    X(BILLBOARD_ASSET("set_width"), BillboardAsset_set_width)                                                \
    X(BILLBOARD_ASSET("get_height"), BillboardAsset_get_height)                                              \
    X(BILLBOARD_ASSET("set_height"), BillboardAsset_set_height)                                              \
    X(BILLBOARD_ASSET("get_bottom"), BillboardAsset_get_bottom)                                              \
    X(BILLBOARD_ASSET("set_bottom"), BillboardAsset_set_bottom)                                              \
    X(BILLBOARD_ASSET("get_imageCount"), BillboardAsset_get_imageCount)                                      \
    X(BILLBOARD_ASSET("get_vertexCount"), BillboardAsset_get_vertexCount)                                    \
    X(BILLBOARD_ASSET("get_indexCount"), BillboardAsset_get_indexCount)                                      \
    X(BILLBOARD_ASSET("get_material"), BillboardAsset_get_material)                                          \
    X(BILLBOARD_ASSET("set_material"), BillboardAsset_set_material)                                          \
    X(BILLBOARD_ASSET("MakeRenderMesh"), BillboardAsset_MakeRenderMesh)                                      \
    X(BILLBOARD_ASSET("MakeMaterialProperties"), BillboardAsset_MakeMaterialProperties)                      \
    X(BILLBOARD_ASSET("MakePreviewMesh"), BillboardAsset_MakePreviewMesh)                                    \
    X(BILLBOARD_RENDERER("get_billboard"), BillboardRenderer_get_billboard)                                  \
    X(BILLBOARD_RENDERER("set_billboard"), BillboardRenderer_set_billboard)

ZELVA_DEFINE_BINDING_TABLE(kBillboardBindings, BILLBOARD_BINDINGS)
} // namespace

// The table sits in the unnamed namespace and cannot be named from other source files, so they
// reach it through this getter. The adder below registers the getter's address under
// kCoreTableBillboard.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetBillboardBindingTable, kBillboardBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddBillboardBindingTables,
                                 {kCoreTableBillboard, 0, &GetBillboardBindingTable})
