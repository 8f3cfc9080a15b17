#pragma once
// The animation playables: playable-graph nodes that evaluate into an EvaluationOutput (a
// value array with its written-mask, and as the rig needs them a root-motion MotionOutput and
// human poses). AnimationPlayable is the base, whose default evaluation lets every input
// evaluate into the same output; AnimationClipPlayable samples one clip at its own time;
// AnimationMixerPlayable sums its weighted inputs; AnimationLayerMixerPlayable blends the
// controller's layers in input order; PoseSnapshotPlayable replays one captured output.
//
// Evaluation (binding pass, Evaluate, weighted pass) runs on the owning animator's worker, one
// animator per job; the nodes hold no lock. PrepareFrame runs on the main thread only, which
// is why every animation playable answers false to CanPrepareOffMainThread. Engine-made nodes
// are made with CreateAnimationNode and freed with DestroySubtree through the same allocator;
// temporaries of an evaluation are freed in the call that made them.

#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Animation/ValueArrayOperations.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Mono/Director/Playable.h"

#include <cstdint>
#include <new>

class AnimationClip;
class Object;
class UserList;
struct AnimationSet;
struct AnimationSetClip;
struct AvatarConstant;
struct StateMachineMemory;

// What one evaluation step writes. motion exists when the rig has root motion or is humanoid,
// the poses when it is humanoid (the second one unless it was made without).
struct EvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    MotionOutput* m_Motion = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_SecondHumanPose = nullptr;
};

// The animator's binding, as the playables read it.
struct EvaluationInput
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const AvatarConstant* m_Avatar = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    int32_t m_GravityWeightIndex = -1; // among the float values; -1 when none is bound
    bool m_HasMotion = false;
    bool m_Humanoid = false;
    bool m_NoSecondPose = false;
    bool m_UseStoredCurveCounts = false; // the clip table's curve counts size the clip memories
};

// One pass: the animator's figures, then what the layer being evaluated sets.
struct EvaluationParams
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    bool m_LinearVelocityBlending = false;
    bool m_Additive = false;
    HumanPoseMask m_HumanMask;
    const ValueArray* m_DefaultValues = nullptr; // null: the input's
};

// Null when memory cannot be had (nothing is left allocated then).
EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasMotion, bool humanoid,
                                         bool noSecondPose, BlobAllocator& allocator);
// Null is ignored.
void DestroyEvaluationOutput(EvaluationOutput* output, BlobAllocator& allocator);
// Values and mask; the motion with hasMotion or humanoid; the poses present in both under the
// mask when humanoid.
void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool hasMotion,
                          bool humanoid, const HumanPoseMask& humanMask);

// The clip table entry's five binding arrays, by value kind. Each holds one entry per value of
// that kind in the animator's value table: the clip curve index of the value's first
// component (3 curves for a position or scale, 4 for a rotation), -1 when the clip does not
// animate it. An array that is null binds nothing.
enum ClipBindingKind
{
    kClipBindPosition = 0,
    kClipBindQuaternion = 1,
    kClipBindScale = 2,
    kClipBindFloat = 3,
    kClipBindInt = 4,
    kClipBindKindCount = 5
};

// Writes the sampled curves into the values through the entry's bindings: a bound value takes
// the sample and mask byte 1, an unbound one the default value and mask byte `unboundMask`.
// A curve index whose components lie past the clip output counts as unbound.
void FillValuesFromClip(const ValueArray& defaults, const AnimationSetClip& binding,
                        const ClipOutput& clipOutput, ValueArray& values, ValueArrayMask& mask,
                        uint8_t unboundMask);
// The clip's values at its start and at its stop (its value deltas) for the masked, bound
// entries; a curve past the deltas leaves the entry as it was.
void FillClipStartStopValues(const ClipMuscleConstant& clip, const AnimationSetClip& binding,
                             ValueArray& start, ValueArray& stop, const ValueArrayMask& mask);

// Re-expresses each of `count` motion xforms of a generic clip relative to the avatar's
// root-motion bone: over the avatar skeleton in its default pose, the xform is placed on the
// first node, the globals are recomputed down to the bone's parent, and the bone's local xform
// against its default global becomes the new xform. A bone that is the skeleton's root (or an
// avatar without skeleton or default pose) leaves the xforms as they are. Null entries are
// skipped; the scratch poses come from `allocator` and are freed before returning.
void ComputeRootBoneMotion(const AvatarConstant& avatar, xform* const* xforms, uint32_t count,
                           BlobAllocator& allocator);

// Bit `index` of the 66-bit mask; false from 66 on.
bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t index);

// The identity of the state a clip plays for, as script messages and events receive it.
struct AnimatorStateInfo
{
    int32_t m_NameID = 0;
    int32_t m_PathID = 0;
    int32_t m_FullPathID = 0;
    float m_NormalizedTime = 0.0f;
    float m_Length = 0.0f;
    float m_Speed = 0.0f;
    float m_SpeedMultiplier = 0.0f;
    int32_t m_TagID = 0;
    int32_t m_Loop = 0;
};

// One window of a clip's events to fire after the evaluation.
struct AnimationEventRequest
{
    AnimationClip* m_Clip = nullptr;
    float m_Time = 0.0f;         // normalized, then clip time
    float m_PreviousTime = 0.0f; // normalized, then clip time
    AnimatorStateInfo m_StateInfo;
    int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
    float m_Speed = 0.0f;
};

class AnimationPlayable;

// The state machine message bits; 128 means no message.
enum StateMachineMessageBit : uint32_t
{
    kStateMessageEnter = 1,
    kStateMessageExit = 2,
    kStateMessageUpdate = 4,
    kStateMessageMove = 8,
    kStateMessageIK = 16,
    kStateMachineMessageEnter = 32,
    kStateMachineMessageExit = 64,
    kStateMessageNone = 128
};

// Makes a node of class T in memory of the allocator; null when it has none.
// The animation classes a node belongs to (Playable::GetKinds): each class's constructors add
// its bit, so a subclass carries the bits of every class above it.
enum AnimationKind : uint8_t
{
    kAnimationKindClip = 1,
    kAnimationKindMixer = 2,
    kAnimationKindLayerMixer = 4,
    kAnimationKindPoseSnapshot = 8,
    kAnimationKindController = 16
};

// The node as a T (AnimationPlayable or one of its classes), or null: what a dynamic_cast
// answers, read from the node's family and kinds.
template <class T> T* AnimationNodeAs(Playable* node)
{
    if (node == nullptr || node == Playable::kPlayerMarker || node->GetFamily() != Playable::kFamilyAnimation)
        return nullptr;
    if ((node->GetKinds() & T::kAnimationKind) != T::kAnimationKind)
        return nullptr;
    return static_cast<T*>(node);
}

template <class T> T* CreateAnimationNode(BlobAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

class AnimationPlayable : public Playable
{
public:
    static constexpr uint8_t kAnimationKind = 0;
    AnimationPlayable();
    // A node for a script's object (null: as the engine node).
    explicit AnimationPlayable(MonoObject* managed);
    ~AnimationPlayable() override;

    bool CanPrepareOffMainThread() const override { return false; }
    void ReleaseHandle() override;
    bool SetInputConnection(Playable* source, int32_t port) override;

    // The default behaviours forward to every animation playable in an input port, in order.
    virtual void Prepare(const EvaluationInput& input);
    virtual void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                          EvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void BindingPass(const EvaluationInput& input, EvaluationOutput* output);
    // Each input receives w × its input weight.
    virtual void WeightedPass(float w, dynamic_array<AnimationEventRequest>& events);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& list);
    virtual void InstantiateBehaviours(Object* owner);
    virtual void DestroyBehaviours();
    virtual bool IsTopologyChanged() const;
    virtual void Refresh();
    virtual void RegisterUsers(dynamic_array<UserList*>& users);
    // Each answers 1 or-ed with every input's answer (1 alone without a controller below).
    virtual int32_t SetFloat(uint32_t id, float value);
    virtual int32_t GetFloat(uint32_t id, float* value);
    virtual int32_t SetInteger(uint32_t id, int32_t value);
    virtual int32_t GetInteger(uint32_t id, int32_t* value);
    virtual int32_t SetBool(uint32_t id, bool value);
    virtual int32_t GetBool(uint32_t id, bool* value);
    virtual int32_t ResetTrigger(uint32_t id);
    virtual int32_t SetTrigger(uint32_t id);
    virtual Object* GetPlayedAsset() { return nullptr; }
    virtual void SetMessageFlags(int32_t) {}
    // Every input's DestroySubtree, then DestroySelf; a node reached twice is freed once.
    virtual void DestroySubtree(BlobAllocator& allocator);
    // The destructor, then the allocator frees the memory.
    virtual void DestroySelf(BlobAllocator& allocator);

    // The animation playable in an input port, or null.
    AnimationPlayable* GetAnimationInput(int32_t port) const;
    // Asks for the nodes of the graph below this one and their ports a level at a time (as
    // far as a bound), so that a walk over a graph gone cold waits for each level's misses
    // together rather than for each node's one after another. Changes nothing.
    void PrefetchGraph() const;

    // PrefetchGraph a step at a time, for a caller with other work to do between the steps:
    // each step reads only what the one before asked for (a level's nodes, then their port
    // blocks, then their input ports) and asks for the next, so the graph's chain of misses
    // runs beside the caller's own. The graph must not change while steps remain: the walk
    // keeps the nodes it reached.
    class GraphPrefetch
    {
    public:
        explicit GraphPrefetch(const AnimationPlayable* root);
        // One step; false once the walk is over (each later call does nothing).
        bool Step();

    private:
        static constexpr size_t kMaxNodes = 256;
        enum class Stage
        {
            kNodes,
            kPortBlocks,
            kInputPorts,
            kDone
        };
        const Playable* m_Level[kMaxNodes];
        size_t m_Count = 0;
        size_t m_Total = 0;
        Stage m_Stage = Stage::kDone;
    };

    bool m_TopologyChanged = false;
    HeapBlobAllocator m_Allocator{kMemAnimation};
    bool m_Prepared = false;

private:
    // Before the outermost DestroySubtree: asks for what freeing the subtree's nodes reads
    // besides the nodes (their live-table entries and heap block headers) in one go.
    void PrefetchSubtreeTeardown() const;

    bool m_BeingDestroyed = false;
};

class AnimationClipPlayable : public AnimationPlayable
{
public:
    static constexpr uint8_t kAnimationKind = kAnimationKindClip;
    AnimationClipPlayable() { AddKinds(kAnimationKind); }
    explicit AnimationClipPlayable(MonoObject* managed) : AnimationPlayable(managed)
    {
        AddKinds(kAnimationKind);
    }
    ~AnimationClipPlayable() override;

    // Advances the time by the frame's delta × speed, once per update ID, unless paused.
    void PrepareFrame(FrameData* frameData, Playable* parent) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    void ReleaseHandle() override;
    // Binds to the first clip-table entry of this clip that has a muscle clip.
    void Prepare(const EvaluationInput& input) override;
    void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                  EvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void WeightedPass(float w, dynamic_array<AnimationEventRequest>& events) override;
    void Refresh() override;
    Object* GetPlayedAsset() override;
    void SetMessageFlags(int32_t flags) override { m_MessageFlags = flags; }

    // The length of the bound or the set clip's muscle clip, 0 without one.
    float GetClipLength() const;
    const ClipMuscleConstant* GetBoundConstant() const { return m_ClipConstant; }

    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Direction = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_WriteDefaults = true;
    int32_t m_MessageFlags = kStateMessageNone;
    StateMachineMemory* m_StateMemory = nullptr;
    AnimatorStateInfo m_StateInfo;
    AnimationClip* m_Clip = nullptr;
    float m_Speed = 1.0f;
    int32_t m_LastUpdateId = -1;

private:
    void FreeClipMemory();

    const ClipMuscleConstant* m_ClipConstant = nullptr;
    const AnimationSetClip* m_ClipEntry = nullptr;
    ClipMemory* m_ClipMemory = nullptr;
};

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    static constexpr uint8_t kAnimationKind = kAnimationKindMixer;
    AnimationMixerPlayable() { AddKinds(kAnimationKind); }
    explicit AnimationMixerPlayable(MonoObject* managed) : AnimationPlayable(managed)
    {
        AddKinds(kAnimationKind);
    }
    // Inputs of weight above 0; one of weight exactly 1 evaluates straight into the output.
    void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                  EvaluationOutput& output) override;
};

// How one layer blends: filled by the controller playable and the animator.
struct LayerRecord
{
    bool m_Motion = false;
    bool m_Additive = false;
    const ValueArrayMask* m_ValueMask = nullptr;
    const HumanPoseMask* m_HumanMask = nullptr; // null: the params' mask
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    static constexpr uint8_t kAnimationKind = kAnimationKindLayerMixer;
    AnimationLayerMixerPlayable() { AddKinds(kAnimationKind); }
    ~AnimationLayerMixerPlayable() override;

    void ReleaseHandle() override;
    bool SetInputConnection(Playable* source, int32_t port) override;
    // With cached outputs: one output per input, holding the input's default values.
    void Prepare(const EvaluationInput& input) override;
    void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                  EvaluationOutput& output) override;

    // Null for an index past the inputs.
    LayerRecord* GetLayer(int32_t index);
    const LayerRecord* GetLayer(int32_t index) const;

    dynamic_array<EvaluationOutput*> m_LayerOutputs{kMemAnimation};
    dynamic_array<LayerRecord> m_Layers{kMemAnimation};
    bool m_CacheLayerOutputs = true;

private:
    void FreeLayerOutputs();
};

class PoseSnapshotPlayable : public AnimationPlayable
{
public:
    static constexpr uint8_t kAnimationKind = kAnimationKindPoseSnapshot;
    PoseSnapshotPlayable() { AddKinds(kAnimationKind); }
    ~PoseSnapshotPlayable() override;

    void ReleaseHandle() override;
    void Prepare(const EvaluationInput& input) override;
    // With a capture requested, copies the given output into the store (once).
    void BindingPass(const EvaluationInput& input, EvaluationOutput* output) override;
    // With a capture still requested: the values that reach the snapshot (the buffer its mixer
    // evaluates into, which holds the pose shown last) become the store, every value set.
    void CaptureShown(const EvaluationInput& input, const EvaluationOutput& shown);
    // Replays the store, capturing first what reaches it when no capture was made yet.
    void Evaluate(const EvaluationInput& input, const EvaluationParams& params,
                  EvaluationOutput& output) override;

    bool m_CaptureRequested = false;
    EvaluationOutput* m_Store = nullptr;

private:
    void FreeStore();
};

// Graph helpers of the controller playable and the state machine: internal rewiring does not
// count as a change of the graph's shape.
bool ConnectAnimation(Playable* source, Playable* target, int32_t sourcePort, int32_t targetPort);
void DisconnectAnimation(Playable* node, int32_t inputPort);
// The node's Prepare, then each input's, in port order.
void PrepareGraph(AnimationPlayable* node, const EvaluationInput& input);
// Each input first, then the node's ReleaseHandle.
void ReleaseGraph(Playable* node);

// Around the root's Evaluate: the animator runs root BindingPass, BeginEvaluation, root
// Evaluate, FinishEvaluation. Finishing fills every value nobody wrote with its default and
// turns the motion's per-frame deltas into velocities.
void BeginEvaluation(const EvaluationInput& input, const EvaluationParams& params, EvaluationOutput& output);
void FinishEvaluation(const EvaluationInput& input, const EvaluationParams& params, EvaluationOutput& output);
