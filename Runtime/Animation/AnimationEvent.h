#pragma once
// An animation event: at "time" of a clip, call "functionName" on every script component of
// the target's game object with no argument or one chosen by the method's parameter type.
// The stored fields come first; the three transient members are set only while the event's
// method is being called. Firing runs on the main thread.

#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationState;
class MonoBehaviour;
struct AnimatorStateInfo;
struct AnimatorClipInfo;
namespace Zelva
{
class Component;
}

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter; // "data"
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0; // stored, copied and handed to scripts; firing ignores it

    // Set only while the event's method runs.
    AnimationState* stateSender = nullptr;
    const AnimatorStateInfo* animatorStateInfo = nullptr;
    const AnimatorClipInfo* animatorClipInfo = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(stringParameter, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

typedef std::vector<AnimationEvent> AnimationEventList;

// Inserts at the first position whose time is not less than the event's (before events of
// the same time).
void InsertAnimationEvent(AnimationEventList& events, const AnimationEvent& event);
// Sorts ascending by time (events of equal time in no guaranteed order).
void SortAnimationEvents(AnimationEventList& events);

// The events that fire between two times, in firing order, as indices into the list:
// forward (reverse false) fires from < t <= to, or across a wrap (from > to) every t > from
// and then every t < to; backward mirrors it. Equal times fire nothing.
void CollectEventsToFire(const AnimationEventList& events, float from, float to, bool reverse,
                         std::vector<int>& out);

// Fires the events between the two times on the target (see CollectEventsToFire), each
// through FireEventOnTarget without a legacy state.
void FireEvents(AnimationEventList& events, float from, float to, Zelva::Component& target,
                const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo, bool reverse);
// Calls the event's method on every script component of the target's game object; false
// (nothing called) when that game object is inactive.
bool FireEventOnTarget(AnimationEvent& event, Zelva::Component& target, AnimationState* state,
                       const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);
// Calls the event's method on one script component; false when it has no managed instance or
// no method of that name. A method with more than one parameter, or one of a type outside
// float, int, string, AnimationEvent, engine object and enum, logs the failure and is not
// called.
bool CallEventOnBehaviour(AnimationEvent& event, MonoBehaviour& behaviour, AnimationState* state,
                          const AnimatorStateInfo* stateInfo, const AnimatorClipInfo* clipInfo);

struct MonoObject;
// A new managed AnimationEvent holding the event's script-side form (its fields written by
// name), null without the managed class.
MonoObject* CreateScriptAnimationEvent(const AnimationEvent& event);
// The native form of a managed AnimationEvent (its fields read by name): the time, both
// strings, the instance ID of the referenced object (0 when the wrapper or its object is
// missing) and the numbers; the transient members stay null. False for a null object.
bool ReadScriptAnimationEvent(MonoObject* object, AnimationEvent& event);
// The script wrapper of a legacy state (made on first request and kept by the state); null
// for none or without the managed class.
MonoObject* AnimationStateScriptWrapper(AnimationState* state);
