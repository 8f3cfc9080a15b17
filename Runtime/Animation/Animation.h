#pragma once
// Animation (class 111): the legacy animation player. It holds a list of legacy clips, keeps
// one AnimationState per clip (built lazily by the first operation that needs them), and by
// name plays, cross-fades, blends, queues, stops and rewinds them. Once per frame (or once
// per fixed step when it animates physics) the module's update lists call UpdateAnimation,
// which advances the enabled states, starts queued cross-fades and samples: the curves of all
// contributing states are blended per bound property (layer priority, weight normalisation,
// additive states) and written into the hierarchy below the game object. The properties are
// bound by name once per clip set and cached until the clip set, a state's mixing transforms
// or a bound object changes. With culling type 1 the component leaves the update lists while
// no renderer of its hierarchy is visible. Main thread only; event handlers may change the
// component while it updates (the state loop re-reads the list on every step).

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Foundation/Containers/ListElement.h"
#include "Runtime/Objects/BaseClasses/Behaviour.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <string>
#include <vector>

class AnimationClip;
class Renderer;

// The time manager's current time (0 without a time manager): the time base of the states.
double GetLegacyAnimationTime();
// The module's frame list or fixed-step list (null while the class is not initialised).
ListElement* GetAnimationUpdateList(bool animatePhysics);
// The function of the player-loop slots kPlayerLoopAnimationUnused and
// kPlayerLoopAnimationUpdate: updates the components of the fixed-step list inside a fixed
// step, else those of the frame list, with the time manager's current time.
void UpdateAnimationLists();

class Animation;

// An Animation's link into one of the module's two update lists.
struct AnimationListNode : public ListElement
{
    Animation* owner = nullptr;
};

// A waiting cross-fade of the queue.
struct QueuedAnimation
{
    int32_t playMode = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

class Animation : public Behaviour
{
    ZELVA_DECLARE_OBJECT_CLASS(Animation, "Animation", Behaviour, 111, false, false)
public:
    enum PlayMode
    {
        kStopSameLayer = 0,
        kPlayQueuedDeprecated = 1,
        kStopAll = 4
    };
    enum QueueMode
    {
        kCompleteOthers = 0,
        kPlayNow = 2
    };
    enum CullingType
    {
        kCullingAlwaysAnimate = 0,
        kCullingBasedOnRenderers = 1
    };
    enum DirtyFlags : uint32_t
    {
        kRebuildBindings = 1,
        kResortStates = 2
    };
    static constexpr int kMaxActiveStates = 32;
    typedef std::vector<AnimationState*> States;
    typedef std::vector<PPtr<AnimationClip>> Clips;

    Animation(MemLabelId label, ObjectCreationMode mode);
    ~Animation() override;

    // The class hooks of the module: the clip-changed callback, the update lists, the
    // network provider and the stored field renamings (see LegacyAnimation.h).
    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Clips and states.
    void AddClip(AnimationClip& clip, const std::string& newName, int firstFrame, int lastFrame,
                 bool addLoopFrame);
    void AddClip(AnimationClip& clip, const std::string& newName)
    {
        AddClip(clip, newName, kWholeClipFirstFrame, kWholeClipLastFrame, false);
    }
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const std::string& name);
    AnimationState* GetState(const std::string& name);
    int GetStateCount();
    AnimationState* GetStateAt(int index);
    void BuildAnimationStates();
    void SyncLayer(int layer);
    const Clips& GetClips() const { return m_Clips; }
    void SetClips(const Clips& clips);

    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    AnimationClip* GetClip() const;
    void SetClip(AnimationClip* clip);
    // The default clip by instance ID, whether or not that object still exists.
    void SetClipInstanceID(int32_t instanceID) { m_Animation.SetInstanceID(instanceID); }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    bool IsVisible() const { return m_Visible; }

    // Playback.
    bool Play(const std::string& name, int playMode);
    bool Play(int playMode) { return PlayDefaultAnimation(playMode); }
    void CrossFade(const std::string& name, float fadeLength, int playMode);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueued(const std::string& name, float fadeLength, int queueMode, int playMode);
    AnimationState* PlayQueued(const std::string& name, int queueMode, int playMode)
    {
        return CrossFadeQueued(name, 0.0f, queueMode, playMode);
    }
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    void Sample();
    bool IsPlaying(const std::string& name);
    bool IsPlaying();
    bool PlayDefaultAnimation(int playMode);
    // Advances the states (their events fire), runs the queue and samples. A destruction that
    // an event handler asks for is carried out once the update is done.
    void UpdateAnimation(double time);
    // While the states advance (an event handler of this component's own update asks), the
    // destruction waits for the end of the update.
    bool DeferImmediateDestruction() override;
    void CrossFadeState(AnimationState& state, float fadeLength, int playMode, bool clearQueue);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    size_t GetQueueSize() const { return m_Queue.size(); }

    // Sampling (the blending of the states into the bound properties).
    void SampleInternal();
    void RebuildStateBindings();
    void ValidateBoundCurves();
    void BlendAdditive();
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    const std::vector<Transform*>& GetAffectedTransforms() const { return m_AffectedTransforms; }

    // The component's link in the module's update lists.
    AnimationListNode& GetListNode() { return m_ListNode; }

    static constexpr int kWholeClipFirstFrame = -2147483647 - 1;
    static constexpr int kWholeClipLastFrame = 2147483647;

private:
    // The update itself; UpdateAnimation adds the destruction asked for during it.
    void AdvanceAndSample(double time);
    AnimationState* FindState(const std::string& name);
    bool HasState(const AnimationState& state) const;
    AnimationState* CloneAnimationStateForQueue(AnimationState& source);
    // Destroys the state at the index, dropping its queue entries; the next state takes the
    // index.
    void DestroyStateAt(size_t index);
    void DestroyAllStates();
    void AppendState(const std::string& name, AnimationClip& clip, double time);
    bool CheckLegacy(AnimationClip& clip);
    void ClearRendererList();
    void CollectRenderers();
    void CollectRenderersBelow(Transform& transform);
    void RecomputeVisibility();
    void AddToManagerAndUpdateIfNew();
    void SortStates();
    void ComputeStateMasks();
    void BlendFast();
    void BlendSlow();
    void BlendBoundCurve(size_t index, AnimationState* const* states, const float* weights, size_t count,
                         bool requireWeight, Object*& lastNotified);
    static void RendererEvent(void* userData, Object* sender, int eventCode);

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int32_t m_CullingType = kCullingAlwaysAnimate;
    std::vector<Transform*> m_AffectedTransforms;
    int32_t m_TransformChangeMask = 0;
    std::vector<Renderer*> m_Renderers;
    dynamic_array<LegacyBoundCurve> m_BoundCurves;
    States m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int m_ActiveStateCount = 0;
    uint32_t m_DirtyFlags = 0;
    AnimationListNode m_ListNode;
    std::vector<int32_t> m_SyncedLayers;
    PPtr<AnimationClip> m_Animation;
    Clips m_Clips;
    std::vector<QueuedAnimation> m_Queue;
    // Non-zero while the states advance: event handlers may run, so states are only marked
    // for destruction then and the update destroys them.
    int m_UpdateDepth = 0;
    // An immediate destruction asked for during the update, carried out at its end.
    bool m_DestroyAfterUpdate = false;
};
