#pragma once
// Immediate-mode windows: rectangles with a managed window function, their own control IDs and
// a depth order (smaller in front), kept from pass to pass while each layout pass declares
// them, with one optional modal window that takes all mouse input. The GUI manager brackets
// the behaviours' passes with BeginWindows and EndWindows; scripts may too. The window state
// lives in the GUI manager's keyboard state and is lent to the GUIState during an event.
// Main thread only.

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <vector>

class GUIState;
struct GUIStyle;

struct GUIWindow
{
    int32_t m_ID = 0;
    ObjectGUIState m_ObjectGUIState;
    Rectf m_Position;
    int32_t m_Depth = -1;
    GUIContent m_Title;
    bool m_Used = false;
    bool m_Moved = false;
    bool m_ForceRect = false;
    ScriptingGCHandle m_Delegate = 0;
    bool m_HasFunction = false; // the last declaration passed a window function
    ScriptingGCHandle m_Skin = 0;
    ScriptingGCHandle m_Style = 0;
    ColorRGBAf m_Color;
    ColorRGBAf m_BackgroundColor;
    ColorRGBAf m_ContentColor;
    Matrix4x4f m_Matrix;
    bool m_Enabled = true;

    ~GUIWindow();
    void ReleaseScriptReferences();
    // Runs the window's callback for the current event.
    void OnGUI(GUIState& state);
};

class GUIWindowState
{
public:
    GUIWindowState() = default;
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    GUIWindow* FindWindow(int id) const;
    void SortWindows();
    void ReleaseScriptReferences();

    std::vector<GUIWindow*> m_Windows;
    int32_t m_FocusedWindow = -1;
    bool m_NeedsSort = false;
    GUIWindow* m_CurrentWindow = nullptr;
    GUIWindow* m_ModalWindow = nullptr;
};

// The managed call of a window's function (GUI.CallWindowDelegate); answers the exception it
// raised, or null. Installed by the module; null skips the call.
typedef void* (*GUIWindowDelegateCall)(MonoObject* function, int id, MonoObject* skin, int forceRect,
                                       float width, float height, MonoObject* style);
void SetGUIWindowDelegateCall(GUIWindowDelegateCall call);
// Draws a window frame through a managed style (the module installs the style drawing).
typedef void (*GUIWindowFrameDraw)(GUIState& state, MonoObject* style, const Rectf& position,
                                   const GUIContent& title, bool hover, bool on);
void SetGUIWindowFrameDraw(GUIWindowFrameDraw draw);

Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, MonoObject* function,
               const GUIContent& title, MonoObject* style, MonoObject* skin, bool forceRect, bool modal);
void DragWindow(GUIState& state, const Rectf& rect);
void BringWindowToFront(GUIState& state, int id);
void BringWindowToBack(GUIState& state, int id);
void FocusWindow(GUIState& state, int id);
void MoveWindow(GUIState& state, int id, const Rectf& rect);
Rectf GetWindowRect(const GUIState& state, int id);
Rectf GetWindowsBounds(const GUIState& state);
void BeginWindows(GUIState& state, bool clipBracket, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
// The window under the current event's mouse (sets the GUI matrix; callers restore it).
GUIWindow* GetWindowUnderMouse(GUIState& state, bool ignoreModal);

// Helpers for the GUIState: the ID of the window whose callback runs (-1 for none), focusing a
// window by ID, and destroying a state.
int GetCurrentGUIWindowID(const GUIWindowState* windows);
void FocusGUIWindow(GUIWindowState* windows, int id);
void DestroyGUIWindowState(GUIWindowState*& windows);
