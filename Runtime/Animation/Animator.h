#pragma once
// Animator (class 95, a director player): animates its game object from a runtime animator
// controller and an avatar. Binding makes the avatar evaluation records (a default avatar
// constant without an avatar), the controller's generic binding to the transforms and
// properties below the game object, and the controller playable, which becomes the root of
// the animator's playable graph. Every frame the director runs the animator's two passes in
// its update phases (3 and 4, or 0 and 1 for animate physics): the prepare pass evaluates the
// graph on job workers, then on the main thread fires animation events, sends the state
// machine behaviour messages and runs the animator-move step (OnAnimatorMove, the built-in
// root motion, the root's animated values); the evaluate pass retargets humanoid rigs, runs
// their OnAnimatorIK steps and IK solves (AnimatorHumanoidPass.h) and writes the pose back.
// Culling modes 1 and 2 follow the renderers under the game object. Everything but the
// evaluation jobs runs on the main thread.

#include "Runtime/Animation/AnimatorRecorder.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Mono/Director/Playable.h"
#include "Runtime/Objects/BaseClasses/UserList.h"
#include "Runtime/Serialization/PPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AnimationClip;
class AnimationPlayable;
class Avatar;
class AnimatorControllerPlayable;
class Renderer;
class RuntimeAnimatorController;
struct AnimationEventRequest;
struct AnimatorClipInfo;
struct AnimatorControllerParameter;
struct AnimatorStateInfo;
struct AnimatorTransitionInfo;
enum AnimatorStateSlot : int32_t;
struct AnimationSetBindings;
struct EvaluationInput;
struct EvaluationOutput;
struct AnimationSetMemory;
struct HumanPose;
struct AvatarConstant;
struct GenericBindingConstant;
struct JobFence;
struct MessageData;
struct SkeletonPose;
struct SkeletonTransformBinding;
struct ControllerConstant;

namespace Zelva
{
class GameObject;
}

// The payload of the built-in root motion message (data type 100006).
// The records of the last one-clip sampling (AnimatorClipSampling.h).
struct AnimatorSamplingSet;
struct AnimatorSamplingSetDeleter
{
    void operator()(AnimatorSamplingSet* set) const;
};

struct AnimatorMovePayload
{
    Vector3f m_DeltaPosition;
    Quaternionf m_Rotation;
    float m_GravityWeight = 0.0f;
    bool m_Handled = false;
};
constexpr int32_t kAnimatorMovePayloadType = 100006;

// A target match in progress (start time below 0: none): over the matched state's normalized
// times from m_StartTime to m_StopTime the root motion is bent so that the target (the root,
// the body or a hand or foot goal) reaches m_Position and m_Rotation, by the weights.
struct AnimatorMatchTargetState
{
    float m_StartTime = -1.0f;
    float m_StopTime = 0.0f;
    int32_t m_StateHash = -1;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    int32_t m_TargetIndex = -1;
    Vector3f m_PositionWeight;
    float m_RotationWeight = 0.0f;
    bool m_CompleteNow = false;
};

struct AnimatorHumanoidState;

class Animator : public DirectorPlayer
{
    ZELVA_DECLARE_OBJECT_CLASS(Animator, "Animator", DirectorPlayer, 95, false, false)
public:
    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        kCullUpdateTransforms = 1,
        kCullCompletely = 2
    };
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2
    };
    enum PhaseFlags : uint32_t
    {
        kInAnimatorMove = 2,
        kInAnimatorIK = 4
    };
    enum RecorderMode : int32_t
    {
        kRecorderOffline = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2
    };

    Animator(MemLabelId label, ObjectCreationMode mode);
    ~Animator() override;

    // Message handlers, the stored field renamings of the controller and avatar records, and
    // what other modules reach of animators (skeleton access, the skin pose); the clean-up
    // removes the latter.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(Zelva::DeactivateOperation operation) override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void CollectPhaseCallbacks(std::vector<PhaseCallbackRequest>& list) override;
    void OnGraphTopologyChanged(FrameData* frameData, Playable* root, int32_t port) override;
    int32_t GetTimeUpdateMode() const override;
    void ConfigureUpdatePhase() override;

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Stored settings.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    // The stored reference alone (no binding): for data being written.
    void SetRuntimeAnimatorControllerReference(PPtr<RuntimeAnimatorController> controller) { m_Controller = controller; }
    Avatar* GetAvatar() const;
    // The stored reference alone (no binding): for data being written.
    void SetAvatarReference(PPtr<Avatar> avatar) { m_Avatar = avatar; }
    void SetAvatar(Avatar* avatar);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetLinearVelocityBlending(bool blend) { m_LinearVelocityBlending = blend; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool allow) { m_AllowConstantClipSamplingOptimization = allow; }
    float GetSpeed() const { return m_Speed; }
    // Offline a speed that is not above 0 is stored as 0; recording, a negative speed rewinds.
    void SetSpeed(float speed);
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool log) { m_LogWarnings = log; }

    // Binding.
    void Rebind();
    void ClearObject();
    // Binds when unbound; answers initialised and bound.
    bool Prepare();
    bool IsInitialized() const { return m_Initialized; }
    bool IsBound() const { return m_Binding != nullptr; }
    bool IsVisible() const { return m_Visible; }
    bool IsHuman() const;
    void SetVisible(bool visible);
    uint32_t GetPhaseFlags() const { return m_PhaseFlags; }
    // The avatar constant evaluated with (the default one without an avatar; null unbound).
    const AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    // Where the avatar's skeleton is rooted (null unbound).
    Transform* GetAvatarRoot() const { return m_AvatarRoot; }
    // The last job that works on the evaluated pose; waited on before the next prepare pass.
    JobFence& GetJobFence() { return *m_JobFence; }
    // The global skeleton pose from the last evaluated values (one xform per avatar skeleton
    // node, relative to the animator's root); false without a bound skeleton. Reads only.
    bool ComputeGlobalSkeletonPose(dynamic_array<xform>& pose) const;

    // The controller playables of the graph, depth first (refilled on demand).
    const dynamic_array<AnimationPlayable*>& GetControllerPlayables();
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    Playable* GetRootPlayable() const { return m_RootPlayable; }
    const dynamic_array<int32_t>* GetBehaviourInstanceList() const;
    const GenericBindingConstant* GetGenericBinding() const { return m_Binding; }
    const EvaluationOutput* GetEvaluationOutput() const { return m_Output; }

    // Root motion of the last prepared frame.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    // The built-in move; only inside the animator-move step.
    void ApplyBuiltinRootMotion();

    // Target matching (humanoids): refused while a match runs, unbound, or on a layer 0 in
    // transition; index 0 root, 1 body, 2-5 the goals.
    void MatchTarget(const Vector3f& matchPosition, const Quaternionf& matchRotation, int32_t targetIndex,
                     const Vector3f& positionWeight, float rotationWeight, float startNormalizedTime,
                     float targetNormalizedTime);
    // Complete: the next frame finishes the match at full weight; else it ends now.
    void InterruptMatchTarget(bool completeMatch);
    bool IsMatchingTarget() const { return m_Match.m_StartTime >= 0.0f; }
    const AnimatorMatchTargetState& GetMatchTargetState() const { return m_Match; }
    void SetTarget(int32_t targetIndex, float targetNormalizedTime);
    // Of the last prepared frame (humanoids): the target and the feet pivot in world space.
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const;
    Vector3f GetPivotPosition() const { return m_PivotPosition; }

    // Humanoid IK goals (0-3: left foot, right foot, left hand, right hand), hints and look-at,
    // in world space. They act only inside OnAnimatorIK (phase flag 4) on an initialised
    // humanoid; other indices are ignored and reads give the defaults. The weights are cleared
    // after each solve.
    void SetIKPosition(int32_t goal, const Vector3f& position);
    Vector3f GetIKPosition(int32_t goal) const;
    void SetIKRotation(int32_t goal, const Quaternionf& rotation);
    Quaternionf GetIKRotation(int32_t goal) const;
    void SetIKPositionWeight(int32_t goal, float weight);
    float GetIKPositionWeight(int32_t goal) const;
    void SetIKRotationWeight(int32_t goal, float weight);
    float GetIKRotationWeight(int32_t goal) const;
    void SetIKHintPosition(int32_t hint, const Vector3f& position);
    Vector3f GetIKHintPosition(int32_t hint) const;
    void SetIKHintPositionWeight(int32_t hint, float weight);
    float GetIKHintPositionWeight(int32_t hint) const;
    void SetLookAtPosition(const Vector3f& position);
    Vector3f GetLookAtPosition() const;
    // The lanes as the solver reads them: clamp, body, head, eyes.
    void SetLookAtWeight(float bodyWeight, float headWeight, float eyesWeight, float clampWeight);
    void GetLookAtWeight(float& bodyWeight, float& headWeight, float& eyesWeight, float& clampWeight) const;
    // The local rotation of a human bone (0-53) in the solved skeleton pose.
    void SetBoneLocalRotation(int32_t humanBone, const Quaternionf& rotation);
    Quaternionf GetBoneLocalRotation(int32_t humanBone) const;
    // Humanoid settings, kept while bound (lost at a rebind).
    void SetFeetPivotActive(float value);
    float GetFeetPivotActive() const;
    void SetStabilizeFeet(bool value);
    bool GetStabilizeFeet() const;
    void SetLayersAffectMassCenter(bool value);
    bool GetLayersAffectMassCenter() const;
    // Recorder (AnimatorRecorder.cpp). Recording starts only on an initialised animator and
    // not during a playback; a playback does not start while recording. The playback time is
    // -1 outside a playback and is set only during one; the start and stop times are -1
    // before the first recorded frame.
    void StartRecording(int32_t frameCount);
    void StopRecording();
    void StartPlayback();
    void StopPlayback();
    float GetPlaybackTime() const;
    void SetPlaybackTime(float time);
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    RecorderMode GetRecorderMode() const { return m_RecorderMode; }
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    float GetPendingPlaybackDelta() const { return m_PendingPlaybackDelta; }

    // The script call Animator.Update: both passes at once with this delta.
    void UpdateAnimator(float deltaTime);

    // The two passes over the entries of one phase.
    static void PrepareAnimatorsPass(const PlayerOutputEntry* entries, size_t count);
    static void EvaluateAnimatorsPass(const PlayerOutputEntry* entries, size_t count);
    static void UpdateAnimators(const PlayerOutputEntry* entries, size_t count, bool prepare, bool evaluate,
                                bool force);

    // Script-facing operations (AnimatorScriptOperations.cpp). Parameter calls answer the
    // result bits of AnimatorParameterResult: float, bool and integer writes (and the damped
    // float) go to every controller playable of the graph, OR-ing their codes; reads, triggers
    // and the curve test to the first; 64 without any. Layer and state queries ask the first
    // controller playable and answer their empty values without one. Main thread.
    int32_t SetFloat(uint32_t id, float value);
    // With a damp time above 0 the value moves from the current one towards `value`.
    int32_t SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime);
    int32_t SetBool(uint32_t id, bool value);
    int32_t SetInteger(uint32_t id, int32_t value);
    // The value is set to 0 (false) before reading.
    int32_t GetFloat(uint32_t id, float& value);
    int32_t GetBool(uint32_t id, bool& value);
    int32_t GetInteger(uint32_t id, int32_t& value);
    int32_t SetTrigger(uint32_t id);
    int32_t ResetTrigger(uint32_t id);
    int32_t IsParameterControlledByCurve(uint32_t id);
    std::vector<AnimatorControllerParameter> GetParameters();
    int32_t GetLayerCount();
    std::string GetLayerName(int32_t layer);
    int32_t GetLayerIndex(const std::string& name);
    // -1 without a controller playable.
    float GetLayerWeight(int32_t layer);
    void SetLayerWeight(int32_t layer, float weight);
    bool IsInTransition(int32_t layer);
    // False (the record untouched) without a controller playable.
    bool GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which, AnimatorStateInfo& info);
    bool GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info);
    // (The record is only declared here: its alignment, that of its 32-bit fields, is spelled out.)
    bool GetAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo, alignof(int32_t)>& clips);
    bool HasState(int32_t layer, int32_t stateID);
    // Play and cross-fade, on every controller playable, only with a controller; a fixed time
    // is in seconds, else normalized.
    void GotoState(int32_t layer, int32_t stateID, float time, float transitionDuration, bool fixedTime);
    // "" without a controller.
    std::string ResolveHash(int32_t hash);
    // Behaviours of the controller playables collected afresh, in their order.
    Object* GetBehaviour(MonoClass* scriptClass);
    dynamic_array<int32_t> GetBehaviours(MonoClass* scriptClass);

    // Root motion of the last prepared frame and the avatar evaluation's root (0 and identity
    // when not initialised; setters ignored then).
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    // 0 when not initialised or without a motion output.
    float GetGravityWeight() const;
    bool IsRootPositionOrRotationControlledByCurves() const;
    // The humanoid body in the pose OnAnimatorIK edits (0 and the identity, or the caller's
    // rotation left with false, unless initialised and humanoid; setters ignored then) and the
    // feet pivot's weight (0 then).
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    bool GetBodyRotation(Quaternionf& rotation) const;
    void SetBodyRotation(const Quaternionf& rotation);
    float GetPivotWeight() const;
    // What SetTarget stored (-1 and 1 until then).
    int32_t GetTargetIndex() const { return m_TargetIndex; }
    float GetTargetNormalizedTime() const { return m_TargetTime; }

    // Bones and avatar queries.
    bool IsBoneTransform(Transform* transform);
    // Null unless initialised with a human avatar that maps the bone.
    Transform* GetBoneTransform(int32_t humanBone);
    bool IsOptimizable() const;
    bool HasRootMotion() const;
    float GetHumanScale() const;
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;

    // The summed curve statistics of the clips, three lines ("Not initialized" unbound).
    std::string GetStats();

    // Without a transform hierarchy (AnimatorOptimizedWriteBack.cpp). The global skeleton pose
    // (world space, one xform per avatar skeleton node): the one the evaluate pass prepared
    // this frame, else a temporary made now from the default pose placed at the root, which is
    // handed back in `temporary` too and freed with FreeTemporarySkeletonPose (same thread);
    // null when the animator keeps no skeleton pose (a transform hierarchy, or no skeleton).
    const SkeletonPose* GetGlobalSkeletonPose(SkeletonPose*& temporary) const;
    static void FreeTemporarySkeletonPose(SkeletonPose* temporary);
    bool IsGlobalPoseReady() const { return m_GlobalPoseReady; }
    // The exposed transforms the pose is written to (null with a transform hierarchy).
    const SkeletonTransformBinding* GetExposedTransforms() const { return m_ExposedBinding; }
    // Instance IDs of the renderers whose material properties the binding animates.
    const dynamic_array<int32_t>& GetPropertyBlockRenderers() const { return m_PropertyBlockRenderers; }
    // Kept from one sampling to the next, freed with the animator.
    std::unique_ptr<AnimatorSamplingSet, AnimatorSamplingSetDeleter>& GetSamplingSet() { return m_SamplingSet; }

    // Message handlers.
    void OnTransformChanged(int32_t mask);
    void OnAddComponent(Object* component);

private:
    // Binds when needed; the first controller playable of the graph, or null.
    AnimatorControllerPlayable* FirstControllerPlayable();
    // `write` on every controller playable, the OR of its codes; 64 without any.
    template <class Write> int32_t WriteEachControllerPlayable(Write write);
    friend struct AnimatorHumanoidPass;
    friend struct AnimatorHumanoidJobs;
    // The pose OnAnimatorIK's setters edit: null outside the IK step or for other rigs.
    HumanPose* IKPose() const;
    void RebindCore();
    void BindController();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void DestroyEvaluation();
    void RegisterCullingRenderers();
    void UnregisterCullingRenderers();
    void RecomputeVisibility();
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    void WriteSpeedToController();
    void EvaluateGraph(float deltaTime);
    void FireAnimationEvents();
    bool SendBehaviourMessages(uint32_t mask);
    void AnimatorMoveStep();
    void IKStep(int32_t layer);
    void WriteBack();
    void DropOwnController();
    Transform* OwnTransform() const;
    // Recorder steps of the passes (AnimatorRecorder.cpp).
    bool IsPlayingBackRecording() const;
    void SetControllerInPlayback(bool inPlayback);
    void FlattenRecorderState();
    void RestoreRecordedFrame(float time);
    bool RecordedMemoryFits(const AnimatorRecordedFrame& frame) const;
    void PrepareRecorderDelta(float effectiveDelta);
    void PlaybackMoveStep();
    void RecordRecorderFrame(float effectiveDelta);
    // Without a transform hierarchy (AnimatorOptimizedWriteBack.cpp).
    GenericBindingConstant* BindWithoutTransformHierarchy(Transform& root, const ControllerConstant* controller);
    void FreeWithoutTransformHierarchy();
    void PrepareWriteBackWithoutHierarchy();
    void WriteBackWithoutHierarchy();
    bool CopyPreparedGlobalPose(dynamic_array<xform>& pose) const;
    static void PrepareWriteBacksWithoutHierarchy(const dynamic_array<Animator*>& list);
    void CollectPropertyBlockRenderers();
    void ClearPropertyBlocks();
    void RestoreBoundPose();

    // Stored.
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kUpdateNormal;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;

    // Run-time.
    bool m_Visible = false;
    uint32_t m_PhaseFlags = 0;
    HeapBlobAllocator m_Allocator{kMemAnimation};
    AvatarConstant* m_OwnedAvatarConstant = nullptr;
    const AvatarConstant* m_AvatarConstant = nullptr;
    bool m_Initialized = false;
    bool m_NeedsUpdate = false;
    Vector3f m_RootPosition;
    Quaternionf m_RootRotation;
    Vector3f m_RootScale{1.0f, 1.0f, 1.0f};
    Transform* m_AvatarRoot = nullptr;
    GenericBindingConstant* m_Binding = nullptr;
    AnimationSetBindings* m_SetBindings = nullptr;
    bool m_OwnsSetBindings = false;
    AnimationSetMemory* m_SetMemory = nullptr;
    EvaluationOutput* m_Output = nullptr;
    std::unique_ptr<EvaluationInput> m_EvaluationInput;
    float m_DeltaTime = 0.0f;
    Vector3f m_DeltaPosition;
    Quaternionf m_DeltaRotation;
    Vector3f m_Velocity;
    Vector3f m_AngularVelocity;
    float m_Speed = 1.0f;
    AnimatorRecorder m_Recorder{kMemAnimation};
    RecorderMode m_RecorderMode = kRecorderOffline;
    float m_PendingPlaybackDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    bool m_LogWarnings = true;
    bool m_FireEvents = true;
    dynamic_array<Renderer*> m_CullingRenderers{kMemDynamicArray};
    UserListNode m_AvatarUser;
    UserList m_Users;
    struct EventList;
    std::unique_ptr<EventList> m_Events;
    dynamic_array<AnimationPlayable*> m_ControllerPlayables{kMemTempJobAlloc};
    dynamic_array<AnimationClip*> m_Clips{kMemDynamicArray};
    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    Playable* m_RootPlayable = nullptr;
    std::unique_ptr<JobFence> m_JobFence;
    std::unique_ptr<AnimatorHumanoidState> m_Humanoid;
    AnimatorMatchTargetState m_Match;
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_PivotPosition;
    // Without a transform hierarchy: the exposed transforms, the local and global skeleton
    // poses of the write-back preparation, and its two flags.
    SkeletonTransformBinding* m_ExposedBinding = nullptr;
    SkeletonPose* m_LocalSkeletonPose = nullptr;
    SkeletonPose* m_GlobalSkeletonPose = nullptr;
    bool m_GlobalPoseReady = false;
    bool m_PoseDirty = false;
    dynamic_array<int32_t> m_PropertyBlockRenderers{kMemDynamicArray};
    std::unique_ptr<AnimatorSamplingSet, AnimatorSamplingSetDeleter> m_SamplingSet;
};

// Registers Animator (with the director player base when missing) and its class hooks.
void RegisterAnimatorClass();
