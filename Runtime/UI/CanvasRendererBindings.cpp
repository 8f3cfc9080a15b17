// The internal calls of ZelvaEngine.CanvasRenderer (colour, clipping, materials, texture,
// mesh, depths, and the three vertex-stream helpers) and ZelvaEngine.RectTransformUtility.
// An instance call on a missing managed or native object raises the null-reference exception
// and changes nothing.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/UI/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGeometryFill.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasScreenFitting.h"
#include "Runtime/UI/UIModule.h"

#include <cstring>
#include <vector>

namespace
{
// Returns a reference, so the calls below go straight to the renderer with no null test of their
// own: a missing object has already raised inside this helper. Even a call that needs nothing from
// the renderer goes through here to keep that behaviour.
CanvasRenderer& Self(MonoObject* self)
{
    return ScriptingSelf<CanvasRenderer>(self);
}

// Maps a null native object to a null managed one, so a getter whose slot is empty or out of range
// hands the script null instead of asking for a wrapper.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// Four floats in r, g, b, a order with no constructors, the form in which a colour crosses between
// managed and native code. Scripts pass it by address and receive it by value, so field order and
// size must stay equal to the managed colour's.
struct ManagedColor
{
    float r, g, b, a;
};

// The colour arrives by address and its four components are copied into a temporary, so the
// managed memory is not referred to once the call returns.
void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ManagedColor* color)
{
    Self(self).SetColor(ColorRGBAf(color->r, color->g, color->b, color->a));
}
// Copies component by component because the engine's colour type and the managed layout are
// separate types. It reads the renderer's stored colour, so a value just set is seen before the
// canvas records are synced.
ManagedColor CanvasRenderer_GetColor(MonoObject* self)
{
    const ColorRGBAf& color = Self(self).GetColor();
    return ManagedColor{color.r, color.g, color.b, color.a};
}
// Alpha is the fourth component of the same stored colour, not a separate opacity: after SetColor
// with alpha 0.25 this gives 0.25.
float CanvasRenderer_GetAlpha(MonoObject* self)
{
    return Self(self).GetAlpha();
}
void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    Self(self).SetAlpha(alpha);
}
ManagedBool CanvasRenderer_get_isMask(MonoObject* self)
{
    // The result is unused; the lookup is there so that a missing object raises here as in the
    // other calls, instead of quietly answering false.
    Self(self);
    return 0;
}
void CanvasRenderer_set_isMask(MonoObject* self, ManagedBool)
{
    // The value is dropped because the renderer has no mask state to put it in. A missing object
    // still raises.
    Self(self);
}
void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, const Rectf* rect)
{
    // Passes the position and size as they are, not two corners: a rect at (10, 20) sized 100 by
    // 50 becomes {10, 20, 100, 50}.
    const float values[4] = {rect->x, rect->y, rect->width, rect->height};
    Self(self).EnableRectClipping(values);
}
void CanvasRenderer_DisableRectClipping(MonoObject* self)
{
    CanvasRenderer& renderer = Self(self);
    // With clipping already off the renderer is not touched, so a script may call this every frame
    // without causing record updates.
    if (renderer.HasRectClipping())
        renderer.DisableRectClipping();
}
ManagedBool CanvasRenderer_get_hasRectClipping(MonoObject* self)
{
    return Self(self).HasRectClipping() ? 1 : 0;
}
ManagedBool CanvasRenderer_get_hasPopInstruction(MonoObject* self)
{
    return Self(self).HasPopInstruction() ? 1 : 0;
}
void CanvasRenderer_set_hasPopInstruction(MonoObject* self, ManagedBool value)
{
    // Any non-zero managed byte counts as true; the getters go the other way and give exactly 1 or
    // 0.
    Self(self).SetHasPopInstruction(value != 0);
}
int32_t CanvasRenderer_get_materialCount(MonoObject* self)
{
    return Self(self).GetMaterialCount();
}
void CanvasRenderer_set_materialCount(MonoObject* self, int32_t count)
{
    // The count has to be set before materials are assigned, since SetMaterial refuses an index
    // that is not below it: with a count of 2, indices 0 and 1 can be filled and 2 only logs.
    Self(self).SetMaterialCount(count);
}
void CanvasRenderer_SetMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    // A null managed material becomes a null reference, which empties the slot at that index but
    // leaves the count alone.
    Self(self).SetMaterial(PPtr<Zelva::Material>(ScriptingObjectOf<Zelva::Material>(material)), index);
}
MonoObject* CanvasRenderer_GetMaterial(MonoObject* self, int32_t index)
{
    // The cast resolves the stored reference to a live object. An index past the count and a
    // reference that resolves to nothing both end as null for the script.
    return WrapperOf(static_cast<Zelva::Material*>(Self(self).GetMaterial(index)));
}
int32_t CanvasRenderer_get_popMaterialCount(MonoObject* self)
{
    return Self(self).GetPopMaterialCount();
}
void CanvasRenderer_set_popMaterialCount(MonoObject* self, int32_t count)
{
    // Pop materials have their own list and count, apart from the main ones, so changing one count
    // does not resize the other.
    Self(self).SetPopMaterialCount(count);
}
void CanvasRenderer_SetPopMaterial(MonoObject* self, MonoObject* material, int32_t index)
{
    Self(self).SetPopMaterial(PPtr<Zelva::Material>(ScriptingObjectOf<Zelva::Material>(material)), index);
}
MonoObject* CanvasRenderer_GetPopMaterial(MonoObject* self, int32_t index)
{
    return WrapperOf(static_cast<Zelva::Material*>(Self(self).GetPopMaterial(index)));
}
void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    Self(self).SetTexture(ScriptingObjectOf<Texture>(texture));
}
void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    // A null mesh is a valid argument here: it reaches the renderer as null and makes it drop its
    // reference to the shared mesh data.
    Self(self).SetMesh(ScriptingObjectOf<Mesh>(mesh));
}
void CanvasRenderer_Clear(MonoObject* self)
{
    Self(self).Clear();
}
int32_t CanvasRenderer_get_relativeDepth(MonoObject* self)
{
    return Self(self).GetRelativeDepth();
}
ManagedBool CanvasRenderer_get_cull(MonoObject* self)
{
    return Self(self).GetCull() ? 1 : 0;
}
void CanvasRenderer_set_cull(MonoObject* self, ManagedBool value)
{
    Self(self).SetCull(value != 0);
}
int32_t CanvasRenderer_get_absoluteDepth(MonoObject* self)
{
    return Self(self).GetAbsoluteDepth();
}
ManagedBool CanvasRenderer_get_hasMoved(MonoObject* self)
{
    // Worked out from the pending update bits, not by comparing positions. A waiting bounds or
    // transform update gives true, while a pending colour bit alone gives false.
    return Self(self).HasMoved() ? 1 : 0;
}

// ---- vertex streams

MonoClass* CommonClass(MonoClass* CommonScriptingClasses::*member)
{
    // Takes a pointer to member so that callers can name the class at compile time while the
    // lookup happens at each call, when the manager exists. Without a manager the result is null.
    MonoManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetCommonClasses().*member : nullptr;
}

// The elements of a managed List<T> as records of T (a copy); a null list raises.
template <class T> std::vector<T> ReadList(MonoObject* list)
{
    // The lines below use the list with no further check, so they depend on this raise not
    // returning.
    if (list == nullptr)
        Scripting::RaiseArgumentException("The list cannot be null");
    std::vector<T> records;
    // The fields are looked up on the object's own class, and nothing compares its element type
    // with T. The caller must pick a T whose size and layout equal those of the managed element.
    MonoClass* listClass = scripting_object_get_class(list);
    MonoClassField* itemsField = scripting_class_get_field_from_name(listClass, "_items");
    MonoClassField* sizeField = scripting_class_get_field_from_name(listClass, "_size");
    // An object without these two fields is treated as an empty list, not as an error.
    if (itemsField == nullptr || sizeField == nullptr)
        return records;
    // Field offsets count from the start of the managed object, so they are added directly to its
    // address to read the backing array and the element count.
    const char* base = reinterpret_cast<const char*>(list);
    MonoArray* items = *reinterpret_cast<MonoArray* const*>(base + scripting_field_get_offset(itemsField));
    int32_t size = *reinterpret_cast<const int32_t*>(base + scripting_field_get_offset(sizeField));
    if (items == nullptr || size <= 0)
        return records;
    // The backing array is usually longer than the list, so the list's own count decides: a size
    // of 3 over an array of 4 copies 3. Taking the smaller value also keeps the copy inside the
    // array. The cast to unsigned is sound because sizes of zero and below have already returned.
    const uint32_t count = std::min<uint32_t>(uint32_t(size), scripting_array_length(items));
    records.resize(count);
    std::memcpy(records.data(), scripting_array_element_ptr(items, 0, sizeof(T)), count * sizeof(T));
    return records;
}

// Replaces the list's elements with the records; a null list raises.
template <class T>
void WriteList(MonoObject* list, const std::vector<T>& records, MonoClass* CommonScriptingClasses::*member)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("The list cannot be null");
    const uint32_t count = uint32_t(records.size());
    // Asks for a backing array with room for the records, using the class from CommonClass as its
    // element type. That class must match T, because the copy below moves raw bytes of sizeof(T)
    // per element.
    MonoArray* array = ScriptingListElementsFor(list, CommonClass(member), sizeof(T), count);
    if (array == nullptr)
        return;
    // With no records the copy is skipped but the count is still set below, so writing an empty
    // vector empties the list.
    if (count != 0)
        std::memcpy(scripting_array_element_ptr(array, 0, sizeof(T)), records.data(), count * sizeof(T));
    // Comes after the copy, so the list's count covers the new elements only once they are in
    // place.
    ScriptingListSetCount(list, count);
}

// Turns one list of whole vertices into six parallel lists. Entry i of each output belongs to
// vertex i, so all six end with the same length as the source.
void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* vertices, MonoObject* positions,
                                                 MonoObject* colors, MonoObject* uv0S, MonoObject* uv1S,
                                                 MonoObject* normals, MonoObject* tangents)
{
    // A native copy of the vertices; the loop and the writes below no longer depend on the managed
    // list.
    const std::vector<CanvasVertex> source = ReadList<CanvasVertex>(vertices);
    std::vector<Vector3f> p, n;
    std::vector<ColorRGBA32> c;
    std::vector<Vector2f> u0, u1;
    std::vector<Vector4f> t;
    for (const CanvasVertex& v : source)
    {
        p.push_back(v.position);
        c.push_back(v.color);
        u0.push_back(v.uv0);
        u1.push_back(v.uv1);
        n.push_back(v.normal);
        t.push_back(v.tangent);
    }
    // The lists are written one after another, so a null list raises after those before it have
    // been filled: null normals leave positions, colours and both uv lists already replaced.
    WriteList(positions, p, &CommonScriptingClasses::vector3);
    WriteList(colors, c, &CommonScriptingClasses::color32);
    WriteList(uv0S, u0, &CommonScriptingClasses::vector2);
    WriteList(uv1S, u1, &CommonScriptingClasses::vector2);
    WriteList(normals, n, &CommonScriptingClasses::vector3);
    WriteList(tangents, t, &CommonScriptingClasses::vector4);
}

// Writes the identity order, so four vertices give 0, 1, 2, 3; equal vertices are not merged.
// Passing these indices with the split streams to CreateUIVertexStreamInternal yields the vertices
// in their first order.
void CanvasRenderer_SplitIndiciesStreamsInternal(MonoObject* vertices, MonoObject* indices)
{
    const size_t count = ReadList<CanvasVertex>(vertices).size();
    std::vector<int32_t> sequence(count);
    for (size_t i = 0; i < count; ++i)
        sequence[i] = int32_t(i);
    WriteList(indices, sequence, &CommonScriptingClasses::int32);
}

// An index past any of the lists raises and leaves the vertex list as it was.
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* vertices, MonoObject* positions,
                                                 MonoObject* colors, MonoObject* uv0S, MonoObject* uv1S,
                                                 MonoObject* normals, MonoObject* tangents,
                                                 MonoObject* indices)
{
    // The reverse of the split, driven by the indices: the output has one vertex per index, not
    // per stream entry. Four entries with indices 0, 1, 2, 2, 3, 0 give six vertices, with entries
    // 0 and 2 used twice.
    const std::vector<Vector3f> p = ReadList<Vector3f>(positions);
    const std::vector<ColorRGBA32> c = ReadList<ColorRGBA32>(colors);
    const std::vector<Vector2f> u0 = ReadList<Vector2f>(uv0S);
    const std::vector<Vector2f> u1 = ReadList<Vector2f>(uv1S);
    const std::vector<Vector3f> n = ReadList<Vector3f>(normals);
    const std::vector<Vector4f> t = ReadList<Vector4f>(tangents);
    const std::vector<int32_t> order = ReadList<int32_t>(indices);
    // Tested before the loop, so a null target is reported ahead of any bad index.
    if (vertices == nullptr)
        Scripting::RaiseArgumentException("The list cannot be null");
    std::vector<CanvasVertex> stream;
    stream.reserve(order.size());
    for (int32_t k : order)
    {
        const size_t i = size_t(uint32_t(k));
        // The streams may differ in length, so an index must be below the shortest: with four
        // positions but three normals, index 3 raises. Negative values are caught by the signed
        // test, which is also why the message prints k and not the unsigned copy.
        if (k < 0 || i >= p.size() || i >= c.size() || i >= u0.size() || i >= u1.size() || i >= n.size() ||
            i >= t.size())
            Scripting::RaiseArgumentException("The index %d is past the end of a vertex stream", k);
        CanvasVertex v;
        v.position = p[i];
        v.normal = n[i];
        v.color = c[i];
        v.uv0 = u0[i];
        v.uv1 = u1[i];
        v.tangent = t[i];
        stream.push_back(v);
    }
    // The only write to the managed vertex list, made once every index has passed. Moving it into
    // the loop would leave a half-built list after a bad index.
    WriteList(vertices, stream, &CommonScriptingClasses::uiVertex);
}

// Pairs each managed method name with the function that serves it; the table definition below
// expands the list. The strings are the link to the script side, so they must keep the managed
// spelling exactly, and a new call needs an entry here to be in the table.
#define CANVASRENDERER_BINDINGS(X)                                                                           \
    X("ZelvaEngine.CanvasRenderer::INTERNAL_CALL_SetColor", CanvasRenderer_INTERNAL_CALL_SetColor)           \
    X("ZelvaEngine.CanvasRenderer::GetColor", CanvasRenderer_GetColor)                                       \
    X("ZelvaEngine.CanvasRenderer::GetAlpha", CanvasRenderer_GetAlpha)                                       \
    X("ZelvaEngine.CanvasRenderer::SetAlpha", CanvasRenderer_SetAlpha)                                       \
    X("ZelvaEngine.CanvasRenderer::get_isMask", CanvasRenderer_get_isMask)                                   \
    X("ZelvaEngine.CanvasRenderer::set_isMask", CanvasRenderer_set_isMask)                                   \
    X("ZelvaEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",                                        \
      CanvasRenderer_INTERNAL_CALL_EnableRectClipping)                                                       \
    X("ZelvaEngine.CanvasRenderer::DisableRectClipping", CanvasRenderer_DisableRectClipping)                 \
    X("ZelvaEngine.CanvasRenderer::get_hasRectClipping", CanvasRenderer_get_hasRectClipping)                 \
    X("ZelvaEngine.CanvasRenderer::get_hasPopInstruction", CanvasRenderer_get_hasPopInstruction)             \
    X("ZelvaEngine.CanvasRenderer::set_hasPopInstruction", CanvasRenderer_set_hasPopInstruction)             \
    X("ZelvaEngine.CanvasRenderer::get_materialCount", CanvasRenderer_get_materialCount)                     \
    X("ZelvaEngine.CanvasRenderer::set_materialCount", CanvasRenderer_set_materialCount)                     \
    X("ZelvaEngine.CanvasRenderer::SetMaterial", CanvasRenderer_SetMaterial)                                 \
    X("ZelvaEngine.CanvasRenderer::GetMaterial", CanvasRenderer_GetMaterial)                                 \
    X("ZelvaEngine.CanvasRenderer::get_popMaterialCount", CanvasRenderer_get_popMaterialCount)               \
    X("ZelvaEngine.CanvasRenderer::set_popMaterialCount", CanvasRenderer_set_popMaterialCount)               \
    X("ZelvaEngine.CanvasRenderer::SetPopMaterial", CanvasRenderer_SetPopMaterial)                           \
    X("ZelvaEngine.CanvasRenderer::GetPopMaterial", CanvasRenderer_GetPopMaterial)                           \
    X("ZelvaEngine.CanvasRenderer::SetTexture", CanvasRenderer_SetTexture)                                   \
    X("ZelvaEngine.CanvasRenderer::SetMesh", CanvasRenderer_SetMesh)                                         \
    X("ZelvaEngine.CanvasRenderer::Clear", CanvasRenderer_Clear)                                             \
    X("ZelvaEngine.CanvasRenderer::SplitUIVertexStreamsInternal",                                            \
      CanvasRenderer_SplitUIVertexStreamsInternal)                                                           \
    X("ZelvaEngine.CanvasRenderer::SplitIndiciesStreamsInternal",                                            \
      CanvasRenderer_SplitIndiciesStreamsInternal)                                                           \
    X("ZelvaEngine.CanvasRenderer::CreateUIVertexStreamInternal",                                            \
      CanvasRenderer_CreateUIVertexStreamInternal)                                                           \
    X("ZelvaEngine.CanvasRenderer::get_relativeDepth", CanvasRenderer_get_relativeDepth)                     \
    X("ZelvaEngine.CanvasRenderer::get_cull", CanvasRenderer_get_cull)                                       \
    X("ZelvaEngine.CanvasRenderer::set_cull", CanvasRenderer_set_cull)                                       \
    X("ZelvaEngine.CanvasRenderer::get_absoluteDepth", CanvasRenderer_get_absoluteDepth)                     \
    X("ZelvaEngine.CanvasRenderer::get_hasMoved", CanvasRenderer_get_hasMoved)
ZELVA_DEFINE_BINDING_TABLE(gCanvasRendererBindings, CANVASRENDERER_BINDINGS)

// ---- RectTransformUtility (no check of the arguments' objects)
ManagedBool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect,
                                                                            const Vector2f* point,
                                                                            MonoObject* camera)
{
    // A missing rect transform contains no point.
    RectTransform* transform = ScriptingObjectOf<RectTransform>(rect);
    if (transform == nullptr)
        return 0;
    // The camera is optional: a null one is passed on as null, and only a missing rect transform
    // is answered here.
    return RectangleContainsScreenPoint(*point, *transform, ScriptingObjectOf<Camera>(camera)) ? 1 : 0;
}
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, MonoObject* element,
                                                         MonoObject* canvas, Vector2f* output)
{
    *output =
        PixelAdjustPoint(*point, ScriptingObjectOf<Transform>(element), ScriptingObjectOf<Canvas>(canvas));
}
// Returns the rect by value, where the point version above writes through an output pointer. Null
// objects are handed on unchanged.
Rectf RectTransformUtility_PixelAdjustRect(MonoObject* rect, MonoObject* canvas)
{
    return PixelAdjustRect(ScriptingObjectOf<RectTransform>(rect), ScriptingObjectOf<Canvas>(canvas));
}

#define RECTTRANSFORMUTILITY_BINDINGS(X)                                                                     \
    X("ZelvaEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",                        \
      RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint)                                       \
    X("ZelvaEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",                                    \
      RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint)                                                   \
    X("ZelvaEngine.RectTransformUtility::PixelAdjustRect", RectTransformUtility_PixelAdjustRect)
ZELVA_DEFINE_BINDING_TABLE(gRectTransformUtilityBindings, RECTTRANSFORMUTILITY_BINDINGS)
} // namespace

// The tables live in the unnamed namespace and cannot be named from other source files, so these
// getters stand outside it to give access to them.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCanvasRendererBindingTable, gCanvasRendererBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetRectTransformUtilityBindingTable, gRectTransformUtilityBindings)
