#pragma once
// The immediate-mode GUI module's interface as script behaviours reach it. Main thread only;
// operations in slot order.
//
// The slot (GetIIMGUI, SetIIMGUI): null until the immediate-mode GUI module installs its
// implementation (as a rule from its setup callback) and null again after its clean-up. Callers
// check for null and fall back; no accessor logs. Setters run on the main thread; getters take
// no lock.

#include <cstdint>

class Behaviour;
class ObjectGUIState;
template <typename T> class ListNode;
struct MonoMethod;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // 0: runs the behaviour's OnGUI for the current event with its control-ID list, the layout
    // mode (1 when the behaviour uses automatic layout) and the skin mode; answers whether
    // the event was used.
    virtual bool DoOnGUIPass(ObjectGUIState& state, int layoutMode, int skinMode, MonoMethod* onGUI,
                             int32_t instanceID) = 0;
    // 1: adds the behaviour's node to the module's list of behaviours that have OnGUI.
    virtual void AddGUIObject(ListNode<Behaviour>& node) = 0;
    // 2-4: the developer console (the player shows none).
    virtual void ClearDeveloperConsole() = 0;
    virtual void SetDeveloperConsoleVisible(bool visible) = 0;
    virtual bool IsDeveloperConsoleVisible() const = 0;
};

IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* value);
