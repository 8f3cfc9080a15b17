/*
 * Ties clip bindings and avatar skeletons to scene transforms and properties, then writes
 * evaluated values back through those ties. Creation resolves paths or skeleton nodes to objects,
 * allocates value arrays seeded with current values, and registers destroy callbacks that clear
 * dead targets, which is why the write functions test for null. Transforms are reached either
 * directly through the clip's transform bindings or through skeleton poses written to node
 * transforms and exposed children of the root. Slots are found by counting: the nth binding of a
 * channel owns the nth value of that channel, even when it has no target. Most transform setters
 * here send no notification, so a notifying call has to follow the writes.
 */
#include "Runtime/Animation/AnimatorBindingConstants.h"

#include "Runtime/Animation/AvatarEvaluation.h"
#include "Runtime/Animation/XformMath.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr int kRectTransformClassID = 224;
// Absolute tolerance, applied to each component separately by DiffersFrom; it does not scale with
// the size of the value.
constexpr float kConstantTolerance = 0.00001f;
// Passed to AwakeFromLoad by ApplyBound once an object has received its animated values.
const AwakeFromLoadMode kAnimatedValueAwakeMode = AwakeFromLoadMode(16);

// Allocates a zero-filled array. A null result is ambiguous: a count of zero gives null and leaves
// ok alone, while a failed allocation gives null and clears ok. Since ok is never set back to true
// here, a caller can run several allocations and test the flag once at the end. The memory is only
// zeroed, no constructor runs, so types whose defaults are not all zero must be filled in by the
// caller.
template <class T> T* NewZeroed(uint32_t count, BlobAllocator& allocator, bool& ok)
{
    if (count == 0)
        return nullptr;
    // Alignment is raised to at least 4 bytes, so a bool array is also placed on a 4-byte
    // boundary.
    void* memory = allocator.Allocate(size_t(count) * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
    if (memory == nullptr)
    {
        ok = false;
        return nullptr;
    }
    std::memset(memory, 0, size_t(count) * sizeof(T));
    return static_cast<T*>(memory);
}

bool IsRectTransform(const Object& object)
{
    return object.IsDerivedFrom(kRectTransformClassID);
}

// Linear search that returns the first entry with this path hash, or null. The pointer refers into
// the table, so it is valid only while the table is alive and unchanged.
const HierarchyPathEntry* FindByPath(const std::vector<HierarchyPathEntry>& table, uint32_t path)
{
    for (const HierarchyPathEntry& entry : table)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

// Finds the first table entry matched to a skeleton node. The test for node >= 0 matters because
// entries outside the skeleton carry -1: without it, a failed node lookup would match the first
// such entry instead of giving null.
const HierarchyPathEntry* FindByNode(const std::vector<HierarchyPathEntry>& table, int32_t node)
{
    for (const HierarchyPathEntry& entry : table)
        if (node >= 0 && entry.skeletonIndex == node)
            return &entry;
    return nullptr;
}

uint32_t SkeletonNodeCount(const AvatarConstant& avatar)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? skeleton->m_Count : 0;
}

// Returns -1 both when the avatar has no skeleton and when the lookup does not find the ID, so
// callers need a single test.
int32_t FindNodeByID(const AvatarConstant& avatar, uint32_t id)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    return skeleton != nullptr ? FindSkeletonNodeIndex(*skeleton, id) : -1;
}

// Registers the callback on the object unless it is there already, and remembers the object.
void Watch(BindingTargetList& list, uint32_t capacity, Object* object, ObjectEventCallback callback,
           void* self)
{
    // One registration per object is enough, because the destroy callbacks clear every slot that
    // refers to the sender. A transform targeted by position, rotation and scale bindings is
    // therefore listed once, and a list sized at one entry per binding has room for all distinct
    // targets.
    if (object == nullptr || list.m_Objects == nullptr || object->HasEvent(callback, self) ||
        list.m_Count >= capacity)
        return;
    object->AddEvent(callback, self);
    list.m_Objects[list.m_Count++] = object;
}

// Removes the callback from each object still listed. Entries nulled by Forget belong to objects
// already being destroyed and must not be touched.
void Unwatch(BindingTargetList& list, ObjectEventCallback callback, void* self)
{
    for (uint32_t i = 0; list.m_Objects != nullptr && i < list.m_Count; ++i)
        if (list.m_Objects[i] != nullptr)
            list.m_Objects[i]->RemoveEvent(callback, self);
}

// Nulls the entry instead of compacting the list, so m_Count and the other positions stay as they
// are and Unwatch skips the gap.
void Forget(BindingTargetList& list, Object* object)
{
    for (uint32_t i = 0; list.m_Objects != nullptr && i < list.m_Count; ++i)
        if (list.m_Objects[i] == object)
            list.m_Objects[i] = nullptr;
}

// Callback for a watched transform; userData is the SkeletonTransformBinding passed to Watch. It
// clears the transform from both the node array and the exposed records, so later pose writes skip
// it. The binding must stay at the same address for as long as the callback is registered.
void SkeletonTargetDestroyed(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* binding = static_cast<SkeletonTransformBinding*>(userData);
    for (uint32_t i = 0; binding->m_NodeTransforms != nullptr && i < binding->m_NodeCount; ++i)
        if (binding->m_NodeTransforms[i] == sender)
            binding->m_NodeTransforms[i] = nullptr;
    for (uint32_t i = 0; i < binding->m_ExposedCount; ++i)
        if (binding->m_Exposed[i].m_Transform == sender)
            binding->m_Exposed[i].m_Transform = nullptr;
    Forget(binding->m_Targets, sender);
}

// Callback for a watched target of a GenericBindingConstant. An object can be the target of
// several bindings and of different kinds, so all three arrays are searched to the end rather than
// stopping at the first hit. Array lengths do not change, which keeps index i of each property
// array lined up with value slot i.
void GenericTargetDestroyed(void* userData, Object* sender, int eventCode)
{
    if (eventCode != kWillDestroyEvent)
        return;
    auto* constant = static_cast<GenericBindingConstant*>(userData);
    for (uint32_t i = 0; i < constant->m_TransformBindingCount; ++i)
        // The channel stays: the later bindings of that channel keep their value slots.
        if (constant->m_TransformBindings[i].m_Transform == sender)
            constant->m_TransformBindings[i].m_Transform = nullptr;
    for (uint32_t i = 0; i < constant->m_FloatBindingCount; ++i)
        if (constant->m_FloatBindings[i].target == sender)
            std::memset(static_cast<void*>(&constant->m_FloatBindings[i]), 0, sizeof(BoundProperty));
    for (uint32_t i = 0; i < constant->m_ObjectReferenceBindingCount; ++i)
        if (constant->m_ObjectReferenceBindings[i].target == sender)
            std::memset(static_cast<void*>(&constant->m_ObjectReferenceBindings[i]), 0,
                        sizeof(BoundProperty));
    Forget(constant->m_Targets, sender);
}

float4 PositionOf(const Transform& transform)
{
    const Vector3f& p = transform.GetLocalPosition();
    return float4(p.x, p.y, p.z, 0.0f);
}

float4 RotationOf(const Transform& transform)
{
    const Quaternionf& q = transform.GetLocalRotation();
    return float4(q.x, q.y, q.z, q.w);
}

float4 ScaleOf(const Transform& transform)
{
    const Vector3f& s = transform.GetLocalScale();
    return float4(s.x, s.y, s.z, 1.0f);
}

// Compares only the first count lanes, since a constant is stored with just as many floats as its
// channel needs. With the tolerance of 0.00001, 1.0 against 1.000005 is equal and 1.0 against
// 1.0001 differs. Rotations are compared lane by lane too, so a quaternion and its negation count
// as different although they describe the same rotation.
bool DiffersFrom(const float* constants, const float4& current, int count)
{
    const float lanes[4] = {current.x, current.y, current.z, current.w};
    for (int i = 0; i < count; ++i)
        if (std::fabs(constants[i] - lanes[i]) > kConstantTolerance)
            return true;
    return false;
}

// Builds the value arrays that go with a binding constant, plus two lookup tables: per skeleton
// node the ordinals of its bindings, and per controller layer whether root motion applies. The
// avatar, controller and set are kept as plain pointers and are not released by
// DestroyGenericBindingOutput, so they must outlive the output. Returns null after releasing
// everything if an allocation fails.
GenericBindingOutput* CreateGenericBindingOutput(const ClipBindingSet& set, uint32_t droppedTransformBindings,
                                                 const AvatarConstant& avatar,
                                                 const ControllerConstant* controller,
                                                 BlobAllocator& allocator)
{
    GenericBindingOutput* output = NewBlobRecord<GenericBindingOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    output->m_Avatar = &avatar;
    output->m_Controller = controller;
    output->m_Set = &set;
    const ValueArrayConstant* values = GetClipBindingSetValues(set);
    const uint32_t count = values != nullptr ? values->m_ValueArraySize : 0;
    bool ok = true;
    // The layout shrinks by the number of transform bindings that were dropped: with 10 values and
    // 3 dropped, 7 are requested. The std::min keeps the unsigned subtraction from wrapping when
    // more bindings are dropped than there are values. A set without values still gets an empty
    // layout, so later code can dereference m_ValueConstant and m_Values.
    output->m_ValueConstant =
        values != nullptr
            ? CloneValueArrayConstant(*values, count - std::min(count, droppedTransformBindings), allocator)
            : CreateValueArrayConstant(0, 0, allocator);
    ok = output->m_ValueConstant != nullptr;
    if (ok)
    {
        output->m_Values = CreateValueArray(*output->m_ValueConstant, allocator);
        output->m_Mask = CreateValueArrayMask(*output->m_ValueConstant, allocator);
        ok = output->m_Values != nullptr && output->m_Mask != nullptr;
    }
    const uint32_t nodes = SkeletonNodeCount(avatar);
    output->m_NodeOrdinals = NewZeroed<NodeBindingOrdinals>(nodes, allocator, ok);
    if (output->m_NodeOrdinals != nullptr)
    {
        output->m_NodeCount = nodes;
        // The zero fill is not relied on here: each record is set to the default state of
        // NodeBindingOrdinals, and MapSkeletonNodesToTransformBindings then overwrites the
        // channels that have a binding.
        std::fill(output->m_NodeOrdinals, output->m_NodeOrdinals + nodes, NodeBindingOrdinals());
    }
    if (controller != nullptr)
    {
        output->m_LayerHasRootMotion = NewZeroed<bool>(controller->m_LayerCount, allocator, ok);
        // The count is set only when the array exists, so after a failed allocation the loop below
        // runs zero times instead of writing through null.
        if (output->m_LayerHasRootMotion != nullptr)
            output->m_LayerCount = controller->m_LayerCount;
        const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
        const int32_t bone = avatar.m_RootMotionBoneIndex;
        // ID of the root motion bone, used to look the bone up in the layer masks. It stays 0 when
        // the avatar names no such bone, the index is out of range or the skeleton has no ID
        // table.
        const uint32_t rootID =
            skeleton != nullptr && bone >= 0 && uint32_t(bone) < skeleton->m_Count && !skeleton->m_ID.IsNull()
                ? skeleton->m_ID.Get()[bone]
                : 0;
        for (uint32_t l = 0; l < output->m_LayerCount; ++l)
        {
            const LayerConstant* layer =
                controller->m_LayerArray.IsNull() ? nullptr : controller->m_LayerArray.Get()[l].Get();
            const SkeletonMask* mask = layer != nullptr ? layer->m_SkeletonMask.Get() : nullptr;
            // A layer without a mask, or with an empty one, has root motion enabled. Otherwise an
            // entry must match rootID with a weight above zero. The loop tests !on first, which
            // also keeps it from dereferencing a null mask, and it ends at the first match.
            bool on = mask == nullptr || mask->m_DataCount == 0 || mask->m_Data.IsNull();
            for (uint32_t k = 0; !on && k < mask->m_DataCount; ++k)
                on = mask->m_Data.Get()[k].m_PathHash == rootID && mask->m_Data.Get()[k].m_Weight > 0.0f;
            output->m_LayerHasRootMotion[l] = on;
        }
    }
    // The checks above all feed one flag, so this is the single place where a partly built output
    // is taken apart.
    if (!ok)
    {
        DestroyValueArray(output->m_Values, allocator);
        DestroyValueArrayMask(output->m_Mask, allocator);
        DestroyValueArrayConstant(output->m_ValueConstant, allocator);
        ReleaseBlob(output->m_NodeOrdinals, allocator);
        ReleaseBlob(output->m_LayerHasRootMotion, allocator);
        allocator.Free(output);
        return nullptr;
    }
    return output;
}

void DestroyGenericBindingOutput(GenericBindingOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_Mask, allocator);
    DestroyValueArrayConstant(output->m_ValueConstant, allocator);
    ReleaseBlob(output->m_NodeOrdinals, allocator);
    ReleaseBlob(output->m_LayerHasRootMotion, allocator);
    allocator.Free(output);
}

// Per transform binding of the set (in order, ordinals counted per channel), its node.
void MapSkeletonNodesToTransformBindings(const ClipBindingSet& set, uint32_t keep, const int32_t* nodes,
                                         GenericBindingOutput& output)
{
    // One counter per channel, indexed by channel - 1, which relies on position, rotation and
    // scale being numbered 1 to 3 in that order.
    int32_t ordinals[3] = {0, 0, 0};
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t channel = set.m_TransformBindings[i].m_Channel;
        if (channel < kTransformChannelPosition || channel > kTransformChannelScale)
            continue;
        // The ordinal advances before the node is checked, because a binding without a node still
        // occupies a value slot. If three position bindings map to nodes 4, -1 and 7, node 4 gets
        // ordinal 0 and node 7 gets ordinal 2. When two bindings of a channel name the same node,
        // the later one wins.
        const int32_t ordinal = ordinals[channel - 1]++;
        const int32_t node = nodes[i];
        if (node < 0 || uint32_t(node) >= output.m_NodeCount)
            continue;
        NodeBindingOrdinals& record = output.m_NodeOrdinals[node];
        (channel == kTransformChannelPosition   ? record.m_Position
         : channel == kTransformChannelRotation ? record.m_Rotation
                                                : record.m_Scale) = ordinal;
    }
}

// The float and object-reference bindings through `transformOf` (the transform each path
// resolves to, or null), their defaults, and the controller's defaults over the values it maps.
void BindPropertiesAndDefaults(const ClipBindingSet& set, GenericBindingConstant& constant,
                               const ControllerConstant* controller,
                               const std::vector<Transform*>& floatTransforms,
                               const std::vector<Transform*>& referenceTransforms)
{
    // Both transform vectors must hold one entry per binding, in the order of the set. A null
    // entry leaves the BoundProperty in its unbound state, and the loops below then leave its
    // value slot alone.
    for (uint32_t i = 0; i < constant.m_FloatBindingCount; ++i)
        if (floatTransforms[i] != nullptr)
            BindFloatCurve(set.m_FloatBindings[i], *floatTransforms[i], constant.m_FloatBindings[i]);
    for (uint32_t i = 0; i < constant.m_ObjectReferenceBindingCount; ++i)
        if (referenceTransforms[i] != nullptr)
            BindObjectReferenceCurve(set.m_ObjectReferenceBindings[i], *referenceTransforms[i],
                                     constant.m_ObjectReferenceBindings[i]);
    // Seeds the slots with what the bound properties hold now. Object references live in the int
    // array, at the index of their binding. m_Output must already exist, so the output is created
    // before this function is called.
    ValueArray& values = *constant.m_Output->m_Values;
    for (uint32_t i = 0; i < constant.m_FloatBindingCount && i < values.m_FloatCount; ++i)
        if (constant.m_FloatBindings[i].kind != kBoundKindNone)
            values.m_FloatValues.Get()[i] = GetBoundFloat(constant.m_FloatBindings[i]);
    for (uint32_t i = 0; i < constant.m_ObjectReferenceBindingCount && i < values.m_IntCount; ++i)
        if (constant.m_ObjectReferenceBindings[i].kind != kBoundKindNone)
            values.m_IntValues.Get()[i] = GetBoundObjectReference(constant.m_ObjectReferenceBindings[i]);
    // Controller defaults are copied after the current values and so replace them wherever the map
    // sends a parameter. The map is indexed by controller value, which is why its length must
    // equal the controller's value count; on a mismatch the copy is skipped altogether.
    const AnimationSet* animationSet = set.m_AnimationSet;
    if (controller != nullptr && controller->m_Values.Get() != nullptr &&
        controller->m_DefaultValues.Get() != nullptr && animationSet != nullptr &&
        animationSet->m_ParameterMap != nullptr &&
        animationSet->m_ParameterCount == controller->m_Values.Get()->m_ValueArraySize)
        CopyValuesBySourceMap(*controller->m_Values.Get(), *controller->m_DefaultValues.Get(),
                              *constant.m_Output->m_ValueConstant, values, animationSet->m_ParameterMap);
}

// Allocates a constant with its binding arrays, all still unbound. transformCount is passed
// separately from the set because callers may keep fewer transform bindings than the set has, or
// none. The output is not created here.
GenericBindingConstant* NewGenericConstant(const ClipBindingSet& set, uint32_t transformCount,
                                           BlobAllocator& allocator)
{
    GenericBindingConstant* constant = NewBlobRecord<GenericBindingConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    bool ok = true;
    constant->m_TransformBindings = NewZeroed<TransformBindingRecord>(transformCount, allocator, ok);
    constant->m_FloatBindings = NewZeroed<BoundProperty>(set.m_FloatBindingCount, allocator, ok);
    constant->m_ObjectReferenceBindings =
        NewZeroed<BoundProperty>(set.m_ObjectReferenceBindingCount, allocator, ok);
    // Worst case for the watch list, with a different object behind every binding.
    // WatchGenericTargets computes its capacity as the same sum, so the two must be changed
    // together.
    const uint32_t targets = transformCount + set.m_FloatBindingCount + set.m_ObjectReferenceBindingCount;
    constant->m_Targets.m_Objects = NewZeroed<Object*>(targets, allocator, ok);
    if (!ok)
    {
        DestroyGenericBindingConstant(constant, allocator);
        return nullptr;
    }
    // Counts are stored only after all arrays exist. This keeps a record whose allocation failed
    // from claiming elements in an array that is null.
    constant->m_TransformBindingCount = transformCount;
    constant->m_FloatBindingCount = set.m_FloatBindingCount;
    constant->m_ObjectReferenceBindingCount = set.m_ObjectReferenceBindingCount;
    for (uint32_t i = 0; i < set.m_FloatBindingCount; ++i)
        constant->m_FloatBindings[i] = BoundProperty();
    for (uint32_t i = 0; i < set.m_ObjectReferenceBindingCount; ++i)
        constant->m_ObjectReferenceBindings[i] = BoundProperty();
    return constant;
}

// Has to run after the properties are bound, since binding is what fills in their targets. Null
// targets are ignored by Watch.
void WatchGenericTargets(GenericBindingConstant& constant)
{
    const uint32_t capacity = constant.m_TransformBindingCount + constant.m_FloatBindingCount +
                              constant.m_ObjectReferenceBindingCount;
    for (uint32_t i = 0; i < constant.m_TransformBindingCount; ++i)
        Watch(constant.m_Targets, capacity, constant.m_TransformBindings[i].m_Transform,
              &GenericTargetDestroyed, &constant);
    for (uint32_t i = 0; i < constant.m_FloatBindingCount; ++i)
        Watch(constant.m_Targets, capacity, constant.m_FloatBindings[i].target, &GenericTargetDestroyed,
              &constant);
    for (uint32_t i = 0; i < constant.m_ObjectReferenceBindingCount; ++i)
        Watch(constant.m_Targets, capacity, constant.m_ObjectReferenceBindings[i].target,
              &GenericTargetDestroyed, &constant);
}

// Pushes values into bound properties and wakes each changed object once per run of consecutive
// bindings to it. For targets A, A, B, object A is woken when B is reached and B after the loop.
// The order A, B, A wakes A twice, so grouping bindings by target saves calls. Bindings whose
// setter returns false do not wake anything.
template <class SetBound, class GetValue>
void ApplyBound(const BoundProperty* bindings, uint32_t count, bool flagRectTransforms, SetBound set,
                GetValue value)
{
    Object* pending = nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundProperty& bound = bindings[i];
        if (bound.kind == kBoundKindNone)
            continue;
        if (!set(bound, value(i)))
            continue;
        // The position mask is marked dirty before the object is woken, because the wake-up for
        // this target comes only when the target changes or the loop ends.
        if (flagRectTransforms && bound.target != nullptr && IsRectTransform(*bound.target))
            static_cast<Transform*>(bound.target)->DirtyPositionMaskWithoutNotification();
        // Waking is delayed until the next changed binding has another target, so an object sees
        // all values of its run before AwakeFromLoad is called.
        if (pending != nullptr && pending != bound.target)
            pending->AwakeFromLoad(kAnimatedValueAwakeMode);
        pending = bound.target;
    }
    if (pending != nullptr)
        pending->AwakeFromLoad(kAnimatedValueAwakeMode);
}

Vector3f ToVector3(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Normalises first, so a rotation that is not of unit length after evaluation is not handed to the
// transform as it is.
Quaternionf ToQuaternion(const float4& q)
{
    const float4 n = FastNormalize(q);
    return Quaternionf(n.x, n.y, n.z, n.w);
}

// Writes one channel without notifying anyone; the caller is responsible for sending the change
// afterwards. The compare flag selects the setters that compare with the current value, and the
// callers pass m_HasRectTransform for it. Channels other than position, rotation and scale are
// ignored.
void WriteChannel(Transform& transform, uint32_t channel, const float4& value, bool compare)
{
    switch (channel)
    {
    case kTransformChannelPosition:
        if (compare)
            transform.SetLocalPositionOnCompareWithoutNotification(ToVector3(value));
        else
            transform.SetLocalPositionWithoutNotification(ToVector3(value));
        break;
    case kTransformChannelRotation:
        if (compare)
            transform.SetLocalRotationOnCompareWithoutNotification(ToQuaternion(value));
        else
            transform.SetLocalRotationWithoutNotification(ToQuaternion(value));
        break;
    case kTransformChannelScale:
        if (compare)
            transform.SetLocalScaleOnCompareWithoutNotification(ToVector3(value));
        else
        {
            // A plain scale write is followed by recalculating the transform type, because the
            // type depends on the scale that was just replaced.
            transform.SetLocalScaleWithoutNotification(ToVector3(value));
            transform.RecalculateTransformType();
        }
        break;
    default:
        break;
    }
}

// Returns the slot for the nth binding of a channel, or null if the ordinal is negative or past
// the end of that channel's array. An ordinal of -1 therefore works as "not bound" and callers can
// pass it in without a check. The pointer refers into the value array.
const float4* ChannelValue(const ValueArray& values, uint32_t channel, int32_t ordinal)
{
    if (ordinal < 0)
        return nullptr;
    switch (channel)
    {
    case kTransformChannelPosition:
        return uint32_t(ordinal) < values.m_PositionCount ? values.m_PositionValues.Get() + ordinal : nullptr;
    case kTransformChannelRotation:
        return uint32_t(ordinal) < values.m_QuaternionCount ? values.m_QuaternionValues.Get() + ordinal
                                                            : nullptr;
    case kTransformChannelScale:
        return uint32_t(ordinal) < values.m_ScaleCount ? values.m_ScaleValues.Get() + ordinal : nullptr;
    default:
        return nullptr;
    }
}
} // namespace

// Binds skeleton nodes to the transforms under root, so a local pose can be written straight to
// them. Nodes that are not driven keep a null transform. The default pose starts as the skeleton's
// own pose and takes position and rotation from the bound transforms. Returns null when an
// allocation fails; otherwise the caller owns the result and frees it with
// DestroySkeletonTransformBinding.
SkeletonTransformBinding* CreateSkeletonTransformBinding(Transform& root, const AvatarConstant& avatar,
                                                         BlobAllocator& allocator)
{
    std::vector<HierarchyPathEntry> table;
    BuildHierarchyPathTable(root, &avatar, true, table);
    SkeletonTransformBinding* binding = NewBlobRecord<SkeletonTransformBinding>(allocator);
    if (binding == nullptr)
        return nullptr;
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodes = SkeletonNodeCount(avatar);
    bool ok = true;
    binding->m_NodeTransforms = NewZeroed<Transform*>(nodes, allocator, ok);
    binding->m_Targets.m_Objects = NewZeroed<Object*>(nodes, allocator, ok);
    binding->m_DefaultPose = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    // A null pose is a failure only when there is a skeleton to build it from; an avatar without
    // one yields a binding with zero nodes.
    if (!ok || (skeleton != nullptr && binding->m_DefaultPose == nullptr))
    {
        DestroySkeletonTransformBinding(binding, allocator);
        return nullptr;
    }
    binding->m_NodeCount = nodes;
    if (Zelva::GameObject* gameObject = root.GetGameObjectPtr())
        binding->m_RootGameObjectID = gameObject->GetInstanceID();

    // Only the human's nodes and the ancestors of the human root are driven from the skeleton.
    std::vector<bool> wanted(nodes, false);
    const int32_t* human = avatar.m_HumanSkeletonIndexArray.Get();
    if (human != nullptr && avatar.m_HumanSkeletonIndexCount != 0 && skeleton != nullptr)
    {
        // Walks from the human's first node up to the skeleton root. If human[0] is 5, its parent
        // 2 and the parent of that 0, then nodes 5, 2 and 0 are marked and the parent of 0 ends
        // the walk. The guard limits the number of steps, so a parent chain that loops cannot hang
        // the loop.
        for (int32_t node = human[0], guard = 0;
             node >= 0 && uint32_t(node) < nodes && guard <= int32_t(nodes);
             node = skeleton->m_Node.Get()[node].m_ParentId, ++guard)
            wanted[node] = true;
        for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
            if (human[i] >= 0 && uint32_t(human[i]) < nodes)
                wanted[human[i]] = true;
    }
    for (const HierarchyPathEntry& entry : table)
    {
        const int32_t node = entry.skeletonIndex;
        // If several table entries map to one node, the first keeps it. This also means each node
        // adds at most one transform, which fits the target list sized by the node count.
        if (node < 0 || uint32_t(node) >= nodes || !wanted[node] ||
            binding->m_NodeTransforms[node] != nullptr)
            continue;
        binding->m_NodeTransforms[node] = entry.transform;
        binding->m_HumanBound = 3;
    }
    for (uint32_t i = 0; i < nodes; ++i)
        if (Transform* transform = binding->m_NodeTransforms[i])
        {
            // Only position and rotation are taken from the scene. Scale stays as
            // CreateSkeletonPose set it, in line with WriteSkeletonPoseToTransforms, which does
            // not write scale either.
            xform& x = binding->m_DefaultPose->m_X.Get()[i];
            x.t = PositionOf(*transform);
            x.q = RotationOf(*transform);
            Watch(binding->m_Targets, nodes, transform, &SkeletonTargetDestroyed, binding);
        }
    return binding;
}

// Collects the direct children of root that follow the skeleton. It fills m_Exposed and leaves the
// node array empty, so such a binding is meant for WriteExposedTransforms. The records are
// gathered in a vector first because their number, which sizes both arrays, is known only after
// filtering.
SkeletonTransformBinding* CreateExposedTransformBinding(Transform& root, const AvatarConstant& avatar,
                                                        BlobAllocator& allocator)
{
    std::vector<HierarchyPathEntry> table;
    BuildHierarchyPathTable(root, &avatar, false, table);
    std::vector<ExposedTransformRecord> records;
    for (const HierarchyPathEntry& entry : table)
    {
        if (entry.transform->GetParent() != &root)
            continue;
        // Both node fields start as the child's own node. A skinned renderer then redirects only
        // the driving node to its mesh's root bone: a child at node 5 whose mesh names node 12
        // keeps m_Node 5, used for the scale lookup, and gets m_DrivingNode 12, used for the pose.
        ExposedTransformRecord record{entry.transform, entry.skeletonIndex, entry.skeletonIndex};
        if (Zelva::GameObject* gameObject = entry.transform->GetGameObjectPtr())
            if (auto* skin = static_cast<SkinnedMeshRenderer*>(
                    gameObject->QueryComponentImplementation(SkinnedMeshRenderer::GetClassIDStatic())))
                if (Mesh* mesh = skin->GetMesh())
                    if (const uint32_t hash = mesh->GetRootBonePathHash(); hash != 0)
                        if (const int32_t node = FindNodeByID(avatar, hash); node >= 0)
                            record.m_DrivingNode = node;
        // Tested after the renderer lookup, so a child that has no skeleton node of its own is
        // still kept when its mesh's root bone was found.
        if (record.m_DrivingNode != -1)
            records.push_back(record);
    }
    SkeletonTransformBinding* binding = NewBlobRecord<SkeletonTransformBinding>(allocator);
    if (binding == nullptr)
        return nullptr;
    bool ok = true;
    binding->m_Exposed = NewZeroed<ExposedTransformRecord>(uint32_t(records.size()), allocator, ok);
    binding->m_Targets.m_Objects = NewZeroed<Object*>(uint32_t(records.size()), allocator, ok);
    if (!ok)
    {
        DestroySkeletonTransformBinding(binding, allocator);
        return nullptr;
    }
    if (Zelva::GameObject* gameObject = root.GetGameObjectPtr())
        binding->m_RootGameObjectID = gameObject->GetInstanceID();
    binding->m_ExposedCount = uint32_t(records.size());
    std::copy(records.begin(), records.end(), binding->m_Exposed);
    for (const ExposedTransformRecord& record : records)
        Watch(binding->m_Targets, binding->m_ExposedCount, record.m_Transform, &SkeletonTargetDestroyed,
              binding);
    return binding;
}

// Accepts null and partly built bindings, as the failure paths of both create functions use it.
void DestroySkeletonTransformBinding(SkeletonTransformBinding* binding, BlobAllocator& allocator)
{
    if (binding == nullptr)
        return;
    // Callbacks go first: they hold a pointer to this binding, and the object list is needed to
    // find them. If the memory were freed before this, a transform destroyed later would call back
    // into a released record.
    Unwatch(binding->m_Targets, &SkeletonTargetDestroyed, binding);
    ReleaseBlob(binding->m_Targets.m_Objects, allocator);
    ReleaseBlob(binding->m_NodeTransforms, allocator);
    ReleaseBlob(binding->m_Exposed, allocator);
    DestroySkeletonPose(binding->m_DefaultPose, allocator);
    allocator.Free(binding);
}

// Returns how many leading transform bindings must be kept. The animated ones always are; the
// constant ones behind them are kept up to the last whose value differs from the current one. With
// 5 animated and 4 constant bindings, where only index 6 differs, the result is 7: index 5 stays
// although it matches, and 7 and 8 go. Only a tail can be dropped, because removing one from the
// middle would shift the ordinals of those after it.
uint32_t CountBindingsToBind(const ClipBindingSet& set, Transform* const* transforms, const int32_t* nodes,
                             const AvatarConstant* avatar)
{
    uint32_t keep = set.m_AnimatedTransformBindingCount;
    const SkeletonPose* pose = avatar != nullptr ? avatar->m_AvatarSkeletonPose.Get() : nullptr;
    uint32_t word = 0;
    for (uint32_t i = set.m_AnimatedTransformBindingCount; i < set.m_TransformBindingCount; ++i)
    {
        const uint32_t channel = set.m_TransformBindings[i].m_Channel;
        const int count = BindingValueCount(channel);
        // Constants are packed one after another, so the offset advances for every binding,
        // including those with nothing to compare. If the values run out, the scan ends and keep
        // stays at what was found so far.
        if (word + uint32_t(count) > set.m_ConstantValueCount)
            break;
        const float* constants = set.m_ConstantValues + word;
        word += uint32_t(count);
        bool known = false;
        float4 current;
        // With a transforms array, the scene is the reference and nodes is not consulted, not even
        // for null entries. Without one, the avatar's default pose is used. A binding with no
        // reference value in either case does not extend keep, since there is nothing it could
        // differ from.
        if (transforms != nullptr && transforms[i] != nullptr)
        {
            known = true;
            current = channel == kTransformChannelPosition   ? PositionOf(*transforms[i])
                      : channel == kTransformChannelRotation ? RotationOf(*transforms[i])
                                                             : ScaleOf(*transforms[i]);
        }
        else if (transforms == nullptr && nodes != nullptr && pose != nullptr && nodes[i] >= 0 &&
                 uint32_t(nodes[i]) < pose->m_Count)
        {
            known = true;
            const xform& x = pose->m_X.Get()[nodes[i]];
            current = channel == kTransformChannelPosition   ? x.t
                      : channel == kTransformChannelRotation ? x.q
                                                             : x.s;
        }
        if (known && channel >= kTransformChannelPosition && channel <= kTransformChannelScale &&
            DiffersFrom(constants, current, count))
            keep = i + 1;
    }
    return keep;
}

// Binds a clip set directly to the transforms under root. The steps depend on each other: resolve
// paths, decide how many bindings to keep, allocate for that number, create the output, bind
// properties, then register callbacks and seed the transform slots. The result belongs to the
// caller, who releases it with DestroyGenericBindingConstant; null means an allocation failed.
GenericBindingConstant* CreateGenericBindingConstant(const ClipBindingSet& set, Transform& root,
                                                     const AvatarConstant& avatar,
                                                     const ControllerConstant* controller,
                                                     bool dropMatchingConstants, BlobAllocator& allocator)
{
    std::vector<HierarchyPathEntry> table;
    BuildHierarchyPathTable(root, &avatar, true, table);
    const uint32_t total = set.m_TransformBindingCount;
    std::vector<Transform*> transforms(total, nullptr);
    std::vector<int32_t> nodes(total, -1);
    const bool human = avatar.m_Human.Get() != nullptr;
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    for (uint32_t i = 0; i < total; ++i)
    {
        const HierarchyPathEntry* entry = FindByPath(table, set.m_TransformBindings[i].m_Path);
        if (entry == nullptr)
            continue;
        // The node is recorded even for human bones, whose transform is left null just below.
        // Their values are thus still reachable through the node ordinals, while
        // WriteTransformBindings skips them.
        nodes[i] = entry->skeletonIndex;
        // The human pose drives the transforms of the human's bones.
        const int32_t node = entry->skeletonIndex;
        if (human && reverse != nullptr && node >= 0 &&
            uint32_t(node) < avatar.m_HumanSkeletonReverseIndexCount && reverse[node] != -1)
            continue;
        transforms[i] = entry->transform;
    }
    const uint32_t keep =
        dropMatchingConstants ? CountBindingsToBind(set, transforms.data(), nullptr, &avatar) : total;

    GenericBindingConstant* constant = NewGenericConstant(set, keep, allocator);
    if (constant == nullptr)
        return nullptr;
    // True only if every constant binding went. With 8 bindings of which 5 are animated, keeping 5
    // sets it, while keeping 6 does not, although two were still dropped.
    constant->m_ConstantsDropped = dropMatchingConstants && keep == set.m_AnimatedTransformBindingCount;
    constant->m_HasRectTransform = IsRectTransform(root);
    int32_t ordinals[3] = {0, 0, 0};
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t channel = set.m_TransformBindings[i].m_Channel;
        constant->m_TransformBindings[i] = TransformBindingRecord{channel, transforms[i]};
        // Counted for unbound entries as well, so the root ordinals stored below point at the same
        // slots that WriteTransformBindings reaches by its own counting.
        const int32_t ordinal = channel >= kTransformChannelPosition && channel <= kTransformChannelScale
                                    ? ordinals[channel - 1]++
                                    : -1;
        Transform* transform = transforms[i];
        if (transform == nullptr)
            continue;
        constant->m_HasRectTransform = constant->m_HasRectTransform || IsRectTransform(*transform);
        // Any bound transform marks position and rotation, whatever its channel; scale is marked
        // only by a scale binding.
        constant->m_DirtyChannels |= kDirtyPosition | kDirtyRotation;
        if (channel == kTransformChannelScale)
            constant->m_DirtyChannels |= kDirtyScale;
        // The root's slots are remembered separately because WriteTransformBindings passes over
        // the root and WriteRootTransform writes it from these ordinals. If the root is bound
        // twice on one channel, the later binding counts.
        if (transform == &root && ordinal >= 0)
            (channel == kTransformChannelPosition   ? constant->m_RootPositionOrdinal
             : channel == kTransformChannelRotation ? constant->m_RootRotationOrdinal
                                                    : constant->m_RootScaleOrdinal) = ordinal;
    }

    std::vector<Transform*> floatTransforms(set.m_FloatBindingCount, nullptr);
    std::vector<Transform*> referenceTransforms(set.m_ObjectReferenceBindingCount, nullptr);
    for (uint32_t i = 0; i < set.m_FloatBindingCount; ++i)
        if (const HierarchyPathEntry* entry = FindByPath(table, set.m_FloatBindings[i].path))
            floatTransforms[i] = entry->transform;
    for (uint32_t i = 0; i < set.m_ObjectReferenceBindingCount; ++i)
        if (const HierarchyPathEntry* entry = FindByPath(table, set.m_ObjectReferenceBindings[i].path))
            referenceTransforms[i] = entry->transform;

    constant->m_Output = CreateGenericBindingOutput(set, total - keep, avatar, controller, allocator);
    if (constant->m_Output == nullptr)
    {
        DestroyGenericBindingConstant(constant, allocator);
        return nullptr;
    }
    MapSkeletonNodesToTransformBindings(set, keep, nodes.data(), *constant->m_Output);
    BindPropertiesAndDefaults(set, *constant, controller, floatTransforms, referenceTransforms);
    WatchGenericTargets(*constant);

    // Defaults of the transform bindings: slots counted per channel, bound or not.
    ValueArray& values = *constant->m_Output->m_Values;
    // Runs after the controller defaults were copied, so where both supply a transform slot, the
    // current value of the bound transform is what remains. Unbound entries advance the count but
    // keep what the slot already holds.
    int32_t slots[3] = {0, 0, 0};
    for (uint32_t i = 0; i < keep; ++i)
    {
        const uint32_t channel = constant->m_TransformBindings[i].m_Channel;
        if (channel < kTransformChannelPosition || channel > kTransformChannelScale)
            continue;
        const int32_t slot = slots[channel - 1]++;
        const Transform* transform = constant->m_TransformBindings[i].m_Transform;
        float4* value = const_cast<float4*>(ChannelValue(values, channel, slot));
        if (transform == nullptr || value == nullptr)
            continue;
        *value = channel == kTransformChannelPosition   ? PositionOf(*transform)
                 : channel == kTransformChannelRotation ? RotationOf(*transform)
                                                        : ScaleOf(*transform);
    }
    return constant;
}

// Variant for a hierarchy where only exposed children follow the skeleton. Paths are resolved to
// skeleton nodes instead of transforms, and constants are compared with the avatar's default pose.
// skeletonBinding must be the one later passed to WriteExposedTransforms together with this
// constant, because the scale flags are indexed by its exposed records.
GenericBindingConstant* CreateExposedGenericBindingConstant(const ClipBindingSet& set, Transform& root,
                                                            const AvatarConstant& avatar,
                                                            const ControllerConstant* controller,
                                                            const SkeletonTransformBinding& skeletonBinding,
                                                            bool dropMatchingConstants,
                                                            BlobAllocator& allocator)
{
    std::vector<HierarchyPathEntry> table;
    BuildHierarchyPathTable(root, &avatar, false, table);
    const uint32_t total = set.m_TransformBindingCount;
    std::vector<int32_t> nodes(total, -1);
    for (uint32_t i = 0; i < total; ++i)
        nodes[i] = FindNodeByID(avatar, set.m_TransformBindings[i].m_Path);
    const uint32_t keep =
        dropMatchingConstants ? CountBindingsToBind(set, nullptr, nodes.data(), &avatar) : total;

    // No transform bindings are stored, because the transforms are written from the pose. The kept
    // bindings still have slots in the output, found through the node ordinals.
    GenericBindingConstant* constant = NewGenericConstant(set, 0, allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_ConstantsDropped = dropMatchingConstants && keep == set.m_AnimatedTransformBindingCount;
    constant->m_HasRectTransform = IsRectTransform(root);
    bool ok = true;
    constant->m_ExposedScale = NewZeroed<bool>(skeletonBinding.m_ExposedCount, allocator, ok);
    if (ok)
        constant->m_ExposedCount = skeletonBinding.m_ExposedCount;

    // A node is scaled when a scale binding targets it or its parent is scaled; human nodes never.
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const uint32_t nodeCount = SkeletonNodeCount(avatar);
    std::vector<bool> scaled(nodeCount, false);
    // Goes over all bindings, not just the kept ones, so a scale binding dropped as a matching
    // constant still marks its node.
    for (uint32_t i = 0; i < total; ++i)
        if (set.m_TransformBindings[i].m_Channel == kTransformChannelScale && nodes[i] >= 0)
            scaled[nodes[i]] = true;
    const int32_t* reverse = avatar.m_HumanSkeletonReverseIndexArray.Get();
    const bool human = avatar.m_Human.Get() != nullptr;
    // One forward pass is enough because only parents with a lower index pass the flag on. If node
    // 2 has a scale binding, its child 5 and 5's child 6 become scaled as well. If 5 is a human
    // node, its flag is cleared before 6 is visited, so 6 does not inherit it.
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const int32_t parent = skeleton->m_Node.Get()[n].m_ParentId;
        if (parent >= 0 && uint32_t(parent) < n && scaled[parent])
            scaled[n] = true;
        if (human && reverse != nullptr && n < avatar.m_HumanSkeletonReverseIndexCount && reverse[n] != -1)
            scaled[n] = false;
    }
    for (uint32_t e = 0; e < constant->m_ExposedCount; ++e)
    {
        const int32_t node = skeletonBinding.m_Exposed[e].m_Node;
        constant->m_ExposedScale[e] = node >= 0 && uint32_t(node) < nodeCount && scaled[node];
    }

    // Goes from path to node to transform, so a property can be bound only on an object matched to
    // a skeleton node. A path without a node gives null and the binding stays unbound.
    auto transformThroughSkeleton = [&](uint32_t path) -> Transform*
    {
        const HierarchyPathEntry* entry = FindByNode(table, FindNodeByID(avatar, path));
        return entry != nullptr ? entry->transform : nullptr;
    };
    std::vector<Transform*> floatTransforms(set.m_FloatBindingCount, nullptr);
    std::vector<Transform*> referenceTransforms(set.m_ObjectReferenceBindingCount, nullptr);
    for (uint32_t i = 0; i < set.m_FloatBindingCount; ++i)
        floatTransforms[i] = transformThroughSkeleton(set.m_FloatBindings[i].path);
    for (uint32_t i = 0; i < set.m_ObjectReferenceBindingCount; ++i)
        referenceTransforms[i] = transformThroughSkeleton(set.m_ObjectReferenceBindings[i].path);

    // When the scale array could not be allocated, the output is skipped, so both failures share
    // the cleanup below.
    constant->m_Output =
        ok ? CreateGenericBindingOutput(set, total - keep, avatar, controller, allocator) : nullptr;
    if (constant->m_Output == nullptr)
    {
        DestroyGenericBindingConstant(constant, allocator);
        return nullptr;
    }
    MapSkeletonNodesToTransformBindings(set, keep, nodes.data(), *constant->m_Output);
    BindPropertiesAndDefaults(set, *constant, controller, floatTransforms, referenceTransforms);
    WatchGenericTargets(*constant);
    return constant;
}

// Accepts null, and also constants that never got an output, as the create functions call it on
// failure. Target objects are not destroyed, only the callbacks on them.
void DestroyGenericBindingConstant(GenericBindingConstant* constant, BlobAllocator& allocator)
{
    if (constant == nullptr)
        return;
    PrefetchBlobs({constant->m_Output, constant->m_Targets.m_Objects, constant->m_TransformBindings,
                   constant->m_FloatBindings, constant->m_ObjectReferenceBindings, constant->m_ExposedScale});
    // Must come before the target list and the constant are released, since the callbacks carry a
    // pointer to the constant and the list says where they are registered.
    Unwatch(constant->m_Targets, &GenericTargetDestroyed, constant);
    DestroyGenericBindingOutput(constant->m_Output, allocator);
    ReleaseBlob(constant->m_Targets.m_Objects, allocator);
    ReleaseBlob(constant->m_TransformBindings, allocator);
    ReleaseBlob(constant->m_FloatBindings, allocator);
    ReleaseBlob(constant->m_ObjectReferenceBindings, allocator);
    ReleaseBlob(constant->m_ExposedScale, allocator);
    allocator.Free(constant);
}

// Writes value i to float binding i. The smaller of the two counts is used, so a shorter value
// array leaves the remaining properties untouched. RectTransform targets get their position mask
// marked dirty, which the object reference version does not ask for.
void ApplyGenericFloats(const GenericBindingConstant& constant, const ValueArray& values)
{
    const uint32_t count = std::min(constant.m_FloatBindingCount, values.m_FloatCount);
    ApplyBound(constant.m_FloatBindings, count, true, &SetBoundFloat,
               [&](uint32_t i) { return values.m_FloatValues.Get()[i]; });
}

void ApplyGenericObjectReferences(const GenericBindingConstant& constant, const ValueArray& values)
{
    const uint32_t count = std::min(constant.m_ObjectReferenceBindingCount, values.m_IntCount);
    ApplyBound(constant.m_ObjectReferenceBindings, count, false, &SetBoundObjectReference,
               [&](uint32_t i) { return values.m_IntValues.Get()[i]; });
}

// Writes a local pose to the bound node transforms, position and rotation only. With skipRootNode
// the loop starts at 1 and leaves node 0 to the caller. No notification is sent, so
// SendTransformChanged or WriteRootTransform has to follow.
void WriteSkeletonPoseToTransforms(const SkeletonTransformBinding& binding, const SkeletonPose& localPose,
                                   bool skipRootNode)
{
    const uint32_t count = std::min(binding.m_NodeCount, localPose.m_Count);
    for (uint32_t i = skipRootNode ? 1 : 0; binding.m_NodeTransforms != nullptr && i < count; ++i)
        if (Transform* transform = binding.m_NodeTransforms[i])
        {
            const xform& x = localPose.m_X.Get()[i];
            transform->SetLocalPositionWithoutNotification(ToVector3(x.t));
            transform->SetLocalRotationWithoutNotification(ToQuaternion(x.q));
        }
}

// Places the exposed children from a pose in global space, unlike WriteSkeletonPoseToTransforms,
// which takes a local one. These setters are not the variants without notification.
void WriteExposedTransforms(const SkeletonTransformBinding& binding, const GenericBindingConstant& constant,
                            const SkeletonPose& globalPose)
{
    for (uint32_t e = 0; e < binding.m_ExposedCount; ++e)
    {
        const ExposedTransformRecord& record = binding.m_Exposed[e];
        if (record.m_Transform == nullptr || record.m_DrivingNode < 0 ||
            uint32_t(record.m_DrivingNode) >= globalPose.m_Count)
            continue;
        const xform& x = globalPose.m_X.Get()[record.m_DrivingNode];
        record.m_Transform->SetPositionAndRotationSafe(ToVector3(x.t), ToQuaternion(x.q));
        // The index is checked against the constant's own count, as the flags live in a separate
        // record from the exposed transforms. Scale is written only where a scale binding reaches
        // the child's node.
        if (e < constant.m_ExposedCount && constant.m_ExposedScale[e])
        {
            Vector3f parentScale(1.0f, 1.0f, 1.0f);
            if (const Transform* parent = record.m_Transform->GetParent())
                parentScale = parent->GetLocalScale();
            // The pose holds a global scale while the setter takes a local one, so the parent's
            // scale is divided out per axis: a pose scale of 2 under a parent scale of 4 gives
            // 0.5.
            record.m_Transform->SetLocalScale(
                Vector3f(x.s.x / parentScale.x, x.s.y / parentScale.y, x.s.z / parentScale.z));
        }
    }
}

// Writes all bound transforms except the root, without notification. Calling WriteRootTransform
// afterwards covers the root and sends the change.
void WriteTransformBindings(const GenericBindingConstant& constant, const ValueArray& values, Transform& root)
{
    int32_t ordinals[3] = {0, 0, 0};
    for (uint32_t i = 0; i < constant.m_TransformBindingCount; ++i)
    {
        const TransformBindingRecord& record = constant.m_TransformBindings[i];
        if (record.m_Channel < kTransformChannelPosition || record.m_Channel > kTransformChannelScale)
            continue;
        // Counted before the null and root checks, so a target that was destroyed or skipped does
        // not shift the slots of the bindings after it.
        const int32_t ordinal = ordinals[record.m_Channel - 1]++;
        if (record.m_Transform == nullptr || record.m_Transform == &root)
            continue;
        if (const float4* value = ChannelValue(values, record.m_Channel, ordinal))
            WriteChannel(*record.m_Transform, record.m_Channel, *value, constant.m_HasRectTransform);
    }
}

// Writes the root from the ordinals found at creation, then notifies for the modified transforms.
// The notification goes out even when no root channel is bound. skipPositionAndRotation holds back
// those two channels only; a bound scale is still written.
void WriteRootTransform(const GenericBindingConstant& constant, const ValueArray& values, Transform& root,
                        bool skipPositionAndRotation)
{
    const bool compare = constant.m_HasRectTransform;
    if (!skipPositionAndRotation)
    {
        if (const float4* value =
                ChannelValue(values, kTransformChannelPosition, constant.m_RootPositionOrdinal))
            WriteChannel(root, kTransformChannelPosition, *value, compare);
        if (const float4* value =
                ChannelValue(values, kTransformChannelRotation, constant.m_RootRotationOrdinal))
            WriteChannel(root, kTransformChannelRotation, *value, compare);
    }
    if (const float4* value = ChannelValue(values, kTransformChannelScale, constant.m_RootScaleOrdinal))
        WriteChannel(root, kTransformChannelScale, *value, compare);
    root.SendTransformChangedToModifiedTransforms();
}

// Uses the same conditions as WriteRootTransform, so it tells whether that call has a root channel
// to write. If it returns false and the call is left out, transforms changed by the other write
// functions still need SendTransformChanged.
bool RootTransformNeedsWrite(const GenericBindingConstant& constant, bool skipPositionAndRotation)
{
    return constant.m_RootScaleOrdinal != -1 ||
           (!skipPositionAndRotation &&
            (constant.m_RootPositionOrdinal != -1 || constant.m_RootRotationOrdinal != -1));
}

void SendTransformChanged(Transform& transform)
{
    transform.SendTransformChangedToModifiedTransforms();
}
