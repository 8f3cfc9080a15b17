// Internal calls of ZelvaEngine.Sprite, SpriteRenderer, Sprites.DataUtility and SortingLayer:
// sprites made from a texture region, their geometry and packing state, a sprite renderer's
// sprite and colour, the UV and padding helpers of user-interface code, and the tag manager's
// sorting layers.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TagManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Meshes/MeshesScriptBindings.h"
#include "Runtime/Mono/ScriptApiCommon.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Sprite
MonoObject* Sprite_Create(MonoObject* texture, const Rectf* rect, const Vector2f* pivot, float pixelsPerUnit,
                          uint32_t extrude, int32_t meshType, const Vector4f* border)
{
    Texture2D* source = ScriptingObjectOf<Texture2D>(texture);
    // A null texture gives the script a null sprite, not an exception. For a 64x64 texture, a
    // rectangle at x 32 with width 32 ends at 64 and passes; width 33 ends at 65 and raises. The
    // code below relies on the raise not returning, as nothing else stops the build.
    if (source == nullptr)
        return nullptr;
    // Only the far edges are compared: a negative origin is not refused here.
    if (rect->x + rect->width > float(source->GetDataWidth()) ||
        rect->y + rect->height > float(source->GetDataHeight()))
        Scripting::RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.",
                                          rect->x, rect->y, rect->width, rect->height, source->GetDataWidth(),
                                          source->GetDataHeight());
    Sprite* sprite = static_cast<Sprite*>(
        Object::Produce(Sprite::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (sprite == nullptr)
        return nullptr;
    // The order matters: Reset and the first awake bring the blank object into a usable state,
    // Initialize fills it from the texture region, and the second awake runs again on the final
    // data.
    sprite->Reset();
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    sprite->Initialize(source, *rect, *pivot, pixelsPerUnit, extrude, meshType, *border);
    sprite->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return Scripting::ScriptingWrapperFor(sprite);
}
// Structs such as the bounds are written through a pointer supplied by the managed side, while
// single numbers like pixelsPerUnit are returned directly. The managed declaration has to use the
// same form.
void Sprite_get_bounds(MonoObject* self, AABB* bounds)
{
    *bounds = ScriptingSelf<Sprite>(self).GetBounds();
}
void Sprite_get_rect(MonoObject* self, Rectf* rect)
{
    *rect = ScriptingSelf<Sprite>(self).GetRect();
}
float Sprite_get_pixelsPerUnit(MonoObject* self)
{
    return ScriptingSelf<Sprite>(self).GetPixelsToUnits();
}
MonoObject* Sprite_get_texture(MonoObject* self)
{
    // This is the render data's texture, the one SetupSpritePropertyBlock binds as _MainTex.
    return Scripting::ScriptingWrapperFor(
        static_cast<Texture2D*>(ScriptingSelf<Sprite>(self).GetRenderData().texture));
}
MonoObject* Sprite_get_associatedAlphaSplitTexture(MonoObject* self)
{
    // The counterpart for _AlphaTex, the separate alpha texture of the render data.
    return Scripting::ScriptingWrapperFor(
        static_cast<Texture2D*>(ScriptingSelf<Sprite>(self).GetRenderData().alphaTexture));
}
// Tight-packed sprites have no rectangle of their own in the atlas.
const SpriteRenderData& RectanglePackedData(MonoObject* self, const char* what)
{
    const SpriteRenderData& data = ScriptingSelf<Sprite>(self).GetRenderData();
    // Only the combination of packed and not rectangle mode is refused. An unpacked sprite passes,
    // because its mode bit is not considered, and so does a rectangle-packed one. The text in what
    // names the property in the exception.
    if ((data.settingsRaw & kSpritePackedBit) != 0 && (data.settingsRaw & kSpritePackingModeBit) == 0)
        Scripting::RaiseZelvaException("Sprite is not rectangle-packed. %s is invalid.", what);
    return data;
}
void Sprite_get_textureRect(MonoObject* self, Rectf* rect)
{
    *rect = RectanglePackedData(self, "TextureRect").textureRect;
}
void Sprite_GetTextureRectOffset(MonoObject* sprite, Vector2f* offset)
{
    *offset = RectanglePackedData(sprite, "TextureRectOffset").textureRectOffset;
}
ManagedBool Sprite_get_packed(MonoObject* self)
{
    // Compared with 0 so that the script receives exactly 1 or 0, not the raw value of the bit.
    return (ScriptingSelf<Sprite>(self).GetRenderData().settingsRaw & kSpritePackedBit) != 0 ? 1 : 0;
}
const SpriteRenderData& PackedData(MonoObject* self)
{
    // Stricter than RectanglePackedData: an unpacked sprite raises here, since packing mode and
    // rotation mean nothing without packing.
    const SpriteRenderData& data = ScriptingSelf<Sprite>(self).GetRenderData();
    if ((data.settingsRaw & kSpritePackedBit) == 0)
        Scripting::RaiseZelvaException("Sprite is not packed.");
    return data;
}
int32_t Sprite_get_packingMode(MonoObject* self)
{
    // 1 stands for rectangle packing and 0 for tight, matching the test in RectanglePackedData;
    // the managed enumeration has to use the same numbers.
    return (PackedData(self).settingsRaw & kSpritePackingModeBit) != 0 ? 1 : 0;
}
int32_t Sprite_get_packingRotation(MonoObject* self)
{
    return PackedData(self).GetPackingRotation();
}
// The pivot is given in pixels here, whereas Sprite_get_uv works with the normalised one.
void Sprite_GetPivot(MonoObject* sprite, Vector2f* pivot)
{
    *pivot = ScriptingSelf<Sprite>(sprite).GetPivotInPixels();
}
void Sprite_get_border(MonoObject* self, Vector4f* border)
{
    *border = ScriptingSelf<Sprite>(self).GetBorder();
}
// One Vector2 per render-data vertex, taken from its position or its texture coordinate.
MonoArray* SpriteVertexArray(const SpriteRenderData& data, bool uv)
{
    // The element size must fit the script class named here, because the loop below writes whole
    // Vector2f values straight into the array's storage.
    const uint32_t count = static_cast<uint32_t>(data.vertices.size());
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::vector2),
                                           sizeof(Vector2f), count);
    // A failed allocation is passed on as null, before any element is touched.
    if (array == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Positions lose their z, as the script side sees a sprite as flat.
        const SpriteVertex& vertex = data.vertices[i];
        *static_cast<Vector2f*>(scripting_array_element_ptr(array, i, sizeof(Vector2f))) =
            uv ? vertex.uv : Vector2f(vertex.pos.x, vertex.pos.y);
    }
    return array;
}
// Vertices and texture coordinates come out in the same order, so an index from
// Sprite_get_triangles fits both arrays.
MonoArray* Sprite_get_vertices(MonoObject* self)
{
    return SpriteVertexArray(ScriptingSelf<Sprite>(self).GetRenderData(), false);
}
MonoArray* Sprite_get_triangles(MonoObject* self)
{
    // The script gets a copy: changing the returned array does not alter the sprite, which takes
    // new geometry through Sprite_OverrideGeometry.
    const std::vector<uint16_t>& indices = ScriptingSelf<Sprite>(self).GetRenderData().indices;
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::uInt16),
                                           sizeof(uint16_t), static_cast<uint32_t>(indices.size()));
    // An empty array has no element 0 to take the address of, so the copy is skipped and the empty
    // array is returned.
    if (array != nullptr && !indices.empty())
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(uint16_t)), indices.data(),
                    indices.size() * sizeof(uint16_t));
    return array;
}
MonoArray* Sprite_get_uv(MonoObject* self)
{
    Sprite& sprite = ScriptingSelf<Sprite>(self);
    SpriteRenderData& data = sprite.GetRenderData();
    // The coordinates are recomputed from pivot and rectangle before they are read, so this getter
    // writes to the sprite's render data, unlike the vertex and triangle getters.
    data.UpdateUVs(false, sprite.GetPivotNormalized(), sprite.GetRect());
    return SpriteVertexArray(data, true);
}
ManagedBool Sprite_OverrideGeometry(MonoObject* self, MonoArray* vertices, MonoArray* triangles)
{
    Sprite& sprite = ScriptingSelf<Sprite>(self);
    // Only a sprite with a tight mesh accepts new geometry. Others log an error against the sprite
    // and return false, without raising an exception.
    if (!sprite.HasTightMesh())
    {
        ErrorStringObject(Format("Not allowed to override geometry on sprite '%s'", sprite.GetName()).c_str(),
                          sprite.GetInstanceID());
        return 0;
    }
    const uint32_t vertexCount = scripting_array_length_safe(vertices);
    const uint32_t indexCount = scripting_array_length_safe(triangles);
    // Element 0 is addressed only when there is one; an empty array goes on as a null pointer with
    // a count of 0, and OverrideGeometry decides what to make of it.
    const Vector2f* points =
        vertexCount > 0
            ? static_cast<const Vector2f*>(scripting_array_element_ptr(vertices, 0, sizeof(Vector2f)))
            : nullptr;
    const uint16_t* indices =
        indexCount > 0
            ? static_cast<const uint16_t*>(scripting_array_element_ptr(triangles, 0, sizeof(uint16_t)))
            : nullptr;
    // The pointers lead directly into the managed arrays, so OverrideGeometry has to take what it
    // needs before it returns. Its verdict is the script's result.
    return sprite.OverrideGeometry(points, static_cast<int>(vertexCount), indices,
                                   static_cast<int>(indexCount))
               ? 1
               : 0;
}

// SpriteRenderer
MonoObject* SpriteRenderer_GetSprite(MonoObject* self)
{
    // Resolves the renderer's reference first, so the script is given a wrapper of the sprite
    // object and not of the reference.
    return Scripting::ScriptingWrapperFor(
        static_cast<Sprite*>(ScriptingSelf<SpriteRenderer>(self).GetSprite()));
}
void SpriteRenderer_SetSprite(MonoObject* self, MonoObject* sprite)
{
    SpriteRenderer& renderer = ScriptingSelf<SpriteRenderer>(self);
    // Passes the reference on by instance ID, which is also what SetSprite compares. A null sprite
    // becomes ID 0, the null reference, and so clears the slot.
    renderer.SetSprite(PPtr<Sprite>::FromInstanceID(
        sprite != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(sprite) : 0));
}
void SpriteRenderer_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = ScriptingSelf<SpriteRenderer>(self).GetColor();
}
void SpriteRenderer_set_color(MonoObject* self, const ColorRGBAf* color)
{
    // Nothing has to be refreshed: the colour is not part of the property block, and the next draw
    // reads it when it converts the tint for the vertices.
    ScriptingSelf<SpriteRenderer>(self).SetColor(*color);
}

// Sprites.DataUtility
Vector4f DataUtility_GetInnerUV(MonoObject* sprite)
{
    // This helper and the two after it return their four floats by value, while the minimum size
    // goes through a pointer; a change of form here needs the same change in the managed
    // declaration.
    return ScriptingSelf<Sprite>(sprite).GetInnerUVs();
}
Vector4f DataUtility_GetOuterUV(MonoObject* sprite)
{
    return ScriptingSelf<Sprite>(sprite).GetOuterUVs();
}
Vector4f DataUtility_GetPadding(MonoObject* sprite)
{
    return ScriptingSelf<Sprite>(sprite).GetPadding();
}
void DataUtility_GetMinSize(MonoObject* sprite, Vector2f* size)
{
    *size = ScriptingSelf<Sprite>(sprite).GetMinSize();
}

// SortingLayer: without a tag manager only the default layer (ID 0) exists.
MonoArray* SortingLayer_GetSortingLayerIDsInternal()
{
    const TagManager* tags = GetTagManager();
    // Without a manager the count is 0 and the script receives an empty array, not null.
    const int count = tags != nullptr ? tags->GetSortingLayerCount() : 0;
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::int32),
                                           sizeof(int32_t), uint32_t(count));
    // The null test on the array is part of the loop condition, so a failed allocation skips the
    // loop and null is returned. tags needs no test here, because a count above 0 implies a
    // manager.
    for (int i = 0; array != nullptr && i < count; ++i)
        *static_cast<int32_t*>(scripting_array_element_ptr(array, uint32_t(i), sizeof(int32_t))) =
            tags->GetSortingLayerUniqueID(i);
    return array;
}
int32_t SortingLayer_GetLayerValueFromID(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // ID 0 is answered with 0 without asking the manager, and other IDs give the same 0 when there
    // is no manager.
    return id != 0 && tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(id) : 0;
}
int32_t SortingLayer_GetLayerValueFromName(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    // The managed string is converted to UTF-8 before the lookup, and an empty name never reaches
    // the manager.
    const std::string text = ICallString{name}.AsUTF8();
    return !text.empty() && tags != nullptr ? tags->GetSortingLayerValueFromName(text) : 0;
}
int32_t SortingLayer_NameToID(MonoString* name)
{
    const TagManager* tags = GetTagManager();
    const std::string text = ICallString{name}.AsUTF8();
    // An empty name gives 0, the ID of the default layer, which SortingLayer_IsValid accepts.
    return !text.empty() && tags != nullptr ? tags->GetSortingLayerUniqueIDFromName(text) : 0;
}
MonoString* SortingLayer_IDToName(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // Tested before the manager, so the default layer has its name even when no manager exists.
    // Other IDs then get a placeholder text, never null.
    if (id == 0)
        return scripting_string_new("Default");
    return scripting_string_new(tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(id)
                                                : "<unknown layer>");
}
ManagedBool SortingLayer_IsValid(int32_t id)
{
    const TagManager* tags = GetTagManager();
    // The conditional operator binds last, so the whole test is turned into 1 or 0. ID 0 is valid
    // with or without a manager; any other ID needs one that knows it.
    return id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(id)) ? 1 : 0;
}

// Adjacent string literals are joined at compile time: SPRITE("get_uv") becomes
// "ZelvaEngine.Sprite::get_uv". The result has to match the managed class and method name exactly.
#define SPRITE(name) "ZelvaEngine.Sprite::" name
#define SPRITE_RENDERER(name) "ZelvaEngine.SpriteRenderer::" name
#define DATA_UTILITY(name) "ZelvaEngine.Sprites.DataUtility::" name
// Each row pairs a managed name with its native function, and X decides what a row expands to. A
// new binding needs a row here as well as its function. The two names may differ:
// "INTERNAL_CALL_Create" leads to Sprite_Create.
#define SPRITE_BINDINGS(X)                                                                                   \
    X(SPRITE("INTERNAL_CALL_Create"), Sprite_Create)                                                         \
    X(SPRITE("INTERNAL_get_bounds"), Sprite_get_bounds)                                                      \
    X(SPRITE("INTERNAL_get_rect"), Sprite_get_rect)                                                          \
    X(SPRITE("get_pixelsPerUnit"), Sprite_get_pixelsPerUnit)                                                 \
    X(SPRITE("get_texture"), Sprite_get_texture)                                                             \
    X(SPRITE("get_associatedAlphaSplitTexture"), Sprite_get_associatedAlphaSplitTexture)                     \
    X(SPRITE("INTERNAL_get_textureRect"), Sprite_get_textureRect)                                            \
    X(SPRITE("get_packed"), Sprite_get_packed)                                                               \
    X(SPRITE("get_packingMode"), Sprite_get_packingMode)                                                     \
    X(SPRITE("get_packingRotation"), Sprite_get_packingRotation)                                             \
    X(SPRITE("Internal_GetTextureRectOffset"), Sprite_GetTextureRectOffset)                                  \
    X(SPRITE("Internal_GetPivot"), Sprite_GetPivot)                                                          \
    X(SPRITE("INTERNAL_get_border"), Sprite_get_border)                                                      \
    X(SPRITE("get_vertices"), Sprite_get_vertices)                                                           \
    X(SPRITE("get_triangles"), Sprite_get_triangles)                                                         \
    X(SPRITE("get_uv"), Sprite_get_uv)                                                                       \
    X(SPRITE("OverrideGeometry"), Sprite_OverrideGeometry)                                                   \
    X(SPRITE_RENDERER("GetSprite_INTERNAL"), SpriteRenderer_GetSprite)                                       \
    X(SPRITE_RENDERER("SetSprite_INTERNAL"), SpriteRenderer_SetSprite)                                       \
    X(SPRITE_RENDERER("INTERNAL_get_color"), SpriteRenderer_get_color)                                       \
    X(SPRITE_RENDERER("INTERNAL_set_color"), SpriteRenderer_set_color)                                       \
    X(DATA_UTILITY("GetInnerUV"), DataUtility_GetInnerUV)                                                    \
    X(DATA_UTILITY("GetOuterUV"), DataUtility_GetOuterUV)                                                    \
    X(DATA_UTILITY("GetPadding"), DataUtility_GetPadding)                                                    \
    X(DATA_UTILITY("Internal_GetMinSize"), DataUtility_GetMinSize)

// Kept as a list of its own because the sorting layer calls are added under a different core table
// than the sprite calls.
#define SORTING_LAYER(name) "ZelvaEngine.SortingLayer::" name
#define SORTING_LAYER_BINDINGS(X)                                                                            \
    X(SORTING_LAYER("GetSortingLayerIDsInternal"), SortingLayer_GetSortingLayerIDsInternal)                  \
    X(SORTING_LAYER("GetLayerValueFromID"), SortingLayer_GetLayerValueFromID)                                \
    X(SORTING_LAYER("GetLayerValueFromName"), SortingLayer_GetLayerValueFromName)                            \
    X(SORTING_LAYER("NameToID"), SortingLayer_NameToID)                                                      \
    X(SORTING_LAYER("IDToName"), SortingLayer_IDToName)                                                      \
    X(SORTING_LAYER("IsValid"), SortingLayer_IsValid)

// Expands the lists into the tables, so it has to follow both the list macros and the functions
// they name.
ZELVA_DEFINE_BINDING_TABLE(kSpriteBindings, SPRITE_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kSortingLayerBindings, SORTING_LAYER_BINDINGS)
} // namespace

// The getters are defined outside the unnamed namespace that holds the tables, and the adder below
// takes their addresses.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSpriteBindingTable, kSpriteBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetSortingLayerBindingTable, kSortingLayerBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddSpriteBindingTables,
                                 {kCoreTableSortingLayer, 0, &GetSortingLayerBindingTable},
                                 {kCoreTableSprite, 0, &GetSpriteBindingTable})
