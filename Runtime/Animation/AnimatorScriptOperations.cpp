// The Animator's script-facing operations: controller parameters, layers, states and
// behaviours forwarded to the controller playables of its graph, root motion and target
// values, bone and avatar queries, the avatar evaluation settings and the clip statistics.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorBindingConstants.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AnimatorHumanoidPass.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cmath>
#include <cstdio>

namespace
{
// The controller playables of `list` in order (the graph may hold other animation playables).
template <class Visit>
void ForEachControllerPlayable(const dynamic_array<AnimationPlayable*>& list, Visit visit)
{
    // Nodes of other types fail the cast and are passed over. The visitor returns true to go on
    // and false to end the walk, which lets one helper serve both "the first" and "all".
    for (AnimationPlayable* node : list)
        if (auto* playable = dynamic_cast<AnimatorControllerPlayable*>(node))
            if (!visit(*playable))
                return;
}

Quaternionf QuaternionOf(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The avatar skeleton node of a human bone, or -1.
int32_t SkeletonNodeOfHumanBone(const Avatar& avatar, const AvatarConstant& constant, int32_t humanBone)
{
    // Two lookups in a row: the human bone gives an index into the human skeleton, and the
    // avatar's array turns that into a node of the full skeleton. The negative test must precede
    // the unsigned cast, where -1 would turn into a huge number.
    const int32_t humanIndex = avatar.HumanBoneToSkeletonIndex(humanBone);
    if (humanIndex < 0 || uint32_t(humanIndex) >= constant.m_HumanSkeletonIndexCount ||
        constant.m_HumanSkeletonIndexArray.IsNull())
        return -1;
    return constant.m_HumanSkeletonIndexArray.Get()[humanIndex];
}
} // namespace

// Parameters

AnimatorControllerPlayable* Animator::FirstControllerPlayable()
{
    // Prepare runs before the list is read here and in the other operations that walk it. Its
    // result is not looked at: if there is still no controller playable, the walk finds nothing
    // and null is returned.
    Prepare();
    AnimatorControllerPlayable* first = nullptr;
    // GetAnimatorClipInfo names this alignment as alignof(int32_t) in its parameter type. If the
    // two differed, its array would be another type than the plain dynamic_array of clip infos.
    static_assert(alignof(AnimatorClipInfo) == alignof(int32_t),
                  "the declaration in Animator.h spells it out");
    ForEachControllerPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable)
                              {
                                  first = &playable;
                                  return false;
                              });
    return first;
}

// Applies one write to each controller playable and combines the returned codes with a bitwise or,
// so a bit reported by one playable survives the success of the others. The separate flag tells an
// empty graph apart from writes that returned 0.
template <class Write> int32_t Animator::WriteEachControllerPlayable(Write write)
{
    Prepare();
    int32_t result = 0;
    bool any = false;
    ForEachControllerPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable)
                              {
                                  any = true;
                                  result |= write(playable);
                                  return true;
                              });
    return any ? result : int32_t(kParameterNoPlayable);
}

int32_t Animator::SetFloat(uint32_t id, float value)
{
    return WriteEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetFloat(id, value); });
}

// Moves the parameter part of the way towards value. From 0 towards 10 with dampTime 0.1 and
// deltaTime 0.1, the step gives 10 * 0.1 / 0.2 = 5; a deltaTime of 0 leaves it where it is.
// Without a positive dampTime the value is written directly.
int32_t Animator::SetFloatDamped(uint32_t id, float value, float dampTime, float deltaTime)
{
    float target = value;
    if (dampTime > 0.0f)
    {
        // The value read last decides (every playable is read; their codes do not matter).
        float current = 0.0f;
        Prepare();
        ForEachControllerPlayable(GetControllerPlayables(),
                                  [&](AnimatorControllerPlayable& playable)
                                  {
                                      playable.GetFloat(id, &current);
                                      return true;
                                  });
        // The absolute value makes a backwards step damp like a forward one, and together with a
        // positive dampTime it keeps the divisor above zero.
        const float step = std::fabs(deltaTime);
        target = current + (value - current) * step / (step + dampTime);
    }
    // Every playable receives the same damped value, even if their own values differed before.
    return SetFloat(id, target);
}

int32_t Animator::SetBool(uint32_t id, bool value)
{
    return WriteEachControllerPlayable([&](AnimatorControllerPlayable& p) { return p.SetBool(id, value); });
}

int32_t Animator::SetInteger(uint32_t id, int32_t value)
{
    return WriteEachControllerPlayable([&](AnimatorControllerPlayable& p)
                                       { return p.SetInteger(id, value); });
}

int32_t Animator::GetFloat(uint32_t id, float& value)
{
    // Reset first, so the caller reads 0 and not an old value when there is no playable to ask.
    // GetBool and GetInteger do the same. Reads ask the first controller playable only, while the
    // setters above write to all of them.
    value = 0.0f;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetFloat(id, &value) : int32_t(kParameterNoPlayable);
}

int32_t Animator::GetBool(uint32_t id, bool& value)
{
    value = false;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetBool(id, &value) : int32_t(kParameterNoPlayable);
}

int32_t Animator::GetInteger(uint32_t id, int32_t& value)
{
    value = 0;
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetInteger(id, &value) : int32_t(kParameterNoPlayable);
}

// Goes to the first controller playable only, unlike SetFloat, SetBool and SetInteger;
// ResetTrigger addresses the same one, so the two stay paired.
int32_t Animator::SetTrigger(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->SetTrigger(id) : int32_t(kParameterNoPlayable);
}

int32_t Animator::ResetTrigger(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->ResetTrigger(id) : int32_t(kParameterNoPlayable);
}

int32_t Animator::IsParameterControlledByCurve(uint32_t id)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->IsParameterControlledByCurve(id) : int32_t(kParameterNoPlayable);
}

std::vector<AnimatorControllerParameter> Animator::GetParameters()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetParameters() : std::vector<AnimatorControllerParameter>();
}

// Layers, states and behaviours

int32_t Animator::GetLayerCount()
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

std::string Animator::GetLayerName(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr ? playable->GetLayerName(layer) : std::string();
}

int32_t Animator::GetLayerIndex(const std::string& name)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    // Without a playable the answer is -1, which cannot be mistaken for layer 0.
    return playable != nullptr ? playable->GetLayerIndex(name) : -1;
}

float Animator::GetLayerWeight(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    // -1 tells a missing playable apart from a layer whose weight is 0.
    return playable != nullptr ? playable->GetLayerWeight(layer) : -1.0f;
}

void Animator::SetLayerWeight(int32_t layer, float weight)
{
    WriteEachControllerPlayable(
        [&](AnimatorControllerPlayable& p)
        {
            p.SetLayerWeight(layer, weight);
            // The shared helper combines codes, so this write without a result supplies one; the
            // combined code is then dropped.
            return int32_t(kParameterDone);
        });
}

bool Animator::IsInTransition(int32_t layer)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->IsInTransition(layer);
}

bool Animator::GetAnimatorStateInfo(int32_t layer, AnimatorStateSlot which, AnimatorStateInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    // When there is no playable, false is returned and info keeps whatever the caller had in it.
    // The transition and clip queries below behave the same way.
    return playable != nullptr && playable->GetAnimatorStateInfo(layer, which, info);
}

bool Animator::GetAnimatorTransitionInfo(int32_t layer, AnimatorTransitionInfo& info)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorTransitionInfo(layer, info);
}

bool Animator::GetAnimatorClipInfo(int32_t layer, bool current,
                                   dynamic_array<AnimatorClipInfo, alignof(int32_t)>& clips)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->GetAnimatorClipInfo(layer, current, clips);
}

bool Animator::HasState(int32_t layer, int32_t stateID)
{
    AnimatorControllerPlayable* playable = FirstControllerPlayable();
    return playable != nullptr && playable->HasState(layer, stateID);
}

void Animator::GotoState(int32_t layer, int32_t stateID, float time, float transitionDuration, bool fixedTime)
{
    // Prepare comes before the controller test and the walk. Without an assigned controller
    // nothing is changed, even if the graph holds controller playables of its own.
    Prepare();
    if (m_Controller.IsNull())
        return;
    ForEachControllerPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable)
                              {
                                  // The flag picks which of the two calls receives time and
                                  // transitionDuration; both values are passed on unconverted, so
                                  // the caller must give them in the unit that call expects.
                                  if (fixedTime)
                                      playable.CrossFadeInFixedTime(layer, stateID, time, transitionDuration,
                                                                    0.0f);
                                  else
                                      playable.CrossFade(layer, stateID, time, transitionDuration, 0.0f);
                                  return true;
                              });
}

std::string Animator::ResolveHash(int32_t hash)
{
    Prepare();
    // Asks the animator's own controller playable, not the first one in the graph as the queries
    // above do.
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return std::string();
    return m_ControllerPlayable->ResolveHash(hash);
}

Object* Animator::GetBehaviour(MonoClass* scriptClass)
{
    Prepare();
    // The kept list is emptied before the playables are asked for, so the search does not run over
    // entries gathered earlier. GetBehaviours does this too.
    m_ControllerPlayables.clear();
    Object* found = nullptr;
    ForEachControllerPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable)
                              {
                                  found = playable.GetBehaviour(scriptClass);
                                  // The walk ends at the first playable that has a match, so graph
                                  // order decides between several.
                                  return found == nullptr;
                              });
    return found;
}

dynamic_array<int32_t> Animator::GetBehaviours(MonoClass* scriptClass)
{
    Prepare();
    m_ControllerPlayables.clear();
    // The results are appended playable by playable in graph order, without removing duplicates.
    // The array carries the temporary memory label, so it suits immediate use and not long
    // keeping.
    dynamic_array<int32_t> found(kMemTempAlloc);
    ForEachControllerPlayable(GetControllerPlayables(),
                              [&](AnimatorControllerPlayable& playable)
                              {
                                  for (int32_t id : playable.GetBehaviours(scriptClass))
                                      found.push_back(id);
                                  return true;
                              });
    return found;
}

// Root motion, the humanoid body and the pivot

Vector3f Animator::GetRootPosition() const
{
    // Before initialization the stored field is not exposed and a default vector is returned;
    // SetRootPosition ignores writes in the same state.
    return m_Initialized ? m_RootPosition : Vector3f();
}

void Animator::SetRootPosition(const Vector3f& position)
{
    if (m_Initialized)
        m_RootPosition = position;
}

Quaternionf Animator::GetRootRotation() const
{
    // SetRootRotation stores what it is given, so the normalizing is done here, on every read.
    return m_Initialized ? NormalizeSafe(m_RootRotation) : Quaternionf();
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    if (m_Initialized)
        m_RootRotation = rotation;
}

float Animator::GetGravityWeight() const
{
    // The motion output is reached through two pointers that may each be null, and 0 stands for
    // any missing link.
    if (!m_Initialized || m_Output == nullptr || m_Output->m_Motion == nullptr)
        return 0.0f;
    return m_Output->m_Motion->gravityWeight;
}

Vector3f Animator::GetBodyPosition() const
{
    // The body position is the root of the humanoid workspace's m_HumanPoseB. It exists only with
    // an initialized humanoid; otherwise the default vector is returned.
    const HumanPose* pose =
        m_Initialized && m_Humanoid != nullptr ? m_Humanoid->m_Workspace->m_HumanPoseB : nullptr;
    return pose != nullptr ? Vector3f(pose->m_RootX.t.x, pose->m_RootX.t.y, pose->m_RootX.t.z) : Vector3f();
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    // Writes into the same pose GetBodyPosition reads, so a read straight after returns the new
    // position. Without a pose the write is dropped.
    if (HumanPose* pose =
            m_Initialized && m_Humanoid != nullptr ? m_Humanoid->m_Workspace->m_HumanPoseB : nullptr)
        pose->m_RootX.t = float4(position.x, position.y, position.z, 0.0f);
}

bool Animator::GetBodyRotation(Quaternionf& rotation) const
{
    const HumanPose* pose =
        m_Initialized && m_Humanoid != nullptr ? m_Humanoid->m_Workspace->m_HumanPoseB : nullptr;
    // The result is false and rotation stays untouched when there is no pose, so callers must test
    // it before using the value.
    if (pose == nullptr)
        return false;
    rotation = NormalizeSafe(QuaternionOf(pose->m_RootX.q));
    return true;
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    // The quaternion is stored as given; GetBodyRotation normalizes it when it is read back.
    if (HumanPose* pose =
            m_Initialized && m_Humanoid != nullptr ? m_Humanoid->m_Workspace->m_HumanPoseB : nullptr)
        pose->m_RootX.q = float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

float Animator::GetPivotWeight() const
{
    return m_Initialized && m_Humanoid != nullptr ? m_Humanoid->m_Memory->m_PivotWeight : 0.0f;
}

bool Animator::IsRootPositionOrRotationControlledByCurves() const
{
    // An ordinal of -1 means that no curve is bound, so one bound ordinal of the two is enough.
    // The binding is tested directly, without asking whether the animator is initialized.
    return m_Binding != nullptr &&
           (m_Binding->m_RootPositionOrdinal != -1 || m_Binding->m_RootRotationOrdinal != -1);
}

// Bones and avatar

bool Animator::IsBoneTransform(Transform* transform)
{
    if (!m_Initialized || transform == nullptr || m_AvatarConstant == nullptr)
        return false;
    // The skeleton is searched from the avatar root if one is set, else from the animator's own
    // transform. GetBoneTransform chooses the same way, so both look at the same hierarchy.
    Transform* root = m_AvatarRoot != nullptr ? m_AvatarRoot : OwnTransform();
    if (root == nullptr)
        return false;
    // Serves only the bindings made inside this call. Each must go back to this same allocator
    // before the function returns.
    HeapBlobAllocator allocator{kMemTempAlloc};
    bool found = false;
    if (m_HasTransformHierarchy)
    {
        SkeletonTransformBinding* binding =
            CreateSkeletonTransformBinding(*root, *m_AvatarConstant, allocator);
        // With a full hierarchy every skeleton node has a slot, so the transform is compared with
        // each until one matches. A binding that could not be made skips the loop.
        for (uint32_t i = 0; binding != nullptr && i < binding->m_NodeCount && !found; ++i)
            found = binding->m_NodeTransforms[i] == transform;
        DestroySkeletonTransformBinding(binding, allocator);
    }
    else
    {
        // The animator's own exposed transforms, else those a binding would expose now.
        SkeletonTransformBinding* made =
            m_ExposedBinding == nullptr ? CreateExposedTransformBinding(*root, *m_AvatarConstant, allocator)
                                        : nullptr;
        // Only one of the two is used: the animator's own binding when it exists, else the one
        // made for this call. Only the latter may be destroyed below, since the animator goes on
        // using its own.
        const SkeletonTransformBinding* binding = m_ExposedBinding != nullptr ? m_ExposedBinding : made;
        // An exposed transform with node -1 belongs to no skeleton node and does not count as a
        // bone.
        for (uint32_t i = 0; binding != nullptr && i < binding->m_ExposedCount && !found; ++i)
            found = binding->m_Exposed[i].m_Transform == transform && binding->m_Exposed[i].m_Node != -1;
        DestroySkeletonTransformBinding(made, allocator);
    }
    return found;
}

Transform* Animator::GetBoneTransform(int32_t humanBone)
{
    Avatar* avatar = m_Avatar;
    // Human bones exist only for a humanoid avatar, so a generic one gives null here before any
    // lookup.
    if (!m_Initialized || avatar == nullptr || !avatar->IsHuman() || m_AvatarConstant == nullptr)
        return nullptr;
    const int32_t node = SkeletonNodeOfHumanBone(*avatar, *m_AvatarConstant, humanBone);
    Transform* root = m_AvatarRoot != nullptr ? m_AvatarRoot : OwnTransform();
    // A node of -1 means the bone is not mapped by this avatar. Ending here also makes the
    // unsigned cast of node below valid.
    if (node < 0 || root == nullptr)
        return nullptr;
    HeapBlobAllocator allocator{kMemTempAlloc};
    Transform* bone = nullptr;
    if (m_HasTransformHierarchy)
    {
        SkeletonTransformBinding* binding =
            CreateSkeletonTransformBinding(*root, *m_AvatarConstant, allocator);
        // The node comes from the avatar's index array, so it is checked against the binding's own
        // node count before it is used as an index.
        if (binding != nullptr && uint32_t(node) < binding->m_NodeCount)
            bone = binding->m_NodeTransforms[node];
        DestroySkeletonTransformBinding(binding, allocator);
    }
    else
    {
        // The animator's own exposed transforms, else those a binding would expose now.
        SkeletonTransformBinding* made =
            m_ExposedBinding == nullptr ? CreateExposedTransformBinding(*root, *m_AvatarConstant, allocator)
                                        : nullptr;
        // As in IsBoneTransform, the animator's own binding is borrowed, and only a binding made
        // here is destroyed.
        const SkeletonTransformBinding* binding = m_ExposedBinding != nullptr ? m_ExposedBinding : made;
        // Exposed entries are not ordered by node, as far as this search assumes, so they are
        // scanned for the wanted one. A bone that is not exposed gives null.
        for (uint32_t i = 0; binding != nullptr && i < binding->m_ExposedCount && bone == nullptr; ++i)
            if (binding->m_Exposed[i].m_Node == node)
                bone = binding->m_Exposed[i].m_Transform;
        DestroySkeletonTransformBinding(made, allocator);
    }
    return bone;
}

bool Animator::IsOptimizable() const
{
    Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->GetAsset() != nullptr;
}

bool Animator::HasRootMotion() const
{
    Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->HasRootMotionBone();
}

float Animator::GetHumanScale() const
{
    Avatar* avatar = m_Avatar;
    // Without an avatar the scale is 1, so multiplying by it changes nothing. The foot heights
    // below fall back to 0 for the same reason.
    return avatar != nullptr ? avatar->GetHumanScale() : 1.0f;
}

float Animator::GetLeftFeetBottomHeight() const
{
    Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetLeftFootBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetRightFootBottomHeight() : 0.0f;
}

// Statistics

std::string Animator::GetStats()
{
    if (!Prepare())
        return "Not initialized";
    // The clips are gathered only while the list is empty; later calls reuse m_Clips and just add
    // up the curves again.
    if (m_Clips.empty())
    {
        // If the graph's root is something other than the animator's own controller playable, the
        // clips are collected from that graph. Otherwise they come straight from the controller's
        // clip list.
        if (m_RootPlayable != nullptr && m_RootPlayable != m_ControllerPlayable)
        {
            if (auto* node = dynamic_cast<AnimationPlayable*>(m_RootPlayable))
                node->CollectAnimationClips(m_Clips);
        }
        else if (RuntimeAnimatorController* controller = m_Controller)
            for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
                m_Clips.push_back(static_cast<AnimationClip*>(clip));
    }
    ClipCurveStatistics sum;
    for (AnimationClip* clip : m_Clips)
    {
        // A null entry adds no curves, but it is still part of the clip count printed below, which
        // is the size of the list.
        if (clip == nullptr)
            continue;
        ClipCurveStatistics one;
        clip->CollectCurveStatistics(one);
        sum.positionCurves += one.positionCurves;
        sum.rotationCurves += one.rotationCurves;
        sum.scaleCurves += one.scaleCurves;
        sum.muscleCurves += one.muscleCurves;
        sum.genericCurves += one.genericCurves;
        sum.pptrCurves += one.pptrCurves;
        sum.totalCurves += one.totalCurves;
        sum.constantCurves += one.constantCurves;
        sum.denseCurves += one.denseCurves;
        sum.streamCurves += one.streamCurves;
    }
    // The share of all curves: 25 of 200 gives 12.5. With no curves at all the result is 0, which
    // avoids a division by zero.
    const auto percent = [&](int32_t count) -> double
    { return sum.totalCurves > 0 ? double(float(count) * 100.0f / float(sum.totalCurves)) : 0.0; };
    char text[512];
    // The size limit makes snprintf cut the text rather than run past the buffer, and it always
    // ends it with a zero. Arguments must stay in the order of the format, with the percentages
    // passed as double for %.1f.
    std::snprintf(text, sizeof(text),
                  "Clip Count: %d\n"
                  "Curves Pos: %d Rot: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n"
                  "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
                  int(m_Clips.size()), sum.positionCurves, sum.rotationCurves, sum.scaleCurves,
                  sum.muscleCurves, sum.genericCurves, sum.pptrCurves, sum.totalCurves, sum.constantCurves,
                  percent(sum.constantCurves), sum.denseCurves, percent(sum.denseCurves), sum.streamCurves,
                  percent(sum.streamCurves));
    // The return type is std::string, so the characters are copied out before the local buffer
    // goes away.
    return text;
}
