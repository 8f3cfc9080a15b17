// Internal calls of ZelvaEngine.Terrain, ZelvaEngine.Tree and ZelvaEngine.TerrainData: thin
// wrappers that check their managed arguments, convert them and call the terrain's operations.
// The receiver must be a live object (else the null-reference exception). The calls that
// write a rectangle from a managed array refuse an array shorter than the rectangle with an
// argument exception and write nothing: the operations behind them read width x height values.

#include "Runtime/Foundation/Interfaces/ITerrainManager.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Terrain/DetailDatabase.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainBindings.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <vector>

namespace
{
// Carries script calls on terrains, trees and terrain assets over to the native objects. A call
// turns its managed receiver into a native reference, for an asset often narrowed at once to its
// heightmap, tree, splat or detail part, then converts the arguments, runs the native operation
// and converts the result back. Prototype and tree lists cross as copies: a getter fills a new
// managed array, a setter builds a complete native vector before handing it over. The functions
// keep no state of their own; two tables at the end pair managed method names with them, and
// RegisterTerrainBindings registers both.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}
// Takes a pointer to member, so one helper serves every cached class:
// &CommonScriptingClasses::terrain picks that field out of the manager's record. Gives null while
// there is no scripting manager, and also when the field itself holds null.
MonoClass* CommonClass(MonoClass* CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* common = Common();
    return common != nullptr ? common->*member : nullptr;
}

// Resolves the receiver first in a binding: a dead or null one raises here, before any argument is
// used or anything is written.
Terrain& SelfTerrain(MonoObject* self)
{
    return ScriptingSelf<Terrain>(self);
}
TerrainData& SelfData(MonoObject* self)
{
    return ScriptingSelf<TerrainData>(self);
}
// The four helpers from here on return references to parts reached through the asset, so the
// asset's receiver check covers them too. The references are meant for the length of one call and
// are not kept anywhere.
Heightmap& SelfHeightmap(MonoObject* self)
{
    return SelfData(self).GetHeightmap();
}
TreeDatabase& SelfTrees(MonoObject* self)
{
    return SelfData(self).GetTreeDatabase();
}
SplatDatabase& SelfSplats(MonoObject* self)
{
    return SelfData(self).GetSplatDatabase();
}
DetailDatabase& SelfDetails(MonoObject* self)
{
    return SelfData(self).GetDetailDatabase();
}

// Gives exactly 1 or 0 for the managed side. The opposite direction is looser: the setters below
// compare with != 0, so any non-zero value counts as true.
ManagedBool Bool(bool value)
{
    return value ? 1 : 0;
}

// Fields of managed records, found by name.
MonoClassField* FieldOf(MonoObject* object, const char* name)
{
    // Looks the field up in the object's own class at run time. The four accessors below treat a
    // null result as "no such field" and skip the access without an error, so a field renamed on
    // one side only shows up as a value that stops crossing.
    return scripting_class_get_field_from_name(scripting_object_get_class(object), name);
}
// T must have the size and layout of the managed field, since the runtime copies the field's raw
// bytes into value. An unknown field leaves the value-initialised result: 0 for a float, not the
// default of the native prototype it is read into.
template <class T> T GetValueField(MonoObject* object, const char* name)
{
    T value{};
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_get_value(object, field, &value);
    return value;
}
// Value fields are written from an address, which is why the parameter is taken by value: it gives
// the runtime a local to read from. References must not go through here; SetObjectField passes
// them differently.
template <class T> void SetValueField(MonoObject* object, const char* name, T value)
{
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_set_value(object, field, &value);
}
// For a field of reference type the runtime writes the reference itself into the buffer, so the
// address of a pointer is passed. The result is null both for a field that holds null and for a
// field that is not found.
MonoObject* GetObjectField(MonoObject* object, const char* name)
{
    MonoObject* value = nullptr;
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_get_value(object, field, &value);
    return value;
}
// Passes the reference itself, not its address as SetValueField does; swapping the two would store
// a stack address as an object. A null value clears the field.
void SetObjectField(MonoObject* object, const char* name, MonoObject* value)
{
    // mono_field_set_value stores a reference through the collector's write barrier.
    if (MonoClassField* field = FieldOf(object, name))
        gMonoFunctions.mono_field_set_value(object, field, value);
}
// Carries only the instance ID across, so the object itself is not fetched here. A null wrapper
// gives ID 0, which is how a script that assigns null clears a reference.
template <class T> PPtr<T> PPtrOf(MonoObject* wrapper)
{
    PPtr<T> pointer;
    pointer.SetInstanceID(wrapper != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(wrapper) : 0);
    return pointer;
}
// The null test lets callers pass a reference that resolved to nothing: the script then receives
// null instead of a wrapper around no object.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Rows come first, as in the managed float[rows, columns]. Callers therefore pass the height
// before the width, the reverse of the order in which the native calls take them.
MonoArray* FloatArray2D(uint32_t rows, uint32_t columns)
{
    return scripting_array_new_2d(rows, columns, CommonClass(&CommonScriptingClasses::floatSingle));
}

// The payload of a managed array holding at least `needed` values; raises otherwise.
template <class T> const T* ValuesOf(MonoArray* array, uint64_t needed)
{
    // The null test comes before the count, so a null array raises even when the rectangle is
    // empty and no value would be read. The lines below rely on the raise not returning.
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    // Compares in 64 bits and accepts a longer array, whose surplus is ignored. A 4 x 3 rectangle
    // needs 12 values: 11 raise, 12 and 20 pass. Only the count is compared, not the sides of the
    // array.
    if (uint64_t(scripting_array_length(array)) < needed)
        Scripting::RaiseArgumentException("The array holds %u values; the rectangle needs %llu",
                                          scripting_array_length(array), (unsigned long long)needed);
    // An empty array has no first element to point at, so a need of 0 yields a null pointer. The
    // operation then receives null together with a rectangle that has an empty or negative side,
    // or no layers.
    return needed == 0 ? nullptr : static_cast<const T*>(scripting_array_element_ptr(array, 0, sizeof(T)));
}
const float* FloatsOf(MonoArray* array, uint64_t needed)
{
    return ValuesOf<float>(array, needed);
}
// width x height (x layers) for a rectangle whose sides are not negative; 0 otherwise (the
// operations refuse such rectangles themselves).
uint64_t RectangleValues(int32_t width, int32_t height, int32_t layers = 1)
{
    // Tested before the casts below, because a negative side cast to uint64_t would turn into a
    // huge count and raise the wrong error.
    if (width <= 0 || height <= 0 || layers <= 0)
        return 0;
    // Each factor is widened before multiplying. In 32 bits a rectangle of 65536 x 65536 would
    // wrap to 0 and any array would seem long enough; here it gives 4294967296.
    return uint64_t(width) * uint64_t(height) * uint64_t(layers);
}

// ---- Terrain ---------------------------------------------------------------------------

#define TERRAIN_FIELD(name, member, type)                                                                    \
    type Terrain_get_##name(MonoObject* self)                                                                \
    {                                                                                                        \
        return type(SelfTerrain(self).member);                                                               \
    }                                                                                                        \
    void Terrain_set_##name(MonoObject* self, type value)                                                    \
    {                                                                                                        \
        SelfTerrain(self).member = value;                                                                    \
    }
// Each line makes a getter and a setter whose names the binding table further down spells out, so
// treeDistance yields Terrain_get_treeDistance and Terrain_set_treeDistance. The setter stores the
// value as it comes, with no range check and no notice to the renderers. A setting whose change
// needs more work must have its own function, as detailObjectDensity does. The script name can
// differ from the member: basemapDistance is m_SplatMapDistance.
TERRAIN_FIELD(editorRenderFlags, m_EditorRenderFlags, int32_t)
TERRAIN_FIELD(treeDistance, m_TreeDistance, float)
TERRAIN_FIELD(treeBillboardDistance, m_TreeBillboardDistance, float)
TERRAIN_FIELD(treeCrossFadeLength, m_TreeCrossFadeLength, float)
TERRAIN_FIELD(treeMaximumFullLODCount, m_TreeMaximumFullLODCount, int32_t)
TERRAIN_FIELD(detailObjectDistance, m_DetailObjectDistance, float)
TERRAIN_FIELD(heightmapPixelError, m_HeightmapPixelError, float)
TERRAIN_FIELD(heightmapMaximumLOD, m_HeightmapMaximumLOD, int32_t)
TERRAIN_FIELD(basemapDistance, m_SplatMapDistance, float)
TERRAIN_FIELD(reflectionProbeUsage, m_ReflectionProbeUsage, int32_t)
#undef TERRAIN_FIELD

#define TERRAIN_BOOL_FIELD(name, member)                                                                     \
    ManagedBool Terrain_get_##name(MonoObject* self)                                                         \
    {                                                                                                        \
        return Bool(SelfTerrain(self).member);                                                               \
    }                                                                                                        \
    void Terrain_set_##name(MonoObject* self, ManagedBool value)                                             \
    {                                                                                                        \
        SelfTerrain(self).member = value != 0;                                                               \
    }
TERRAIN_BOOL_FIELD(collectDetailPatches, m_CollectDetailPatches)
TERRAIN_BOOL_FIELD(castShadows, m_CastShadows)
TERRAIN_BOOL_FIELD(drawHeightmap, m_DrawHeightmap)
TERRAIN_BOOL_FIELD(drawTreesAndFoliage, m_DrawTreesAndFoliage)
#undef TERRAIN_BOOL_FIELD

MonoObject* Terrain_get_terrainData(MonoObject* self)
{
    // Assigning to a raw pointer resolves the PPtr, and an asset that no longer resolves reaches
    // the script as null.
    TerrainData* data = SelfTerrain(self).GetTerrainData();
    return WrapperOf(data);
}
void Terrain_set_terrainData(MonoObject* self, MonoObject* value)
{
    // Goes through the component's setter and not straight to the member, the same route that
    // loading takes in Terrain::Transfer. Null arrives there as a pointer with instance ID 0.
    SelfTerrain(self).SetTerrainData(PPtrOf<TerrainData>(value));
}
float Terrain_get_detailObjectDensity(MonoObject* self)
{
    return SelfTerrain(self).m_DetailObjectDensity;
}
void Terrain_set_detailObjectDensity(MonoObject* self, float value)
{
    // Reading takes the member directly, but writing goes through a method, which is why this
    // property is left out of the TERRAIN_FIELD list above.
    SelfTerrain(self).SetDetailObjectDensity(value);
}
int32_t Terrain_get_lightmapIndex(MonoObject* self)
{
    // The second argument picks the lightmap: 0 is the one serialised as m_LightmapIndex, 1 the
    // one serialised as m_LightmapIndexDynamic. The real-time properties below pass 1, the others
    // 0, for the index and the scale-offset alike.
    return SelfTerrain(self).GetLightmapIndex(0);
}
void Terrain_set_lightmapIndex(MonoObject* self, int32_t value)
{
    // The value comes first and the selector second. Both are ints, so a swapped call would still
    // compile and write the wrong slot.
    SelfTerrain(self).SetLightmapIndex(value, 0);
}
int32_t Terrain_get_realtimeLightmapIndex(MonoObject* self)
{
    return SelfTerrain(self).GetLightmapIndex(1);
}
void Terrain_set_realtimeLightmapIndex(MonoObject* self, int32_t value)
{
    SelfTerrain(self).SetLightmapIndex(value, 1);
}
// Structures such as this vector cross by address: the caller supplies the storage, a getter fills
// it and a setter only reads it. The INTERNAL_get_ and INTERNAL_set_ functions follow the same
// pattern.
void Terrain_INTERNAL_get_lightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = SelfTerrain(self).GetLightmapScaleOffset(0);
}
void Terrain_INTERNAL_set_lightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    SelfTerrain(self).SetLightmapScaleOffset(*value, 0);
}
void Terrain_INTERNAL_get_realtimeLightmapScaleOffset(MonoObject* self, Vector4f* value)
{
    *value = SelfTerrain(self).GetLightmapScaleOffset(1);
}
void Terrain_INTERNAL_set_realtimeLightmapScaleOffset(MonoObject* self, const Vector4f* value)
{
    // Only the stored real-time scale-offset is replaced. The value combined with the dynamic UV
    // scale-offset comes from GetCombinedDynamicScaleOffset and is not what these properties read
    // or write.
    SelfTerrain(self).SetLightmapScaleOffset(*value, 1);
}
int32_t Terrain_get_materialType(MonoObject* self)
{
    return SelfTerrain(self).GetMaterialType();
}
void Terrain_set_materialType(MonoObject* self, int32_t value)
{
    // The number is passed on as it is; the values with a name are 0 to 3 in TerrainMaterialType,
    // where 3 selects the custom template.
    SelfTerrain(self).SetMaterialType(value);
}
// The managed ReflectionProbeBlendInfo: the probe's wrapper, then its weight.
struct ManagedProbeBlendInfo
{
    // Written straight into the memory of a managed array, so order, types and padding must match
    // the managed structure. On a 64-bit platform that is 8 bytes for the reference, 4 for the
    // weight and 4 of padding, 16 in all.
    MonoObject* probe;
    float weight;
};
// Fills a list that the script owns, so one list can be used again from call to call. The probes
// are searched with the terrain's world bounds and its own probe usage setting. The list is
// changed only after the class and its element size have been checked.
void Terrain_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* result)
{
    Terrain& terrain = SelfTerrain(self);
    // Tested after the receiver, so a dead terrain is reported first. Without this test the list
    // helpers below would be handed null.
    if (result == nullptr)
        Scripting::RaiseArgumentException("The results list cannot be null");
    std::vector<ReflectionProbeBlendInfo> closest;
    GetClosestReflectionProbes(terrain.GetWorldBounds(), nullptr, terrain.m_ReflectionProbeUsage, closest);
    MonoClass* elementClass = CommonClass(&CommonScriptingClasses::reflectionProbeBlendInfo);
    // Guards the raw writes below: if the managed structure had another size, every element after
    // the first would land at the wrong offset. In that case, or when the class is not known, the
    // function returns quietly and leaves the list as it was.
    if (elementClass == nullptr ||
        scripting_class_array_element_size(elementClass) != int32_t(sizeof(ManagedProbeBlendInfo)))
        return;
    const uint32_t count = uint32_t(closest.size());
    // Asks for element storage for count entries of the list. When none is provided the function
    // stops before the count is set.
    MonoArray* array = ScriptingListElementsFor(result, elementClass, sizeof(ManagedProbeBlendInfo), count);
    if (array == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        auto* element = static_cast<ManagedProbeBlendInfo*>(
            scripting_array_element_ptr(array, i, sizeof(ManagedProbeBlendInfo)));
        // The reference goes in through the collector's write barrier.
        gMonoFunctions.mono_gc_wbarrier_generic_store(&element->probe, WrapperOf(closest[i].probe));
        // A float is not a reference, so a plain store is enough here, unlike the probe above.
        element->weight = closest[i].weight;
    }
    // Set last, once the elements are in place, so the list never reports entries that are not
    // written yet. With no probe found the loop does nothing and this sets the count to 0, which
    // drops the entries of an earlier call.
    ScriptingListSetCount(result, count);
}
MonoObject* Terrain_get_materialTemplate(MonoObject* self)
{
    Zelva::Material* material = SelfTerrain(self).GetMaterialTemplate();
    return WrapperOf(material);
}
void Terrain_set_materialTemplate(MonoObject* self, MonoObject* value)
{
    // Goes through the setter like the asset reference does. Assigning null is passed on as
    // instance ID 0; the material type is not touched by this wrapper.
    SelfTerrain(self).SetMaterialTemplate(PPtrOf<Zelva::Material>(value));
}
void Terrain_INTERNAL_get_legacySpecular(MonoObject* self, ColorRGBAf* value)
{
    // The terrain stores bytes while the script sees floats from 0 to 1, so a read gives multiples
    // of 1/255: byte 128 is returned as about 0.502.
    const ColorRGBA32 c = SelfTerrain(self).GetLegacySpecular();
    *value = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
uint8_t SpecularByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}
void Terrain_INTERNAL_set_legacySpecular(MonoObject* self, const ColorRGBAf* value)
{
    Terrain& terrain = SelfTerrain(self);
    // All four channels are converted, alpha included. The stored colour is a rounded one, so a
    // script that sets 0.5 reads back about 0.502 and should not compare for equality.
    terrain.SetLegacySpecular(ColorRGBA32(SpecularByte(value->r), SpecularByte(value->g),
                                          SpecularByte(value->b), SpecularByte(value->a)));
}
float Terrain_get_legacyShininess(MonoObject* self)
{
    return SelfTerrain(self).GetLegacyShininess();
}
void Terrain_set_legacyShininess(MonoObject* self, float value)
{
    SelfTerrain(self).SetLegacyShininess(value);
}
float Terrain_INTERNAL_CALL_SampleHeight(MonoObject* self, const Vector3f* position)
{
    // The result is relative to the terrain, not a world height: with the terrain at y = 10 and
    // the ground at world height 14 it is 4. A caller that wants the world height adds the y of
    // GetPosition.
    return SelfTerrain(self).SampleHeight(*position);
}
void Terrain_ApplyDelayedHeightmapModification(MonoObject* self)
{
    SelfTerrain(self).ApplyDelayedHeightmapModification();
}
void Terrain_INTERNAL_CALL_AddTreeInstance(MonoObject* self, const TreeInstance* instance)
{
    // Goes through the component, so the renderers of this terrain take in the new tree.
    // TerrainData_AddTree below works on the asset's tree database instead and reports whether the
    // tree was added.
    SelfTerrain(self).AddTreeInstance(*instance);
}
void Terrain_SetNeighbors(MonoObject* self, MonoObject* left, MonoObject* top, MonoObject* right,
                          MonoObject* bottom)
{
    Terrain& terrain = SelfTerrain(self);
    // The order is left, top, right, bottom. All four have the same type, so a mix-up would
    // compile and join the wrong edges. A side without a neighbour may be null.
    terrain.SetNeighbors(ScriptingObjectOf<Terrain>(left), ScriptingObjectOf<Terrain>(top),
                         ScriptingObjectOf<Terrain>(right), ScriptingObjectOf<Terrain>(bottom));
}
Vector3f Terrain_GetPosition(MonoObject* self)
{
    // Returned by value, unlike the vector properties, which write through a pointer from the
    // caller. The managed declaration has to match whichever form is used.
    return SelfTerrain(self).GetPosition();
}
void Terrain_Flush(MonoObject* self)
{
    // Reaches FlushRenderers directly, without going through the change flags that
    // OnTerrainChanged takes.
    SelfTerrain(self).FlushRenderers();
}
void Terrain_INTERNAL_CALL_RemoveTrees(MonoObject* self, const Vector2f* position, float radius,
                                       int32_t prototype)
{
    // The component's version, after which this terrain's renderers reload. It returns nothing;
    // the TerrainData call of the same name works on the database and passes that operation's
    // number back.
    SelfTerrain(self).RemoveTrees(*position, radius, prototype);
}
MonoObject* Terrain_get_activeTerrain()
{
    // A static property, so there is no receiver to check. A missing manager and a missing active
    // terrain both give null.
    ITerrainManager* manager = GetITerrainManager();
    return manager != nullptr ? WrapperOf(manager->GetActiveTerrain()) : nullptr;
}
MonoArray* Terrain_get_activeTerrains()
{
    // Without a manager the vector stays empty and the script gets an empty array, which it can
    // loop over without a null test.
    ITerrainManager* manager = GetITerrainManager();
    // Holds Object pointers and not Terrain pointers because the helper that fills the managed
    // array works on lists of Object. Hence the element-wise copy, with an implicit upcast for
    // each terrain.
    std::vector<Object*> terrains;
    if (manager != nullptr)
        for (Terrain* terrain : manager->GetActiveTerrains())
            terrains.push_back(terrain);
    // The elements are references, so the element size is that of a pointer, whereas the arrays of
    // floats, ints and tree records below pass the size of the value itself.
    MonoArray* array = scripting_array_new(CommonClass(&CommonScriptingClasses::terrain), sizeof(MonoObject*),
                                           uint32_t(terrains.size()));
    if (array != nullptr)
        ObjectListToScriptingArray(array, terrains, 0);
    return array;
}
MonoObject* Terrain_CreateTerrainGameObject(MonoObject* assignTerrain)
{
    ITerrainManager* manager = GetITerrainManager();
    // The argument is an asset and not the receiver, so it is looked up with the form that may
    // yield null. A null asset makes the call return null where a dead receiver would raise.
    TerrainData* data = ScriptingObjectOf<TerrainData>(assignTerrain);
    if (manager == nullptr || data == nullptr)
        return nullptr;
    return WrapperOf(manager->CreateTerrainGameObject(*data));
}

// ---- Tree ------------------------------------------------------------------------------

MonoObject* Tree_get_data(MonoObject* self)
{
    ScriptingSelf<Tree>(self);
    return nullptr;
}
void Tree_set_data(MonoObject* self, MonoObject*)
{
    ScriptingSelf<Tree>(self);
}
ManagedBool Tree_get_hasSpeedTreeWind(MonoObject* self)
{
    return Bool(ScriptingSelf<Tree>(self).HasSpeedTreeWind());
}

// ---- TerrainData -----------------------------------------------------------------------

void TerrainData_Internal_Create(MonoObject* self)
{
    // Runs from the managed constructor: self has no native object yet, so SelfData cannot be used
    // here. The downcast holds because the object is produced from TerrainData's own class ID.
    auto* data = static_cast<TerrainData*>(
        Object::Produce(TerrainData::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // If no object could be made, the managed one stays unconnected, and a later call on it ends
    // in the null-reference exception of the receiver check.
    if (data == nullptr)
        return;
    data->Reset();
    // Follows Reset, so this call has the last word on the heightmap's resolution for an asset
    // created from script.
    data->GetHeightmap().SetResolution(0);
    // Connects the two before waking the object, so that code which asks for the object's wrapper
    // during AwakeFromLoad meets the managed object under construction.
    Scripting::ConnectScriptingWrapperToObject(self, data);
    data->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
ManagedBool TerrainData_HasUser(MonoObject* self, MonoObject* user)
{
    // The receiver is resolved in a statement of its own, so a dead asset raises before the user
    // argument is looked at. AddUser and RemoveUser keep the same order.
    TerrainData& data = SelfData(self);
    // Users are game objects and not Terrain components. The lookup may give null, which is passed
    // on for the asset to deal with.
    return Bool(data.HasUser(ScriptingObjectOf<Zelva::GameObject>(user)));
}
void TerrainData_AddUser(MonoObject* self, MonoObject* user)
{
    TerrainData& data = SelfData(self);
    data.AddUser(ScriptingObjectOf<Zelva::GameObject>(user));
}
void TerrainData_RemoveUser(MonoObject* self, MonoObject* user)
{
    TerrainData& data = SelfData(self);
    data.RemoveUser(ScriptingObjectOf<Zelva::GameObject>(user));
}
int32_t TerrainData_get_heightmapWidth(MonoObject* self)
{
    // Also serves the script's heightmapResolution, which has no getter of its own; see the second
    // binding list.
    return SelfHeightmap(self).GetWidth();
}
int32_t TerrainData_get_heightmapHeight(MonoObject* self)
{
    return SelfHeightmap(self).GetHeight();
}
void TerrainData_set_heightmapResolution(MonoObject* self, int32_t value)
{
    // Only one number is taken for both sides. The wrapper checks nothing, so the value read back
    // afterwards is whatever the heightmap settled on.
    SelfHeightmap(self).SetResolution(value);
}
void TerrainData_INTERNAL_get_heightmapScale(MonoObject* self, Vector3f* value)
{
    *value = SelfHeightmap(self).GetScale();
}
void TerrainData_INTERNAL_get_size(MonoObject* self, Vector3f* value)
{
    *value = SelfHeightmap(self).GetSize();
}
void TerrainData_INTERNAL_set_size(MonoObject* self, const Vector3f* value)
{
    SelfHeightmap(self).SetSize(*value);
}
float TerrainData_get_thickness(MonoObject* self)
{
    return SelfHeightmap(self).GetThickness();
}
void TerrainData_set_thickness(MonoObject* self, float value)
{
    SelfHeightmap(self).SetThickness(value);
}
float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y)
{
    // Takes whole sample indices, while GetInterpolatedHeight below takes floats and so can ask
    // for points between the samples.
    return SelfHeightmap(self).GetHeight(x, y);
}
float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    return SelfHeightmap(self).GetInterpolatedHeight(x, y);
}
MonoArray* TerrainData_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                  int32_t height)
{
    // Checks the rectangle before allocating, so a bad request costs no managed memory and never
    // reaches the copy, which trusts the rectangle.
    Heightmap& heightmap = SelfHeightmap(self);
    if (!heightmap.ContainsRectangle(xBase, yBase, width, height))
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBoundsMessage);
    // The height is the first dimension, so a script reads heights[y, x]. A request 3 wide and 2
    // high gives float[2, 3], and its element [1, 2] is the sixth float, at index 1 * 3 + 2 = 5.
    MonoArray* array = FloatArray2D(uint32_t(height), uint32_t(width));
    // The elements of a managed rectangular array lie in one block, so one pointer to the first is
    // enough for the whole copy. An empty rectangle has no first element and skips it, returning
    // the empty array.
    if (array != nullptr && width > 0 && height > 0)
        heightmap.GetHeights(xBase, yBase, width, height,
                             static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float))));
    return array;
}
void TerrainData_Internal_SetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                     int32_t height, MonoArray* heights)
{
    // Keeps the asset and not just its heightmap, because the trees are updated as well at the
    // end.
    TerrainData& data = SelfData(self);
    // Refused as the reading side refuses it, before anything is written.
    if (!data.GetHeightmap().ContainsRectangle(xBase, yBase, width, height))
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBoundsMessage);
    // Fetched after the bounds check and before the write, so both kinds of bad input raise while
    // the heightmap is still untouched.
    const float* values = FloatsOf(heights, RectangleValues(width, height));
    // The last argument is what separates this from the DelayLOD variant below, which passes true.
    data.GetHeightmap().SetHeights(xBase, yBase, width, height, values, false);
    // Has to come after the heights are stored, since the tree positions are worked out again for
    // the changed ground. In the other order the trees would keep to the old surface.
    data.GetTreeDatabase().RecalculateTreePositions();
}
// Makes the same checks as Internal_SetHeights, but passes true to SetHeights and leaves the tree
// positions alone. A script that makes many small edits this way can update the trees once at the
// end with RecalculateTreePositions.
void TerrainData_Internal_SetHeightsDelayLOD(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                             int32_t height, MonoArray* heights)
{
    Heightmap& heightmap = SelfHeightmap(self);
    if (!heightmap.ContainsRectangle(xBase, yBase, width, height))
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBoundsMessage);
    const float* values = FloatsOf(heights, RectangleValues(width, height));
    heightmap.SetHeights(xBase, yBase, width, height, values, true);
}
float TerrainData_GetSteepness(MonoObject* self, float x, float y)
{
    return SelfHeightmap(self).GetSteepness(x, y);
}
Vector3f TerrainData_GetInterpolatedNormal(MonoObject* self, float x, float y)
{
    return SelfHeightmap(self).GetInterpolatedNormal(x, y);
}
int32_t TerrainData_GetAdjustedSize(MonoObject* self, int32_t size)
{
    return SelfHeightmap(self).GetAdjustedSize(size);
}
int32_t TerrainData_get_detailWidth(MonoObject* self)
{
    DetailDatabase& details = SelfDetails(self);
    // Derived and not stored: 64 patches of 16 samples give 1024. The detail map has the same
    // count along both sides, so the script's detailWidth, detailHeight and detailResolution are
    // all bound to this one function.
    return details.GetPatchCount() * details.GetPatchSamples();
}
int32_t TerrainData_get_detailResolutionPerPatch(MonoObject* self)
{
    return SelfDetails(self).GetPatchSamples();
}
void TerrainData_SetDetailResolution(MonoObject* self, int32_t detailResolution, int32_t resolutionPerPatch)
{
    // Takes the total resolution first and the samples per patch second, while the database is
    // read back as a patch count and samples per patch. Both arguments are ints, so the order
    // matters.
    SelfDetails(self).SetDetailResolution(detailResolution, resolutionPerPatch);
}
void TerrainData_ResetDirtyDetails(MonoObject* self)
{
    SelfDetails(self).ResetDirtyDetails();
}
void TerrainData_RefreshPrototypes(MonoObject* self)
{
    // Detail and tree prototypes are both refreshed by this one call, so a script does not have to
    // know which of the two lists refers to a changed prefab.
    TerrainData& data = SelfData(self);
    data.GetDetailDatabase().RefreshPrototypes();
    data.GetTreeDatabase().RefreshPrototypes();
}

#define WAVING_GRASS_FIELD(name, member)                                                                     \
    float TerrainData_get_##name(MonoObject* self)                                                           \
    {                                                                                                        \
        return SelfDetails(self).member;                                                                     \
    }                                                                                                        \
    void TerrainData_set_##name(MonoObject* self, float value)                                               \
    {                                                                                                        \
        SelfDetails(self).member = value;                                                                    \
    }
// Each line makes the getter and setter of one float of the detail database. The value is written
// to the member with no range check, and the wrapper sends no change notification.
WAVING_GRASS_FIELD(wavingGrassStrength, m_WavingGrassStrength)
WAVING_GRASS_FIELD(wavingGrassAmount, m_WavingGrassAmount)
WAVING_GRASS_FIELD(wavingGrassSpeed, m_WavingGrassSpeed)
#undef WAVING_GRASS_FIELD
void TerrainData_INTERNAL_get_wavingGrassTint(MonoObject* self, ColorRGBAf* value)
{
    *value = SelfDetails(self).m_WavingGrassTint;
}
void TerrainData_INTERNAL_set_wavingGrassTint(MonoObject* self, const ColorRGBAf* value)
{
    // Stored as floats, so the tint reads back as it was set. The legacy specular colour above
    // differs: it is rounded to bytes and clamped.
    SelfDetails(self).m_WavingGrassTint = *value;
}

// Detail prototypes cross as managed records without the lightmap factor: one built from a
// script keeps the default.
MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    // A reference to the database's own list, used only while the managed copies are made. The
    // script gets new records, so changing one has no effect until the array is assigned back
    // through the setter.
    const std::vector<DetailPrototype>& details = SelfDetails(self).GetDetailPrototypes();
    MonoClass* klass = CommonClass(&CommonScriptingClasses::detailPrototype);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), uint32_t(details.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < details.size(); ++i)
    {
        MonoObject* element = scripting_object_new(klass);
        // A record that cannot be created leaves its slot null and the others keep their
        // positions, so an index in the array still matches the prototype's index in the database.
        if (element == nullptr)
            continue;
        const DetailPrototype& detail = details[i];
        // The raw pointers resolve the stored references, and a prefab or texture that no longer
        // exists becomes null in the record.
        Zelva::GameObject* prototype = detail.prototype;
        Texture2D* texture = detail.prototypeTexture;
        SetObjectField(element, "m_Prototype", WrapperOf(prototype));
        SetObjectField(element, "m_PrototypeTexture", WrapperOf(texture));
        // The template type comes from the native member, so its type fixes how many bytes the
        // managed field is read from. Changing a member's type in DetailPrototype means changing
        // the managed field and the matching read in the setter too.
        SetValueField(element, "m_HealthyColor", detail.healthyColor);
        SetValueField(element, "m_DryColor", detail.dryColor);
        SetValueField(element, "m_MinWidth", detail.minWidth);
        SetValueField(element, "m_MaxWidth", detail.maxWidth);
        SetValueField(element, "m_MinHeight", detail.minHeight);
        SetValueField(element, "m_MaxHeight", detail.maxHeight);
        SetValueField(element, "m_NoiseSpread", detail.noiseSpread);
        SetValueField(element, "m_BendFactor", detail.bendFactor);
        SetValueField(element, "m_RenderMode", detail.renderMode);
        SetValueField(element, "m_UsePrototypeMesh", detail.usePrototypeMesh);
        // Stored through the scripting call and not with a raw write into the array, because the
        // elements are references that the collector must know about.
        scripting_array_set_object(array, uint32_t(i), element);
    }
    return array;
}
void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* array)
{
    DetailDatabase& details = SelfDetails(self);
    // The vector is sized up front with default records, and the loop overwrites the members that
    // the managed record carries. The database is not touched until the whole vector is ready.
    std::vector<DetailPrototype> prototypes(scripting_array_length_safe(array));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = scripting_array_get_object(array, uint32_t(i));
        // Raises before SetDetailPrototypes has been called, so one null record leaves the current
        // prototypes in place. The message names the position: a null third record reads "Element
        // 2 is null".
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
        DetailPrototype& detail = prototypes[i];
        detail.prototype = PPtrOf<Zelva::GameObject>(GetObjectField(element, "m_Prototype"));
        detail.prototypeTexture = PPtrOf<Texture2D>(GetObjectField(element, "m_PrototypeTexture"));
        // A field missing from the managed record reads as zero and replaces the native default.
        // Only members that this loop does not assign keep the default.
        detail.healthyColor = GetValueField<ColorRGBAf>(element, "m_HealthyColor");
        detail.dryColor = GetValueField<ColorRGBAf>(element, "m_DryColor");
        detail.minWidth = GetValueField<float>(element, "m_MinWidth");
        detail.maxWidth = GetValueField<float>(element, "m_MaxWidth");
        detail.minHeight = GetValueField<float>(element, "m_MinHeight");
        detail.maxHeight = GetValueField<float>(element, "m_MaxHeight");
        detail.noiseSpread = GetValueField<float>(element, "m_NoiseSpread");
        detail.bendFactor = GetValueField<float>(element, "m_BendFactor");
        detail.renderMode = GetValueField<int32_t>(element, "m_RenderMode");
        // Read as int32_t, so the managed field must be a four-byte integer and not a bool.
        detail.usePrototypeMesh = GetValueField<int32_t>(element, "m_UsePrototypeMesh");
    }
    // One call with the complete list, so the database sees a single change and not one for each
    // prototype.
    details.SetDetailPrototypes(prototypes);
}
void TerrainData_RemoveDetailPrototype(MonoObject* self, int32_t index)
{
    SelfDetails(self).RemoveDetailPrototype(index);
}
MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int32_t xBase, int32_t yBase, int32_t totalWidth,
                                          int32_t totalHeight)
{
    const DetailDatabase& details = SelfDetails(self);
    // The first of two passes: with a null buffer the call only returns how many layers there are,
    // which gives the size of the array.
    const int count = details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight, nullptr);
    MonoArray* array =
        scripting_array_new(CommonClass(&CommonScriptingClasses::int32), sizeof(int32_t), uint32_t(count));
    // The second pass must repeat the same rectangle, because the buffer has exactly the count
    // found by the first. With a count of 0 there is no first element to point at, and the empty
    // array is returned.
    if (array != nullptr && count > 0)
        details.GetSupportedLayers(xBase, yBase, totalWidth, totalHeight,
                                   static_cast<int*>(scripting_array_element_ptr(array, 0, sizeof(int32_t))));
    return array;
}
MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                      int32_t height, int32_t layer)
{
    const DetailDatabase& details = SelfDetails(self);
    // A negative side has no array to fill.
    if (width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetDetailLayer");
    // The height comes first, so the script reads layer[y, x]. The check above has to precede this
    // line, as the cast would turn a side of -1 into 4294967295.
    MonoArray* array = scripting_array_new_2d(uint32_t(height), uint32_t(width),
                                              CommonClass(&CommonScriptingClasses::int32));
    // An empty rectangle returns its empty array without asking the database, so neither its
    // position nor the layer number is looked at in that case.
    if (array != nullptr && width > 0 && height > 0)
        details.GetLayer(xBase, yBase, width, height, layer,
                         static_cast<int*>(scripting_array_element_ptr(array, 0, sizeof(int32_t))));
    return array;
}
void TerrainData_Internal_SetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                         int32_t height, int32_t layer, MonoArray* values)
{
    DetailDatabase& details = SelfDetails(self);
    // Only one layer is written, so the layer number has no part in the count: a 16 x 16 rectangle
    // needs 256 values. They must be 32-bit integers, as the payload is handed over without
    // conversion.
    const int32_t* counts = ValuesOf<int32_t>(values, RectangleValues(width, height));
    details.SetLayer(xBase, yBase, width, height, layer, counts);
}

// Tree instances cross as their 40-byte records.
MonoArray* TerrainData_get_treeInstances(MonoObject* self)
{
    const std::vector<TreeInstance>& trees = SelfTrees(self).GetInstances();
    // The native size is used as the managed element size, so the managed structure must match
    // TreeInstance byte for byte. A member added on one side alone would shift every record after
    // the first.
    MonoArray* array = scripting_array_new(CommonClass(&CommonScriptingClasses::treeInstance),
                                           sizeof(TreeInstance), uint32_t(trees.size()));
    // Copies all records in one block, so three trees are 3 * 40 = 120 bytes. That works because
    // the record holds no managed references, which would need the write barrier. An empty list
    // skips the copy, as neither side has a first element.
    if (array != nullptr && !trees.empty())
        memcpy(scripting_array_element_ptr(array, 0, sizeof(TreeInstance)), trees.data(),
               trees.size() * sizeof(TreeInstance));
    return array;
}
void TerrainData_set_treeInstances(MonoObject* self, MonoArray* array)
{
    TreeDatabase& trees = SelfTrees(self);
    // A null array is an error here and not a request to remove all trees; for that a script
    // assigns an empty array, which passes through with a size of 0.
    if (array == nullptr)
        Scripting::RaiseNullException("(null)");
    // Copied into native memory first, so the database works on a vector of its own and not on
    // memory that belongs to the collector.
    std::vector<TreeInstance> copy(scripting_array_length(array));
    if (!copy.empty())
        memcpy(copy.data(), scripting_array_element_ptr(array, 0, sizeof(TreeInstance)),
               copy.size() * sizeof(TreeInstance));
    // Replaces the whole list. For a change to one existing tree SetTreeInstance is the narrower
    // route, and it checks the index.
    trees.SetTreeInstances(copy);
}
// Shared by the single-tree read and write. With five trees the indices 0 to 4 pass, while -1 and
// 5 raise. The reference points into the database's vector, so it must not be used after a call
// that adds, removes or replaces trees.
const TreeInstance& CheckedTree(TreeDatabase& trees, int32_t index)
{
    if (index < 0 || size_t(index) >= trees.GetInstances().size())
        Scripting::RaiseOutOfRangeException("index");
    return trees.GetInstances()[size_t(index)];
}
TreeInstance TerrainData_GetTreeInstance(MonoObject* self, int32_t index)
{
    // The return type is a value, so the record is copied out and the reference from CheckedTree
    // ends with this statement.
    return CheckedTree(SelfTrees(self), index);
}
void TerrainData_INTERNAL_CALL_SetTreeInstance(MonoObject* self, int32_t index, const TreeInstance* instance)
{
    TreeDatabase& trees = SelfTrees(self);
    // Refers to the tree as it is stored now, and both comparisons need the old record, so the
    // write has to stay last.
    const TreeInstance& stored = CheckedTree(trees, index);
    // The member index names the tree's prototype, not its place in the list; the parameter index
    // is the place.
    if (stored.index != instance->index)
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
    // An exact comparison without tolerance. A script should take the record from GetTreeInstance,
    // alter other members and pass it back, because a position computed again that differs in the
    // last bit is refused. To move a tree, the list must be changed by other means, such as
    // assigning treeInstances.
    if (stored.position.x != instance->position.x || stored.position.y != instance->position.y ||
        stored.position.z != instance->position.z)
        Scripting::RaiseArgumentException("Cannot change the tree position.");
    trees.SetTreeInstance(index, *instance);
}
int32_t TerrainData_get_treeInstanceCount(MonoObject* self)
{
    // Reads the size without copying the records, so it is far cheaper than taking the length of
    // the treeInstances array, which is built anew on each read.
    return int32_t(SelfTrees(self).GetInstances().size());
}
MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    // Works like the detail prototypes: new records on each read, a null slot where a record could
    // not be made, and no effect on the database until the array is assigned back.
    const std::vector<TreePrototype>& prototypes = SelfTrees(self).GetTreePrototypes();
    MonoClass* klass = CommonClass(&CommonScriptingClasses::treePrototype);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), uint32_t(prototypes.size()));
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = scripting_object_new(klass);
        if (element == nullptr)
            continue;
        Zelva::GameObject* prefab = prototypes[i].prefab;
        // The prefab is a reference and the bend factor a plain value, so they take different
        // accessors. These two fields are all that crosses, and the setter below reads the same
        // two names.
        SetObjectField(element, "m_Prefab", WrapperOf(prefab));
        SetValueField(element, "m_BendFactor", prototypes[i].bendFactor);
        scripting_array_set_object(array, uint32_t(i), element);
    }
    return array;
}
void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* array)
{
    TreeDatabase& trees = SelfTrees(self);
    // Builds the list aside, as the detail setter does, so a null record raises while the database
    // still holds its old prototypes. Trees refer to prototypes by number, so the order of the
    // array matters.
    std::vector<TreePrototype> prototypes(scripting_array_length_safe(array));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = scripting_array_get_object(array, uint32_t(i));
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
        prototypes[i].prefab = PPtrOf<Zelva::GameObject>(GetObjectField(element, "m_Prefab"));
        prototypes[i].bendFactor = GetValueField<float>(element, "m_BendFactor");
    }
    trees.SetTreePrototypes(prototypes);
}
void TerrainData_RemoveTreePrototype(MonoObject* self, int32_t index)
{
    SelfTrees(self).RemoveTreePrototype(index);
}
void TerrainData_RecalculateTreePositions(MonoObject* self)
{
    // The same step that Internal_SetHeights runs by itself. It is offered separately because the
    // DelayLOD variant leaves it out.
    SelfTrees(self).RecalculateTreePositions();
}
ManagedBool TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self)
{
    return Bool(SelfTrees(self).NeedUpgradeScaledPrototypes());
}
void TerrainData_UpgradeScaledTreePrototype(MonoObject* self)
{
    // The upgrade consists of clearing one flag: from then on the scale of the tree prefabs is no
    // longer ignored. No tree record is rewritten by this wrapper.
    SelfTrees(self).SetIgnorePrefabScale(false);
}
ManagedBool TerrainData_AddTree(MonoObject* self, const TreeInstance* instance)
{
    TreeDatabase& trees = SelfTrees(self);
    // Adds to the database of the asset without going through a Terrain component, and tells the
    // script whether the tree was taken.
    return Bool(trees.AddTree(*instance));
}
int32_t TerrainData_INTERNAL_CALL_RemoveTrees(MonoObject* self, const Vector2f* position, float radius,
                                              int32_t prototype)
{
    // Returns the number that the database's removal gives back, which the Terrain call of the
    // same name does not pass on.
    return SelfTrees(self).RemoveTrees(*position, radius, prototype);
}

int32_t TerrainData_get_alphamapLayers(MonoObject* self)
{
    return SelfSplats(self).GetAlphamapLayers();
}
MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // The wrapper refuses negative positions and sides. How far a rectangle may reach is left to
    // the splat database, while for heights ContainsRectangle is asked beforehand.
    SplatDatabase& splats = SelfSplats(self);
    if (x < 0 || y < 0 || width < 0 || height < 0)
        Scripting::RaiseArgumentException("Invalid argument for GetAlphaMaps");
    // Read once, so the third dimension of the array and the test before the copy use the same
    // number.
    const int layers = splats.GetAlphamapLayers();
    // The script reads map[y, x, layer], with the layer varying fastest. For a 2 x 2 rectangle
    // with 4 layers the array holds 16 floats, and element [1, 0, 3] lies at (1 * 2 + 0) * 4 + 3 =
    // 11.
    MonoArray* array = scripting_array_new_3d(uint32_t(height), uint32_t(width), uint32_t(layers),
                                              CommonClass(&CommonScriptingClasses::floatSingle));
    // Layers are tested as well, because an asset without splat layers gives an array with no
    // elements even when both sides are positive.
    if (array != nullptr && width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height,
                            static_cast<float*>(scripting_array_element_ptr(array, 0, sizeof(float))));
    return array;
}
int32_t TerrainData_get_alphamapResolution(MonoObject* self)
{
    // Bound to three script names, the resolution, the width and the height, as the alphamap has a
    // single size for both sides.
    return SelfSplats(self).GetAlphamapResolution();
}
void TerrainData_set_alphamapResolution(MonoObject* self, int32_t value)
{
    SelfSplats(self).SetAlphamapResolution(value);
}
int32_t TerrainData_get_baseMapResolution(MonoObject* self)
{
    return SelfSplats(self).GetBaseMapResolution();
}
void TerrainData_set_baseMapResolution(MonoObject* self, int32_t value)
{
    SelfSplats(self).SetBaseMapResolution(value);
}
void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                       MonoArray* map)
{
    SplatDatabase& splats = SelfSplats(self);
    // The layer count multiplies the need, because every point carries one weight for each layer:
    // 16 x 16 points with 4 layers take 1024 floats. An array made before a layer was added is
    // therefore too short and is refused.
    const float* values = FloatsOf(map, RectangleValues(width, height, splats.GetAlphamapLayers()));
    splats.SetAlphamaps(x, y, width, height, values);
}
void TerrainData_RecalculateBasemapIfDirty(MonoObject* self)
{
    SelfSplats(self).RecalculateBasemapIfDirty();
}
void TerrainData_SetBasemapDirty(MonoObject* self, ManagedBool dirty)
{
    // Sets or clears the mark that RecalculateBasemapIfDirty goes by. With the two calls a script
    // can make several edits and have the base map worked out once, at a moment it chooses.
    SelfSplats(self).SetBasemapDirty(dirty != 0);
}
MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int32_t index)
{
    SplatDatabase& splats = SelfSplats(self);
    // Checked against the number of textures and not the number of layers; alphamapTextureCount
    // gives the script the same limit.
    if (index < 0 || index >= splats.GetAlphaTextureCount())
        Scripting::RaiseOutOfRangeException("index");
    return WrapperOf(splats.GetAlphaTexture(index));
}
int32_t TerrainData_get_alphamapTextureCount(MonoObject* self)
{
    return SelfSplats(self).GetAlphaTextureCount();
}
MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    const std::vector<SplatPrototype>& splats = SelfSplats(self).GetSplatPrototypes();
    MonoClass* klass = CommonClass(&CommonScriptingClasses::splatPrototype);
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), uint32_t(splats.size()));
    if (array == nullptr)
        return nullptr;
    // The same steps as in the other two prototype getters, so a change in how records cross, such
    // as the handling of null elements, has to be made in all three.
    for (size_t i = 0; i < splats.size(); ++i)
    {
        MonoObject* element = scripting_object_new(klass);
        if (element == nullptr)
            continue;
        const SplatPrototype& splat = splats[i];
        // The local pointers resolve the two references, and a missing normal map simply becomes
        // null in the record.
        Texture2D* texture = splat.texture;
        Texture2D* normalMap = splat.normalMap;
        SetObjectField(element, "m_Texture", WrapperOf(texture));
        SetObjectField(element, "m_NormalMap", WrapperOf(normalMap));
        SetValueField(element, "m_TileSize", splat.tileSize);
        SetValueField(element, "m_TileOffset", splat.tileOffset);
        SetValueField(element, "m_SpecularMetallic", splat.specularMetallic);
        SetValueField(element, "m_Smoothness", splat.smoothness);
        scripting_array_set_object(array, uint32_t(i), element);
    }
    return array;
}
void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* array)
{
    SplatDatabase& splats = SelfSplats(self);
    // Begins with default records, so a member of SplatPrototype that the loop does not assign
    // keeps its native default.
    std::vector<SplatPrototype> prototypes(scripting_array_length_safe(array));
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        MonoObject* element = scripting_array_get_object(array, uint32_t(i));
        // Raised in the middle of the loop, but only the local vector has been filled by then, so
        // the splat layers stay as they were.
        if (element == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
        SplatPrototype& splat = prototypes[i];
        splat.texture = PPtrOf<Texture2D>(GetObjectField(element, "m_Texture"));
        splat.normalMap = PPtrOf<Texture2D>(GetObjectField(element, "m_NormalMap"));
        // The types given here must agree with the managed fields: two floats for the tile size
        // and offset, four for the specular and metallic values, one for the smoothness.
        splat.tileSize = GetValueField<Vector2f>(element, "m_TileSize");
        splat.tileOffset = GetValueField<Vector2f>(element, "m_TileOffset");
        splat.specularMetallic = GetValueField<Vector4f>(element, "m_SpecularMetallic");
        splat.smoothness = GetValueField<float>(element, "m_Smoothness");
    }
    splats.SetSplatPrototypes(prototypes);
}

// Each entry pairs the full managed name, namespace and class, two colons, then the method, with
// the function that serves it. The compiler checks the function but not the string, so a spelling
// mistake only shows at run time. A new call needs its line here besides its function. The three
// Tree calls share this list with Terrain.
#define TERRAIN_BINDINGS(X)                                                                                  \
    X("ZelvaEngine.Terrain::get_editorRenderFlags", Terrain_get_editorRenderFlags)                           \
    X("ZelvaEngine.Terrain::set_editorRenderFlags", Terrain_set_editorRenderFlags)                           \
    X("ZelvaEngine.Terrain::get_terrainData", Terrain_get_terrainData)                                       \
    X("ZelvaEngine.Terrain::set_terrainData", Terrain_set_terrainData)                                       \
    X("ZelvaEngine.Terrain::get_treeDistance", Terrain_get_treeDistance)                                     \
    X("ZelvaEngine.Terrain::set_treeDistance", Terrain_set_treeDistance)                                     \
    X("ZelvaEngine.Terrain::get_treeBillboardDistance", Terrain_get_treeBillboardDistance)                   \
    X("ZelvaEngine.Terrain::set_treeBillboardDistance", Terrain_set_treeBillboardDistance)                   \
    X("ZelvaEngine.Terrain::get_treeCrossFadeLength", Terrain_get_treeCrossFadeLength)                       \
    X("ZelvaEngine.Terrain::set_treeCrossFadeLength", Terrain_set_treeCrossFadeLength)                       \
    X("ZelvaEngine.Terrain::get_treeMaximumFullLODCount", Terrain_get_treeMaximumFullLODCount)               \
    X("ZelvaEngine.Terrain::set_treeMaximumFullLODCount", Terrain_set_treeMaximumFullLODCount)               \
    X("ZelvaEngine.Terrain::get_detailObjectDistance", Terrain_get_detailObjectDistance)                     \
    X("ZelvaEngine.Terrain::set_detailObjectDistance", Terrain_set_detailObjectDistance)                     \
    X("ZelvaEngine.Terrain::get_detailObjectDensity", Terrain_get_detailObjectDensity)                       \
    X("ZelvaEngine.Terrain::set_detailObjectDensity", Terrain_set_detailObjectDensity)                       \
    X("ZelvaEngine.Terrain::get_collectDetailPatches", Terrain_get_collectDetailPatches)                     \
    X("ZelvaEngine.Terrain::set_collectDetailPatches", Terrain_set_collectDetailPatches)                     \
    X("ZelvaEngine.Terrain::get_heightmapPixelError", Terrain_get_heightmapPixelError)                       \
    X("ZelvaEngine.Terrain::set_heightmapPixelError", Terrain_set_heightmapPixelError)                       \
    X("ZelvaEngine.Terrain::get_heightmapMaximumLOD", Terrain_get_heightmapMaximumLOD)                       \
    X("ZelvaEngine.Terrain::set_heightmapMaximumLOD", Terrain_set_heightmapMaximumLOD)                       \
    X("ZelvaEngine.Terrain::get_basemapDistance", Terrain_get_basemapDistance)                               \
    X("ZelvaEngine.Terrain::set_basemapDistance", Terrain_set_basemapDistance)                               \
    X("ZelvaEngine.Terrain::get_lightmapIndex", Terrain_get_lightmapIndex)                                   \
    X("ZelvaEngine.Terrain::set_lightmapIndex", Terrain_set_lightmapIndex)                                   \
    X("ZelvaEngine.Terrain::get_realtimeLightmapIndex", Terrain_get_realtimeLightmapIndex)                   \
    X("ZelvaEngine.Terrain::set_realtimeLightmapIndex", Terrain_set_realtimeLightmapIndex)                   \
    X("ZelvaEngine.Terrain::INTERNAL_get_lightmapScaleOffset", Terrain_INTERNAL_get_lightmapScaleOffset)     \
    X("ZelvaEngine.Terrain::INTERNAL_set_lightmapScaleOffset", Terrain_INTERNAL_set_lightmapScaleOffset)     \
    X("ZelvaEngine.Terrain::INTERNAL_get_realtimeLightmapScaleOffset",                                       \
      Terrain_INTERNAL_get_realtimeLightmapScaleOffset)                                                      \
    X("ZelvaEngine.Terrain::INTERNAL_set_realtimeLightmapScaleOffset",                                       \
      Terrain_INTERNAL_set_realtimeLightmapScaleOffset)                                                      \
    X("ZelvaEngine.Terrain::get_castShadows", Terrain_get_castShadows)                                       \
    X("ZelvaEngine.Terrain::set_castShadows", Terrain_set_castShadows)                                       \
    X("ZelvaEngine.Terrain::get_reflectionProbeUsage", Terrain_get_reflectionProbeUsage)                     \
    X("ZelvaEngine.Terrain::set_reflectionProbeUsage", Terrain_set_reflectionProbeUsage)                     \
    X("ZelvaEngine.Terrain::GetClosestReflectionProbesInternal", Terrain_GetClosestReflectionProbesInternal) \
    X("ZelvaEngine.Terrain::get_materialType", Terrain_get_materialType)                                     \
    X("ZelvaEngine.Terrain::set_materialType", Terrain_set_materialType)                                     \
    X("ZelvaEngine.Terrain::get_materialTemplate", Terrain_get_materialTemplate)                             \
    X("ZelvaEngine.Terrain::set_materialTemplate", Terrain_set_materialTemplate)                             \
    X("ZelvaEngine.Terrain::INTERNAL_get_legacySpecular", Terrain_INTERNAL_get_legacySpecular)               \
    X("ZelvaEngine.Terrain::INTERNAL_set_legacySpecular", Terrain_INTERNAL_set_legacySpecular)               \
    X("ZelvaEngine.Terrain::get_legacyShininess", Terrain_get_legacyShininess)                               \
    X("ZelvaEngine.Terrain::set_legacyShininess", Terrain_set_legacyShininess)                               \
    X("ZelvaEngine.Terrain::get_drawHeightmap", Terrain_get_drawHeightmap)                                   \
    X("ZelvaEngine.Terrain::set_drawHeightmap", Terrain_set_drawHeightmap)                                   \
    X("ZelvaEngine.Terrain::get_drawTreesAndFoliage", Terrain_get_drawTreesAndFoliage)                       \
    X("ZelvaEngine.Terrain::set_drawTreesAndFoliage", Terrain_set_drawTreesAndFoliage)                       \
    X("ZelvaEngine.Terrain::INTERNAL_CALL_SampleHeight", Terrain_INTERNAL_CALL_SampleHeight)                 \
    X("ZelvaEngine.Terrain::ApplyDelayedHeightmapModification", Terrain_ApplyDelayedHeightmapModification)   \
    X("ZelvaEngine.Terrain::INTERNAL_CALL_AddTreeInstance", Terrain_INTERNAL_CALL_AddTreeInstance)           \
    X("ZelvaEngine.Terrain::SetNeighbors", Terrain_SetNeighbors)                                             \
    X("ZelvaEngine.Terrain::GetPosition", Terrain_GetPosition)                                               \
    X("ZelvaEngine.Terrain::Flush", Terrain_Flush)                                                           \
    X("ZelvaEngine.Terrain::INTERNAL_CALL_RemoveTrees", Terrain_INTERNAL_CALL_RemoveTrees)                   \
    X("ZelvaEngine.Terrain::get_activeTerrain", Terrain_get_activeTerrain)                                   \
    X("ZelvaEngine.Terrain::get_activeTerrains", Terrain_get_activeTerrains)                                 \
    X("ZelvaEngine.Terrain::CreateTerrainGameObject", Terrain_CreateTerrainGameObject)                       \
    X("ZelvaEngine.Tree::get_data", Tree_get_data)                                                           \
    X("ZelvaEngine.Tree::set_data", Tree_set_data)                                                           \
    X("ZelvaEngine.Tree::get_hasSpeedTreeWind", Tree_get_hasSpeedTreeWind)

// Several names may share one function: heightmapResolution uses the width getter, detailHeight
// and detailResolution use detailWidth, and the alphamap's width and height use its resolution. A
// change to one of these functions therefore changes each property bound to it.
#define TERRAIN_DATA_BINDINGS(X)                                                                             \
    X("ZelvaEngine.TerrainData::Internal_Create", TerrainData_Internal_Create)                               \
    X("ZelvaEngine.TerrainData::HasUser", TerrainData_HasUser)                                               \
    X("ZelvaEngine.TerrainData::AddUser", TerrainData_AddUser)                                               \
    X("ZelvaEngine.TerrainData::RemoveUser", TerrainData_RemoveUser)                                         \
    X("ZelvaEngine.TerrainData::get_heightmapWidth", TerrainData_get_heightmapWidth)                         \
    X("ZelvaEngine.TerrainData::get_heightmapHeight", TerrainData_get_heightmapHeight)                       \
    X("ZelvaEngine.TerrainData::get_heightmapResolution", TerrainData_get_heightmapWidth)                    \
    X("ZelvaEngine.TerrainData::set_heightmapResolution", TerrainData_set_heightmapResolution)               \
    X("ZelvaEngine.TerrainData::INTERNAL_get_heightmapScale", TerrainData_INTERNAL_get_heightmapScale)       \
    X("ZelvaEngine.TerrainData::INTERNAL_get_size", TerrainData_INTERNAL_get_size)                           \
    X("ZelvaEngine.TerrainData::INTERNAL_set_size", TerrainData_INTERNAL_set_size)                           \
    X("ZelvaEngine.TerrainData::get_thickness", TerrainData_get_thickness)                                   \
    X("ZelvaEngine.TerrainData::set_thickness", TerrainData_set_thickness)                                   \
    X("ZelvaEngine.TerrainData::GetHeight", TerrainData_GetHeight)                                           \
    X("ZelvaEngine.TerrainData::GetInterpolatedHeight", TerrainData_GetInterpolatedHeight)                   \
    X("ZelvaEngine.TerrainData::GetHeights", TerrainData_GetHeights)                                         \
    X("ZelvaEngine.TerrainData::Internal_SetHeights", TerrainData_Internal_SetHeights)                       \
    X("ZelvaEngine.TerrainData::Internal_SetHeightsDelayLOD", TerrainData_Internal_SetHeightsDelayLOD)       \
    X("ZelvaEngine.TerrainData::GetSteepness", TerrainData_GetSteepness)                                     \
    X("ZelvaEngine.TerrainData::GetInterpolatedNormal", TerrainData_GetInterpolatedNormal)                   \
    X("ZelvaEngine.TerrainData::GetAdjustedSize", TerrainData_GetAdjustedSize)                               \
    X("ZelvaEngine.TerrainData::get_wavingGrassStrength", TerrainData_get_wavingGrassStrength)               \
    X("ZelvaEngine.TerrainData::set_wavingGrassStrength", TerrainData_set_wavingGrassStrength)               \
    X("ZelvaEngine.TerrainData::get_wavingGrassAmount", TerrainData_get_wavingGrassAmount)                   \
    X("ZelvaEngine.TerrainData::set_wavingGrassAmount", TerrainData_set_wavingGrassAmount)                   \
    X("ZelvaEngine.TerrainData::get_wavingGrassSpeed", TerrainData_get_wavingGrassSpeed)                     \
    X("ZelvaEngine.TerrainData::set_wavingGrassSpeed", TerrainData_set_wavingGrassSpeed)                     \
    X("ZelvaEngine.TerrainData::INTERNAL_get_wavingGrassTint", TerrainData_INTERNAL_get_wavingGrassTint)     \
    X("ZelvaEngine.TerrainData::INTERNAL_set_wavingGrassTint", TerrainData_INTERNAL_set_wavingGrassTint)     \
    X("ZelvaEngine.TerrainData::get_detailWidth", TerrainData_get_detailWidth)                               \
    X("ZelvaEngine.TerrainData::get_detailHeight", TerrainData_get_detailWidth)                              \
    X("ZelvaEngine.TerrainData::SetDetailResolution", TerrainData_SetDetailResolution)                       \
    X("ZelvaEngine.TerrainData::get_detailResolution", TerrainData_get_detailWidth)                          \
    X("ZelvaEngine.TerrainData::get_detailResolutionPerPatch", TerrainData_get_detailResolutionPerPatch)     \
    X("ZelvaEngine.TerrainData::ResetDirtyDetails", TerrainData_ResetDirtyDetails)                           \
    X("ZelvaEngine.TerrainData::RefreshPrototypes", TerrainData_RefreshPrototypes)                           \
    X("ZelvaEngine.TerrainData::get_detailPrototypes", TerrainData_get_detailPrototypes)                     \
    X("ZelvaEngine.TerrainData::set_detailPrototypes", TerrainData_set_detailPrototypes)                     \
    X("ZelvaEngine.TerrainData::GetSupportedLayers", TerrainData_GetSupportedLayers)                         \
    X("ZelvaEngine.TerrainData::GetDetailLayer", TerrainData_GetDetailLayer)                                 \
    X("ZelvaEngine.TerrainData::Internal_SetDetailLayer", TerrainData_Internal_SetDetailLayer)               \
    X("ZelvaEngine.TerrainData::get_treeInstances", TerrainData_get_treeInstances)                           \
    X("ZelvaEngine.TerrainData::set_treeInstances", TerrainData_set_treeInstances)                           \
    X("ZelvaEngine.TerrainData::GetTreeInstance", TerrainData_GetTreeInstance)                               \
    X("ZelvaEngine.TerrainData::INTERNAL_CALL_SetTreeInstance", TerrainData_INTERNAL_CALL_SetTreeInstance)   \
    X("ZelvaEngine.TerrainData::get_treeInstanceCount", TerrainData_get_treeInstanceCount)                   \
    X("ZelvaEngine.TerrainData::get_treePrototypes", TerrainData_get_treePrototypes)                         \
    X("ZelvaEngine.TerrainData::set_treePrototypes", TerrainData_set_treePrototypes)                         \
    X("ZelvaEngine.TerrainData::RemoveTreePrototype", TerrainData_RemoveTreePrototype)                       \
    X("ZelvaEngine.TerrainData::RecalculateTreePositions", TerrainData_RecalculateTreePositions)             \
    X("ZelvaEngine.TerrainData::RemoveDetailPrototype", TerrainData_RemoveDetailPrototype)                   \
    X("ZelvaEngine.TerrainData::NeedUpgradeScaledTreePrototypes",                                            \
      TerrainData_NeedUpgradeScaledTreePrototypes)                                                           \
    X("ZelvaEngine.TerrainData::UpgradeScaledTreePrototype", TerrainData_UpgradeScaledTreePrototype)         \
    X("ZelvaEngine.TerrainData::get_alphamapLayers", TerrainData_get_alphamapLayers)                         \
    X("ZelvaEngine.TerrainData::GetAlphamaps", TerrainData_GetAlphamaps)                                     \
    X("ZelvaEngine.TerrainData::get_alphamapResolution", TerrainData_get_alphamapResolution)                 \
    X("ZelvaEngine.TerrainData::set_alphamapResolution", TerrainData_set_alphamapResolution)                 \
    X("ZelvaEngine.TerrainData::get_alphamapWidth", TerrainData_get_alphamapResolution)                      \
    X("ZelvaEngine.TerrainData::get_alphamapHeight", TerrainData_get_alphamapResolution)                     \
    X("ZelvaEngine.TerrainData::get_baseMapResolution", TerrainData_get_baseMapResolution)                   \
    X("ZelvaEngine.TerrainData::set_baseMapResolution", TerrainData_set_baseMapResolution)                   \
    X("ZelvaEngine.TerrainData::Internal_SetAlphamaps", TerrainData_Internal_SetAlphamaps)                   \
    X("ZelvaEngine.TerrainData::RecalculateBasemapIfDirty", TerrainData_RecalculateBasemapIfDirty)           \
    X("ZelvaEngine.TerrainData::SetBasemapDirty", TerrainData_SetBasemapDirty)                               \
    X("ZelvaEngine.TerrainData::GetAlphamapTexture", TerrainData_GetAlphamapTexture)                         \
    X("ZelvaEngine.TerrainData::get_alphamapTextureCount", TerrainData_get_alphamapTextureCount)             \
    X("ZelvaEngine.TerrainData::get_splatPrototypes", TerrainData_get_splatPrototypes)                       \
    X("ZelvaEngine.TerrainData::set_splatPrototypes", TerrainData_set_splatPrototypes)                       \
    X("ZelvaEngine.TerrainData::AddTree", TerrainData_AddTree)                                               \
    X("ZelvaEngine.TerrainData::INTERNAL_CALL_RemoveTrees", TerrainData_INTERNAL_CALL_RemoveTrees)

// Expanded after all the wrappers, since the tables refer to the functions by name and these must
// be declared by then.
ZELVA_DEFINE_BINDING_TABLE(s_TerrainBindings, TERRAIN_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(s_TerrainDataBindings, TERRAIN_DATA_BINDINGS)
} // namespace

// The getters stand outside the unnamed namespace, so other source files can link to them, while
// the tables and the wrappers remain private to this one.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetTerrainBindingTable, s_TerrainBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetTerrainDataBindingTable, s_TerrainDataBindings)

void RegisterTerrainBindings()
{
    // Both tables have to be registered: the first covers Terrain and Tree, the second
    // TerrainData. A further table would need its own call here.
    RegisterBindingTable(s_TerrainBindings);
    RegisterBindingTable(s_TerrainDataBindings);
}
