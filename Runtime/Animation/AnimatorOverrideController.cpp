/*
 * Resolves an animator's queries on demand along the m_Controller chain. The constant, names and
 * behaviours come from the controller at the chain's end, while clips come from the direct base,
 * whose list already has its own overrides applied, so overrides stack link by link. Changes
 * travel the other way: LinkToBase makes a controller a user of its base, and NotifyChanged drops
 * the binding set before it messages the controller's own users. One static set of controllers now
 * sending, kept without a lock, stops that traffic in a loop. Lists returned by reference or
 * pointer are members, refilled by the next call.
 */
#include "Runtime/Animation/AnimatorOverrideController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"

#include <unordered_set>
#include <vector>

namespace
{
// One handler serves all three messages and ignores their data. The unchecked cast relies on its
// being registered for this class only.
void DropSetAndTellUsers(void* receiver, int, MessageData&)
{
    static_cast<AnimatorOverrideController*>(receiver)->NotifyChanged();
}

// Messages travel along base links, which stored data may close into a loop: a controller
// already passing a change on does not pass it on again.
std::unordered_set<const AnimatorOverrideController*>& ControllersNotifying()
{
    // Shared by all override controllers. An entry lives only while its controller is sending, so
    // whoever inserts one must erase it.
    static std::unordered_set<const AnimatorOverrideController*> notifying;
    return notifying;
}
} // namespace

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // The set is a raw pointer made with m_Allocator, so it is freed here, while that member still
    // exists.
    ReleaseAnimationSetBindings();
}

void AnimatorOverrideController::InitializeClass()
{
    for (const MessageIdentifier* message :
         {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion})
        Zelva::GameObject::RegisterMessageHandler(GetClassIDStatic(), *message, &DropSetAndTellUsers, 0);
}

RuntimeAnimatorController*
AnimatorOverrideController::FindBaseController(RuntimeAnimatorController* controller)
{
    // With A based on B and B on a plain controller C, the result is C. With A based on B and B on
    // A, the second sight of A ends the walk with null.
    std::vector<const RuntimeAnimatorController*> visited;
    while (controller != nullptr)
    {
        auto* override = dynamic_zelva_object_cast<AnimatorOverrideController>(controller);
        if (override == nullptr)
            return controller;
        for (const RuntimeAnimatorController* seen : visited)
            if (seen == controller)
                return nullptr;
        visited.push_back(controller);
        controller = override->m_Controller;
    }
    return nullptr;
}

RuntimeAnimatorController* AnimatorOverrideController::ResolveDirectBase() const
{
    // Gives the next link, not the chain's end: for A on B on C it returns B, so that B's
    // overrides are seen. The whole chain is checked first because GetAnimationClips calls itself
    // down the bases and would not end in a loop.
    RuntimeAnimatorController* direct = m_Controller;
    if (direct == nullptr)
        return nullptr;
    // A chain that comes back here (or ends in a missing reference) has no playable base.
    if (FindBaseController(const_cast<AnimatorOverrideController*>(this)) == nullptr)
        return nullptr;
    return direct;
}

void AnimatorOverrideController::LinkToBase()
{
    // Unlinking first keeps the node out of the old base's list. Without a base it stays unlinked,
    // and no change messages arrive from below.
    m_UserLink.Clear();
    if (RuntimeAnimatorController* base = m_Controller)
        base->GetUserList().AddUser(m_UserLink);
}

void AnimatorOverrideController::SetController(PPtr<RuntimeAnimatorController> controller)
{
    // IDs are compared, not objects, so moving between two references that do not resolve still
    // counts as a change.
    if (controller.GetInstanceID() == m_Controller.GetInstanceID())
        return;
    m_Controller = controller;
    LinkToBase();
    NotifyChanged();
}

// The names are those of the direct base's effective clips. If that base is an override controller
// that replaces Walk with Run, the clip is found here as Run, not as Walk.
AnimationClip* AnimatorOverrideController::FindOriginalClip(const std::string& name)
{
    RuntimeAnimatorController* base = ResolveDirectBase();
    if (base == nullptr)
        return nullptr;
    for (const PPtr<AnimationClip>& reference : base->GetAnimationClips())
    {
        AnimationClip* clip = reference;
        if (clip != nullptr && name == clip->GetName())
            return clip;
    }
    return nullptr;
}

void AnimatorOverrideController::SetClipByName(const std::string& name, AnimationClip* clip)
{
    SetClipByName(name, PPtr<AnimationClip>(clip));
}

void AnimatorOverrideController::SetClipByName(const std::string& name, PPtr<AnimationClip> clip)
{
    AnimationClip* baseClip = FindOriginalClip(name);
    if (baseClip == nullptr)
        return;
    bool found = false;
    for (AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == baseClip->GetInstanceID())
        {
            pair.m_OverrideClip = clip;
            found = true;
            break;
        }
    // A pair is added even for a null override. From then on GetClipByName without effective
    // answers null for this clip, where it gave the base clip before.
    if (!found)
        m_Clips.push_back(AnimationClipOverride{PPtr<AnimationClip>(baseClip), clip});
    NotifyChanged();
}

// baseClip serves only for its name: with two base clips called Idle, passing the second one
// changes the pair of the first.
void AnimatorOverrideController::SetClip(AnimationClip* baseClip, AnimationClip* clip)
{
    if (baseClip != nullptr)
        SetClipByName(baseClip->GetName(), clip);
}

AnimationClip* AnimatorOverrideController::GetClipByName(const std::string& name, bool effective)
{
    AnimationClip* baseClip = FindOriginalClip(name);
    if (baseClip == nullptr)
        return nullptr;
    for (const AnimationClipOverride& pair : m_Clips)
        if (pair.m_OriginalClip.GetInstanceID() == baseClip->GetInstanceID())
        {
            AnimationClip* override = pair.m_OverrideClip;
            if (!effective)
                return override;
            return override != nullptr ? override : baseClip;
        }
    return baseClip;
}

AnimationClip* AnimatorOverrideController::GetClip(AnimationClip* baseClip, bool effective)
{
    return baseClip != nullptr ? GetClipByName(baseClip->GetName(), effective) : nullptr;
}

dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::GetOriginalClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    if (RuntimeAnimatorController* base = ResolveDirectBase())
        for (const PPtr<AnimationClip>& clip : base->GetAnimationClips())
            clips.push_back(clip);
    return clips;
}

// Keeps the length and order of the base list. For base clips Idle, Walk, Run with Walk replaced
// by Sneak and Run's override cleared, this gives Idle, Sneak, null, where GetAnimationClips gives
// Idle, Sneak, Run.
dynamic_array<PPtr<AnimationClip>> AnimatorOverrideController::GetOverrideClips()
{
    dynamic_array<PPtr<AnimationClip>> clips = GetOriginalClips();
    for (PPtr<AnimationClip>& clip : clips)
        for (const AnimationClipOverride& pair : m_Clips)
            if (pair.m_OriginalClip.GetInstanceID() == clip.GetInstanceID())
            {
                // The search must stop here, as clip now holds the override's ID. With pairs A to
                // B and B to C, going on would turn A into C.
                clip = pair.m_OverrideClip;
                break;
            }
    return clips;
}

dynamic_array<PPtr<AnimationClip>>& AnimatorOverrideController::GetAnimationClips()
{
    dynamic_array<PPtr<AnimationClip>> clips = GetOriginalClips();
    for (PPtr<AnimationClip>& clip : clips)
        for (const AnimationClipOverride& pair : m_Clips)
            if (pair.m_OriginalClip.GetInstanceID() == clip.GetInstanceID())
            {
                if (static_cast<AnimationClip*>(pair.m_OverrideClip) != nullptr)
                    clip = pair.m_OverrideClip;
                break;
            }
    m_EffectiveClips.clear();
    for (const PPtr<AnimationClip>& clip : clips)
        m_EffectiveClips.push_back(clip);
    return m_EffectiveClips;
}

ControllerConstant* AnimatorOverrideController::GetAsset()
{
    RuntimeAnimatorController* base = FindBaseController(this);
    return base != nullptr ? base->GetAsset() : nullptr;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* base = FindBaseController(const_cast<AnimatorOverrideController*>(this));
    return base != nullptr ? base->StringFromID(id) : std::string();
}

dynamic_array<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetStateMachineBehaviours()
{
    RuntimeAnimatorController* base = FindBaseController(this);
    return base != nullptr ? base->GetStateMachineBehaviours() : m_NoBehaviours;
}

StateMachineBehaviourVectorDescription&
AnimatorOverrideController::GetStateMachineBehaviourVectorDescription()
{
    RuntimeAnimatorController* base = FindBaseController(this);
    return base != nullptr ? base->GetStateMachineBehaviourVectorDescription() : m_NoBehaviourDescription;
}

AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings()
{
    // Without a playable base the set stays null, so each request tries the build again.
    if (m_AnimationSetBindings == nullptr)
        BuildAnimationSetBindings();
    return m_AnimationSetBindings;
}

// Lists every stored pair, including those whose base clip the present base does not have. The
// pointer leads to a member that the next call refills.
const AnimationClipOverridePairs* AnimatorOverrideController::GetClipOverridePairs()
{
    m_PairCache.clear();
    for (const AnimationClipOverride& pair : m_Clips)
        m_PairCache.emplace_back(pair.m_OriginalClip, pair.m_OverrideClip);
    return &m_PairCache;
}

// IDs are read without resolving the references, so an override that is missing at the moment is
// still listed.
void AnimatorOverrideController::CollectClipsToWatch(dynamic_array<int32_t>& instanceIDs)
{
    instanceIDs.clear();
    for (const PPtr<AnimationClip>& clip : GetOverrideClips())
        instanceIDs.push_back(clip.GetInstanceID());
}

void AnimatorOverrideController::BuildAnimationSetBindings()
{
    ReleaseAnimationSetBindings();
    ControllerConstant* constant = ResolveDirectBase() != nullptr ? GetAsset() : nullptr;
    // Without a base there is nothing to bind yet; the pairs stay, so that a base assigned
    // later plays with its overrides.
    if (constant == nullptr)
        return;
    LinkClipUsers();
    dynamic_array<PPtr<AnimationClip>>& references = GetAnimationClips();
    // Clips that resolve to null keep their slot, so an index still means the same clip as in the
    // base's list.
    std::vector<AnimationClip*> clips;
    clips.reserve(references.size());
    for (const PPtr<AnimationClip>& reference : references)
        clips.push_back(reference);
    m_AnimationSetBindings =
        CreateControllerClipBindingSet(constant, clips.data(), uint32_t(clips.size()), m_Allocator);
}

void AnimatorOverrideController::ReleaseAnimationSetBindings()
{
    DestroyClipBindingSet(m_AnimationSetBindings, m_Allocator);
    m_AnimationSetBindings = nullptr;
}

void AnimatorOverrideController::NotifyChanged()
{
    // Dropped before the message, so a user that asks for the set in response gets a new one. If A
    // and B are each other's base, A tells B, B tells A, and A drops its set once more and stops
    // at the failed insert.
    ReleaseAnimationSetBindings();
    auto& notifying = ControllersNotifying();
    if (!notifying.insert(this).second)
        return;
    m_Users.SendMessage(kDidModifyAnimatorController);
    notifying.erase(this);
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RuntimeAnimatorController::AwakeFromLoad(mode);
    // Only the reference to the base is stored, not the user link, so the link is made anew after
    // loading.
    LinkToBase();
    auto& notifying = ControllersNotifying();
    if (!notifying.insert(this).second)
        return;
    m_Users.SendMessage(kDidModifyAnimatorController);
    notifying.erase(this);
}

void AnimatorOverrideController::MainThreadCleanup()
{
    ReleaseAnimationSetBindings();
    m_UserLink.Clear();
    m_Clips.clear_dealloc();
    m_EffectiveClips.clear_dealloc();
    // Swapping with an empty temporary releases the memory, which clear alone would keep.
    AnimationClipOverridePairs().swap(m_PairCache);
    // The base clean-up tells the users once more; a loop of bases must not bring it back here.
    auto& notifying = ControllersNotifying();
    // Clean-up may run while this controller is already sending. Only the call that made the entry
    // erases it, otherwise the outer sender would lose its guard.
    const bool first = notifying.insert(this).second;
    RuntimeAnimatorController::MainThreadCleanup();
    if (first)
        notifying.erase(this);
}

// The binding set, the effective list and the pair cache are derived and not stored. The strings
// name the fields in stored data, so they must not change along with the members.
template <class TransferFunction> void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)
