#pragma once
// The IMGUI module's internal calls, in groups registered in this order: the event records
// and the queue ("Event"), the GUI state, controls and windows ("GUI"), the windows' layout
// ("GUILayoutUtility"), settings ("GUISettings"), the styles ("GUIStyle", "GUIStyleState",
// "RectOffset"), then the utility calls with the clip stack ("GUIUtility", "GUIClip"). A managed object of
// these classes keeps the address of its native record in its first field, right after the object header; a
// null object or record raises a NullReferenceException "GetRef". Main thread only.

#include "Runtime/Mono/ScriptBindingTable.h"

#include <cstdint>

struct MonoObject;
struct InputEvent;

const BindingTable& GetEventBindingTable();
const BindingTable& GetGUIBindingTable();
const BindingTable& GetGUILayoutUtilityBindingTable();
const BindingTable& GetGUISettingsBindingTable();
const BindingTable& GetGUIStyleBindingTable();
const BindingTable& GetGUIUtilityBindingTable();

// The record slot of a managed wrapper (its first field), or null for a null object.
void** ManagedRecordSlot(MonoObject* self);

// Whether the event record was made by the bindings (Event::Init, Event::InitCopy) and is not
// freed yet: only such records may be adopted by a script (InitPtr, Internal_SetNativeEvent).
bool IsLiveEventRecord(const InputEvent* record);
