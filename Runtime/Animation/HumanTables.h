#pragma once
// The fixed humanoid rig: 54 human bones (0-23 body, 24-38 left fingers, 39-53 right fingers,
// finger bone 3f + p for finger f and phalange p), 92 muscles (0-51 body, 52-71 left hand,
// 72-91 right hand, hand muscle 4f + d), seven translation degrees of freedom, the default
// axis set-up records, and the conversion between a bone's muscle triple and its local
// rotation through the bone's Axes record. Constant tables compiled in; any thread.

#include "Runtime/Animation/XformMath.h"

#include <cstdint>

enum
{
    kHumanBodyBoneCount = 24,
    kHumanFingerBoneCount = 15,
    kHumanBoneCount = 54,
    kHumanBodyMuscleCount = 52,
    kHumanHandMuscleCount = 20,
    kHumanMuscleCount = 92,
    kHumanTDoFCount = 7,
    kHumanRequiredBoneCount = 15
};

// Body bones in index order.
enum HumanBodyBone
{
    kHips = 0,
    kLeftUpperLeg,
    kRightUpperLeg,
    kLeftLowerLeg,
    kRightLowerLeg,
    kLeftFoot,
    kRightFoot,
    kSpine,
    kChest,
    kNeck,
    kHead,
    kLeftShoulder,
    kRightShoulder,
    kLeftUpperArm,
    kRightUpperArm,
    kLeftLowerArm,
    kRightLowerArm,
    kLeftHand,
    kRightHand,
    kLeftToes,
    kRightToes,
    kLeftEye,
    kRightEye,
    kJaw
};

// The muscle angle limits of one bone, radians (x, y, z lanes).
struct Limit
{
    float4 m_Min;
    float4 m_Max;
};

// How a bone's muscle angles compose into its local rotation.
enum AxesType : uint32_t
{
    kAxesZYRoll = 1,
    kAxesRollZY = 2,
    kAxesEuler = 3
};

struct Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_Sgn{1.0f, 1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = kAxesZYRoll;
};

// The record of a node without axes: identity frames, limits that pass values through,
// Euler composition.
Axes NoAxes();

// The default axis set-up of one bone (degrees), read by the rig set-up.
struct HumanBoneDefaults
{
    float4 preSeed;
    float4 referenceAxis;
    float4 minimum;
    float4 maximum;
    float4 sign;
    int32_t axesType;
    int32_t mainAxis; // 0 none, ±1 x, ±2 y, ±3 z
};

const char* BodyBoneName(int bone);
const char* BodyMuscleName(int muscle);
const char* FingerName(int finger);
const char* PhalangeName(int phalange);
const char* FingerMuscleName(int part);
// Parent body bone, -1 for the hips (the caller keeps the index in 0..23).
int BodyBoneParent(int bone);
// Relative default mass (the masses sum to 82.5).
float BodyBoneMass(int bone);
bool IsRequiredBodyBone(uint32_t bone);
int BodyMuscleFromBone(uint32_t bone, uint32_t axis);
int BodyBoneFromMuscle(int muscle);
int FingerMuscleFromBone(int fingerBone, int axis);
int FingerBoneFromMuscle(int handMuscle);
int TDoFBone(uint32_t tdof);
// The bone a translation is measured against.
int TDoFParentBone(uint32_t tdof);
const HumanBoneDefaults& BodyBoneDefaults(int bone);
const HumanBoneDefaults& FingerBoneDefaults(int fingerBone);

// Over the full index spaces (54 bones, 92 muscles); -1 outside them.
int HumanMuscleFromBone(int bone, int axis);
int HumanBoneFromMuscle(int muscle);
// Default limits of a muscle in degrees (0 when none).
float MuscleDefaultMin(int muscle);
float MuscleDefaultMax(int muscle);

// Muscle space of one bone.
float4 LimitProject(const Limit& limit, const float4& v);
float4 LimitUnproject(const Limit& limit, const float4& v);
float4 AxesProject(const Axes& axes, const float4& q);
float4 AxesUnproject(const Axes& axes, const float4& qa);
float4 MuscleToRotation(const Axes& axes, const float4& muscles);
float4 RotationToMuscle(const Axes& axes, const float4& q);
