#pragma once
// The immediate-mode GUI's one global state (GetGUIState): keyboard focus, control names, the
// colours and flags of the running OnGUI pass, the current event, the clip stack and the
// window state lent by the GUI manager during an event; and the process-wide GUIEternalState
// (the control-ID counter, the hot control, the hover flag). Also the event-type filter that
// controls read, and the pass that runs one behaviour's OnGUI for the current event.
// Main thread only; no locks.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/IMGUI/GUIClip.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class ObjectGUIState;
class GUIWindowState;
class UTF16String;
struct InputEvent;
struct MonoMethod;

struct GUIEternalState
{
    int32_t m_NextPermanentID = 1;
    int32_t m_HotControl = 0;
    bool m_AllowHover = true;
};

struct NamedControl
{
    int32_t controlID = 0;
    int32_t windowID = -1;
};
typedef std::map<std::string, NamedControl> GUINamedControls;

// The managed calls a pass makes; the module installs the ones that reach the engine
// assembly, tests install their own. A null entry is skipped (BeginGUI, EndGUI) or counts as
// "not handled" (EndGUIFromException).
struct GUIManagedCalls
{
    void (*makeMasterEventCurrent)() = nullptr;
    void (*beginGUI)(int skinMode, int instanceID, int layoutMode) = nullptr;
    void (*endGUI)(int layoutMode) = nullptr;
    bool (*endGUIFromException)(void* exception) = nullptr;
    // Runs the behaviour's OnGUI; answers the managed exception it raised, or null.
    void* (*invokeOnGUI)(MonoMethod* method, int32_t instanceID) = nullptr;
    void (*logException)(void* exception, int32_t instanceID) = nullptr;
};
GUIManagedCalls& GetGUIManagedCalls();

class GUIState
{
public:
    GUIState();
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    void BeginOnGUI(ObjectGUIState& list);
    void EndOnGUI();
    // Makes the managed master event current, then copies the event into the current one.
    void SetEvent(const InputEvent& event);
    // The pointer becomes current (an owned event is freed the first time).
    void SetNativeEvent(InputEvent* event);
    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }

    void SetMouseTooltip(const UTF16String& text);
    void SetKeyTooltip(const UTF16String& text);

    // Control IDs and names (the module's control-ID rules).
    int GetControlID(int hint, int focusType);
    int GetControlID(int hint, int focusType, const Rectf& rect);
    int GetPermanentControlID();
    void CycleKeyboardFocus(const std::vector<ObjectGUIState*>& lists, bool forward);
    void SetNextControlName(const std::string& name);
    void FocusControl(const std::string& name);
    std::string GetNameOfFocusedControl() const;

    int32_t m_KeyboardControl;
    GUINamedControls* m_NamedControls;
    GUIWindowState* m_Windows;
    ColorRGBAf m_Color;
    ColorRGBAf m_BackgroundColor;
    ColorRGBAf m_ContentColor;
    int32_t m_Enabled;
    int32_t m_Changed;
    int32_t m_Depth;
    int32_t m_ShowKeyboardControl;
    std::string* m_NextControlName;
    UTF16String* m_MouseTooltip;
    UTF16String* m_KeyTooltip;
    ObjectGUIState* m_ObjectGUIState;
    GUIClipState m_Clip;
    int32_t m_MouseUsed;
    GUIEternalState* m_EternalState;
    InputEvent* m_CurrentEvent;
    bool m_OwnsEvent;
    int32_t m_OnGUIDepth;
    float m_PixelsPerPoint;

private:
    void RecordControlName(int controlID);
    template <typename Request> int GetControlIDWith(int focusType, Request request);
};

// The one state and the process-wide eternal state (null before the module's initialise
// step and after its clean-up).
GUIState& GetGUIState();
GUIState* GetGUIStatePtr();
GUIEternalState* GetGUIEternalState();
// Made by the module's initialise step; the eternal state is made with the first state.
void CreateGUIState();
void DestroyGUIState();

// The filtered event type (disabled, mouse outside the clip area, hot control).
int GetEventType(const GUIState& state, const InputEvent& event);
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID);

// One behaviour's OnGUI for the current event; answers whether the event was used.
bool DoOnGUIPass(ObjectGUIState& list, int layoutMode, int skinMode, MonoMethod* onGUI, int32_t instanceID);
