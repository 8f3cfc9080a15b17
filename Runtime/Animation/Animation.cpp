/*
 * Plays legacy animation clips on a game object. The clip list is turned into AnimationState
 * objects on first use; play, blend and stop calls change only those states and the queue. While
 * the component is on an update list, AdvanceAndSample aligns synced layers, advances the states,
 * starts queued clones whose turn has come and samples the result. Changes leave bits in
 * m_DirtyFlags for the sampling to act on. m_UpdateDepth is above zero while a state's update may
 * be running event handlers, and deletions are then put off by marking.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/DelayedCallManager.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <algorithm>
#include <limits>

namespace
{
const int32_t kANLogError = 1;
const int32_t kANLogMessage = 4;
const int32_t kANLogWarning = 512;
// Appended to the source's name for a clone: "run" becomes "run - Queued Clone". Lookups by plain
// name therefore miss clones unless they compare the parent name.
const char kANQueuedCloneSuffix[] = " - Queued Clone";

// Tests one bit, so the answer holds whatever other bits the play mode carries.
bool IsStopAllAN(int playMode)
{
    return (playMode & Animation::kStopAll) != 0;
}
} // namespace

// The clock that new states start from; it reads 0 when there is no time manager.
double GetLegacyAnimationTime()
{
    TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

Animation::Animation(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BoundCurves(kMemAnimation)
{
    m_ListNode.owner = this;
}

Animation::~Animation()
{
    ClearRendererList();
    m_ListNode.RemoveFromList();
    // DestroyAllStates would only mark the states if the depth were above zero; here they must
    // really be deleted.
    m_UpdateDepth = 0;
    DestroyAllStates();
    m_BoundCurves.clear_dealloc();
}

void Animation::MainThreadCleanup()
{
    // The watched renderers' event lists are main-thread state; the destructor runs on the
    // batch deletion thread, and a renderer moved out of this hierarchy outlives the component.
    ClearRendererList();
    m_ListNode.RemoveFromList();
    Behaviour::MainThreadCleanup();
}

void Animation::RemoveFromManager()
{
    m_ListNode.RemoveFromList();
}

// Decides afresh whether the component belongs on an update list. It is taken off first, so one
// that no longer qualifies stays off and one that does is listed once, on the list that
// m_AnimatePhysics selects. Disabled, inactive or stateless components are not listed, nor are
// invisible ones unless they always animate.
void Animation::AddToManager()
{
    m_ListNode.RemoveFromList();
    if (!GetEnabled() || (!m_Visible && m_CullingType != kCullingAlwaysAnimate))
        return;
    if (!IsActive() || m_States.empty())
        return;
    if (ListElement* list = GetAnimationUpdateList(m_AnimatePhysics))
        m_ListNode.InsertInList(list);
}

void Animation::AddToManagerAndUpdateIfNew()
{
    // Only a component that was off the list and is now on it is updated here, so an object that
    // comes into view takes its current pose without waiting for the next regular update.
    const bool wasListed = m_ListNode.IsInList();
    AddToManager();
    if (!wasListed && m_ListNode.IsInList())
    {
        AdvanceAndSample(GetLegacyAnimationTime());
        // The callers go on with this component: a destruction asked for by an event handler
        // waits for the end of the frame, the component disabled until then.
        if (m_DestroyAfterUpdate && m_UpdateDepth == 0)
        {
            m_DestroyAfterUpdate = false;
            SetEnabled(false);
            DestroyObjectDelayed(this, 0.0f);
        }
    }
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    ClearRendererList();
    // With no states yet there is nothing to cull; BuildAnimationStates collects the renderers
    // when it creates them.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty())
    {
        CollectRenderers();
        RecomputeVisibility();
    }
    const int awakeBits =
        kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad;
    // The default clip starts only for the awake modes named above, so other calls of this method
    // do not restart playback.
    if (m_PlayAutomatically && (int(mode) & awakeBits) != 0 && GetGameObjectPtr() != nullptr && IsActive())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(Zelva::DeactivateOperation operation)
{
    Stop();
    // The bindings are freed while the object is inactive, and the flag asks for new ones before
    // the next sampling.
    m_BoundCurves.clear_dealloc();
    m_DirtyFlags |= kRebuildBindings;
    Behaviour::Deactivate(operation);
}

template <class TransferFunction> void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Clips, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    if (transfer.IsOldVersion(2))
    {
        // Version 2 kept a flag where the culling type is now.
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? kCullingBasedOnRenderers : kCullingAlwaysAnimate;
    }
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    // The two flags before this are single bytes; the padding puts the next field back on its
    // boundary.
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    // The stored types 2 and 3 (older culling by bounds) now cull by renderers.
    if (transfer.IsReading() && (m_CullingType == 2 || m_CullingType == 3))
        m_CullingType = kCullingBasedOnRenderers;
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Animation)

// Clips and states ---------------------------------------------------------------------------

bool Animation::CheckLegacy(AnimationClip& clip)
{
    // A refused clip is logged as a warning, and the callers then leave it out.
    if (clip.IsLegacy())
        return true;
    const std::string message =
        Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
               clip.GetName(), GetName());
    ZELVA_LOG_AT_LINE(message.c_str(), 0, kANLogWarning, clip.GetInstanceID());
    return false;
}

void Animation::AppendState(const std::string& name, AnimationClip& clip, double time)
{
    AnimationState* state = new (kMemAnimation, false, 16, __FILE__, __LINE__) AnimationState();
    // The clip's own wrap mode wins; 0 means it has none and the component's mode is used.
    const int wrapMode = clip.GetWrapMode() != 0 ? clip.GetWrapMode() : m_WrapMode;
    state->Init(name, &clip, time, wrapMode, false);
    m_States.push_back(state);
}

// Does its work only while there are no states but some clips, so callers can run it before every
// access. Null and non-legacy entries are skipped, which means that a state's index need not match
// its clip's index.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Clips.empty())
        return;
    DestroyAllStates();
    m_States.reserve(m_Clips.size());
    const double time = GetLegacyAnimationTime();
    for (size_t i = 0; i < m_Clips.size(); ++i)
    {
        AnimationClip* clip = m_Clips[i];
        if (clip == nullptr || !CheckLegacy(*clip))
            continue;
        AppendState(clip->GetName(), *clip, time);
    }
    if (m_CullingType == kCullingBasedOnRenderers)
    {
        CollectRenderers();
        RecomputeVisibility();
    }
    m_DirtyFlags |= kRebuildBindings;
    // Must come after the states are added, because AddToManager refuses a component without any.
    AddToManager();
}

// Removes one state, or only marks it when called from an event handler during an update. The
// caller must not assume that the list has become shorter.
void Animation::DestroyStateAt(size_t index)
{
    AnimationState* state = m_States[index];
    // Queue entries hold plain pointers to states, so they go first in both cases.
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [state](const QueuedAnimation& entry) { return entry.state == state; }),
                  m_Queue.end());
    if (m_UpdateDepth > 0)
    {
        // A handler of this update asked for it: the state may be the one firing.
        state->SetFlag(AnimationState::kEnabled, false);
        // AdvanceAndSample finds this mark when it reaches the state and deletes it there.
        state->SetFlag(AnimationState::kMarkedForDestruction, true);
        return;
    }
    // The active list holds plain pointers as well; one match discards the whole list, which also
    // ends this loop.
    for (int i = 0; i < m_ActiveStateCount; ++i)
        if (m_ActiveStates[i] == state)
            m_ActiveStateCount = 0;
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    delete_internal(state, kMemAnimation);
}

void Animation::DestroyAllStates()
{
    // Inside a handler the states are marked one by one and stay in m_States until the update
    // sweeps them out.
    if (m_UpdateDepth > 0)
    {
        for (size_t i = m_States.size(); i-- > 0;)
            DestroyStateAt(i);
        return;
    }
    m_Queue.clear();
    m_ActiveStateCount = 0;
    for (AnimationState* state : m_States)
        delete_internal(state, kMemAnimation);
    m_States.clear();
}

// Adds a clip under a name, replacing the first clip that already has it. The source itself is
// used when the name matches and the whole clip is wanted; otherwise a new clip is made, so the
// source is not changed.
void Animation::AddClip(AnimationClip& source, const std::string& newName, int firstFrame, int lastFrame,
                        bool addLoopFrame)
{
    if (!CheckLegacy(source))
        return;
    AnimationClip* clip = &source;
    const bool range = addLoopFrame || firstFrame != kWholeClipFirstFrame || lastFrame != kWholeClipLastFrame;
    if (range || newName != source.GetName())
    {
        clip = static_cast<AnimationClip*>(Object::AllocateAndAssignInstanceID(
            AnimationClip::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        if (clip == nullptr)
            return;
        CopyObjectData(source, *clip);
        clip->SetName(newName.c_str());
        if (range)
        {
            // CopyObjectData brought over all curves; they are cleared so that the new clip holds
            // just the requested range.
            clip->ClearCurves();
            // Frames become seconds: at a sample rate of 60, frames 30 to 60 give 0.5 to 1.0. A
            // rate of 0 counts as 1 to avoid a division by zero.
            const float rate = source.GetSampleRate() != 0.0f ? source.GetSampleRate() : 1.0f;
            CopyClipCurvesInRange(source, *clip, float(firstFrame) / rate, float(lastFrame) / rate,
                                  addLoopFrame);
            clip->ClipWasModified();
        }
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    }
    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Clips)
    {
        AnimationClip* existing = entry;
        if (existing != nullptr && newName == existing->GetName())
        {
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Clips.push_back(PPtr<AnimationClip>(clip));
    // Without states there is nothing to update; the first use builds them from the new list.
    if (m_States.empty())
        return;
    m_DirtyFlags |= kRebuildBindings;
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->GetName() == newName)
        {
            DestroyStateAt(i);
            break;
        }
    AppendState(newName, *clip, GetLegacyAnimationTime());
}

// Removes every entry of this clip. States are matched by clip, so queued clones that play it go
// too. Both loops run backwards so that an erase does not skip an element.
void Animation::RemoveClip(AnimationClip& clip)
{
    bool removed = false;
    for (size_t i = m_Clips.size(); i-- > 0;)
        if (static_cast<AnimationClip*>(m_Clips[i]) == &clip)
        {
            m_Clips.erase(m_Clips.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClip() == &clip)
            DestroyStateAt(i);
    m_DirtyFlags |= kRebuildBindings;
}

void Animation::RemoveClip(const std::string& name)
{
    bool removed = false;
    for (size_t i = m_Clips.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Clips[i];
        if (clip != nullptr && name == clip->GetName())
        {
            m_Clips.erase(m_Clips.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    // Here states are matched by their own name, and a clone's name carries the suffix, so it does
    // not match its source's name.
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetName() == name)
            DestroyStateAt(i);
    m_DirtyFlags |= kRebuildBindings;
}

// The old states go with the old list; the next GetState, GetStateCount or GetStateAt builds new
// ones.
void Animation::SetClips(const Clips& clips)
{
    m_Clips = clips;
    DestroyAllStates();
    m_DirtyFlags |= kRebuildBindings;
}

// Returns the first match and, unlike GetState, does not build the states, so null can also mean
// that they do not exist yet.
AnimationState* Animation::FindState(const std::string& name)
{
    for (AnimationState* state : m_States)
        if (state->GetName() == name)
            return state;
    return nullptr;
}

// Compares addresses and reads nothing from the state.
bool Animation::HasState(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

AnimationState* Animation::GetState(const std::string& name)
{
    BuildAnimationStates();
    return FindState(name);
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

AnimationState* Animation::GetStateAt(int index)
{
    BuildAnimationStates();
    // An index below zero or past the end gives null.
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

void Animation::SyncLayer(int layer)
{
    // Keeps the layers sorted and unique: adding 1 to {0, 2} gives {0, 1, 2}, and adding it again
    // changes nothing.
    auto it = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (it == m_SyncedLayers.end() || *it != layer)
        m_SyncedLayers.insert(it, layer);
}

// Overrides the mode of the existing states, even where the clip has its own; states added later
// follow the rule in AppendState again.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation;
}

void Animation::SetClip(AnimationClip* clip)
{
    m_Animation = PPtr<AnimationClip>(clip);
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    // A listed component moves to the other list at once; an unlisted one picks its list in the
    // next AddToManager.
    if (m_ListNode.IsInList())
        if (ListElement* list = GetAnimationUpdateList(m_AnimatePhysics))
            m_ListNode.InsertInList(list);
}

// Culling ------------------------------------------------------------------------------------

void Animation::RendererEvent(void* userData, Object* sender, int eventCode)
{
    Animation* animation = static_cast<Animation*>(userData);
    if (eventCode == Renderer::kRendererBecameVisibleEvent)
    {
        // One visible renderer is enough, so there is no need to ask the others.
        animation->m_Visible = true;
        animation->AddToManagerAndUpdateIfNew();
    }
    else if (eventCode == Renderer::kRendererBecameInvisibleEvent)
        animation->RecomputeVisibility();
    else if (eventCode == kWillDestroyEvent)
    {
        std::vector<Renderer*>& renderers = animation->m_Renderers;
        for (size_t i = 0; i < renderers.size(); ++i)
            if (renderers[i] == sender)
            {
                // The order of the list does not matter, so the last entry fills the gap. This
                // comes before the recount below, which must not ask the dying renderer.
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        animation->RecomputeVisibility();
    }
}

// The registration passes this object as a plain pointer, so it has to be withdrawn before the
// list is forgotten.
void Animation::ClearRendererList()
{
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animation::RendererEvent, this);
    m_Renderers.clear();
}

// Walks the hierarchy depth first and takes at most one renderer per object. Children added later
// are not watched until the renderers are collected again.
void Animation::CollectRenderersBelow(Transform& transform)
{
    if (Zelva::GameObject* go = transform.GetGameObjectPtr())
        if (Renderer* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(25)))
        {
            m_Renderers.push_back(renderer);
            renderer->AddEvent(&Animation::RendererEvent, this);
        }
    for (Transform* child : transform.GetChildrenInternal())
        if (child != nullptr)
            CollectRenderersBelow(*child);
}

void Animation::CollectRenderers()
{
    // Dropping the old registrations first keeps a renderer from being registered twice.
    ClearRendererList();
    Zelva::GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr)
        CollectRenderersBelow(*transform);
}

// Without any renderer the result is invisible, which keeps a component culled by renderers off
// the update list.
void Animation::RecomputeVisibility()
{
    m_Visible = false;
    for (Renderer* renderer : m_Renderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
    AddToManagerAndUpdateIfNew();
}

void Animation::SetCullingType(int type)
{
    // The same mapping as in Transfer, so the two older values do not reach m_CullingType from
    // here either.
    if (type == 2 || type == 3)
        type = kCullingBasedOnRenderers;
    if (m_CullingType == kCullingBasedOnRenderers)
        ClearRendererList();
    // The component leaves the list for now; with renderer culling, RecomputeVisibility below puts
    // it back if something is visible.
    if (m_CullingType == kCullingAlwaysAnimate)
        RemoveFromManager();
    m_CullingType = type;
    if (type == kCullingBasedOnRenderers && !m_States.empty())
    {
        CollectRenderers();
        RecomputeVisibility();
    }
    else if (type == kCullingAlwaysAnimate && !m_ListNode.IsInList())
        AddToManager();
}

// Playback -----------------------------------------------------------------------------------

void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue)
{
    // Starts the target and fades out or stops the other states, on its layer or on all layers
    // with kStopAll. With a length of 0.3 the target heads for weight 1 and the others for 0 over
    // that time; up to 0.001 the switch is immediate.
    const bool all = IsStopAllAN(playMode);
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!all && state->GetLayer() != target.GetLayer())
            continue;
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
                state->SetWeightImmediate(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // A direct play cancels what was waiting on the affected layers. AdvanceAndSample passes
    // false, so starting one queued entry leaves the rest in line.
    if (clearQueue)
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* queued = m_Queue[i].state;
            if (all || queued->GetLayer() == target.GetLayer())
            {
                queued->Stop();
                // The clone is still owned by m_States; the next update deletes it.
                queued->SetFlag(AnimationState::kMarkedForDestruction, true);
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    if (!found)
    {
        const std::string message = Format(
            "The animation state %s could not be played because it is not attached to the animation "
            "component!\nYou have to provide an animation state that is attached to the same animation "
            "component.",
            target.GetName().c_str());
        ZELVA_LOG_AT_LINE(message.c_str(), 0, kANLogError, GetInstanceID());
    }
}

namespace
{
void LogStateNotFoundAN(const std::string& name, int instanceID)
{
    const std::string message =
        Format("The animation state %s could not be played because it couldn't be found!\nPlease attach an "
               "animation clip with the name '%s' or call this function only for existing animations.",
               name.c_str(), name.c_str());
    ZELVA_LOG_AT_LINE(message.c_str(), 0, kANLogError, instanceID);
}
} // namespace

// Playing is a cross-fade of length 0. The result is true even for an unknown name, which is
// reported through the log.
bool Animation::Play(const std::string& name, int playMode)
{
    if (playMode == kPlayQueuedDeprecated)
        CrossFadeQueued(name, 0.0f, kCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogStateNotFoundAN(name, GetInstanceID());
        return;
    }
    CrossFadeState(*state, fadeLength, playMode, true);
}

// Changes this one state only; unlike CrossFadeState it neither fades the others nor touches the
// queue.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(state))
    {
        const std::string message = Format(
            "The animation state %s could not be played because it is not attached to the animation "
            "component!\nYou have to provide an animation state that is attached to the same animation "
            "component.",
            state.GetName().c_str());
        ZELVA_LOG_AT_LINE(message.c_str(), 0, kANLogError, GetInstanceID());
        return;
    }
    state.SetEnabled(true);
    state.SetWeightTarget(targetWeight, fadeLength, false);
    state.SetFadeOutLength(fadeLength);
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        LogStateNotFoundAN(name, GetInstanceID());
        return;
    }
    BlendState(*state, targetWeight, fadeLength);
}

// Makes a second state on the same clip, so a clip can wait in the queue, or fade in, while its
// source is still playing. The clone belongs to m_States; the queue only borrows it.
AnimationState* Animation::CloneAnimationStateForQueue(AnimationState& source)
{
    BuildAnimationStates();
    if (!HasState(source))
    {
        const std::string message = Format(
            "The animation state %s could not be played because it is not attached to the animation "
            "component!\nYou have to provide an animation state that is attached to the same animation "
            "component.",
            source.GetName().c_str());
        ZELVA_LOG_AT_LINE(message.c_str(), 0, kANLogError, GetInstanceID());
        return nullptr;
    }
    AnimationState* clone = new (kMemAnimation, false, 16, __FILE__, __LINE__) AnimationState();
    clone->Init(source.GetName() + kANQueuedCloneSuffix, source.GetClip(), GetLegacyAnimationTime(),
                source.GetWrapMode(), true);
    // Stop and IsPlaying compare this name for clones, so asking for "run" also reaches "run -
    // Queued Clone".
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    clone->ShareCurves(source);
    // The clone shares its source's curves, so it asks for no rebuild of the bindings; the new
    // list entry only calls for a new sort.
    clone->SetDirtyMask(0);
    m_States.push_back(clone);
    m_DirtyFlags |= kResortStates;
    return clone;
}

AnimationState* Animation::CrossFadeQueued(const std::string& name, float fadeLength, int queueMode,
                                           int playMode)
{
    AnimationState* source = GetState(name);
    if (source == nullptr)
    {
        LogStateNotFoundAN(name, GetInstanceID());
        return nullptr;
    }
    AnimationState* clone = CloneAnimationStateForQueue(*source);
    if (clone == nullptr)
        return nullptr;
    clone->SetFlag(AnimationState::kAutoDestroy, true);
    // Any mode other than kCompleteOthers starts the clone now; otherwise it waits until
    // AdvanceAndSample finds that the others are nearly done.
    if (queueMode != kCompleteOthers)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
    {
        QueuedAnimation entry;
        entry.playMode = playMode;
        entry.fadeLength = fadeLength;
        entry.state = clone;
        m_Queue.push_back(entry);
    }
    return clone;
}

// Clearing the queue deletes nothing, since the clones in it are owned by m_States.
void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

void Animation::Stop(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        const bool match = state->IsClone() ? state->GetParentName() == name : state->GetName() == name;
        if (!match)
            continue;
        state->Stop();
        // A stopped clone must leave the queue too, or a later update would start it after all.
        if (state->IsClone())
            m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                         [state](const QueuedAnimation& entry)
                                         { return entry.state == state; }),
                          m_Queue.end());
    }
}

// Resets the time only; enabled flags and weights stay as they are.
void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

void Animation::Rewind(const std::string& name)
{
    if (m_States.empty())
        return;
    if (AnimationState* state = FindState(name))
        state->SetTime(0.0f);
}

// Applies the current times and weights without advancing them. The states' dirty masks are
// gathered first, so that the sampling sees changes made since the last update.
void Animation::Sample()
{
    bool needed = false;
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= state->GetDirtyMask();
        state->SetDirtyMask(0);
        // A state needs a clip, the enabled flag and a weight above 0.0001 to affect the pose; if
        // none qualifies, the sampling is skipped.
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needed = true;
    }
    if (needed)
        SampleInternal();
}

bool Animation::IsPlaying(const std::string& name)
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled() &&
            (state->IsClone() ? state->GetParentName() == name : state->GetName() == name))
            return true;
    return false;
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

// Finds the default clip's state by the clip itself, not by name. It returns false when no default
// clip is set or no state plays it.
bool Animation::PlayDefaultAnimation(int playMode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* found = nullptr;
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    if (found == nullptr)
    {
        ZELVA_LOG_AT_LINE("Default clip could not be found in attached animations list.", 0, kANLogMessage,
                          GetInstanceID());
        return false;
    }
    if (playMode == kPlayQueuedDeprecated)
    {
        if (AnimationState* clone = CloneAnimationStateForQueue(*found))
        {
            clone->SetFlag(AnimationState::kAutoDestroy, true);
            // The entry keeps its default play mode and fade length, as the request names neither.
            QueuedAnimation entry;
            entry.state = clone;
            m_Queue.push_back(entry);
        }
    }
    else
        CrossFadeState(*found, 0.0f, playMode, true);
    return true;
}

// True tells the caller that a handler of this component is running and that the destruction has
// been taken over; it is carried out once the update is done.
bool Animation::DeferImmediateDestruction()
{
    if (m_UpdateDepth == 0)
        return false;
    m_DestroyAfterUpdate = true;
    return true;
}

void Animation::UpdateAnimation(double time)
{
    AdvanceAndSample(time);
    // Inside a handler the depth is still above zero, and the request is left for the outer
    // update.
    if (m_DestroyAfterUpdate && m_UpdateDepth == 0)
    {
        m_DestroyAfterUpdate = false;
        // The last use of this component: it is gone afterwards.
        Zelva::DestroyObjectHighLevel(this);
    }
}

void Animation::AdvanceAndSample(double time)
{
    // Layer synchronisation.
    for (int layer : m_SyncedLayers)
    {
        // Puts the layer's states at a common normalised time, averaged by weight. With equal
        // weights and speed 1, lengths 2 and 1 at times 1 and 0.25 are 50% and 25% through; both
        // go to 37.5%, so times 0.75 and 0.375. The average speed of 0.75 cycles per second gives
        // effective speeds of 1.5 and 0.75.
        float total = 0.0f, speedSum = 0.0f, timeSum = 0.0f;
        for (AnimationState* state : m_States)
        {
            if (!state->GetEnabled() || state->GetLayer() != layer)
                continue;
            const float w = std::max(state->GetWeight(), 0.0f);
            const float length = state->GetLength();
            // A clip of no length has no normalised time and would divide by zero.
            if (length == 0.0f)
                continue;
            total += w;
            speedSum += w * state->GetSpeed() / length;
            timeSum += w * float(state->GetTime()) / length;
        }
        // With practically no weight on the layer the averages mean nothing, so its states keep
        // their own time and speed.
        if (total > 0.0001f)
            for (AnimationState* state : m_States)
                if (state->GetEnabled() && state->GetLayer() == layer)
                {
                    const float length = state->GetLength();
                    state->SetEffectiveSpeed(length * (speedSum / total));
                    state->SetTime(length * (timeSum / total));
                }
    }

    bool needsSample = false;
    std::vector<AnimationState*> stoppedNow;
    // Handlers may add or remove states: the size is re-read at every step.
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // The depth is raised just around the state's update, where handlers run, so a state
        // destroyed there is marked and its memory stays valid until the call returns.
        ++m_UpdateDepth;
        const bool stopped = state->GetEnabled() && state->UpdateAnimationState(time, *this);
        --m_UpdateDepth;
        if (stopped)
        {
            // The handler may have destroyed the state; look again.
            if (i < m_States.size() && m_States[i] == state &&
                !state->HasFlag(AnimationState::kMarkedForDestruction))
                stoppedNow.push_back(state);
        }
        // A handler changed the list and another state now stands at this index; it is looked at
        // without advancing.
        if (i >= m_States.size() || m_States[i] != state)
            continue;
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needsSample = true;
        m_DirtyFlags |= state->GetDirtyMask();
        state->SetDirtyMask(0);
        if (state->HasFlag(AnimationState::kMarkedForDestruction))
        {
            // The pointer must leave stoppedNow before the state is deleted. The index stays,
            // because the next state moves into this slot.
            stoppedNow.erase(std::remove(stoppedNow.begin(), stoppedNow.end(), state), stoppedNow.end());
            DestroyStateAt(i);
            m_DirtyFlags |= kResortStates;
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }

    // The queue.
    const float kInfinity = std::numeric_limits<float>::infinity();
    // A negative value means not computed yet; a real remaining time is at least 0.
    float allLayers = -1.0f, oneLayer = -1.0f;
    int cachedLayer = -1;
    auto computeRemaining = [&](int layer)
    {
        // Finds the longest time left among enabled states, over all layers and on the given one.
        // A state at 1.5 of length 2 has 0.5 left; wrap modes other than default and once count as
        // endless. With nothing enabled the result is 0, so a waiting entry can start at once.
        allLayers = 0.0f;
        oneLayer = 0.0f;
        for (AnimationState* state : m_States)
        {
            if (!state->GetEnabled())
                continue;
            const int mode = state->GetWrapMode();
            const float left = mode == AnimationState::kWrapDefault || mode == AnimationState::kWrapOnce
                                   ? state->GetLength() - float(state->GetTime())
                                   : kInfinity;
            allLayers = std::max(allLayers, left);
            if (state->GetLayer() == layer)
                oneLayer = std::max(oneLayer, left);
        }
        cachedLayer = layer;
    };
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased before its values are used.
        const QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        bool start = false;
        if (IsStopAllAN(entry.playMode))
        {
            if (allLayers < 0.0f)
                computeRemaining(layer);
            // The fade starts when it would fill the time left: a fade of 0.3 waits at 0.5 left
            // and starts at 0.25, so the two animations overlap.
            start = entry.fadeLength >= allLayers;
        }
        else
        {
            // Only one layer's result is kept, so an entry on another layer computes it anew.
            if (layer != cachedLayer || oneLayer < 0.0f)
                computeRemaining(layer);
            start = entry.fadeLength >= oneLayer;
        }
        if (!start)
        {
            ++i;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
        CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
        // The clone just started now counts as playing, so the times are taken again before the
        // next entry is judged.
        allLayers = -1.0f;
        oneLayer = -1.0f;
        needsSample = true;
    }

    // A handler of a later state may have destroyed one that stopped earlier.
    stoppedNow.erase(std::remove_if(stoppedNow.begin(), stoppedNow.end(),
                                    [this](AnimationState* state) { return !HasState(*state); }),
                     stoppedNow.end());
    // States that stopped in this update are prepared for one last sample and restored after it.
    // That sample also covers the running states, so a single SampleInternal call is enough in
    // either branch.
    if (!stoppedNow.empty())
    {
        for (AnimationState* state : stoppedNow)
            state->PrepareFinalSample();
        SampleInternal();
        // Checked again after the sampling, so that a state no longer in the list is left alone.
        for (AnimationState* state : stoppedNow)
            if (HasState(*state))
                state->RestoreAfterFinalSample();
    }
    else if (needsSample)
        SampleInternal();
}
