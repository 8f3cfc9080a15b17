/*
 * Takes queued input and the frame's repaint through one path, DoGUIEvent: the kept keyboard state
 * is lent to the GUIState, the behaviours are called, the state is taken back, and the resulting
 * event type tells the caller whether the event was used. Behaviours without automatic layout are
 * called straight from the registered list. The others first run a layout pass, which fills the
 * depth-sorted list that the input or repaint step then walks. Behaviours are reached through the
 * installed client calls, so an entry that is not installed skips its step or gives a default.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/IMGUI/GUIDrawQueue.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindows.h"
#include "Runtime/Foundation/Interfaces/ObjectGUIState.h"

#include <vector>

namespace
{
GUIManager* g_GUIManager = nullptr;
GUIClientCalls g_ClientCalls;
MemoryPool* g_WrapperPool = nullptr;
const size_t kWrapperBubbleSize = 32768;

// Calls by instance ID because an earlier call in the same event may have removed the behaviour.
// Layout mode 1 matches the layout pass; behaviours called directly by CallGUIObjects get 0.
bool CallWrapper(const GUIObjectWrapper& wrapper)
{
    return g_ClientCalls.callGUI != nullptr && g_ClientCalls.callGUI(wrapper.instanceID, 1, 0);
}
} // namespace

GUIClientCalls& GetGUIClientCalls()
{
    return g_ClientCalls;
}

// Only the first call's nodeSize shapes the pool, so every later caller must need blocks of that
// same size.
MemoryPool& GetGUIObjectWrapperPool(size_t nodeSize)
{
    if (g_WrapperPool == nullptr)
    {
        void* memory = malloc_internal(sizeof(MemoryPool), 16, MemLabelId(kMemPoolAllocId),
                                       kAllocateOptionNone, __FILE__, __LINE__);
        g_WrapperPool = new (memory)
            MemoryPool(false, "mempoolalloc", nodeSize, kWrapperBubbleSize, MemLabelId(kMemPoolAllocId), 16);
        // Released with the other static pools at process exit.
        MemoryPool::RegisterStaticMemoryPool(g_WrapperPool);
    }
    return *g_WrapperPool;
}

GUIManager::GUIManager() : m_MouseUsed(false), m_DidGUIWindowsEatLastEvent(false), m_LastInputTime(0.0f) {}

GUIManager::~GUIManager()
{
    DestroyGUIWindowState(m_KeyboardState.m_Windows);
    delete m_KeyboardState.m_NamedControls;
    m_KeyboardState.m_NamedControls = nullptr;
    m_SortedObjects.clear();
    m_GUIObjects.Clear();
}

// Ownership of the windows moves to the state, while the named controls pointer stays in both
// places until TakeKeyboardStateBack overwrites it. Each lend must be paired with a take-back.
void GUIManager::LendKeyboardState(GUIState& state)
{
    state.m_KeyboardControl = m_KeyboardState.m_KeyboardControl;
    state.m_NamedControls = m_KeyboardState.m_NamedControls;
    state.m_Windows = m_KeyboardState.m_Windows;
    state.m_ShowKeyboardControl = m_KeyboardState.m_ShowKeyboardControl;
    m_KeyboardState.m_Windows = nullptr;
}

// The state's pointers are nulled so that the manager is again the one holder and its destructor
// can free them.
void GUIManager::TakeKeyboardStateBack(GUIState& state)
{
    m_KeyboardState.m_KeyboardControl = state.m_KeyboardControl;
    m_KeyboardState.m_NamedControls = state.m_NamedControls;
    m_KeyboardState.m_Windows = state.m_Windows;
    m_KeyboardState.m_ShowKeyboardControl = state.m_ShowKeyboardControl;
    state.m_NamedControls = nullptr;
    state.m_Windows = nullptr;
    if (m_KeyboardState.m_Windows != nullptr)
        m_KeyboardState.m_Windows->ReleaseScriptReferences();
}

void GUIManager::DoGUIEvent(InputEvent& e, bool input)
{
    GUIState& state = GetGUIState();
    state.SetEvent(e);
    InputEvent& cur = *state.m_CurrentEvent;
    LendKeyboardState(state);
    state.m_PixelsPerPoint = 1.0f;

    const int32_t dialog =
        g_ClientCalls.authorizationDialog != nullptr ? g_ClientCalls.authorizationDialog() : 0;
    // With nobody to call, the event ends here, but the state was already lent and must still be
    // returned.
    if (m_GUIObjects.empty() && dialog == 0)
    {
        TakeKeyboardStateBack(state);
        m_MouseUsed = false;
        return;
    }
    // A locked cursor has no meaningful position, so the event is moved far outside any ordinary
    // control and hit tests miss.
    if (g_ClientCalls.cursorLockState != nullptr && g_ClientCalls.cursorLockState() == 1)
    {
        cur.mousePosition[0] = -10000.0f;
        cur.mousePosition[1] = -10000.0f;
    }
    // The type is saved before any call, since the layout pass overwrites it and a behaviour may
    // mark the event used. Characters 9 and 25 are tab and back-tab, but Shift alone picks the
    // direction: 9 with Shift gives -1, without it 1.
    const int savedType = cur.type;
    int tabDirection = 0;
    if (savedType == InputEvent::kKeyDown && (cur.character == 9 || cur.character == 25))
        tabDirection = (cur.modifiers & InputEvent::kShift) != 0 ? -1 : 1;

    bool used = false;
    std::vector<int32_t> layoutClients;
    // An open dialog is the sole client, so no registered behaviour sees the event.
    if (dialog != 0)
        layoutClients.push_back(dialog);
    else
        used = CallGUIObjects(layoutClients);

    const bool hasModal = state.m_Windows != nullptr && state.m_Windows->m_ModalWindow != nullptr;
    if (!layoutClients.empty())
        LayoutGUIObjects(state, layoutClients, hasModal, used, savedType);

    if (input)
        used = SendInputToSortedObjects(state, hasModal, used, savedType);
    else
        RepaintSortedObjects(state, hasModal);

    if (tabDirection != 0 && !used && !m_SortedObjects.empty())
        MoveKeyboardFocus(state, tabDirection);

    TakeKeyboardStateBack(state);
    m_MouseUsed = state.m_MouseUsed != 0;
    if (m_MouseUsed && g_ClientCalls.setMouseMoved != nullptr)
        g_ClientCalls.setMouseMoved();
    e.type = cur.type;
}

// Once an event is used, the remaining behaviours without layout are skipped, but those with
// layout are still collected. With A plain, B layout and C plain, A using the event leaves B
// listed and C uncalled.
bool GUIManager::CallGUIObjects(std::vector<int32_t>& layoutClients)
{
    bool used = false;
    // Each node moves to a list of its own while visited, so behaviours may be enabled or
    // disabled by the calls.
    List<Behaviour> visited;
    while (!m_GUIObjects.empty())
    {
        ListNode<Behaviour>* node = m_GUIObjects.front();
        visited.push_back(*node);
        Behaviour* behaviour = node->GetData();
        const int32_t id = g_ClientCalls.instanceIDOf != nullptr ? g_ClientCalls.instanceIDOf(behaviour) : 0;
        if (g_ClientCalls.usesLayout != nullptr && g_ClientCalls.usesLayout(behaviour))
            layoutClients.push_back(id);
        else if (!used && g_ClientCalls.callGUI != nullptr)
            used = g_ClientCalls.callGUI(id, 0, 0);
    }
    // The loop has emptied m_GUIObjects, so taking the visited nodes back restores their order for
    // the next event.
    m_GUIObjects.append(visited);
    return used;
}

void GUIManager::LayoutGUIObjects(GUIState& state, const std::vector<int32_t>& layoutClients, bool hasModal,
                                  bool used, int savedType)
{
    InputEvent& cur = *state.m_CurrentEvent;
    m_SortedObjects.clear();
    cur.type = 8;
    BeginWindows(state, true, !hasModal);
    for (int32_t id : layoutClients)
    {
        if (g_ClientCalls.callGUI != nullptr)
            g_ClientCalls.callGUI(id, 1, 0);
        // The depth is read after the call because the behaviour's own GUI code can set it while
        // running.
        m_SortedObjects.push_back(GUIObjectWrapper{state.m_Depth, id});
    }
    state.m_Clip.BeginOnGUI(cur);
    EndWindows(state, !hasModal);
    state.m_Clip.EndOnGUI(cur);
    // std::list's sort is stable: behaviours of equal depth keep their call order. Depths 5, -1, 0
    // become -1, 0, 5, the front being the lowest.
    m_SortedObjects.sort([](const GUIObjectWrapper& a, const GUIObjectWrapper& b)
                         { return a.depth < b.depth; });
    // A behaviour without automatic layout may have used the event before the layout pass
    // borrowed the type: it stays used, so the queue drops it.
    cur.type = used ? static_cast<int>(InputEvent::kUsed) : savedType;
}

// Windows get the event just before the first behaviour of positive depth, or before the last one
// if none is positive; a modal window puts them before the first. With depths -1, 0, 5 the order
// is -1, 0, windows, 5. An event already used reaches neither windows nor behaviours.
bool GUIManager::SendInputToSortedObjects(GUIState& state, bool hasModal, bool used, int savedType)
{
    const int count = static_cast<int>(m_SortedObjects.size());
    state.m_MouseUsed = m_MouseUsed ? 1 : 0;
    bool windowsDone = false;
    int i = 1;
    for (GUIObjectWrapperList::iterator it = m_SortedObjects.begin(); it != m_SortedObjects.end() && !used;
         ++it)
    {
        bool endWindows = false;
        if (!windowsDone && (hasModal || i == count || it->depth > 0))
        {
            BeginWindows(state, true, !hasModal);
            windowsDone = true;
            endWindows = true;
        }
        ++i;
        used = CallWrapper(*it);
        if (endWindows)
            EndWindows(state, !hasModal);
    }
    // A press that nothing used drops keyboard focus. For presses and releases the mouse-used
    // flag, seeded from the previous event, is only ever raised here, not cleared.
    if (savedType == InputEvent::kMouseDown)
    {
        if (!used)
            state.m_KeyboardControl = 0;
        state.m_MouseUsed = state.m_MouseUsed || used ? 1 : 0;
    }
    else if (savedType == InputEvent::kMouseUp)
        state.m_MouseUsed = state.m_MouseUsed || used ? 1 : 0;
    return used;
}

// Mirrors the input order so that what is drawn on top is also asked first. Depths -1, 0, 5 draw
// as 5, windows, 0, -1.
void GUIManager::RepaintSortedObjects(GUIState& state, bool hasModal)
{
    InputEvent& cur = *state.m_CurrentEvent;
    const int count = static_cast<int>(m_SortedObjects.size());
    state.m_MouseUsed = 0;
    m_MouseUsed = false;
    BeginWindows(state, true, !hasModal);
    bool windowsDone = false;
    int i = 1;
    for (GUIObjectWrapperList::reverse_iterator it = m_SortedObjects.rbegin(); it != m_SortedObjects.rend();
         ++it)
    {
        bool drawWindows = false;
        GUIObjectWrapperList::reverse_iterator inFront = std::next(it);
        // The test against rend() must come before the depth is read, as the frontmost behaviour
        // has no neighbour.
        if (!windowsDone && (i == count || (inFront != m_SortedObjects.rend() && inFront->depth <= 0)))
        {
            windowsDone = true;
            drawWindows = true;
        }
        CallWrapper(*it);
        if (drawWindows)
        {
            state.m_Clip.BeginOnGUI(cur);
            EndWindows(state, !hasModal);
            state.m_Clip.EndOnGUI(cur);
        }
        ++i;
    }
    // The modal window is drawn last, over every behaviour and ordinary window.
    if (hasModal)
    {
        state.m_Clip.BeginOnGUI(cur);
        RepaintModalWindow(state);
        state.m_Clip.EndOnGUI(cur);
    }
}

// A focused window confines tabbing to its own controls. Otherwise the cycle runs through the
// behaviours' control lists front to back, leaving out those that have none.
void GUIManager::MoveKeyboardFocus(GUIState& state, int tabDirection)
{
    std::vector<ObjectGUIState*> lists;
    GUIWindowState* windows = state.m_Windows;
    GUIWindow* focused = windows != nullptr ? windows->FindWindow(windows->m_FocusedWindow) : nullptr;
    if (focused != nullptr)
        lists.push_back(&focused->m_ObjectGUIState);
    else
        for (const GUIObjectWrapper& wrapper : m_SortedObjects)
            if (ObjectGUIState* list = g_ClientCalls.objectGUIStateOf != nullptr
                                           ? g_ClientCalls.objectGUIStateOf(wrapper.instanceID)
                                           : nullptr)
                lists.push_back(list);
    if (!lists.empty())
        state.CycleKeyboardFocus(lists, tabDirection == 1);
}

void GUIManager::DoGUIEvents(InputEventQueue& queue)
{
    const int count = queue.GetEventCount();
    // Taken before mouse moves are skipped, so the repaint still sees the newest pointer position.
    if (count > 0)
        m_LastEvent = queue.GetEvent(count - 1);
    std::vector<int> usedEvents;
    for (int i = 0; i < count; ++i)
    {
        InputEvent copy(queue.GetEvent(i));
        if (copy.type == InputEvent::kMouseMove)
            continue;
        if (copy.type == InputEvent::kMouseDown || copy.type == InputEvent::kMouseUp ||
            copy.type == InputEvent::kKeyDown)
            m_LastInputTime =
                g_ClientCalls.realtime != nullptr ? static_cast<float>(g_ClientCalls.realtime()) : 0.0f;
        DoGUIEvent(copy, true);
        if (copy.type == InputEvent::kUsed)
            usedEvents.push_back(i);
    }
    // Removal runs from the highest index down so the remaining indices stay valid: with 1 and 3
    // used, removing 1 first would shift 3 to 2.
    for (size_t k = usedEvents.size(); k-- > 0;)
        queue.RemoveEvent(usedEvents[k]);
}

void GUIManager::Repaint()
{
    if (g_ClientCalls.clearTextFieldInput != nullptr)
        g_ClientCalls.clearTextFieldInput();
    // Works on a copy, so m_LastEvent keeps its own type and serves further repaints when no new
    // input arrives.
    InputEvent event(m_LastEvent);
    event.type = InputEvent::kRepaint;
    // The repaint's style draws are kept and drawn in runs of equal state (GUIDrawQueue.h).
    BeginGUIDrawQueue();
    DoGUIEvent(event, false);
    EndGUIDrawQueue();
}

GUIManager* GetGUIManager()
{
    return g_GUIManager;
}

// A second call keeps the existing manager and its state.
void CreateGUIManager()
{
    if (g_GUIManager == nullptr)
        g_GUIManager = new GUIManager();
}

void DestroyGUIManager()
{
    delete g_GUIManager;
    g_GUIManager = nullptr;
}
