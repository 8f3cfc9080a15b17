/*
 * Holds the constant rig tables and the arithmetic that turns a bone and axis into a muscle index,
 * a muscle back into its bone, and a muscle triple into a local rotation and back. Body indices
 * are looked up in two tables that must stay inverses of each other, while finger indices are
 * computed. The full-range functions split an index into body, left hand or right hand and hand
 * the remainder to the body or finger function. MuscleToRotation and RotationToMuscle run the same
 * steps in opposite order. The tables are const and no function keeps state, so calls need no
 * order.
 */
#include "Runtime/Animation/HumanTables.h"

#include "Runtime/Animation/MuscleCurveNames.h"

#include <cmath>

namespace
{
// One row per body bone, indexed by HumanBodyBone, so rows move only together with the enum. A
// muscle entry of -1 means the bone has no muscle on that axis.
struct RigBodyBoneRow
{
    const char* name;
    int parent;
    bool required;
    float mass;
    int muscle[3]; // on x, y, z
};

// Every parent has a lower index than its child, so a pass in index order meets parents first. A
// parent may itself be optional: Head hangs from Neck, which is not required. A change to the
// muscle columns needs the matching change in kRigBodyMuscleBone: LeftLowerLeg has 22 on x and 21
// on z, and entries 21 and 22 there are kLeftLowerLeg.
const RigBodyBoneRow kRigBodyBones[kHumanBodyBoneCount] = {
    {"Hips", -1, true, 12.0f, {-1, -1, -1}},
    {"LeftUpperLeg", kHips, true, 10.0f, {20, 19, 18}},
    {"RightUpperLeg", kHips, true, 10.0f, {28, 27, 26}},
    {"LeftLowerLeg", kLeftUpperLeg, true, 4.0f, {22, -1, 21}},
    {"RightLowerLeg", kRightUpperLeg, true, 4.0f, {30, -1, 29}},
    {"LeftFoot", kLeftLowerLeg, true, 0.8f, {-1, 24, 23}},
    {"RightFoot", kRightLowerLeg, true, 0.8f, {-1, 32, 31}},
    {"Spine", kHips, true, 2.5f, {2, 1, 0}},
    {"Chest", kSpine, false, 24.0f, {5, 4, 3}},
    {"Neck", kChest, false, 1.0f, {8, 7, 6}},
    {"Head", kNeck, true, 4.0f, {11, 10, 9}},
    {"LeftShoulder", kChest, false, 0.5f, {-1, 35, 34}},
    {"RightShoulder", kChest, false, 0.5f, {-1, 44, 43}},
    {"LeftUpperArm", kLeftShoulder, true, 2.0f, {38, 37, 36}},
    {"RightUpperArm", kRightShoulder, true, 2.0f, {47, 46, 45}},
    {"LeftLowerArm", kLeftUpperArm, true, 1.5f, {40, -1, 39}},
    {"RightLowerArm", kRightUpperArm, true, 1.5f, {49, -1, 48}},
    {"LeftHand", kLeftLowerArm, true, 0.5f, {-1, 42, 41}},
    {"RightHand", kRightLowerArm, true, 0.5f, {-1, 51, 50}},
    {"LeftToes", kLeftFoot, false, 0.2f, {-1, -1, 25}},
    {"RightToes", kRightFoot, false, 0.2f, {-1, -1, 33}},
    {"LeftEye", kHead, false, 0.0f, {-1, 13, 12}},
    {"RightEye", kHead, false, 0.0f, {-1, 15, 14}},
    {"Jaw", kHead, false, 0.0f, {-1, 17, 16}},
};

// The bone of each body muscle (the inverse of the muscle columns above).
const int kRigBodyMuscleBone[kHumanBodyMuscleCount] = {
    kSpine,         kSpine,         kSpine,         kChest,         kChest,         kChest,
    kNeck,          kNeck,          kNeck,          kHead,          kHead,          kHead,
    kLeftEye,       kLeftEye,       kRightEye,      kRightEye,      kJaw,           kJaw,
    kLeftUpperLeg,  kLeftUpperLeg,  kLeftUpperLeg,  kLeftLowerLeg,  kLeftLowerLeg,  kLeftFoot,
    kLeftFoot,      kLeftToes,      kRightUpperLeg, kRightUpperLeg, kRightUpperLeg, kRightLowerLeg,
    kRightLowerLeg, kRightFoot,     kRightFoot,     kRightToes,     kLeftShoulder,  kLeftShoulder,
    kLeftUpperArm,  kLeftUpperArm,  kLeftUpperArm,  kLeftLowerArm,  kLeftLowerArm,  kLeftHand,
    kLeftHand,      kRightShoulder, kRightShoulder, kRightUpperArm, kRightUpperArm, kRightUpperArm,
    kRightLowerArm, kRightLowerArm, kRightHand,     kRightHand};

const char* const kRigFingerNames[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kRigPhalangeNames[3] = {"Proximal", "Intermediate", "Distal"};
// Indexed by hand muscle % 4. Spread sits at 1, between the first two stretches, and both finger
// index functions depend on that position.
const char* const kRigFingerMuscleNames[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};

// The slot order of the translation degrees of freedom. kRigTDoFParents is read with the same
// slot, so the two tables change together.
const int kRigTDoFBones[kHumanTDoFCount] = {kSpine,         kChest,        kNeck,         kLeftUpperLeg,
                                            kRightUpperLeg, kLeftShoulder, kRightShoulder};
// Each entry equals the parent column of kRigBodyBones for the bone in that slot: slot 3 is
// LeftUpperLeg, measured against Hips.
const int kRigTDoFParents[kHumanTDoFCount] = {kHips, kSpine, kChest, kHips, kHips, kChest, kChest};

#define ZELVA_V4(a, b, c, d) float4(a, b, c, d)
// Rows follow HumanBodyBone, and their values follow the field order of HumanBoneDefaults. An axis
// without a muscle has the range 0 to 0, except on Hips, which has ±40 but no muscles. Left and
// right rows of a pair share their limits and differ, if at all, in seed or signs: both upper legs
// have -90 to 50 on z, but the right one flips the x and y signs.
const HumanBoneDefaults kRigBodyDefaults[kHumanBodyBoneCount] = {
    // Hips
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(-1, 0, 0, 0), ZELVA_V4(-40, -40, -40, 0), ZELVA_V4(40, 40, 40, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // LeftUpperLeg
    {ZELVA_V4(-0.268f, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(-60, -60, -90, 0), ZELVA_V4(60, 60, 50, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // RightUpperLeg
    {ZELVA_V4(-0.268f, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(-60, -60, -90, 0), ZELVA_V4(60, 60, 50, 0),
     ZELVA_V4(-1, -1, 1, 1), 1, 0},
    // LeftLowerLeg
    {ZELVA_V4(0.839f, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(-90, 0, -80, 0), ZELVA_V4(90, 0, 80, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 0},
    // RightLowerLeg
    {ZELVA_V4(0.839f, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(-90, 0, -80, 0), ZELVA_V4(90, 0, 80, 0),
     ZELVA_V4(-1, 1, -1, 1), 1, 0},
    // LeftFoot
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, -30, -50, 0), ZELVA_V4(0, 30, 50, 0),
     ZELVA_V4(1, 1, 1, 1), 1, -2},
    // RightFoot
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, -30, -50, 0), ZELVA_V4(0, 30, 50, 0),
     ZELVA_V4(1, -1, 1, 1), 1, -2},
    // Spine
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(-1, 0, 0, 0), ZELVA_V4(-40, -40, -40, 0), ZELVA_V4(40, 40, 40, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // Chest
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(-1, 0, 0, 0), ZELVA_V4(-40, -40, -40, 0), ZELVA_V4(40, 40, 40, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // Neck
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(-1, 0, 0, 0), ZELVA_V4(-40, -40, -40, 0), ZELVA_V4(40, 40, 40, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // Head
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(-1, 0, 0, 0), ZELVA_V4(-40, -40, -40, 0), ZELVA_V4(40, 40, 40, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 2},
    // LeftShoulder
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -15, -15, 0), ZELVA_V4(0, 15, 30, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 0},
    // RightShoulder
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -15, -15, 0), ZELVA_V4(0, 15, 30, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // LeftUpperArm
    {ZELVA_V4(0, 0.268f, 0.364f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(-90, -100, -60, 0),
     ZELVA_V4(90, 100, 100, 0), ZELVA_V4(1, 1, -1, 1), 1, 0},
    // RightUpperArm
    {ZELVA_V4(0, -0.268f, -0.364f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(-90, -100, -60, 0),
     ZELVA_V4(90, 100, 100, 0), ZELVA_V4(-1, 1, 1, 1), 1, 0},
    // LeftLowerArm
    {ZELVA_V4(0, 0.839f, 0, 1), ZELVA_V4(0, 1, 0, 0), ZELVA_V4(-90, 0, -80, 0), ZELVA_V4(90, 0, 80, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 0},
    // RightLowerArm
    {ZELVA_V4(0, -0.839f, 0, 1), ZELVA_V4(0, 1, 0, 0), ZELVA_V4(-90, 0, -80, 0), ZELVA_V4(90, 0, 80, 0),
     ZELVA_V4(-1, 1, 1, 1), 1, 0},
    // LeftHand
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -40, -80, 0), ZELVA_V4(0, 40, 80, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 0},
    // RightHand
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -40, -80, 0), ZELVA_V4(0, 40, 80, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 0},
    // LeftToes
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, 0, -50, 0), ZELVA_V4(0, 0, 50, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 3},
    // RightToes
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, 0, -50, 0), ZELVA_V4(0, 0, 50, 0),
     ZELVA_V4(1, 1, 1, 1), 1, 3},
    // LeftEye
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, -20, -10, 0), ZELVA_V4(0, 20, 15, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 3},
    // RightEye
    {ZELVA_V4(0, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, -20, -10, 0), ZELVA_V4(0, 20, 15, 0),
     ZELVA_V4(1, -1, -1, 1), 1, 3},
    // Jaw
    {ZELVA_V4(0.09f, 0, 0, 1), ZELVA_V4(1, 0, 0, 0), ZELVA_V4(0, -10, -10, 0), ZELVA_V4(0, 10, 10, 0),
     ZELVA_V4(1, 1, -1, 1), 1, 3},
};

// Finger bones 3f + p, shared by both hands.
const HumanBoneDefaults kRigFingerDefaults[kHumanFingerBoneCount] = {
    // Thumb
    {ZELVA_V4(0, 0.125f, 0.125f, 1), ZELVA_V4(0, 1, 0, 0), ZELVA_V4(0, -25, -20, 0), ZELVA_V4(0, 25, 20, 0),
     ZELVA_V4(-1, -1, 1, -1), 1, 0},
    {ZELVA_V4(0, -0.2f, 0, 1), ZELVA_V4(0, 1, 0, 0), ZELVA_V4(0, 0, -40, 0), ZELVA_V4(0, 0, 35, 0),
     ZELVA_V4(-1, 1, 1, -1), 1, 0},
    {ZELVA_V4(0, -0.2f, 0, 1), ZELVA_V4(0, 1, 0, 0), ZELVA_V4(0, 0, -40, 0), ZELVA_V4(0, 0, 35, 0),
     ZELVA_V4(-1, 1, 1, -1), 1, 0},
    // Index
    {ZELVA_V4(0, 0.08f, 0.3f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -20, -50, 0), ZELVA_V4(0, 20, 50, 0),
     ZELVA_V4(-1, -1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    // Middle
    {ZELVA_V4(0, 0.04f, 0.3f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -7.5f, -50, 0), ZELVA_V4(0, 7.5f, 50, 0),
     ZELVA_V4(-1, -1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    // Ring
    {ZELVA_V4(0, -0.04f, 0.3f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -7.5f, -50, 0), ZELVA_V4(0, 7.5f, 50, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    // Little
    {ZELVA_V4(0, -0.08f, 0.3f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, -20, -50, 0), ZELVA_V4(0, 20, 50, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
    {ZELVA_V4(0, 0, 0.33f, 1), ZELVA_V4(0, 0, 1, 0), ZELVA_V4(0, 0, -45, 0), ZELVA_V4(0, 0, 45, 0),
     ZELVA_V4(-1, 1, -1, -1), 1, 0},
};
#undef ZELVA_V4

// Any axis other than 0 or 1 reads z, so callers keep it in 0..2.
float Lane(const float4& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Muscle on value v of one side of a limit.
float ProjectLane(float v, float min, float max)
{
    // A negative muscle scales by the size of the minimum: with min -40, v -0.5 gives -20. A
    // minimum above 0 is a mark that lets v through unscaled, and exactly 0 holds this side at 0.
    if (v < 0.0f)
        return min < 0.0f ? v * -min : min > 0.0f ? v : 0.0f;
    // The mirrored rule for zero and above, where a negative maximum is the pass-through mark.
    // Nothing is clamped: with max 50, v 0.5 gives 25 and v 1.2 gives 60, past the limit.
    return max > 0.0f ? v * max : max < 0.0f ? v : 0.0f;
}

// Inverse of ProjectLane with the same three cases: -20 with min -40 comes back as -0.5. A limit
// of 0 returns 0, which avoids a division by zero but drops the value, so that side does not
// survive a round trip.
float UnprojectLane(float v, float min, float max)
{
    if (v < 0.0f)
        return min < 0.0f ? v / -min : min > 0.0f ? v : 0.0f;
    return max > 0.0f ? v / max : max < 0.0f ? v : 0.0f;
}

// Only the sign bit of each lane counts, not its size, so a lane of `sign` can flip a value but
// never scale or clear it. Applying it twice restores the input, which is why both conversion
// directions can use it.
float4 ApplySign(const float4& t, const float4& sign)
{
    return float4(std::signbit(sign.x) ? -t.x : t.x, std::signbit(sign.y) ? -t.y : t.y,
                  std::signbit(sign.z) ? -t.z : t.z, std::signbit(sign.w) ? -t.w : t.w);
}
} // namespace

Axes NoAxes()
{
    Axes axes;
    // Minimum above 0 and maximum below 0 select the pass-through cases of ProjectLane and
    // UnprojectLane. Zero limits would turn every angle into 0 instead. The frames and signs keep
    // the identity defaults of Axes.
    axes.m_Limit.m_Min = float4(1.0f, 1.0f, 1.0f, 1.0f);
    axes.m_Limit.m_Max = float4(-1.0f, -1.0f, -1.0f, -1.0f);
    axes.m_Length = 1.0f;
    axes.m_Type = kAxesEuler;
    return axes;
}

// Not range checked: the caller keeps the index in 0..23.
const char* BodyBoneName(int bone)
{
    return kRigBodyBones[bone].name;
}

// Meant for body muscles 0 to 51 only; hand muscle 52 would ask for channel 94, past the body
// range.
const char* BodyMuscleName(int muscle)
{
    // The body muscles are channels 42 to 93 of the clip curve-name table.
    return GetMuscleCurveName(42 + muscle);
}

// Takes 0 to 4 unchecked, as PhalangeName takes 0 to 2 and FingerMuscleName 0 to 3; callers get
// these from a division or remainder of a checked index.
const char* FingerName(int finger)
{
    return kRigFingerNames[finger];
}

const char* PhalangeName(int phalange)
{
    return kRigPhalangeNames[phalange];
}

const char* FingerMuscleName(int part)
{
    return kRigFingerMuscleNames[part];
}

int BodyBoneParent(int bone)
{
    return kRigBodyBones[bone].parent;
}

float BodyBoneMass(int bone)
{
    return kRigBodyBones[bone].mass;
}

// The unsigned parameter lets one comparison reject both ends: -1 converted to uint32_t is
// 4294967295 and fails it.
bool IsRequiredBodyBone(uint32_t bone)
{
    return bone < kHumanBodyBoneCount && kRigBodyBones[bone].required;
}

// Returns -1 both for an index out of range and for an axis without a muscle, so a caller can't
// tell the two apart.
int BodyMuscleFromBone(uint32_t bone, uint32_t axis)
{
    if (bone >= kHumanBodyBoneCount || axis > 2)
        return -1;
    return kRigBodyBones[bone].muscle[axis];
}

int BodyBoneFromMuscle(int muscle)
{
    return muscle >= 0 && muscle < kHumanBodyMuscleCount ? kRigBodyMuscleBone[muscle] : -1;
}

// The proximal phalange carries two muscles, 4f on z and 4f + 1 on y; the other two carry one
// stretch each, on z. Finger bone 5 is finger 1, phalange 2, so on z it gives 4 + 1 + 2 = 7. The
// caller keeps the bone in 0..14.
int FingerMuscleFromBone(int fingerBone, int axis)
{
    const int finger = fingerBone / 3;
    const int phalange = fingerBone % 3;
    if (phalange == 0)
        return axis == 1 ? 4 * finger + 1 : axis == 2 ? 4 * finger : -1;
    return axis == 2 ? 4 * finger + 1 + phalange : -1;
}

int FingerBoneFromMuscle(int handMuscle)
{
    const int finger = handMuscle / 4;
    const int part = handMuscle % 4;
    // Parts 0 and 1 both belong to the proximal phalange, parts 2 and 3 to the next ones. Hand
    // muscle 7 is finger 1, part 3, giving bone 3 + 2 = 5.
    return 3 * finger + (part <= 1 ? 0 : part - 1);
}

int TDoFBone(uint32_t tdof)
{
    return tdof < kHumanTDoFCount ? kRigTDoFBones[tdof] : -1;
}

int TDoFParentBone(uint32_t tdof)
{
    return tdof < kHumanTDoFCount ? kRigTDoFParents[tdof] : -1;
}

const HumanBoneDefaults& BodyBoneDefaults(int bone)
{
    return kRigBodyDefaults[bone];
}

const HumanBoneDefaults& FingerBoneDefaults(int fingerBone)
{
    return kRigFingerDefaults[fingerBone];
}

int HumanMuscleFromBone(int bone, int axis)
{
    // Negative values must be rejected here, before the body branch casts to unsigned and the
    // finger branch divides.
    if (axis < 0 || axis > 2 || bone < 0 || bone >= kHumanBoneCount)
        return -1;
    if (bone < kHumanBodyBoneCount)
        return BodyMuscleFromBone(uint32_t(bone), uint32_t(axis));
    const bool left = bone < kHumanBodyBoneCount + kHumanFingerBoneCount;
    // 24 and 39 are the first left and right finger bones, so both hands reduce to 0..14: bones 29
    // and 44 both become 5.
    const int fingerBone = bone - (left ? 24 : 39);
    const int muscle = FingerMuscleFromBone(fingerBone, axis);
    // The -1 has to be kept apart from the offset: 52 + -1 would be 51, a valid body muscle. Bone
    // 29 on z gives 52 + 7 = 59, bone 44 gives 72 + 7 = 79.
    return muscle < 0 ? -1 : (left ? 52 : 72) + muscle;
}

// Undoes HumanMuscleFromBone, except that the axis is not returned: muscle 59 becomes hand muscle
// 7, finger bone 5 and so bone 29.
int HumanBoneFromMuscle(int muscle)
{
    if (muscle < 0 || muscle >= kHumanMuscleCount)
        return -1;
    if (muscle < kHumanBodyMuscleCount)
        return BodyBoneFromMuscle(muscle);
    if (muscle < 72)
        return 24 + FingerBoneFromMuscle(muscle - 52);
    return 39 + FingerBoneFromMuscle(muscle - 72);
}

namespace
{
// The default record of a muscle's bone and the axis the muscle is on.
const HumanBoneDefaults* MuscleDefaults(int muscle, int* axis)
{
    const int bone = HumanBoneFromMuscle(muscle);
    if (bone < 0)
        return nullptr;
    // The axis is found by trying all three through the forward mapping, so no separate
    // muscle-to-axis table has to be kept in step. `axis` is written only on a match.
    for (int a = 0; a < 3; ++a)
        if (HumanMuscleFromBone(bone, a) == muscle)
        {
            *axis = a;
            // The remainder folds both hands onto the one finger table: bone 44 gives 20 % 15 = 5,
            // the same row as bone 29.
            return bone < kHumanBodyBoneCount ? &kRigBodyDefaults[bone]
                                              : &kRigFingerDefaults[(bone - 24) % kHumanFingerBoneCount];
        }
    return nullptr;
}
} // namespace

// Reads the lane of the muscle's own axis: muscle 18 is LeftUpperLeg on z, so the minimum is -90
// and MuscleDefaultMax gives 50. These are degrees, while Limit holds radians.
float MuscleDefaultMin(int muscle)
{
    int axis = 0;
    const HumanBoneDefaults* defaults = MuscleDefaults(muscle, &axis);
    return defaults != nullptr ? Lane(defaults->minimum, axis) : 0.0f;
}

float MuscleDefaultMax(int muscle)
{
    int axis = 0;
    const HumanBoneDefaults* defaults = MuscleDefaults(muscle, &axis);
    return defaults != nullptr ? Lane(defaults->maximum, axis) : 0.0f;
}

// Turns muscles, where ±1 reaches a limit, into angles. Each lane, w included, picks its side by
// its own sign, so asymmetric ranges still map 0 to 0.
float4 LimitProject(const Limit& limit, const float4& v)
{
    return float4(
        ProjectLane(v.x, limit.m_Min.x, limit.m_Max.x), ProjectLane(v.y, limit.m_Min.y, limit.m_Max.y),
        ProjectLane(v.z, limit.m_Min.z, limit.m_Max.z), ProjectLane(v.w, limit.m_Min.w, limit.m_Max.w));
}

float4 LimitUnproject(const Limit& limit, const float4& v)
{
    return float4(
        UnprojectLane(v.x, limit.m_Min.x, limit.m_Max.x), UnprojectLane(v.y, limit.m_Min.y, limit.m_Max.y),
        UnprojectLane(v.z, limit.m_Min.z, limit.m_Max.z), UnprojectLane(v.w, limit.m_Min.w, limit.m_Max.w));
}

// Moves a local rotation into the axes frame as conj(PreQ) * q * PostQ. AxesUnproject applies the
// opposite factors, so for unit quaternions the two cancel out; the order of the products matters.
float4 AxesProject(const Axes& axes, const float4& q)
{
    return FastNormalize(QuatMul(QuatMul(QuatConj(axes.m_PreQ), q), axes.m_PostQ));
}

float4 AxesUnproject(const Axes& axes, const float4& qa)
{
    return FastNormalize(QuatMul(QuatMul(axes.m_PreQ, qa), QuatConj(axes.m_PostQ)));
}

float4 MuscleToRotation(const Axes& axes, const float4& m)
{
    float4 qa;
    // The Euler type takes the values as angles directly and uses neither limits nor signs.
    if (axes.m_Type == kAxesEuler)
        qa = EulerToQuat(m);
    else
    {
        // Limits come first, since they are chosen by the sign of the muscle; flipping before that
        // would pick the wrong side of an asymmetric range.
        const float4 t = ApplySign(HalfTan(LimitProject(axes.m_Limit, m)), axes.m_Sgn);
        // Any type other than the named ones falls to the plain half-tangent form, which
        // RotationToMuscle matches with QuatOverW. A new type needs a branch in both functions.
        qa = axes.m_Type == kAxesZYRoll   ? ZYRollToQuat(t)
             : axes.m_Type == kAxesRollZY ? RollZYToQuat(t)
                                          : HalfTanToQuat(t);
    }
    return AxesUnproject(axes, qa);
}

float4 RotationToMuscle(const Axes& axes, const float4& q)
{
    const float4 qa = AxesProject(axes, q);
    // The limits are applied here although the Euler branch of MuscleToRotation skips them; with
    // the limits of NoAxes they pass the angles through, so the two branches agree.
    if (axes.m_Type == kAxesEuler)
        return LimitUnproject(axes.m_Limit, QuatToEuler(qa));
    float4 t = axes.m_Type == kAxesZYRoll   ? QuatToZYRoll(qa)
               : axes.m_Type == kAxesRollZY ? QuatToRollZY(qa)
                                            : QuatOverW(qa);
    // The flip comes before the limits here, the reverse of MuscleToRotation, so that
    // LimitUnproject sees the same side that LimitProject chose.
    t = ApplySign(t, axes.m_Sgn);
    float4 muscles = LimitUnproject(axes.m_Limit, DoubleAtan(t));
    // Only x, y and z hold muscles, so whatever the w lane carried is cleared.
    muscles.w = 0.0f;
    return muscles;
}
