#pragma once
// Delivery of state machine behaviour messages ("OnStateEnter" … "OnStateMachineExit") from
// the state machine evaluation to the behaviours of a controller playable. The playable is the
// StateMachineBehaviourHost: it answers whether it is still initialised (a behaviour may tear
// the animator down from inside a message, after which evaluation must stop at once), its
// behaviour instances and the controller's table of which behaviours belong to which state.
// Main thread or the animator's update thread; one messenger per controller playable.

#include "Runtime/Animation/AnimationPlayable.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"

#include <cstdint>

class Object;
class Playable;
struct StateMachineBehaviourVectorDescription;

class StateMachineBehaviourHost
{
public:
    // True while the controller's run-time memory exists.
    virtual bool IsInitialized() const = 0;
    virtual bool HasBehaviours() const = 0;
    // Instance IDs of the host's behaviours.
    virtual const dynamic_array<int32_t>& GetBehaviourInstances() const = 0;
    // Null when the controller has none.
    virtual const StateMachineBehaviourVectorDescription* GetBehaviourVectorDescription() const = 0;

protected:
    ~StateMachineBehaviourHost() = default;
};

class StateMachineMessenger
{
public:
    explicit StateMachineMessenger(StateMachineBehaviourHost* host = nullptr) : m_Host(host) {}

    // The owner (the animator) and the node whose managed object a method may take last.
    void Bind(Object* owner, Playable* controllerPlayable)
    {
        m_Owner = owner;
        m_ControllerPlayable = controllerPlayable;
    }
    void SetHost(StateMachineBehaviourHost* host) { m_Host = host; }

    bool IsValid() const { return m_Host != nullptr && m_Host->IsInitialized(); }
    // Arguments (owner, state info, layer index); key (full path ID, layer index). True when
    // every call ran without a managed exception.
    bool SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex, uint32_t messageBit);
    // Arguments (owner, path ID); key (path ID, layer index).
    bool SendStateMachineMessage(uint32_t pathID, int32_t layerIndex, uint32_t messageBit);

    // Behaviour methods called so far (a receiver that handles a message counts as done).
    uint32_t GetCallCount() const { return m_CallCount; }

    // The script method of a message bit, null for a bit outside the seven.
    static const char* MethodNameOf(uint32_t messageBit);

private:
    bool Deliver(uint32_t pathID, int32_t layerIndex, void** arguments, int32_t argumentCount,
                 uint32_t messageBit);

    StateMachineBehaviourHost* m_Host = nullptr;
    Object* m_Owner = nullptr;
    Playable* m_ControllerPlayable = nullptr;
    uint32_t m_CallCount = 0;
};
