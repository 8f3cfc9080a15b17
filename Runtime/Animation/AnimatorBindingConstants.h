#pragma once
// The animator's binding constants: how an avatar and a controller's clip binding set reach
// the scene below the animator's transform (the root). The skeleton transform binding names the
// transform each avatar skeleton node drives (hierarchy mode) or the exposed transforms that
// receive skeleton poses (flattened hierarchy); the generic binding constant names, for every
// binding of the set, the transform or bound property it drives, with the value array the
// evaluation fills each frame. Both register for the destruction of every object they name: a
// destroyed target clears the records that refer to it (later writes skip them) and the
// constant stays usable. Missing transforms, components or fields leave records null or
// unbound, silently. Everything comes from, and goes back to, the animator's allocator.
// Main thread.

#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/BlobAllocator.h"
#include "Runtime/Animation/ClipBindingSet.h"
#include "Runtime/Animation/CurveBinding.h"
#include "Runtime/Animation/ValueArrayOperations.h"

#include <cstdint>

class Object;
class Transform;

// An exposed transform of a flattened hierarchy: its own skeleton node and the node whose
// pose it takes.
struct ExposedTransformRecord
{
    Transform* m_Transform = nullptr;
    int32_t m_Node = -1;
    int32_t m_DrivingNode = -1;
};

// The objects a constant watches for destruction (each once).
struct BindingTargetList
{
    uint32_t m_Count = 0;
    Object** m_Objects = nullptr;
};

struct SkeletonTransformBinding
{
    uint32_t m_NodeCount = 0;
    Transform** m_NodeTransforms = nullptr;
    uint32_t m_HumanBound = 0; // 3 when some node got a transform
    int32_t m_RootGameObjectID = 0;
    uint32_t m_ExposedCount = 0;
    ExposedTransformRecord* m_Exposed = nullptr;
    SkeletonPose* m_DefaultPose = nullptr;
    BindingTargetList m_Targets;
};

struct TransformBindingRecord
{
    uint32_t m_Channel = 0; // 1 position, 2 rotation, 3 scale
    Transform* m_Transform = nullptr;
};

// The transform binding ordinals that target one skeleton node (-1 each when none).
struct NodeBindingOrdinals
{
    int32_t m_Position = -1;
    int32_t m_Rotation = -1;
    int32_t m_Scale = -1;
};

struct GenericBindingOutput
{
    ValueArrayConstant* m_ValueConstant = nullptr; // the set's, less the dropped transform bindings
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    uint32_t m_NodeCount = 0;
    NodeBindingOrdinals* m_NodeOrdinals = nullptr;
    uint32_t m_LayerCount = 0;
    bool* m_LayerHasRootMotion = nullptr;
    const AvatarConstant* m_Avatar = nullptr;
    const ControllerConstant* m_Controller = nullptr;
    const ClipBindingSet* m_Set = nullptr;
};

// Bits of m_DirtyChannels.
enum : uint32_t
{
    kDirtyPosition = 1,
    kDirtyRotation = 2,
    kDirtyScale = 8
};

struct GenericBindingConstant
{
    uint32_t m_TransformBindingCount = 0;
    TransformBindingRecord* m_TransformBindings = nullptr;
    uint32_t m_FloatBindingCount = 0;
    BoundProperty* m_FloatBindings = nullptr;
    uint32_t m_ObjectReferenceBindingCount = 0;
    BoundProperty* m_ObjectReferenceBindings = nullptr;
    uint32_t m_DirtyChannels = 0;
    bool m_HasRectTransform = false;
    bool m_ConstantsDropped = false;
    int32_t m_RootPositionOrdinal = -1;
    int32_t m_RootRotationOrdinal = -1;
    int32_t m_RootScaleOrdinal = -1;
    uint32_t m_ExposedCount = 0;
    bool* m_ExposedScale = nullptr;
    GenericBindingOutput* m_Output = nullptr;
    BindingTargetList m_Targets;
};

SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const AvatarConstant& avatar,
                                                         BlobAllocator& allocator);
SkeletonTransformBinding* CreateExposedTransformBinding(Transform& root, const AvatarConstant& avatar,
                                                        BlobAllocator& allocator);
// Null is ignored.
void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding, BlobAllocator& allocator);

// The controller may be null (no layers, no controller defaults).
GenericBindingConstant* CreateGenericBindingConstant(const ClipBindingSet& set, Transform& root,
                                                     const AvatarConstant& avatar,
                                                     const ControllerConstant* controller,
                                                     bool dropMatchingConstants, BlobAllocator& allocator);
GenericBindingConstant* CreateExposedGenericBindingConstant(const ClipBindingSet& set, Transform& root,
                                                            const AvatarConstant& avatar,
                                                            const ControllerConstant* controller,
                                                            const SkeletonTransformBinding& skeletonBinding,
                                                            bool dropMatchingConstants,
                                                            BlobAllocator& allocator);
// Null is ignored.
void DestroyGenericBindingConstant(GenericBindingConstant* constant, BlobAllocator& allocator);

// The number of transform bindings to keep: the animated ones, then the constant ones up to
// the last whose values differ from the scene's by more than 0.00001 in some component.
// `transforms` gives each binding's transform (hierarchy mode), else `nodes` its skeleton node
// (flattened mode, compared with the avatar's default skeleton pose); either may be null.
uint32_t CountBindingsToBind(const ClipBindingSet& set, Transform* const* transforms, const int32_t* nodes,
                             const AvatarConstant* avatar);

// The evaluated floats and object references to their properties; each run of changed
// bindings with one target ends with one AwakeFromLoad of that target.
void ApplyGenericFloats(const GenericBindingConstant& constant, const ValueArray& values);
void ApplyGenericObjectReferences(const GenericBindingConstant& constant, const ValueArray& values);

void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding, const SkeletonPose& localPose,
                                   bool skipRootNode);
// The pose is in world space.
void WriteExposedTransforms(const SkeletonTransformBinding& binding, const GenericBindingConstant& constant,
                            const SkeletonPose& globalPose);
// Every transform binding but those on the root (WriteRootTransform writes it).
void WriteTransformBindings(const GenericBindingConstant& constant, const ValueArray& values,
                            Transform& root);
void WriteRootTransform(const GenericBindingConstant& constant, const ValueArray& values, Transform& root,
                        bool skipPositionAndRotation);
bool RootTransformNeedsWrite(const GenericBindingConstant& constant, bool skipPositionAndRotation);
void SendTransformChanged(Transform& transform);
