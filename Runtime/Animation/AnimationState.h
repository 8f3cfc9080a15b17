#pragma once
// The playback state of one legacy clip inside an Animation component: its time and how that
// time wraps, its speed, its weight and the fade that moves it, its layer and blend mode, the
// transforms it may drive, and the next clip event to fire. The component creates, owns and
// destroys its states and advances each enabled state once per update; the sampling reads the
// wrapped time, weight, layer, blend mode and the curve array. Event handlers run inside
// UpdateAnimationState and may call any operation of the state or its component: the state
// re-reads its flags after every event. Main thread only.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/BaseClasses/ScriptingRuntimeFunctions.h"

#include <cstdint>
#include <map>
#include <string>

class Animation;
class Transform;

class AnimationState
{
public:
    enum Flags : uint32_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kAutoDestroy = 0x8,
        kOwnsCurves = 0x10,
        kFadeOutStarted = 0x20,
        kMarkedForDestruction = 0x40,
        kHasEvents = 0x80,
        kQueuedClone = 0x100,
        kLookUpEvent = 0x200,
        kNoEventAhead = 0x400,
        kParkedAtEvent = 0x600
    };
    enum WrapMode
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8
    };
    enum DirtyBits : uint32_t
    {
        kDirtyBindings = 1,
        kDirtySort = 2
    };
    // A bound curve's entry: the clip's rotation, position, scale or float curve, by kind.
    typedef const void* CurvePointer;

    AnimationState();
    ~AnimationState();
    // The script wrapper's slot: a strong handle to the managed AnimationState, whose native
    // field holds the slot's address. The slot is the state's first member, so that address is
    // the state's own.
    ScriptingGCHandle* GetWrapperSlot() { return &m_WrapperHandle; }
    static AnimationState* FromWrapperSlot(void* slot) { return static_cast<AnimationState*>(slot); }
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, double globalTime, int wrapMode, bool isClone);
    void Cleanup();

    bool GetEnabled() const { return (m_Flags & kEnabled) != 0; }
    // Enabling a disabled state restarts its time base from the time manager's current time.
    void SetEnabled(bool enabled);
    // Time = value, wrapped time follows; the next event is looked up again.
    void SetTime(float time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    // Both speed words at once, leaving the play-direction bookkeeping of SetSpeed alone.
    void SetSpeedDirect(float speed) { m_Speed = m_EffectiveSpeed = speed; }
    float GetEffectiveSpeed() const { return m_EffectiveSpeed; }
    // The synchronised speed of a layer (the user speed stays).
    void SetEffectiveSpeed(float speed) { m_EffectiveSpeed = speed; }
    float GetStopTime() const { return m_StopTime; }

    float GetWeight() const { return m_Weight; }
    // Stores the weight; no fade starts or stops.
    void SetWeight(float weight) { m_Weight = weight; }
    float GetTargetWeight() const { return m_TargetWeight; }
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetWeightTarget(float target, float length, bool stopWhenFaded);
    void SetWeightImmediate(float weight, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }

    void Stop();
    // Advances, wraps, fires the events and fades; true when the state stopped in this call.
    bool UpdateAnimationState(double now, Animation& component);

    int GetLayer() const { return m_Layer; }
    // The script API's setter: re-sorts the states at the next sample.
    void SetLayer(int layer);
    int GetBlendMode() const { return m_BlendMode; }
    void SetBlendMode(int mode) { m_BlendMode = mode; }

    void AddMixingTransform(Transform& transform, bool recursive);
    void RemoveMixingTransform(Transform& transform);
    bool ShouldMixTransform(Transform& transform) const;

    void AllocateCurves(size_t count);
    void ShareCurves(const AnimationState& other);
    void FreeCurves();
    CurvePointer* GetCurves() const { return m_Curves; }
    size_t GetCurveCount() const { return m_CurveCount; }

    void PrepareFinalSample();
    void RestoreAfterFinalSample();

    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    float GetRangeStart() const { return m_RangeStart; }
    float GetLength() const { return m_RangeEnd; }
    int GetEventIndex() const { return m_EventIndex; }

    uint32_t GetFlags() const { return m_Flags; }
    bool HasFlag(uint32_t flag) const { return (m_Flags & flag) == flag; }
    void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
    bool IsClone() const { return HasFlag(kQueuedClone); }
    uint32_t GetDirtyMask() const { return m_DirtyMask; }
    void SetDirtyMask(uint32_t mask) { m_DirtyMask = mask; }

    // The clip-changed callback the module installs on the clips: re-reads the range of every
    // state of the list, or forgets the clip that goes away.
    static void ClipChanged(AnimationClip* clip, ListElement& users);

    // The wrap of a time into [start, end] by a wrap mode.
    static float WrapTime(float time, float start, float end, int mode);

private:
    // Fires the events up to the target in the direction; false when a handler interrupted.
    bool FireEvents(float target, bool forward, double cycleBase, Animation& component);
    bool UpdateFading(float dt);
    void UpdateStopTime();
    void OnClipChanged(AnimationClip* clip);

    ScriptingGCHandle m_WrapperHandle = 0; // first: see GetWrapperSlot
    CurvePointer* m_Curves = nullptr;
    size_t m_CurveCount = 0;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int32_t m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EffectiveSpeed = 1.0f;
    float m_StopTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    uint32_t m_Flags = 0;
    int32_t m_EventIndex = -1;
    uint32_t m_DirtyMask = 0;
    int32_t m_WrapMode = 0;
    int32_t m_BlendMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_TimeAtStop = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_RangeStart = 0.0f;
    float m_RangeEnd = 0.0f;
    AnimationClip* m_Clip = nullptr;
    AnimationClipUserNode m_ClipUser;
    std::string m_Name;
    std::string m_ParentName;
    std::map<int32_t, bool> m_MixingTransforms;
    // Counts every write of the time from outside the advance (SetTime, Stop, a pinned event),
    // so the advance can tell whether a handler moved the time.
    uint32_t m_TimeWrites = 0;
};
