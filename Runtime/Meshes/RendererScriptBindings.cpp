// Internal calls of ZelvaEngine.Renderer, MeshRenderer, MeshFilter and SkinnedMeshRenderer:
// material slots (shared and per-renderer instances), shadow, probe, lightmap and sorting
// settings, property blocks, the filter's mesh and the skinned renderer's bones and weights.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Shaders/ShadersScriptBindings.h"

#include <cstdint>
#include <vector>

namespace
{
// A new managed array of `count` wrappers of class `classID`, element i the object that
// instance ID i resolves to (null when none).
template <class T> MonoArray* RendererWrapperArray(int classID, const dynamic_array<PPtr<T>>& references)
{
    // The length equals the number of references, so an empty reference keeps its place as a null
    // element and array index i still means slot i.
    const uint32_t count = static_cast<uint32_t>(references.size());
    MonoArray* array = scripting_array_new(scripting_class_for_class_id(classID), sizeof(MonoObject*), count);
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Only the instance ID is read from the reference here; the lookup from ID to wrapper is
        // left to the helper, and no native pointer is handled.
        const int32_t id = references[i].GetInstanceID();
        scripting_array_set_object(array, i, ScriptWrapperOfInstanceID(id));
    }
    return array;
}
// Takes the ID through ScriptLiveInstanceID, where the single-reference setters use
// GetInstanceIDFromScriptingWrapper. Renderer_set_materials is the one caller, so compare both
// helpers before swapping one for the other.
template <class T> PPtr<T> RendererLiveReference(MonoObject* wrapper)
{
    return PPtr<T>::FromInstanceID(ScriptLiveInstanceID(wrapper));
}

MonoObject* Renderer_get_staticBatchRootTransform(MonoObject* self)
{
    // The cast turns the returned batch root into a plain Transform pointer, the form from which
    // the wrapper is then found.
    return Scripting::ScriptingWrapperFor(
        static_cast<Transform*>(ScriptingSelf<Renderer>(self).GetStaticBatchRoot()));
}
void Renderer_set_staticBatchRootTransform(MonoObject* self, MonoObject* transform)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The root is handed over as an instance ID reference; no Transform pointer is resolved in
    // this call.
    renderer.SetStaticBatchRoot(
        PPtr<Transform>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(transform)));
}
int32_t Renderer_get_staticBatchIndex(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetStaticBatchIndex();
}
// Makes sure the slot exists before it writes the subset. With 2 material slots, index 4 grows the
// renderer to 5 slots and then sets the subset of slot 4; index 1 leaves the count at 2. Slots are
// never removed here.
void Renderer_SetSubsetIndex(MonoObject* self, int32_t index, int32_t subsetIndex)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // A negative index is dropped without an exception. It is tested only after self has been
    // resolved, so a bad self is still noticed.
    if (index < 0)
        return;
    if (renderer.GetMaterialCount() < index + 1)
        renderer.SetMaterialCount(index + 1);
    renderer.SetSubsetIndex(index, subsetIndex);
}
// Batch index 0 stands for no batch: 0 reads as false, and any other index, such as 3, as true.
ManagedBool Renderer_get_isPartOfStaticBatch(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetStaticBatchIndex() != 0 ? 1 : 0;
}
// Matrices, boxes and vectors are written through a pointer to the caller's storage instead of
// being returned; the INTERNAL_ accessors further down follow the same convention, and their
// setters read through a pointer too.
void Renderer_INTERNAL_get_worldToLocalMatrix(MonoObject* self, Matrix4x4f* out)
{
    *out = ScriptingSelf<Renderer>(self).GetWorldToLocalMatrix();
}
void Renderer_INTERNAL_get_localToWorldMatrix(MonoObject* self, Matrix4x4f* out)
{
    *out = ScriptingSelf<Renderer>(self).GetLocalToWorldMatrix();
}
// Booleans cross the boundary as ManagedBool: getters give exactly 1 or 0, while setters take any
// non-zero value as true.
ManagedBool Renderer_get_enabled(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetEnabled() ? 1 : 0;
}
void Renderer_set_enabled(MonoObject* self, ManagedBool enabled)
{
    ScriptingSelf<Renderer>(self).SetEnabled(enabled != 0);
}
int32_t Renderer_get_shadowCastingMode(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetShadowCastingMode();
}
void Renderer_set_shadowCastingMode(MonoObject* self, int32_t mode)
{
    // Only the low byte of the mode survives: 257 becomes 1 and -1 becomes 255. No exception is
    // raised for a number outside the enum.
    ScriptingSelf<Renderer>(self).SetShadowCastingMode(static_cast<ShadowCastingMode>(mode & 0xff));
}
// A two-state view of the shadow casting mode: every mode other than off reads as true.
ManagedBool Renderer_get_castShadows(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetShadowCastingMode() != kShadowCastingOff ? 1 : 0;
}
// True writes the plain on mode, so reading castShadows and writing the same value back loses any
// other mode that was set through shadowCastingMode.
void Renderer_set_castShadows(MonoObject* self, ManagedBool cast)
{
    ScriptingSelf<Renderer>(self).SetShadowCastingMode(cast != 0 ? kShadowCastingOn : kShadowCastingOff);
}
ManagedBool Renderer_get_receiveShadows(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetReceiveShadows() ? 1 : 0;
}
void Renderer_set_receiveShadows(MonoObject* self, ManagedBool receive)
{
    ScriptingSelf<Renderer>(self).SetReceiveShadows(receive != 0);
}
// Not a plain read: the renderer is asked to instantiate and assign the material of slot 0, so the
// getter can change the renderer. Renderer_get_sharedMaterial reads the slot without that effect.
MonoObject* Renderer_get_material(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(
        ScriptingSelf<Renderer>(self).GetAndAssignInstantiatedMaterial(0, false));
}
// One body for the instance and the shared slot 0: a single-slot renderer keeps one slot.
void Renderer_set_material(MonoObject* self, MonoObject* material)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The test also covers a renderer with no slots, which gains slot 0 before it is written. With
    // 3 slots the count is left alone and slots 1 and 2 keep their materials.
    if (renderer.GetMaterialCount() <= 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterial(
        PPtr<Material>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(material)), 0);
}
MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    const Renderer& renderer = ScriptingSelf<Renderer>(self);
    // A renderer without slots has no slot 0 to read, so the count is tested first and the script
    // gets null.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    // Goes from the stored reference straight to the wrapper, so no instance is made and the slot
    // is unchanged.
    return ScriptWrapperOfInstanceID(renderer.GetMaterial(0).GetInstanceID());
}
// The plural form of Renderer_get_material: each slot in turn gets its instantiated material, so
// one read of this property can change all the renderer's slots.
MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    const uint32_t count = static_cast<uint32_t>(renderer.GetMaterialCount());
    MonoArray* array = scripting_array_new(scripting_class_for_class_id(Zelva::Material::GetClassIDStatic()),
                                           sizeof(MonoObject*), count);
    // The null test sits in the loop condition so that, when no array could be created, no
    // material is instantiated either and the caller just gets null.
    for (uint32_t i = 0; array != nullptr && i < count; ++i)
        scripting_array_set_object(
            array, i,
            Scripting::ScriptingWrapperFor(renderer.GetAndAssignInstantiatedMaterial(int(i), false)));
    return array;
}
// Replaces the whole slot list and serves both the materials and the sharedMaterials setter, so
// neither of them makes instances here.
void Renderer_set_materials(MonoObject* self, MonoArray* materials)
{
    // A null array is an error, not a request to clear the slots; an empty array does that. The
    // length read below relies on the raise not returning.
    if (materials == nullptr)
        Scripting::RaiseNullException("material array is null");
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    const uint32_t count = scripting_array_length(materials);
    // The count is set before the slots are filled, so each index written below exists and surplus
    // slots go away: an array of 2 on a renderer with 5 slots leaves 2.
    renderer.SetMaterialCount(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
        renderer.SetMaterial(RendererLiveReference<Material>(scripting_array_get_object(materials, i)),
                             static_cast<int>(i));
}
// Reads the stored references as they are. Compare Renderer_get_materials, which instantiates on
// the way.
MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    return RendererWrapperArray(Zelva::Material::GetClassIDStatic(),
                                ScriptingSelf<Renderer>(self).GetMaterialArray());
}
// The world box of the game object's first renderer; an all-zero extent reads as empty.
AABB RendererScriptBounds(Renderer& renderer)
{
    // Both fallbacks end at the renderer itself: when it has no game object, and when the query
    // finds none. If a game object carries two renderers, scripts see the box of the one the query
    // returns, whichever of the two they ask.
    Renderer* first = renderer.GetGameObjectPtr() != nullptr
                          ? renderer.GetGameObjectPtr()->QueryComponent<Renderer>()
                          : &renderer;
    AABB box;
    (first != nullptr ? first : &renderer)->GetWorldAABB(box);
    // With no extent the centre is dropped as well, so the script gets a box at the origin and not
    // a point at the renderer's position. A flat box such as extent (2, 0, 2) is kept with its
    // centre.
    if (box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f)
        box = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return box;
}
// Uses the same helper as the reflection probe query below, so the box a script reads is the box
// the probes are chosen for.
void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    *out = RendererScriptBounds(ScriptingSelf<Renderer>(self));
}
// The renderer keeps a static and a dynamic lightmap entry. The plain accessors pass
// kStaticLightmap and the realtime ones kDynamicLightmap, so the two never overwrite each other's
// index.
int32_t Renderer_get_lightmapIndex(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetLightmapIndexInt(kStaticLightmap);
}
void Renderer_set_lightmapIndex(MonoObject* self, int32_t index)
{
    // The index comes first and the lightmap kind second; keep that order in the realtime setter
    // too.
    ScriptingSelf<Renderer>(self).SetLightmapIndexInt(index, kStaticLightmap);
}
int32_t Renderer_get_realtimeLightmapIndex(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetLightmapIndexInt(kDynamicLightmap);
}
void Renderer_set_realtimeLightmapIndex(MonoObject* self, int32_t index)
{
    ScriptingSelf<Renderer>(self).SetLightmapIndexInt(index, kDynamicLightmap);
}
// Scale and offset follow the same split as the index: this pair works on the static entry, the
// realtime pair on the dynamic one.
void Renderer_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = ScriptingSelf<Renderer>(self).GetLightmapST(kStaticLightmap);
}
void Renderer_INTERNAL_set_lightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    ScriptingSelf<Renderer>(self).SetLightmapST(*value, kStaticLightmap);
}
void Renderer_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    *out = ScriptingSelf<Renderer>(self).GetLightmapST(kDynamicLightmap);
}
void Renderer_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    ScriptingSelf<Renderer>(self).SetLightmapST(*value, kDynamicLightmap);
}
ManagedBool Renderer_get_isVisible(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).IsVisibleInScene() ? 1 : 0;
}
// True for the blend mode alone; any other light probe mode reads as false.
ManagedBool Renderer_get_useLightProbes(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetLightProbeMode() == kLightProbesBlend ? 1 : 0;
}
void Renderer_set_useLightProbes(MonoObject* self, ManagedBool use)
{
    // The setter hands over only a yes or no, and the renderer picks the mode that goes with it.
    ScriptingSelf<Renderer>(self).SetUseLightProbes(use != 0);
}
// The anchor goes in and out as an instance ID, so neither accessor touches the Transform itself.
MonoObject* Renderer_get_probeAnchor(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(ScriptingSelf<Renderer>(self).GetProbeAnchor().GetInstanceID());
}
void Renderer_set_probeAnchor(MonoObject* self, MonoObject* anchor)
{
    ScriptingSelf<Renderer>(self).SetProbeAnchor(
        PPtr<Transform>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(anchor)));
}
int32_t Renderer_get_reflectionProbeUsage(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetReflectionProbeUsage();
}
void Renderer_set_reflectionProbeUsage(MonoObject* self, int32_t usage)
{
    // The number is cast as it stands, with no mask and no range test, whereas the shadow casting
    // mode is cut to a byte first.
    ScriptingSelf<Renderer>(self).SetReflectionProbeUsage(static_cast<ReflectionProbeUsage>(usage));
}
// One call both sets and removes the override: when no native block is found for the argument, the
// renderer's current block is cleared. The block is looked up before self is resolved.
void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* block)
{
    const MaterialPropertyBlock* native = GetScriptPropertyBlock(block);
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    if (native == nullptr)
        renderer.ClearPropertyBlock();
    else
        renderer.SetPropertyBlock(*native);
}
void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* dest)
{
    // Data flows from the renderer into the script's block, hence the lookup for writing. A
    // missing destination raises an exception, whereas in Renderer_SetPropertyBlock a missing
    // block means clear.
    MaterialPropertyBlock* native = GetScriptPropertyBlockForWriting(dest);
    if (native == nullptr)
        Scripting::RaiseNullException("dest property block is null");
    ScriptingSelf<Renderer>(self).GetPropertyBlock(*native);
}
MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    return scripting_string_new(ScriptingSelf<Renderer>(self).GetSortingLayerName());
}
void Renderer_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    // The managed string is converted to a native one before self is resolved, and the renderer is
    // only given the native copy.
    const std::string text = scripting_cpp_string_for(name);
    ScriptingSelf<Renderer>(self).SetSortingLayerName(text);
}
int32_t Renderer_get_sortingLayerID(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetSortingLayerID();
}
void Renderer_set_sortingLayerID(MonoObject* self, int32_t id)
{
    ScriptingSelf<Renderer>(self).SetSortingLayerID(id);
}
int32_t Renderer_get_sortingOrder(MonoObject* self)
{
    return ScriptingSelf<Renderer>(self).GetSortingOrder();
}
void Renderer_set_sortingOrder(MonoObject* self, int32_t order)
{
    // The order is stored in 16 bits and wraps instead of clamping: 32767 stays, 40000 becomes
    // 40000 - 65536 = -25536, and 65541 becomes 5. The mask keeps the low 16 bits and the last
    // cast gives them back their sign, so -1 stays -1.
    ScriptingSelf<Renderer>(self).SetSortingOrder(static_cast<short>(static_cast<uint16_t>(order & 0xffff)));
}

// Exists on MeshRenderer alone, so self is resolved as that class; its two rows still sit in the
// renderer table below.
MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<MeshRenderer>(self).GetAdditionalVertexStreams());
}
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    // Passes a native Mesh pointer obtained from the wrapper, where the setters for shared
    // materials and the filter's shared mesh pass an instance ID reference.
    ScriptingSelf<MeshRenderer>(self).SetAdditionalVertexStreams(ScriptingObjectOf<Mesh>(mesh));
}

// Like Renderer_get_material, this asks for an instantiated object, so reading mesh can give the
// filter a mesh of its own. Use sharedMesh to read without that.
MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<MeshFilter>(self).GetInstantiatedMesh());
}
void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
{
    ScriptingSelf<MeshFilter>(self).SetInstantiatedMesh(ScriptingObjectOf<Mesh>(mesh));
}
// Turns the stored reference into a wrapper by its ID and asks for no instance.
MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    return ScriptWrapperOfInstanceID(ScriptingSelf<MeshFilter>(self).GetSharedMesh().GetInstanceID());
}
void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    // Stores a reference to the mesh itself, so other filters can refer to the same one.
    ScriptingSelf<MeshFilter>(self).SetSharedMesh(
        PPtr<Mesh>::FromInstanceID(Scripting::GetInstanceIDFromScriptingWrapper(mesh)));
}

// Element i is bone i of the native list, and a bone that no longer resolves stays in the array as
// null, so later bones keep their indices.
MonoArray* SkinnedMeshRenderer_get_bones(MonoObject* self)
{
    return RendererWrapperArray(Transform::GetClassIDStatic(),
                                ScriptingSelf<SkinnedMeshRenderer>(self).GetBones());
}
// Builds the complete list first and hands it over in a single call, so the renderer never sees a
// half-filled set of bones.
void SkinnedMeshRenderer_set_bones(MonoObject* self, MonoArray* bones)
{
    dynamic_array<PPtr<Transform>> references;
    // A null array counts as length 0 and gives the renderer an empty bone list, whereas
    // Renderer_set_materials raises an exception for null.
    const uint32_t count = bones != nullptr ? scripting_array_length(bones) : 0;
    // Sized up front because the loop assigns by index; the order of the managed array is kept.
    references.resize_initialized(count);
    for (uint32_t i = 0; i < count; ++i)
        references[i] = PPtr<Transform>::FromInstanceID(
            Scripting::GetInstanceIDFromScriptingWrapper(scripting_array_get_object(bones, i)));
    ScriptingSelf<SkinnedMeshRenderer>(self).SetBones(references);
}
MonoObject* SkinnedMeshRenderer_get_rootBone(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<SkinnedMeshRenderer>(self).GetRootBone());
}
void SkinnedMeshRenderer_set_rootBone(MonoObject* self, MonoObject* bone)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetRootBone(ScriptingObjectOf<Transform>(bone));
}
int32_t SkinnedMeshRenderer_get_quality(MonoObject* self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetQuality();
}
void SkinnedMeshRenderer_set_quality(MonoObject* self, int32_t quality)
{
    // The value goes through as a plain integer; no range is tested on the way in.
    ScriptingSelf<SkinnedMeshRenderer>(self).SetQuality(quality);
}
// Asks for the renderer's mesh directly. The skinned renderer has no second, instantiating mesh
// property as MeshFilter does.
MonoObject* SkinnedMeshRenderer_get_sharedMesh(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ScriptingSelf<SkinnedMeshRenderer>(self).GetMesh());
}
void SkinnedMeshRenderer_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetMesh(ScriptingObjectOf<Mesh>(mesh));
}
ManagedBool SkinnedMeshRenderer_get_updateWhenOffscreen(MonoObject* self)
{
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetUpdateWhenOffscreen() ? 1 : 0;
}
void SkinnedMeshRenderer_set_updateWhenOffscreen(MonoObject* self, ManagedBool update)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetUpdateWhenOffscreen(update != 0);
}
void SkinnedMeshRenderer_INTERNAL_get_localBounds(MonoObject* self, AABB* out)
{
    // Reading and writing the local bounds go to two different native methods,
    // GetSkinnedMeshLocalAABB and SetLocalAABB, so check both when changing how the box is kept.
    ScriptingSelf<SkinnedMeshRenderer>(self).GetSkinnedMeshLocalAABB(*out);
}
void SkinnedMeshRenderer_INTERNAL_set_localBounds(MonoObject* self, const AABB* box)
{
    ScriptingSelf<SkinnedMeshRenderer>(self).SetLocalAABB(*box);
}
// The target mesh is tested before self.
void SkinnedMeshRenderer_BakeMesh(MonoObject* self, MonoObject* mesh)
{
    // Resolved with ScriptingSelf, which yields a reference, because a target is required here;
    // the mesh setters use ScriptingObjectOf and pass on a pointer.
    Mesh& target = ScriptingSelf<Mesh>(mesh);
    ScriptingSelf<SkinnedMeshRenderer>(self).BakeMesh(target);
}
float SkinnedMeshRenderer_GetBlendShapeWeight(MonoObject* self, int32_t index)
{
    // The index becomes unsigned without a test, so -1 arrives as 4294967295. A range check is
    // left to the renderer, where a single upper bound covers negative indices as well.
    return ScriptingSelf<SkinnedMeshRenderer>(self).GetBlendShapeWeight(static_cast<uint32_t>(index));
}
void SkinnedMeshRenderer_SetBlendShapeWeight(MonoObject* self, int32_t index, float weight)
{
    // Same conversion as in the getter, so both methods treat an index alike.
    ScriptingSelf<SkinnedMeshRenderer>(self).SetBlendShapeWeight(static_cast<uint32_t>(index), weight);
}

// The managed ReflectionProbeBlendInfo: the probe's wrapper, then its weight.
struct ManagedProbeBlendInfo
{
    // List elements are written straight through this layout, so the order and types of the fields
    // must match the managed struct. With 8-byte pointers it takes 8 + 4 + 4 padding = 16 bytes,
    // with 4-byte pointers 8.
    MonoObject* probe;
    float weight;
};
// Fills the caller's List<ReflectionProbeBlendInfo> through its items, size and version.
void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    // The list is tested before self is resolved and before any probe is searched for.
    if (result == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    Renderer& renderer = ScriptingSelf<Renderer>(self);
    // The probes are gathered in a native vector first, because their number must be known before
    // the managed list can be asked for room.
    std::vector<ReflectionProbeBlendInfo> closest;
    GetClosestReflectionProbes(RendererScriptBounds(renderer), renderer.GetProbeAnchor(),
                               renderer.GetReflectionProbeUsage(), closest);
    MonoClass* elementClass = GetScriptApiCommonClass(&CommonScriptingClasses::reflectionProbeBlendInfo);
    // Stops before the list is touched when the managed element class is missing or its size
    // differs from the native struct, since the writes below would then land at wrong offsets.
    // Equal sizes don't prove equal field order: a swapped pair would also take 16 bytes with
    // 8-byte pointers.
    if (elementClass == nullptr || scripting_class_array_element_size(elementClass) !=
                                       static_cast<int32_t>(sizeof(ManagedProbeBlendInfo)))
        return;
    const uint32_t count = static_cast<uint32_t>(closest.size());
    // Requests the list's backing array with room for count elements. If there is none, the method
    // returns before the list's count is set.
    MonoArray* array = ScriptingListElementsFor(result, elementClass, sizeof(ManagedProbeBlendInfo), count);
    if (array == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // The elements are structs held inside the array, so each is reached by address, with the
        // struct size as the stride, and not through the object setter used for wrapper arrays.
        ManagedProbeBlendInfo* element = static_cast<ManagedProbeBlendInfo*>(
            scripting_array_element_ptr(array, i, sizeof(ManagedProbeBlendInfo)));
        // The reference goes in through the collector's write barrier.
        gMonoFunctions.mono_gc_wbarrier_generic_store(&element->probe,
                                                      Scripting::ScriptingWrapperFor(closest[i].probe));
        // A float holds no reference, so a plain store is enough.
        element->weight = closest[i].weight;
    }
    // Set last, so the new length covers only elements that have been filled. It also runs for
    // zero probes: a list that held 5 entries then ends up with length 0, and with 2 probes its
    // length is 2.
    ScriptingListSetCount(result, count);
}

// Joins two adjacent string literals, so name must be a literal: RENDERER("get_enabled") gives
// "ZelvaEngine.Renderer::get_enabled".
#define RENDERER(name) "ZelvaEngine.Renderer::" name
// Each row pairs the full managed name with the function that serves it. The name is only a
// string, so a misspelt one still compiles, while a wrong function name does not. A new call needs
// its function above and a row here, with a backslash on every row but the last.
// set_sharedMaterial and set_sharedMaterials reuse the functions of the instance setters.
#define RENDERER_BINDINGS(X)                                                                                 \
    X(RENDERER("get_staticBatchRootTransform"), Renderer_get_staticBatchRootTransform)                       \
    X(RENDERER("set_staticBatchRootTransform"), Renderer_set_staticBatchRootTransform)                       \
    X(RENDERER("get_staticBatchIndex"), Renderer_get_staticBatchIndex)                                       \
    X(RENDERER("SetSubsetIndex"), Renderer_SetSubsetIndex)                                                   \
    X(RENDERER("get_isPartOfStaticBatch"), Renderer_get_isPartOfStaticBatch)                                 \
    X(RENDERER("INTERNAL_get_worldToLocalMatrix"), Renderer_INTERNAL_get_worldToLocalMatrix)                 \
    X(RENDERER("INTERNAL_get_localToWorldMatrix"), Renderer_INTERNAL_get_localToWorldMatrix)                 \
    X(RENDERER("get_enabled"), Renderer_get_enabled)                                                         \
    X(RENDERER("set_enabled"), Renderer_set_enabled)                                                         \
    X(RENDERER("get_shadowCastingMode"), Renderer_get_shadowCastingMode)                                     \
    X(RENDERER("set_shadowCastingMode"), Renderer_set_shadowCastingMode)                                     \
    X(RENDERER("get_castShadows"), Renderer_get_castShadows)                                                 \
    X(RENDERER("set_castShadows"), Renderer_set_castShadows)                                                 \
    X(RENDERER("get_receiveShadows"), Renderer_get_receiveShadows)                                           \
    X(RENDERER("set_receiveShadows"), Renderer_set_receiveShadows)                                           \
    X(RENDERER("get_material"), Renderer_get_material)                                                       \
    X(RENDERER("set_material"), Renderer_set_material)                                                       \
    X(RENDERER("get_sharedMaterial"), Renderer_get_sharedMaterial)                                           \
    X(RENDERER("set_sharedMaterial"), Renderer_set_material)                                                 \
    X(RENDERER("get_materials"), Renderer_get_materials)                                                     \
    X(RENDERER("set_materials"), Renderer_set_materials)                                                     \
    X(RENDERER("get_sharedMaterials"), Renderer_get_sharedMaterials)                                         \
    X(RENDERER("set_sharedMaterials"), Renderer_set_materials)                                               \
    X(RENDERER("INTERNAL_get_bounds"), Renderer_INTERNAL_get_bounds)                                         \
    X(RENDERER("get_lightmapIndex"), Renderer_get_lightmapIndex)                                             \
    X(RENDERER("set_lightmapIndex"), Renderer_set_lightmapIndex)                                             \
    X(RENDERER("get_realtimeLightmapIndex"), Renderer_get_realtimeLightmapIndex)                             \
    X(RENDERER("set_realtimeLightmapIndex"), Renderer_set_realtimeLightmapIndex)                             \
    X(RENDERER("INTERNAL_get_lightmapScaleOffset"), Renderer_INTERNAL_get_lightmapScaleOffset)               \
    X(RENDERER("INTERNAL_set_lightmapScaleOffset"), Renderer_INTERNAL_set_lightmapScaleOffset)               \
    X(RENDERER("INTERNAL_get_realtimeLightmapScaleOffset"),                                                  \
      Renderer_INTERNAL_get_realtimeLightmapScaleOffset)                                                     \
    X(RENDERER("INTERNAL_set_realtimeLightmapScaleOffset"),                                                  \
      Renderer_INTERNAL_set_realtimeLightmapScaleOffset)                                                     \
    X(RENDERER("get_isVisible"), Renderer_get_isVisible)                                                     \
    X(RENDERER("get_useLightProbes"), Renderer_get_useLightProbes)                                           \
    X(RENDERER("set_useLightProbes"), Renderer_set_useLightProbes)                                           \
    X(RENDERER("get_probeAnchor"), Renderer_get_probeAnchor)                                                 \
    X(RENDERER("set_probeAnchor"), Renderer_set_probeAnchor)                                                 \
    X(RENDERER("get_reflectionProbeUsage"), Renderer_get_reflectionProbeUsage)                               \
    X(RENDERER("set_reflectionProbeUsage"), Renderer_set_reflectionProbeUsage)                               \
    X(RENDERER("SetPropertyBlock"), Renderer_SetPropertyBlock)                                               \
    X(RENDERER("GetPropertyBlock"), Renderer_GetPropertyBlock)                                               \
    X(RENDERER("get_sortingLayerName"), Renderer_get_sortingLayerName)                                       \
    X(RENDERER("set_sortingLayerName"), Renderer_set_sortingLayerName)                                       \
    X(RENDERER("get_sortingLayerID"), Renderer_get_sortingLayerID)                                           \
    X(RENDERER("set_sortingLayerID"), Renderer_set_sortingLayerID)                                           \
    X(RENDERER("get_sortingOrder"), Renderer_get_sortingOrder)                                               \
    X(RENDERER("set_sortingOrder"), Renderer_set_sortingOrder)                                               \
    X(RENDERER("GetClosestReflectionProbesInternal"), Renderer_GetClosestReflectionProbesInternal)           \
    X("ZelvaEngine.MeshRenderer::get_additionalVertexStreams", MeshRenderer_get_additionalVertexStreams)     \
    X("ZelvaEngine.MeshRenderer::set_additionalVertexStreams", MeshRenderer_set_additionalVertexStreams)
// Rows are written with their full names here, as the class has only four; the setters differ per
// property, unlike those for materials.
#define MESH_FILTER_BINDINGS(X)                                                                              \
    X("ZelvaEngine.MeshFilter::get_mesh", MeshFilter_get_mesh)                                               \
    X("ZelvaEngine.MeshFilter::set_mesh", MeshFilter_set_mesh)                                               \
    X("ZelvaEngine.MeshFilter::get_sharedMesh", MeshFilter_get_sharedMesh)                                   \
    X("ZelvaEngine.MeshFilter::set_sharedMesh", MeshFilter_set_sharedMesh)
// The same literal joining as RENDERER, with the skinned class as prefix.
#define SKINNED(name) "ZelvaEngine.SkinnedMeshRenderer::" name
// Holds only what SkinnedMeshRenderer adds; calls such as get_enabled or get_materials are
// registered under the Renderer name in the first list.
#define SKINNED_BINDINGS(X)                                                                                  \
    X(SKINNED("get_bones"), SkinnedMeshRenderer_get_bones)                                                   \
    X(SKINNED("set_bones"), SkinnedMeshRenderer_set_bones)                                                   \
    X(SKINNED("get_rootBone"), SkinnedMeshRenderer_get_rootBone)                                             \
    X(SKINNED("set_rootBone"), SkinnedMeshRenderer_set_rootBone)                                             \
    X(SKINNED("get_quality"), SkinnedMeshRenderer_get_quality)                                               \
    X(SKINNED("set_quality"), SkinnedMeshRenderer_set_quality)                                               \
    X(SKINNED("get_sharedMesh"), SkinnedMeshRenderer_get_sharedMesh)                                         \
    X(SKINNED("set_sharedMesh"), SkinnedMeshRenderer_set_sharedMesh)                                         \
    X(SKINNED("get_updateWhenOffscreen"), SkinnedMeshRenderer_get_updateWhenOffscreen)                       \
    X(SKINNED("set_updateWhenOffscreen"), SkinnedMeshRenderer_set_updateWhenOffscreen)                       \
    X(SKINNED("INTERNAL_get_localBounds"), SkinnedMeshRenderer_INTERNAL_get_localBounds)                     \
    X(SKINNED("INTERNAL_set_localBounds"), SkinnedMeshRenderer_INTERNAL_set_localBounds)                     \
    X(SKINNED("BakeMesh"), SkinnedMeshRenderer_BakeMesh)                                                     \
    X(SKINNED("GetBlendShapeWeight"), SkinnedMeshRenderer_GetBlendShapeWeight)                               \
    X(SKINNED("SetBlendShapeWeight"), SkinnedMeshRenderer_SetBlendShapeWeight)

// Each list macro is expanded into one table here, after the functions, because the rows name them
// directly. The tables stay private to this file through the unnamed namespace.
ZELVA_DEFINE_BINDING_TABLE(kRendererBindings, RENDERER_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kMeshFilterBindings, MESH_FILTER_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kSkinnedMeshRendererBindings, SKINNED_BINDINGS)
} // namespace

// The getters stand outside the unnamed namespace and give access to the private tables. The adder
// below takes their addresses, so they have to come before it.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetRendererBindingTable, kRendererBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetMeshFilterBindingTable, kMeshFilterBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSkinnedMeshRendererBindingTable, kSkinnedMeshRendererBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddRendererBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceMeshFilter, &GetMeshFilterBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceSkinnedMeshRenderer,
                                  &GetSkinnedMeshRendererBindingTable},
                                 {kCoreTableGraphics, kGraphicsPlaceRenderer, &GetRendererBindingTable})
