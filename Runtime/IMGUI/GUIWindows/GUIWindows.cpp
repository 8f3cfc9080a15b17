/*
 * Keeps script-defined GUI windows in a front-to-back list, plus at most one modal window held
 * outside it, and decides which window's script function runs for the current event. DoWindow
 * records a window's rectangle, look and function; the function itself runs later, through
 * GUIWindow::OnGUI. BeginWindows picks a target for input events, while EndWindows draws on
 * repaint and, on event type 8, destroys windows that were not declared again. The type 8 pass
 * also leaves the script handles in place for the event that follows, so it has to come first. The
 * shared GUIWindowState hangs off GUIState and is created by the first DoWindow call.
 */
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <algorithm>
#include <cfloat>

namespace
{
// Null until set; OnGUI then skips the call and still does the rest of its work.
GUIWindowDelegateCall g_DelegateCall = nullptr;
GUIWindowFrameDraw g_FrameDraw = nullptr;
// Holds the mouse's offset from the window's transformed corner at mouse down, not a position. One
// pair serves every window, because a drag goes on only while its control is the hot one.
Vector2f s_DragStartPos(0.0f, 0.0f);
Vector2f s_DragStartSize(0.0f, 0.0f);

// Frees the old handle before taking a new one, so a window owns at most one handle per field.
// Passing null just releases and leaves 0, which makes repeated releases harmless.
void ReplaceHandle(ScriptingGCHandle& handle, MonoObject* object)
{
    if (handle != 0)
        scripting_gchandle_free(handle);
    handle = object != nullptr ? scripting_gchandle_new(object) : 0;
}

MonoObject* Target(ScriptingGCHandle handle)
{
    return handle != 0 ? scripting_gchandle_get_target(handle) : nullptr;
}

// Compares exactly, without tolerance, so even the smallest change counts as a move.
bool Differs(const Rectf& a, const Rectf& b)
{
    return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
}

// The GUI colours, enabled flag and matrix saved around the window passes.
struct SavedLook
{
    explicit SavedLook(GUIState& state)
        : color(state.m_Color), background(state.m_BackgroundColor), content(state.m_ContentColor),
          enabled(state.m_Enabled), matrix(state.m_Clip.GetMatrix())
    {
    }
    void Restore(GUIState& state) const
    {
        // The current event is passed along because its mouse position is recomputed for the
        // matrix; setting the matrix alone would leave the mouse in the window's space.
        state.m_Clip.SetMatrix(*state.m_CurrentEvent, matrix);
        state.m_Color = color;
        state.m_BackgroundColor = background;
        state.m_ContentColor = content;
        state.m_Enabled = enabled;
    }
    ColorRGBAf color, background, content;
    int32_t enabled;
    Matrix4x4f matrix;
};

// Takes the pointer by reference so that the owner's copy becomes null. Given a local copy, as in
// EndWindows, the list entry still has to be erased separately.
void DestroyWindow(GUIWindow*& window)
{
    delete window;
    window = nullptr;
}
} // namespace

void SetGUIWindowDelegateCall(GUIWindowDelegateCall call)
{
    g_DelegateCall = call;
}

void SetGUIWindowFrameDraw(GUIWindowFrameDraw draw)
{
    g_FrameDraw = draw;
}

// ---- GUIWindow

GUIWindow::~GUIWindow()
{
    ReleaseScriptReferences();
}

// Leaves m_HasFunction as it was, so that flag tells whether a function was declared, not whether
// a handle is held now.
void GUIWindow::ReleaseScriptReferences()
{
    ReplaceHandle(m_Delegate, nullptr);
    ReplaceHandle(m_Skin, nullptr);
    ReplaceHandle(m_Style, nullptr);
}

// Runs one window for the current event: applies the look stored by DoWindow, draws the frame on
// repaint, then calls the script function inside the window's clip. The colours, enabled flag and
// matrix stay changed on return; BeginWindows and EndWindows put them back through SavedLook.
void GUIWindow::OnGUI(GUIState& state)
{
    InputEvent& event = *state.m_CurrentEvent;
    state.m_Color = m_Color;
    state.m_BackgroundColor = m_BackgroundColor;
    state.m_ContentColor = m_ContentColor;
    state.m_Enabled = m_Enabled ? 1 : 0;
    state.m_Clip.SetMatrix(event, m_Matrix);
    GUIWindowState& windows = *state.m_Windows;
    // Marks that a window function is running: DoWindow refuses to work while this is set, and
    // DragWindow refuses while it is not.
    windows.m_CurrentWindow = this;

    // Must be read after SetMatrix, so that the mouse is in the same space as m_Position.
    const Vector2f mouse(event.mousePosition[0], event.mousePosition[1]);
    const bool mouseInside = m_Position.Contains(mouse.x, mouse.y);
    if (event.type == InputEvent::kRepaint && mouseInside)
        state.m_MouseUsed = 1;
    const int32_t saved = state.m_ShowKeyboardControl;
    const bool focused = windows.m_FocusedWindow == m_ID;
    // The frame shows keyboard focus only if the surrounding GUI did and this window is focused.
    // Inside the function, focus alone decides.
    state.m_ShowKeyboardControl = saved && focused ? 1 : 0;
    if (MonoObject* style = Target(m_Style);
        style != nullptr && event.type == InputEvent::kRepaint && g_FrameDraw != nullptr)
        g_FrameDraw(state, style, m_Position, m_Title, mouseInside, focused);

    state.m_Clip.Push(event, m_Position, 0.0f, 0.0f, Vector2f(0.0f, 0.0f), false);
    // The window brings its own object state, so the outer one is remembered here and put back
    // after EndOnGUI.
    ObjectGUIState* remembered = state.m_ObjectGUIState;
    state.BeginOnGUI(m_ObjectGUIState);
    state.m_ShowKeyboardControl = focused ? 1 : 0;
    void* exception = nullptr;
    if (g_DelegateCall != nullptr)
        exception = g_DelegateCall(Target(m_Delegate), m_ID, Target(m_Skin), m_ForceRect ? 1 : 0,
                                   m_Position.width, m_Position.height, Target(m_Style));
    // The exception arrives as a return value, so the clean-up below still runs. It is offered to
    // endGUIFromException first and logged only if that did not handle it.
    if (exception != nullptr)
    {
        GUIManagedCalls& calls = GetGUIManagedCalls();
        const bool handled = calls.endGUIFromException != nullptr && calls.endGUIFromException(exception);
        if (!handled && calls.logException != nullptr)
            calls.logException(exception, 0);
    }
    state.EndOnGUI();
    state.m_ObjectGUIState = remembered;
    state.m_Clip.Pop(*state.m_CurrentEvent);
    // A window function may have destroyed the window state (never the window it runs).
    if (state.m_Windows != nullptr)
        state.m_Windows->m_CurrentWindow = nullptr;
    state.m_ShowKeyboardControl = saved;
}

// ---- GUIWindowState

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow*& window : m_Windows)
        DestroyWindow(window);
    m_Windows.clear();
    DestroyWindow(m_ModalWindow);
}

// Searches the ordinary windows only. Callers that also accept the modal window compare its ID
// themselves.
GUIWindow* GUIWindowState::FindWindow(int id) const
{
    for (GUIWindow* window : m_Windows)
        if (window->m_ID == id)
            return window;
    return nullptr;
}

// Orders by depth, smallest in front, then renumbers from 0. That keeps -1 free as a depth in
// front of the rest: with A 0, B 1, C 2, setting C to -1 gives C 0, A 1, B 2. The sort is stable,
// so two new windows that both start at -1 keep the order in which they were declared.
void GUIWindowState::SortWindows()
{
    std::stable_sort(m_Windows.begin(), m_Windows.end(),
                     [](const GUIWindow* a, const GUIWindow* b) { return a->m_Depth < b->m_Depth; });
    for (size_t i = 0; i < m_Windows.size(); ++i)
        m_Windows[i]->m_Depth = static_cast<int32_t>(i);
    m_NeedsSort = false;
}

void GUIWindowState::ReleaseScriptReferences()
{
    for (GUIWindow* window : m_Windows)
        window->ReleaseScriptReferences();
    if (m_ModalWindow != nullptr)
        m_ModalWindow->ReleaseScriptReferences();
}

// Returns -1 when no window function is running.
int GetCurrentGUIWindowID(const GUIWindowState* windows)
{
    return windows != nullptr && windows->m_CurrentWindow != nullptr ? windows->m_CurrentWindow->m_ID : -1;
}

// While a modal window exists, focus can go only to that window. The ID is not checked against the
// list; EndWindows resets the focus on event type 8 if no such window remains.
void FocusGUIWindow(GUIWindowState* windows, int id)
{
    if (windows == nullptr)
        return;
    if (windows->m_ModalWindow != nullptr && windows->m_ModalWindow->m_ID != id)
        return;
    windows->m_FocusedWindow = id;
}

// Clears the caller's pointer, which OnGUI tests after a window function returns.
void DestroyGUIWindowState(GUIWindowState*& windows)
{
    delete windows;
    windows = nullptr;
}

// ---- script operations

Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, MonoObject* function,
               const GUIContent& title, MonoObject* style, MonoObject* skin, bool forceRect, bool modal)
{
    if (state.m_Windows == nullptr)
        state.m_Windows = new GUIWindowState();
    GUIWindowState& windows = *state.m_Windows;
    if (windows.m_CurrentWindow != nullptr)
    {
        ErrorString(
            "GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
            "OnGUI code path.");
        return Rectf();
    }
    GUIWindow* window = windows.FindWindow(id);
    // A modal window is not in the list, so it needs its own lookup; otherwise it would be taken
    // for a new window each time.
    if (window == nullptr && windows.m_ModalWindow != nullptr && windows.m_ModalWindow->m_ID == id)
        window = windows.m_ModalWindow;
    if (window == nullptr)
    {
        // Checked before anything is allocated, so a refused second modal window leaves no trace
        // and the caller gets its rectangle back.
        if (modal && windows.m_ModalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return clientRect;
        }
        window = new GUIWindow();
        window->m_ID = id;
        // Sorted windows are numbered from 0, so -1 puts a new one in front at the next sort.
        window->m_Depth = -1;
        if (modal)
            windows.m_ModalWindow = window;
        else
        {
            windows.m_Windows.push_back(window);
            windows.m_NeedsSort = true;
        }
    }
    if (modal)
    {
        // An ordinary window turning modal changes owner. It must leave the list, or the
        // destructor would delete it twice.
        if (windows.m_ModalWindow == nullptr)
        {
            windows.m_ModalWindow = window;
            windows.m_Windows.erase(std::remove(windows.m_Windows.begin(), windows.m_Windows.end(), window),
                                    windows.m_Windows.end());
            windows.m_NeedsSort = true;
        }
        else if (windows.m_ModalWindow != window)
            WarningString("Attempting to show modal windows at once; the newer windows will not be modal");
    }
    // A window moved by DragWindow or MoveWindow keeps its position for one call, and the script
    // learns it from the return value. If the script passes x 100 after a drag to 140, this call
    // returns 140; the next call uses whatever x it is given.
    if (window->m_Moved)
        window->m_Moved = false;
    else
        window->m_Position = clientRect;
    window->m_Title = title;
    ReplaceHandle(window->m_Style, style);
    ReplaceHandle(window->m_Delegate, function);
    window->m_HasFunction = function != nullptr;
    ReplaceHandle(window->m_Skin, skin);
    // Keeps the window alive: EndWindows destroys those still unmarked on event type 8.
    window->m_Used = true;
    // The look is captured now because the function runs later, when the script may have changed
    // these values.
    window->m_Color = state.m_Color;
    window->m_BackgroundColor = state.m_BackgroundColor;
    window->m_ContentColor = state.m_ContentColor;
    window->m_Enabled = state.m_Enabled != 0;
    window->m_Matrix = state.m_Clip.GetMatrix();
    window->m_ForceRect = forceRect;
    return window->m_Position;
}

void DragWindow(GUIState& state, const Rectf& r)
{
    GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr || windows->m_CurrentWindow == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    GUIWindow& window = *windows->m_CurrentWindow;
    InputEvent& event = *state.m_CurrentEvent;
    // Taken before any branching, so that each event uses up the same number of control IDs and
    // they stay matched between events.
    const int id = state.GetControlID(0, 2);
    const int type = GetEventTypeForControl(state, event, id);
    GUIEternalState& eternal = *state.m_EternalState;
    const Vector2f absolute = state.m_Clip.GetAbsoluteMousePosition();
    if (type == InputEvent::kMouseDown && r.Contains(event.mousePosition[0], event.mousePosition[1]))
    {
        eternal.m_HotControl = id;
        event.type = InputEvent::kUsed;
        const Matrix4x4f& m = window.m_Matrix;
        // Carries the window's corner through its matrix into the space of the absolute mouse
        // position. With a scale of 2, a window at (50, 20) has its corner at (100, 40); a press
        // at (110, 50) stores the offset (10, 10).
        const float cornerX =
            m.Get(0, 0) * window.m_Position.x + m.Get(0, 1) * window.m_Position.y + m.Get(0, 3);
        const float cornerY =
            m.Get(1, 0) * window.m_Position.x + m.Get(1, 1) * window.m_Position.y + m.Get(1, 3);
        s_DragStartPos = Vector2f(absolute.x - cornerX, absolute.y - cornerY);
        s_DragStartSize = Vector2f(window.m_Position.width, window.m_Position.height);
    }
    else if (type == InputEvent::kMouseUp && eternal.m_HotControl == id)
    {
        eternal.m_HotControl = 0;
        event.type = InputEvent::kUsed;
    }
    else if (type == InputEvent::kMouseDrag && eternal.m_HotControl == id)
    {
        // Removes the offset, then goes back through the inverse matrix. Continuing the example, a
        // drag to (130, 50) gives (120, 40), which puts the window at (60, 20).
        const Vector3f d(absolute.x - s_DragStartPos.x, absolute.y - s_DragStartPos.y, 0.0f);
        const Vector3f corner = window.m_Matrix.InverseMultiplyPoint3Affine(d);
        window.m_Position = Rectf(corner.x, corner.y, s_DragStartSize.x, s_DragStartSize.y);
        // Without this flag, the next DoWindow call would overwrite the dragged position with the
        // script's rectangle.
        window.m_Moved = true;
        event.type = InputEvent::kUsed;
    }
}

void BringWindowToFront(GUIState& state, int id)
{
    GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr || (windows->m_ModalWindow != nullptr && windows->m_ModalWindow->m_ID == id))
        return;
    GUIWindow* window = windows->FindWindow(id);
    if (window == nullptr)
        return;
    // Going below the smallest depth lets the latest of several calls win before the next sort:
    // the first gets -1, the second -2. The list order itself changes only when BeginWindows or
    // EndWindows sorts.
    int smallest = 0;
    for (const GUIWindow* other : windows->m_Windows)
        smallest = std::min(smallest, other->m_Depth);
    window->m_Depth = smallest - 1;
    windows->m_NeedsSort = true;
}

void BringWindowToBack(GUIState& state, int id)
{
    GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr)
        return;
    GUIWindow* window = windows->FindWindow(id);
    if (window == nullptr)
        return;
    int largest = 0;
    for (const GUIWindow* other : windows->m_Windows)
        largest = std::max(largest, other->m_Depth);
    window->m_Depth = largest + 1;
    windows->m_NeedsSort = true;
}

void FocusWindow(GUIState& state, int id)
{
    FocusGUIWindow(state.m_Windows, id);
}

void MoveWindow(GUIState& state, int id, const Rectf& rect)
{
    GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr)
        return;
    GUIWindow* window = windows->FindWindow(id);
    if (window == nullptr && windows->m_ModalWindow != nullptr && windows->m_ModalWindow->m_ID == id)
        window = windows->m_ModalWindow;
    // An unchanged rectangle does not set the flag, so the next DoWindow call can still apply its
    // own.
    if (window != nullptr && Differs(window->m_Position, rect))
    {
        window->m_Position = rect;
        window->m_Moved = true;
    }
}

Rectf GetWindowRect(const GUIState& state, int id)
{
    const GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr)
        return Rectf();
    if (const GUIWindow* window = windows->FindWindow(id))
        return window->m_Position;
    if (windows->m_ModalWindow != nullptr && windows->m_ModalWindow->m_ID == id)
        return windows->m_ModalWindow->m_Position;
    return Rectf();
}

Rectf GetWindowsBounds(const GUIState& state)
{
    const GUIWindowState* windows = state.m_Windows;
    if (windows == nullptr)
        return Rectf();
    // Starts inverted, so the first rectangle replaces all four limits. Windows (10, 10, 100, 50)
    // and (50, 40, 100, 100) give (10, 10, 140, 130).
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    auto add = [&](const Rectf& r)
    {
        minX = std::min(minX, r.x);
        minY = std::min(minY, r.y);
        maxX = std::max(maxX, r.x + r.width);
        maxY = std::max(maxY, r.y + r.height);
    };
    for (const GUIWindow* window : windows->m_Windows)
        add(window->m_Position);
    if (windows->m_ModalWindow != nullptr)
        add(windows->m_ModalWindow->m_Position);
    // With nothing added, the subtraction below would overflow to minus infinity, so an inverted
    // rectangle is returned instead.
    if (windows->m_Windows.empty() && windows->m_ModalWindow == nullptr)
        return Rectf(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    return Rectf(minX, minY, maxX - minX, maxY - minY);
}

// Returns the frontmost hit, which relies on the list being sorted. m_Windows must not be null.
// The clip is left with the matrix of the last window tested, so a caller that needs the old one
// has to save it first.
GUIWindow* GetWindowUnderMouse(GUIState& state, bool ignoreModal)
{
    GUIWindowState& windows = *state.m_Windows;
    InputEvent& event = *state.m_CurrentEvent;
    GUIWindow* modal = ignoreModal ? nullptr : windows.m_ModalWindow;
    if (modal != nullptr && modal->m_Position.Contains(event.mousePosition[0], event.mousePosition[1]))
        return modal;
    // SetMatrix rewrites the mouse position, so the tests work on a copy and leave the real event
    // alone.
    InputEvent copy(event);
    for (GUIWindow* window : windows.m_Windows)
    {
        state.m_Clip.SetMatrix(copy, window->m_Matrix);
        if (window->m_Position.Contains(copy.mousePosition[0], copy.mousePosition[1]))
            return window;
    }
    return nullptr;
}

void BeginWindows(GUIState& state, bool clipBracket, bool ignoreModal)
{
    if (state.m_Windows == nullptr)
        return;
    GUIWindowState& windows = *state.m_Windows;
    InputEvent& event = *state.m_CurrentEvent;
    const SavedLook saved(state);
    if (clipBracket)
        state.m_Clip.BeginOnGUI(event);
    // Has to happen before the hit tests below, which take the first match as the frontmost
    // window.
    if (windows.m_NeedsSort)
        windows.SortWindows();
    GUIWindow* modal = ignoreModal ? nullptr : windows.m_ModalWindow;
    GUIWindow* target = nullptr;
    const int hot = state.m_EternalState->m_HotControl;
    switch (event.type)
    {
    case InputEvent::kMouseDown:
        // A press outside the windows drops the focus. A modal window takes the press wherever the
        // mouse is.
        windows.m_FocusedWindow = -1;
        target = modal != nullptr ? modal : GetWindowUnderMouse(state, ignoreModal);
        if (target != nullptr)
        {
            target->m_Depth = -1;
            windows.m_FocusedWindow = target->m_ID;
            windows.SortWindows();
        }
        break;
    case InputEvent::kMouseUp:
    case InputEvent::kMouseMove:
    case InputEvent::kMouseDrag:
        if (modal != nullptr)
            target = modal;
        else if (hot != 0)
            target = windows.FindWindow(windows.m_FocusedWindow);
        else
            target = GetWindowUnderMouse(state, ignoreModal);
        break;
    case InputEvent::kScrollWheel:
    case 9:
    case 10:
    case 15:
        target = modal != nullptr ? modal : GetWindowUnderMouse(state, ignoreModal);
        break;
    case InputEvent::kRepaint:
        // Content outside the windows may show hover only if no window covers the mouse and no
        // modal window is considered.
        state.m_EternalState->m_AllowHover =
            modal == nullptr && GetWindowUnderMouse(state, ignoreModal) == nullptr;
        return; // nothing restored: the repaint draws the windows in EndWindows
    case 8:
        // Clears the marks that DoWindow sets again; EndWindows then destroys the windows left
        // unmarked. No target is chosen, so no function runs yet.
        for (GUIWindow* window : windows.m_Windows)
            window->m_Used = false;
        if (modal != nullptr)
            modal->m_Used = false;
        break;
    default:
        // The remaining events do not depend on the mouse position and go to the modal or the
        // focused window.
        target = modal != nullptr ? modal : windows.FindWindow(windows.m_FocusedWindow);
        break;
    }
    if (target != nullptr && target->m_HasFunction)
    {
        // Runs before this event's DoWindow calls, so it uses the handles, position and look from
        // an earlier pass.
        target->OnGUI(state);
        if (modal != nullptr)
        {
            // Looks at the event again, since the function may have consumed it. What the modal
            // window left over is turned into an ignored event, so that the GUI behind does not
            // react; types 1 to 3 are left alone while a control is hot.
            InputEvent& current = *state.m_CurrentEvent;
            if (current.type == InputEvent::kMouseDown || current.type == InputEvent::kScrollWheel)
                current.type = InputEvent::kIgnore;
            else if (current.type >= 1 && current.type <= 3 && state.m_EternalState->m_HotControl == 0)
                current.type = InputEvent::kIgnore;
        }
    }
    // Undone in reverse order: the look was saved before the clip was opened, so it is restored
    // before the clip is closed.
    saved.Restore(state);
    if (clipBracket)
        state.m_Clip.EndOnGUI(*state.m_CurrentEvent);
}

void EndWindows(GUIState& state, bool ignoreModal)
{
    if (state.m_Windows == nullptr)
        return;
    GUIWindowState& windows = *state.m_Windows;
    InputEvent& event = *state.m_CurrentEvent;
    const SavedLook saved(state);
    if (event.type == InputEvent::kRepaint)
    {
        GUIWindow* under = windows.m_ModalWindow != nullptr ? windows.m_ModalWindow
                                                            : GetWindowUnderMouse(state, ignoreModal);
        // Drawn back to front; a window's function may not add or remove windows while it runs.
        const std::vector<GUIWindow*> order(windows.m_Windows);
        for (size_t i = order.size(); i-- > 0;)
        {
            // Only the window under the mouse may show hover, and none of these while a modal
            // window exists. The modal window itself is drawn by RepaintModalWindow.
            state.m_EternalState->m_AllowHover = order[i] == under && windows.m_ModalWindow == nullptr;
            order[i]->OnGUI(state);
        }
        state.m_EternalState->m_AllowHover = ignoreModal || windows.m_ModalWindow == nullptr;
    }
    else if (event.type == 8)
    {
        bool focusKept = false;
        // Runs backwards so that erasing an entry does not shift those still to be visited.
        for (size_t i = windows.m_Windows.size(); i-- > 0;)
        {
            GUIWindow* window = windows.m_Windows[i];
            if (!window->m_Used)
            {
                DestroyWindow(window);
                windows.m_Windows.erase(windows.m_Windows.begin() + static_cast<std::ptrdiff_t>(i));
                windows.m_NeedsSort = true;
            }
            else if (window->m_ID == windows.m_FocusedWindow)
                focusKept = true;
        }
        if (!ignoreModal && windows.m_ModalWindow != nullptr)
        {
            if (!windows.m_ModalWindow->m_Used)
                DestroyWindow(windows.m_ModalWindow);
            else if (windows.m_ModalWindow->m_ID == windows.m_FocusedWindow)
                focusKept = true;
        }
        // The focused window is gone, so the focus must not linger on its ID, which a later window
        // could reuse.
        if (!focusKept)
            windows.m_FocusedWindow = -1;
        if (windows.m_NeedsSort)
            windows.SortWindows();
        if (!ignoreModal && windows.m_ModalWindow != nullptr)
            windows.m_ModalWindow->OnGUI(state);
        const std::vector<GUIWindow*> order(windows.m_Windows);
        for (GUIWindow* window : order)
            window->OnGUI(state);
    }
    saved.Restore(state);
    // After event type 8 the handles are kept, because the next event's BeginWindows calls the
    // functions through them. With a modal window in play the release is left to
    // RepaintModalWindow, which still needs its handles.
    if (event.type != 8 && (ignoreModal || windows.m_ModalWindow == nullptr))
        windows.ReleaseScriptReferences();
}

// Comes after EndWindows, so that the modal window is drawn over the others, and then makes the
// release that EndWindows put off.
void RepaintModalWindow(GUIState& state)
{
    if (state.m_Windows == nullptr)
        return;
    GUIWindowState& windows = *state.m_Windows;
    InputEvent& event = *state.m_CurrentEvent;
    if (event.type == InputEvent::kRepaint && windows.m_ModalWindow != nullptr)
    {
        state.m_EternalState->m_AllowHover = true;
        windows.m_ModalWindow->OnGUI(state);
    }
    if (event.type != 8)
        windows.ReleaseScriptReferences();
}
