// The running tree wind: the first advance, direction and strength transitions and their end
// times, the curve position at the effective strength, the phases, the shader vectors and the
// resting values of a disabled wind.

#include "Runtime/Terrain/SpeedTreeWindAsset.h"

#include <gtest/gtest.h>

namespace
{
// Runs a single wind by hand, without a manager or zones, and checks the numbers it hands to the
// shaders. Advance takes an enabled flag and an absolute time, moves the direction and strength
// transitions, steps the phases and rewrites the shader values. SetDirectionAndStrength only sets
// a target, with the direction in xyz and the strength in w, so an Advance before it fixes the
// start time and one after it shows the effect. The shader values are read as four-float vectors,
// numbered from 0 to 14.
Vector4f ShaderVector(const SpeedTreeWind& wind, int n)
{
    const float* v = wind.GetShaderValues() + 4 * n;
    return Vector4f(v[0], v[1], v[2], v[3]);
}

void ExpectNear(const Vector4f& a, const Vector4f& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-6f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-6f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-6f) << what;
    EXPECT_NEAR(a.w, b.w, 1e-6f) << what;
}

TEST(SpeedTreeWindTest, TheFirstAdvanceMovesNoPhase)
{
    SpeedTreeWind wind;
    // A flat curve gives the same rate, 3, at any strength, so the phase depends on time alone.
    for (auto& curve : wind.m_sParams.m_afOscillation)
        for (float& point : curve)
            point = 3.0f;
    // There is no earlier time to measure from, so the step counts as zero seconds. Taking it from
    // time 0 would give a phase of 30.
    wind.Advance(true, 10.0);
    EXPECT_EQ(ShaderVector(wind, 0), Vector4f(1, 0, 0, 0)) << "direction (1, 0, 0), strength 0";
    EXPECT_EQ(ShaderVector(wind, 1), Vector4f(0, 0, 0.02f, 2)) << "1 / 50 for the global height";
    for (int k = 0; k < SpeedTreeWind::kPhaseCount; ++k)
        EXPECT_EQ(wind.GetPhases()[k], 0.0f) << k;
    // The next advance steps every phase by the curve's rate times the time passed.
    wind.Advance(true, 10.5);
    // 3 per second x 0.5 seconds = 1.5.
    EXPECT_FLOAT_EQ(wind.GetPhases()[0], 1.5f);
    // Only the first element starts at 1; the rest are zero. The sums 1 + 1.5 and 0 + 1.5 show
    // that the caller's values are added to, not replaced.
    float mine[SpeedTreeWind::kPhaseCount] = {1.0f};
    wind.AccumulatePhases(mine);
    EXPECT_FLOAT_EQ(mine[0], 2.5f);
    EXPECT_FLOAT_EQ(mine[9], 1.5f);
}

TEST(SpeedTreeWindTest, TurningAndStrengtheningFollowTheResponses)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector4f(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(wind.GetDirectionEndTime(), 1.875) << "a quarter turn: 0.5 x 2.5 x 0.5 + 2.5 x 0.5";
    EXPECT_DOUBLE_EQ(wind.GetStrengthEndTime(), 5.0);
    EXPECT_TRUE(wind.IsInTransition());
    wind.Advance(true, 1.875);
    EXPECT_NEAR(wind.GetDirection().x, 0.0f, 1e-6f);
    EXPECT_NEAR(wind.GetDirection().z, 1.0f, 1e-6f);
    wind.Advance(true, 2.5);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 0.5f) << "(3 - 2 x 0.5) x 0.25";
    // E = 0.5 reads halfway between points 4 and 5 of every curve.
    wind.m_sParams.m_afGlobalDistance[4] = 2.0f;
    wind.m_sParams.m_afGlobalDistance[5] = 4.0f;
    // Advancing to the same time moves nothing but recomputes the shader values from the edited
    // curve. Strength 0.5 falls at position 0.5 x 9 = 4.5, and halfway from 2 to 4 is 3.
    wind.Advance(true, 2.5);
    EXPECT_FLOAT_EQ(ShaderVector(wind, 1).y, 3.0f);
    wind.Advance(true, 5.0);
    EXPECT_FLOAT_EQ(wind.GetStrength(), 1.0f);
    EXPECT_FALSE(wind.IsInTransition());
}

TEST(SpeedTreeWindTest, AReversalPassesThroughNothingAndTakesTheWholeResponse)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector4f(-1, 0, 0, 0));
    // The quarter turn's formula with a full turn factor: 0.5 x 2.5 x 1 + 2.5 x 0.5 = 2.5.
    EXPECT_DOUBLE_EQ(wind.GetDirectionEndTime(), 2.5);
    wind.Advance(true, 1.25);
    // Halfway, the opposite directions (1, 0, 0) and (-1, 0, 0) cancel out. The zero vector must
    // come through as it is, since normalizing it would divide by zero.
    EXPECT_EQ(wind.GetDirection(), Vector3f(0, 0, 0)) << "through the zero middle direction";
    wind.Advance(true, 2.5);
    EXPECT_EQ(wind.GetDirection(), Vector3f(-1, 0, 0));
}

TEST(SpeedTreeWindTest, ZeroResponsesJumpOrHold)
{
    SpeedTreeWind wind;
    // Zero responses leave transitions of no length, for which elapsed time over duration has no
    // value. Direction and strength settle this differently, as the checks show.
    wind.m_sParams.m_fDirectionResponse = 0.0f;
    wind.m_sParams.m_fStrengthResponse = 0.0f;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector4f(0, 1, 0, 0.7f));
    wind.Advance(true, 0.01);
    EXPECT_EQ(wind.GetDirection(), Vector3f(0, 1, 0)) << "the direction jumps";
    EXPECT_EQ(wind.GetStrength(), 0.0f) << "the strength keeps its start value";
}

TEST(SpeedTreeWindTest, CurvesClampedAtTheEndsAndGuardedTerms)
{
    SpeedTreeWind wind;
    // Each point holds its own index, so the value read back is the position on the curve.
    for (int i = 0; i < 10; ++i)
        wind.m_sParams.m_sBranches[0].m_afWhip[i] = float(i);
    wind.m_sParams.m_fGlobalHeight = 0.0f;
    wind.m_abOptions[BRANCH_DIRECTIONAL_1] = true;
    wind.m_fMaxBranchLevel1Length = 3.0f;
    wind.m_sParams.m_sBranches[0].m_afDirectionAdherence[9] = 0.5f;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector4f(1, 0, 0, 4.0f));
    // Long after both transitions have ended, so the target values apply in full.
    wind.Advance(true, 100.0);
    EXPECT_EQ(wind.GetStrength(), 4.0f) << "the stored strength is not clamped";
    const Vector4f global = ShaderVector(wind, 1);
    // One over the height is undefined here, so 1 stands in for it.
    EXPECT_EQ(global.z, 1.0f) << "global height 0";
    EXPECT_EQ(ShaderVector(wind, 0).w, 1.0f) << "E clamped to 1";
    EXPECT_EQ(ShaderVector(wind, 4).x, 9.0f) << "point 9 exactly";
    // 0.5 from the last adherence point x 3.0 for the branch length = 1.5.
    EXPECT_EQ(ShaderVector(wind, 6).y, 1.5f) << "adherence times the longest branch";
    EXPECT_EQ(ShaderVector(wind, 10).y, 0.0f) << "oscillation curve 5 all zero";
    EXPECT_EQ(ShaderVector(wind, 13).y, 0.0f);
    // Anchor: the direction times the branch length (scale 1), its direction and length.
    ExpectNear(ShaderVector(wind, 5), Vector4f(1, 0, 0, 3), "anchor");
    wind.m_sParams.m_afOscillation[5][9] = 4.0f;
    wind.Advance(true, 100.0);
    // A nonzero last point brings the term to life: 0.25 x 20 x 10 = 50, where the all-zero curve
    // gave 0.
    EXPECT_FLOAT_EQ(ShaderVector(wind, 10).y, 0.25f * 20.0f * 10.0f);
}

TEST(SpeedTreeWindTest, ADisabledWindWritesTheRestingValues)
{
    SpeedTreeWind wind;
    wind.Advance(true, 0.0);
    wind.SetDirectionAndStrength(Vector4f(0, 0, 1, 1));
    // The turn ended at 1.875, but the strength is still rising: 3 of 5 seconds give (3 - 2 x 0.6)
    // x 0.36 = 0.648. Disabling therefore happens in mid-transition.
    wind.Advance(true, 3.0);
    const float strength = wind.GetStrength();
    wind.Advance(false, 4.0);
    // The resting direction is (1, 0, 0) although the wind itself had turned to +z.
    ExpectNear(ShaderVector(wind, 0), Vector4f(1, 0, 0, 0), "vector 0");
    ExpectNear(ShaderVector(wind, 1), Vector4f(0, 0, 1, 1), "vector 1");
    ExpectNear(ShaderVector(wind, 14), Vector4f(0, 0, 0, 1), "vector 14");
    EXPECT_EQ(ShaderVector(wind, 8).z, 1.0f);
    EXPECT_EQ(ShaderVector(wind, 11).z, 1.0f);
    EXPECT_EQ(ShaderVector(wind, 8).w, 0.0f) << "left as it was";
    EXPECT_EQ(wind.GetStrength(), strength) << "the state is kept";
    // Time moves on even while disabled, so enabling the wind again does not step the phases over
    // the whole pause.
    EXPECT_EQ(wind.GetLastTime(), 4.0);
}
} // namespace
