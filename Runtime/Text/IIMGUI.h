#pragma once
// The immediate-mode GUI module's interface as script behaviours reach it (GetIIMGUI of the
// module interface slots, null while the module is absent).

#include <cstdint>

class Behaviour;
template <typename T> class ListNode;
struct MonoBehaviourGUIState;
struct MonoMethod;

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // Runs the behaviour's OnGUI for the current event with its GUI state and the two
    // integers the module passed to CallOnGUI; answers whether the event was used.
    virtual bool CallGUI(MonoBehaviourGUIState& state, int a, int b, MonoMethod* onGUI,
                         int32_t instanceID) = 0;
    // Adds the behaviour's node to the module's list of behaviours that have OnGUI.
    virtual void AddGUIBehaviour(ListNode<Behaviour>& node) = 0;
    // The developer console: empties its entries; whether it is shown, and showing or hiding it.
    virtual void ClearDevConsole() = 0;
    virtual bool GetDevConsoleVisible() const = 0;
    virtual void SetDevConsoleVisible(bool visible) = 0;
};
