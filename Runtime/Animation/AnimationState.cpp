/*
 * Plays one clip for the legacy Animation component: it advances the time, wraps it, fires the
 * events passed on the way and runs weight fades and the stop at the end. UpdateAnimationState
 * drives a step; it moves m_Time, which is never wrapped there, derives m_WrappedTime, calls
 * FireEvents for the stretch covered and finishes in UpdateFading. Event handlers may change the
 * state in mid-step, so m_TimeWrites counts explicit time changes and the step gives way to them.
 * The state also holds the curve table used for sampling, owned or borrowed, and sits in its
 * clip's user list so that ClipChanged can reach it. Changes to layer, clip or mixing transforms
 * are only recorded in m_DirtyMask.
 */
#include "Runtime/Animation/AnimationState.h"

#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
const int32_t kSTLogError = 1;
const float kSTInfinity = std::numeric_limits<float>::infinity();

// Uses floor and not a plain remainder so that times before the start wrap correctly: in the range
// 0 to 1, 2.5 becomes 0.5 and -0.25 becomes 0.75. An empty or inverted range yields the start,
// which avoids dividing by zero.
double RepeatDoubleST(double t, double start, double end)
{
    const double length = end - start;
    if (!(length > 0.0))
        return start;
    return start + ((t - start) - std::floor((t - start) / length) * length);
}

// Folds a repeat over twice the length back on itself. In the range 1 to 3 a time of 4 gives m = 3
// and returns 2, one unit back from the end.
double PingPongDoubleST(double t, double start, double end)
{
    const double length = end - start;
    if (!(length > 0.0))
        return start;
    const double m = RepeatDoubleST(t - start, 0.0, 2.0 * length);
    return start + (length - std::fabs(m - length));
}

// Zero has a sign of its own, so stopping or starting counts as a change of direction in the
// comparisons below.
int SignOfST(float value)
{
    return value < 0.0f ? -1 : (value > 0.0f ? 1 : 0);
}

// The ping-pong cycle of a time: even cycles run forward, odd ones backward.
double PingPongCycleST(double time, float start, float end)
{
    const double length = double(end) - double(start);
    return length > 0.0 ? std::floor((time - start) / length) : 0.0;
}
} // namespace

AnimationState::AnimationState()
{
    m_ClipUser.state = this;
}

AnimationState::~AnimationState()
{
    Scripting::ReleaseWrapperForHandle(&m_WrapperHandle);
    Cleanup();
}

float AnimationState::WrapTime(float t, float start, float end, int mode)
{
    // The end is not part of the range, so a time equal to it is decided by the mode: in the range
    // 0 to 2, a time of 2 becomes 0 in a loop but stays 2 when played once. Modes without a case,
    // kWrapDefault among them, return the time unlimited.
    if (t >= start && t < end)
        return t;
    switch (mode)
    {
    case kWrapLoop:
        if (!(end > start))
            return start;
        if (t >= end)
        {
            const double length = double(end) - double(start);
            return float(double(start) + (double(t) - start) -
                         std::floor((double(t) - start) / length) * length);
        }
        return float(RepeatDoubleST(t, start, end));
    case kWrapOnce:
    case kWrapClampForever:
        return t >= end ? end : start;
    case kWrapPingPong:
        return float(PingPongDoubleST(t, start, end));
    default:
        return t;
    }
}

void AnimationState::Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode,
                          bool isClone)
{
    m_Flags = isClone ? uint32_t(kQueuedClone) : 0u;
    m_Flags &= ~kHasEvents;
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeEnd = range.second;
        m_Clip = clip;
        // Joins the list that ClipChanged walks; Cleanup takes the state out again.
        m_ClipUser.InsertInList(&clip->GetLegacyUsers());
        if (!clip->GetEvents().empty())
            m_Flags |= kHasEvents;
    }
    m_Name = name;
    m_BlendMode = 0;
    m_Layer = 0;
    m_Time = 0.0;
    m_LastGlobalTime = globalTime;
    m_Weight = 0.0f;
    m_FadeOutLength = 0.0f;
    m_WrappedTime = 0.0f;
    m_EventIndex = -1;
    m_Speed = 1.0f;
    m_EffectiveSpeed = 1.0f;
    // The index of the next event is unknown at this point. The flag makes the next FireEvents
    // search for it from the current wrapped time.
    m_Flags |= kLookUpEvent;
    m_WrapMode = wrapMode;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeEnd, m_WrapMode);
    // Reads the speed, the wrap mode and the range, so it has to follow all three assignments.
    UpdateStopTime();
    m_DirtyMask = kDirtyBindings | kDirtySort;
}

void AnimationState::Cleanup()
{
    m_Clip = nullptr;
    m_MixingTransforms.clear();
    m_Name.clear();
    m_ParentName.clear();
    FreeCurves();
    m_ClipUser.RemoveFromList();
}

void AnimationState::SetEnabled(bool enabled)
{
    // Restarts the clock on the change from disabled to enabled. Otherwise the next update would
    // advance by the entire time spent disabled. This requires GetLegacyAnimationTime to run on
    // the same clock as the time passed to UpdateAnimationState.
    if (enabled && !GetEnabled())
        m_LastGlobalTime = GetLegacyAnimationTime();
    SetFlag(kEnabled, enabled);
}

void AnimationState::SetTime(float time)
{
    m_Time = time;
    m_WrappedTime = WrapTime(time, m_RangeStart, m_RangeEnd, m_WrapMode);
    m_Flags = (m_Flags | kLookUpEvent) & ~kNoEventAhead;
    // Tells a running FireEvents or UpdateAnimationState that the time was set from outside, so
    // that the step does not store its own result over it.
    ++m_TimeWrites;
}

void AnimationState::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    m_WrappedTime = WrapTime(float(m_Time), m_RangeStart, m_RangeEnd, m_WrapMode);
    UpdateStopTime();
}

// Only the default and once modes end by themselves, at the edge they are heading for. The
// infinite value for the other modes can never be reached.
void AnimationState::UpdateStopTime()
{
    const bool forward = m_Speed >= 0.0f;
    if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
        m_StopTime = forward ? m_RangeEnd : m_RangeStart;
    else
        m_StopTime = forward ? kSTInfinity : -kSTInfinity;
}

void AnimationState::SetSpeed(float speed)
{
    // The event at m_EventIndex has already fired. Leaving it moves the index one on in the
    // direction of travel so that it does not fire again. From index 2 a positive speed leads to
    // 3, or to 1 in an odd ping-pong cycle, which runs backward. A speed of 0 keeps the state
    // parked.
    if (HasFlag(kParkedAtEvent))
    {
        if (speed != 0.0f)
        {
            int direction = speed > 0.0f ? 1 : -1;
            if (m_WrapMode == kWrapPingPong &&
                std::fmod(PingPongCycleST(m_Time, m_RangeStart, m_RangeEnd), 2.0) != 0.0)
                direction = -direction;
            m_Flags &= ~kParkedAtEvent;
            m_EventIndex += direction;
        }
    }
    else if (SignOfST(m_Speed) != SignOfST(speed))
        m_Flags = (m_Flags | kLookUpEvent) & ~kNoEventAhead;
    m_Speed = speed;
    m_EffectiveSpeed = speed;
    UpdateStopTime();
}

void AnimationState::SetWeightTarget(float target, float length, bool stopWhenFaded)
{
    // Fading from 0 to 1 over 0.5 seconds gives a speed of 2 per second. Very short lengths use a
    // huge factor instead of a division by almost zero.
    float speed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
    // A fade to the same target that runs faster already stays.
    if (HasFlag(kFading) && std::fabs(m_TargetWeight - target) < 0.0001f &&
        std::fabs(m_FadeSpeed) > std::fabs(speed))
        speed = m_FadeSpeed;
    // If the weight is already at the target, the speed would be about 0 and the fade would never
    // pass the target and end. The large positive speed completes it on the next update with
    // elapsed time, which also lets a requested stop happen.
    if (std::fabs(speed) <= 0.0001f)
        speed = 100000.0f;
    m_FadeSpeed = speed;
    m_TargetWeight = target;
    m_Flags &= ~(kStopWhenFaded | kFadeOutStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
    m_Flags |= kFading;
}

void AnimationState::SetWeightImmediate(float weight, bool stopWhenFaded)
{
    m_Weight = weight;
    m_Flags &= ~(kFading | kStopWhenFaded | kFadeOutStarted);
    if (stopWhenFaded)
        m_Flags |= kStopWhenFaded;
}

void AnimationState::Stop()
{
    // Must be tested before kEnabled is cleared below, because only a state that was running is
    // marked for destruction.
    if (GetEnabled() && HasFlag(kAutoDestroy))
        m_Flags |= kMarkedForDestruction;
    m_Time = 0.0;
    m_WrappedTime = WrapTime(0.0f, m_RangeStart, m_RangeEnd, m_WrapMode);
    m_Flags &= ~(kFading | kEnabled | kStopWhenFaded | kNoEventAhead);
    m_Flags |= kLookUpEvent;
    ++m_TimeWrites;
}

void AnimationState::SetLayer(int layer)
{
    m_Layer = layer;
    m_DirtyMask |= kDirtySort;
}

// Fires the events from the current index up to target, in playing direction. Returns true when
// the stretch was completed or no events are left, and false when a handler changed the time or
// direction, in which case the caller must not continue with the stretch beyond a wrap. cycleBase
// is the unwrapped time at which the current cycle began.
bool AnimationState::FireEvents(float target, bool forward, double cycleBase, Animation& component)
{
    if (m_Clip == nullptr)
        return true;
    // Holds only when a search is requested and no other bit of the kParkedAtEvent mask is set.
    // The search starts from m_WrappedTime, which still has its value from before the step because
    // UpdateAnimationState stores the new one last.
    if ((m_Flags & kParkedAtEvent) == kLookUpEvent)
    {
        const AnimationEventList& events = m_Clip->GetEvents();
        int found = -1;
        if (forward)
        {
            // Takes the first event at or after the current time, so with events at 0.5 and 1.0 a
            // time of 0.6 finds index 1. An event at exactly the current time is included. Both
            // searches rely on the list being sorted by time.
            for (size_t i = 0; i < events.size(); ++i)
                if (events[i].time >= m_WrappedTime)
                {
                    found = int(i);
                    break;
                }
        }
        else
        {
            for (size_t i = events.size(); i-- > 0;)
                if (events[i].time <= m_WrappedTime)
                {
                    found = int(i);
                    break;
                }
        }
        if (found >= 0)
        {
            m_EventIndex = found;
            m_Flags &= ~kParkedAtEvent;
        }
        else
            m_Flags = (m_Flags & ~kLookUpEvent) | kNoEventAhead;
    }
    const int direction = forward ? 1 : -1;
    // The list is re-read at every step: a handler may change the clip's events.
    while (m_Clip != nullptr && m_EventIndex >= 0 && size_t(m_EventIndex) < m_Clip->GetEvents().size())
    {
        AnimationEventList& events = m_Clip->GetEventsForFiring();
        const float eventTime = events[size_t(m_EventIndex)].time;
        // An event exactly at the target still fires. One beyond it keeps its index and is where
        // the next step resumes.
        if (forward ? eventTime > target : eventTime < target)
            return true;
        const int firedIndex = m_EventIndex;
        const float speedBefore = m_EffectiveSpeed;
        const uint32_t writesBefore = m_TimeWrites;
        // A copy fires: the handler may change the clip's event list.
        AnimationEvent event = events[size_t(firedIndex)];
        FireEventOnTarget(event, component, this, nullptr, nullptr);
        // The flag was clear before the call, so the handler has moved the time, changed the sign
        // of the speed or stopped the state. The rest of this stretch no longer applies.
        if ((m_Flags & kParkedAtEvent) == kLookUpEvent)
        {
            if (SignOfST(m_EffectiveSpeed) != SignOfST(speedBefore) && m_TimeWrites == writesBefore)
            {
                // Reversed (or stopped) by the handler: pinned to the event.
                m_Time = cycleBase + (double(eventTime) - m_RangeStart);
                m_WrappedTime = eventTime;
                // Makes UpdateAnimationState keep the pinned time instead of the end of its step.
                ++m_TimeWrites;
                if (m_EffectiveSpeed == 0.0f)
                {
                    m_Flags |= kParkedAtEvent;
                    m_EventIndex = firedIndex;
                }
                else
                {
                    m_Flags &= ~kParkedAtEvent;
                    // Steps past the fired event in the new direction, so that playing away from
                    // it does not fire it a second time.
                    m_EventIndex = firedIndex + (m_EffectiveSpeed > 0.0f ? 1 : -1);
                }
            }
            return false;
        }
        m_EventIndex += direction;
    }
    return true;
}

// Returns true when the state stopped by itself in this step. The caller passes the current
// animation time and the component whose object receives the events.
bool AnimationState::UpdateAnimationState(double now, Animation& component)
{
    // The difference is taken in double before it is narrowed, so small steps stay exact even when
    // the clock has grown large.
    const float dt = float(now - m_LastGlobalTime);
    m_LastGlobalTime = now;
    const float advance = m_EffectiveSpeed * dt;
    // A speed of 0 skips time and events, but the fade below still runs because it follows real
    // time and not the playback speed.
    if (advance != 0.0f)
    {
        const double oldTime = m_Time;
        const float oldWrapped = m_WrappedTime;
        m_Time += advance;
        const float candidate = m_WrappedTime + advance;
        const bool forward = m_EffectiveSpeed >= 0.0f;
        const bool events = HasFlag(kHasEvents);
        const float start = m_RangeStart;
        const float end = m_RangeEnd;
        // Unwrapped start of the current cycle: in a loop over 0 to 2, an old time of 5 with a
        // wrapped time of 1 gives 4.
        const double oldBase = oldTime - (double(oldWrapped) - start);
        const uint32_t writesBefore = m_TimeWrites;
        float wrapped = candidate;
        switch (m_WrapMode)
        {
        case kWrapLoop:
            if (candidate >= start && candidate < end)
            {
                wrapped = candidate;
                if (events)
                    FireEvents(wrapped, forward, oldBase, component);
            }
            else if (candidate < start)
            {
                wrapped = float(RepeatDoubleST(m_Time, start, end));
                // Crossing an edge is played in two stretches, first to the edge and then from the
                // opposite edge to the new position. The second is dropped if a handler
                // interrupted the first.
                if (events && FireEvents(start, forward, oldBase, component))
                {
                    m_Flags &= ~kParkedAtEvent;
                    m_EventIndex = m_Clip != nullptr ? int(m_Clip->GetEvents().size()) - 1 : -1;
                    FireEvents(wrapped, forward, m_Time - (double(wrapped) - start), component);
                }
            }
            else
            {
                wrapped = float(RepeatDoubleST(m_Time, start, end));
                if (events && FireEvents(end, forward, oldBase, component))
                {
                    // The index is set by hand for the new cycle and a search must not override
                    // it, since m_WrappedTime still points into the old cycle. Going from 1.75 to
                    // 2.25 in the range 0 to 2, the first stretch runs to 2 and the second from
                    // the first event to 0.25.
                    m_Flags &= ~kParkedAtEvent;
                    m_EventIndex = 0;
                    FireEvents(wrapped, forward, m_Time - (double(wrapped) - start), component);
                }
            }
            break;
        case kWrapOnce:
        case kWrapClampForever:
            // Only the wrapped time is clamped. m_Time runs on past the end, and UpdateFading
            // measures from it how far the stop time was overshot.
            wrapped = float(std::min(std::max(m_Time, double(start)), double(end)));
            if (events)
                FireEvents(float(m_Time), forward, oldBase, component);
            break;
        case kWrapDefault:
            wrapped = candidate;
            if (events)
                FireEvents(wrapped, forward, oldBase, component);
            break;
        case kWrapPingPong:
        {
            wrapped = float(PingPongDoubleST(m_Time, start, end));
            const double cycleBefore = PingPongCycleST(oldTime, start, end);
            const double cycleAfter = PingPongCycleST(m_Time, start, end);
            const bool reverse = m_EffectiveSpeed < 0.0f;
            // Even cycles run forward at positive speed, and a negative speed inverts that. In
            // cycle 1 the motion is therefore backward at speed 1 and forward at speed -1.
            const bool oldForward = (std::fmod(std::fabs(cycleBefore), 2.0) == 0.0) != reverse;
            const bool newForward = (std::fmod(std::fabs(cycleAfter), 2.0) == 0.0) != reverse;
            if (!events)
                break;
            if (cycleBefore == cycleAfter)
                FireEvents(wrapped, newForward, m_Time, component);
            else
            {
                const float turn = oldForward ? end : start;
                if (FireEvents(turn, oldForward, m_Time, component))
                {
                    m_Flags &= ~kParkedAtEvent;
                    const AnimationEventList* list = m_Clip != nullptr ? &m_Clip->GetEvents() : nullptr;
                    const int count = list != nullptr ? int(list->size()) : 0;
                    if (count > 0)
                    {
                        if (newForward)
                            m_EventIndex = (*list)[0].time == start && count > 1 ? 1 : 0;
                        else
                            m_EventIndex = (*list)[size_t(count - 1)].time == end ? count - 2 : count - 1;
                    }
                    FireEvents(wrapped, newForward, m_Time, component);
                }
            }
            break;
        }
        default:
            ZELVA_LOG_AT_LINE("Unknown wrapMode", 0, kSTLogError, 0);
            wrapped = candidate;
            break;
        }
        // A time set by a handler, through SetTime, Stop or the pinning in FireEvents, takes
        // precedence over the time computed here.
        if (m_TimeWrites == writesBefore)
            m_WrappedTime = wrapped;
    }
    return UpdateFading(dt);
}

bool AnimationState::UpdateFading(float dt)
{
    bool startedFadeOut = false;
    if ((m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce) && !HasFlag(kFadeOutStarted))
    {
        // Distance past the point where the final fade has to begin. With a stop time of 2 and a
        // fade-out length of 0.5, the fade begins at 1.5 and a time of 1.6 has overshot by 0.1.
        const double overshoot = m_Speed >= 0.0f ? m_Time - (double(m_StopTime) - m_FadeOutLength)
                                                 : double(m_StopTime) + m_FadeOutLength - m_Time;
        if (overshoot > 0.0)
        {
            startedFadeOut = true;
            SetWeightTarget(0.0f, m_FadeOutLength, true);
            // Has to follow SetWeightTarget, which clears this flag. It keeps later updates from
            // starting the fade-out anew.
            m_Flags |= kFadeOutStarted;
            // Makes up for the overshoot: from weight 1 with a fade of 0.5 the speed is -2, and an
            // overshoot of 0.1 gives 0.8.
            m_Weight += float(m_FadeSpeed * overshoot);
            const bool passed = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
            if (m_FadeOutLength == 0.0f || passed)
            {
                m_Weight = m_TargetWeight;
                m_Flags &= ~(kFading | kFadeOutStarted);
                // Stop resets the wrapped time, so the final position is saved first for
                // PrepareFinalSample.
                m_TimeAtStop = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    // The update that starts the end fade-out has faded by the overshoot already; the whole
    // step again would fade it out early.
    if (HasFlag(kFading) && !startedFadeOut)
    {
        m_Weight += m_FadeSpeed * dt;
        const bool passed = m_FadeSpeed > 0.0f ? m_Weight > m_TargetWeight : m_Weight < m_TargetWeight;
        if (passed)
        {
            m_Weight = m_TargetWeight;
            m_Flags &= ~(kFading | kFadeOutStarted);
            if (HasFlag(kStopWhenFaded))
            {
                m_TimeAtStop = m_WrappedTime;
                Stop();
                return true;
            }
        }
    }
    return false;
}

void AnimationState::AddMixingTransform(Transform& transform, bool recursive)
{
    m_MixingTransforms.emplace(transform.GetInstanceID(), recursive);
    // Which slots of the curve table are filled depends on the mixing transforms, so the bindings
    // must be made again.
    m_DirtyMask |= kDirtyBindings;
}

void AnimationState::RemoveMixingTransform(Transform& transform)
{
    if (m_MixingTransforms.erase(transform.GetInstanceID()) == 0)
    {
        const std::string message =
            std::string("RemoveMixingTransform couldn't find transform '") + transform.GetName() +
            "' in a list of mixing transforms. You can only remove transforms that have been added through "
            "AddMixingTransform";
        ZELVA_LOG_AT_LINE(message.c_str(), 0, kSTLogError, 0);
    }
    m_DirtyMask |= kDirtyBindings;
}

// An empty list places no restriction. Otherwise the transform must be listed itself or lie at or
// below a recursive entry. Entries are instance IDs, so a recursive one whose object is gone or is
// no Transform matches nothing.
bool AnimationState::ShouldMixTransform(Transform& transform) const
{
    if (m_MixingTransforms.empty())
        return true;
    for (const auto& [instanceID, recursive] : m_MixingTransforms)
    {
        if (recursive)
        {
            Object* object = Object::IDToPointer(instanceID);
            Transform* mixing = object != nullptr && object->GetClassID() == Transform::GetClassIDStatic()
                                    ? static_cast<Transform*>(object)
                                    : nullptr;
            if (mixing != nullptr && IsChildOrSameTransform(transform, *mixing))
                return true;
        }
        else if (instanceID == transform.GetInstanceID())
            return true;
    }
    return false;
}

void AnimationState::AllocateCurves(size_t count)
{
    FreeCurves();
    if (count == 0)
        return;
    m_Curves = static_cast<CurvePointer*>(malloc_internal(count * sizeof(CurvePointer), 16, kMemAnimation,
                                                          kAllocateOptionNone, __FILE__, __LINE__));
    // Malloc leaves the memory undefined, while the sampling code takes a null slot to mean that
    // the state has no curve there.
    std::memset(static_cast<void*>(m_Curves), 0, count * sizeof(CurvePointer));
    m_CurveCount = count;
    m_Flags |= kOwnsCurves;
}

// Borrows the table without any reference count. The other state must not free or reallocate it
// while this one still uses it.
void AnimationState::ShareCurves(const AnimationState& other)
{
    FreeCurves();
    m_Curves = other.m_Curves;
    m_CurveCount = other.m_CurveCount;
    m_Flags &= ~kOwnsCurves;
}

void AnimationState::FreeCurves()
{
    // Only the owner releases the memory; a borrower just forgets the pointer.
    if (m_Curves != nullptr && HasFlag(kOwnsCurves))
        free_alloc_internal(m_Curves, kMemAnimation);
    m_Curves = nullptr;
    m_CurveCount = 0;
    m_Flags &= ~kOwnsCurves;
}

// Lets a state that has stopped be sampled once more at its last position. RestoreAfterFinalSample
// must follow before another call, as there is only one slot for the saved weight and a second
// swap would undo the first.
void AnimationState::PrepareFinalSample()
{
    std::swap(m_WrappedTime, m_TimeAtStop);
    m_SavedWeight = m_Weight;
    // Just above the sampling threshold of 0.0001. Alone on a property the state is normalized to
    // full weight and sets the final pose, while beside a state of weight 1 in its layer it is
    // hardly noticeable.
    m_Weight = 0.0001001f;
    // Sets the flag directly because SetEnabled would also restart the clock.
    m_Flags |= kEnabled;
}

void AnimationState::RestoreAfterFinalSample()
{
    std::swap(m_WrappedTime, m_TimeAtStop);
    m_Flags &= ~kEnabled;
    m_Weight = m_SavedWeight;
}

void AnimationState::OnClipChanged(AnimationClip* clip)
{
    if (clip != nullptr)
    {
        const std::pair<float, float> range = clip->GetRange();
        m_RangeStart = range.first;
        m_RangeEnd = range.second;
        SetFlag(kHasEvents, !clip->GetEvents().empty());
    }
    else
    {
        m_Flags &= ~kHasEvents;
        m_Clip = nullptr;
    }
    m_DirtyMask |= kDirtyBindings;
}

void AnimationState::ClipChanged(AnimationClip* clip, ListElement& users)
{
    // The list is circular and users is its head, so reaching it again ends the walk. Every node
    // must be an AnimationClipUserNode for the cast to be valid.
    for (ListElement* node = users.GetNext(); node != &users; node = node->GetNext())
        static_cast<AnimationClipUserNode*>(node)->state->OnClipChanged(clip);
    // Unlinking waits until all states have been told, since removing a node during the walk above
    // would break its path to the next. Taking the first node each time needs no saved position.
    if (clip == nullptr)
        while (users.GetNext() != &users)
            users.GetNext()->RemoveFromList();
}
