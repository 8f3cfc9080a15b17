/*
 * Advances the Animation components from the player loop and exposes their states to the network
 * views. InitializeClass allocates two linked lists, one for the frame and one for the fixed step,
 * and hooks UpdateAnimationLists into the loop; GetAnimationUpdateList gives out the head of
 * either list. The lists and the provider hang on file-level pointers that are null before
 * InitializeClass and after CleanupClass, so code that reads the lists tests for null first.
 * CleanupClass unhooks the callbacks before it frees what they use.
 */
#include "Runtime/Animation/LegacyAnimationModule.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <new>

namespace
{
// Both list heads in one object.
struct AnimationUpdateListsLM
{
    ListElement frame;
    ListElement fixedStep;
    AnimationUpdateListsLM()
    {
        frame.InitializeAsRoot();
        fixedStep.InitializeAsRoot();
    }
};

AnimationUpdateListsLM* s_LMLists = nullptr;
AnimationStateNetworkProvider* s_LMProvider = nullptr;

// Unlinks from the front until the root points to itself again, which is how an empty list looks.
// Nodes are detached, not freed.
void ClearListLM(ListElement& list)
{
    while (list.GetNext() != &list)
        list.GetNext()->RemoveFromList();
}

// Compares the exact class ID, so an object of a derived class with its own ID gives null as well.
Animation* AsAnimationLM(Object& object)
{
    return object.GetClassID() == Animation::GetClassIDStatic() ? static_cast<Animation*>(&object) : nullptr;
}
} // namespace

// Null until the class is initialised and again after clean-up, so the result has to be tested
// before a node is linked to it.
ListElement* GetAnimationUpdateList(bool animatePhysics)
{
    if (s_LMLists == nullptr)
        return nullptr;
    return animatePhysics ? &s_LMLists->fixedStep : &s_LMLists->frame;
}

void UpdateAnimationLists()
{
    TimeManager* time = GetTimeManager();
    if (s_LMLists == nullptr || time == nullptr)
        return;
    // One callback serves both lists: a call during a fixed step advances only the fixedStep list,
    // and a call outside it only the frame list.
    ListElement& list = time->IsUsingFixedTimeStep() ? s_LMLists->fixedStep : s_LMLists->frame;
    const double now = time->GetCurTime();
    // The pass walks a temporary list: components that event handlers add or remove (or
    // move to the other list) during the pass leave it safely.
    ListElement pending;
    pending.InitializeAsRoot();
    while (list.GetNext() != &list)
        list.GetNext()->InsertInList(&pending);
    while (pending.GetNext() != &pending)
    {
        AnimationListNode* node = static_cast<AnimationListNode*>(pending.GetNext());
        // Moving the node back before the update takes it out of pending, which is what ends the
        // loop, and lets a handler's removal stick. Linking it after the update would undo that
        // removal.
        node->InsertInList(&list);
        node->owner->UpdateAnimation(now);
    }
}

void RegisterAnimationComponentClass()
{
    // Behaviour has to be known before Animation is registered; the test keeps it from being
    // registered twice.
    if (Object::ClassIDToRTTI(Behaviour::GetClassIDStatic()) == nullptr)
        Behaviour::RegisterClass();
    Animation::RegisterClass();
}

void InitializeAnimationComponentClass()
{
    Animation::InitializeClass();
}

void CleanupAnimationComponentClass()
{
    Animation::CleanupClass();
}

void Animation::InitializeClass()
{
    AnimationClip::SetAnimationClipChangedCallback(&AnimationState::ClipChanged);
    // A repeated call keeps the existing lists, and with them the nodes already linked.
    if (s_LMLists == nullptr)
        s_LMLists = new (kMemAnimation, false, 16, __FILE__, __LINE__) AnimationUpdateListsLM();
    SetPlayerLoopSlot(kPlayerLoopAnimationUnused, &UpdateAnimationLists);
    SetPlayerLoopSlot(kPlayerLoopAnimationUpdate, &UpdateAnimationLists);
    if (s_LMProvider == nullptr)
    {
        s_LMProvider = new (kMemPhysics, false, 16, __FILE__, __LINE__) AnimationStateNetworkProvider();
        SetIAnimationStateNetworkProvider(s_LMProvider);
    }
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    AnimationClip::SetAnimationClipChangedCallback(nullptr);
    ClearPlayerLoopSlot(kPlayerLoopAnimationUnused, &UpdateAnimationLists);
    ClearPlayerLoopSlot(kPlayerLoopAnimationUpdate, &UpdateAnimationLists);
    if (s_LMLists != nullptr)
    {
        // Nodes still linked would point into freed memory once the heads are deleted, so both
        // lists are emptied first.
        ClearListLM(s_LMLists->frame);
        ClearListLM(s_LMLists->fixedStep);
        delete_internal(s_LMLists, kMemAnimation);
        s_LMLists = nullptr;
    }
    if (s_LMProvider != nullptr)
    {
        // The interface is reset only while it still refers to this provider, so one installed
        // later by other code stays in place.
        if (GetIAnimationStateNetworkProvider() == s_LMProvider)
            SetIAnimationStateNetworkProvider(nullptr);
        delete_internal(s_LMProvider, kMemPhysics);
        s_LMProvider = nullptr;
    }
}

int AnimationStateNetworkProvider::GetNetworkAnimationStateCount(Object& object)
{
    Animation* animation = AsAnimationLM(object);
    return animation != nullptr ? animation->GetStateCount() : 0;
}

void AnimationStateNetworkProvider::GetNetworkAnimationState(Object& object, AnimationStateForNetwork* states,
                                                             int count)
{
    Animation* animation = AsAnimationLM(object);
    if (animation == nullptr)
        return;
    // States are matched by position, not by name. A null state ends the copy: if index 3 gives
    // null, entries 0 to 2 are filled and the rest keep what the caller put there.
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation->GetStateAt(i);
        if (state == nullptr)
            return;
        states[i].enabled = state->GetEnabled();
        states[i].weight = state->GetWeight();
        states[i].time = float(state->GetTime());
    }
}

void AnimationStateNetworkProvider::SetNetworkAnimationState(Object& object,
                                                             const AnimationStateForNetwork* states,
                                                             int count)
{
    Animation* animation = AsAnimationLM(object);
    if (animation == nullptr)
        return;
    // Entry i goes to the state at index i, so both sides need the same state order. States past
    // the first null, or past count, are left as they are.
    for (int i = 0; i < count; ++i)
    {
        AnimationState* state = animation->GetStateAt(i);
        if (state == nullptr)
            return;
        state->SetEnabled(states[i].enabled);
        state->SetWeight(states[i].weight);
        state->SetTime(states[i].time);
    }
}
