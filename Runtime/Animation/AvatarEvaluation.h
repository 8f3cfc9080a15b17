#pragma once
// The per-animator records kept beside an avatar constant and the avatar steps of an
// evaluation: the avatar input (per-frame settings), memory (carried between frames), output
// (human skeleton poses and the motion transform) and workspace (scratch poses, the motion
// state, the human poses being evaluated); the copies between sampled values, value arrays
// and skeleton poses; writing the human result back into the avatar pose; and the goal, foot
// and body pivot steps at the end of an evaluation. Every step on an avatar without a human
// (or with an empty human skeleton) does nothing. Records are made and freed through the
// animator's allocator; one evaluation uses them at a time.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ControllerMemory.h"
#include "Runtime/Animation/RootMotion.h"
#include "Runtime/Serialization/Files/BlobWrite.h"

#include <cstdint>

struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot{0.0f, 0.0f, 0.0f, 0.0f};
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;

    static const char* GetTypeString() { return "AvatarMemory"; }
    void Transfer(BlobWrite& transfer);
};

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1; // read by the runtime
    float m_TargetTime = 1.0f;  // read by the runtime
    float m_FeetPivotScale = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_Forward = false;   // read by the runtime
    bool m_LayerFlag = false; // read by the runtime
    bool m_ApplyFootSteps = false;
};

struct alignas(16) AvatarOutput
{
    SkeletonPose* m_HumanLocalPose = nullptr;
    SkeletonPose* m_HumanGlobalPose = nullptr;
    SkeletonPose* m_HumanWorkPose = nullptr;
    xform m_MotionX;
    bool m_ComputeHints = false;
    bool m_RunHumanEnd = false;
    bool m_Reserved0 = false;
    bool m_Reserved1 = false;
};

struct AvatarWorkspace
{
    void* m_RuntimeBlocks[2] = {nullptr, nullptr}; // the runtime's, freed with the workspace
    SkeletonPose* m_AvatarPose = nullptr;
    MotionOutput* m_MotionState = nullptr;
    HumanPose* m_HumanPoseA = nullptr;
    HumanPose* m_HumanPoseB = nullptr;
};

// The scratch of one controller layer's evaluation: the controller's memory and workspace,
// the motion state and up to two human poses.
struct LayerEvaluationWorkspace
{
    ControllerMemory* m_Memory = nullptr;
    ControllerWorkspace* m_Workspace = nullptr;
    MotionOutput* m_MotionState = nullptr;
    HumanPose* m_HumanPoseA = nullptr;
    HumanPose* m_HumanPoseB = nullptr;
};

// Releases the pose's array and the pose; null is ignored.
void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator);

AvatarInput* CreateAvatarInput(BlobAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator);
AvatarMemory* CreateAvatarMemory(BlobAllocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, BlobAllocator& allocator);
// The three human poses only when the constant has a human with nodes and an avatar skeleton.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, BlobAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, bool skipAvatarPose,
                                       bool forceMotionState, BlobAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator);
LayerEvaluationWorkspace* CreateLayerEvaluationWorkspace(const ControllerConstant& controller,
                                                         bool needMotion, bool needHuman,
                                                         bool singleHumanPose, BlobAllocator& allocator);
void DestroyLayerEvaluationWorkspace(LayerEvaluationWorkspace* workspace, BlobAllocator& allocator);
// The memory's layer weights and values, the motion state (with the human part when
// copyHuman) and, with copyHuman, the first human pose and the second where the destination has one.
void CopyLayerEvaluationWorkspace(const LayerEvaluationWorkspace& source,
                                  LayerEvaluationWorkspace& destination, bool copyMotion, bool copyHuman);

// The empty avatar constant of an animator without an avatar: no parts, no root-motion node.
AvatarConstant* CreateEmptyAvatarConstant(BlobAllocator& allocator);
void DestroyEmptyAvatarConstant(AvatarConstant* constant, BlobAllocator& allocator);

// Per value slot of `output`, a sample index or -1 in `table` (positions, rotations, scales,
// floats, ints, in that order, each as long as that section). -1 takes the default value and
// the mask byte `defaultMask`; otherwise positions take three samples (w 0), rotations four,
// scales three (w 1), floats one, ints the entry of `intTable` at the rounded sample times
// `intStride`, and the mask byte becomes 1.
void ValueArrayFromSamples(const int32_t* table, const float* samples, uint32_t sampleCount,
                           const ValueArray& defaults, const int32_t* intTable, uint32_t intTableCount,
                           int32_t intStride, uint8_t defaultMask, ValueArray& output, ValueArrayMask& mask);

// The runtime's clip evaluation cache keeps, per curve, a pair of values (as a dense clip keeps
// the frames either side of the time). For each position, rotation and scale slot of `first`
// that `mask` marks, with the slot's curve index in `table` (the layout of ValueArrayFromSamples),
// the pairs' first values fill the slot of `first` and their second values that of `second`
// (positions and scales three curves with w 0 and 1, rotations four). Slots that are unmasked,
// unbound or whose curves lie outside the cache are left as they are.
void ValueArraysFromValuePairs(const int32_t* table, const float (*pairs)[2], uint32_t pairCount,
                               const ValueArrayMask& mask, ValueArray& first, ValueArray& second);

// Each avatar node (from 1 when skipRoot) that `filter` marks -1 (all without a filter) takes its
// translation, rotation and scale from the values through its ordinals, or from the default
// pose where an ordinal is -1.
struct NodeBindingOrdinals;
void PoseFromValueArrays(const ValueArray& values, const SkeletonPose& defaultPose,
                         const NodeBindingOrdinals* nodes, uint32_t nodeCount, const int32_t* filter,
                         bool skipRoot, SkeletonPose& pose);
// The same for the chain from `node` up to (and not including) `stop`, root side first.
void PoseChainFromValueArrays(const ValueArray& values, const SkeletonPose& defaultPose,
                              const Skeleton& skeleton, const NodeBindingOrdinals* nodes, int32_t node,
                              int32_t stop, SkeletonPose& pose);
void ValueArraysFromPose(const SkeletonPose& pose, const NodeBindingOrdinals* nodes, uint32_t nodeCount,
                         bool skipRoot, ValueArray& values);
void ValueArraysFromPoseChain(const SkeletonPose& pose, const Skeleton& skeleton,
                              const NodeBindingOrdinals* nodes, int32_t node, int32_t stop,
                              ValueArray& values);

// The human result written into the workspace's avatar pose; `avatarX` is the avatar's
// current transform.
void AvatarPoseFromHumanPose(const AvatarConstant& constant, const xform& avatarX, AvatarOutput& output,
                             AvatarWorkspace& workspace);
// Goals and inverse kinematics at the end of an evaluation.
void EndHumanEvaluation(const AvatarConstant& constant, bool computeHints, AvatarMemory& memory,
                        AvatarWorkspace& workspace, AvatarOutput& output);
void EvaluateHumanWithFeet(const AvatarConstant& constant, const AvatarInput& input, bool useSharedPose,
                           const xform& avatarX, AvatarMemory& memory, AvatarWorkspace& workspace,
                           AvatarOutput& output);
// Goal 0 and m_LeftFootX for the left foot, goal 1 and m_RightFootX for the right.
void FootStep(const AvatarConstant& constant, const AvatarInput& input, bool left, AvatarMemory& memory,
              AvatarWorkspace& workspace, const AvatarOutput& output);
void BodyPivotStep(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                   AvatarWorkspace& workspace, AvatarOutput& output);
// `transform` moved by the motion state's motion (translation scaled by the human's m_Scale).
void ApplyMotion(const AvatarConstant& constant, const AvatarWorkspace& workspace, xform& transform);

// The motion transform of a motion state: velocity times the span, the angular velocity's
// rotation over the span, scale 1; storing a translation sets the velocity (0 for a span of 0).
xform MotionStateX(const MotionOutput& state);
void SetMotionStateTranslation(MotionOutput& state, const float4& translation);

// The runtime's human operations these steps call.
// The skeleton step: the twist pass over a pose of local transforms (`global`, as
// AvatarPoseFromHumanPose hands it over), `work` being its scratch.
void HumanPoseStep(const Human& human, SkeletonPose& global, SkeletonPose& work);
// The humanoid IK (look-at, position goals with hints, rotation goals) on consistent local and
// global poses; `work` is scratch.
void HumanSolveGoals(const Human& human, HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                     SkeletonPose& work);
// Retargets `pose` onto the output's local human pose, placed by `avatarX`: node 0 takes the
// body transform and the goals are brought into the same frame. `pose` ends holding the
// retargeted root and goals (the frame the IK step works in); the body is placed from a copy
// of it, made in `scratch` when given. The output's global pose is scratch.
void HumanEvaluate(const Human& human, HumanPose& pose, HumanPose* scratch, const xform& avatarX,
                   AvatarOutput& output);
// The default hint of goal 0..3 (the lower arm for the hands, behind the lower leg for the
// feet) from a global human pose; the origin for other goals.
float4 HumanGoalHint(const Human& human, const SkeletonPose& global, int goal);
