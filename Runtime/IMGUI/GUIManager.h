#pragma once
// The GUI manager turns the player's input events and its repaint into OnGUI calls: every
// event goes to each enabled behaviour with OnGUI (a layout pass first for the behaviours
// that use automatic layout, then the event pass, front to back for input and back to front
// for repaint), with the windows slotted in between the behaviours of positive and
// non-positive GUI depth. It keeps the keyboard state (focus, names, windows) between events
// and lends it to the GUIState while an event runs. One instance (GetGUIManager), made by the
// module's initialise step. Main thread only.

#include "Runtime/Foundation/Memory/MemoryPool.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/BaseClasses/BehaviourManager.h"
#include "Runtime/PlayerShell/Input/InputEventQueue.h"

#include <cstddef>
#include <list>
#include <new>
#include <string>

class ObjectGUIState;
class GUIWindowState;

struct GUIObjectWrapper
{
    int32_t depth;
    int32_t instanceID; // the behaviour, looked up again before each call
};

// How the manager reaches a behaviour of its list; the module installs the MonoBehaviour
// forms, tests their own.
struct GUIClientCalls
{
    bool (*usesLayout)(Behaviour* behaviour) = nullptr;
    int32_t (*instanceIDOf)(Behaviour* behaviour) = nullptr;
    // The behaviour's GUI call: false when the behaviour is gone or has no OnGUI.
    bool (*callGUI)(int32_t instanceID, int layoutMode, int skinMode) = nullptr;
    ObjectGUIState* (*objectGUIStateOf)(int32_t instanceID) = nullptr;
    // The user-authorization dialog's behaviour while it is open, else 0.
    int32_t (*authorizationDialog)() = nullptr;
    // The cursor lock state of the screen manager (1 = locked).
    int (*cursorLockState)() = nullptr;
    // Real time in seconds.
    double (*realtime)() = nullptr;
    // The managed SendMouseEvents.SetMouseMoved, and the input manager's text-field flag.
    void (*setMouseMoved)() = nullptr;
    void (*clearTextFieldInput)() = nullptr;
    // The input manager's text-field flag read and written by scripts (false, and nothing, while
    // not installed).
    bool (*getTextFieldInput)() = nullptr;
    void (*setTextFieldInput)(bool value) = nullptr;
    // The system clipboard's text as UTF-8 (the player shell's clipboard service); empty, and
    // nothing, while not installed.
    std::string (*getCopyBuffer)() = nullptr;
    void (*setCopyBuffer)(const std::string& text) = nullptr;
};
GUIClientCalls& GetGUIClientCalls();

// Nodes of the sorted list come from one process-wide pool ("mempoolalloc", blocks of the
// list node's size, 32768-byte bubbles under kMemPoolAlloc), made on first use and released
// with the static pools.
MemoryPool& GetGUIObjectWrapperPool(size_t nodeSize);
template <typename T> struct GUIObjectWrapperAllocator
{
    typedef T value_type;
    GUIObjectWrapperAllocator() = default;
    template <typename U> GUIObjectWrapperAllocator(const GUIObjectWrapperAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (n == 1)
            return static_cast<T*>(GetGUIObjectWrapperPool(sizeof(T)).Allocate());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1)
            GetGUIObjectWrapperPool(sizeof(T)).Deallocate(p);
        else
            ::operator delete(p);
    }
    template <typename U> bool operator==(const GUIObjectWrapperAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const GUIObjectWrapperAllocator<U>&) const { return false; }
};
typedef std::list<GUIObjectWrapper, GUIObjectWrapperAllocator<GUIObjectWrapper>> GUIObjectWrapperList;

struct GUIKeyboardState
{
    int32_t m_KeyboardControl = 0;
    int32_t m_ShowKeyboardControl = 1;
    GUIWindowState* m_Windows = nullptr;
    GUINamedControls* m_NamedControls = nullptr;
};

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void AddGUIObject(ListNode<Behaviour>& node) { m_GUIObjects.push_back(node); }
    // One event to every behaviour; the event's type holds the result on return (12: used).
    void DoGUIEvent(InputEvent& event, bool input);
    // The GUI event queue (frame slot kPlayerLoopIMGUIInput): used events are removed, the others stay.
    void DoGUIEvents(InputEventQueue& queue);
    // Frame slot kPlayerLoopIMGUIRepaint: a repaint built from the last event.
    void Repaint();
    void SetDidGUIWindowsEatLastEvent(bool value) { m_DidGUIWindowsEatLastEvent = value; }
    bool GetDidGUIWindowsEatLastEvent() const { return m_DidGUIWindowsEatLastEvent; }
    // The real time of the last mouse press, mouse release or key press: the text cursor's
    // blinking counts from it, so the cursor shows at once after each input.
    float GetLastInputTime() const { return m_LastInputTime; }
    bool GetMouseUsed() const { return m_MouseUsed; }
    const GUIKeyboardState& GetKeyboardState() const { return m_KeyboardState; }
    const GUIObjectWrapperList& GetSortedObjects() const { return m_SortedObjects; }

private:
    void LendKeyboardState(GUIState& state);
    void TakeKeyboardStateBack(GUIState& state);
    // DoGUIEvent's steps. CallGUIObjects calls every behaviour without automatic layout (until
    // one uses the event) and lists the others; LayoutGUIObjects runs the layout pass of those
    // and sorts them by depth; the sorted objects then get the input event, front to back
    // (answering whether one used it), or the repaint, back to front.
    bool CallGUIObjects(std::vector<int32_t>& layoutClients);
    void LayoutGUIObjects(GUIState& state, const std::vector<int32_t>& layoutClients, bool hasModal,
                          bool used, int savedType);
    bool SendInputToSortedObjects(GUIState& state, bool hasModal, bool used, int savedType);
    void RepaintSortedObjects(GUIState& state, bool hasModal);
    void MoveKeyboardFocus(GUIState& state, int tabDirection);

    List<Behaviour> m_GUIObjects;
    bool m_MouseUsed;
    bool m_DidGUIWindowsEatLastEvent;
    GUIObjectWrapperList m_SortedObjects;
    float m_LastInputTime;
    InputEvent m_LastEvent;
    GUIKeyboardState m_KeyboardState;
};

// The manager (null before the module's initialise step and after its clean-up).
GUIManager* GetGUIManager();
void CreateGUIManager();
void DestroyGUIManager();
