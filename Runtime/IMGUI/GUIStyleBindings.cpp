// The style table: GUIStyleState records, the fields of the three style classes, the offset
// arithmetic, and the drawing and measuring of a style with a script's content. (The GUIStyle
// and RectOffset records are made and freed by the scripting bridge's structured types, which
// serialize them.)

#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerialization.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Text/Font.h"

#include <mutex>
#include <set>

namespace
{
// Connects the script classes GUIStyleState, RectOffset and GUIStyle to their native records. A
// field call finds its record through a pointer slot in the managed object (RecordOrRaise), while
// most drawing and measuring calls are handed the GUIStyle pointer itself and test it with
// StyleOrRaise. Plain structs carry colours and rectangles across the boundary, and script
// contents are first converted into one of two shared scratch contents. Records made by a managed
// Init are remembered in a locked set, so that Cleanup frees those and no others. The list of
// names at the end ties every entry point to its managed method, and the table built from it is
// how the rest of the program reaches them.
struct StyleColor
{
    // Field order is part of the contract: scripts pass a pointer to four consecutive floats, so
    // reordering these would swap channels without any compile error.
    float r, g, b, a;
};
struct StyleRect
{
    // Position comes first and then size, not two corners. FromManaged and the RectOffset
    // arithmetic both depend on that meaning.
    float x, y, width, height;
};

// The records a managed Init made and its Cleanup has not freed yet. A state or offset that
// refers into a style is not among them, so its own Cleanup leaves it alone. Finalisers run
// Cleanup on the runtime's finaliser thread, hence the lock.
std::mutex gOwnedRecordsLock;
// Holds one set for each record type, created on the first call. The set stores bare addresses
// that are compared and never dereferenced. Callers must hold gOwnedRecordsLock for as long as
// they use the returned reference, because the function takes no lock itself.
template <class T> std::set<const void*>& OwnedRecords()
{
    // Being static inside a template, this is a separate set for each T. A record embedded at the
    // very start of another type's record shares its address, and separate sets keep the two from
    // being confused.
    static std::set<const void*> records;
    return records;
}

// Common entry check of the field calls. T must be the type the object's slot really holds, since
// the cast from void* cannot verify it.
template <class T> T& RecordOrRaise(MonoObject* self)
{
    void** slot = ManagedRecordSlot(self);
    // Two cases end here: a null managed object, for which ManagedRecordSlot returns null, and an
    // object whose slot is empty, as after Cleanup. The dereference below relies on the raise
    // leaving this function.
    if (slot == nullptr || *slot == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<T*>(*slot);
}

// Takes ownership of a freshly allocated record: it either ends up in the object's slot and in the
// owned set, or is deleted here. The caller must not use or free the pointer afterwards.
template <class T> void InitOwned(MonoObject* self, T* record)
{
    void** slot = ManagedRecordSlot(self);
    if (slot == nullptr)
    {
        // With no object to hold the record, nothing could ever reach it again, so it is freed at
        // once instead of leaking.
        delete record;
        return;
    }
    *slot = record;
    if (record != nullptr)
    {
        // The lock covers only the set, which the finaliser thread may be changing for another
        // object at the same moment. The slot belongs to this one object and is written outside
        // the lock.
        std::lock_guard<std::mutex> lock(gOwnedRecordsLock);
        OwnedRecords<T>().insert(record);
    }
}

// Detaches the record from the object in every case, but deletes it only if InitOwned registered
// it. For a state that points into a style, the slot is cleared and the style's memory is left
// untouched.
template <class T> void CleanupOwned(MonoObject* self)
{
    void** slot = ManagedRecordSlot(self);
    // Makes a repeated Cleanup harmless: an explicit call followed by the finaliser finds the slot
    // already empty the second time and returns.
    if (slot == nullptr || *slot == nullptr)
        return;
    // The pointer has to be saved before the slot is cleared, as the slot is the object's only
    // link to the record.
    T* record = static_cast<T*>(*slot);
    *slot = nullptr;
    bool owned = false;
    {
        std::lock_guard<std::mutex> lock(gOwnedRecordsLock);
        // Looks up and unregisters in a single step. erase returns 1 for a record made by Init and
        // 0 for one that refers into a style, so the same record cannot be claimed twice.
        owned = OwnedRecords<T>().erase(record) != 0;
    }
    // Deletion happens after the lock is released, so the record's destructor never runs while
    // other threads wait for the set.
    if (owned)
        delete record;
}

// Inverse of InstanceIDOfWrapper. ID 0 stands for "no object" in both directions and gives a null
// wrapper without any lookup.
MonoObject* WrapperForID(int32_t instanceID)
{
    return instanceID != 0 ? Scripting::ScriptingWrapperForInstanceID(instanceID) : nullptr;
}
// References are stored in the records as instance IDs, not as pointers. A null wrapper and a
// wrapper without a native object both yield 0, so assigning either one clears the reference.
int32_t InstanceIDOfWrapper(MonoObject* wrapper)
{
    // Tests the wrapper first and the resulting object separately below, because a wrapper can
    // exist while its cached native pointer is null.
    Object* object = wrapper != nullptr
                         ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper))
                         : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}

// ---- GUIStyleState
void GUIStyleState_Init(MonoObject* self)
{
    // The record starts with the defaults of GUIStyleState's constructor, and InitOwned disposes
    // of it if self is null.
    InitOwned(self, new GUIStyleState());
}
void GUIStyleState_Cleanup(MonoObject* self)
{
    CleanupOwned<GUIStyleState>(self);
}
void GUIStyleState_SetBackgroundInternal(MonoObject* self, MonoObject* texture)
{
    // Passing a null texture stores ID 0, which the getter below turns back into null.
    RecordOrRaise<GUIStyleState>(self).m_Background.SetInstanceID(InstanceIDOfWrapper(texture));
}
MonoObject* GUIStyleState_GetBackgroundInternal(MonoObject* self)
{
    // The wrapper is looked up from the stored ID on each call, so no managed reference is kept in
    // the record.
    return WrapperForID(RecordOrRaise<GUIStyleState>(self).m_Background.GetInstanceID());
}
void GUIStyleState_INTERNAL_get_textColor(MonoObject* self, StyleColor* value)
{
    // The record is resolved before the output is written, so a raise leaves the caller's colour
    // as it was.
    const ColorRGBAf& color = RecordOrRaise<GUIStyleState>(self).m_TextColor;
    *value = StyleColor{color.r, color.g, color.b, color.a};
}
void GUIStyleState_INTERNAL_set_textColor(MonoObject* self, const StyleColor* value)
{
    // The components are stored as given, without clamping to the 0-1 range.
    RecordOrRaise<GUIStyleState>(self).m_TextColor = ColorRGBAf(value->r, value->g, value->b, value->a);
}

// ---- RectOffset
#define ZELVA_OFFSET_FIELD(field, member)                                                                    \
    int32_t RectOffset_get_##field(MonoObject* self)                                                         \
    {                                                                                                        \
        return RecordOrRaise<RectOffset>(self).member;                                                       \
    }                                                                                                        \
    void RectOffset_set_##field(MonoObject* self, int32_t value)                                             \
    {                                                                                                        \
        RecordOrRaise<RectOffset>(self).member = value;                                                      \
    }
// Each line expands to a getter and a setter: (left, m_Left) produces RectOffset_get_left and
// RectOffset_set_left. The first argument becomes part of the function name, so it must agree with
// the entries in GUISTYLE_BINDINGS. Values are stored unchecked, negative ones included.
ZELVA_OFFSET_FIELD(left, m_Left)
ZELVA_OFFSET_FIELD(right, m_Right)
ZELVA_OFFSET_FIELD(top, m_Top)
ZELVA_OFFSET_FIELD(bottom, m_Bottom)
#undef ZELVA_OFFSET_FIELD
int32_t RectOffset_get_horizontal(MonoObject* self)
{
    // The sum is computed on every call and not stored, so it follows any change to the left or
    // right side.
    const RectOffset& o = RecordOrRaise<RectOffset>(self);
    return o.m_Left + o.m_Right;
}
int32_t RectOffset_get_vertical(MonoObject* self)
{
    const RectOffset& o = RecordOrRaise<RectOffset>(self);
    return o.m_Top + o.m_Bottom;
}
// Grows the rectangle outwards by the four sides. With left 2, right 3, top 4 and bottom 5, the
// rectangle (10, 20, 100, 50) becomes (8, 16, 105, 59).
StyleRect RectOffset_INTERNAL_CALL_Add(MonoObject* self, const StyleRect* rect)
{
    const RectOffset& o = RecordOrRaise<RectOffset>(self);
    // The integer sides are converted once here so that the arithmetic below is done entirely in
    // floats.
    const float l = float(o.m_Left), r = float(o.m_Right), t = float(o.m_Top), b = float(o.m_Bottom);
    return StyleRect{rect->x - l, rect->y - t, rect->width + l + r, rect->height + t + b};
}
// Shrinks the rectangle inwards and undoes Add: with sides 2, 3, 4 and 5 for left, right, top and
// bottom, (8, 16, 105, 59) gives (10, 20, 100, 50) again.
StyleRect RectOffset_INTERNAL_CALL_Remove(MonoObject* self, const StyleRect* rect)
{
    const RectOffset& o = RecordOrRaise<RectOffset>(self);
    const float l = float(o.m_Left), r = float(o.m_Right), t = float(o.m_Top), b = float(o.m_Bottom);
    // The size is not clamped at zero: a width of 4 with left 3 and right 3 gives -2.
    return StyleRect{rect->x + l, rect->y + t, rect->width - l - r, rect->height - t - b};
}

// ---- GUIStyle
MonoString* GUIStyle_get_name(MonoObject* self)
{
    const std::string& name = RecordOrRaise<GUIStyle>(self).m_Name;
    // The length is passed explicitly and counts bytes, not characters, so the string's terminator
    // plays no part.
    return scripting_string_new_len(name.data(), static_cast<uint32_t>(name.size()));
}
void GUIStyle_set_name(MonoObject* self, MonoString* value)
{
    // The style keeps its own std::string, so it does not depend on the managed string staying
    // alive.
    RecordOrRaise<GUIStyle>(self).m_Name = scripting_cpp_string_for(value);
}
// Returns a pointer into the style itself, not a copy, so writes through it change the style and
// it is valid only as long as the style lives. It is never entered in the owned set, which is why
// Cleanup of a state built on it frees nothing.
void* GUIStyle_GetStyleStatePtr(MonoObject* self, int32_t index)
{
    GUIStyleState* state = RecordOrRaise<GUIStyle>(self).GetStyleStatePtr(index);
    // GetStyleStatePtr signals a bad index with null. Index 7 is the last one accepted; 8 or -1
    // raises here with the value in the message.
    if (state == nullptr)
        Scripting::RaiseArgumentException("The style state index %d is outside 0 to 7", index);
    return state;
}
// Copies the source's contents into the style's own slot. Later changes to the source do not reach
// the style, and pointers handed out earlier by GUIStyle_GetStyleStatePtr stay valid and see the
// new values.
void GUIStyle_AssignStyleState(MonoObject* self, int32_t index, const GUIStyleState* source)
{
    GUIStyleState* state = RecordOrRaise<GUIStyle>(self).GetStyleStatePtr(index);
    if (state == nullptr)
        Scripting::RaiseArgumentException("The style state index %d is outside 0 to 7", index);
    // Both checks come before the assignment, so a failing call leaves the style unchanged.
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    *state = *source;
}
// Works like GUIStyle_GetStyleStatePtr: the result refers into the style and shares its lifetime,
// so the receiver must not free it.
void* GUIStyle_GetRectOffsetPtr(MonoObject* self, int32_t index)
{
    RectOffset* offset = RecordOrRaise<GUIStyle>(self).GetRectOffsetPtr(index);
    // There are four offsets, so 3 is the last accepted index and 4 raises.
    if (offset == nullptr)
        Scripting::RaiseArgumentException("The rect offset index %d is outside 0 to 3", index);
    return offset;
}
// Overwrites the four sides in place. The offset's address does not change, so managed objects
// that already refer to it read the new sides.
void GUIStyle_AssignRectOffset(MonoObject* self, int32_t index, const RectOffset* source)
{
    RectOffset* offset = RecordOrRaise<GUIStyle>(self).GetRectOffsetPtr(index);
    if (offset == nullptr)
        Scripting::RaiseArgumentException("The rect offset index %d is outside 0 to 3", index);
    if (source == nullptr)
        Scripting::RaiseNullException("GetRef");
    *offset = *source;
}

// The type argument serves as both the getter's return type and the setter's parameter, so it has
// to match what the managed method declares.
#define ZELVA_STYLE_FIELD(field, type, member)                                                               \
    type GUIStyle_get_##field(MonoObject* self)                                                              \
    {                                                                                                        \
        return RecordOrRaise<GUIStyle>(self).member;                                                         \
    }                                                                                                        \
    void GUIStyle_set_##field(MonoObject* self, type value)                                                  \
    {                                                                                                        \
        RecordOrRaise<GUIStyle>(self).member = value;                                                        \
    }
// Enumerations cross as plain int32_t and are stored without a range check. The code that reads
// them has to cope with odd values, as GUIAlignmentFactors does by treating an alignment outside
// 0-8 as 0.
ZELVA_STYLE_FIELD(imagePosition, int32_t, m_ImagePosition)
ZELVA_STYLE_FIELD(alignment, int32_t, m_Alignment)
ZELVA_STYLE_FIELD(clipping, int32_t, m_TextClipping)
ZELVA_STYLE_FIELD(fixedWidth, float, m_FixedWidth)
ZELVA_STYLE_FIELD(fixedHeight, float, m_FixedHeight)
ZELVA_STYLE_FIELD(fontSize, int32_t, m_FontSize)
ZELVA_STYLE_FIELD(fontStyle, int32_t, m_FontStyle)
#undef ZELVA_STYLE_FIELD
// Booleans travel as one byte and are stored as 0 or 1.
#define ZELVA_STYLE_FLAG(field, member)                                                                      \
    uint8_t GUIStyle_get_##field(MonoObject* self)                                                           \
    {                                                                                                        \
        return RecordOrRaise<GUIStyle>(self).member ? 1 : 0;                                                 \
    }                                                                                                        \
    void GUIStyle_set_##field(MonoObject* self, uint8_t value)                                               \
    {                                                                                                        \
        RecordOrRaise<GUIStyle>(self).member = value != 0;                                                   \
    }
ZELVA_STYLE_FLAG(wordWrap, m_WordWrap)
ZELVA_STYLE_FLAG(richText, m_RichText)
ZELVA_STYLE_FLAG(stretchWidth, m_StretchWidth)
ZELVA_STYLE_FLAG(stretchHeight, m_StretchHeight)
#undef ZELVA_STYLE_FLAG

void GUIStyle_INTERNAL_get_contentOffset(MonoObject* self, Vector2f* value)
{
    // The record keeps the offset as a two-element array, with x at index 0 and y at index 1. The
    // setter below uses the same order.
    const GUIStyle& style = RecordOrRaise<GUIStyle>(self);
    *value = Vector2f(style.m_ContentOffset[0], style.m_ContentOffset[1]);
}
void GUIStyle_INTERNAL_set_contentOffset(MonoObject* self, const Vector2f* value)
{
    GUIStyle& style = RecordOrRaise<GUIStyle>(self);
    style.m_ContentOffset[0] = value->x;
    style.m_ContentOffset[1] = value->y;
}
void GUIStyle_INTERNAL_get_Internal_clipOffset(MonoObject* self, Vector2f* value)
{
    *value = RecordOrRaise<GUIStyle>(self).GetClipOffset();
}
void GUIStyle_INTERNAL_set_Internal_clipOffset(MonoObject* self, const Vector2f* value)
{
    // Goes through the style's accessor instead of writing a member, matching the getter above.
    RecordOrRaise<GUIStyle>(self).SetClipOffset(*value);
}
void GUIStyle_SetFontInternal(MonoObject* self, MonoObject* font)
{
    // Only the font's instance ID is stored. A null font stores 0, and GUIStyle_GetFontInternal
    // then returns null.
    RecordOrRaise<GUIStyle>(self).m_Font.SetInstanceID(InstanceIDOfWrapper(font));
}
MonoObject* GUIStyle_GetFontInternal(MonoObject* self)
{
    return WrapperForID(RecordOrRaise<GUIStyle>(self).m_Font.GetInstanceID());
}
// The measuring calls receive the record itself and do not test it.
float GUIStyle_Internal_GetLineHeight(const GUIStyle* style)
{
    return style->GetLineHeight();
}
// Sets a font shared by all styles, so unlike the neighbouring calls it takes no style and needs
// no record.
void GUIStyle_SetDefaultFont(MonoObject* font)
{
    Object* object =
        font != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(font)) : nullptr;
    // The class is tested before the downcast because the wrapper could belong to any Object.
    // Null, a wrapper without a native object and an object that is not a Font all pass nullptr
    // on.
    GUIStyle::SetDefaultFont(object != nullptr && object->IsDerivedFrom(Font::GetClassIDStatic())
                                 ? static_cast<Font*>(object)
                                 : nullptr);
}

// ---- drawing and measuring with a content (the first scratch content; the prefix label
// keeps its own in the second, so that it does not overwrite a content being drawn)
// The record a drawing or measuring call names; a style whose record is gone (a script passing
// a bare object) raises instead of reading through a null pointer.
const GUIStyle& StyleOrRaise(const GUIStyle* style)
{
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *style;
}
// Only the representation changes: the four numbers are handed over in the same order, with no
// rounding or reordering. The pointer must not be null.
Rectf FromManaged(const StyleRect* r)
{
    return Rectf(r->x, r->y, r->width, r->height);
}
ColorRGBAf FromManaged(const StyleColor* c)
{
    return ColorRGBAf(c->r, c->g, c->b, c->a);
}

// The argument records of the two drawing calls that take many flags, in the managed order.
struct StyleDrawArguments
{
    // The managed side fills this memory directly, so order and width of the fields must stay as
    // they are. With 8-byte pointers, position starts at byte 8 and isHover at byte 24.
    const GUIStyle* target;
    StyleRect position;
    // Flags take four bytes each here, unlike the one-byte booleans of the single-argument calls.
    // Declaring them as bool would shift every flag after the first.
    int32_t isHover, isActive, on, hasKeyboardFocus;
};
struct StyleDrawWithTextSelectionArguments
{
    // With 8-byte pointers, firstPos lies at byte 24, cursorColor at 32, selectionColor at 48 and
    // isHover at 64. Inserting a field anywhere but at the end moves all that follow.
    const GUIStyle* target;
    StyleRect position;
    int32_t firstPos, lastPos;
    StyleColor cursorColor, selectionColor;
    int32_t isHover, isActive, on, hasKeyboardFocus, drawSelectionAsComposition;
};

void GUIStyle_Internal_Draw(MonoObject* content, const StyleDrawArguments* arguments)
{
    // The style is checked before the content is converted, so a call that raises does not
    // overwrite the scratch content. The other drawing and measuring calls keep this order too.
    const GUIStyle& style = StyleOrRaise(arguments->target);
    // The converted content lives in the shared first scratch content, so it holds only until the
    // next conversion. Nothing may keep a reference to it beyond this call.
    style.Draw(GetGUIState(), FromManaged(&arguments->position), MonoGUIContentToTempNative(content),
               arguments->isHover != 0, arguments->isActive != 0, arguments->on != 0,
               arguments->hasKeyboardFocus != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_Draw2(const GUIStyle* target, const StyleRect* position,
                                           MonoObject* content, int32_t controlID, uint8_t on)
{
    const GUIStyle& style = StyleOrRaise(target);
    // The caller supplies a control ID in place of separate hover, active and focus flags; only
    // the on flag is passed directly.
    style.DrawWithControlID(GetGUIState(), FromManaged(position), MonoGUIContentToTempNative(content),
                            controlID, on != 0);
}
void GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel(const GUIStyle* target, const StyleRect* position,
                                                     MonoObject* content, int32_t controlID, uint8_t on)
{
    const GUIStyle& style = StyleOrRaise(target);
    // The second scratch content is filled explicitly, because MonoGUIContentToTempNative would
    // replace the first one, which an enclosing draw may still be reading.
    GUIContent& own = GetTempGUIContent2();
    GUIContentFromScripting(content, own);
    style.DrawWithControlID(GetGUIState(), FromManaged(position), own, controlID, on != 0);
}
// Hands scripts the time of the last input as the starting point for the cursor's flashing.
// Without a GUI manager the result is 0.
float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* manager = GetGUIManager();
    return manager != nullptr ? manager->GetLastInputTime() : 0.0f;
}
void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(const GUIStyle* target, const StyleRect* position,
                                                MonoObject* content, int32_t index,
                                                const StyleColor* cursorColor)
{
    const GUIStyle& style = StyleOrRaise(target);
    // The index is forwarded as given, with no range check at this level.
    style.DrawCursor(GetGUIState(), FromManaged(position), MonoGUIContentToTempNative(content), index,
                     FromManaged(cursorColor));
}
void GUIStyle_Internal_DrawWithTextSelection(MonoObject* content,
                                             const StyleDrawWithTextSelectionArguments* a)
{
    const GUIStyle& style = StyleOrRaise(a->target);
    // The order here differs from the record: flags come first, then the two positions, then the
    // colours. bool and int convert into each other silently, so a swapped pair would still
    // compile.
    style.DrawWithTextSelection(GetGUIState(), FromManaged(&a->position), MonoGUIContentToTempNative(content),
                                a->isHover != 0, a->isActive != 0, a->on != 0, a->hasKeyboardFocus != 0,
                                a->drawSelectionAsComposition != 0, a->firstPos, a->lastPos,
                                FromManaged(&a->cursorColor), FromManaged(&a->selectionColor));
}
void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(const GUIStyle* target, const StyleRect* position,
                                                            MonoObject* content, int32_t index,
                                                            Vector2f* result)
{
    // Needs no GUIState, unlike the drawing calls: the position follows from the style, rectangle,
    // content and index alone.
    const GUIStyle& style = StyleOrRaise(target);
    *result = style.GetCursorPixelPosition(FromManaged(position), MonoGUIContentToTempNative(content), index);
}
// Goes the opposite way to the call above, from a point to an index in the text. The point and the
// rectangle must be in the same coordinate space.
int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(const GUIStyle* target,
                                                             const StyleRect* position, MonoObject* content,
                                                             const Vector2f* point)
{
    const GUIStyle& style = StyleOrRaise(target);
    return style.GetCursorStringIndex(FromManaged(position), MonoGUIContentToTempNative(content), *point);
}
int32_t GUIStyle_Internal_GetNumCharactersThatFitWithinWidth(const GUIStyle* target, MonoString* text,
                                                             float width)
{
    const GUIStyle& style = StyleOrRaise(target);
    // The temporary returned by scripting_cpp_string_for lives until the end of this statement, so
    // the pointer from c_str() stays valid while the UTF-16 string is built. Splitting the
    // expression must keep that string alive.
    const UTF16String converted(scripting_cpp_string_for(text).c_str());
    return style.GetNumCharactersThatFitWithinWidth(converted, width);
}
void GUIStyle_Internal_CalcSize(const GUIStyle* target, MonoObject* content, Vector2f* size)
{
    // Measuring converts into the same first scratch content as drawing, so it replaces whatever
    // the previous call left there.
    const GUIStyle& style = StyleOrRaise(target);
    *size = style.CalcSize(MonoGUIContentToTempNative(content));
}
float GUIStyle_Internal_CalcHeight(const GUIStyle* target, MonoObject* content, float width)
{
    const GUIStyle& style = StyleOrRaise(target);
    // The width is an input here and the height follows from it, whereas
    // GUIStyle_Internal_CalcSize takes no width at all.
    return style.CalcHeight(MonoGUIContentToTempNative(content), width);
}
void GUIStyle_Internal_CalcMinMaxWidth(const GUIStyle* target, MonoObject* content, float* minWidth,
                                       float* maxWidth)
{
    const GUIStyle& style = StyleOrRaise(target);
    // Both results are written by the style straight through the caller's pointers, which must
    // therefore be valid.
    style.CalcMinMaxWidth(MonoGUIContentToTempNative(content), minWidth, maxWidth);
}

// One row for each entry point: the full managed name, then the native function. The names are
// strings, so the compiler cannot notice a misspelt one, and a function's parameters must match
// the managed declaration by hand. A new binding needs both its function above and a row here.
#define GUISTYLE_BINDINGS(X)                                                                                 \
    X("ZelvaEngine.GUIStyleState::Init", GUIStyleState_Init)                                                 \
    X("ZelvaEngine.GUIStyleState::Cleanup", GUIStyleState_Cleanup)                                           \
    X("ZelvaEngine.GUIStyleState::SetBackgroundInternal", GUIStyleState_SetBackgroundInternal)               \
    X("ZelvaEngine.GUIStyleState::GetBackgroundInternal", GUIStyleState_GetBackgroundInternal)               \
    X("ZelvaEngine.GUIStyleState::INTERNAL_get_textColor", GUIStyleState_INTERNAL_get_textColor)             \
    X("ZelvaEngine.GUIStyleState::INTERNAL_set_textColor", GUIStyleState_INTERNAL_set_textColor)             \
    X("ZelvaEngine.RectOffset::get_left", RectOffset_get_left)                                               \
    X("ZelvaEngine.RectOffset::set_left", RectOffset_set_left)                                               \
    X("ZelvaEngine.RectOffset::get_right", RectOffset_get_right)                                             \
    X("ZelvaEngine.RectOffset::set_right", RectOffset_set_right)                                             \
    X("ZelvaEngine.RectOffset::get_top", RectOffset_get_top)                                                 \
    X("ZelvaEngine.RectOffset::set_top", RectOffset_set_top)                                                 \
    X("ZelvaEngine.RectOffset::get_bottom", RectOffset_get_bottom)                                           \
    X("ZelvaEngine.RectOffset::set_bottom", RectOffset_set_bottom)                                           \
    X("ZelvaEngine.RectOffset::get_horizontal", RectOffset_get_horizontal)                                   \
    X("ZelvaEngine.RectOffset::get_vertical", RectOffset_get_vertical)                                       \
    X("ZelvaEngine.RectOffset::INTERNAL_CALL_Add", RectOffset_INTERNAL_CALL_Add)                             \
    X("ZelvaEngine.RectOffset::INTERNAL_CALL_Remove", RectOffset_INTERNAL_CALL_Remove)                       \
    X("ZelvaEngine.GUIStyle::get_name", GUIStyle_get_name)                                                   \
    X("ZelvaEngine.GUIStyle::set_name", GUIStyle_set_name)                                                   \
    X("ZelvaEngine.GUIStyle::GetStyleStatePtr", GUIStyle_GetStyleStatePtr)                                   \
    X("ZelvaEngine.GUIStyle::AssignStyleState", GUIStyle_AssignStyleState)                                   \
    X("ZelvaEngine.GUIStyle::GetRectOffsetPtr", GUIStyle_GetRectOffsetPtr)                                   \
    X("ZelvaEngine.GUIStyle::AssignRectOffset", GUIStyle_AssignRectOffset)                                   \
    X("ZelvaEngine.GUIStyle::get_imagePosition", GUIStyle_get_imagePosition)                                 \
    X("ZelvaEngine.GUIStyle::set_imagePosition", GUIStyle_set_imagePosition)                                 \
    X("ZelvaEngine.GUIStyle::get_alignment", GUIStyle_get_alignment)                                         \
    X("ZelvaEngine.GUIStyle::set_alignment", GUIStyle_set_alignment)                                         \
    X("ZelvaEngine.GUIStyle::get_wordWrap", GUIStyle_get_wordWrap)                                           \
    X("ZelvaEngine.GUIStyle::set_wordWrap", GUIStyle_set_wordWrap)                                           \
    X("ZelvaEngine.GUIStyle::get_clipping", GUIStyle_get_clipping)                                           \
    X("ZelvaEngine.GUIStyle::set_clipping", GUIStyle_set_clipping)                                           \
    X("ZelvaEngine.GUIStyle::INTERNAL_get_contentOffset", GUIStyle_INTERNAL_get_contentOffset)               \
    X("ZelvaEngine.GUIStyle::INTERNAL_set_contentOffset", GUIStyle_INTERNAL_set_contentOffset)               \
    X("ZelvaEngine.GUIStyle::INTERNAL_get_Internal_clipOffset", GUIStyle_INTERNAL_get_Internal_clipOffset)   \
    X("ZelvaEngine.GUIStyle::INTERNAL_set_Internal_clipOffset", GUIStyle_INTERNAL_set_Internal_clipOffset)   \
    X("ZelvaEngine.GUIStyle::get_fixedWidth", GUIStyle_get_fixedWidth)                                       \
    X("ZelvaEngine.GUIStyle::set_fixedWidth", GUIStyle_set_fixedWidth)                                       \
    X("ZelvaEngine.GUIStyle::get_fixedHeight", GUIStyle_get_fixedHeight)                                     \
    X("ZelvaEngine.GUIStyle::set_fixedHeight", GUIStyle_set_fixedHeight)                                     \
    X("ZelvaEngine.GUIStyle::get_stretchWidth", GUIStyle_get_stretchWidth)                                   \
    X("ZelvaEngine.GUIStyle::set_stretchWidth", GUIStyle_set_stretchWidth)                                   \
    X("ZelvaEngine.GUIStyle::get_stretchHeight", GUIStyle_get_stretchHeight)                                 \
    X("ZelvaEngine.GUIStyle::set_stretchHeight", GUIStyle_set_stretchHeight)                                 \
    X("ZelvaEngine.GUIStyle::Internal_GetLineHeight", GUIStyle_Internal_GetLineHeight)                       \
    X("ZelvaEngine.GUIStyle::SetFontInternal", GUIStyle_SetFontInternal)                                     \
    X("ZelvaEngine.GUIStyle::GetFontInternal", GUIStyle_GetFontInternal)                                     \
    X("ZelvaEngine.GUIStyle::get_fontSize", GUIStyle_get_fontSize)                                           \
    X("ZelvaEngine.GUIStyle::set_fontSize", GUIStyle_set_fontSize)                                           \
    X("ZelvaEngine.GUIStyle::get_fontStyle", GUIStyle_get_fontStyle)                                         \
    X("ZelvaEngine.GUIStyle::set_fontStyle", GUIStyle_set_fontStyle)                                         \
    X("ZelvaEngine.GUIStyle::get_richText", GUIStyle_get_richText)                                           \
    X("ZelvaEngine.GUIStyle::set_richText", GUIStyle_set_richText)                                           \
    X("ZelvaEngine.GUIStyle::Internal_Draw", GUIStyle_Internal_Draw)                                         \
    X("ZelvaEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2", GUIStyle_INTERNAL_CALL_Internal_Draw2)           \
    X("ZelvaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawPrefixLabel",                                        \
      GUIStyle_INTERNAL_CALL_Internal_DrawPrefixLabel)                                                       \
    X("ZelvaEngine.GUIStyle::Internal_GetCursorFlashOffset", GUIStyle_Internal_GetCursorFlashOffset)         \
    X("ZelvaEngine.GUIStyle::INTERNAL_CALL_Internal_DrawCursor", GUIStyle_INTERNAL_CALL_Internal_DrawCursor) \
    X("ZelvaEngine.GUIStyle::Internal_DrawWithTextSelection", GUIStyle_Internal_DrawWithTextSelection)       \
    X("ZelvaEngine.GUIStyle::SetDefaultFont", GUIStyle_SetDefaultFont)                                       \
    X("ZelvaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition",                                 \
      GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition)                                                \
    X("ZelvaEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex",                                   \
      GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex)                                                  \
    X("ZelvaEngine.GUIStyle::Internal_GetNumCharactersThatFitWithinWidth",                                   \
      GUIStyle_Internal_GetNumCharactersThatFitWithinWidth)                                                  \
    X("ZelvaEngine.GUIStyle::Internal_CalcSize", GUIStyle_Internal_CalcSize)                                 \
    X("ZelvaEngine.GUIStyle::Internal_CalcHeight", GUIStyle_Internal_CalcHeight)                             \
    X("ZelvaEngine.GUIStyle::Internal_CalcMinMaxWidth", GUIStyle_Internal_CalcMinMaxWidth)
// Expands the list inside the unnamed namespace, where the functions it refers to are visible.
ZELVA_DEFINE_BINDING_TABLE(gGUIStyleBindings, GUISTYLE_BINDINGS)
} // namespace

// Stands outside the unnamed namespace because names inside it cannot be linked from other source
// files.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUIStyleBindingTable, gGUIStyleBindings)

void** ManagedRecordSlot(MonoObject* self)
{
    // The slot is the first pointer-sized field after the object header, so the managed classes
    // must keep their native pointer as their first instance field. The cast to char* makes the
    // offset count in bytes: with a 16-byte header the slot is at self + 16. The address is
    // returned, not the value, so that Init and Cleanup can write to it.
    return self != nullptr ? reinterpret_cast<void**>(reinterpret_cast<char*>(self) + kMonoObjectHeaderSize)
                           : nullptr;
}
