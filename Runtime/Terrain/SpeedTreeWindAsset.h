/*
 * Nests the stored wind parameters as plain structs and gives each a Transfer template, so one
 * field list serves every transfer function. Data passes from SpeedTreeWindAsset through
 * SpeedTreeWind and SParams to the branch and leaf parts, ending in single floats and bools.
 * SpeedTreeWind also holds the private running state, which no Transfer touches. A target has to
 * be set before the Advance that should act on it, and the shader values and phase steps read
 * afterwards belong to that advance.
 */
#pragma once
// SpeedTreeWindAsset (228): the wind description of one tree model, read and written unchanged.
// "m_Wind" is the parameter set: response times, ten oscillation curves, global bend, two
// branch levels, two leaf groups, frond ripple, rolling and gust values (333 floats), the
// branch anchor and the longest level-1 branch (4 floats) and 28 option flags. In memory and in
// the plain stream every type is its fields in order, packed: 1376 bytes for "m_Wind". A curve
// is ten floats sampled at wind strength 0, 1/9, ... 1. Main thread only.
//
// Stored parameters are only read; the running state of the wind (SpeedTreeWind below) is
// never saved.

#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"

#include <cstdint>

// Builds the ten field names by joining adjacent string literals, so the prefix must itself be a
// literal: "m_afWhip" gives "m_afWhip_0" to "m_afWhip_9".
#define SPEEDTREE_CURVE_NAMES(prefix)                                                                        \
    {                                                                                                        \
        prefix "_0", prefix "_1", prefix "_2", prefix "_3", prefix "_4", prefix "_5", prefix "_6",           \
            prefix "_7", prefix "_8", prefix "_9"                                                            \
    }

// Ten consecutive floats, one named field each.
template <class TransferFunction>
void TransferWindCurve(TransferFunction& transfer, float (&curve)[10], const char* const (&names)[10])
{
    // Both parameters are references to arrays of ten, so a curve or name table of another length
    // does not compile.
    for (int i = 0; i < 10; ++i)
        transfer.Transfer(curve[i], names[i]);
}

// Wind of one branch level. It may hold only packed 4-byte values; a new field changes the stream
// and fails the size checks beside Advance.
struct SBranchWindLevel
{
    // Sampled into shader vector 2: y for level 1, w for level 2, each next to the phase that
    // drives it.
    float m_afDistance[10] = {};
    // Goes to vector 6, multiplied by the longest level-1 branch when the level's directional
    // option is on.
    float m_afDirectionAdherence[10] = {};
    // Vector 4, x for level 1 and y for level 2.
    float m_afWhip[10] = {};
    // Not a curve: the same value reaches vector 7 at every strength.
    float m_fTurbulence = 0.3f;
    // Twitch and its frequency scale pass unchanged into vector 3, level 1 in xy and level 2 in
    // zw.
    float m_fTwitch = 0.75f;
    float m_fTwitchFreqScale = 0.3f;

    static const char* GetTypeString() { return "SBranchWindLevel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const distance[10] = SPEEDTREE_CURVE_NAMES("m_afDistance");
        static const char* const adherence[10] = SPEEDTREE_CURVE_NAMES("m_afDirectionAdherence");
        static const char* const whip[10] = SPEEDTREE_CURVE_NAMES("m_afWhip");
        // The calls follow the order of declaration. Swapping two of them would make the plain
        // stream differ from the memory layout.
        TransferWindCurve(transfer, m_afDistance, distance);
        TransferWindCurve(transfer, m_afDirectionAdherence, adherence);
        TransferWindCurve(transfer, m_afWhip, whip);
        transfer.Transfer(m_fTurbulence, "m_fTurbulence");
        transfer.Transfer(m_fTwitch, "m_fTwitch");
        transfer.Transfer(m_fTwitchFreqScale, "m_fTwitchFreqScale");
    }
};

// Wind of one leaf group. Advance reads element 0 of the pair into vectors 8 to 10 and element 1
// into vectors 11 to 13.
struct SWindGroup
{
    // Ripple amplitude by strength, stored in y right after the ripple phase.
    float m_afRippleDistance[10] = {};
    // Flip, twist and direction adherence fill y, z and w of the group's tumble vector, behind the
    // tumble phase in x.
    float m_afTumbleFlip[10] = {};
    float m_afTumbleTwist[10] = {};
    float m_afTumbleDirectionAdherence[10] = {};
    // First component of the group's twitch vector; the second is derived from the sharpness
    // below.
    float m_afTwitchThrow[10] = {};
    // Not passed on as it is: Advance multiplies it by 10 and divides by the group's twitch
    // oscillation rate, giving 0 when that rate is almost zero.
    float m_fTwitchSharpness = 20.0f;
    float m_fRollMaxScale = 1.0f;
    float m_fRollMinScale = 1.0f;
    float m_fRollSpeed = 0.3f;
    float m_fRollSeparation = 0.005f;
    // Reaches z of the ripple vector unchanged; a disabled wind writes 1 there, the same as this
    // default.
    float m_fLeewardScalar = 1.0f;

    static const char* GetTypeString() { return "SWindGroup"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const ripple[10] = SPEEDTREE_CURVE_NAMES("m_afRippleDistance");
        static const char* const flip[10] = SPEEDTREE_CURVE_NAMES("m_afTumbleFlip");
        static const char* const twist[10] = SPEEDTREE_CURVE_NAMES("m_afTumbleTwist");
        static const char* const adherence[10] = SPEEDTREE_CURVE_NAMES("m_afTumbleDirectionAdherence");
        static const char* const twitch[10] = SPEEDTREE_CURVE_NAMES("m_afTwitchThrow");
        // All five curves come before the scalars, as they are declared.
        TransferWindCurve(transfer, m_afRippleDistance, ripple);
        TransferWindCurve(transfer, m_afTumbleFlip, flip);
        TransferWindCurve(transfer, m_afTumbleTwist, twist);
        TransferWindCurve(transfer, m_afTumbleDirectionAdherence, adherence);
        TransferWindCurve(transfer, m_afTwitchThrow, twitch);
        transfer.Transfer(m_fTwitchSharpness, "m_fTwitchSharpness");
        transfer.Transfer(m_fRollMaxScale, "m_fRollMaxScale");
        transfer.Transfer(m_fRollMinScale, "m_fRollMinScale");
        transfer.Transfer(m_fRollSpeed, "m_fRollSpeed");
        transfer.Transfer(m_fRollSeparation, "m_fRollSeparation");
        transfer.Transfer(m_fLeewardScalar, "m_fLeewardScalar");
    }
};

// The complete parameter set, 4-byte values only. Its Transfer is defined further down, after the
// types it passes on.
struct SParams
{
    // Longest strength transition for a change of up to 1; a tiny change takes half of it. With 5,
    // a change of 0.4 lasts 2.5 * 0.6 + 5 * 0.4 = 3.5.
    float m_fStrengthResponse = 5.0f;
    // The same rule for turns: 2.5 for a full reversal, close to 1.25 for a very small turn.
    float m_fDirectionResponse = 2.5f;
    // Added to the direction's y before it is normalized, so it tilts the anchor direction up or
    // down without changing its reach.
    float m_fAnchorOffset = 0.0f;
    // Multiplies the longest level-1 branch to give the distance of the anchor along that
    // direction.
    float m_fAnchorDistanceScale = 1.0f;
    // Rates, not amplitudes: row k is multiplied by the time step and summed into phase k. Rows 5
    // and 8 also set the twitch values of the leaf groups.
    float m_afOscillation[10][10] = {};
    // Shaders receive 1 / height, here 0.02; a zero is replaced by a factor of 1.
    float m_fGlobalHeight = 50.0f;
    float m_fGlobalHeightExponent = 2.0f;
    // Sampled into y of vector 1, behind the phase of oscillation 0.
    float m_afGlobalDistance[10] = {};
    // Sampled into x of vector 6, ahead of the two branch adherences.
    float m_afGlobalDirectionAdherence[10] = {};
    // Index 0 is level 1 and index 1 is level 2; the stream names count from 1.
    SBranchWindLevel m_sBranches[2];
    SWindGroup m_sLeaves[2];
    // Amplitude in y of vector 14, behind phase 9, the last of the ten.
    float m_afFrondRippleDistance[10] = {};
    float m_fFrondRippleTile = 10.0f;
    float m_fFrondRippleLightingScalar = 1.0f;
    float m_fRollingNoiseSize = 0.005f;
    float m_fRollingNoiseTwist = 9.0f;
    float m_fRollingNoiseTurbulence = 32.0f;
    float m_fRollingNoisePeriod = 0.4f;
    float m_fRollingNoiseSpeed = 0.05f;
    float m_fRollingBranchFieldMin = 0.5f;
    float m_fRollingBranchLightingAdjust = 0.5f;
    float m_fRollingBranchVerticalOffset = -0.5f;
    float m_fRollingLeafRippleMin = 0.5f;
    float m_fRollingLeafTumbleMin = 0.5f;
    float m_fGustFrequency = 0.0f;
    float m_fGustStrengthMin = 0.5f;
    float m_fGustStrengthMax = 1.0f;
    float m_fGustDurationMin = 1.0f;
    float m_fGustDurationMax = 4.0f;
    float m_fGustRiseScalar = 1.0f;
    float m_fGustFallScalar = 1.0f;

    static const char* GetTypeString() { return "SParams"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The 28 option flags, in stream order.
enum SpeedTreeWindOption
{
    // The values index m_abOptions and the name table in SpeedTreeWind::Transfer, so inserting or
    // reordering one shifts the meaning of stored data.
    GLOBAL_WIND,
    GLOBAL_PRESERVE_SHAPE,
    BRANCH_SIMPLE_1,
    // Read by Advance for level 1: changes the adherence from a plain factor into one scaled by
    // branch length.
    BRANCH_DIRECTIONAL_1,
    BRANCH_DIRECTIONAL_FROND_1,
    BRANCH_TURBULENCE_1,
    BRANCH_WHIP_1,
    BRANCH_OSC_COMPLEX_1,
    BRANCH_SIMPLE_2,
    // The level-2 counterpart; it scales by the length of the longest level-1 branch as well.
    BRANCH_DIRECTIONAL_2,
    BRANCH_DIRECTIONAL_FROND_2,
    BRANCH_TURBULENCE_2,
    BRANCH_WHIP_2,
    BRANCH_OSC_COMPLEX_2,
    LEAF_RIPPLE_VERTEX_NORMAL_1,
    LEAF_RIPPLE_COMPUTED_1,
    LEAF_TUMBLE_1,
    LEAF_TWITCH_1,
    LEAF_OCCLUSION_1,
    LEAF_RIPPLE_VERTEX_NORMAL_2,
    LEAF_RIPPLE_COMPUTED_2,
    LEAF_TUMBLE_2,
    LEAF_TWITCH_2,
    LEAF_OCCLUSION_2,
    FROND_RIPPLE_ONE_SIDED,
    FROND_RIPPLE_TWO_SIDED,
    FROND_RIPPLE_ADJUST_LIGHTING,
    ROLLING,
    // Has to stay last, since its value, 28, sizes the flag array. A further flag would break both
    // the 1376-byte check and the 4-byte alignment of the stream.
    NUM_WIND_OPTIONS
};

// One tree's wind: the stored parameters (the first 1376 bytes, packed), then the state of the
// running wind. Once per frame its owner gives it a target direction and strength and advances
// it to the frame time; each advance moves the direction and strength along smooth transitions,
// steps ten oscillation phases at rates read from the curves at the current strength, and
// recomputes the 15 shader vectors ("_ST_WindVector" ... "_ST_WindFrondRipple"). Deterministic.
class SpeedTreeWind
{
public:
    // The value count is four floats for each of the 15 vectors and must follow a change of the
    // vector count.
    enum
    {
        kPhaseCount = 10,
        kShaderVectorCount = 15,
        kShaderValueCount = 60
    };

    SParams m_sParams;
    // Offset added to the scaled wind direction when the anchor point is computed.
    float m_afBranchWindAnchor[3] = {0.0f, 0.0f, 0.0f};
    float m_fMaxBranchLevel1Length = 0.0f;
    bool m_abOptions[NUM_WIND_OPTIONS] = {};

    static const char* GetTypeString() { return "SpeedTreeWind"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
    // Copies the serialized part from another wind; the running state is kept.
    void CopyParameters(const SpeedTreeWind& source);

    // xyz the target direction, w the target strength; a changed one starts its transition at
    // the time of the last advance.
    void SetDirectionAndStrength(const Vector4f& target);
    // Moves the state to time t and recomputes the shader values; disabled, only the resting
    // values are written.
    void Advance(bool enabled, double t);
    // Compares the current direction and strength with their targets exactly, without a tolerance.
    bool IsInTransition() const;
    // Moves only the clock. A wind idle from 10 to 60 and advanced to 60.02 then steps by 0.02,
    // not by 50.02.
    void SetTime(double t) { m_LastTime = t; }
    // Points into this object, so it lives as long as the wind, and its contents change with each
    // Advance.
    const float* GetShaderValues() const { return m_ShaderValues; }
    // Adds the last advance's phase steps to the caller's phases.
    void AccumulatePhases(float phases[kPhaseCount]) const;

    // Unlimited strength; the copy in the shader values is held to 0..1.
    float GetStrength() const { return m_Strength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    double GetLastTime() const { return m_LastTime; }
    double GetDirectionEndTime() const { return m_DirectionEndTime; }
    double GetStrengthEndTime() const { return m_StrengthEndTime; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    const float* GetPhases() const { return m_Phase; }

private:
    // Samples a curve at the position stored by the current Advance, so a call before that
    // position is set reads an outdated one.
    float Curve(const float (&curve)[10]) const;

    // The running state starts here, calm and heading along +x, with targets equal to the current
    // values so that no transition is pending.
    float m_Strength = 0.0f;
    Vector3f m_Direction = Vector3f(1.0f, 0.0f, 0.0f);
    // -1 means never advanced and makes the first time step 0.
    double m_LastTime = -1.0;
    float m_TargetStrength = 0.0f;
    // With start and end equal, as here, Advance keeps the start strength.
    double m_StrengthStartTime = 0.0;
    double m_StrengthEndTime = 0.0;
    float m_StartStrength = 0.0f;
    Vector3f m_TargetDirection = Vector3f(1.0f, 0.0f, 0.0f);
    // Halfway heading of the current turn, fixed when the turn begins; the blend goes from start
    // to middle to target.
    Vector3f m_MiddleDirection = Vector3f(1.0f, 0.0f, 0.0f);
    // With start and end equal, as here, Advance goes straight to the target direction.
    double m_DirectionStartTime = 0.0;
    double m_DirectionEndTime = 0.0;
    Vector3f m_StartDirection = Vector3f(1.0f, 0.0f, 0.0f);
    // Kept apart from the sums so that users of a shared wind can add the same steps to phases of
    // their own.
    float m_PhaseStep[kPhaseCount] = {};
    float m_Phase[kPhaseCount] = {};
    // Component c of vector n is at index 4 * n + c, so z of vector 2 is element 10.
    float m_ShaderValues[kShaderValueCount] = {};
    // The curve position of the current advance.
    int m_CurveLow = 0;
    // One above the low index, except at the end of the curve, where both are the same.
    int m_CurveHigh = 0;
    float m_CurveFraction = 0.0f;
};

// Owns one wind by value. Its address is handed to the manager, which is why the asset withdraws
// it before it goes away.
class SpeedTreeWindAsset : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, "SpeedTreeWindAsset", NamedObject, 228, false, false)
public:
    SpeedTreeWindAsset(MemLabelId label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;
    static void InitializeClass() {}
    static void CleanupClass() {}

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // The wind joins the tree wind manager's shared winds (once), and leaves them.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    // The writable form gives access to the running state too, which the manager advances in
    // place.
    SpeedTreeWind& GetWind() { return m_Wind; }
    const SpeedTreeWind& GetWind() const { return m_Wind; }

private:
    SpeedTreeWind m_Wind;
};

// Registers the class (and NamedObject first when it is not registered yet).
void RegisterSpeedTreeWindAssetClass();

// Writes the fields strictly in declaration order, nested structs included, to match the packed
// layout.
template <class TransferFunction> void SParams::Transfer(TransferFunction& transfer)
{
    // One row per oscillation; sample 3 of oscillation 7 is named "Oscillation7_3".
    static const char* const oscillation[10][10] = {
        SPEEDTREE_CURVE_NAMES("Oscillation0"), SPEEDTREE_CURVE_NAMES("Oscillation1"),
        SPEEDTREE_CURVE_NAMES("Oscillation2"), SPEEDTREE_CURVE_NAMES("Oscillation3"),
        SPEEDTREE_CURVE_NAMES("Oscillation4"), SPEEDTREE_CURVE_NAMES("Oscillation5"),
        SPEEDTREE_CURVE_NAMES("Oscillation6"), SPEEDTREE_CURVE_NAMES("Oscillation7"),
        SPEEDTREE_CURVE_NAMES("Oscillation8"), SPEEDTREE_CURVE_NAMES("Oscillation9")};
    static const char* const globalDistance[10] = SPEEDTREE_CURVE_NAMES("m_afGlobalDistance");
    static const char* const globalAdherence[10] = SPEEDTREE_CURVE_NAMES("m_afGlobalDirectionAdherence");
    static const char* const frondRipple[10] = SPEEDTREE_CURVE_NAMES("m_afFrondRippleDistance");
    transfer.Transfer(m_fStrengthResponse, "m_fStrengthResponse");
    transfer.Transfer(m_fDirectionResponse, "m_fDirectionResponse");
    transfer.Transfer(m_fAnchorOffset, "m_fAnchorOffset");
    transfer.Transfer(m_fAnchorDistanceScale, "m_fAnchorDistanceScale");
    // Goes curve by curve, all ten samples of one oscillation before the next, as the
    // two-dimensional array lies in memory.
    for (int k = 0; k < 10; ++k)
        TransferWindCurve(transfer, m_afOscillation[k], oscillation[k]);
    transfer.Transfer(m_fGlobalHeight, "m_fGlobalHeight");
    transfer.Transfer(m_fGlobalHeightExponent, "m_fGlobalHeightExponent");
    TransferWindCurve(transfer, m_afGlobalDistance, globalDistance);
    TransferWindCurve(transfer, m_afGlobalDirectionAdherence, globalAdherence);
    transfer.Transfer(m_sBranches[0], "BranchLevel1");
    transfer.Transfer(m_sBranches[1], "BranchLevel2");
    transfer.Transfer(m_sLeaves[0], "LeafGroup1");
    transfer.Transfer(m_sLeaves[1], "LeafGroup2");
    TransferWindCurve(transfer, m_afFrondRippleDistance, frondRipple);
    transfer.Transfer(m_fFrondRippleTile, "m_fFrondRippleTile");
    transfer.Transfer(m_fFrondRippleLightingScalar, "m_fFrondRippleLightingScalar");
    transfer.Transfer(m_fRollingNoiseSize, "m_fRollingNoiseSize");
    transfer.Transfer(m_fRollingNoiseTwist, "m_fRollingNoiseTwist");
    transfer.Transfer(m_fRollingNoiseTurbulence, "m_fRollingNoiseTurbulence");
    transfer.Transfer(m_fRollingNoisePeriod, "m_fRollingNoisePeriod");
    transfer.Transfer(m_fRollingNoiseSpeed, "m_fRollingNoiseSpeed");
    transfer.Transfer(m_fRollingBranchFieldMin, "m_fRollingBranchFieldMin");
    transfer.Transfer(m_fRollingBranchLightingAdjust, "m_fRollingBranchLightingAdjust");
    transfer.Transfer(m_fRollingBranchVerticalOffset, "m_fRollingBranchVerticalOffset");
    transfer.Transfer(m_fRollingLeafRippleMin, "m_fRollingLeafRippleMin");
    transfer.Transfer(m_fRollingLeafTumbleMin, "m_fRollingLeafTumbleMin");
    transfer.Transfer(m_fGustFrequency, "m_fGustFrequency");
    transfer.Transfer(m_fGustStrengthMin, "m_fGustStrengthMin");
    transfer.Transfer(m_fGustStrengthMax, "m_fGustStrengthMax");
    transfer.Transfer(m_fGustDurationMin, "m_fGustDurationMin");
    transfer.Transfer(m_fGustDurationMax, "m_fGustDurationMax");
    transfer.Transfer(m_fGustRiseScalar, "m_fGustRiseScalar");
    transfer.Transfer(m_fGustFallScalar, "m_fGustFallScalar");
}

// Covers the 1376 stored bytes only, so loading new data leaves clock, transitions and phases as
// they were.
template <class TransferFunction> void SpeedTreeWind::Transfer(TransferFunction& transfer)
{
    // Must list the names in the order of SpeedTreeWindOption, because the loop below pairs name i
    // with flag i.
    static const char* const options[NUM_WIND_OPTIONS] = {"GLOBAL_WIND",
                                                          "GLOBAL_PRESERVE_SHAPE",
                                                          "BRANCH_SIMPLE_1",
                                                          "BRANCH_DIRECTIONAL_1",
                                                          "BRANCH_DIRECTIONAL_FROND_1",
                                                          "BRANCH_TURBULENCE_1",
                                                          "BRANCH_WHIP_1",
                                                          "BRANCH_OSC_COMPLEX_1",
                                                          "BRANCH_SIMPLE_2",
                                                          "BRANCH_DIRECTIONAL_2",
                                                          "BRANCH_DIRECTIONAL_FROND_2",
                                                          "BRANCH_TURBULENCE_2",
                                                          "BRANCH_WHIP_2",
                                                          "BRANCH_OSC_COMPLEX_2",
                                                          "LEAF_RIPPLE_VERTEX_NORMAL_1",
                                                          "LEAF_RIPPLE_COMPUTED_1",
                                                          "LEAF_TUMBLE_1",
                                                          "LEAF_TWITCH_1",
                                                          "LEAF_OCCLUSION_1",
                                                          "LEAF_RIPPLE_VERTEX_NORMAL_2",
                                                          "LEAF_RIPPLE_COMPUTED_2",
                                                          "LEAF_TUMBLE_2",
                                                          "LEAF_TWITCH_2",
                                                          "LEAF_OCCLUSION_2",
                                                          "FROND_RIPPLE_ONE_SIDED",
                                                          "FROND_RIPPLE_TWO_SIDED",
                                                          "FROND_RIPPLE_ADJUST_LIGHTING",
                                                          "ROLLING"};
    transfer.Transfer(m_sParams, "m_sParams");
    // The anchor is sent as three separately named floats, not as an array or a vector.
    transfer.Transfer(m_afBranchWindAnchor[0], "BranchWindAnchor0");
    transfer.Transfer(m_afBranchWindAnchor[1], "BranchWindAnchor1");
    transfer.Transfer(m_afBranchWindAnchor[2], "BranchWindAnchor2");
    transfer.Transfer(m_fMaxBranchLevel1Length, "m_fMaxBranchLevel1Length");
    // 28 one-byte flags keep the stream 4-aligned: no alignment step follows them.
    for (int i = 0; i < NUM_WIND_OPTIONS; ++i)
        transfer.Transfer(m_abOptions[i], options[i]);
}

template <class TransferFunction> void SpeedTreeWindAsset::Transfer(TransferFunction& transfer)
{
    // The base class data comes first in the stream.
    Super::Transfer(transfer);
    transfer.Transfer(m_Wind, "m_Wind");
}
