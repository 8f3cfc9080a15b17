/*
 * Builds an avatar constant from a game object's transforms and a human description, first running
 * checks that yield an error message, then creating the records in a scratch allocator.
 * BuildAvatar flattens the hierarchy into a list with parents before children, and a position in
 * that list is also the node index used by the skeleton, its poses and the name hashes. A human
 * build derives a second, smaller skeleton from the mapped bones; the other kinds may derive a
 * chain down to the root-motion node. The order matters, as BuildHuman uses the hips entry without
 * testing it and relies on the checks. The avatar is written in the last step, so an earlier
 * failure shows only in the error string.
 */
#include "Runtime/Animation/AvatarBuilder.h"

#include "Runtime/Animation/AnimationLinearAllocator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarConstant.h"
#include "Runtime/Animation/HumanSetup.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/HumanTraits.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Strings/StringCRC32.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

namespace
{
// Pi divided by 180: 90 degrees times this is about 1.5708 radians.
constexpr float kBuilderDegreesToRadians = 0.017453292f;

// The attribute makes the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it in this position on a definition.
std::string BuilderMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string BuilderMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Formatting takes two passes, and vsnprintf uses up the list it is given, so the measuring
    // pass works on a copy.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A format error (negative length) and an empty result both give an empty string. For "Hips"
    // the length is 4: the string holds 4 characters and the second pass is told 5, its terminator
    // landing on the string's own.
    std::string text(length > 0 ? size_t(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// Depth-first, a transform before its children, children in order; with `names`, only the
// transforms whose name it holds (their subtrees are still walked). An explicit stack, since a
// script may build a hierarchy deeper than the call stack allows.
std::vector<NamedTransform> CollectTransforms(Transform& root, const std::vector<std::string>* names)
{
    std::vector<NamedTransform> out;
    std::vector<NamedTransform> stack;
    // The root's path is empty, so paths are relative to it: a child reads "Hips" and a grandchild
    // "Hips/Spine".
    stack.push_back({root.GetName(), std::string(), &root});
    while (!stack.empty())
    {
        NamedTransform entry = std::move(stack.back());
        stack.pop_back();
        Transform& transform = *entry.transform;
        // Children are pushed last to first because the stack reverses them. With children A and
        // B, B is pushed, then A; A is popped next and its whole subtree is walked before B.
        for (int c = transform.GetChildrenCount(); c-- > 0;)
        {
            Transform& child = transform.GetChild(c);
            NamedTransform next{child.GetName(), entry.path, &child};
            AppendPathComponent(next.path, next.name);
            stack.push_back(std::move(next));
        }
        // The filter comes after the children are pushed, since they build on entry.path and the
        // move empties it. A child of a skipped transform therefore still has the skipped name in
        // its path.
        if (names == nullptr || ContainsName(*names, entry.name))
            out.push_back(std::move(entry));
    }
    return out;
}

// Gives the first exact match at or after from, so among transforms sharing a name the earliest in
// depth-first order wins.
int FindByName(const std::vector<NamedTransform>& list, const std::string& name, size_t from = 0)
{
    for (size_t i = from; i < list.size(); ++i)
        if (list[i].name == name)
            return int(i);
    return -1;
}

// Compares identity, not names, so a namesake elsewhere in the hierarchy cannot be taken for the
// transform.
int FindByTransform(const std::vector<NamedTransform>& list, const Transform* transform)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].transform == transform)
            return int(i);
    return -1;
}

// The name of human bone 0..53 (body bones, then the left and the right fingers).
std::string HumanBoneName(int bone)
{
    if (bone < kHumanBodyBoneCount)
        return GetBodyBoneName(bone);
    // Counts from the first left finger bone. When finger equals kHumanFingerBoneCount, the
    // remainder is 0 and the left flag false, which is the first bone of the right hand.
    const int finger = bone - kHumanBodyBoneCount;
    return GetFingerBoneName(finger % kHumanFingerBoneCount, finger < kHumanFingerBoneCount);
}

// The first entry with the name wins and null means the bone is not described. The pointer leads
// into the description's own vector, so it holds only while that vector is unchanged.
const HumanBone* FindHumanBone(const HumanDescription& description, const std::string& boneName)
{
    for (const HumanBone& bone : description.m_HumanBones)
        if (bone.m_HumanBoneName == boneName)
            return &bone;
    return nullptr;
}

xform LocalXform(const Transform& transform)
{
    const Vector3f& p = transform.GetLocalPosition();
    const Quaternionf& q = transform.GetLocalRotation();
    const Vector3f& s = transform.GetLocalScale();
    xform x;
    // The spare lanes are neutral: 0 in the translation, 1 in the scale, so adding or multiplying
    // leaves them alone.
    x.t = float4(p.x, p.y, p.z, 0.0f);
    x.q = float4(q.x, q.y, q.z, q.w);
    x.s = float4(s.x, s.y, s.z, 1.0f);
    return x;
}

// Uses the same lane layout as LocalXform, since both kinds of value can end up in one reference
// pose.
xform SkeletonBoneXform(const SkeletonBone& bone)
{
    xform x;
    x.t = float4(bone.m_Position.x, bone.m_Position.y, bone.m_Position.z, 0.0f);
    x.q = float4(bone.m_Rotation.x, bone.m_Rotation.y, bone.m_Rotation.z, bone.m_Rotation.w);
    x.s = float4(bone.m_Scale.x, bone.m_Scale.y, bone.m_Scale.z, 1.0f);
    return x;
}

// Phase 1 of a build: every check, in order; the first failure's message, or "".
class BuildChecks
{
public:
    // The description is held by reference and must outlive this object.
    BuildChecks(const HumanDescription& description, AvatarBuilder::AvatarKind kind)
        : m_Description(description), m_Kind(kind)
    {
    }

    // Looks at the description alone, so it can run before any transform is collected. Required
    // bones must have an entry here; whether their transforms exist is tested in CheckHierarchy.
    std::string CheckDescription() const
    {
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
            if (IsRequiredBone(b) && FindHumanBone(m_Description, GetBodyBoneName(b)) == nullptr)
                return BuilderMessage("Required human bone '%s' not found", GetBodyBoneName(b).c_str());
        const std::vector<HumanBone>& bones = m_Description.m_HumanBones;
        for (size_t i = 0; i < bones.size(); ++i)
        {
            if (bones[i].m_TransformName.empty())
                continue;
            // Each pair is met once, and the message names the later entry's transform first: Hips
            // on A followed by Hips on B reads "with transform 'B' and 'A'".
            for (size_t j = i + 1; j < bones.size(); ++j)
                if (bones[j].m_HumanBoneName == bones[i].m_HumanBoneName)
                    return BuilderMessage("Found duplicate human bone '%s' with transform '%s' and '%s'",
                                          bones[i].m_HumanBoneName.c_str(), bones[j].m_TransformName.c_str(),
                                          bones[i].m_TransformName.c_str());
        }
        // A transform may serve only one human bone, because BuildHuman stores a single body
        // number per node and a second bone would overwrite the first. As a separate pass, it
        // reports only after the search for repeated human bones has finished.
        for (size_t i = 0; i < bones.size(); ++i)
        {
            if (bones[i].m_TransformName.empty())
                continue;
            for (size_t j = i + 1; j < bones.size(); ++j)
                if (bones[j].m_TransformName == bones[i].m_TransformName)
                    return BuilderMessage("Found duplicate transform '%s' for human bone '%s' and '%s'",
                                          bones[i].m_TransformName.c_str(), bones[j].m_HumanBoneName.c_str(),
                                          bones[i].m_HumanBoneName.c_str());
        }
        return std::string();
    }

    // Expects the unfiltered list of the whole hierarchy, so a failure here means the transform
    // does not exist at all, not that the description left it out of the skeleton.
    std::string CheckNamedTransforms(const std::vector<NamedTransform>& all) const
    {
        if (m_Kind == AvatarBuilder::kHumanAvatar)
        {
            const HumanBone* hips = FindHumanBone(m_Description, GetBodyBoneName(kHips));
            const std::string name = hips != nullptr ? hips->m_TransformName : std::string();
            if (FindByName(all, name) < 0)
                return BuilderMessage("Transform '%s' for human bone '%s' not found", name.c_str(), "Hips");
        }
        else if (m_Kind == AvatarBuilder::kGenericAvatar &&
                 !m_Description.m_RootMotionTransformName.empty() &&
                 FindByName(all, m_Description.m_RootMotionTransformName) < 0)
            return BuilderMessage("Cannot find root motion transform '%s'",
                                  m_Description.m_RootMotionTransformName.c_str());
        return std::string();
    }

    // Expects the list that will become the skeleton. A transform that exists in the hierarchy but
    // was filtered out counts as not found here.
    std::string CheckHierarchy(const std::vector<NamedTransform>& list, const Transform& root) const
    {
        for (int b = 0; b < kHumanBodyBoneCount; ++b)
        {
            if (!IsRequiredBone(b))
                continue;
            const HumanBone* bone = FindHumanBone(m_Description, GetBodyBoneName(b));
            if (bone == nullptr)
                return BuilderMessage("Required human bone '%s' not found", GetBodyBoneName(b).c_str());
            if (FindByName(list, bone->m_TransformName) < 0)
                return BuilderMessage("Transform '%s' for human bone '%s' not found",
                                      bone->m_TransformName.c_str(), GetBodyBoneName(b).c_str());
        }
        // The index is used untested: the loop above has returned for a required bone without an
        // entry, which covers the hips as long as they count as required.
        const Transform& hips = *list[size_t(BoneEntry(list, kHips))].transform;
        const Transform* hipsParent = hips.GetParent();
        if (hipsParent == nullptr)
            return BuilderMessage("Hips bone '%s' must have a parent", hips.GetName());
        // BuildHuman makes the hips' parent node 0 of the human skeleton, so it must have a node
        // of its own.
        if (FindByTransform(list, hipsParent) < 0)
            return BuilderMessage("Hips bone parent '%s' must be included in the HumanDescription Skeleton",
                                  hipsParent->GetName());
        for (int bone = 0; bone < kHumanBoneCount; ++bone)
        {
            const int entry = BoneEntry(list, bone);
            if (entry < 0)
                continue;
            // Climbs past optional bones to the nearest required ancestor. If C has the optional
            // parent B, and B the required parent A, the transform of C is tested against that of
            // A, even where B is mapped.
            int required = GetParentBone(bone);
            while (required >= 0 && !IsRequiredBone(required))
                required = GetParentBone(required);
            const int requiredEntry = required >= 0 ? BoneEntry(list, required) : -1;
            // The topmost bone has no ancestor to be compared with.
            if (requiredEntry < 0)
                continue;
            if (!IsChildOrSameTransform(*list[size_t(entry)].transform,
                                        *list[size_t(requiredEntry)].transform))
                return BuilderMessage("Transform '%s' is not an ancestor of '%s'",
                                      list[size_t(requiredEntry)].name.c_str(),
                                      list[size_t(entry)].name.c_str());
        }
        // A set keeps the parent test below from searching the whole list once per entry.
        std::unordered_set<const Transform*> listed;
        for (const NamedTransform& entry : list)
            listed.insert(entry.transform);
        for (const NamedTransform& entry : list)
        {
            const Transform* parent = entry.transform->GetParent();
            // The root, and transforms directly below it, are exempt, so the root need not be
            // described. In Root/Armature/Hips, Armature passes without Root, but Hips needs
            // Armature.
            if (entry.transform == &root || parent == nullptr || parent == &root)
                continue;
            // An unlisted parent would get index -1 in BuildSkeletonFromTransforms and cut the
            // skeleton into separate trees.
            if (listed.count(parent) == 0)
                return BuilderMessage(
                    "Transform '%s' parent '%s' must be included in the HumanDescription Skeleton",
                    entry.name.c_str(), parent->GetName());
        }
        return std::string();
    }

private:
    // The first entry holding the transform of human bone 0..53, -1 when the bone has no
    // HumanBone or its transform is not listed.
    int BoneEntry(const std::vector<NamedTransform>& list, int bone) const
    {
        const HumanBone* found = FindHumanBone(m_Description, HumanBoneName(bone));
        return found != nullptr ? FindByName(list, found->m_TransformName) : -1;
    }

    const HumanDescription& m_Description;
    AvatarBuilder::AvatarKind m_Kind;
};

// Phase 2, human kind: the Human of the avatar skeleton `avatar` (global rest pose `global`).
Human* BuildHuman(const HumanDescription& description, const std::vector<NamedTransform>& list,
                  const Skeleton& avatar, const SkeletonPose& global, OffsetPtrArrayAllocator& allocator)
{
    const size_t count = list.size();
    // Maps from skeleton node to bone number, one for the body and one for each hand, with -1 for
    // a node that is not mapped.
    std::vector<int> body(count, -1), left(count, -1), right(count, -1);
    bool hasLeft = false, hasRight = false;
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        if (const HumanBone* bone = FindHumanBone(description, GetBodyBoneName(b)))
            for (size_t n = 0; n < count; ++n)
                if (list[n].name == bone->m_TransformName)
                    body[n] = b;
    for (int side = 0; side < 2; ++side)
    {
        // Fingers are numbered from 0 within their own hand, hence two maps. The flag records that
        // at least one finger was matched; without one, that hand gets no record.
        std::vector<int>& hand = side == 0 ? left : right;
        bool& has = side == 0 ? hasLeft : hasRight;
        for (int k = 0; k < kHumanFingerBoneCount; ++k)
            if (const HumanBone* bone = FindHumanBone(description, GetFingerBoneName(k, side == 0)))
                for (size_t n = 0; n < count; ++n)
                    if (list[n].name == bone->m_TransformName)
                    {
                        hand[n] = k;
                        has = true;
                    }
    }

    // Used without a null test because the checks have already found the hips.
    const HumanBone* hipsBone = FindHumanBone(description, GetBodyBoneName(kHips));
    const int hipsNode = FindByName(list, hipsBone->m_TransformName);
    const int hipsParent = avatar.m_Node.Get()[hipsNode].m_ParentId;
    // A marked node gets a place in the human skeleton. It need not be mapped itself; a node in
    // between is kept for its transform and gets no axes.
    std::vector<bool> marked(count, false);
    for (size_t n = 0; n < count; ++n)
        if (body[n] >= 0 || left[n] >= 0 || right[n] >= 0)
            MarkNodeChain(avatar, marked, int(n), hipsNode);
    // Starts at 1 for the hips' parent, which becomes node 0. If Hips, an unmapped node and Spine
    // are marked, there are 4 nodes and 2 axes.
    uint32_t nodeCount = 1, axesCount = 0;
    for (size_t n = 0; n < count; ++n)
        if (marked[n])
        {
            ++nodeCount;
            if (body[n] >= 0 || left[n] >= 0 || right[n] >= 0)
                ++axesCount;
        }

    Skeleton* skeleton = CreateSkeleton(nodeCount, axesCount, allocator);
    // The count is compared as well as the pointer, because the loops below index the arrays up to
    // nodeCount.
    if (skeleton == nullptr || skeleton->m_Count != nodeCount)
        return nullptr;
    const uint32_t* avatarIDs = avatar.m_ID.Get();
    SkeletonNode* nodes = skeleton->m_Node.Get();
    uint32_t* ids = skeleton->m_ID.Get();
    // Node 0 carries the path hash of the hips' parent, so the pose copy and the parent search can
    // match it by identifier.
    ids[0] = hipsParent >= 0 ? avatarIDs[hipsParent] : 0;
    nodes[0].m_ParentId = -1;
    nodes[0].m_AxesId = -1;
    uint32_t next = 1;
    int32_t nextAxes = 0;
    // Ascending order meets parents before their children, so a marked parent already has its new
    // index when a child looks for it.
    for (size_t n = 0; n < count; ++n)
    {
        if (!marked[n])
            continue;
        ids[next] = avatarIDs[n];
        const int parent = avatar.m_Node.Get()[n].m_ParentId;
        nodes[next].m_ParentId = -1;
        // Only the nodes made so far: later ones still hold identifier 0, which is a real path
        // hash (the root's).
        for (uint32_t h = 0; parent >= 0 && h < next; ++h)
            if (ids[h] == avatarIDs[parent])
            {
                nodes[next].m_ParentId = int32_t(h);
                break;
            }
        // Axes are handed out in node order under the same condition that counted them, so the
        // indices run from 0 to axesCount - 1 with no gaps.
        nodes[next].m_AxesId = body[n] >= 0 || left[n] >= 0 || right[n] >= 0 ? nextAxes++ : -1;
        ++next;
    }

    // The first pose is handed to the Human; scratch only holds the global rest transforms that
    // the set-up calls read.
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, allocator);
    SkeletonPose* scratch = CreateSkeletonPose(*skeleton, allocator);
    if (pose == nullptr || scratch == nullptr)
        return nullptr;
    Human* human = CreateHuman(skeleton, pose, 0, axesCount, allocator);
    if (human == nullptr)
        return nullptr;
    Hand* leftHand = hasLeft ? CreateHand(allocator) : nullptr;
    Hand* rightHand = hasRight ? CreateHand(allocator) : nullptr;
    human->m_LeftHand.Set(leftHand);
    // The flag follows the pointer, so a hand counts as present exactly when its record exists.
    human->m_HasLeftHand = leftHand != nullptr;
    human->m_RightHand.Set(rightHand);
    human->m_HasRightHand = rightHand != nullptr;
    for (size_t n = 0; n < count; ++n)
    {
        // The two skeletons number their nodes differently, as unmarked nodes are left out and
        // node 0 is the hips' parent, so the path hash links them. Unmarked nodes have no mapping
        // and fall through the three tests.
        const int node = FindSkeletonNodeIndex(*skeleton, avatarIDs[n]);
        if (body[n] >= 0)
            human->m_HumanBoneIndex[body[n]] = node;
        if (left[n] >= 0 && leftHand != nullptr)
            leftHand->m_HandBoneIndex[left[n]] = node;
        if (right[n] >= 0 && rightHand != nullptr)
            rightHand->m_HandBoneIndex[right[n]] = node;
    }
    human->m_ArmTwist = description.m_ArmTwist;
    human->m_ForeArmTwist = description.m_ForeArmTwist;
    human->m_UpperLegTwist = description.m_UpperLegTwist;
    human->m_LegTwist = description.m_LegTwist;
    human->m_ArmStretch = description.m_ArmStretch;
    human->m_LegStretch = description.m_LegStretch;
    human->m_FeetSpacing = description.m_FeetSpacing;
    human->m_HasTDoF = description.m_HasTDoF;

    SkeletonPoseCopyByID(avatar, global, *skeleton, *scratch);
    // Must follow the copy, which would otherwise put the global transform of the hips' parent
    // back into node 0.
    scratch->m_X.Get()[0] = xform();
    FoldMissingBoneMasses(*human);
    HumanSetupAxes(*human, *scratch);
    HumanSetupColliders(*human, *scratch);
    if (leftHand != nullptr)
        HandSetupAxes(*leftHand, *scratch, *skeleton, true);
    if (rightHand != nullptr)
        HandSetupAxes(*rightHand, *scratch, *skeleton, false);

    // Described limits go in after the axes set-up, so that the set-up cannot overwrite them.
    for (int b = 0; b < kHumanBodyBoneCount; ++b)
        if (const HumanBone* bone = FindHumanBone(description, GetBodyBoneName(b)))
            ApplyHumanLimit(*human, bone->m_Limit, human->m_HumanBoneIndex[b]);
    for (int side = 0; side < 2; ++side)
    {
        // Finger limits go through the Human too: a hand stores only node indices, and these refer
        // to the human skeleton, where the axes live.
        const Hand* hand = side == 0 ? leftHand : rightHand;
        for (int k = 0; hand != nullptr && k < kHumanFingerBoneCount; ++k)
            if (const HumanBone* bone = FindHumanBone(description, GetFingerBoneName(k, side == 0)))
                ApplyHumanLimit(*human, bone->m_Limit, hand->m_HandBoneIndex[k]);
    }
    return human;
}

// Phase 2, other kinds: the chain from the top of the root-motion node's tree down to it.
Skeleton* BuildRootMotionSkeleton(const Skeleton& avatar, int node, OffsetPtrArrayAllocator& allocator)
{
    // Collected from the node upwards, so the order is child first.
    std::vector<int> chain;
    // Parents precede their children, so each step goes to a smaller index and the walk ends.
    for (int n = node; n >= 0 && uint32_t(n) < avatar.m_Count;)
    {
        chain.push_back(n);
        const int parent = avatar.m_Node.Get()[n].m_ParentId;
        n = parent < n ? parent : -1;
    }
    Skeleton* skeleton = CreateSkeleton(uint32_t(chain.size()), 0, allocator);
    if (skeleton == nullptr || skeleton->m_Count != chain.size())
        return nullptr;
    // Reverses the chain so that parents come first. For node 5 with parent 2 and grandparent 0,
    // the chain 5, 2, 0 becomes nodes 0, 1, 2 with the hashes of 0, 2, 5 and the parents -1, 0, 1.
    for (size_t i = 0; i < chain.size(); ++i)
    {
        const int source = chain[chain.size() - 1 - i];
        skeleton->m_Node.Get()[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_Node.Get()[i].m_AxesId = -1;
        skeleton->m_ID.Get()[i] = avatar.m_ID.Get()[source];
    }
    return skeleton;
}
} // namespace

// Record i becomes node i, an agreement that FillPoseFromTransforms and BuildAvatar depend on.
// Null is returned when the skeleton cannot be created at full size.
Skeleton* BuildSkeletonFromTransforms(const std::vector<NamedTransform>& records, IDToNameMap& tos,
                                      OffsetPtrArrayAllocator& allocator)
{
    Skeleton* skeleton = CreateSkeleton(uint32_t(records.size()), 0, allocator);
    if (skeleton == nullptr || skeleton->m_Count != records.size())
        return nullptr;
    std::unordered_map<const Transform*, int32_t> index;
    for (size_t i = 0; i < records.size(); ++i)
        index.emplace(records[i].transform, int32_t(i));
    for (size_t i = 0; i < records.size(); ++i)
    {
        // A parent missing from the records, or no parent at all, makes the node a root with index
        // -1.
        const auto parent = index.find(records[i].transform->GetParent());
        skeleton->m_Node.Get()[i].m_ParentId = parent != index.end() ? parent->second : -1;
        skeleton->m_Node.Get()[i].m_AxesId = -1;
        // Hashes the full path, unlike the name hashes in BuildAvatar, so equal names under
        // different parents stay distinct; the path is also recorded in tos.
        skeleton->m_ID.Get()[i] = AddTransformPath(tos, records[i].path);
    }
    return skeleton;
}

// Copies local, not global, transforms and stops at the shorter of the two, so a size mismatch
// cannot write past the pose.
void FillPoseFromTransforms(SkeletonPose& pose, const std::vector<NamedTransform>& records)
{
    for (size_t i = 0; i < records.size() && i < pose.m_Count; ++i)
        pose.m_X.Get()[i] = LocalXform(*records[i].transform);
}

// Replaces the limit of the axes attached to a node. It does nothing for an unmapped bone (node
// -1), a limit not marked as modified, or a node without axes, so the limit already there stays.
void ApplyHumanLimit(Human& human, const HumanBoneLimit& limit, int node)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (node < 0 || !limit.m_Modified || skeleton == nullptr || uint32_t(node) >= skeleton->m_Count)
        return;
    const int32_t axes = skeleton->m_Node.Get()[node].m_AxesId;
    if (axes < 0 || uint32_t(axes) >= skeleton->m_AxesCount)
        return;
    Limit& target = skeleton->m_AxesArray.Get()[axes].m_Limit;
    // Descriptions hold degrees and the skeleton radians: a range of -40 to 60 is stored as about
    // -0.698 to 1.047.
    target.m_Min = float4(limit.m_Min.x, limit.m_Min.y, limit.m_Min.z, 0.0f) * kBuilderDegreesToRadians;
    target.m_Max = float4(limit.m_Max.x, limit.m_Max.y, limit.m_Max.z, 0.0f) * kBuilderDegreesToRadians;
}

namespace AvatarBuilder
{
void BuildAvatar(std::string& error, Avatar& avatar, Zelva::GameObject* root,
                 const HumanDescription& description, AvatarKind kind, bool useHierarchyAsReference,
                 bool onlyDescribedTransforms)
{
    error.clear();
    Transform* rootTransform = root != nullptr ? root->QueryComponentTransform() : nullptr;
    if (rootTransform == nullptr)
    {
        error =
            BuilderMessage("AvatarBuilder '%s': %s", root != nullptr ? root->GetName() : "",
                           root != nullptr ? "The root game object has no transform" : "No root game object");
        return;
    }
    const bool human = kind == kHumanAvatar;

    // Phase 1: the checks.
    BuildChecks checks(description, kind);
    // The description is checked first and only for the human kind, as the other kinds map no
    // bones. Each later check runs only while problem is empty, so the first message is the one
    // reported.
    std::string problem = human ? checks.CheckDescription() : std::string();
    std::vector<NamedTransform> list;
    if (problem.empty())
        problem = checks.CheckNamedTransforms(CollectTransforms(*rootTransform, nullptr));
    if (problem.empty())
    {
        std::vector<std::string> described;
        if (onlyDescribedTransforms)
            for (const SkeletonBone& bone : description.m_SkeletonBones)
                described.push_back(bone.m_Name);
        // Null takes every transform, while an empty list of names takes none, so a restricted
        // build without skeleton bones yields an empty list.
        list = CollectTransforms(*rootTransform, onlyDescribedTransforms ? &described : nullptr);
        if (human)
            problem = checks.CheckHierarchy(list, *rootTransform);
    }
    if (!problem.empty())
    {
        error = BuilderMessage("AvatarBuilder '%s': %s", root->GetName(), problem.c_str());
        return;
    }

    // Phase 2: the records, in a scratch allocator released on return.
    AnimationLinearAllocator allocator(AnimationLinearAllocator::kAvatarBuildBlockSize, kMemAnimation);
    IDToNameMap tos;
    const uint32_t count = uint32_t(list.size());
    Skeleton* skeleton = BuildSkeletonFromTransforms(list, tos, allocator);
    SkeletonPose* reference = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    SkeletonPose* global = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    SkeletonPose* defaultPose = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    // An empty list leaves this null without being a failure, which is why the test below also
    // looks at count.
    uint32_t* nameIDs =
        count > 0 ? static_cast<uint32_t*>(allocator.Allocate(size_t(count) * sizeof(uint32_t), 4)) : nullptr;
    if (skeleton == nullptr || reference == nullptr || global == nullptr || defaultPose == nullptr ||
        (count > 0 && nameIDs == nullptr))
    {
        error =
            BuilderMessage("AvatarBuilder '%s': %s", root->GetName(), "Out of memory building the avatar");
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const std::string& path = list[i].path;
        // Hashes only the last component: "Hips/Spine" is hashed as "Spine".
        nameIDs[i] = CRC32OfString(AfterLastSlash(path.c_str(), path.size()));
    }
    // Comes before the loop over the described bones, so that a described transform overrides the
    // one taken from the hierarchy.
    if (useHierarchyAsReference)
        FillPoseFromTransforms(*reference, list);
    const std::vector<SkeletonBone>& bones = description.m_SkeletonBones;
    for (size_t b = 0; b < bones.size() && count > 0; ++b)
    {
        // The first described bone may match only the first entry, and later ones search from
        // entry 1. With entries Rig, Hips, Rig, a first bone "Rig" sets node 0 and a later "Rig"
        // sets node 2 instead of overwriting the root.
        const int node =
            b == 0 ? (list[0].name == bones[0].m_Name ? 0 : -1) : FindByName(list, bones[b].m_Name, 1);
        if (node >= 0)
            reference->m_X.Get()[node] = SkeletonBoneXform(bones[b]);
    }
    // Has to follow the last write to the reference pose, as both the human axes and the
    // root-motion transform are read from this result.
    SkeletonPoseComputeGlobal(*skeleton, *reference, *global);
    // The default pose records how the hierarchy stands now, whatever rest pose the description
    // gave.
    FillPoseFromTransforms(*defaultPose, list);

    Human* humanPart = nullptr;
    Skeleton* rootMotion = nullptr;
    int32_t rootMotionIndex = -1;
    xform rootMotionX;
    if (human)
    {
        humanPart = BuildHuman(description, list, *skeleton, *global, allocator);
        if (humanPart == nullptr)
        {
            error = BuilderMessage("AvatarBuilder '%s': %s", root->GetName(),
                                   "Out of memory building the avatar");
            return;
        }
    }
    else
    {
        // Without a match the index stays -1, the chain stays null and rootMotionX keeps its
        // default value.
        rootMotionIndex = FindByName(list, description.m_RootMotionTransformName);
        if (rootMotionIndex >= 0)
        {
            rootMotionX = global->m_X.Get()[rootMotionIndex];
            rootMotion = BuildRootMotionSkeleton(*skeleton, rootMotionIndex, allocator);
        }
    }
    // At most one of humanPart and rootMotion is set, as the two branches above exclude each
    // other.
    AvatarConstant* constant = CreateAvatarConstant(skeleton, reference, defaultPose, humanPart, rootMotion,
                                                    rootMotionIndex, rootMotionX, allocator);
    if (constant == nullptr)
    {
        error =
            BuilderMessage("AvatarBuilder '%s': %s", root->GetName(), "Out of memory building the avatar");
        return;
    }
    constant->m_SkeletonNameIDCount = count;
    constant->m_SkeletonNameIDArray.Set(nameIDs);
    // The constant and the records it points to lie in the local allocator, so their addresses
    // must not be used after this function returns.
    avatar.SetAvatarConstant(constant, tos);
}
} // namespace AvatarBuilder
