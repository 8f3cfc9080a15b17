/*
 * Solves look-at, limb goals and limb twist in place on a pair of poses, one of local and one of
 * global transforms. SolveHumanoidIK runs the look-at first because it moves the shoulders the
 * arms hang from, then the position goals, then the rotation goals, which need the limbs already
 * placed. Each step changes one pose and must carry the change over to the other before the next
 * step reads it, which is what the chain updates between the calls do. TwistSolve is a separate
 * entry point that uses the global pose as working space.
 */
#include "Runtime/Animation/HumanIK.h"

#include "Runtime/Animation/HumanPoseOperations.h"
#include "Runtime/Animation/HumanRetarget.h"
#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/SkeletonLimbs.h"
#include "Runtime/Animation/SkeletonOperations.h"
#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kIKDegreesToRadians = 0.017453292f;
constexpr float kIKRadiansToDegrees = 57.29578f;
constexpr float kIKInvTwoPi = 0.15915494f;
// Below this twist (degrees) the end bone keeps its roll.
constexpr float kIKMinimumEndTwist = 0.05f;
// The bend fraction below which the hint leaves a nearly straight limb alone.
constexpr float kIKHintBendFraction = 0.05f;

struct HumanIKLimb
{
    // The end bone comes first, not in chain order, so the table rows below must keep this order.
    int end, upper, middle;
};
// Rows are indexed by goal number: left foot, right foot, left hand, right hand.
constexpr HumanIKLimb kHumanIKLimbs[kHumanGoalCapacity] = {{kLeftFoot, kLeftUpperLeg, kLeftLowerLeg},
                                                           {kRightFoot, kRightUpperLeg, kRightLowerLeg},
                                                           {kLeftHand, kLeftUpperArm, kLeftLowerArm},
                                                           {kRightHand, kRightUpperArm, kRightLowerArm}};

float IKClamp01(float v)
{
    return std::min(std::max(v, 0.0f), 1.0f);
}

float4 AsPoint(const float4& v)
{
    // The fourth lane is cleared so that four-lane lengths and dot products measure x, y and z
    // only.
    return float4(v.x, v.y, v.z, 0.0f);
}

int32_t IKParentNode(const Skeleton& skeleton, int32_t node)
{
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    // Parents must come before their children in the node array; an index that breaks this is
    // treated as no parent.
    return parent >= 0 && parent < node ? parent : -1;
}

// The IK pass over one human: the skeleton, its rest pose and the two poses being solved.
class HumanIKPass
{
public:
    // Dereferences the skeleton pointer, so IKPosesHoldSkeleton must have passed before a pass is
    // built.
    HumanIKPass(const Human& human, SkeletonPose& local, SkeletonPose& global)
        : m_Human(human), m_Skeleton(*human.m_Skeleton.Get()), m_Local(local), m_Global(global)
    {
    }

    void LookAt(const HumanPose& pose);
    void PositionGoal(int goal, const HumanGoal& record);
    void RotationGoal(int goal, const HumanGoal& record, SkeletonPose& scratch);

private:
    int32_t Node(int bone) const { return HumanBoneNode(m_Human, bone); }
    xform& G(int32_t node) { return m_Global.m_X.Get()[node]; }
    // Globals of the chain from `top` down to `node`, from top's parent's current global.
    void UpdateGlobals(int32_t top, int32_t node)
    {
        SkeletonPoseComputeGlobalChain(m_Skeleton, m_Local, m_Global, node, top);
    }
    // Writes one node's global back into its local. The globals of its descendants are stale until
    // UpdateGlobals runs from this node or above.
    void Commit(int32_t node) { SkeletonPoseComputeLocalChain(m_Skeleton, m_Global, m_Local, node, node); }
    float4 HeadAxes() { return BoneAxesRotation(m_Human, kHead, G(Node(kHead)).q); }
    // Where the head looks from: between the eyes when both exist, else the head itself.
    float4 SightOrigin()
    {
        const int32_t head = Node(kHead);
        const int32_t left = Node(kLeftEye), right = Node(kRightEye);
        const SkeletonPose* rest = m_Human.m_SkeletonPose.Get();
        if (left < 0 || right < 0 || rest == nullptr || uint32_t(std::max(left, right)) >= rest->m_Count)
            return G(head).t;
        const xform* r = rest->m_X.Get();
        // The rest-pose eye offsets are carried by the head's current global, so the point follows
        // each head turn without the eyes' own globals being refreshed.
        return XformMulVec(G(head), (r[left].t + r[right].t) * 0.5f);
    }
    // Turns `node` toward the target, seen from `from` along the head's sight line.
    void Turn(int32_t node, const float4& from, const float4& fromAxes, const float4& axis,
              const float4& target, float weight)
    {
        const float4 q = LookAtRotation(G(node), from, fromAxes, axis, target, weight);
        // The turn is a global rotation, so it multiplies from the left. The node's position stays
        // put.
        G(node).q = FastNormalize(QuatMul(q, G(node).q));
        // Without this the next UpdateGlobals would rebuild the global from the old local and the
        // turn would be lost.
        Commit(node);
    }

    const Human& m_Human;
    const Skeleton& m_Skeleton;
    SkeletonPose& m_Local;
    SkeletonPose& m_Global;
};

void HumanIKPass::LookAt(const HumanPose& pose)
{
    // The four lanes work separately: x narrows the cone the target may lie in, y turns spine and
    // chest, z turns neck and head, w turns the eyes.
    const float4 e(IKClamp01(pose.m_LookAtWeight.x), IKClamp01(pose.m_LookAtWeight.y),
                   IKClamp01(pose.m_LookAtWeight.z), IKClamp01(pose.m_LookAtWeight.w));
    const int32_t spine = Node(kSpine), chest = Node(kChest), neck = Node(kNeck), head = Node(kHead);
    if (spine < 0 || head < 0)
        return;
    float4 target = AsPoint(pose.m_LookAtPosition);
    const float4 up(0.0f, 1.0f, 0.0f, 0.0f);

    if (e.x > 0.0f)
    {
        const float4 from = SightOrigin();
        const float4 d = target - from;
        // The head looks along negative y of its axes frame. The vector is given the target's
        // distance so that it can later stand in for the target offset.
        const float4 sight = QuatRotate(HeadAxes(), float4(0.0f, -Length4(d), 0.0f, 0.0f));
        float4 r = FastNormalize(QuatArc(sight, d));
        // Weight 0.5 leaves a 90 degree cone and weight 1 leaves none, which puts the target
        // straight ahead.
        r = ClampRotationAngle(r, (1.0f - e.x) * 180.0f * kIKDegreesToRadians);
        // The target is replaced by the point at the same distance in the clamped direction, and
        // the steps below aim at that point. With a 90 degree cone, a target 120 degrees off is
        // moved to 90 degrees off.
        target = from + QuatRotate(r, sight);
    }
    if (e.y > 0.0f)
    {
        // With a chest present the spine turns at half weight and the chest then works on what is
        // left at the full weight.
        Turn(spine, G(head).t, HeadAxes(), up, target, chest >= 0 ? 0.5f * e.y : e.y);
        if (chest >= 0)
        {
            // The spine turn has moved chest and head, so both are refreshed before the chest aims
            // from the head's new place.
            UpdateGlobals(spine, head);
            Turn(chest, G(head).t, HeadAxes(), up, target, e.y);
        }
    }
    if (e.z > 0.0f)
    {
        UpdateGlobals(spine, head);
        if (neck >= 0)
        {
            Turn(neck, SightOrigin(), HeadAxes(), up, target, 0.5f * e.z);
            UpdateGlobals(neck, head);
        }
        // Turning the head also moves the point between the eyes, so each pass aims again from the
        // new origin. The squared weight makes a single pass gentler: 0.5 gives 0.25.
        for (int i = 0; i < 3; ++i)
        {
            Turn(head, SightOrigin(), HeadAxes(), up, target, e.z * e.z);
            UpdateGlobals(head, head);
        }
    }
    if (e.w > 0.0f)
    {
        for (int eyeBone : {kLeftEye, kRightEye})
        {
            const int32_t eye = Node(eyeBone);
            if (eye < 0)
                continue;
            // The head steps refresh no further than the head, so the chain is brought up to date
            // down to the eye.
            UpdateGlobals(spine, eye);
            // The axis is negated by the look-at, so an eye looks along positive x of its own axes
            // frame, unlike the head.
            Turn(eye, G(eye).t, BoneAxesRotation(m_Human, eyeBone, G(eye).q), float4(-1.0f, 0.0f, 0.0f, 0.0f),
                 target, e.w);
        }
    }
}

void HumanIKPass::PositionGoal(int goal, const HumanGoal& record)
{
    const HumanIKLimb& limb = kHumanIKLimbs[goal];
    const int32_t hips = Node(kHips), end = Node(limb.end), upper = Node(limb.upper),
                  middle = Node(limb.middle);
    if (hips < 0 || end < 0 || upper < 0 || middle < 0)
        return;
    const float4 goalPosition = AsPoint(record.m_X.t);
    if (record.m_WeightT > 0.0f)
    {
        const float w = std::min(record.m_WeightT, 1.0f);
        // Starts at the hips because the look-at may have turned the spine that carries the arms.
        UpdateGlobals(hips, end);
        // Stretch is measured against the point the weighted end should reach, a quarter of the
        // way to the goal for weight 0.25. The two-bone solver below gets the full goal and
        // applies the weight itself.
        const float4 aim = G(end).t + (goalPosition - G(end).t) * w;
        const float stretch = w * (goal >= kLeftHandGoal ? m_Human.m_ArmStretch : m_Human.m_LegStretch);
        LimbStretch(m_Skeleton, upper, middle, end, aim, float4(stretch, stretch, stretch, stretch), m_Local,
                    m_Global);
        // The stretch may have changed the limb's lengths, so the solver must see fresh globals.
        UpdateGlobals(upper, end);
        SolveTwoBoneIK(m_Skeleton, upper, middle, end, goalPosition, w, m_Local, m_Global);
    }
    // The hint has its own weight and also runs when the position weight is 0. It follows the
    // position solve, so it acts on the limb as that solve left it.
    if (record.m_HintWeightT > 0.0f)
    {
        const float h = std::min(record.m_HintWeightT, 1.0f);
        UpdateGlobals(upper, end);
        LimbHint(m_Skeleton, upper, middle, end, AsPoint(record.m_HintT), h, m_Local, m_Global,
                 kIKHintBendFraction);
    }
    // The limb solvers leave the end's global behind its locals.
    UpdateGlobals(upper, end);
}

void HumanIKPass::RotationGoal(int goal, const HumanGoal& record, SkeletonPose& scratch)
{
    // Written as a negation so that a NaN weight is skipped too.
    if (!(record.m_WeightR > 0.0f))
        return;
    const HumanIKLimb& limb = kHumanIKLimbs[goal];
    const int32_t hips = Node(kHips), end = Node(limb.end);
    if (hips < 0 || end < 0)
        return;
    const float w = std::min(record.m_WeightR, 1.0f);
    UpdateGlobals(hips, end);
    // Goals are stored in the bone's axes frame, so the current rotation is converted into it,
    // blended there and converted back on the way out.
    float4 a = BoneAxesRotation(m_Human, limb.end, G(end).q);
    // The goal's rotation and its negation are the same orientation: blend along the shorter arc.
    const float4 wanted = Dot4(record.m_X.q, a) < 0.0f ? -record.m_X.q : record.m_X.q;
    a = FastNormalize(a + (wanted - a) * w);
    SetEndBoneRotation(m_Human, BoneRotationFromAxes(m_Human, limb.end, a), goal, m_Local, m_Global, scratch);
}

bool IKPosesHoldSkeleton(const Human& human, std::initializer_list<const SkeletonPose*> poses)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0)
        return false;
    // A pose may hold more nodes than the skeleton, but never fewer, since the chain functions
    // index it by skeleton node.
    for (const SkeletonPose* pose : poses)
        if (pose->m_Count < skeleton->m_Count)
            return false;
    return true;
}
} // namespace

float4 LookAtRotation(const xform& bone, const float4& fromPoint, const float4& fromAxesRotation,
                      const float4& axis, const float4& target, float weight)
{
    const float dist = Length4(AsPoint(target - fromPoint));
    // This is where the sight line is now at the target's distance, seen from the bone's pivot.
    // Measuring from the pivot accounts for the eyes or head sitting away from the bone that
    // turns.
    const float4 current = AsPoint(fromPoint - QuatRotate(fromAxesRotation, axis * dist) - bone.t);
    const float4 wanted = AsPoint(target - bone.t);
    const float4 c = Cross3(current, wanted);
    // Cross product and length product plus dot product form a rotation without trigonometry. For
    // perpendicular unit vectors both parts are 1, which normalises to 0.7071 each, a 90 degree
    // turn.
    const float4 q =
        FastNormalize(float4(c.x, c.y, c.z, Length4(current) * Length4(wanted) + Dot4(current, wanted)));
    // Weight 0 gives identity and weight 1 the whole turn, but the angle is not linear in between:
    // half weight on a 90 degree turn gives about 53 degrees.
    return FastNormalize(float4(weight * q.x, weight * q.y, weight * q.z, q.w));
}

float4 ClampRotationAngle(const float4& q, float angle)
{
    float4 n = FastNormalize(q);
    // Both signs mean the same rotation; a non-negative w picks the one of at most 180 degrees, so
    // the comparison below is valid.
    if (n.w < 0.0f)
        n = -n;
    // A quaternion's w is the cosine of half its angle. For a cone of pi/2 this is the cosine of
    // 0.125 turns, about 0.7071, and a smaller w means a larger angle.
    const float f = CosTurns(0.5f * angle * kIKInvTwoPi);
    if (!(n.w < f))
        return q;
    // Beyond the cone: the same axis turned by the cone's angle. A cone of angle 0 gives
    // identity, so the sight line is kept as it is.
    const float vectorLength = std::sqrt(std::max(1.0f - n.w * n.w, 0.0f));
    const float coneSine = std::sqrt(std::max(1.0f - f * f, 0.0f));
    // Rescales the vector part to the cone's half-angle sine, so it fits the new w of f. A zero
    // vector part has no axis and stays zero.
    const float k = vectorLength > 0.0f ? coneSine / vectorLength : 0.0f;
    return float4(n.x * k, n.y * k, n.z * k, f);
}

void SolveHumanoidIK(const Human& human, const HumanPose& pose, SkeletonPose& localPose,
                     SkeletonPose& globalPose, SkeletonPose& scratchPose)
{
    if (!IKPosesHoldSkeleton(human, {&localPose, &globalPose, &scratchPose}))
        return;
    HumanIKPass pass(human, localPose, globalPose);
    pass.LookAt(pose);
    // All four position goals are done before any rotation goal, because placing a limb afterwards
    // would turn its end bone again.
    for (int goal = 0; goal < kHumanGoalCapacity; ++goal)
        pass.PositionGoal(goal, pose.m_GoalArray[goal]);
    for (int goal = 0; goal < kHumanGoalCapacity; ++goal)
        pass.RotationGoal(goal, pose.m_GoalArray[goal], scratchPose);
    // The chain updates stop at the end bones; their children (toes, fingers, eyes) follow now.
    SkeletonPoseComputeGlobal(*human.m_Skeleton.Get(), localPose, globalPose);
}

void SetEndBoneRotation(const Human& human, const float4& rotation, int goal, SkeletonPose& localPose,
                        SkeletonPose& globalPose, SkeletonPose& scratchPose)
{
    if (goal < 0 || goal >= kHumanGoalCapacity ||
        !IKPosesHoldSkeleton(human, {&localPose, &globalPose, &scratchPose}))
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t end = HumanBoneNode(human, kHumanIKLimbs[goal].end);
    const int32_t middle = HumanBoneNode(human, kHumanIKLimbs[goal].middle);
    if (end < 0 || middle < 0)
        return;
    const int32_t parent = IKParentNode(skeleton, end);
    const float4 parentRotation = parent >= 0 ? globalPose.m_X.Get()[parent].q : QuatIdentity();
    // Takes the parent's global rotation off the left, which leaves the local that yields the
    // wanted global.
    localPose.m_X.Get()[end].q = FastNormalize(QuatMul(QuatConj(parentRotation), rotation));
    // Reads the end's local written just above, so it must come after it. The chain it works out
    // goes to the scratch pose and leaves the real globals alone until the refresh below.
    TransferEndTwist(human, localPose, scratchPose, middle, end);
    SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, end, middle);
}

void TransferEndTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& scratchPose, int32_t middle,
                      int32_t end)
{
    const Skeleton* skeleton = human.m_Skeleton.Get();
    if (skeleton == nullptr || middle < 0 || end < 0 ||
        uint32_t(std::max(middle, end)) >= skeleton->m_Count || localPose.m_Count < skeleton->m_Count ||
        scratchPose.m_Count < skeleton->m_Count)
        return;
    const Axes* middleAxes = SkeletonNodeAxes(*skeleton, middle);
    const Axes* endAxes = SkeletonNodeAxes(*skeleton, end);
    if (middleAxes == nullptr || endAxes == nullptr)
        return;
    xform* local = localPose.m_X.Get();
    xform* scratch = scratchPose.m_X.Get();
    auto recompute = [&] { SkeletonPoseComputeGlobalChain(*skeleton, localPose, scratchPose, end, middle); };

    // The chain relative to the middle bone's parent.
    const int32_t parent = IKParentNode(*skeleton, middle);
    // The chain is built on the parent's entry, so an identity there makes the results relative to
    // that parent. This overwrites the scratch pose.
    if (parent >= 0)
        scratch[parent] = xform();
    recompute();
    // Both orientations are saved before anything changes: e0 is restored at the end, and m0 fixes
    // where the middle bone must point.
    const float4 e0 = scratch[end].q;
    const float4 m0 = local[middle].q;

    const float4 t = QuatToZYRoll(AxesProject(*endAxes, e0));
    // Only the roll about the bone's own axis is measured; swing of the end bone does not count.
    const float angle = std::fabs(DoubleAtan(t).x) * kIKRadiansToDegrees;
    if (angle < kIKMinimumEndTwist)
        return;

    // Both bones go to their zero-muscle rotation, so the end's offset from that neutral pose can
    // be measured.
    local[middle].q = MuscleToRotation(*middleAxes, float4());
    local[end].q = MuscleToRotation(*endAxes, float4());
    recompute();
    const float4 delta = QuatMul(e0, QuatConj(scratch[end].q));
    // Gives the neutral middle bone the whole offset of the end, swing and roll alike; the
    // alignment below then takes the swing out again.
    local[middle].q = FastNormalize(QuatMul(delta, local[middle].q));
    // The middle bone keeps pointing where it did; it takes over only the roll.
    AlignBoneAxis(*skeleton, m0, local[middle].q, middle);
    recompute();
    // The end's saved orientation is put back over the recomputed one and its local is solved from
    // it, so only the split between the two bones changes.
    scratch[end].q = e0;
    SkeletonPoseComputeLocalRotationChain(*skeleton, scratchPose, localPose, end, end);
}

void DistributeTwist(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose, int bone,
                     int child, float factor)
{
    if (!IKPosesHoldSkeleton(human, {&localPose, &globalPose}))
        return;
    const Skeleton& skeleton = *human.m_Skeleton.Get();
    const int32_t b = HumanBoneNode(human, bone), c = HumanBoneNode(human, child);
    if (b < 0 || c < 0)
        return;
    const Axes* axes = SkeletonNodeAxes(skeleton, b);
    if (axes == nullptr)
        return;
    xform* local = localPose.m_X.Get();
    xform* global = globalPose.m_X.Get();
    const int32_t parent = IKParentNode(skeleton, b);
    // Makes the chain relative to the bone's parent, which is why the global pose is not usable as
    // globals afterwards.
    if (parent >= 0)
        global[parent] = xform();
    SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, c, b);
    const float4 q0 = local[b].q;
    const float4 c0 = global[c].q;
    float4 m = RotationToMuscle(*axes, q0);
    // The x lane is the twist muscle: a twist of 0.6 with factor 0.5 leaves 0.3 on this bone.
    m.x = m.x * factor;
    local[b].q = MuscleToRotation(*axes, m);
    // Changing the twist may shift where the bone points, so its axis is brought back to the saved
    // direction.
    AlignBoneAxis(skeleton, q0, local[b].q, b);
    SkeletonPoseComputeGlobalChain(skeleton, localPose, globalPose, c, b);
    // The child's orientation is restored, so its new local absorbs the twist its parent gave up.
    global[c].q = c0;
    SkeletonPoseComputeLocalRotationChain(skeleton, globalPose, localPose, c, c);
}

void TwistSolve(const Human& human, SkeletonPose& localPose, SkeletonPose& globalPose)
{
    // On each limb the lower segment goes before the upper one. The twist an upper segment hands
    // down therefore stays in the lower segment and is not passed on to the hand or foot.
    DistributeTwist(human, localPose, globalPose, kLeftLowerArm, kLeftHand, human.m_ForeArmTwist);
    DistributeTwist(human, localPose, globalPose, kLeftUpperArm, kLeftLowerArm, human.m_ArmTwist);
    DistributeTwist(human, localPose, globalPose, kRightLowerArm, kRightHand, human.m_ForeArmTwist);
    DistributeTwist(human, localPose, globalPose, kRightUpperArm, kRightLowerArm, human.m_ArmTwist);
    DistributeTwist(human, localPose, globalPose, kLeftLowerLeg, kLeftFoot, human.m_LegTwist);
    DistributeTwist(human, localPose, globalPose, kLeftUpperLeg, kLeftLowerLeg, human.m_UpperLegTwist);
    DistributeTwist(human, localPose, globalPose, kRightLowerLeg, kRightFoot, human.m_LegTwist);
    DistributeTwist(human, localPose, globalPose, kRightUpperLeg, kRightLowerLeg, human.m_UpperLegTwist);
}
