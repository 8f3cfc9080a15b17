/*
 * Advances one tree's wind through time and turns it into the 60 floats meant for the shaders.
 * SetDirectionAndStrength only records a new target with its start and end times; Advance then
 * evaluates both transitions, finds the curve position for the resulting strength, steps the
 * phases and writes the vectors. That order matters, because Curve reads the position Advance has
 * just stored. The asset class at the end lends its wind to the SpeedTreeWindManager from load
 * until cleanup.
 */
#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include "Runtime/Terrain/SpeedTreeWindManager.h"

#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"

#include <cmath>
#include <cstddef>

// Three curves of ten samples and three scalars: 30 + 3 = 33.
static_assert(sizeof(SBranchWindLevel) == 33 * 4, "a branch level is 33 packed floats");
static_assert(sizeof(SWindGroup) == 56 * 4, "a leaf group is 56 packed floats");
static_assert(sizeof(SParams) == 333 * 4, "the parameter set is 333 packed floats");
// Sums the stored members instead of taking sizeof the class, because the running state follows
// them: 1332 + 12 + 4 + 28 = 1376.
static_assert(sizeof(SpeedTreeWind::m_sParams) + sizeof(SpeedTreeWind::m_afBranchWindAnchor) +
                      sizeof(SpeedTreeWind::m_fMaxBranchLevel1Length) + sizeof(SpeedTreeWind::m_abOptions) ==
                  1376,
              "the stored wind's fields are 1376 packed bytes");

// Leaves clock, transitions and phases alone, so a wind can take new parameters without a jump in
// its motion.
void SpeedTreeWind::CopyParameters(const SpeedTreeWind& source)
{
    m_sParams = source.m_sParams;
    for (int i = 0; i < 3; ++i)
        m_afBranchWindAnchor[i] = source.m_afBranchWindAnchor[i];
    m_fMaxBranchLevel1Length = source.m_fMaxBranchLevel1Length;
    for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
        m_abOptions[i] = source.m_abOptions[i];
}

namespace
{
// Single precision stored, double precision formed (products of floats, then rounded).
float F(double value)
{
    return static_cast<float>(value);
}

// The length as the square root of the single-precision sum of squares; the vector divided
// by it in double precision, zero staying zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    // Each product and partial sum is rounded to float before the next step; merging them into one
    // expression can change the last bits of the result.
    const float sum = F(double(v.x) * v.x) + F(double(v.y) * v.y);
    const float squares = F(double(sum) + F(double(v.z) * v.z));
    const float length = F(std::sqrt(double(squares)));
    // Also catches vectors so short that their squares round to zero in single precision.
    if (length == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(F(double(v.x) / length), F(double(v.y) / length), F(double(v.z) / length));
}

float LengthOf(const Vector3f& v)
{
    const float sum = F(double(v.x) * v.x) + F(double(v.y) * v.y);
    return F(std::sqrt(double(F(double(sum) + F(double(v.z) * v.z)))));
}

// The end of a transition of size u (0..1) that takes half the response for no change and the
// whole response for the largest one.
double TransitionEnd(double start, float response, float u)
{
    // With response 2.5 a right-angle turn has u = 0.5 and lasts 1.25 * 0.5 + 2.5 * 0.5 = 1.875. A
    // u above 1 goes on growing linearly: u = 2 with response 5 lasts 7.5.
    const float half = F(0.5 * response);
    const float span = F(double(half) * (1.0 - u) + double(response) * u);
    return start + span;
}

// Progress of t between start and end, limited to 0..1. The caller picks the result for a
// transition of no length, where the division would be 0 / 0.
double Fraction(double t, double start, double end, double same)
{
    if (end == start)
        return same;
    const double p = (t - start) / (end - start);
    // The negated comparison also sends a NaN to 0.
    if (!(p > 0.0))
        return 0.0;
    if (!(p < 1.0))
        return 1.0;
    return p;
}
} // namespace

void SpeedTreeWind::SetDirectionAndStrength(const Vector4f& v)
{
    // The clock of the last Advance is the start time, so the next Advance already moves by a full
    // step.
    const double t = m_LastTime;
    const Vector3f target(v.x, v.y, v.z);
    // Compared with the previous target, not the current direction: repeating the same target
    // every frame must not restart a running transition.
    if (target.x != m_TargetDirection.x || target.y != m_TargetDirection.y || target.z != m_TargetDirection.z)
    {
        // Starting from the current direction keeps the motion continuous when a new target
        // interrupts an unfinished turn.
        m_StartDirection = m_Direction;
        m_DirectionStartTime = t;
        m_TargetDirection = target;
        const Vector3f sum(F((double(m_TargetDirection.x) + m_Direction.x) * 0.5),
                           F((double(m_TargetDirection.y) + m_Direction.y) * 0.5),
                           F((double(m_TargetDirection.z) + m_Direction.z) * 0.5));
        // The normalized average is the halfway heading. For exactly opposite directions it is
        // zero, so the heading holds the start before the midpoint and the target after it.
        m_MiddleDirection = NormalizedOrZero(sum);
        const float dot = F(F(F(double(m_Direction.x) * target.x) + F(double(m_Direction.y) * target.y)) +
                            F(double(m_Direction.z) * target.z));
        // Maps the dot product to a turn size: same heading 1 gives 0, right angle 0 gives 0.5,
        // opposite -1 gives 1.
        const float u = F(1.0 - (double(dot) + 1.0) * 0.5);
        m_DirectionEndTime = TransitionEnd(t, m_sParams.m_fDirectionResponse, u);
    }
    if (v.w != m_TargetStrength)
    {
        m_StrengthStartTime = t;
        m_StartStrength = m_Strength;
        const float a = F(std::fabs(double(v.w) - m_Strength));
        m_StrengthEndTime = TransitionEnd(t, m_sParams.m_fStrengthResponse, a);
        m_TargetStrength = v.w;
    }
}

bool SpeedTreeWind::IsInTransition() const
{
    // Judged by values, not by end times, so it is already true between setting a different target
    // and the next Advance.
    return m_Direction.x != m_TargetDirection.x || m_Direction.y != m_TargetDirection.y ||
           m_Direction.z != m_TargetDirection.z || m_Strength != m_TargetStrength;
}

void SpeedTreeWind::AccumulatePhases(float phases[kPhaseCount]) const
{
    // Adds without any check for repeats; calling it twice after one advance counts the steps
    // twice.
    for (int k = 0; k < kPhaseCount; ++k)
        phases[k] = phases[k] + m_PhaseStep[k];
}

float SpeedTreeWind::Curve(const float (&curve)[10]) const
{
    // Linear blend between two neighbouring samples. At strength 0.5 the position is 4.5, so the
    // result is half of sample 4 plus half of sample 5.
    return F(double(curve[m_CurveHigh]) * m_CurveFraction +
             double(curve[m_CurveLow]) * (1.0 - m_CurveFraction));
}

void SpeedTreeWind::Advance(bool enabled, double t)
{
    // A last time of -1 marks a wind that never ran; its first step is 0, or the phases would jump
    // by the whole elapsed time.
    const double dt = m_LastTime == -1.0 ? 0.0 : t - m_LastTime;
    m_LastTime = t;
    float* v = m_ShaderValues;
    auto set = [v](int n, int c, float value) { v[4 * n + c] = value; };
    // The clock above has already moved, so enabling the wind later does not produce a large first
    // step.
    if (!enabled)
    {
        const float rest[][4] = {{1, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        for (int n = 0; n < 4; ++n)
            for (int c = 0; c < 4; ++c)
                set(n, c, rest[n][c]);
        // Only x and y need resetting here, as an enabled advance writes zero to z and w of these
        // two vectors.
        for (int c : {0, 1})
        {
            set(4, c, 0.0f);
            set(7, c, 0.0f);
        }
        for (int c : {0, 1, 2})
        {
            set(5, c, 0.0f);
            set(6, c, 0.0f);
            set(10, c, 0.0f);
            set(13, c, 0.0f);
            set(8, c, c == 2 ? 1.0f : 0.0f);
            set(11, c, c == 2 ? 1.0f : 0.0f);
        }
        for (int c = 0; c < 4; ++c)
        {
            set(9, c, 0.0f);
            set(12, c, 0.0f);
            set(14, c, c == 3 ? 1.0f : 0.0f);
        }
        return;
    }

    // Direction: the average of a smooth step and a straight line, through the middle direction.
    const double p = Fraction(t, m_DirectionStartTime, m_DirectionEndTime, 1.0);
    // Half a smooth step plus half the linear progress: p = 0.25 gives 0.078125 + 0.125 =
    // 0.203125, and p = 0.5 gives exactly 0.5, the middle direction.
    const float smooth = F(0.5 * (3.0 - 2.0 * p) * p * p);
    const double s = double(smooth) + 0.5 * p;
    Vector3f blended;
    if (s < 0.5)
    {
        const double u = 2.0 * s;
        blended = Vector3f(F(double(m_MiddleDirection.x) * u + double(m_StartDirection.x) * (1.0 - u)),
                           F(double(m_MiddleDirection.y) * u + double(m_StartDirection.y) * (1.0 - u)),
                           F(double(m_MiddleDirection.z) * u + double(m_StartDirection.z) * (1.0 - u)));
    }
    else
    {
        const double u = 2.0 * (s - 0.5);
        blended = Vector3f(F(double(m_TargetDirection.x) * u + double(m_MiddleDirection.x) * (1.0 - u)),
                           F(double(m_TargetDirection.y) * u + double(m_MiddleDirection.y) * (1.0 - u)),
                           F(double(m_TargetDirection.z) * u + double(m_MiddleDirection.z) * (1.0 - u)));
    }
    // A straight blend of two unit vectors is shorter than one, so it is normalized again.
    m_Direction = NormalizedOrZero(blended);

    // Strength: a smooth step; a transition of no length keeps the start value.
    const double q = Fraction(t, m_StrengthStartTime, m_StrengthEndTime, 0.0);
    // Smooth step with zero slope at both ends: q = 0.25 gives 2.5 * 0.0625 = 0.15625 of the way
    // to the target.
    const float w = F((3.0 - 2.0 * q) * q * q);
    m_Strength = F((1.0 - w) * m_StartStrength + double(m_TargetStrength) * w);

    // Curves and shaders get the strength limited to 0..1, while m_Strength keeps its full value
    // for later transitions.
    float e = m_Strength;
    if (!(e < 1.0f))
        e = 1.0f;
    if (!(e > 0.0f))
        e = 0.0f;
    const float x = F(double(e) * 9.0);
    m_CurveLow = int(x);
    m_CurveHigh = m_CurveLow + 1;
    m_CurveFraction = x - float(m_CurveLow);
    // Full strength gives position 9, whose upper neighbour would be sample 10, past the end; both
    // indices then stay on the last sample.
    if (m_CurveHigh >= 10)
    {
        m_CurveLow = m_CurveHigh = 9;
        m_CurveFraction = 0.0f;
    }
    else if (m_CurveLow < 0)
    {
        m_CurveLow = m_CurveHigh = 0;
        m_CurveFraction = 0.0f;
    }

    for (int k = 0; k < kPhaseCount; ++k)
    {
        // Summing rate times step, instead of multiplying the rate by absolute time, lets the rate
        // change with strength without a phase jump. A rate of 0.5 over 0.02 adds 0.01.
        m_PhaseStep[k] = F(double(Curve(m_sParams.m_afOscillation[k])) * dt);
        m_Phase[k] = m_Phase[k] + m_PhaseStep[k];
    }

    const SParams& params = m_sParams;
    const SBranchWindLevel& b1 = params.m_sBranches[0];
    const SBranchWindLevel& b2 = params.m_sBranches[1];
    const SWindGroup& l1 = params.m_sLeaves[0];
    const SWindGroup& l2 = params.m_sLeaves[1];
    auto twitch = [this](const SWindGroup& group, int curve)
    {
        const float o = Curve(m_sParams.m_afOscillation[curve]);
        // A rate below the float epsilon yields 0 instead of a huge quotient. With sharpness 20
        // and rate 2 the result is 0.5 * 20 * 10 = 100.
        return o < 1.1920929e-7f ? 0.0f : F((1.0 / o) * group.m_fTwitchSharpness * 10.0);
    };
    auto write = [set](int n, float x, float y, float z, float w)
    {
        set(n, 0, x);
        set(n, 1, y);
        set(n, 2, z);
        set(n, 3, w);
    };

    // Branch anchor.
    const Vector3f n = NormalizedOrZero(
        Vector3f(m_Direction.x, F(double(m_Direction.y) + params.m_fAnchorOffset), m_Direction.z));
    // Direction (1, 0, 0), no offset, reach 4 and stored anchor (0, 3, 0) give (4, 3, 0), written
    // below as (0.8, 0.6, 0) with length 5.
    const float reach = F(double(m_fMaxBranchLevel1Length) * params.m_fAnchorDistanceScale);
    const Vector3f anchor(F(double(n.x) * reach + m_afBranchWindAnchor[0]),
                          F(double(n.y) * reach + m_afBranchWindAnchor[1]),
                          F(double(n.z) * reach + m_afBranchWindAnchor[2]));
    const float anchorLength = LengthOf(anchor);

    write(0, m_Direction.x, m_Direction.y, m_Direction.z, e);
    // The height is passed as its reciprocal, 50 becoming 0.02, and a zero height becomes 1 to
    // avoid a division by zero.
    write(1, m_Phase[0], Curve(params.m_afGlobalDistance),
          params.m_fGlobalHeight == 0.0f ? 1.0f : F(1.0 / params.m_fGlobalHeight),
          params.m_fGlobalHeightExponent);
    write(2, m_Phase[1], Curve(b1.m_afDistance), m_Phase[2], Curve(b2.m_afDistance));
    write(3, b1.m_fTwitch, b1.m_fTwitchFreqScale, b2.m_fTwitch, b2.m_fTwitchFreqScale);
    write(4, Curve(b1.m_afWhip), Curve(b2.m_afWhip), 0.0f, 0.0f);
    if (anchorLength == 0.0f)
        write(5, 0.0f, 0.0f, 0.0f, 0.0f);
    else
        write(5, F(double(anchor.x) / anchorLength), F(double(anchor.y) / anchorLength),
              F(double(anchor.z) / anchorLength), anchorLength);
    const float adherence1 = Curve(b1.m_afDirectionAdherence);
    const float adherence2 = Curve(b2.m_afDirectionAdherence);
    // With its directional option set, a level's adherence is scaled by the longest level-1
    // branch; both levels use that same length.
    write(6, Curve(params.m_afGlobalDirectionAdherence),
          m_abOptions[BRANCH_DIRECTIONAL_1] ? F(double(adherence1) * m_fMaxBranchLevel1Length) : adherence1,
          m_abOptions[BRANCH_DIRECTIONAL_2] ? F(double(adherence2) * m_fMaxBranchLevel1Length) : adherence2,
          0.0f);
    write(7, b1.m_fTurbulence, b2.m_fTurbulence, 0.0f, 0.0f);
    // Leaf group 1 fills vectors 8 to 10 from phases 3 to 5, group 2 vectors 11 to 13 from phases
    // 6 to 8. The wind manager overwrites these phase slots by position, so moving one means
    // changing its slot table too.
    write(8, m_Phase[3], Curve(l1.m_afRippleDistance), l1.m_fLeewardScalar, 0.0f);
    write(9, m_Phase[4], Curve(l1.m_afTumbleFlip), Curve(l1.m_afTumbleTwist),
          Curve(l1.m_afTumbleDirectionAdherence));
    write(10, Curve(l1.m_afTwitchThrow), twitch(l1, 5), m_Phase[5], 0.0f);
    write(11, m_Phase[6], Curve(l2.m_afRippleDistance), l2.m_fLeewardScalar, 0.0f);
    write(12, m_Phase[7], Curve(l2.m_afTumbleFlip), Curve(l2.m_afTumbleTwist),
          Curve(l2.m_afTumbleDirectionAdherence));
    write(13, Curve(l2.m_afTwitchThrow), twitch(l2, 8), m_Phase[8], 0.0f);
    write(14, m_Phase[9], Curve(params.m_afFrondRippleDistance), params.m_fFrondRippleTile,
          params.m_fFrondRippleLightingScalar);
}

SpeedTreeWindAsset::SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

SpeedTreeWindAsset::~SpeedTreeWindAsset() = default;

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(SpeedTreeWindAsset)

void SpeedTreeWindAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The manager keeps the address of m_Wind, not a copy, and may not exist yet.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->Register(m_Wind);
}

void SpeedTreeWindAsset::MainThreadCleanup()
{
    // Removes that address while the wind is still alive; otherwise the next manager update would
    // follow a dangling pointer.
    if (SpeedTreeWindManager* manager = GetSpeedTreeWindManager())
        manager->Unregister(m_Wind);
    Super::MainThreadCleanup();
}

void RegisterSpeedTreeWindAssetClass()
{
    // The base class has to be registered before the class derived from it.
    if (Object::ClassIDToRTTI(NamedObject::GetClassIDStatic()) == nullptr)
        NamedObject::RegisterClass();
    SpeedTreeWindAsset::RegisterClass();
}
