/*
 * Holds the one GUI state and runs OnGUI passes on it. DoOnGUIPass opens the clip stack, the state
 * and the behaviour's control list, invokes the script, then closes them by one path for a normal
 * end and another for an exception. During the pass controls ask for IDs, which the list matches
 * by hint against the entries of earlier passes, so that a control keeps its ID from event to
 * event. On a key-down the same walk notes the focused control's neighbours, which
 * CycleKeyboardFocus reads. CreateGUIState has to run before GetGUIState, which dereferences the
 * global untested.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/UTF16String.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <new>

namespace
{
GUIState* g_GUIState = nullptr;
GUIEternalState* g_EternalState = nullptr;
GUIManagedCalls g_ManagedCalls;

// Counterpart of the kMemEditorGui form of new: runs the destructor by hand, then gives the memory
// back under the same label. The pointer comes by reference so that it can be nulled, which makes
// a repeated call do nothing.
template <typename T> void DeleteEditorGui(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    free_alloc_internal(object, kMemEditorGui);
    object = nullptr;
}

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

GUIManagedCalls& GetGUIManagedCalls()
{
    return g_ManagedCalls;
}

// ---- ObjectGUIState

void ObjectGUIState::BeginOnGUI()
{
    // Only the search position goes back to the start; m_IDs is kept, since its entries are what
    // give controls the same IDs again.
    m_Mark = 0;
    m_FirstKeyboardControl = -1;
    m_LastKeyboardControl = -1;
    m_PreviousKeyboardControl = -1;
    m_NextKeyboardControl = -1;
    m_HasKeyboardControl = false;
    m_TabState = kFocusNotSeen;
}

// Searches forward from m_Mark only, so equal hints are told apart by call order. With hints 5, 7,
// 9 stored and the mark at 0, asking for 7 answers the second entry and sets the mark to 2; asking
// for 5 then finds nothing from there on and appends a fourth entry.
int ObjectGUIState::GetControlID(GUIState& state, int hint, bool keyboard)
{
    const int32_t size = static_cast<int32_t>(m_IDs.size());
    for (int32_t i = m_Mark; i < size; ++i)
    {
        if (m_IDs[i].hint != hint)
            continue;
        m_Mark = i + 1;
        if (m_IDs[i].id != 0)
            return m_IDs[i].id;
        break;
    }
    const int32_t id = state.m_EternalState->m_NextPermanentID++;
    // Capacity doubles by hand: 0, 1, 2, 4, 8.
    if (m_IDs.size() == m_IDs.capacity())
        m_IDs.reserve(m_IDs.capacity() == 0 ? 1 : m_IDs.capacity() * 2);
    m_IDs.push_back(ControlIDEntry{hint, id, keyboard, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
    m_Mark = static_cast<int32_t>(m_IDs.size());
    return id;
}

int ObjectGUIState::GetControlID(GUIState& state, int hint, int focusType)
{
    // A used event takes no entry and leaves m_Mark alone, so -1 is no real ID.
    if (state.m_CurrentEvent->type == InputEvent::kUsed)
        return -1;
    const bool keyboard = focusType != 0 && focusType != 2;
    const int id = GetControlID(state, hint, keyboard);
    if (state.m_CurrentEvent->type == InputEvent::kKeyDown && state.m_Enabled == 1 && keyboard)
    {
        // Works out the tab neighbours in one walk. With focus on 12 and controls 11, 12, 13: 11
        // becomes first and previous, 12 sets kFocusJustSeen, 13 becomes next, and last ends at
        // 13. If the focused control never appears, previous is just the last one seen, and
        // m_HasKeyboardControl stays false to say so.
        switch (m_TabState)
        {
        case kFocusNotSeen:
            if (m_FirstKeyboardControl == -1)
                m_FirstKeyboardControl = id;
            if (id == state.m_KeyboardControl)
            {
                m_TabState = kFocusJustSeen;
                m_HasKeyboardControl = true;
            }
            else
                m_PreviousKeyboardControl = id;
            m_LastKeyboardControl = id;
            break;
        case kFocusJustSeen:
            m_NextKeyboardControl = id;
            m_TabState = kFocusSeenEarlier;
            m_LastKeyboardControl = id;
            break;
        default:
            m_LastKeyboardControl = id;
            break;
        }
    }
    return id;
}

int ObjectGUIState::GetControlID(GUIState& state, int hint, int focusType, const Rectf& rect)
{
    const int id = GetControlID(state, hint, focusType);
    const int type = state.m_CurrentEvent->type;
    // GetControlID leaves the mark one past the entry it answered, hence m_Mark - 1.
    if (type != 8 && type != InputEvent::kUsed && focusType != 0 && focusType != 2 && m_Mark > 0)
        m_IDs[m_Mark - 1].rect = rect;
    return id;
}

// ---- GUIState

GUIState::GUIState()
    : m_KeyboardControl(0), m_NamedControls(nullptr), m_Windows(nullptr), m_Color(kWhite),
      m_BackgroundColor(kWhite), m_ContentColor(kWhite), m_Enabled(1), m_Changed(0), m_Depth(0),
      m_ShowKeyboardControl(1), m_NextControlName(nullptr), m_MouseTooltip(nullptr), m_KeyTooltip(nullptr),
      m_ObjectGUIState(nullptr), m_MouseUsed(0), m_EternalState(nullptr), m_CurrentEvent(nullptr),
      m_OwnsEvent(true), m_OnGUIDepth(0), m_PixelsPerPoint(1.0f)
{
    m_CurrentEvent = new (kMemEditorGui, false, 16, __FILE__, __LINE__) InputEvent();
    // The clip stack is given the field's address, not its value, so the state must stay where it
    // was built; copying is deleted in the class.
    m_Clip.SetPixelsPerPointSource(&m_PixelsPerPoint);
}

GUIState::~GUIState()
{
    // A record set by SetNativeEvent belongs to someone else and is left alone. The eternal state
    // is not freed here either; DestroyGUIState does that.
    if (m_OwnsEvent)
        DeleteEditorGui(m_CurrentEvent);
    DeleteEditorGui(m_NextControlName);
    DeleteEditorGui(m_MouseTooltip);
    DeleteEditorGui(m_KeyTooltip);
    delete m_NamedControls;
    if (m_Windows != nullptr)
        DestroyGUIWindowState(m_Windows);
}

void GUIState::BeginOnGUI(ObjectGUIState& list)
{
    m_ObjectGUIState = &list;
    m_Color = kWhite;
    m_BackgroundColor = kWhite;
    m_ContentColor = kWhite;
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    list.BeginOnGUI();
    ++m_OnGUIDepth;
}

// Drops a control name that no control took up and both tooltips, so none reaches the next pass.
// With the list null, later ID requests fall back to the bare counter.
void GUIState::EndOnGUI()
{
    DeleteEditorGui(m_NextControlName);
    DeleteEditorGui(m_MouseTooltip);
    DeleteEditorGui(m_KeyTooltip);
    --m_OnGUIDepth;
    m_ObjectGUIState = nullptr;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // Comes before the copy because it may switch m_CurrentEvent; the copy must land in the record
    // that is current afterwards.
    if (g_ManagedCalls.makeMasterEventCurrent != nullptr)
        g_ManagedCalls.makeMasterEventCurrent();
    *m_CurrentEvent = event; // copies the command name as well
}

void GUIState::SetNativeEvent(InputEvent* event)
{
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        DeleteEditorGui(m_CurrentEvent);
    m_CurrentEvent = event;
    m_OwnsEvent = false;
}

void GUIState::SetMouseTooltip(const UTF16String& text)
{
    DeleteEditorGui(m_MouseTooltip);
    m_MouseTooltip = new (kMemEditorGui, false, 16, __FILE__, __LINE__) UTF16String(text);
}

void GUIState::SetKeyTooltip(const UTF16String& text)
{
    DeleteEditorGui(m_KeyTooltip);
    m_KeyTooltip = new (kMemEditorGui, false, 16, __FILE__, __LINE__) UTF16String(text);
}

// Shared by both GetControlID overloads. Outside a pass there is no list, so each call answers a
// fresh ID. A focusType of 2 leaves the pending name for the next control that asks with another
// type.
template <typename Request> int GUIState::GetControlIDWith(int focusType, Request request)
{
    if (m_ObjectGUIState == nullptr)
        return m_EternalState->m_NextPermanentID++;
    const int id = request(*m_ObjectGUIState);
    if (focusType == 2)
        return id;
    if (m_NextControlName != nullptr)
    {
        RecordControlName(id);
        DeleteEditorGui(m_NextControlName);
    }
    return id;
}

int GUIState::GetControlID(int hint, int focusType)
{
    return GetControlIDWith(focusType,
                            [&](ObjectGUIState& list) { return list.GetControlID(*this, hint, focusType); });
}

int GUIState::GetControlID(int hint, int focusType, const Rectf& rect)
{
    return GetControlIDWith(focusType, [&](ObjectGUIState& list)
                            { return list.GetControlID(*this, hint, focusType, rect); });
}

int GUIState::GetPermanentControlID()
{
    return m_EternalState->m_NextPermanentID++;
}

void GUIState::RecordControlName(int controlID)
{
    if (m_NamedControls == nullptr)
        m_NamedControls = new GUINamedControls();
    // An ID carries one name at most: its old entry goes before the new one is written. The loop
    // must stop after the erase, which invalidates the iterator.
    for (GUINamedControls::iterator it = m_NamedControls->begin(); it != m_NamedControls->end(); ++it)
        if (it->second.controlID == controlID)
        {
            m_NamedControls->erase(it);
            break;
        }
    NamedControl& entry = (*m_NamedControls)[*m_NextControlName];
    entry.controlID = controlID;
    entry.windowID = GetCurrentGUIWindowID(m_Windows);
}

void GUIState::SetNextControlName(const std::string& name)
{
    DeleteEditorGui(m_NextControlName);
    m_NextControlName = new (kMemEditorGui, false, 16, __FILE__, __LINE__) std::string(name);
}

void GUIState::FocusControl(const std::string& name)
{
    if (m_NamedControls != nullptr)
    {
        GUINamedControls::const_iterator found = m_NamedControls->find(name);
        if (found != m_NamedControls->end())
        {
            m_KeyboardControl = found->second.controlID;
            FocusGUIWindow(m_Windows, found->second.windowID);
            return;
        }
    }
    // An unknown name clears the focus, both of the control and of the window.
    m_KeyboardControl = 0;
    FocusGUIWindow(m_Windows, -1);
}

std::string GUIState::GetNameOfFocusedControl() const
{
    if (m_NamedControls == nullptr)
        return std::string();
    for (const GUINamedControls::value_type& entry : *m_NamedControls)
        if (entry.second.controlID == m_KeyboardControl)
            return entry.first;
    return std::string();
}

// Moves the focus within the list that holds it, or on to the next list with a keyboard control,
// wrapping round. With no candidate, or no lists, the focus becomes 0.
void GUIState::CycleKeyboardFocus(const std::vector<ObjectGUIState*>& lists, bool forward)
{
    const int n = static_cast<int>(lists.size());
    int cur = -1;
    for (int i = 0; i < n; ++i)
        if (lists[i]->m_HasKeyboardControl)
        {
            cur = i;
            break;
        }
    int result = 0;
    if (forward)
    {
        if (cur >= 0 && lists[cur]->m_NextKeyboardControl != -1)
            result = lists[cur]->m_NextKeyboardControl;
        else
        {
            // With three lists and cur at 2 the search visits 0, 1, 2, so the focused list comes
            // last and can wrap onto its own first control.
            const int start = cur >= 0 ? (cur + 1) % n : 0;
            for (int k = 0; k < n; ++k)
            {
                const ObjectGUIState* list = lists[(start + k) % n];
                if (list->m_FirstKeyboardControl != -1)
                {
                    result = list->m_FirstKeyboardControl;
                    break;
                }
            }
        }
    }
    else
    {
        if (cur >= 0 && lists[cur]->m_PreviousKeyboardControl != -1)
            result = lists[cur]->m_PreviousKeyboardControl;
        else
        {
            // Adding n keeps the remainder from going negative: with three lists and cur at 0, the
            // start is 2 and the visits are 2, 1, 0.
            const int start = cur >= 0 ? (cur - 1 + n) % n : n - 1;
            for (int k = 0; k < n; ++k)
            {
                const ObjectGUIState* list = lists[(start - k + n) % n];
                if (list->m_LastKeyboardControl != -1)
                {
                    result = list->m_LastKeyboardControl;
                    break;
                }
            }
        }
    }
    m_KeyboardControl = result;
}

// ---- the globals

GUIState& GetGUIState()
{
    return *g_GUIState;
}

GUIState* GetGUIStatePtr()
{
    return g_GUIState;
}

GUIEternalState* GetGUIEternalState()
{
    return g_EternalState;
}

void CreateGUIState()
{
    if (g_GUIState != nullptr)
        return;
    if (g_EternalState == nullptr)
        g_EternalState = new (kMemEditorGui, false, 16, __FILE__, __LINE__) GUIEternalState();
    g_GUIState = new (kMemEditorGui, false, 16, __FILE__, __LINE__) GUIState();
    g_GUIState->m_EternalState = g_EternalState;
}

void DestroyGUIState()
{
    // The state goes first because it points at the eternal state.
    DeleteEditorGui(g_GUIState);
    DeleteEditorGui(g_EternalState);
}

// ---- event filtering

namespace
{
bool IsMousePositionType(int type)
{
    return type == 0 || type == 1 || type == 9 || type == 10 || type == 16;
}
} // namespace

// A disabled GUI lets through only repaint, type 8 and used events. An enabled one hides just the
// position types listed above, and only while the mouse is outside the clip area.
int GetEventType(const GUIState& state, const InputEvent& event)
{
    const int type = event.type;
    if (!state.m_Enabled)
        return type == InputEvent::kRepaint || type == 8 || type == InputEvent::kUsed ? type
                                                                                      : InputEvent::kIgnore;
    if (state.m_Clip.IsMouseInside())
        return type;
    return IsMousePositionType(type) ? InputEvent::kIgnore : type;
}

// While a control is hot it keeps receiving events with the mouse outside the clip area. With 42
// hot and 43 holding the keyboard, type 1 reaches 42 alone, while type 5 reaches both. Types above
// 6 pass unfiltered, even when the GUI is disabled.
int GetEventTypeForControl(const GUIState& state, const InputEvent& event, int controlID)
{
    const int hot = state.m_EternalState != nullptr ? state.m_EternalState->m_HotControl : 0;
    if (hot == 0)
        return GetEventType(state, event);
    const int type = event.type;
    if (type > 6)
        return type;
    if (!state.m_Enabled)
        return InputEvent::kIgnore;
    if (state.m_Clip.IsMouseInside())
        return type;
    if (type <= 3)
        return controlID == hot ? type : InputEvent::kIgnore;
    return controlID == hot || controlID == state.m_KeyboardControl ? type : InputEvent::kIgnore;
}

// ---- the pass

bool DoOnGUIPass(ObjectGUIState& list, int layoutMode, int skinMode, MonoMethod* onGUI, int32_t instanceID)
{
    GUIState& state = GetGUIState();
    InputEvent& event = *state.m_CurrentEvent;
    state.m_Clip.BeginOnGUI(event);
    state.BeginOnGUI(list);
    if (g_ManagedCalls.beginGUI != nullptr)
        g_ManagedCalls.beginGUI(skinMode, instanceID, layoutMode);
    void* exception =
        g_ManagedCalls.invokeOnGUI != nullptr ? g_ManagedCalls.invokeOnGUI(onGUI, instanceID) : nullptr;
    if (exception == nullptr)
    {
        if (g_ManagedCalls.endGUI != nullptr)
            g_ManagedCalls.endGUI(layoutMode);
        // From here on the event is read through the state again, since the script may have made
        // another record current and the reference taken at the start may be stale.
        state.EndOnGUI();
        state.m_Clip.EndOnGUI(*state.m_CurrentEvent);
        return state.m_CurrentEvent->type == InputEvent::kUsed;
    }
    const bool handled =
        g_ManagedCalls.endGUIFromException != nullptr && g_ManagedCalls.endGUIFromException(exception);
    state.m_Clip.EndThroughException();
    state.EndOnGUI();
    // A handled exception still reports a used event; an unhandled one is logged and answers false
    // whatever the event's type.
    if (handled)
        return state.m_CurrentEvent->type == InputEvent::kUsed;
    if (g_ManagedCalls.logException != nullptr)
        g_ManagedCalls.logException(exception, instanceID);
    return false;
}
