/*
 * Carries one state machine message to the scripts attached to a state. Both public senders pack
 * their arguments with the first and last slot left empty and hand them to Deliver. Deliver looks
 * up the state and layer in the controller's table, walks the matching range of behaviour indices
 * and fills in the two open slots before each call. The host is asked again before every behaviour
 * whether it is still initialised, because a script can end the evaluation from inside its own
 * message. Having nothing to deliver counts as success; only a managed exception turns the result
 * false.
 */
#include "Runtime/Animation/StateMachineMessenger.h"

#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Director/Playable.h"

#include <cstdio>
#include <string>

namespace
{
const ClassIDType kMonoBehaviourClassID = static_cast<ClassIDType>(114);

// The method table index of a message bit (one of the seven).
int MethodIndexOf(uint32_t messageBit)
{
    // Counts how often the bit can be shifted down before it reaches 1: a message value of 4 takes
    // two shifts and gives kScriptMethodOnStateEnter + 2. The method table must therefore list the
    // messages in the order of their bits, without gaps.
    int index = kScriptMethodOnStateEnter;
    for (uint32_t bit = messageBit; bit > 1; bit >>= 1)
        ++index;
    return index;
}

// Whether the engine's classes let the script cache check the messages' parameter types.
bool ScriptCacheChecksStateMessages()
{
    const ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr && manager->GetCommonClasses().stateMachineBehaviour != nullptr &&
           manager->GetCommonClasses().animatorStateInfo != nullptr;
}

// The script's method for the message: the one its script cache accepted (the parameter types
// checked when the script was loaded); without the classes to check against, the method of
// that name.
ScriptingMethodMono FindMessageMethod(const MonoBehaviour& behaviour, uint32_t messageBit, const char* name)
{
    // With the classes present an empty table entry is final. There is no second search by name,
    // so a method whose parameter types were rejected stays uncalled.
    if (ScriptCacheChecksStateMessages())
    {
        const ScriptingMethodMono* table = behaviour.GetMethodTable();
        return table != nullptr ? table[MethodIndexOf(messageBit)] : ScriptingMethodMono();
    }
    return behaviour.FindMethod(name);
}
} // namespace

const char* StateMachineMessenger::MethodNameOf(uint32_t messageBit)
{
    switch (messageBit)
    {
    case kStateMessageEnter:
        return "OnStateEnter";
    case kStateMessageExit:
        return "OnStateExit";
    case kStateMessageUpdate:
        return "OnStateUpdate";
    case kStateMessageMove:
        return "OnStateMove";
    case kStateMessageIK:
        return "OnStateIK";
    case kStateMachineMessageEnter:
        return "OnStateMachineEnter";
    case kStateMachineMessageExit:
        return "OnStateMachineExit";
    default:
        return nullptr;
    }
}

bool StateMachineMessenger::SendStateMessage(const AnimatorStateInfo& info, int32_t layerIndex,
                                             uint32_t messageBit)
{
    // The argument array takes pointers to non-const data, so the script is given the address of a
    // local copy. The copy lives until Deliver returns.
    AnimatorStateInfo copy = info;
    int32_t layer = layerIndex;
    // The animator's script object is looked up only for a behaviour that has the method.
    void* arguments[4] = {nullptr, &copy, &layer, nullptr};
    // The count of 3 leaves out the optional last argument, so the array must have one slot more
    // than the count.
    return Deliver(static_cast<uint32_t>(info.m_FullPathID), layerIndex, arguments, 3, messageBit);
}

bool StateMachineMessenger::SendStateMachineMessage(uint32_t pathID, int32_t layerIndex, uint32_t messageBit)
{
    // The script receives the path ID as a signed integer, while the table lookup keeps the
    // unsigned form.
    int32_t path = static_cast<int32_t>(pathID);
    void* arguments[3] = {nullptr, &path, nullptr};
    return Deliver(pathID, layerIndex, arguments, 2, messageBit);
}

bool StateMachineMessenger::Deliver(uint32_t pathID, int32_t layerIndex, void** arguments,
                                    int32_t argumentCount, uint32_t messageBit)
{
    if (m_Host == nullptr || !m_Host->HasBehaviours())
        return true;
    const StateMachineBehaviourVectorDescription* description = m_Host->GetBehaviourVectorDescription();
    if (description == nullptr)
        return true;
    const StateRange* range = nullptr;
    // State ID and layer must both match, since one ID may be listed under several layers. The
    // first match is taken.
    for (const auto& entry : description->m_StateMachineBehaviourRanges)
        if (entry.first.m_StateID == pathID && entry.first.m_LayerIndex == layerIndex)
        {
            range = &entry.second;
            break;
        }
    if (range == nullptr)
        return true;

    const char* methodName = MethodNameOf(messageBit);
    const int32_t ownerID = m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
    bool result = true;
    for (uint32_t k = 0; k < range->m_Count && IsValid(); ++k)
    {
        // The table comes from stored data: indices outside the lists are skipped.
        const uint64_t slot = uint64_t(range->m_StartIndex) + k;
        // The slot is a 64-bit sum, so a start index near the 32-bit limit ends the loop here
        // instead of wrapping round to a small slot. Later slots are larger still, hence break; a
        // bad index further down only skips its own entry.
        if (slot >= description->m_StateMachineBehaviourIndices.size())
            break;
        const uint32_t index = description->m_StateMachineBehaviourIndices[size_t(slot)];
        // Asked of the host on each pass, so a list changed by the previous script is seen.
        const dynamic_array<int32_t>& instances = m_Host->GetBehaviourInstances();
        if (index >= instances.size())
            continue;
        Object* object = Object::IDToPointer(instances[index]);
        if (object == nullptr || !object->IsDerivedFrom(kMonoBehaviourClassID))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
        MonoObject* instance = behaviour->GetInstance();
        if (instance == nullptr || behaviour->GetClass() == nullptr)
            continue;
        // An unknown message is reported once for each live behaviour in the range, and the result
        // stays true.
        if (methodName == nullptr)
        {
            char message[64];
            std::snprintf(message, sizeof(message), "Unknow Message ID: %x", messageBit);
            WarningStringObject(message, ownerID);
            continue;
        }
        const ScriptingMethodMono method = FindMessageMethod(*behaviour, messageBit, methodName);
        if (method.IsEmpty())
            continue;
        const int32_t parameters = scripting_method_get_param_count(method.method);
        // A method asking for more than the message carries is not called: its arguments
        // would be read past what is passed.
        if (parameters > argumentCount + 1)
            continue;
        // The wrapper is made at the first call that needs it and reused for the remaining
        // behaviours.
        if (arguments[0] == nullptr)
            arguments[0] = Scripting::ScriptingWrapperFor(m_Owner);
        // Written anew for each behaviour. For a state message, a method with four parameters gets
        // the playable, and one with three gets a null that it does not read.
        arguments[argumentCount] =
            parameters == argumentCount + 1 ? Playable::ManagedObjectOf(m_ControllerPlayable) : nullptr;
        MonoObject* exception = nullptr;
        // Counted before the call, so a method that throws is counted too.
        ++m_CallCount;
        scripting_method_invoke(method.method, instance, arguments, &exception);
        // The exception is logged against the behaviour that raised it, and the remaining
        // behaviours still get the message.
        if (exception != nullptr)
        {
            Scripting::LogException(exception, behaviour->GetInstanceID(), std::string());
            result = false;
        }
    }
    return result;
}
