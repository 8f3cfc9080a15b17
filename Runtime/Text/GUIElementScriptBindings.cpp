// Internal calls of ZelvaEngine.GUIElement, GUITexture and GUILayer: hit tests of one element
// or of a camera's whole GUI layer at a screen point, an element's screen rectangle, and a
// GUI texture's colour, texture, pixel inset and nine-slice borders.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Text/GUIElement.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Text/TextScriptBindings.h"

namespace
{
// The camera's pixel rectangle, or the whole screen for no (or a destroyed) camera.
Rectf GUICameraRect(MonoObject* camera)
{
    return GetCameraOrScreenRect(ScriptingObjectOf<Camera>(camera));
}

// The point is taken as pixels from the camera rectangle's origin and passed on unconverted,
// unlike GUILayer_HitTest, which maps a screen position through the layer's camera. The z
// component is ignored.
ManagedBool GUIElement_HitTest(MonoObject* self, const Vector3f* point, MonoObject* camera)
{
    GUIElement& element = ScriptingSelf<GUIElement>(self);
    return element.HitTest(Vector2f(point->x, point->y), GUICameraRect(camera)) ? 1 : 0;
}
// GetScreenRect is virtual, so the element's own class decides how the rectangle is measured.
Rectf GUIElement_GetScreenRect(MonoObject* self, MonoObject* camera)
{
    GUIElement& element = ScriptingSelf<GUIElement>(self);
    return element.GetScreenRect(GUICameraRect(camera));
}

void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf* color)
{
    *color = ScriptingSelf<GUITexture>(self).GetColor();
}
void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* color)
{
    ScriptingSelf<GUITexture>(self).SetColor(*color);
}
MonoObject* GUITexture_get_texture(MonoObject* self)
{
    Texture* texture = ScriptingSelf<GUITexture>(self).GetTexture();
    // No texture becomes a managed null, without asking for a wrapper.
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}
void GUITexture_set_texture(MonoObject* self, MonoObject* texture)
{
    // Going through SetTexture also refreshes the cached texture size and mip skip. A null texture
    // is accepted there and clears the reference.
    ScriptingSelf<GUITexture>(self).SetTexture(ScriptingObjectOf<Texture>(texture));
}
void GUITexture_INTERNAL_get_pixelInset(MonoObject* self, Rectf* inset)
{
    *inset = ScriptingSelf<GUITexture>(self).GetPixelInset();
}
// The inset's x and y shift the rectangle, and its width and height are added on top. With (10, 5,
// 20, 0) GUITexture::GetScreenRect moves the left edge by 10, the right edge by 30, and the bottom
// and top edges by 5 pixels.
void GUITexture_INTERNAL_set_pixelInset(MonoObject* self, const Rectf* inset)
{
    ScriptingSelf<GUITexture>(self).SetPixelInset(*inset);
}
// A new managed RectOffset owning a copy of the borders; it is not linked to the texture.
MonoObject* GUITexture_get_border(MonoObject* self)
{
    const GUITexture& texture = ScriptingSelf<GUITexture>(self);
    MonoObject* border = scripting_object_new(GetScriptApiCommonClass(&CommonScriptingClasses::rectOffset));
    // The managed object is created before the native record, so this early return has nothing to
    // free.
    if (border == nullptr)
        return nullptr;
    RectOffset* record = new RectOffset();
    record->m_Left = texture.m_LeftBorder;
    record->m_Right = texture.m_RightBorder;
    record->m_Top = texture.m_TopBorder;
    record->m_Bottom = texture.m_BottomBorder;
    // From here the managed object holds the record; nothing in this function deletes it.
    SetNativePointerOfManaged(border, record);
    return border;
}
// The border is tested before self.
void GUITexture_set_border(MonoObject* self, MonoObject* border)
{
    // A null border and a border without a native record both end in the null exception. The copy
    // below reads through the record and so relies on that call not returning. Nothing has been
    // written by then, so the texture keeps its old borders.
    const RectOffset* record =
        border != nullptr ? static_cast<const RectOffset*>(GetStructuredRecord(border)) : nullptr;
    if (record == nullptr)
        Scripting::RaiseNullException("GetRef");
    GUITexture& texture = ScriptingSelf<GUITexture>(self);
    // The four values are copied, so later changes to the managed RectOffset do not reach the
    // texture. A script that edits the object returned by get_border has to assign it back.
    texture.m_LeftBorder = record->m_Left;
    texture.m_RightBorder = record->m_Right;
    texture.m_TopBorder = record->m_Top;
    texture.m_BottomBorder = record->m_Bottom;
}

MonoObject* GUILayer_HitTest(MonoObject* self, const Vector3f* point)
{
    // Only x and y are passed on, because the layer supplies the depth itself from its camera's
    // near distance. No hit becomes a managed null.
    GUIElement* hit = ScriptingSelf<GUILayer>(self).HitTest(Vector2f(point->x, point->y));
    return hit != nullptr ? Scripting::ScriptingWrapperFor(hit) : nullptr;
}

// Pairs each managed method name with the function that serves it. The functions have internal
// linkage, so this table is how they are reached from outside: a new one needs an entry here, and
// a renamed managed method needs its string changed too.
#define GUI_ELEMENT_BINDINGS(X)                                                                              \
    X("ZelvaEngine.GUIElement::INTERNAL_CALL_HitTest", GUIElement_HitTest)                                   \
    X("ZelvaEngine.GUIElement::GetScreenRect", GUIElement_GetScreenRect)                                     \
    X("ZelvaEngine.GUITexture::INTERNAL_get_color", GUITexture_INTERNAL_get_color)                           \
    X("ZelvaEngine.GUITexture::INTERNAL_set_color", GUITexture_INTERNAL_set_color)                           \
    X("ZelvaEngine.GUITexture::get_texture", GUITexture_get_texture)                                         \
    X("ZelvaEngine.GUITexture::set_texture", GUITexture_set_texture)                                         \
    X("ZelvaEngine.GUITexture::INTERNAL_get_pixelInset", GUITexture_INTERNAL_get_pixelInset)                 \
    X("ZelvaEngine.GUITexture::INTERNAL_set_pixelInset", GUITexture_INTERNAL_set_pixelInset)                 \
    X("ZelvaEngine.GUITexture::get_border", GUITexture_get_border)                                           \
    X("ZelvaEngine.GUITexture::set_border", GUITexture_set_border)                                           \
    X("ZelvaEngine.GUILayer::INTERNAL_CALL_HitTest", GUILayer_HitTest)

ZELVA_DEFINE_BINDING_TABLE(kGUIElementBindings, GUI_ELEMENT_BINDINGS)
} // namespace

// Stands outside the anonymous namespace so that the table inside it can be reached from
// elsewhere.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUIElementBindingTable, kGUIElementBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddGUIElementBindingTables,
                                 {kCoreTableGUIElement, 0, &GetGUIElementBindingTable})
