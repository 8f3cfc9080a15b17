#pragma once
// The control-ID list of one script behaviour or one immediate-mode window: the IDs handed out
// in the order the controls asked for them (kept from pass to pass, so the same control gets
// the same ID while the order holds), the search mark, and the Tab bookkeeping around the
// keyboard-focused control. The record sits beside the module interface so that a behaviour
// can own one; its operations are the immediate-mode GUI module's (Runtime/IMGUI/GUIState.cpp).
// Main thread only.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Math/Rect.h"

#include <cstdint>

class GUIState;

struct ControlIDEntry
{
    int32_t hint;
    int32_t id;
    bool keyboard;
    Rectf rect; // (-1, -1, -1, -1) until a control stores its rectangle
};

class ObjectGUIState
{
public:
    enum TabState
    {
        kFocusNotSeen = 1,
        kFocusJustSeen = 2,
        kFocusSeenEarlier = 3
    };

    // Rewinds the mark and resets the Tab bookkeeping; the IDs stay.
    void BeginOnGUI();
    // The ID of the next control with this hint (Algorithms of the module's control IDs).
    int GetControlID(GUIState& state, int hint, bool keyboard);
    // With a focus type: -1 in a used event; the Tab bookkeeping on key presses.
    int GetControlID(GUIState& state, int hint, int focusType);
    // As above, and stores the rectangle in the entry of the returned ID.
    int GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect);

    int32_t m_TabState = kFocusNotSeen;
    int32_t m_FirstKeyboardControl = -1;
    int32_t m_LastKeyboardControl = -1;
    int32_t m_PreviousKeyboardControl = -1;
    int32_t m_NextKeyboardControl = -1;
    bool m_HasKeyboardControl = false;
    dynamic_array<ControlIDEntry> m_IDs; // under kMemDynamicArray
    int32_t m_Mark = 0;
};
