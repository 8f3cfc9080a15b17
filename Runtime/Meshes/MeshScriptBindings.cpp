// Internal calls of ZelvaEngine.Mesh, CombineInstance and StaticBatchingUtility: script-made
// meshes, their vertex channels as managed arrays and lists, bounds, skin data, blend-shape
// names, indices and sub-meshes, and mesh combining. Channel data is only reachable while
// the mesh is readable; otherwise the binding logs which access was refused and does nothing.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshCombiner.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// The class is picked by pointer to member, so a caller names its element type as
// `&CommonScriptingClasses::vector3` and the lookup happens at call time. If the common class
// table is not there, the answer is null rather than a read through a null pointer.
MonoClass* MeshCommonClass(MonoClass* CommonScriptingClasses::*member)
{
    // Fetched anew on each call and not kept in a static, so a table that appears later, or is
    // replaced, is picked up.
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    return common != nullptr ? common->*member : nullptr;
}

// A new managed array of `count` elements of `size` bytes, filled from `data` when given.
MonoArray* NewMeshArray(MonoClass* CommonScriptingClasses::*member, size_t size, size_t count,
                        const void* data = nullptr)
{
    // The element size travels separately from the class, so `size` has to be the managed
    // element's size in bytes; both numbers are narrowed to 32 bits here.
    MonoArray* array = scripting_array_new(MeshCommonClass(member), static_cast<uint32_t>(size),
                                           static_cast<uint32_t>(count));
    // A raw byte copy: three tangents of 16 bytes each move 48 bytes in one go. It suits only
    // element types that hold no managed references and whose native layout equals the managed
    // one. The count test keeps an empty array from being asked for its first element.
    if (array != nullptr && data != nullptr && count > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, static_cast<int>(size)), data, size * count);
    // May be null if the allocation gave nothing; callers hand the result straight back to the
    // script.
    return array;
}

// The element storage and length of a managed array; a null array is an empty one.
template <class T> struct MeshArrayData
{
    // Borrowed pointer into the managed array's own storage. The struct neither copies nor keeps
    // the array alive, so the setters use it within the same call and do not store it.
    const T* data = nullptr;
    // Number of managed elements. With the pointer null this is 0, so a setter given no data
    // receives the pair (null, 0).
    size_t count = 0;
};
// The managed element type is not checked against T. The caller vouches that T has the layout of
// what the script passed, which the managed method signature decides.
template <class T> MeshArrayData<T> ReadMeshArray(MonoArray* array)
{
    // Starts as null and 0, which is already the answer for a null array, so the early return
    // needs no further work.
    MeshArrayData<T> result;
    if (array == nullptr)
        return result;
    result.count = scripting_array_length(array);
    // A zero-length array leaves the pointer null, the same result as a null array; the two cannot
    // be told apart afterwards.
    if (result.count > 0)
        result.data = reinterpret_cast<const T*>(scripting_array_element_ptr(array, 0, sizeof(T)));
    return result;
}
// The first `_size` elements of a managed List<T>'s items array; a null list, or one whose
// size claims more than its array holds, gives no data.
template <class T> MeshArrayData<T> ReadMeshList(MonoObject* list)
{
    // Every rejected case below returns this untouched value, so a caller sees either a complete
    // view of the list or (null, 0), not a count without data.
    MeshArrayData<T> result;
    if (list == nullptr)
        return result;
    MonoClass* listClass = scripting_object_get_class(list);
    // The fields are looked up by name on the list's own runtime class, because each List<T>
    // instantiation is a class of its own; one template thereby serves lists of vectors, colours
    // and indices. The names are private to the managed List implementation, and a class without
    // them yields no data.
    MonoClassField* items = scripting_class_get_field_from_name(listClass, "_items");
    MonoClassField* size = scripting_class_get_field_from_name(listClass, "_size");
    if (items == nullptr || size == nullptr)
        return result;
    // mono_field_get_value writes the raw field value into the given address, so these locals must
    // match the field types exactly: an object reference for `_items`, a 32-bit integer for
    // `_size`.
    MonoArray* array = nullptr;
    int32_t count = 0;
    gMonoFunctions.mono_field_get_value(list, items, &array);
    gMonoFunctions.mono_field_get_value(list, size, &count);
    // The items array is usually longer than the list because of spare capacity: `_size` 5 with an
    // array of 8 gives 5 elements, while `_size` 9 with an array of 8 gives none. The sign is
    // tested before the cast, since -1 would turn into 4294967295.
    if (array == nullptr || count <= 0 || static_cast<uint32_t>(count) > scripting_array_length(array))
        return result;
    result.count = static_cast<size_t>(count);
    // Taking element 0 makes the offset zero whatever sizeof(T) is. Mesh_SetUVInternal depends on
    // that when it views a list of vectors as floats.
    result.data = reinterpret_cast<const T*>(scripting_array_element_ptr(array, 0, sizeof(T)));
    return result;
}

// The native mesh of self when scripts may touch its data; logs `message` with the mesh's
// name and answers null otherwise.
Mesh* AccessibleSelf(MonoObject* self, const char* message)
{
    // Bindings that read or change vertex and index data go through here, so the access test and
    // the log message sit in one place. Callers must handle null, which means the refusal has
    // already been logged.
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (mesh.CanAccessFromScript())
        return &mesh;
    // `message` is a format string and needs exactly one %s, which takes the mesh name.
    ErrorString(Format(message, mesh.GetName()).c_str());
    return nullptr;
}

// Shared path of the per-vertex getters. `present` is computed by the caller and so is evaluated
// before the access test in here; the channel query must therefore cope with a mesh that turns out
// to be inaccessible. Refused access, a missing channel, a mesh without vertices and a failed
// extraction all end in a zero-length array of the right type.
template <class T>
MonoArray* ExtractedArray(MonoObject* self, const char* message, MonoClass* CommonScriptingClasses::*member,
                          bool present, bool (Mesh::*extract)(T*) const)
{
    Mesh* mesh = AccessibleSelf(self, message);
    // AccessibleSelf runs first even when the channel is missing, so a refused access is logged in
    // either case.
    if (mesh == nullptr || !present)
        return NewMeshArray(member, sizeof(T), 0);
    // One element per vertex, since the extract function gets only a pointer and no length. The
    // values pass through this temporary before they are copied into the managed array.
    std::vector<T> values(mesh->GetVertexCount());
    // The emptiness test must come first: for a mesh with no vertices data() may be null, and the
    // extract function is then not called.
    if (values.empty() || !(mesh->*extract)(values.data()))
        return NewMeshArray(member, sizeof(T), 0);
    return NewMeshArray(member, sizeof(T), values.size(), values.data());
}
// Uses the pointer-returning lookup with a null test, unlike the reference from ScriptingSelf,
// because it runs as an argument before AccessibleSelf has looked at the mesh.
bool HasMeshChannel(MonoObject* self, int channel)
{
    Mesh* mesh = ScriptingObjectOf<Mesh>(self);
    return mesh != nullptr && mesh->HasChannel(channel);
}

// Same steps as ExtractedArray, but the extract call also needs the set number and a component
// count, so it cannot go through that template's member pointer. `set` counts from 0 and is added
// to the first texture coordinate channel, which relies on those channels being numbered
// consecutively.
MonoArray* UvArray(MonoObject* self, int set, const char* message)
{
    Mesh* mesh = AccessibleSelf(self, message);
    if (mesh == nullptr || !mesh->HasChannel(kShaderChannelTexCoord0 + set))
        return NewMeshArray(&CommonScriptingClasses::vector2, sizeof(Vector2f), 0);
    std::vector<Vector2f> values(mesh->GetVertexCount());
    // The values are filled as a flat run of floats, two per vertex: vertex 3 lands in floats 6
    // and 7. This needs Vector2f to be two packed floats, and the empty test must precede
    // `values[0]`. Two components are asked for whatever dimension the set was given.
    if (values.empty() || !mesh->ExtractUvArray(set, &values[0].x, 2))
        return NewMeshArray(&CommonScriptingClasses::vector2, sizeof(Vector2f), 0);
    return NewMeshArray(&CommonScriptingClasses::vector2, sizeof(Vector2f), values.size(), values.data());
}
// The counterpart for writing. A null or empty array is not filtered out but reaches SetUv as
// (null, 0), so the engine decides what that does to the set.
void SetUvArray(MonoObject* self, int set, MonoArray* array, const char* message)
{
    if (Mesh* mesh = AccessibleSelf(self, message))
    {
        const MeshArrayData<Vector2f> uvs = ReadMeshArray<Vector2f>(array);
        mesh->SetUv(set, uvs.data, uvs.count);
    }
}

// The unsigned indices are copied bit for bit into a managed int array, so any index below
// 2147483648 reads the same on both sides. An empty vector, as left by a refused access, becomes a
// zero-length array rather than null.
MonoArray* IndexArray(const std::vector<uint32_t>& values)
{
    return NewMeshArray(&CommonScriptingClasses::int32, sizeof(int32_t), values.size(), values.data());
}

// Format strings for AccessibleSelf, shared by the getter, array setter and list setter of a
// channel. Each must keep its single %s for the mesh name.
const char* const kVertices = "Not allowed to access vertices on mesh '%s'";
const char* const kNormals = "Not allowed to access normals on mesh '%s'";
const char* const kTangents = "Not allowed to access tangents on mesh '%s'";
const char* const kColors = "Not allowed to access colors on mesh '%s'";
const char* const kTriangles = "Not allowed to access triangles on mesh '%s'";
// Separate from kTriangles because the message names the method the script called, while
// kTriangles serves the property.
const char* const kSetTriangles = "Not allowed to call SetTriangles() on mesh '%s'";

// Gives a managed Mesh under construction its native object. The order matters: produce, reset to
// defaults, connect the wrapper, then awake, so that AwakeFromLoad sees a mesh that has its
// default state and its wrapper.
void Mesh_Internal_Create(MonoObject* self)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // On failure the wrapper is left without a native mesh, and neither connected nor awakened.
    if (mesh == nullptr)
        return;
    mesh->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, mesh);
    // The mode marks the mesh as created by code, not read from a file.
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
// Makes no access test at this level, unlike the channel setters. Managed booleans arrive as
// integers, hence the comparison with 0 here and in the other bindings that take one.
void Mesh_Clear(MonoObject* self, ManagedBool keepVertexLayout)
{
    ScriptingSelf<Mesh>(self).Clear(keepVertexLayout != 0);
}
// Reports the mesh's readable flag alone. The bindings here do not gate on this value but on the
// one canAccess reports.
ManagedBool Mesh_get_isReadable(MonoObject* self)
{
    return ScriptingSelf<Mesh>(self).GetIsReadable() ? 1 : 0;
}
// The same test AccessibleSelf makes, without the log message, so a script can ask beforehand
// whether the channel properties would be refused.
ManagedBool Mesh_get_canAccess(MonoObject* self)
{
    return ScriptingSelf<Mesh>(self).CanAccessFromScript() ? 1 : 0;
}

// Hands the script a fresh copy on every call; changing elements of the returned array does not
// touch the mesh until the array is assigned back.
MonoArray* Mesh_get_vertices(MonoObject* self)
{
    return ExtractedArray<Vector3f>(self, kVertices, &CommonScriptingClasses::vector3,
                                    HasMeshChannel(self, kShaderChannelVertex), &Mesh::ExtractVertexArray);
}
// Passes the managed storage directly to the mesh without a temporary. Assigning null arrives as
// (null, 0), the same as an empty array.
void Mesh_set_vertices(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kVertices))
    {
        const MeshArrayData<Vector3f> values = ReadMeshArray<Vector3f>(array);
        mesh->SetVertices(values.data, values.count);
    }
}
// List form of the setter: only the elements in use are passed, not the list's spare capacity, so
// a script can reuse one large list for meshes of varying size.
void Mesh_SetVerticesInternal(MonoObject* self, MonoObject* list)
{
    if (Mesh* mesh = AccessibleSelf(self, kVertices))
    {
        const MeshArrayData<Vector3f> values = ReadMeshList<Vector3f>(list);
        mesh->SetVertices(values.data, values.count);
    }
}
MonoArray* Mesh_get_normals(MonoObject* self)
{
    return ExtractedArray<Vector3f>(self, kNormals, &CommonScriptingClasses::vector3,
                                    HasMeshChannel(self, kShaderChannelNormal), &Mesh::ExtractNormalArray);
}
void Mesh_set_normals(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kNormals))
    {
        const MeshArrayData<Vector3f> values = ReadMeshArray<Vector3f>(array);
        mesh->SetNormals(values.data, values.count);
    }
}
// A list that ReadMeshList rejects is not skipped here; it reaches SetNormals as (null, 0),
// exactly like an empty list. The other list setters behave the same way.
void Mesh_SetNormalsInternal(MonoObject* self, MonoObject* list)
{
    if (Mesh* mesh = AccessibleSelf(self, kNormals))
    {
        const MeshArrayData<Vector3f> values = ReadMeshList<Vector3f>(list);
        mesh->SetNormals(values.data, values.count);
    }
}
// Tangents have four components, so the element type and the managed class switch to the
// four-float vector together; the two must always name the same layout.
MonoArray* Mesh_get_tangents(MonoObject* self)
{
    return ExtractedArray<Vector4f>(self, kTangents, &CommonScriptingClasses::vector4,
                                    HasMeshChannel(self, kShaderChannelTangent), &Mesh::ExtractTangentArray);
}
void Mesh_set_tangents(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kTangents))
    {
        const MeshArrayData<Vector4f> values = ReadMeshArray<Vector4f>(array);
        mesh->SetTangents(values.data, values.count);
    }
}
void Mesh_SetTangentsInternal(MonoObject* self, MonoObject* list)
{
    if (Mesh* mesh = AccessibleSelf(self, kTangents))
    {
        const MeshArrayData<Vector4f> values = ReadMeshList<Vector4f>(list);
        mesh->SetTangents(values.data, values.count);
    }
}
// Script names count from one and the engine's sets from zero: uv is set 0, uv2 is set 1, uv3 is
// set 2 and uv4 is set 3. The message repeats the script's name, so name and number have to be
// changed together.
MonoArray* Mesh_get_uv(MonoObject* self)
{
    return UvArray(self, 0, "Not allowed to access uv on mesh '%s'");
}
void Mesh_set_uv(MonoObject* self, MonoArray* array)
{
    SetUvArray(self, 0, array, "Not allowed to access uv on mesh '%s'");
}
MonoArray* Mesh_get_uv2(MonoObject* self)
{
    return UvArray(self, 1, "Not allowed to access uv2 on mesh '%s'");
}
void Mesh_set_uv2(MonoObject* self, MonoArray* array)
{
    SetUvArray(self, 1, array, "Not allowed to access uv2 on mesh '%s'");
}
MonoArray* Mesh_get_uv3(MonoObject* self)
{
    return UvArray(self, 2, "Not allowed to access uv3 on mesh '%s'");
}
void Mesh_set_uv3(MonoObject* self, MonoArray* array)
{
    SetUvArray(self, 2, array, "Not allowed to access uv3 on mesh '%s'");
}
MonoArray* Mesh_get_uv4(MonoObject* self)
{
    return UvArray(self, 3, "Not allowed to access uv4 on mesh '%s'");
}
void Mesh_set_uv4(MonoObject* self, MonoArray* array)
{
    SetUvArray(self, 3, array, "Not allowed to access uv4 on mesh '%s'");
}
// Each list element is `dimension` floats; the engine ignores sets outside 0-3 and
// dimensions outside 1-4.
void Mesh_SetUVInternal(MonoObject* self, MonoObject* list, int32_t set, int32_t dimension)
{
    Mesh* mesh = AccessibleSelf(self, "Not allowed to access uvs on mesh '%s'");
    if (mesh == nullptr)
        return;
    // The list is viewed as floats only to get an untyped pointer; the count stays in list
    // elements. For a list of 10 three-component vectors the call passes dimension 3 and count 10,
    // which stands for 30 floats.
    const MeshArrayData<float> values = ReadMeshList<float>(list);
    mesh->SetUv(set, values.data, dimension, values.count);
}
// The box is written through a pointer that the managed side supplies, not returned by value.
// Bounds are not vertex data, so no access test is made here.
void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = ScriptingSelf<Mesh>(self).GetLocalAABB();
}
void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* bounds)
{
    // Stores the script's box as it is given; nothing here compares it with the vertices.
    // Mesh_RecalculateBounds is the binding that asks the mesh to work its bounds out.
    ScriptingSelf<Mesh>(self).SetBounds(*bounds);
}
// The explicit template argument also picks the overload of ExtractColorArray: with ColorRGBAf it
// is the float version, with ColorRGBA32 in Mesh_get_colors32 the packed one. Both getters test
// the same colour channel.
MonoArray* Mesh_get_colors(MonoObject* self)
{
    return ExtractedArray<ColorRGBAf>(self, kColors, &CommonScriptingClasses::color,
                                      HasMeshChannel(self, kShaderChannelColor), &Mesh::ExtractColorArray);
}
// The element type read from the array selects the SetColors overload, so this and
// Mesh_set_colors32 differ only in the type given to ReadMeshArray.
void Mesh_set_colors(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kColors))
    {
        const MeshArrayData<ColorRGBAf> values = ReadMeshArray<ColorRGBAf>(array);
        mesh->SetColors(values.data, values.count);
    }
}
void Mesh_SetColorsInternal(MonoObject* self, MonoObject* list)
{
    if (Mesh* mesh = AccessibleSelf(self, kColors))
    {
        const MeshArrayData<ColorRGBAf> values = ReadMeshList<ColorRGBAf>(list);
        mesh->SetColors(values.data, values.count);
    }
}
MonoArray* Mesh_get_colors32(MonoObject* self)
{
    return ExtractedArray<ColorRGBA32>(self, kColors, &CommonScriptingClasses::color32,
                                       HasMeshChannel(self, kShaderChannelColor), &Mesh::ExtractColorArray);
}
void Mesh_set_colors32(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kColors))
    {
        const MeshArrayData<ColorRGBA32> values = ReadMeshArray<ColorRGBA32>(array);
        mesh->SetColors(values.data, values.count);
    }
}
void Mesh_SetColors32Internal(MonoObject* self, MonoObject* list)
{
    if (Mesh* mesh = AccessibleSelf(self, kColors))
    {
        const MeshArrayData<ColorRGBA32> values = ReadMeshList<ColorRGBA32>(list);
        mesh->SetColors(values.data, values.count);
    }
}
// Gated like the channel properties, with a message that names the method instead of a channel.
void Mesh_RecalculateBounds(MonoObject* self)
{
    if (Mesh* mesh = AccessibleSelf(self, "Not allowed to call RecalculateBounds() on mesh '%s'"))
        mesh->RecalculateBounds();
}
void Mesh_RecalculateNormals(MonoObject* self)
{
    if (Mesh* mesh = AccessibleSelf(self, "Not allowed to call RecalculateNormals() on mesh '%s'"))
        mesh->RecalculateNormals();
}

// Indices and sub-meshes
MonoArray* Mesh_get_triangles(MonoObject* self)
{
    // Stays empty when access is refused, so the script still gets an array, of length zero. The
    // overload without a sub-mesh number asks for the triangles of the mesh as a whole.
    std::vector<uint32_t> indices;
    if (Mesh* mesh = AccessibleSelf(self, kTriangles))
        mesh->GetTriangles(indices);
    return IndexArray(indices);
}
// Replaces the mesh's whole triangle list, whereas Mesh_SetTriangles changes one chosen sub-mesh
// and leaves the count alone.
void Mesh_set_triangles(MonoObject* self, MonoArray* array)
{
    if (Mesh* mesh = AccessibleSelf(self, kTriangles))
    {
        // Managed ints are viewed as unsigned without conversion, so a script's -1 arrives as
        // 4294967295.
        const MeshArrayData<uint32_t> indices = ReadMeshArray<uint32_t>(array);
        // The count is set before the indices so that sub-mesh 0 exists when SetIndices addresses
        // it, and so that a mesh that had three sub-meshes ends with just the one given here.
        mesh->SetSubMeshCount(1, true);
        mesh->SetIndices(indices.data, indices.count, 0, kPrimitiveTriangles);
    }
}
MonoArray* Mesh_GetTriangles(MonoObject* self, int32_t subMesh)
{
    std::vector<uint32_t> indices;
    if (Mesh* mesh = AccessibleSelf(self, "Not allowed to call GetTriangles() on mesh '%s'"))
        mesh->GetTriangles(indices, static_cast<uint32_t>(subMesh));
    return IndexArray(indices);
}
// The sub-mesh must already be wanted by the script through subMeshCount; this binding does not
// raise the count before it hands over the indices.
void Mesh_SetTriangles(MonoObject* self, MonoArray* array, int32_t subMesh)
{
    if (Mesh* mesh = AccessibleSelf(self, kSetTriangles))
    {
        const MeshArrayData<uint32_t> indices = ReadMeshArray<uint32_t>(array);
        mesh->SetIndices(indices.data, indices.count, static_cast<uint32_t>(subMesh), kPrimitiveTriangles);
    }
}
void Mesh_SetTrianglesInternal(MonoObject* self, MonoObject* list, int32_t subMesh)
{
    if (Mesh* mesh = AccessibleSelf(self, kSetTriangles))
    {
        const MeshArrayData<uint32_t> indices = ReadMeshList<uint32_t>(list);
        mesh->SetIndices(indices.data, indices.count, static_cast<uint32_t>(subMesh), kPrimitiveTriangles);
    }
}
// Unlike Mesh_GetTriangles, this asks for the sub-mesh's indices as such, without naming
// triangles; Mesh_GetTopology tells the script how to group them.
MonoArray* Mesh_GetIndices(MonoObject* self, int32_t subMesh)
{
    std::vector<uint32_t> indices;
    if (Mesh* mesh = AccessibleSelf(self, "Not allowed to call GetIndices() on mesh '%s'"))
        mesh->GetIndices(indices, static_cast<uint32_t>(subMesh));
    return IndexArray(indices);
}
void Mesh_SetIndices(MonoObject* self, MonoArray* array, int32_t topology, int32_t subMesh)
{
    if (Mesh* mesh = AccessibleSelf(self, "Not allowed to call SetIndices() on mesh '%s'"))
    {
        const MeshArrayData<uint32_t> indices = ReadMeshArray<uint32_t>(array);
        // The script's topology number is cast straight to the engine's primitive type, and
        // Mesh_GetTopology casts it back, so the managed enumeration and GfxPrimitiveType must use
        // the same values.
        mesh->SetIndices(indices.data, indices.count, static_cast<uint32_t>(subMesh),
                         static_cast<GfxPrimitiveType>(topology));
    }
}
int32_t Mesh_GetTopology(MonoObject* self, int32_t subMesh)
{
    const Mesh& mesh = ScriptingSelf<Mesh>(self);
    // The unsigned cast makes one comparison cover both ends: with two sub-meshes, 2 fails, and -1
    // fails as 4294967295. The test has to stand before the GetSubMeshFast call below.
    if (static_cast<uint32_t>(subMesh) >= mesh.GetSubMeshCount())
    {
        ErrorString("Failed getting topology. Submesh index is out of bounds.");
        // The error path still returns a number, so a script cannot tell it from a sub-mesh whose
        // topology is 0 except by the logged message.
        return 0;
    }
    return static_cast<int32_t>(mesh.GetSubMeshFast(static_cast<uint32_t>(subMesh)).topology);
}
int32_t Mesh_get_vertexCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<Mesh>(self).GetVertexCount());
}
int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<Mesh>(self).GetSubMeshCount());
}
void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    // Checked while the value is still signed; converted to size_t first, -1 would become a huge
    // sub-mesh count.
    if (count < 0)
    {
        ErrorString("subMeshCount can't be set to negative value");
        return;
    }
    ScriptingSelf<Mesh>(self).SetSubMeshCount(static_cast<size_t>(count), true);
}

// The managed records that name meshes by instance ID.
struct ManagedCombineInstance
{
    // These records are read in place from managed arrays, so field order, types and sizes must
    // mirror the managed structures. Meshes appear as instance IDs because the records can then be
    // plain values without object references.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
// Two 4-byte integers plus a 64-byte matrix. The assertion catches a changed size, but not two
// fields of equal size swapped.
static_assert(sizeof(ManagedCombineInstance) == 72, "managed CombineInstance layout");
struct ManagedBatchVertexRecord
{
    int32_t meshInstanceID;
    // Not read by any code here, but it holds its place: without it additionalStreamsInstanceID
    // would move from offset 8 to 4 and everything after it would be misread.
    int32_t unused;
    int32_t additionalStreamsInstanceID;
    Matrix4x4f transform;
    // The two scale and offset vectors are used only when vertices are combined; the index record
    // has no counterpart for them.
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
// Three integers make 12 bytes, the matrix adds 64 and the two vectors 16 each, 108 in total. It
// works as a raw overlay only while no padding is inserted.
static_assert(sizeof(ManagedBatchVertexRecord) == 108, "managed static-batching vertex record layout");
struct ManagedBatchIndexRecord
{
    int32_t meshInstanceID;
    // Supplied by the script and passed on unchanged; nothing here computes it from the vertex
    // records.
    int32_t vertexOffset;
    // Also a placeholder: it keeps subMeshIndex at offset 12 and the matrix at offset 16.
    int32_t unused;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};
// Four 4-byte integers plus the 64-byte matrix.
static_assert(sizeof(ManagedBatchIndexRecord) == 80, "managed static-batching index record layout");

// Resolves an ID from a managed record through PPtr. The result is put into the combine instances
// without a null test, so the combiner receives whatever the lookup gave.
Mesh* MeshFromID(int32_t instanceID)
{
    return PPtr<Mesh>::FromInstanceID(instanceID);
}

// Combines into the calling mesh itself, so `self` is the destination and the records name the
// sources. A null or empty array still runs the combiner, with zero instances.
void Mesh_CombineMeshes(MonoObject* self, MonoArray* array, ManagedBool mergeSubMeshes,
                        ManagedBool useMatrices)
{
    const MeshArrayData<ManagedCombineInstance> records = ReadMeshArray<ManagedCombineInstance>(array);
    CombineInstances instances;
    // One instance per record, in the same order. Fields the loop does not write, such as
    // additionalStreams and vertexOffset, keep what resize_initialized put there, which is why the
    // initializing resize is needed.
    instances.resize_initialized(records.count);
    for (size_t i = 0; i < records.count; ++i)
    {
        instances[i].mesh = MeshFromID(records.data[i].meshInstanceID);
        instances[i].subMeshIndex = records.data[i].subMeshIndex;
        instances[i].transform = records.data[i].transform;
    }
    CombineMeshes(instances, ScriptingSelf<Mesh>(self), mergeSubMeshes != 0, useMatrices != 0);
}

// Copies directly from the mesh's skin array, without the temporary the channel getters need, so
// BoneInfluence must match the managed bone weight byte for byte. The length is the skin's own,
// zero for a mesh without skin data.
MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    const Mesh& mesh = ScriptingSelf<Mesh>(self);
    const dynamic_array<BoneInfluence, 16>& skin = mesh.GetSkin();
    return NewMeshArray(&CommonScriptingClasses::boneWeight, sizeof(BoneInfluence), skin.size(), skin.data());
}
// Null or empty input reaches SetBoneWeights as (null, 0); whether the count fits the vertices is
// not looked at here.
void Mesh_set_boneWeights(MonoObject* self, MonoArray* array)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    const MeshArrayData<BoneInfluence> weights = ReadMeshArray<BoneInfluence>(array);
    mesh.SetBoneWeights(weights.data, weights.count);
}
// Length follows the stored bind poses and has nothing to do with the vertex count.
MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    const dynamic_array<Matrix4x4f>& poses = ScriptingSelf<Mesh>(self).GetBindpose();
    return NewMeshArray(&CommonScriptingClasses::matrix4x4, sizeof(Matrix4x4f), poses.size(), poses.data());
}
void Mesh_set_bindposes(MonoObject* self, MonoArray* array)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    const MeshArrayData<Matrix4x4f> poses = ReadMeshArray<Matrix4x4f>(array);
    mesh.SetBindposes(poses.data, poses.count);
}
// Only a hint about use, so an inaccessible mesh is passed over silently; that is why this asks
// CanAccessFromScript directly and not AccessibleSelf, which would log.
void Mesh_MarkDynamic(MonoObject* self)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (mesh.CanAccessFromScript())
        mesh.MarkDynamic();
}
// Skipped without a message for an inaccessible mesh, as in Mesh_MarkDynamic. The flag lets the
// script give up later access to the data along with the upload.
void Mesh_UploadMeshData(MonoObject* self, ManagedBool markNoLongerReadable)
{
    Mesh& mesh = ScriptingSelf<Mesh>(self);
    if (mesh.CanAccessFromScript())
        mesh.UploadMeshData(markNoLongerReadable != 0);
}
int32_t Mesh_get_blendShapeCount(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<Mesh>(self).GetBlendShapeChannelCount());
}
MonoString* Mesh_GetBlendShapeName(MonoObject* self, int32_t index)
{
    // Negative numbers are refused while still signed, before the native mesh is looked up. The
    // code relies on RaiseArgumentException not returning: no return statement follows it.
    if (index < 0)
        Scripting::RaiseArgumentException("Blend shape data index out of range.");
    const Mesh& mesh = ScriptingSelf<Mesh>(self);
    // The upper bound is exclusive: with three channels index 2 passes and index 3 raises. Only
    // after both tests is the number used as a channel index.
    if (static_cast<size_t>(index) >= mesh.GetBlendShapeChannelCount())
        Scripting::RaiseArgumentException("Blend shape data index out of range.");
    return scripting_string_new(mesh.GetBlendShapeData().GetChannelName(index));
}
int32_t Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* name)
{
    // The converted text is kept in a local so that the character pointer passed on stays valid
    // for the whole search. The index found, or whatever FindChannelIndex reports for an unknown
    // name, goes back unchanged.
    const std::string text = scripting_cpp_string_for(name);
    return ScriptingSelf<Mesh>(self).GetBlendShapeData().FindChannelIndex(text.c_str());
}

// Takes an ID instead of a `self` object, because the managed combine record stores its mesh as a
// number. ID 0 stands for no mesh and is answered with null before any lookup.
MonoObject* CombineInstance_InternalGetMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return Scripting::ScriptingWrapperFor(MeshFromID(instanceID));
}
// First half of static batching: it builds the combined mesh's vertices and returns that mesh,
// which the script then passes to InternalCombineIndices for the second half. Sub-mesh and vertex
// offset are not filled in, as the vertex record does not carry them.
MonoObject* StaticBatchingUtility_InternalCombineVertices(MonoArray* array, MonoString* meshName)
{
    const MeshArrayData<ManagedBatchVertexRecord> records = ReadMeshArray<ManagedBatchVertexRecord>(array);
    CombineInstances instances;
    instances.resize_initialized(records.count);
    for (size_t i = 0; i < records.count; ++i)
    {
        instances[i].mesh = MeshFromID(records.data[i].meshInstanceID);
        // The optional second mesh with extra vertex streams is resolved just like the main one.
        instances[i].additionalStreams = MeshFromID(records.data[i].additionalStreamsInstanceID);
        instances[i].transform = records.data[i].transform;
        instances[i].lightmapScaleOffset = records.data[i].lightmapScaleOffset;
        instances[i].realtimeLightmapScaleOffset = records.data[i].realtimeLightmapScaleOffset;
    }
    Mesh* combined = StaticBatchingCombineVertices(instances, scripting_cpp_string_for(meshName));
    // A combiner that produced nothing gives the script null, so no wrapper is requested for a
    // missing mesh.
    return combined != nullptr ? Scripting::ScriptingWrapperFor(combined) : nullptr;
}
// Second half: adds indices to a mesh that must already exist, normally the one returned by
// InternalCombineVertices. Records here are per sub-mesh drawn from a source, so their number need
// not equal that of the vertex records.
void StaticBatchingUtility_InternalCombineIndices(MonoArray* array, MonoObject* combinedMesh)
{
    const MeshArrayData<ManagedBatchIndexRecord> records = ReadMeshArray<ManagedBatchIndexRecord>(array);
    // The target comes as an ordinary argument but is resolved in the same way as a `self` object.
    Mesh& combined = ScriptingSelf<Mesh>(combinedMesh);
    CombineInstances instances;
    instances.resize_initialized(records.count);
    for (size_t i = 0; i < records.count; ++i)
    {
        instances[i].mesh = MeshFromID(records.data[i].meshInstanceID);
        instances[i].vertexOffset = records.data[i].vertexOffset;
        instances[i].subMeshIndex = records.data[i].subMeshIndex;
        instances[i].transform = records.data[i].transform;
    }
    StaticBatchingCombineIndices(instances, combined);
}

// Relies on adjacent string literals being joined: MESH("Clear") becomes
// "ZelvaEngine.Mesh::Clear".
#define MESH(name) "ZelvaEngine.Mesh::" name
// The list pairs each managed method name with its native function and leaves it to the macro
// passed as X what to make of a pair. A new binding needs a function above and an entry here, and
// the name must equal the managed declaration exactly. Optimize is bound to a shared
// ScriptingConstant function, so it has no function of its own above.
#define MESH_BINDINGS(X)                                                                                     \
    X(MESH("Internal_Create"), Mesh_Internal_Create)                                                         \
    X(MESH("Clear"), Mesh_Clear)                                                                             \
    X(MESH("get_isReadable"), Mesh_get_isReadable)                                                           \
    X(MESH("get_canAccess"), Mesh_get_canAccess)                                                             \
    X(MESH("get_vertices"), Mesh_get_vertices)                                                               \
    X(MESH("set_vertices"), Mesh_set_vertices)                                                               \
    X(MESH("SetVerticesInternal"), Mesh_SetVerticesInternal)                                                 \
    X(MESH("get_normals"), Mesh_get_normals)                                                                 \
    X(MESH("set_normals"), Mesh_set_normals)                                                                 \
    X(MESH("SetNormalsInternal"), Mesh_SetNormalsInternal)                                                   \
    X(MESH("get_tangents"), Mesh_get_tangents)                                                               \
    X(MESH("set_tangents"), Mesh_set_tangents)                                                               \
    X(MESH("SetTangentsInternal"), Mesh_SetTangentsInternal)                                                 \
    X(MESH("get_uv"), Mesh_get_uv)                                                                           \
    X(MESH("set_uv"), Mesh_set_uv)                                                                           \
    X(MESH("get_uv2"), Mesh_get_uv2)                                                                         \
    X(MESH("set_uv2"), Mesh_set_uv2)                                                                         \
    X(MESH("get_uv3"), Mesh_get_uv3)                                                                         \
    X(MESH("set_uv3"), Mesh_set_uv3)                                                                         \
    X(MESH("get_uv4"), Mesh_get_uv4)                                                                         \
    X(MESH("set_uv4"), Mesh_set_uv4)                                                                         \
    X(MESH("SetUVInternal"), Mesh_SetUVInternal)                                                             \
    X(MESH("INTERNAL_get_bounds"), Mesh_INTERNAL_get_bounds)                                                 \
    X(MESH("INTERNAL_set_bounds"), Mesh_INTERNAL_set_bounds)                                                 \
    X(MESH("get_colors"), Mesh_get_colors)                                                                   \
    X(MESH("set_colors"), Mesh_set_colors)                                                                   \
    X(MESH("SetColorsInternal"), Mesh_SetColorsInternal)                                                     \
    X(MESH("get_colors32"), Mesh_get_colors32)                                                               \
    X(MESH("set_colors32"), Mesh_set_colors32)                                                               \
    X(MESH("SetColors32Internal"), Mesh_SetColors32Internal)                                                 \
    X(MESH("RecalculateBounds"), Mesh_RecalculateBounds)                                                     \
    X(MESH("RecalculateNormals"), Mesh_RecalculateNormals)                                                   \
    X(MESH("Optimize"), ScriptingConstant::Nothing)                                                          \
    X(MESH("get_triangles"), Mesh_get_triangles)                                                             \
    X(MESH("set_triangles"), Mesh_set_triangles)                                                             \
    X(MESH("GetTriangles"), Mesh_GetTriangles)                                                               \
    X(MESH("SetTriangles"), Mesh_SetTriangles)                                                               \
    X(MESH("SetTrianglesInternal"), Mesh_SetTrianglesInternal)                                               \
    X(MESH("GetIndices"), Mesh_GetIndices)                                                                   \
    X(MESH("SetIndices"), Mesh_SetIndices)                                                                   \
    X(MESH("GetTopology"), Mesh_GetTopology)                                                                 \
    X(MESH("get_vertexCount"), Mesh_get_vertexCount)                                                         \
    X(MESH("get_subMeshCount"), Mesh_get_subMeshCount)                                                       \
    X(MESH("set_subMeshCount"), Mesh_set_subMeshCount)                                                       \
    X(MESH("CombineMeshes"), Mesh_CombineMeshes)                                                             \
    X(MESH("get_boneWeights"), Mesh_get_boneWeights)                                                         \
    X(MESH("set_boneWeights"), Mesh_set_boneWeights)                                                         \
    X(MESH("get_bindposes"), Mesh_get_bindposes)                                                             \
    X(MESH("set_bindposes"), Mesh_set_bindposes)                                                             \
    X(MESH("MarkDynamic"), Mesh_MarkDynamic)                                                                 \
    X(MESH("UploadMeshData"), Mesh_UploadMeshData)                                                           \
    X(MESH("get_blendShapeCount"), Mesh_get_blendShapeCount)                                                 \
    X(MESH("GetBlendShapeName"), Mesh_GetBlendShapeName)                                                     \
    X(MESH("GetBlendShapeIndex"), Mesh_GetBlendShapeIndex)
// A list of one entry, kept in the same form so that the same table macro can expand it.
#define COMBINE_BINDINGS(X) X("ZelvaEngine.CombineInstance::InternalGetMesh", CombineInstance_InternalGetMesh)
// Class and method name are spelled out in full here, since MESH would put the wrong class in
// front.
#define STATIC_BATCHING_BINDINGS(X)                                                                          \
    X("ZelvaEngine.StaticBatchingUtility::InternalCombineVertices",                                          \
      StaticBatchingUtility_InternalCombineVertices)                                                         \
    X("ZelvaEngine.StaticBatchingUtility::InternalCombineIndices",                                           \
      StaticBatchingUtility_InternalCombineIndices)

// Each list is expanded into its own table, one per managed class. The tables are inside the
// unnamed namespace and so cannot be named from other source files.
ZELVA_DEFINE_BINDING_TABLE(kMeshBindings, MESH_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCombineInstanceBindings, COMBINE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kStaticBatchingBindings, STATIC_BATCHING_BINDINGS)
} // namespace

// The getters stand outside the unnamed namespace and lead to the tables inside it. The adder
// below takes the getters by address, each with a core table and a place in it, so a further table
// needs a list, a getter and an adder entry.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetMeshBindingTable, kMeshBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCombineInstanceBindingTable, kCombineInstanceBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetStaticBatchingUtilityBindingTable, kStaticBatchingBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddMeshBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceCombineInstance,
                                  &GetCombineInstanceBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceMesh, &GetMeshBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceStaticBatchingUtility,
                                  &GetStaticBatchingUtilityBindingTable})
