/*
 * Fits joint axes to the bones of a posed skeleton and bends, turns or stretches a three-node limb
 * toward a target. The limb functions measure in the global pose; the hint and the two-bone solver
 * turn a global rotation and convert it back to a local one, while the stretch scales local
 * translations directly. All three leave the pose alone when a node index is out of range. They
 * also return with parts of the global pose out of date, so it has to be recomputed from the local
 * pose before the next reader relies on it.
 */
#include "Runtime/Animation/SkeletonLimbs.h"

#include "Runtime/Animation/XformMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
// Turns per radian, 1 / (2 pi), because SinTurns and CosTurns take turns.
constexpr float kLimbInvTwoPi = 0.15915494f;

bool IsLimbNode(int32_t node, uint32_t count)
{
    return node >= 0 && uint32_t(node) < count;
}

bool LimbInRange(const Skeleton& skeleton, const SkeletonPose& local, const SkeletonPose& global,
                 std::initializer_list<int32_t> nodes)
{
    // The shortest of the three counts is the limit, so a node that passes can index every one of
    // the arrays.
    const uint32_t count = std::min({skeleton.m_Count, local.m_Count, global.m_Count});
    for (int32_t n : nodes)
        if (!IsLimbNode(n, count))
            return false;
    return true;
}

float4 WithoutComponent(const float4& v, const float4& axis)
{
    // The axis must have unit length, or the remainder is not perpendicular to it. Taking the x
    // axis out of (3, 4, 0, 0) leaves (0, 4, 0, 0).
    return v - axis * Dot4(v, axis);
}

// log2 and 2^y by the float's exponent and a quadratic in its mantissa: (1 − w)^4 stays
// exactly 1 at weight 0 and 0.0625 at weight 0.5.
float FastLog2(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const float e = float((bits >> 23) & 0xffu);
    // Forcing the exponent bits to those of 1.0 gives a mantissa in [1, 2). At a power of two m is
    // then 0 and the result is exact: 0.5 gives 126 - 127 = -1. The sign bit is dropped, so a
    // negative input counts as its magnitude.
    const uint32_t mantissaBits = (bits & 0x007fffffu) | 0x3f800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    m -= 1.0f;
    return e - 127.0f + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}

float FastExp2(float y)
{
    const float whole = std::floor(y);
    const float f = y - whole;
    // The polynomial runs from 1 at f = 0 to about 2 at f = 1, so neighbouring whole steps join
    // up. For y = -4 the fraction is 0 and the result is exactly 0.0625.
    return std::ldexp(1.0f + 0.6822701f * f + 0.31772992f * f * f, int(whole));
}

float FastPow4(float v)
{
    // An input of 0 has a FastLog2 of -127, and four times that is held at -127, so the result is
    // a tiny positive number instead of exactly 0.
    return FastExp2(std::max(4.0f * FastLog2(v), -127.0f));
}
} // namespace

float4 QuatFromAxes(const float4& x, const float4& y, const float4& z)
{
    // Matrix m[row][column] with the axes as its columns.
    const float m00 = x.x, m10 = x.y, m20 = x.z;
    const float m01 = y.x, m11 = y.y, m21 = y.z;
    const float m02 = z.x, m12 = z.y, m22 = z.z;
    const float trace = m00 + m11 + m22;
    float4 q;
    // The axes must be orthonormal and right-handed. The branch picks a component that is not near
    // 0 to divide by: the identity has trace 3 and gives w = 1, while a half turn about x has
    // trace -1, takes the next branch with s = 4 and gives (1, 0, 0, 0).
    if (trace > 0.0f)
    {
        const float s = 0.5f / std::sqrt(trace + 1.0f);
        q = float4((m21 - m12) * s, (m02 - m20) * s, (m10 - m01) * s, 0.25f / s);
    }
    else if (m00 > m11 && m00 > m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        q = float4(0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s);
    }
    else if (m11 > m22)
    {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        q = float4((m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s);
    }
    else
    {
        const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
        q = float4((m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s);
    }
    return FastNormalize(q);
}

// Per lane, the angle between sides a and b that faces side c, in radians: sides 3, 4, 5 give a
// cosine of 0 and so a right angle. The clamp turns a c longer than a + b into pi, a straight
// limb.
float4 LawOfCosinesAngle(const float4& a, const float4& b, const float4& c)
{
    auto lane = [](float a, float b, float c)
    {
        // The value being clamped stands first in max and min, which return their first argument
        // when a comparison with NaN fails, so NaN survives to the test below.
        const float x = std::min(std::max((b * b + a * a - c * c) / (b * a) / 2.0f, -1.0f), 1.0f);
        // NaN (a side of length 0) counts as a right angle rather than spreading.
        if (std::isnan(x))
            return 1.5707964f;
        return 1.5707964f - FastAsin(x);
    };
    return float4(lane(a.x, b.x, c.x), lane(a.y, b.y, c.y), lane(a.z, b.z, c.z), lane(a.w, b.w, c.w));
}

// Derives limits, signs, length and the two joint frames of one node from the global pose. A node
// without axes or out of range is left unchanged, and a child out of range counts as no child.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& global, const HumanBoneDefaults& definition,
               int32_t node, int32_t child, uint8_t side, float lengthScale)
{
    Axes* axes = SkeletonNodeAxes(skeleton, node);
    const uint32_t count = std::min(skeleton.m_Count, global.m_Count);
    if (axes == nullptr || !IsLimbNode(node, count))
        return;
    if (!IsLimbNode(child, count))
        child = -1;
    const xform* pose = global.m_X.Get();
    Axes& r = *axes;

    r.m_Limit.m_Min = definition.minimum * kDegreesToRadians;
    r.m_Limit.m_Min.w = 0.0f;
    r.m_Limit.m_Max = definition.maximum * kDegreesToRadians;
    r.m_Limit.m_Max.w = 0.0f;
    const float4 signs(definition.sign.x, definition.sign.y, definition.sign.z, 1.0f);
    r.m_Sgn = side ? signs : signs * float4(-1.0f, 1.0f, -1.0f, -1.0f);
    r.m_Length = 1.0f;
    r.m_Type = uint32_t(definition.axesType);

    float4 qd = definition.preSeed;
    // Negating w alone turns a unit quaternion into the opposite rotation, so side 0 uses the seed
    // turned the other way.
    if (!side)
        qd.w = -qd.w;

    const float4 reference(definition.referenceAxis.x, definition.referenceAxis.y, definition.referenceAxis.z,
                           0.0f);
    // A node with neither child nor main axis: the x axis with a right-handed y and z.
    float4 X(1.0f, 0.0f, 0.0f, 0.0f), Y(0.0f, 0.0f, 1.0f, 0.0f), Z = Cross3(X, Y);
    // The reference axis must not be parallel to x, since their cross product gives y its
    // direction.
    auto frameFrom = [&](const float4& x)
    {
        X = x;
        Y = FastNormalize(Cross3(reference, X));
        Z = Cross3(X, Y);
    };
    if (child != -1)
    {
        const float4 A = pose[child].t - pose[node].t;
        // A negative lengthScale reverses the bone direction here, while the length below uses its
        // magnitude: a bone of 0.3 with scale -1 gets an x axis from child to node and a length of
        // 0.3.
        frameFrom(FastNormalize(A * lengthScale));
        r.m_Length = Length4(A);
    }
    // A main axis replaces the direction found from the child but keeps the child's distance as
    // the length.
    if (definition.mainAxis != 0)
    {
        float4 axis;
        switch (definition.mainAxis)
        {
        case 1:
            axis = float4(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        case -1:
            axis = float4(-1.0f, 0.0f, 0.0f, 0.0f);
            break;
        case 2:
            axis = float4(0.0f, 1.0f, 0.0f, 0.0f);
            break;
        case -2:
            axis = float4(0.0f, -1.0f, 0.0f, 0.0f);
            break;
        case 3:
            axis = float4(0.0f, 0.0f, 1.0f, 0.0f);
            break;
        default:
            axis = float4(0.0f, 0.0f, -1.0f, 0.0f);
            break;
        }
        frameFrom(axis);
    }
    r.m_Length *= std::fabs(lengthScale);

    const float4 F = QuatFromAxes(X, Y, Z);
    // F is the joint frame in global space. The node's rotation times m_PostQ gives F back, and
    // the parent's rotation times m_PreQ gives F turned by the seed, so both stay valid when the
    // parents move.
    r.m_PostQ = FastNormalize(QuatMul(QuatConj(pose[node].q), F));
    const int32_t parent = skeleton.m_Node.Get()[node].m_ParentId;
    const float4 parentRotation = IsLimbNode(parent, count) ? pose[parent].q : QuatIdentity();
    r.m_PreQ = FastNormalize(QuatMul(QuatConj(parentRotation), QuatMul(qd, F)));
}

void AlignBoneAxis(const Skeleton& skeleton, const float4& reference, float4& rotation, int32_t node)
{
    const Axes* axes = SkeletonNodeAxes(skeleton, node);
    if (axes == nullptr)
        return;
    const float4 xAxis(1.0f, 0.0f, 0.0f, 0.0f);
    const float4 a = QuatRotate(QuatMul(reference, axes->m_PostQ), xAxis);
    const float4 b = QuatRotate(QuatMul(rotation, axes->m_PostQ), xAxis);
    // The arc moves the bone's x axis from its current direction onto the reference one and adds
    // no twist of its own. Both rotations must be in the same space.
    rotation = FastNormalize(QuatMul(QuatArc(b, a), rotation));
}

void LimbStretch(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& target,
                 const float4& stretch, SkeletonPose& local, const SkeletonPose& global)
{
    if (!LimbInRange(skeleton, local, global, {top, middle, end}))
        return;
    const xform* G = global.m_X.Get();
    xform* L = local.m_X.Get();
    const float upper = Length4(G[middle].t - G[top].t);
    const float lower = Length4(G[end].t - G[middle].t);
    if (!(upper + lower > 0.0f))
        return;
    const float reach = Length4(target - G[top].t) / (upper + lower);
    // Stretching starts shortly before the limb is straight; a NaN reach also returns here.
    if (!(1.0f - stretch.x < reach))
        return;
    auto factor = [reach](float s)
    {
        // t climbs from 0 to 1 as reach goes from 1 - s to 1 + s. With s = 0.1, a reach of 1 gives
        // t = 0.5 and a factor of 1.025, and a reach of 1.1 or more gives 1.1. For s = 0 the
        // division yields NaN or infinity, and the factor still comes out as 1.
        float t = (reach - (1.0f - s)) / (2.0f * s);
        t = std::isnan(t) ? 0.0f : std::min(std::max(t, 0.0f), 1.0f);
        return s * t * t + 1.0f;
    };
    const float4 f(factor(stretch.x), factor(stretch.y), factor(stretch.z), factor(stretch.w));
    L[middle].t = L[middle].t * f;
    L[end].t = L[end].t * f;
}

// Turns the whole limb about the line from top to end so that the middle node leans toward the
// hint. Only the top's rotation changes, in both poses; the global xforms of middle and end are
// not refreshed.
void LimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& hint,
              float weight, SkeletonPose& local, SkeletonPose& global, float bendFraction)
{
    if (!LimbInRange(skeleton, local, global, {top, middle, end}))
        return;
    xform* G = global.m_X.Get();
    const float4 limb = G[end].t - G[top].t;
    const float limbLength = Length4(limb);
    if (!(limbLength > 0.0f))
        return;
    const float4 axis = limb * (1.0f / limbLength);
    const float4 bend = WithoutComponent(G[middle].t - G[top].t, axis);
    const float4 h = WithoutComponent(hint - G[top].t, axis);
    const float bendLength = Length4(bend);
    if (!(bendLength > 0.0f && Length4(h) > 0.0f))
        return;
    // With two bones of 0.5 and a bendFraction of 0.1, lim is 0.1; a bend of 0.15 then gives k = 1
    // - 0.05 / 0.1 = 0.5.
    const float lim = (Length4(G[middle].t - G[top].t) + Length4(G[end].t - G[middle].t)) * bendFraction;
    if (!(bendLength > lim))
        return;
    // The hint fades in from a bend of lim to 2 lim, so a nearly straight limb does not flip.
    const float k = bendLength > 2.0f * lim ? 1.0f : 1.0f - (2.0f * lim - bendLength) / (2.0f * lim - lim);
    float4 q = QuatArc(bend, h);
    const float kw = k * weight;
    // Scaling only the vector part and normalizing below shortens the turn without trigonometry,
    // though not linearly: 90 degrees at 0.5 becomes about 53. At kw = 0 no turn is left.
    q = float4(q.x * kw, q.y * kw, q.z * kw, q.w);
    G[top].q = FastNormalize(QuatMul(q, G[top].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);
}

void SolveTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const float4& goal,
                    float weight, SkeletonPose& local, SkeletonPose& global)
{
    if (!LimbInRange(skeleton, local, global, {top, middle, end}))
        return;
    xform* G = global.m_X.Get();
    xform* L = local.m_X.Get();
    // Taken before the DoF are reduced, so a weight of 0 also brings back the bend that reduction
    // removes.
    const float4 incomingTop = L[top].q;
    const float4 incomingMiddle = L[middle].q;

    // The knee or elbow bends about one axis: its second DoF goes, 90 % of its third stays.
    const float4 dof = SkeletonGetDoF(skeleton, local, middle) * float4(1.0f, 0.0f, 0.9f, 0.0f);
    SkeletonSetDoF(skeleton, local, dof, middle);
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 upper = G[middle].t - G[top].t;
    const float4 lower = G[end].t - G[middle].t;
    const float4 toGoal = goal - G[top].t;
    const float upperLength = Length4(upper), lowerLength = Length4(lower);
    const float current = LawOfCosinesAngle(float4(upperLength, 0, 0, 0), float4(lowerLength, 0, 0, 0),
                                            float4(Length4(G[end].t - G[top].t), 0, 0, 0))
                              .x;
    const float wanted = LawOfCosinesAngle(float4(upperLength, 0, 0, 0), float4(lowerLength, 0, 0, 0),
                                           float4(Length4(toGoal), 0, 0, 0))
                             .x;
    const float4 axis = FastNormalize(Cross3(upper, lower));
    // Turning the lower bone by current - wanted about upper x lower closes or opens the joint to
    // the wanted angle. From 150 to 90 degrees is a turn of 60, and the quaternion needs half of
    // it, 1/12 turn.
    const float halfTurns = 0.5f * (current - wanted) * kLimbInvTwoPi;
    const float sine = SinTurns(halfTurns);
    const float4 bend(axis.x * sine, axis.y * sine, axis.z * sine, CosTurns(halfTurns));
    G[middle].q = FastNormalize(QuatMul(bend, G[middle].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, middle, middle);

    L[middle].q = QuatLerp(incomingMiddle, L[middle].q, weight);
    // The end node must be placed again after the blend, because the aim below measures where it
    // really is.
    SkeletonPoseComputeGlobalChain(skeleton, local, global, end, middle);

    const float4 aim = FastNormalize(QuatArc(G[end].t - G[top].t, toGoal));
    G[top].q = FastNormalize(QuatMul(aim, G[top].q));
    SkeletonPoseComputeLocalChain(skeleton, global, local, top, top);

    // The incoming share falls with the fourth power: all of it at weight 0, 0.0625 at 0.5,
    // practically none at 1. The top thus aims at the goal well before the middle joint has fully
    // bent. The global pose still holds the unblended top rotation.
    L[top].q = QuatLerp(L[top].q, incomingTop, FastPow4(1.0f - weight));
}
