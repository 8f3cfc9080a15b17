// The state tables: event records and the GUI event queue, the GUI state's colours, flags
// and tooltips, the native label, button and toggle, windows and their layout, control names
// and IDs, the hot and keyboard controls, the clipboard, the skins, the clip stack and the
// cursor flash speed.

#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/ScriptSerializationStructured.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace
{
// Records made by Event.Init and Event.InitCopy, with the managed object that owns each: a
// script may lend one to another object (InitPtr), which never frees it. Finalisers run
// Cleanup on the runtime's finaliser thread, hence the lock.
std::mutex gLiveEventsLock;
// Built on first use. Every reader and writer holds gLiveEventsLock while touching the map, and
// new code has to do the same.
std::map<const InputEvent*, const MonoObject*>& LiveEvents()
{
    static std::map<const InputEvent*, const MonoObject*> records;
    return records;
}

// Answers a default record for a null source, otherwise a copy of it, and null when the allocation
// fails, so callers have to test the result.
InputEvent* NewEventRecord(const InputEvent* source)
{
    // The label has to stay kMemEditorGui: a record made here can become the GUI state's own event
    // in Event_Cleanup, and GUIState frees its event under that label.
    void* memory =
        malloc_internal(sizeof(InputEvent), alignof(InputEvent), kMemEditorGui, 0, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return source != nullptr ? new (memory) InputEvent(*source) : new (memory) InputEvent();
}

// The record must not be null, and it should already be out of LiveEvents, or IsLiveEventRecord
// would go on accepting its address.
void FreeEventRecord(InputEvent* record)
{
    record->~InputEvent();
    free_alloc_internal(record, kMemEditorGui);
}

// Stores a new record as the object's own; a failed allocation leaves the record null.
void AdoptNewRecord(MonoObject* self, InputEvent* record)
{
    void** slot = ManagedRecordSlot(self);
    if (slot == nullptr)
    {
        // Without a slot the object could never hand the record back to Cleanup, so it is freed at
        // once and never registered.
        if (record != nullptr)
            FreeEventRecord(record);
        return;
    }
    *slot = record;
    // A null record stays out of the map; the object then simply has none, and EventOrRaise raises
    // on its next use.
    if (record != nullptr)
    {
        std::lock_guard<std::mutex> lock(gLiveEventsLock);
        // The owner is stored beside the record because several managed objects can hold the same
        // pointer; Event_Cleanup compares it with the object being cleaned up.
        LiveEvents()[record] = self;
    }
}

// Gate for the accessors below: a managed object without a record, for example after its Cleanup,
// gives the script a null-reference exception. The raise must not return, since the next statement
// reads through the slot.
InputEvent& EventOrRaise(MonoObject* self)
{
    void** slot = ManagedRecordSlot(self);
    if (slot == nullptr || *slot == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<InputEvent*>(*slot);
}

// Needs CreateGUIState to have run. Code that may be called earlier or later has to take
// GetGUIStatePtr and test it, as Event_Cleanup and GUIUtility_Internal_GetGUIDepth do.
GUIState& State()
{
    return GetGUIState();
}

// Crosses to managed code through a pointer, so the order and size of the four floats are part of
// the binding's contract and must match the managed structure.
struct ManagedColor
{
    float r, g, b, a;
};
// Converts member by member, so the engine's colour type may be laid out differently from the
// managed one.
ManagedColor ToManaged(const ColorRGBAf& c)
{
    return ManagedColor{c.r, c.g, c.b, c.a};
}
ColorRGBAf FromManaged(const ManagedColor* c)
{
    return ColorRGBAf(c->r, c->g, c->b, c->a);
}

// ---- Event
void Event_Init(MonoObject* self)
{
    AdoptNewRecord(self, NewEventRecord(nullptr));
}
// Only the owner frees. If object A made the record and B borrowed it through InitPtr, cleaning up
// B just empties B's slot, while cleaning up A erases the map entry and frees the record. The slot
// is nulled first, so a second Cleanup returns early.
void Event_Cleanup(MonoObject* self)
{
    void** slot = ManagedRecordSlot(self);
    if (slot == nullptr || *slot == nullptr)
        return;
    InputEvent* record = static_cast<InputEvent*>(*slot);
    *slot = nullptr;
    {
        // The inner block keeps the lock to the map work alone; it is released before the GUI
        // state is patched and the record freed.
        std::lock_guard<std::mutex> lock(gLiveEventsLock);
        auto found = LiveEvents().find(record);
        if (found == LiveEvents().end() || found->second != self)
            return; // borrowed, or not a record of ours
        // Erased before the memory is freed, so that the address stops counting as live before it
        // can be reused by another allocation.
        LiveEvents().erase(found);
    }
    // The GUI state must not keep pointing at a freed record.
    if (GUIState* state = GetGUIStatePtr(); state != nullptr && state->m_CurrentEvent == record)
    {
        // The state gets a copy with the same contents, so a pass that is still reading the
        // current event sees no change. Marking it as owned makes SetNativeEvent or the state's
        // destructor free the copy later; it is not in LiveEvents, so no managed object will.
        state->m_CurrentEvent = NewEventRecord(record);
        state->m_OwnsEvent = true;
    }
    FreeEventRecord(record);
}
// The record is allocated before the source is tested.
void Event_InitCopy(MonoObject* self, MonoObject* source)
{
    InputEvent* record = NewEventRecord(nullptr);
    AdoptNewRecord(self, record);
    // If the source has no record this raises with self already holding its blank one, which stays
    // registered and is freed by self's own Cleanup.
    const InputEvent& from = EventOrRaise(source);
    if (record != nullptr)
        *record = from;
}
// Borrows a record that another managed object made. The map entry is left as it is, so ownership
// stays with the maker.
void Event_InitPtr(MonoObject* self, void* pointer)
{
    const InputEvent* record = static_cast<const InputEvent*>(pointer);
    // The pointer is looked up by address and not read, so a stale or arbitrary value from a
    // script raises an exception here. Null fails the test too.
    if (!IsLiveEventRecord(record))
        Scripting::RaiseArgumentException("The pointer is not an event record");
    void** slot = ManagedRecordSlot(self);
    if (slot != nullptr)
        *slot = pointer;
}
// Makes a script's record the current event without taking ownership. The state then points
// straight at it, so later changes through the managed Event object are seen by the running pass;
// Event_Cleanup swaps in a copy when the owner goes away.
void Event_Internal_SetNativeEvent(void* pointer)
{
    InputEvent* record = static_cast<InputEvent*>(pointer);
    if (!IsLiveEventRecord(record))
        Scripting::RaiseArgumentException("The pointer is not an event record");
    State().SetNativeEvent(record);
}
// When the record is the current event, this is what DoOnGUIPass reports at its end. Until then,
// further requests to the control list answer -1 instead of an ID.
void Event_Use(MonoObject* self)
{
    EventOrRaise(self).type = InputEvent::kUsed;
}
uint8_t Event_PopEvent(MonoObject* self)
{
    // The record is fetched first, so an object without one raises before the queue is touched.
    InputEvent& record = EventOrRaise(self);
    return GetGUIEventQueue().PopEvent(record) ? 1 : 0;
}
int32_t Event_GetEventCount()
{
    return GetGUIEventQueue().GetEventCount();
}
// The type as a control should see it, not as stored: with the GUI disabled, a key-down record
// answers kIgnore here while get_rawType still answers key-down.
int32_t Event_get_type(MonoObject* self)
{
    const InputEvent& record = EventOrRaise(self);
    return GetEventType(State(), record);
}
// Like get_type as long as no control is hot. With a hot control the answer depends on controlID,
// so two controls can see different types for one event.
int32_t Event_GetTypeForControl(MonoObject* self, int32_t controlID)
{
    const InputEvent& record = EventOrRaise(self);
    return GetEventTypeForControl(State(), record, controlID);
}
// Skips the filter, so neither the enabled flag, the clip area nor the hot control changes the
// answer. It needs no GUI state, only the record.
int32_t Event_get_rawType(MonoObject* self)
{
    return EventOrRaise(self).type;
}
// Writes the stored type with no range check. Since get_type filters on reading, the value read
// back may differ from the one set here.
void Event_set_type(MonoObject* self, int32_t value)
{
    EventOrRaise(self).type = value;
}
// The record keeps the position as a float pair, x at index 0 and y at index 1; delta below is
// stored the same way. The result goes out through value, which is written untested.
void Event_Internal_GetMousePosition(MonoObject* self, Vector2f* value)
{
    const InputEvent& record = EventOrRaise(self);
    *value = Vector2f(record.mousePosition[0], record.mousePosition[1]);
}
void Event_INTERNAL_CALL_Internal_SetMousePosition(MonoObject* self, const Vector2f* value)
{
    InputEvent& record = EventOrRaise(self);
    record.mousePosition[0] = value->x;
    record.mousePosition[1] = value->y;
}
void Event_Internal_GetMouseDelta(MonoObject* self, Vector2f* value)
{
    const InputEvent& record = EventOrRaise(self);
    *value = Vector2f(record.delta[0], record.delta[1]);
}
void Event_INTERNAL_CALL_Internal_SetMouseDelta(MonoObject* self, const Vector2f* value)
{
    InputEvent& record = EventOrRaise(self);
    record.delta[0] = value->x;
    record.delta[1] = value->y;
}
// Makes the getter and setter for a field that needs no explicit cast: the line for button yields
// Event_get_button and Event_set_button, the names the table below refers to. Fields that need a
// cast are written out by hand.
#define ZELVA_EVENT_FIELD(field, type)                                                                       \
    type Event_get_##field(MonoObject* self)                                                                 \
    {                                                                                                        \
        return EventOrRaise(self).field;                                                                     \
    }                                                                                                        \
    void Event_set_##field(MonoObject* self, type value)                                                     \
    {                                                                                                        \
        EventOrRaise(self).field = value;                                                                    \
    }
ZELVA_EVENT_FIELD(button, int32_t)
ZELVA_EVENT_FIELD(modifiers, int32_t)
ZELVA_EVENT_FIELD(pressure, float)
ZELVA_EVENT_FIELD(clickCount, int32_t)
#undef ZELVA_EVENT_FIELD
uint16_t Event_get_character(MonoObject* self)
{
    return EventOrRaise(self).character;
}
void Event_set_character(MonoObject* self, uint16_t value)
{
    // One UTF-16 code unit, so a character outside the basic plane does not fit into a single
    // event.
    EventOrRaise(self).character = char16_t(value);
}
int32_t Event_get_keyCode(MonoObject* self)
{
    return EventOrRaise(self).keyCode;
}
void Event_set_keyCode(MonoObject* self, int32_t value)
{
    // The record keeps 16 bits: 0 to 65535 read back unchanged, while 65537 would be stored as 1.
    EventOrRaise(self).keyCode = uint16_t(value);
}
MonoString* Event_get_commandName(MonoObject* self)
{
    const InputEvent& record = EventOrRaise(self);
    // A record without a command answers an empty string, so scripts need no null test.
    return scripting_string_new(record.commandName != nullptr ? record.commandName : "");
}
// Replaces the record's own copy of the command name. The new buffer is filled before the old one
// is released, and the record then owns it until the next set.
void Event_set_commandName(MonoObject* self, MonoString* value)
{
    InputEvent& record = EventOrRaise(self);
    const std::string text = scripting_cpp_string_for(value);
    // One byte more than the text for the terminating zero: "Copy" takes 5 bytes.
    char* copy =
        static_cast<char*>(malloc_internal(text.size() + 1, 1, kMemEditorGui, 0, __FILE__, __LINE__));
    if (copy != nullptr)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    if (record.commandName != nullptr)
        free_alloc_internal(record.commandName, kMemEditorGui);
    // After a failed allocation this stores null, which get_commandName reads as an empty string;
    // the old name is gone either way.
    record.commandName = copy;
}

// Each row ties a managed method's full name to the function that serves it. The compiler does not
// check the text, so a misspelt name builds without complaint, and a function's signature has to
// follow the managed declaration. The button, modifiers, pressure and clickCount functions come
// from ZELVA_EVENT_FIELD and cannot be found by searching for their full names.
#define EVENT_BINDINGS(X)                                                                                    \
    X("ZelvaEngine.Event::Init", Event_Init)                                                                 \
    X("ZelvaEngine.Event::Cleanup", Event_Cleanup)                                                           \
    X("ZelvaEngine.Event::InitCopy", Event_InitCopy)                                                         \
    X("ZelvaEngine.Event::InitPtr", Event_InitPtr)                                                           \
    X("ZelvaEngine.Event::get_rawType", Event_get_rawType)                                                   \
    X("ZelvaEngine.Event::get_type", Event_get_type)                                                         \
    X("ZelvaEngine.Event::set_type", Event_set_type)                                                         \
    X("ZelvaEngine.Event::GetTypeForControl", Event_GetTypeForControl)                                       \
    X("ZelvaEngine.Event::Internal_GetMousePosition", Event_Internal_GetMousePosition)                       \
    X("ZelvaEngine.Event::INTERNAL_CALL_Internal_SetMousePosition",                                          \
      Event_INTERNAL_CALL_Internal_SetMousePosition)                                                         \
    X("ZelvaEngine.Event::Internal_GetMouseDelta", Event_Internal_GetMouseDelta)                             \
    X("ZelvaEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", Event_INTERNAL_CALL_Internal_SetMouseDelta) \
    X("ZelvaEngine.Event::get_button", Event_get_button)                                                     \
    X("ZelvaEngine.Event::set_button", Event_set_button)                                                     \
    X("ZelvaEngine.Event::get_modifiers", Event_get_modifiers)                                               \
    X("ZelvaEngine.Event::set_modifiers", Event_set_modifiers)                                               \
    X("ZelvaEngine.Event::get_pressure", Event_get_pressure)                                                 \
    X("ZelvaEngine.Event::set_pressure", Event_set_pressure)                                                 \
    X("ZelvaEngine.Event::get_clickCount", Event_get_clickCount)                                             \
    X("ZelvaEngine.Event::set_clickCount", Event_set_clickCount)                                             \
    X("ZelvaEngine.Event::get_character", Event_get_character)                                               \
    X("ZelvaEngine.Event::set_character", Event_set_character)                                               \
    X("ZelvaEngine.Event::get_keyCode", Event_get_keyCode)                                                   \
    X("ZelvaEngine.Event::set_keyCode", Event_set_keyCode)                                                   \
    X("ZelvaEngine.Event::get_commandName", Event_get_commandName)                                           \
    X("ZelvaEngine.Event::set_commandName", Event_set_commandName)                                           \
    X("ZelvaEngine.Event::Use", Event_Use)                                                                   \
    X("ZelvaEngine.Event::PopEvent", Event_PopEvent)                                                         \
    X("ZelvaEngine.Event::GetEventCount", Event_GetEventCount)                                               \
    X("ZelvaEngine.Event::Internal_SetNativeEvent", Event_Internal_SetNativeEvent)
ZELVA_DEFINE_BINDING_TABLE(gEventBindings, EVENT_BINDINGS)

// ---- GUI
#define ZELVA_GUI_COLOR(name, member)                                                                        \
    void GUI_INTERNAL_get_##name(ManagedColor* value)                                                        \
    {                                                                                                        \
        *value = ToManaged(State().member);                                                                  \
    }                                                                                                        \
    void GUI_INTERNAL_set_##name(const ManagedColor* value)                                                  \
    {                                                                                                        \
        State().member = FromManaged(value);                                                                 \
    }
ZELVA_GUI_COLOR(color, m_Color)
ZELVA_GUI_COLOR(backgroundColor, m_BackgroundColor)
ZELVA_GUI_COLOR(contentColor, m_ContentColor)
#undef ZELVA_GUI_COLOR
uint8_t GUI_get_changed()
{
    // The flag is held as a 32-bit integer but travels as one byte; testing against 0 instead of
    // casting keeps a value such as 256 from turning into 0.
    return State().m_Changed != 0 ? 1 : 0;
}
void GUI_set_changed(uint8_t value)
{
    State().m_Changed = value != 0 ? 1 : 0;
}
uint8_t GUI_get_enabled()
{
    return State().m_Enabled != 0 ? 1 : 0;
}
void GUI_set_enabled(uint8_t value)
{
    // Has to store exactly 1 for true: the control list compares m_Enabled with 1 when it collects
    // keyboard controls, so a 2 would count as enabled elsewhere but drop controls from the tab
    // order.
    State().m_Enabled = value != 0 ? 1 : 0;
}
int32_t GUI_get_depth()
{
    return State().m_Depth;
}
void GUI_set_depth(int32_t value)
{
    // Holds until the next BeginOnGUI, which puts the depth back to 1, so a script has to set it
    // in every pass.
    State().m_Depth = value;
}

// A tooltip as a managed string; null for none or an empty one.
MonoString* TooltipString(const UTF16String* tooltip)
{
    if (tooltip == nullptr || tooltip->length() == 0)
        return nullptr;
    std::string utf8;
    ConvertUTF16ToUTF8(tooltip->text(), tooltip->length(), utf8);
    return scripting_string_new(utf8);
}
// The key tooltip is used only when no mouse tooltip object exists. A mouse tooltip that exists
// but is empty still wins, and the answer is then null.
MonoString* GUI_Internal_GetTooltip()
{
    const GUIState& state = State();
    return TooltipString(state.m_MouseTooltip != nullptr ? state.m_MouseTooltip : state.m_KeyTooltip);
}
MonoString* GUI_Internal_GetMouseTooltip()
{
    return TooltipString(State().m_MouseTooltip);
}
// Sets both tooltips to the same text, each with its own copy. An empty text therefore replaces
// both, and reads back as null. EndOnGUI drops them at the end of the pass.
void GUI_Internal_SetTooltip(MonoString* text)
{
    const UTF16String tooltip(scripting_cpp_string_for(text).c_str());
    State().SetMouseTooltip(tooltip);
    State().SetKeyTooltip(tooltip);
}
// The name waits in the state until the next control takes an ID with a focusType other than 2. A
// second call before that replaces it, and the end of the pass discards it.
void GUI_SetNextControlName(MonoString* name)
{
    State().SetNextControlName(scripting_cpp_string_for(name));
}
// Looks for the keyboard control's ID among the recorded names; a focused control that was never
// named answers an empty string, the same as no focus.
MonoString* GUI_GetNameOfFocusedControl()
{
    return scripting_string_new(State().GetNameOfFocusedControl());
}
// Finds only names recorded by an earlier ID request. Any other name, the empty one included
// unless it was recorded, takes the focus away from the current control and window.
void GUI_FocusControl(MonoString* name)
{
    State().FocusControl(scripting_cpp_string_for(name));
}
uint8_t GUI_get_usePageScrollbars()
{
    return 1;
}
// Does nothing, but must exist because the table binds a managed method to it.
void GUI_InternalRepaintEditorWindow() {}

// Structures the managed side passes by pointer or receives by value (Rect, Vector2, Matrix4x4).
struct ManagedRect
{
    // Same contract as ManagedColor: four floats in this order, shared with the managed structure.
    float x, y, width, height;
};
// Reads through the pointer without a test, so the binding relies on the managed side passing a
// structure by reference.
Rectf FromManaged(const ManagedRect* r)
{
    return Rectf(r->x, r->y, r->width, r->height);
}
ManagedRect ToManaged(const Rectf& r)
{
    return ManagedRect{r.x, r.y, r.width, r.height};
}
struct ManagedMatrix
{
    float m[16]; // column by column, as the engine's matrix
};

// The style record a control draws with; a script passing a style without a record gets the
// null-reference exception instead of a crash.
const GUIStyle& StyleRecordOrRaise(const void* style)
{
    if (style == nullptr)
        Scripting::RaiseNullException("GetRef");
    // The pointer is the native style itself, not a managed object with a slot, so it is cast
    // directly. Only null is caught here.
    return *static_cast<const GUIStyle*>(style);
}

void GUI_INTERNAL_CALL_DoLabel(const ManagedRect* position, MonoObject* content, const void* style)
{
    // The style is checked before the content is converted or anything drawn, so a missing style
    // raises without side effects in the GUI state.
    const GUIStyle& record = StyleRecordOrRaise(style);
    DoLabel(State(), FromManaged(position), MonoGUIContentToTempNative(content), record);
}
// DoButton takes its control ID before its logic runs, so that every call takes one whatever
// the event.
uint8_t GUI_INTERNAL_CALL_DoButton(const ManagedRect* position, MonoObject* content, const void* style)
{
    // Comes before DoButton, so a call that raises over its style takes no control ID.
    const GUIStyle& record = StyleRecordOrRaise(style);
    return DoButton(State(), FromManaged(position), MonoGUIContentToTempNative(content), record) ? 1 : 0;
}
// Unlike the button, the toggle gets its ID from the caller, which must have requested it
// beforehand. The current value comes in as a byte, where anything but 0 means on.
uint8_t GUI_INTERNAL_CALL_DoToggle(const ManagedRect* position, int32_t controlID, uint8_t value,
                                   MonoObject* content, const void* style)
{
    const GUIStyle& record = StyleRecordOrRaise(style);
    return DoToggle(State(), FromManaged(position), controlID, value != 0,
                    MonoGUIContentToTempNative(content), record)
               ? 1
               : 0;
}
void GUI_InitializeGUIClipTexture()
{
    InitializeGUIClipTexture();
}
// Maps a missing native object to a managed null instead of asking for a wrapper. The materials
// and skins below go through it.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}
MonoObject* GUI_get_blendMaterial()
{
    return WrapperOf(static_cast<Object*>(GetGUIBlendMaterial()));
}
MonoObject* GUI_get_blitMaterial()
{
    return WrapperOf(static_cast<Object*>(GetGUIBlitMaterial()));
}
// The title is converted into a content object local to this call. function, style and skin go on
// as managed objects, untested here. The rectangle DoWindow answers goes back by value, and it
// need not equal the one passed in.
ManagedRect GUI_INTERNAL_CALL_DoWindow(int32_t id, const ManagedRect* clientRect, MonoObject* function,
                                       MonoObject* title, MonoObject* style, MonoObject* skin,
                                       uint8_t forceRectOnLayout)
{
    GUIContent content;
    GUIContentFromScripting(title, content);
    return ToManaged(DoWindow(State(), id, FromManaged(clientRect), function, content, style, skin,
                              forceRectOnLayout != 0, false));
}
ManagedRect GUI_INTERNAL_CALL_DoModalWindow(int32_t id, const ManagedRect* clientRect, MonoObject* function,
                                            MonoObject* title, MonoObject* style, MonoObject* skin)
{
    GUIContent content;
    GUIContentFromScripting(title, content);
    // Differs from the plain window in the last two arguments: the rectangle is always forced on
    // layout, with no choice for the script, and the modal flag is set.
    return ToManaged(
        DoWindow(State(), id, FromManaged(clientRect), function, content, style, skin, true, true));
}
void GUI_INTERNAL_CALL_DragWindow(const ManagedRect* rect)
{
    DragWindow(State(), FromManaged(rect));
}
void GUI_BringWindowToFront(int32_t id)
{
    BringWindowToFront(State(), id);
}
void GUI_BringWindowToBack(int32_t id)
{
    BringWindowToBack(State(), id);
}
void GUI_FocusWindow(int32_t id)
{
    FocusWindow(State(), id);
}
void GUI_UnfocusWindow()
{
    // -1 stands for no window, as in NamedControl's default and in FocusControl with an unknown
    // name.
    FocusWindow(State(), -1);
}
void GUI_Internal_BeginWindows()
{
    BeginWindows(State(), false, true);
}
void GUI_Internal_EndWindows()
{
    EndWindows(State(), true);
}

// Same row format as the event table. The six colour functions are made by ZELVA_GUI_COLOR from
// its name argument, so changing that argument also means changing the rows here.
#define GUI_BINDINGS(X)                                                                                      \
    X("ZelvaEngine.GUI::INTERNAL_get_color", GUI_INTERNAL_get_color)                                         \
    X("ZelvaEngine.GUI::INTERNAL_set_color", GUI_INTERNAL_set_color)                                         \
    X("ZelvaEngine.GUI::INTERNAL_get_backgroundColor", GUI_INTERNAL_get_backgroundColor)                     \
    X("ZelvaEngine.GUI::INTERNAL_set_backgroundColor", GUI_INTERNAL_set_backgroundColor)                     \
    X("ZelvaEngine.GUI::INTERNAL_get_contentColor", GUI_INTERNAL_get_contentColor)                           \
    X("ZelvaEngine.GUI::INTERNAL_set_contentColor", GUI_INTERNAL_set_contentColor)                           \
    X("ZelvaEngine.GUI::get_changed", GUI_get_changed)                                                       \
    X("ZelvaEngine.GUI::set_changed", GUI_set_changed)                                                       \
    X("ZelvaEngine.GUI::get_enabled", GUI_get_enabled)                                                       \
    X("ZelvaEngine.GUI::set_enabled", GUI_set_enabled)                                                       \
    X("ZelvaEngine.GUI::get_depth", GUI_get_depth)                                                           \
    X("ZelvaEngine.GUI::set_depth", GUI_set_depth)                                                           \
    X("ZelvaEngine.GUI::Internal_GetTooltip", GUI_Internal_GetTooltip)                                       \
    X("ZelvaEngine.GUI::Internal_GetMouseTooltip", GUI_Internal_GetMouseTooltip)                             \
    X("ZelvaEngine.GUI::Internal_SetTooltip", GUI_Internal_SetTooltip)                                       \
    X("ZelvaEngine.GUI::SetNextControlName", GUI_SetNextControlName)                                         \
    X("ZelvaEngine.GUI::GetNameOfFocusedControl", GUI_GetNameOfFocusedControl)                               \
    X("ZelvaEngine.GUI::FocusControl", GUI_FocusControl)                                                     \
    X("ZelvaEngine.GUI::get_usePageScrollbars", GUI_get_usePageScrollbars)                                   \
    X("ZelvaEngine.GUI::InternalRepaintEditorWindow", GUI_InternalRepaintEditorWindow)                       \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DoLabel", GUI_INTERNAL_CALL_DoLabel)                                   \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DoButton", GUI_INTERNAL_CALL_DoButton)                                 \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DoToggle", GUI_INTERNAL_CALL_DoToggle)                                 \
    X("ZelvaEngine.GUI::InitializeGUIClipTexture", GUI_InitializeGUIClipTexture)                             \
    X("ZelvaEngine.GUI::get_blendMaterial", GUI_get_blendMaterial)                                           \
    X("ZelvaEngine.GUI::get_blitMaterial", GUI_get_blitMaterial)                                             \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DoWindow", GUI_INTERNAL_CALL_DoWindow)                                 \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DoModalWindow", GUI_INTERNAL_CALL_DoModalWindow)                       \
    X("ZelvaEngine.GUI::INTERNAL_CALL_DragWindow", GUI_INTERNAL_CALL_DragWindow)                             \
    X("ZelvaEngine.GUI::BringWindowToFront", GUI_BringWindowToFront)                                         \
    X("ZelvaEngine.GUI::BringWindowToBack", GUI_BringWindowToBack)                                           \
    X("ZelvaEngine.GUI::FocusWindow", GUI_FocusWindow)                                                       \
    X("ZelvaEngine.GUI::UnfocusWindow", GUI_UnfocusWindow)                                                   \
    X("ZelvaEngine.GUI::Internal_BeginWindows", GUI_Internal_BeginWindows)                                   \
    X("ZelvaEngine.GUI::Internal_EndWindows", GUI_Internal_EndWindows)
ZELVA_DEFINE_BINDING_TABLE(gGUIBindings, GUI_BINDINGS)

// ---- GUILayoutUtility
ManagedRect GUILayoutUtility_Internal_GetWindowRect(int32_t id)
{
    // The lookup goes through the current state, so the answer depends on the window state lent to
    // it at that moment.
    return ToManaged(GetWindowRect(State(), id));
}
void GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t id, const ManagedRect* rect)
{
    MoveWindow(State(), id, FromManaged(rect));
}
ManagedRect GUILayoutUtility_GetWindowsBounds()
{
    return ToManaged(GetWindowsBounds(State()));
}
// Has a table of its own because these rows belong to another managed class, although the
// functions work on the same window state as the GUI ones.
#define GUILAYOUTUTILITY_BINDINGS(X)                                                                         \
    X("ZelvaEngine.GUILayoutUtility::Internal_GetWindowRect", GUILayoutUtility_Internal_GetWindowRect)       \
    X("ZelvaEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow",                                     \
      GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow)                                                    \
    X("ZelvaEngine.GUILayoutUtility::GetWindowsBounds", GUILayoutUtility_GetWindowsBounds)
ZELVA_DEFINE_BINDING_TABLE(gGUILayoutUtilityBindings, GUILAYOUTUTILITY_BINDINGS)

// ---- GUISettings
float GUISettings_Internal_GetCursorFlashSpeed()
{
    const uint32_t blink = win32::GetCaretBlinkTime();
    // Turns the blink time in milliseconds into changes per second: 500 gives 2, and 530 about
    // 1.89. A blink time of 0 answers infinity explicitly instead of dividing by zero, so callers
    // have to cope with an infinite speed.
    return blink != 0 ? 1000.0f / float(blink) : std::numeric_limits<float>::infinity();
}
#define GUISETTINGS_BINDINGS(X)                                                                              \
    X("ZelvaEngine.GUISettings::Internal_GetCursorFlashSpeed", GUISettings_Internal_GetCursorFlashSpeed)
ZELVA_DEFINE_BINDING_TABLE(gGUISettingsBindings, GUISETTINGS_BINDINGS)

// ---- GUIUtility
float GUIUtility_Internal_GetPixelsPerPoint()
{
    // The same field whose address the clip stack was given, so scripts and clipping work with one
    // scale. It is 1 until something sets it.
    return State().m_PixelsPerPoint;
}
// Inside a pass the answer is stable from event to event as long as controls ask in the same order
// with the same hints; it is -1 once the event is used. Outside a pass each call answers a new ID.
int32_t GUIUtility_GetControlID(int32_t hint, int32_t focusType)
{
    return State().GetControlID(hint, focusType);
}
int32_t GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focusType,
                                                            const Rectf* rect)
{
    // The rectangle is read in place as the engine's Rectf, without the ManagedRect conversion
    // used elsewhere, so Rectf's layout has to match the managed structure here. The list stores
    // it only for keyboard controls.
    return State().GetControlID(hint, focusType, *rect);
}
// Takes the next number from the process-wide counter and leaves the control list alone: two calls
// in a row might give 7 and then 8. The caller has to keep the ID, because asking again yields
// another.
int32_t GUIUtility_GetPermanentControlID()
{
    return State().GetPermanentControlID();
}
// The hot control lives in the eternal state, not in GUIState. The link is set by CreateGUIState
// and is used here untested.
int32_t GUIUtility_Internal_GetHotControl()
{
    return State().m_EternalState->m_HotControl;
}
void GUIUtility_Internal_SetHotControl(int32_t id)
{
    // Setting 0 releases the mouse: event filtering then treats all controls alike again. Any
    // other value is stored unchecked, even if no control has that ID.
    State().m_EternalState->m_HotControl = id;
}
int32_t GUIUtility_get_keyboardControl()
{
    return State().m_KeyboardControl;
}
void GUIUtility_set_keyboardControl(int32_t id)
{
    // Changes the control focus only. GUI.FocusControl also moves the window focus, so the two are
    // not interchangeable when the control sits in another window.
    State().m_KeyboardControl = id;
}
uint8_t GUIUtility_get_mouseUsed()
{
    return State().m_MouseUsed != 0 ? 1 : 0;
}
void GUIUtility_set_mouseUsed(uint8_t value)
{
    // Stored for scripts to read back; BeginOnGUI does not reset it, so it outlives the pass that
    // set it.
    State().m_MouseUsed = value != 0 ? 1 : 0;
}
// Counts the passes now open: 0 outside OnGUI, 1 inside, more when passes nest. It tests the
// pointer because the question also makes sense without a state, where the answer is 0.
int32_t GUIUtility_Internal_GetGUIDepth()
{
    GUIState* state = GetGUIStatePtr();
    return state != nullptr ? state->m_OnGUIDepth : 0;
}
void GUIUtility_SetDidGUIWindowsEatLastEvent(uint8_t value)
{
    // Without a manager the value is dropped silently.
    if (GUIManager* manager = GetGUIManager())
        manager->SetDidGUIWindowsEatLastEvent(value != 0);
}
// Shared by two rows in the table below, UpdateUndoName and Internal_ExitGUI, so giving it a body
// would change both.
void GUIUtility_Nothing() {}
uint8_t GUIUtility_get_hasModalWindow()
{
    const GUIWindowState* windows = State().m_Windows;
    // The window state is only lent during an event, so it can be null; that counts as having no
    // modal window.
    return windows != nullptr && windows->m_ModalWindow != nullptr ? 1 : 0;
}
// The clipboard is reached through a table of client calls. With no getter installed the script
// sees an empty string, not null, and with no setter the text below is discarded.
MonoString* GUIUtility_get_systemCopyBuffer()
{
    const GUIClientCalls& calls = GetGUIClientCalls();
    return scripting_string_new(calls.getCopyBuffer != nullptr ? calls.getCopyBuffer() : std::string());
}
void GUIUtility_set_systemCopyBuffer(MonoString* text)
{
    const GUIClientCalls& calls = GetGUIClientCalls();
    if (calls.setCopyBuffer != nullptr)
        calls.setCopyBuffer(scripting_cpp_string_for(text));
}
uint8_t GUIUtility_get_textFieldInput()
{
    const GUIClientCalls& calls = GetGUIClientCalls();
    // A missing call answers 0, the same as no text field taking input.
    return calls.getTextFieldInput != nullptr && calls.getTextFieldInput() ? 1 : 0;
}
void GUIUtility_set_textFieldInput(uint8_t value)
{
    const GUIClientCalls& calls = GetGUIClientCalls();
    if (calls.setTextFieldInput != nullptr)
        calls.setTextFieldInput(value != 0);
}
MonoObject* GUIUtility_Internal_GetBuiltinSkin(int32_t index)
{
    // Index 0 is the only skin served; any other index answers null, which the caller has to
    // handle.
    return index == 0 ? WrapperOf(GetBuiltinGUISkin(0)) : nullptr;
}
// Takes the index because the managed signature has one, but ignores it: asking for skin 3 still
// answers skin 0, where GetBuiltinSkin would answer null.
MonoObject* GUIUtility_Internal_GetDefaultSkin(int32_t)
{
    return GUIUtility_Internal_GetBuiltinSkin(0);
}

// ---- GUIClip (the current GUI state's clip stack; changes apply to its current event)
GUIClipState& Clip()
{
    return State().m_Clip;
}
// Takes the scroll offset apart into x and y but passes the render offset on as a vector. All
// three pointers are read untested.
void GUIClip_INTERNAL_CALL_Push(const ManagedRect* screenRect, const Vector2f* scrollOffset,
                                const Vector2f* renderOffset, uint8_t resetOffset)
{
    // One local state serves both the clip stack and the event, and the event is looked up at the
    // moment of the call, since a script may have made another record current since the pass
    // began.
    GUIState& state = State();
    state.m_Clip.Push(state.GetCurrentEvent(), FromManaged(screenRect), scrollOffset->x, scrollOffset->y,
                      *renderOffset, resetOffset != 0);
}
void GUIClip_Pop()
{
    GUIState& state = State();
    // Goes through the current event like Push, because changing the clip area also concerns the
    // event's data.
    state.m_Clip.Pop(state.GetCurrentEvent());
}
ManagedRect GUIClip_GetTopRect()
{
    return ToManaged(Clip().GetTopRect());
}
uint8_t GUIClip_get_enabled()
{
    return Clip().GetEnabled() ? 1 : 0;
}
void GUIClip_INTERNAL_get_topmostRect(ManagedRect* value)
{
    *value = ToManaged(Clip().GetTopmostRect());
}
// The argument is both input and output: the point is read, converted, then overwritten. The
// rectangle version and the two Clip functions below work the same way.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(Vector2f* point)
{
    *point = Clip().Unclip(*point);
}
void GUIClip_INTERNAL_CALL_Unclip_Rect(ManagedRect* rect)
{
    *rect = ToManaged(Clip().Unclip(FromManaged(rect)));
}
void GUIClip_INTERNAL_CALL_Clip_Vector2(Vector2f* point)
{
    *point = Clip().Clip(*point);
}
// Works in place, so a caller that still needs the unclipped rectangle has to copy it first.
void GUIClip_INTERNAL_CALL_Internal_Clip_Rect(ManagedRect* rect)
{
    *rect = ToManaged(Clip().Clip(FromManaged(rect)));
}
void GUIClip_Reapply()
{
    GUIState& state = State();
    state.m_Clip.Reapply(state.GetCurrentEvent());
}
ManagedMatrix GUIClip_GetMatrix()
{
    ManagedMatrix out;
    const Matrix4x4f& matrix = Clip().GetMatrix();
    // Copied by linear index, so both sides must agree on the column order: index 12 is row 0 of
    // the fourth column, where the x translation sits.
    for (int i = 0; i < 16; ++i)
        out.m[i] = matrix[i];
    return out;
}
void GUIClip_INTERNAL_CALL_SetMatrix(const ManagedMatrix* value)
{
    GUIState& state = State();
    // Builds an engine matrix from the 16 floats in that same column order, so a matrix from
    // GetMatrix can be handed back unchanged. The current event goes along, as with Push and Pop.
    state.m_Clip.SetMatrix(state.GetCurrentEvent(), Matrix4x4f(value->m));
}
void GUIClip_INTERNAL_get_visibleRect(ManagedRect* value)
{
    *value = ToManaged(Clip().GetVisibleRect());
}
void GUIClip_Internal_GetAbsoluteMousePosition(Vector2f* value)
{
    *value = Clip().GetAbsoluteMousePosition();
}

// Holds the GUIClip rows as well as the GUIUtility ones, so a new clip function is added here and
// needs no table or getter of its own.
#define GUIUTILITY_BINDINGS(X)                                                                               \
    X("ZelvaEngine.GUIUtility::Internal_GetPixelsPerPoint", GUIUtility_Internal_GetPixelsPerPoint)           \
    X("ZelvaEngine.GUIUtility::GetControlID", GUIUtility_GetControlID)                                       \
    X("ZelvaEngine.GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2",                                    \
      GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2)                                                   \
    X("ZelvaEngine.GUIUtility::GetPermanentControlID", GUIUtility_GetPermanentControlID)                     \
    X("ZelvaEngine.GUIUtility::Internal_GetHotControl", GUIUtility_Internal_GetHotControl)                   \
    X("ZelvaEngine.GUIUtility::Internal_SetHotControl", GUIUtility_Internal_SetHotControl)                   \
    X("ZelvaEngine.GUIUtility::get_keyboardControl", GUIUtility_get_keyboardControl)                         \
    X("ZelvaEngine.GUIUtility::set_keyboardControl", GUIUtility_set_keyboardControl)                         \
    X("ZelvaEngine.GUIUtility::get_mouseUsed", GUIUtility_get_mouseUsed)                                     \
    X("ZelvaEngine.GUIUtility::set_mouseUsed", GUIUtility_set_mouseUsed)                                     \
    X("ZelvaEngine.GUIUtility::Internal_GetGUIDepth", GUIUtility_Internal_GetGUIDepth)                       \
    X("ZelvaEngine.GUIUtility::SetDidGUIWindowsEatLastEvent", GUIUtility_SetDidGUIWindowsEatLastEvent)       \
    X("ZelvaEngine.GUIUtility::UpdateUndoName", GUIUtility_Nothing)                                          \
    X("ZelvaEngine.GUIUtility::Internal_ExitGUI", GUIUtility_Nothing)                                        \
    X("ZelvaEngine.GUIUtility::get_hasModalWindow", GUIUtility_get_hasModalWindow)                           \
    X("ZelvaEngine.GUIUtility::get_systemCopyBuffer", GUIUtility_get_systemCopyBuffer)                       \
    X("ZelvaEngine.GUIUtility::set_systemCopyBuffer", GUIUtility_set_systemCopyBuffer)                       \
    X("ZelvaEngine.GUIUtility::get_textFieldInput", GUIUtility_get_textFieldInput)                           \
    X("ZelvaEngine.GUIUtility::set_textFieldInput", GUIUtility_set_textFieldInput)                           \
    X("ZelvaEngine.GUIUtility::Internal_GetDefaultSkin", GUIUtility_Internal_GetDefaultSkin)                 \
    X("ZelvaEngine.GUIUtility::Internal_GetBuiltinSkin", GUIUtility_Internal_GetBuiltinSkin)                 \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_Push", GUIClip_INTERNAL_CALL_Push)                                 \
    X("ZelvaEngine.GUIClip::Pop", GUIClip_Pop)                                                               \
    X("ZelvaEngine.GUIClip::GetTopRect", GUIClip_GetTopRect)                                                 \
    X("ZelvaEngine.GUIClip::get_enabled", GUIClip_get_enabled)                                               \
    X("ZelvaEngine.GUIClip::INTERNAL_get_topmostRect", GUIClip_INTERNAL_get_topmostRect)                     \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_Unclip_Vector2", GUIClip_INTERNAL_CALL_Unclip_Vector2)             \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_Unclip_Rect", GUIClip_INTERNAL_CALL_Unclip_Rect)                   \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_Clip_Vector2", GUIClip_INTERNAL_CALL_Clip_Vector2)                 \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_Internal_Clip_Rect", GUIClip_INTERNAL_CALL_Internal_Clip_Rect)     \
    X("ZelvaEngine.GUIClip::Reapply", GUIClip_Reapply)                                                       \
    X("ZelvaEngine.GUIClip::GetMatrix", GUIClip_GetMatrix)                                                   \
    X("ZelvaEngine.GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_INTERNAL_CALL_SetMatrix)                       \
    X("ZelvaEngine.GUIClip::INTERNAL_get_visibleRect", GUIClip_INTERNAL_get_visibleRect)                     \
    X("ZelvaEngine.GUIClip::Internal_GetAbsoluteMousePosition", GUIClip_Internal_GetAbsoluteMousePosition)
ZELVA_DEFINE_BINDING_TABLE(gGUIUtilityBindings, GUIUTILITY_BINDINGS)

} // namespace

// Knows only records made through Event.Init and Event.InitCopy. The event that GUIState allocates
// for itself, and the copy made during Cleanup, are not in the map and answer false. The answer
// describes the moment of the call, so a caller keeping the pointer relies on the owning managed
// object staying alive.
bool IsLiveEventRecord(const InputEvent* record)
{
    std::lock_guard<std::mutex> lock(gLiveEventsLock);
    // Null is refused before the lookup, and no record is dereferenced, so any address may be
    // asked about.
    return record != nullptr && LiveEvents().count(record) != 0;
}

// The tables have internal linkage through the unnamed namespace, so these getters are the way for
// other code to reach them. A new table needs its own line here.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetEventBindingTable, gEventBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUIBindingTable, gGUIBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUILayoutUtilityBindingTable, gGUILayoutUtilityBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUISettingsBindingTable, gGUISettingsBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetGUIUtilityBindingTable, gGUIUtilityBindings)
