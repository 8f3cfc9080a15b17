/*
 * Arithmetic on whole human poses: masking, adding, subtracting, weighting, blending and
 * mirroring. Muscles and translations are combined as plain numbers, while the root and goal
 * transforms are composed or blended as rotations with a position. A weighted blend starts from
 * HumanPoseZero, takes one HumanPoseAccumulate per input and ends with HumanPoseFinishBlend,
 * without which the rotations are not unit length. Goal weights, hints and look-at values are left
 * untouched throughout.
 */
#include "Runtime/Animation/HumanPoseOperations.h"

#include "Runtime/Animation/HumanTables.h"
#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
const xform kIdentity;

// The root and goal transforms of a pose, root first.
template <class Pose, class F> void ForEachX(Pose& pose, F f)
{
    f(pose.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        f(pose.m_GoalArray[g].m_X);
}

template <class F> void ForEachX2(HumanPose& a, const HumanPose& b, F f)
{
    f(a.m_RootX, b.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        f(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
}

// Every muscle, hand muscle and translation of a pose: f(float& out, i-th element of each input).
template <class F> void ForEachScalar(HumanPose& out, F f)
{
    // Part 0 is the body, 1 the left hand and 2 the right hand, the numbering ScalarOf reads. The
    // m_TDoFArray entries are not visited, so callers loop over them separately.
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        f(out.m_DoFArray[m], 0, m);
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
    {
        f(out.m_LeftHandPose.m_DoFArray[m], 1, m);
        f(out.m_RightHandPose.m_DoFArray[m], 2, m);
    }
}

float ScalarOf(const HumanPose& pose, int part, uint32_t m)
{
    return part == 0   ? pose.m_DoFArray[m]
           : part == 1 ? pose.m_LeftHandPose.m_DoFArray[m]
                       : pose.m_RightHandPose.m_DoFArray[m];
}

float4 WeightedRotation(const float4& q, float w)
{
    // Scales the vector part only: weight 1 keeps the rotation, and weight 0 leaves just w, which
    // normalises to no rotation when it is non-zero.
    return FastNormalize(float4(w * q.x, w * q.y, w * q.z, q.w));
}

void ClearHand(HandPose& hand)
{
    hand.m_DoFArray.Fill(0.0f);
}
} // namespace

bool MaskBit(const HumanPoseMask& mask, uint32_t bit)
{
    if (bit >= kMaskBitCount)
        return false;
    // Bit 40, for example, is bit 8 of word1.
    const uint32_t word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    return ((word >> (bit % 32)) & 1u) != 0;
}

void SetMaskBit(HumanPoseMask& mask, uint32_t bit, bool value)
{
    if (bit >= kMaskBitCount)
        return;
    // Must stay a reference, since the write below has to reach the mask itself.
    uint32_t& word = bit < 32 ? mask.word0 : bit < 64 ? mask.word1 : mask.word2;
    const uint32_t flag = 1u << (bit % 32);
    word = value ? (word | flag) : (word & ~flag);
}

void SetFullMask(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    // Only the two lowest bits of the last word are used, which makes 66 bits with the two full
    // words.
    mask.word2 = 0x3u;
}

bool IsFullMask(const HumanPoseMask& mask)
{
    // Unused high bits of the last word are masked off, so a mask with all of them set also counts
    // as full.
    return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && (mask.word2 & 0x3u) == 0x3u;
}

bool MaskHasLeftFootGoal(const HumanPoseMask& mask)
{
    return MaskBit(mask, kMaskFirstGoalBit + uint32_t(kLeftFootGoal));
}

bool MaskHasRightFootGoal(const HumanPoseMask& mask)
{
    return MaskBit(mask, kMaskFirstGoalBit + uint32_t(kRightFootGoal));
}

float4 GoalFrameOffset(int goal)
{
    static const float4 kOffsets[4] = {float4(0.5f, -0.5f, 0.5f, 0.5f), float4(0.5f, -0.5f, 0.5f, 0.5f),
                                       float4(0.707107f, 0.0f, 0.707107f, 0.0f),
                                       float4(0.0f, 0.707107f, 0.0f, 0.707107f)};
    // The index is not checked: goal must be 0 to 3. Both feet share one offset, the hands have
    // one each.
    return kOffsets[goal];
}

void HumanPoseClear(HumanPose& pose)
{
    ForEachX(pose, [](xform& x) { x = kIdentity; });
    pose.m_DoFArray.Fill(0.0f);
    ClearHand(pose.m_LeftHandPose);
    ClearHand(pose.m_RightHandPose);
    pose.m_TDoFArray.Fill(float4());
}

void HumanPoseZero(HumanPose& pose)
{
    HumanPoseClear(pose);
    // Rotations are summed from zero here, so an identity start would count as an extra input. The
    // result is not a usable pose until it has been blended and finished.
    ForEachX(pose, [](xform& x) { x.q = float4(0.0f, 0.0f, 0.0f, 0.0f); });
}

void HumanPoseCopy(HumanPose& dst, const HumanPose& src, bool musclesOnly)
{
    // With musclesOnly the root and goal transforms of dst keep their values.
    if (!musclesOnly)
        ForEachX2(dst, src, [](xform& d, const xform& s) { d = s; });
    std::copy(src.m_DoFArray.data, src.m_DoFArray.data + kHumanDoFCapacity, dst.m_DoFArray.data);
    HandPoseCopyMuscles(dst.m_LeftHandPose, src.m_LeftHandPose);
    HandPoseCopyMuscles(dst.m_RightHandPose, src.m_RightHandPose);
    std::copy(src.m_TDoFArray.data, src.m_TDoFArray.data + kHumanTDoFCapacity, dst.m_TDoFArray.data);
}

void HandPoseCopyMuscles(HandPose& dst, const HandPose& src)
{
    std::copy(src.m_DoFArray.data, src.m_DoFArray.data + kHandDoFCapacity, dst.m_DoFArray.data);
}

void HumanPoseMaskedCopy(HumanPose& dst, const HumanPose& src, const HumanPoseMask& mask)
{
    if (IsFullMask(mask))
    {
        HumanPoseCopy(dst, src, false);
        return;
    }
    // An entry whose bit is clear is reset to identity or zero, not left at dst's earlier value.
    // The blend functions below do the opposite and keep dst there.
    dst.m_RootX = MaskBit(mask, kMaskRootBit) ? src.m_RootX : kIdentity;
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        dst.m_DoFArray[m] = MaskBit(mask, kMaskFirstMuscleBit + m) ? src.m_DoFArray[m] : 0.0f;
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        dst.m_GoalArray[g].m_X = MaskBit(mask, kMaskFirstGoalBit + g) ? src.m_GoalArray[g].m_X : kIdentity;
    // One bit switches a whole hand; single finger muscles cannot be masked.
    if (MaskBit(mask, kMaskLeftHandBit))
        HandPoseCopyMuscles(dst.m_LeftHandPose, src.m_LeftHandPose);
    else
        ClearHand(dst.m_LeftHandPose);
    if (MaskBit(mask, kMaskRightHandBit))
        HandPoseCopyMuscles(dst.m_RightHandPose, src.m_RightHandPose);
    else
        ClearHand(dst.m_RightHandPose);
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        dst.m_TDoFArray[k] = MaskBit(mask, kMaskFirstTDoFBit + k) ? src.m_TDoFArray[k] : float4();
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    // Gives in place what HumanPoseMaskedCopy gives into another pose: entries with a set bit are
    // not touched, the others are reset.
    if (!MaskBit(mask, kMaskRootBit))
        pose.m_RootX = kIdentity;
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        if (!MaskBit(mask, kMaskFirstMuscleBit + m))
            pose.m_DoFArray[m] = 0.0f;
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        if (!MaskBit(mask, kMaskFirstGoalBit + g))
            pose.m_GoalArray[g].m_X = kIdentity;
    if (!MaskBit(mask, kMaskLeftHandBit))
        ClearHand(pose.m_LeftHandPose);
    if (!MaskBit(mask, kMaskRightHandBit))
        ClearHand(pose.m_RightHandPose);
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        if (!MaskBit(mask, kMaskFirstTDoFBit + k))
            pose.m_TDoFArray[k] = float4();
}

void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    // Transforms are composed with a on the left, so swapping a and b changes the root and goals
    // but not the muscles.
    out.m_RootX = XformMul(a.m_RootX, b.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        out.m_GoalArray[g].m_X = XformMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    ForEachScalar(out,
                  [&](float& o, int part, uint32_t m) { o = ScalarOf(a, part, m) + ScalarOf(b, part, m); });
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        out.m_TDoFArray[k] = a.m_TDoFArray[k] + b.m_TDoFArray[k];
}

void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b)
{
    // The difference is measured in b's frame and ignores scale. With unit scales, HumanPoseAdd
    // with b first and this difference second gives a back.
    out.m_RootX = XformInvMulNoScale(b.m_RootX, a.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        out.m_GoalArray[g].m_X = XformInvMulNoScale(b.m_GoalArray[g].m_X, a.m_GoalArray[g].m_X);
    ForEachScalar(out,
                  [&](float& o, int part, uint32_t m) { o = ScalarOf(a, part, m) - ScalarOf(b, part, m); });
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        out.m_TDoFArray[k] = a.m_TDoFArray[k] - b.m_TDoFArray[k];
}

void HumanPoseWeight(HumanPose& out, const HumanPose& src, float w)
{
    auto weigh = [w](xform& o, const xform& s)
    {
        const float4 q = WeightedRotation(s.q, w);
        o.t = s.t * w;
        o.q = q;
        // Scale is not weighted: the output gets unit scale whatever the source holds.
        o.s = float4(1.0f, 1.0f, 1.0f, 1.0f);
    };
    weigh(out.m_RootX, src.m_RootX);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        weigh(out.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X);
    ForEachScalar(out, [&](float& o, int part, uint32_t m) { o = w * ScalarOf(src, part, m); });
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        out.m_TDoFArray[k] = src.m_TDoFArray[k] * w;
}

void HumanPoseAccumulate(HumanPose& acc, const HumanPose& src, float w)
{
    ForEachScalar(acc, [&](float& o, int part, uint32_t m) { o += w * ScalarOf(src, part, m); });
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        acc.m_TDoFArray[k] = acc.m_TDoFArray[k] + src.m_TDoFArray[k] * w;
    ForEachX2(acc, src,
              [w](xform& a, const xform& s)
              {
                  a.t = a.t + s.t * w;
                  // A rotation and its negation are the same orientation but would cancel in a
                  // sum, so the input is flipped to the side of what has been gathered so far.
                  const float4 q = std::signbit(Dot4(s.q, a.q)) ? -s.q : s.q;
                  // The sum is deliberately left unnormalised, so later inputs keep their right
                  // share. Scale is not accumulated.
                  a.q = a.q + q * w;
              });
}

void HumanPoseFinishBlend(HumanPose& pose, float weightSum)
{
    // Weights of 0.3 and 0.5 leave 0.2, which goes in as that much identity rotation. A sum of 1
    // or more adds nothing. Muscles and positions need no such step, because a missing share of
    // them already counts as zero.
    const float missing = std::clamp(1.0f - weightSum, 0.0f, 1.0f);
    ForEachX(pose, [missing](xform& x) { x.q = FastNormalize(x.q + float4(0.0f, 0.0f, 0.0f, missing)); });
}

void HumanPoseOverrideBlend(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    const bool full = w >= 1.0f;
    // With d 0.2, s 0.8 and w 0.25 this gives 0.2 + 0.15 = 0.35. Weights of 1 and above copy the
    // source, so an override never overshoots.
    auto blend = [&](float& d, float s) { d = full ? s : s * w + d * (1.0f - w); };
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        if (MaskBit(mask, kMaskFirstMuscleBit + m))
            blend(dst.m_DoFArray[m], src.m_DoFArray[m]);
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
    {
        if (MaskBit(mask, kMaskLeftHandBit))
            blend(dst.m_LeftHandPose.m_DoFArray[m], src.m_LeftHandPose.m_DoFArray[m]);
        if (MaskBit(mask, kMaskRightHandBit))
            blend(dst.m_RightHandPose.m_DoFArray[m], src.m_RightHandPose.m_DoFArray[m]);
    }
    auto blendX = [&](xform& d, const xform& s)
    {
        if (full)
        {
            d = s;
            return;
        }
        d.t = d.t + (s.t - d.t) * w;
        // Picks the sign of the source nearer to dst, so the blend takes the shorter way round.
        const float4 q = std::signbit(Dot4(s.q, d.q)) ? -s.q : s.q;
        d.q = FastNormalize(d.q + (q - d.q) * w);
        d.s = d.s + (s.s - d.s) * w;
    };
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        if (MaskBit(mask, kMaskFirstGoalBit + g))
            blendX(dst.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X);
    if (MaskBit(mask, kMaskRootBit))
        blendX(dst.m_RootX, src.m_RootX);
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        if (MaskBit(mask, kMaskFirstTDoFBit + k))
            dst.m_TDoFArray[k] =
                full ? src.m_TDoFArray[k] : src.m_TDoFArray[k] * w + dst.m_TDoFArray[k] * (1.0f - w);
}

void HumanPoseAdditiveBlend(HumanPose& dst, const HumanPose& src, float w, const HumanPoseMask& mask)
{
    if (w <= 0.0f)
        return;
    // The weight is not capped here: above 1 it adds more than the whole source.
    for (uint32_t m = 0; m < kHumanDoFCapacity; ++m)
        if (MaskBit(mask, kMaskFirstMuscleBit + m))
            dst.m_DoFArray[m] += w * src.m_DoFArray[m];
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
    {
        if (MaskBit(mask, kMaskLeftHandBit))
            dst.m_LeftHandPose.m_DoFArray[m] += w * src.m_LeftHandPose.m_DoFArray[m];
        if (MaskBit(mask, kMaskRightHandBit))
            dst.m_RightHandPose.m_DoFArray[m] += w * src.m_RightHandPose.m_DoFArray[m];
    }
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        if (MaskBit(mask, kMaskFirstTDoFBit + k))
            dst.m_TDoFArray[k] = dst.m_TDoFArray[k] + src.m_TDoFArray[k] * w;
    auto add = [w](xform& d, const xform& s)
    {
        xform weighted;
        weighted.t = s.t * w;
        weighted.q = WeightedRotation(s.q, w);
        // The weighted source multiplies from the right, so it is applied within dst's own frame.
        // Its scale is left at the default of a new xform.
        d = XformMul(d, weighted);
    };
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
        if (MaskBit(mask, kMaskFirstGoalBit + g))
            add(dst.m_GoalArray[g].m_X, src.m_GoalArray[g].m_X);
    if (MaskBit(mask, kMaskRootBit))
        add(dst.m_RootX, src.m_RootX);
}

void HumanPoseMirror(HumanPose& pose)
{
    // These indices lie below the first left and right block at 18. The ones not listed, such as
    // 0, 3 and 12, keep their sign under mirroring.
    static const int kNegatedCentreMuscles[] = {1, 2, 4, 5, 7, 8, 10, 11, 13, 15, 17};
    for (int m : kNegatedCentreMuscles)
        pose.m_DoFArray[m] = -pose.m_DoFArray[m];
    // Trades muscles 18 to 25 with 26 to 33, and the next loop 34 to 42 with 43 to 51. The values
    // keep their sign, since both sides use the same sense.
    for (int i = 0; i < 8; ++i)
        std::swap(pose.m_DoFArray[18 + i], pose.m_DoFArray[26 + i]);
    for (int i = 0; i < 9; ++i)
        std::swap(pose.m_DoFArray[34 + i], pose.m_DoFArray[43 + i]);
    // The sides are exchanged first; the loop below then reflects each goal in its new slot.
    std::swap(pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X);
    std::swap(pose.m_GoalArray[kLeftHandGoal].m_X, pose.m_GoalArray[kRightHandGoal].m_X);
    for (uint32_t g = 0; g < kHumanGoalCapacity; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        x.t.x = -x.t.x;
        // A half turn about y for feet and about z for hands, applied in the goal's own frame
        // after the reflection. Mirroring twice cancels it and returns the first rotation.
        const float4 c = g < kLeftHandGoal ? float4(0.0f, 1.0f, 0.0f, 0.0f) : float4(0.0f, 0.0f, 1.0f, 0.0f);
        x.q = FastNormalize(QuatMul(float4(x.q.x, -x.q.y, -x.q.z, x.q.w), c));
    }
    pose.m_RootX.t.x = -pose.m_RootX.t.x;
    // Reflection across the x = 0 plane keeps turns about x and reverses those about y and z, so
    // 30 degrees about y becomes -30.
    pose.m_RootX.q = float4(pose.m_RootX.q.x, -pose.m_RootX.q.y, -pose.m_RootX.q.z, pose.m_RootX.q.w);
    for (uint32_t m = 0; m < kHandDoFCapacity; ++m)
        std::swap(pose.m_LeftHandPose.m_DoFArray[m], pose.m_RightHandPose.m_DoFArray[m]);
    // Every entry's x is reflected, so doing this before or after the two swaps gives the same
    // result.
    for (uint32_t k = 0; k < kHumanTDoFCapacity; ++k)
        pose.m_TDoFArray[k].x = -pose.m_TDoFArray[k].x;
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

void FoldMissingBoneMuscles(const int32_t* humanBoneIndex, HumanPose& pose)
{
    auto absent = [humanBoneIndex](int bone) { return humanBoneIndex[bone] < 0; };
    float* dof = pose.m_DoFArray.data;
    auto fold = [dof](int to, int from, float factor)
    {
        // Adds the source muscle to its target and then clears it, so the motion is counted once
        // and a second call changes nothing further.
        dof[to] += factor * dof[from];
        dof[from] = 0.0f;
    };
    // Neck muscles 6 to 8 move unscaled onto 9 to 11. The chest case below does the same from 3 to
    // 5 onto 0 to 2.
    if (absent(kNeck))
        for (int i = 0; i < 3; ++i)
            fold(9 + i, 6 + i, 1.0f);
    if (absent(kChest))
        for (int i = 0; i < 3; ++i)
            fold(0 + i, 3 + i, 1.0f);
    if (absent(kLeftShoulder))
    {
        // Shoulder motion is passed on at reduced strength: 0.8 on muscle 34 adds 0.12 to 36, and
        // 0.8 on 35 adds 0.225 to 37.
        fold(36, 34, 0.15f);
        fold(37, 35, 0.28125f);
    }
    if (absent(kRightShoulder))
    {
        // Same factors as on the left, with each index nine higher, the length of one arm block.
        fold(45, 43, 0.15f);
        fold(46, 44, 0.28125f);
    }
}
