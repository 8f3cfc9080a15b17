// The internal calls of ZelvaEngine.Canvas and ZelvaEngine.CanvasGroup. An instance call on a
// missing managed or native object raises the null-reference exception and changes nothing;
// the render mode, camera, scale factor and reference pixels per unit are the root canvas's.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRegistry.h"
#include "Runtime/UI/UIModule.h"

#include <string>

namespace
{
// The instance calls on a canvas resolve the managed object here first. It returns a reference and
// callers use it unchecked, so a failed lookup has to leave through the exception raised in
// ScriptingSelf and never come back as a value.
Canvas& SelfCanvas(MonoObject* self)
{
    return ScriptingSelf<Canvas>(self);
}
CanvasGroup& SelfGroup(MonoObject* self)
{
    return ScriptingSelf<CanvasGroup>(self);
}

// The mode is read from the root, so a nested canvas reports its root's mode and not the one it
// holds itself.
int32_t Canvas_get_renderMode(MonoObject* self)
{
    return SelfCanvas(self).GetRootCanvas().GetOwnRenderMode();
}
// The write lands on the root as well: setting the mode through a nested canvas changes what
// get_renderMode returns for each canvas under that root.
void Canvas_set_renderMode(MonoObject* self, int32_t mode)
{
    SelfCanvas(self).GetRootCanvas().SetRenderMode(mode);
}
// Booleans cross to managed code as ManagedBool, so the getters spell out 1 or 0, and the setters
// take any non-zero value as true.
ManagedBool Canvas_get_isRootCanvas(MonoObject* self)
{
    return SelfCanvas(self).IsRootCanvas() ? 1 : 0;
}
// A canvas without a camera gives managed null; a wrapper is only requested for a camera that
// exists.
MonoObject* Canvas_get_worldCamera(MonoObject* self)
{
    Camera* camera = SelfCanvas(self).GetCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}
void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera)
{
    // Resolved in a statement of its own, so a missing canvas raises before the camera argument is
    // converted, whatever order the compiler picks for a call's object and its arguments.
    Canvas& canvas = SelfCanvas(self);
    canvas.SetCamera(PPtr<Camera>(ScriptingObjectOf<Camera>(camera)));
}
// The rectangle goes back through a pointer supplied by the caller. If the canvas lookup raises,
// the assignment is not reached and the caller's value stays as it was.
void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* value)
{
    *value = SelfCanvas(self).GetPixelRect();
}
// Unlike renderMode, this binding does not step to the root itself; it asks the canvas it was
// given and relies on Canvas to answer with the root's factor. The same holds for the camera and
// the reference pixels per unit.
float Canvas_get_scaleFactor(MonoObject* self)
{
    return SelfCanvas(self).GetScaleFactor();
}
void Canvas_set_scaleFactor(MonoObject* self, float value)
{
    SelfCanvas(self).SetScaleFactor(value);
}
float Canvas_get_referencePixelsPerUnit(MonoObject* self)
{
    return SelfCanvas(self).GetReferencePixelsPerUnit();
}
void Canvas_set_referencePixelsPerUnit(MonoObject* self, float value)
{
    SelfCanvas(self).SetReferencePixelsPerUnit(value);
}
ManagedBool Canvas_get_overridePixelPerfect(MonoObject* self)
{
    return SelfCanvas(self).GetOverridePixelPerfect() ? 1 : 0;
}
void Canvas_set_overridePixelPerfect(MonoObject* self, ManagedBool value)
{
    Canvas& canvas = SelfCanvas(self);
    // Both sides are compared as bool, so a managed value of 2 matches a stored true. The setter
    // runs only on a real change, whereas set_pixelPerfect below passes each write on.
    if (canvas.GetOverridePixelPerfect() != (value != 0))
        canvas.SetOverridePixelPerfect(value != 0);
}
ManagedBool Canvas_get_pixelPerfect(MonoObject* self)
{
    return SelfCanvas(self).GetPixelPerfect() ? 1 : 0;
}
void Canvas_set_pixelPerfect(MonoObject* self, ManagedBool value)
{
    SelfCanvas(self).SetPixelPerfect(value != 0);
}
float Canvas_get_planeDistance(MonoObject* self)
{
    return SelfCanvas(self).GetPlaneDistance();
}
void Canvas_set_planeDistance(MonoObject* self, float value)
{
    SelfCanvas(self).SetPlaneDistance(value);
}
// The order is looked up in the canvas registry by the canvas's address rather than read from the
// canvas, and the table below offers no setter for it.
int32_t Canvas_get_renderOrder(MonoObject* self)
{
    return GetCanvasRegistry().GetRenderOrder(&SelfCanvas(self));
}
ManagedBool Canvas_get_overrideSorting(MonoObject* self)
{
    return SelfCanvas(self).GetOverrideSorting() ? 1 : 0;
}
void Canvas_set_overrideSorting(MonoObject* self, ManagedBool value)
{
    SelfCanvas(self).SetOverrideSorting(value != 0);
}
// Reading and writing are not symmetric: this asks the sorting root, while the setter addresses
// the canvas itself. If a nested canvas sorts with a root of order 3, the getter returns the
// root's 3, whatever order the nested canvas holds.
int32_t Canvas_get_sortingOrder(MonoObject* self)
{
    return SelfCanvas(self).GetSortingRoot().GetSortingOrder();
}
void Canvas_set_sortingOrder(MonoObject* self, int32_t order)
{
    // The order is narrowed to 16 bits. Values from -32768 to 32767 pass unchanged; beyond that
    // the low 16 bits remain, so 40000 arrives as -25536.
    SelfCanvas(self).SetSortingOrder(int16_t(order));
}
// Returns the layer in effect for the canvas, while the setter below hands the ID to the canvas
// itself, so the value read need not be the one last written.
int32_t Canvas_get_sortingLayerID(MonoObject* self)
{
    return SelfCanvas(self).GetEffectiveSortingLayerID();
}
void Canvas_set_sortingLayerID(MonoObject* self, int32_t id)
{
    SelfCanvas(self).SetSortingLayerID(id);
}
int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self)
{
    return SelfCanvas(self).GetCachedSortingLayerValue();
}
MonoString* Canvas_get_sortingLayerName(MonoObject* self)
{
    return scripting_string_new(SelfCanvas(self).GetSortingLayerName());
}
void Canvas_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    // As in set_worldCamera, the canvas is resolved before the string is converted, so a missing
    // canvas raises first.
    Canvas& canvas = SelfCanvas(self);
    canvas.SetSortingLayerName(scripting_cpp_string_for(name));
}
// Takes no self, so it cannot raise for a missing canvas; a missing material gives managed null.
MonoObject* Canvas_GetDefaultCanvasMaterial()
{
    Zelva::Material* material = Canvas::GetDefaultCanvasMaterial();
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}

// Each row pairs a managed method name with its native function. The names are plain strings, so
// the compiler does not catch a misspelt one. The last two rows share one function, which makes
// the default text material the same object as the default material.
#define CANVAS_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Canvas::get_renderMode", Canvas_get_renderMode)                                           \
    X("ZelvaEngine.Canvas::set_renderMode", Canvas_set_renderMode)                                           \
    X("ZelvaEngine.Canvas::get_isRootCanvas", Canvas_get_isRootCanvas)                                       \
    X("ZelvaEngine.Canvas::get_worldCamera", Canvas_get_worldCamera)                                         \
    X("ZelvaEngine.Canvas::set_worldCamera", Canvas_set_worldCamera)                                         \
    X("ZelvaEngine.Canvas::INTERNAL_get_pixelRect", Canvas_INTERNAL_get_pixelRect)                           \
    X("ZelvaEngine.Canvas::get_scaleFactor", Canvas_get_scaleFactor)                                         \
    X("ZelvaEngine.Canvas::set_scaleFactor", Canvas_set_scaleFactor)                                         \
    X("ZelvaEngine.Canvas::get_referencePixelsPerUnit", Canvas_get_referencePixelsPerUnit)                   \
    X("ZelvaEngine.Canvas::set_referencePixelsPerUnit", Canvas_set_referencePixelsPerUnit)                   \
    X("ZelvaEngine.Canvas::get_overridePixelPerfect", Canvas_get_overridePixelPerfect)                       \
    X("ZelvaEngine.Canvas::set_overridePixelPerfect", Canvas_set_overridePixelPerfect)                       \
    X("ZelvaEngine.Canvas::get_pixelPerfect", Canvas_get_pixelPerfect)                                       \
    X("ZelvaEngine.Canvas::set_pixelPerfect", Canvas_set_pixelPerfect)                                       \
    X("ZelvaEngine.Canvas::get_planeDistance", Canvas_get_planeDistance)                                     \
    X("ZelvaEngine.Canvas::set_planeDistance", Canvas_set_planeDistance)                                     \
    X("ZelvaEngine.Canvas::get_renderOrder", Canvas_get_renderOrder)                                         \
    X("ZelvaEngine.Canvas::get_overrideSorting", Canvas_get_overrideSorting)                                 \
    X("ZelvaEngine.Canvas::set_overrideSorting", Canvas_set_overrideSorting)                                 \
    X("ZelvaEngine.Canvas::get_sortingOrder", Canvas_get_sortingOrder)                                       \
    X("ZelvaEngine.Canvas::set_sortingOrder", Canvas_set_sortingOrder)                                       \
    X("ZelvaEngine.Canvas::get_sortingLayerID", Canvas_get_sortingLayerID)                                   \
    X("ZelvaEngine.Canvas::set_sortingLayerID", Canvas_set_sortingLayerID)                                   \
    X("ZelvaEngine.Canvas::get_cachedSortingLayerValue", Canvas_get_cachedSortingLayerValue)                 \
    X("ZelvaEngine.Canvas::get_sortingLayerName", Canvas_get_sortingLayerName)                               \
    X("ZelvaEngine.Canvas::set_sortingLayerName", Canvas_set_sortingLayerName)                               \
    X("ZelvaEngine.Canvas::GetDefaultCanvasMaterial", Canvas_GetDefaultCanvasMaterial)                       \
    X("ZelvaEngine.Canvas::GetDefaultCanvasTextMaterial", Canvas_GetDefaultCanvasMaterial)
// The list is expanded here, so each function it names must be declared above this line.
ZELVA_DEFINE_BINDING_TABLE(gCanvasBindings, CANVAS_BINDINGS)

float CanvasGroup_get_alpha(MonoObject* self)
{
    return SelfGroup(self).GetAlpha();
}
void CanvasGroup_set_alpha(MonoObject* self, float value)
{
    SelfGroup(self).SetAlpha(value);
}
// The first parameter forms the binding's function name and the second the native accessor:
// interactable with Interactable gives CanvasGroup_get_interactable, which calls GetInteractable.
// Searching the source for such a full name finds only its table row.
#define ZELVA_GROUP_FLAG(name, Name)                                                                         \
    ManagedBool CanvasGroup_get_##name(MonoObject* self)                                                     \
    {                                                                                                        \
        return SelfGroup(self).Get##Name() ? 1 : 0;                                                          \
    }                                                                                                        \
    void CanvasGroup_set_##name(MonoObject* self, ManagedBool value)                                         \
    {                                                                                                        \
        SelfGroup(self).Set##Name(value != 0);                                                               \
    }
// Each line creates one getter and one setter. A new flag also needs its two rows in
// CANVASGROUP_BINDINGS, or managed code cannot reach it.
ZELVA_GROUP_FLAG(interactable, Interactable)
ZELVA_GROUP_FLAG(blocksRaycasts, BlocksRaycasts)
ZELVA_GROUP_FLAG(ignoreParentGroups, IgnoreParentGroups)
#undef ZELVA_GROUP_FLAG

#define CANVASGROUP_BINDINGS(X)                                                                              \
    X("ZelvaEngine.CanvasGroup::get_alpha", CanvasGroup_get_alpha)                                           \
    X("ZelvaEngine.CanvasGroup::set_alpha", CanvasGroup_set_alpha)                                           \
    X("ZelvaEngine.CanvasGroup::get_interactable", CanvasGroup_get_interactable)                             \
    X("ZelvaEngine.CanvasGroup::set_interactable", CanvasGroup_set_interactable)                             \
    X("ZelvaEngine.CanvasGroup::get_blocksRaycasts", CanvasGroup_get_blocksRaycasts)                         \
    X("ZelvaEngine.CanvasGroup::set_blocksRaycasts", CanvasGroup_set_blocksRaycasts)                         \
    X("ZelvaEngine.CanvasGroup::get_ignoreParentGroups", CanvasGroup_get_ignoreParentGroups)                 \
    X("ZelvaEngine.CanvasGroup::set_ignoreParentGroups", CanvasGroup_set_ignoreParentGroups)
ZELVA_DEFINE_BINDING_TABLE(gCanvasGroupBindings, CANVASGROUP_BINDINGS)
} // namespace

// The tables sit in the unnamed namespace and are invisible to other source files; these getters
// stand outside it so that the registration code can reach them.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCanvasBindingTable, gCanvasBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCanvasGroupBindingTable, gCanvasGroupBindings)
