// The light-probe asset: its stored form (matrix order, coefficient names, damaged and
// out-of-range data), the probe-set look-ups in hash order, and the walk through the cells
// with its hint, tie rule, outer cells and gamma conversion.

#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/Tests/LightProbeGrid.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Hash128 ProbeHash(uint64_t low, uint64_t high)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &low, 8);
    std::memcpy(hash.bytes + 8, &high, 8);
    return hash;
}

SphericalHarmonicsL2 ProbeOf(float base)
{
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < 27; ++i)
        probe.sh[i] = base + 0.01f * float(i);
    return probe;
}

// An inner cell whose corner 3 sits at the origin and whose matrix is the identity: the
// weights of corners 0, 1, 2 are the point's x, y and z.
Tetrahedron IdentityCell(int n0, int n1, int n2, int n3)
{
    Tetrahedron cell;
    cell.indices[0] = 0;
    cell.indices[1] = 1;
    cell.indices[2] = 2;
    cell.indices[3] = 3;
    cell.neighbors[0] = n0;
    cell.neighbors[1] = n1;
    cell.neighbors[2] = n2;
    cell.neighbors[3] = n3;
    cell.matrix.Get(0, 0) = 1.0f;
    cell.matrix.Get(1, 1) = 1.0f;
    cell.matrix.Get(2, 2) = 1.0f;
    return cell;
}

// A cell whose matrix is zero accepts every point (weights 0, 0, 0, 1).
Tetrahedron AcceptingCell()
{
    Tetrahedron cell = IdentityCell(0, 0, 0, 0);
    cell.matrix = Matrix3x4f();
    return cell;
}

class LightProbesTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
protected:
    LightProbesTest() { lighttest::UseRealFactory<LightProbes>(); }

    LightProbes* NewProbes()
    {
        LightProbes* probes = lighttest::NewObjectOf<LightProbes>();
        Keep(probes);
        return probes;
    }

    // Probes at the corners of the unit tetrahedron (0: x, 1: y, 2: z, 3: origin), hull rays
    // pointing down, and the given cells.
    LightProbes* ProbesWithCells(const std::vector<Tetrahedron>& cells)
    {
        LightProbes* probes = NewProbes();
        LightProbeData& data = probes->GetWritableData();
        const Vector3f corners[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                                     Vector3f(0, 0, 0)};
        for (const Vector3f& corner : corners)
        {
            data.m_Positions.push_back(corner);
            data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0, 0, -1));
        }
        for (const Tetrahedron& cell : cells)
            data.m_Tetrahedralization.m_Tetrahedra.push_back(cell);
        const SphericalHarmonicsL2 baked[4] = {ProbeOf(1.0f), ProbeOf(2.0f), ProbeOf(3.0f), ProbeOf(4.0f)};
        probes->SetBakedCoefficients(baked, 4);
        return probes;
    }
};

TEST_F(LightProbesTest, MatrixStreamsRowByRowAndLandsColumnByColumn)
{
    LightProbes* probes = ProbesWithCells({IdentityCell(0, 0, 0, 0)});
    Tetrahedron& cell = probes->GetWritableData().m_Tetrahedralization.m_Tetrahedra[0];
    for (int i = 0; i < 12; ++i)
        cell.matrix.m[i] = float(i);

    const std::vector<uint8_t> bytes = lighttest::WriteStreamed<false>(*probes);
    // Name (empty string: count 0), tetrahedron count, then 8 ints and the 12 matrix floats.
    const size_t matrixStart = 4 + 4 + 8 * 4;
    ASSERT_GT(bytes.size(), matrixStart + 48);
    const float expected[12] = {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11};
    for (int i = 0; i < 12; ++i)
    {
        float value = 0.0f;
        std::memcpy(&value, bytes.data() + matrixStart + 4 * size_t(i), 4);
        EXPECT_EQ(value, expected[i]) << "stream position " << i;
    }

    // Both byte orders bring back the same memory layout and every other member.
    auto check = [&](LightProbes& read)
    {
        ASSERT_EQ(read.GetTetrahedraCount(), 1);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(read.GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.m[i], float(i));
        EXPECT_EQ(read.GetProbeCount(), 4);
        ASSERT_EQ(read.GetBakedCoefficients().size(), 4u);
        EXPECT_EQ(read.GetBakedCoefficients()[2].sh[26], ProbeOf(3.0f).sh[26]);
    };
    LightProbes* plain = NewProbes();
    lighttest::ReadStreamed<false>(*plain, bytes);
    check(*plain);
    LightProbes* swapped = NewProbes();
    lighttest::ReadStreamed<true>(*swapped, lighttest::WriteStreamed<true>(*probes));
    check(*swapped);
}

TEST_F(LightProbesTest, TypeTreeNamesCoefficientsWithAPaddedOneDigitIndex)
{
    LightProbes* probes = NewProbes();
    TypeTree tree;
    BuildTypeTreeForObject(*probes, tree, 0);
    EXPECT_STREQ(tree.Root().Type(), "LightProbes");
    TypeTreeIterator coefficients = lighttest::LightingTreeChild(tree.Root(), "m_BakedCoefficients");
    ASSERT_FALSE(coefficients.IsNull());
    TypeTreeIterator element = lighttest::LightingTreeChild(coefficients.Children(), "data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.Type(), "SphericalHarmonicsL2");
    std::vector<std::string> names;
    for (TypeTreeIterator child = element.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names[0], "sh[ 0]");
    EXPECT_EQ(names[9], "sh[ 9]");
    EXPECT_EQ(names[10], "sh[10]");
    EXPECT_EQ(names[26], "sh[26]");

    TypeTreeIterator data = lighttest::LightingTreeChild(tree.Root(), "m_Data");
    std::vector<std::string> members;
    for (TypeTreeIterator child = data.Children(); !child.IsNull(); child = child.Next())
        members.push_back(std::string(child.Name()) + ":" + child.Type());
    EXPECT_EQ(members, (std::vector<std::string>{"m_Tetrahedralization:ProbeSetTetrahedralization",
                                                 "m_ProbeSets:vector", "m_Positions:vector",
                                                 "m_NonTetrahedralizedProbeSetIndexMap:map"}));
}

TEST_F(LightProbesTest, ProbeSetsAreFoundInHashOrderOnlyAfterTheRebuild)
{
    LightProbes* probes = ProbesWithCells({});
    LightProbeData& data = probes->GetWritableData();
    // Hashes equal in the first half sort by the second; a smaller first half sorts first
    // however large its second half is.
    const Hash128 a = ProbeHash(5, 2), b = ProbeHash(5, 1), c = ProbeHash(4, ~0ull);
    EXPECT_TRUE(Hash128Less(b, a));
    EXPECT_TRUE(Hash128Less(c, b));
    EXPECT_FALSE(Hash128Less(a, a));
    data.m_ProbeSets.push_back(ProbeSetIndex{a, 0, 1});
    data.m_ProbeSets.push_back(ProbeSetIndex{b, 1, 2});
    data.m_ProbeSets.push_back(ProbeSetIndex{c, 3, 1});
    data.m_NonTetrahedralizedProbeSetIndexMap = {{c, 2}, {b, 1}};

    EXPECT_EQ(probes->GetProbeSetOffset(a), -1);
    EXPECT_EQ(probes->GetProbeSetOffset(b), -1);
    probes->RebuildProbeSetLookup();
    EXPECT_EQ(probes->GetProbeSetOffset(a), 0);
    EXPECT_EQ(probes->GetProbeSetOffset(b), 1);
    EXPECT_EQ(probes->GetProbeSetOffset(c), 3);
    EXPECT_EQ(probes->GetProbeSetOffset(ProbeHash(5, 3)), -1);

    // The stored map is sorted when read; its values name probe sets.
    LightProbes* read = NewProbes();
    lighttest::ReadStreamed<false>(*read, lighttest::WriteStreamed<false>(*probes));
    EXPECT_EQ(read->GetProbeSetOffset(a), -1);
    EXPECT_EQ(read->GetNonTetrahedralizedProbeSetRange(b), std::make_pair(1, 2));
    EXPECT_EQ(read->GetNonTetrahedralizedProbeSetRange(c), std::make_pair(3, 1));
    EXPECT_EQ(read->GetNonTetrahedralizedProbeSetRange(a), std::make_pair(-1, 0));

    LightProbes* empty = NewProbes();
    EXPECT_EQ(empty->GetProbeCount(), 0);
    EXPECT_EQ(empty->GetNonTetrahedralizedProbeSetRange(a), std::make_pair(-1, 0));
}

TEST_F(LightProbesTest, RealtimeProbesAreKeptOnlyWithTheProbeCount)
{
    LightProbes* probes = ProbesWithCells({AcceptingCell()});
    RealtimeProbeL1 realtime[4] = {};
    realtime[3].sh[0] = 2.0f; // red coefficient 0
    realtime[3].sh[1] = 3.0f; // red coefficient 3
    probes->SetRealtimeProbes(realtime, 3);
    EXPECT_EQ(probes->GetRealtimeProbes(), nullptr);
    probes->SetRealtimeProbes(realtime, 4);
    EXPECT_EQ(probes->GetRealtimeProbes(), realtime);

    SphericalHarmonicsL2 probe;
    ASSERT_TRUE(probes->GetProbeCoefficientsLinear(3, 0.5f, probe));
    EXPECT_FLOAT_EQ(probe.sh[0], ProbeOf(4.0f).sh[0] + 1.0f);
    EXPECT_FLOAT_EQ(probe.sh[3], ProbeOf(4.0f).sh[3] + 1.5f);
    EXPECT_FLOAT_EQ(probe.sh[1], ProbeOf(4.0f).sh[1]);
    // Past every array: the zero probe.
    ASSERT_TRUE(probes->GetProbeCoefficientsLinear(9, 1.0f, probe));
    EXPECT_EQ(probe.sh[0], 0.0f);

    probes->SetRealtimeProbes(nullptr, 0);
    EXPECT_EQ(probes->GetRealtimeProbes(), nullptr);
}

TEST_F(LightProbesTest, WalkStartsAtZeroForBadHintsAndBreaksTiesTowardsTheHigherNeighbour)
{
    // Cell 0 sends the point on; cells 1 and 2 accept it. The point's weights in cell 0 are
    // (-0.1, -0.1, 0.6, 0.6): neighbors[1] wins the tie.
    LightProbes* probes = ProbesWithCells({IdentityCell(2, 1, 2, 2), AcceptingCell(), AcceptingCell()});
    const Vector3f point(-0.1f, -0.1f, 0.6f);
    const int n = probes->GetTetrahedraCount();
    for (int hint : {-7, n + 3, 0})
    {
        int cell = hint;
        Vector4f weights;
        float t = 0.0f;
        int steps = -1;
        probes->GetData().GetInterpolationWeights(point, cell, weights, t, steps);
        EXPECT_EQ(cell, 1) << "hint " << hint;
        EXPECT_EQ(steps, 1) << "hint " << hint;
    }

    // A point inside cell 0 stays there with its barycentric weights; one on a shared face
    // (weight 0) is accepted by the first cell.
    for (const Vector3f& inside : {Vector3f(0.2f, 0.3f, 0.1f), Vector3f(0.0f, 0.5f, 0.25f)})
    {
        int cell = 0;
        Vector4f weights;
        float t = 0.0f;
        int steps = -1;
        probes->GetData().GetInterpolationWeights(inside, cell, weights, t, steps);
        EXPECT_EQ(cell, 0);
        EXPECT_EQ(steps, 0);
        EXPECT_FLOAT_EQ(weights.x, inside.x);
        EXPECT_FLOAT_EQ(weights.w, 1.0f - inside.x - inside.y - inside.z);
    }
}

TEST_F(LightProbesTest, WalkStopsWhenItGoesBackAndForthAndNeverLeavesTheTable)
{
    // Two cells that send every outside point to each other (a third is never reached): the
    // walk ends when it comes back to the cell it left two steps before, not at the limit.
    LightProbes* probes =
        ProbesWithCells({IdentityCell(1, 1, 1, 1), IdentityCell(0, 0, 0, 0), AcceptingCell()});
    int cell = 0;
    Vector4f weights;
    float t = 0.0f;
    int steps = 0;
    probes->GetData().GetInterpolationWeights(Vector3f(5, 5, 5), cell, weights, t, steps);
    EXPECT_EQ(cell, 0);
    EXPECT_EQ(steps, 2);

    // A neighbour outside the table (only code-built data can have one) ends the walk.
    probes->GetWritableData().m_Tetrahedralization.m_Tetrahedra[0].neighbors[3] = 99;
    cell = 0;
    probes->GetData().GetInterpolationWeights(Vector3f(5, 5, 5), cell, weights, t, steps);
    EXPECT_EQ(cell, 0);
}

// An outer cell over the hull triangle of probes 0 (x), 1 (y) and 3 (origin), whose
// polynomial coefficients (a, b, c) are the matrix's last column.
Tetrahedron OuterCell(int kind, double a, double b, double c)
{
    Tetrahedron cell;
    cell.indices[0] = 3;
    cell.indices[1] = 0;
    cell.indices[2] = 1;
    cell.indices[3] = kind;
    for (int i = 0; i < 4; ++i)
        cell.neighbors[i] = 1;
    cell.matrix.Get(0, 3) = float(a);
    cell.matrix.Get(1, 3) = float(b);
    cell.matrix.Get(2, 3) = float(c);
    return cell;
}

TEST_F(LightProbesTest, OuterCellsSolveTheirPolynomialAndBlendThreeProbes)
{
    // The triangle lies in z = 0 and extends downwards; points with z < 0 lie in the cell.
    const Vector3f below(0.2f, 0.3f, -1.0f);
    struct Case
    {
        int kind;
        double a, b, c;
        float expectedT;
    } cases[] = {
        {-2, 0.000005, 0.00002, 0.00004, float(-0.00004 / 0.00002)},
        {-2, 0.000005, 0.000005, 0.00004, 0.0f},
        {-2, 1.0, 0.0, -4.0, 2.0f},
        {-2, 1.0, 0.0, 4.0, 0.0f}, // no real root
        {-1, -6.0, 11.0, -6.0, 3.0f},
        {-1, 0.0, 0.0, -8.0, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        LightProbes* probes = ProbesWithCells({OuterCell(c.kind, c.a, c.b, c.c), AcceptingCell()});
        int cell = 0;
        Vector4f weights;
        float t = -1.0f;
        SphericalHarmonicsL2 probe;
        lighttest::ChosenColorSpace() = 1;
        probes->GetInterpolatedProbeAtPosition(below, 1.0f, cell, weights, t, probe);
        EXPECT_EQ(cell, 0);
        EXPECT_NEAR(t, c.expectedT, 1e-5f) << "a " << c.a << " b " << c.b << " c " << c.c;
        // The rays are parallel, so the weights do not depend on t: corners origin, x, y.
        EXPECT_NEAR(weights.x, 0.5f, 1e-6f);
        EXPECT_NEAR(weights.y, 0.2f, 1e-6f);
        EXPECT_NEAR(weights.z, 0.3f, 1e-6f);
        EXPECT_EQ(weights.w, 0.0f);
        // Only the three hull probes blend: probe 2 (base 3) takes no part.
        const float expected =
            0.5f * ProbeOf(4.0f).sh[5] + 0.2f * ProbeOf(1.0f).sh[5] + 0.3f * ProbeOf(2.0f).sh[5];
        EXPECT_NEAR(probe.sh[5], expected, 1e-5f);
    }

    // Seen from its outer cell, a point above the triangle gets (0, 0, 0, -1) and moves on to
    // the inner cell behind it.
    LightProbes* probes = ProbesWithCells({OuterCell(-1, 0, 0, -1), AcceptingCell()});
    int cell = 0;
    Vector4f weights;
    float t = 0.0f;
    int steps = 0;
    probes->GetData().GetInterpolationWeights(Vector3f(0.2f, 0.2f, 0.5f), cell, weights, t, steps);
    EXPECT_EQ(cell, 1);
    EXPECT_EQ(steps, 1);
}

TEST(LightProbeMath, CubicRootAndTriangleCoordinates)
{
    EXPECT_NEAR(CubicPolynomialRoot(-6.0, 11.0, -6.0), 3.0, 1e-9);
    EXPECT_NEAR(CubicPolynomialRoot(0.0, 0.0, -1.0), 1.0, 1e-12);
    EXPECT_NEAR(CubicPolynomialRoot(0.0, 1.0, 0.0), 0.0, 1e-12);
    // t^3 + 8 and (t - 1)^3 + 8: p = 0 with q > 0, where the plain formula gives 0 / 0.
    EXPECT_NEAR(CubicPolynomialRoot(0.0, 0.0, 8.0), -2.0, 1e-12);
    EXPECT_NEAR(CubicPolynomialRoot(-3.0, 3.0, 7.0), -1.0, 1e-9);

    // The projection plane follows the largest normal component; each gives the same answer.
    const Vector3f p(0.25f, 0.25f, 0.0f);
    const Vector3f inPlanes[3][3] = {
        {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
    };
    const Vector3f points[3] = {p, Vector3f(0.25f, 0.0f, 0.25f), Vector3f(0.0f, 0.25f, 0.25f)};
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f w =
            TriangleBarycentricCoordinates(inPlanes[i][0], inPlanes[i][1], inPlanes[i][2], points[i]);
        EXPECT_NEAR(w.x, 0.5f, 1e-6f) << i;
        EXPECT_NEAR(w.y, 0.25f, 1e-6f) << i;
        EXPECT_NEAR(w.z, 0.25f, 1e-6f) << i;
    }
}

TEST_F(LightProbesTest, GammaSpaceConvertsTheLinearBlendAndMissingProbesAreZero)
{
    LightProbes* probes = ProbesWithCells({IdentityCell(0, 0, 0, 0)});
    const Vector3f point(0.2f, 0.3f, 0.1f);
    SphericalHarmonicsL2 linear, gamma;
    Vector4f weights;
    float t = 0.0f;
    int cell = -1;
    lighttest::ChosenColorSpace() = 1;
    probes->GetInterpolatedProbeAtPosition(point, 1.0f, cell, weights, t, linear);
    cell = -1;
    lighttest::ChosenColorSpace() = 0;
    probes->GetInterpolatedProbeAtPosition(point, 1.0f, cell, weights, t, gamma);
    SphericalHarmonicsL2 converted = linear;
    ConvertSHToGammaSpace(converted);
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(gamma.sh[i], converted.sh[i]) << i;
    // The blend of converted probes differs from it: the conversion is not linear.
    SphericalHarmonicsL2 blendOfConverted;
    blendOfConverted.SetZero();
    const float w[4] = {weights.x, weights.y, weights.z, weights.w};
    for (int k = 0; k < 4; ++k)
    {
        SphericalHarmonicsL2 one = probes->GetBakedCoefficients()[size_t(k)];
        ConvertSHToGammaSpace(one);
        blendOfConverted.AddWeighted(one, w[k]);
    }
    EXPECT_GT(std::fabs(blendOfConverted.sh[0] - gamma.sh[0]), 1e-4f);

    // Coefficients shorter than the probe list blend the zero probe for the missing ones.
    lighttest::ChosenColorSpace() = 1;
    const SphericalHarmonicsL2 two[2] = {ProbeOf(1.0f), ProbeOf(2.0f)};
    probes->SetBakedCoefficients(two, 2);
    cell = 0;
    probes->GetInterpolatedProbeAtPosition(point, 1.0f, cell, weights, t, linear);
    EXPECT_NEAR(linear.sh[0], 0.2f * ProbeOf(1.0f).sh[0] + 0.3f * ProbeOf(2.0f).sh[0], 1e-5f);

    // No cells: zero probe, hint -1, zero weights.
    LightProbes* empty = NewProbes();
    cell = 5;
    empty->GetInterpolatedProbeAtPosition(point, 1.0f, cell, weights, t, linear);
    EXPECT_EQ(cell, -1);
    EXPECT_EQ(weights.x, 0.0f);
    EXPECT_EQ(linear.sh[0], 0.0f);
}

TEST_F(LightProbesTest, DataPointingOutsideItsArraysIsRefusedAtLoad)
{
    struct Case
    {
        const char* what;
        void (*damage)(LightProbeData&);
        bool cellsKept, setsKept, mapKept;
    } cases[] = {
        {"corner", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[1] = 4; }, false,
         true, true},
        {"neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[2] = 1; },
         false, true, true},
        {"hull ray",
         [](LightProbeData& d)
         {
             d.m_Tetrahedralization.m_Tetrahedra[0] = OuterCell(-1, 0, 0, 0);
             for (int i = 0; i < 4; ++i)
                 d.m_Tetrahedralization.m_Tetrahedra[0].neighbors[i] = 0;
             d.m_Tetrahedralization.m_HullRays.resize_uninitialized(2);
         },
         false, true, true},
        {"probe set", [](LightProbeData& d) { d.m_ProbeSets[0].m_Size = 5; }, true, false, false},
        {"map entry", [](LightProbeData& d) { d.m_NonTetrahedralizedProbeSetIndexMap[0].second = 1; }, true,
         true, false},
        {"none", [](LightProbeData&) {}, true, true, true},
    };
    for (const Case& c : cases)
    {
        objtest::LoggedMessages().clear();
        LightProbes* probes = ProbesWithCells({IdentityCell(0, 0, 0, 0)});
        LightProbeData& data = probes->GetWritableData();
        data.m_ProbeSets.push_back(ProbeSetIndex{ProbeHash(1, 1), 1, 3});
        data.m_NonTetrahedralizedProbeSetIndexMap = {{ProbeHash(1, 1), 0}};
        c.damage(data);

        LightProbes* read = NewProbes();
        lighttest::ReadStreamed<false>(*read, lighttest::WriteStreamed<false>(*probes));
        EXPECT_EQ(read->GetTetrahedraCount() == 1, c.cellsKept) << c.what;
        EXPECT_EQ(read->GetData().m_ProbeSets.size() == 1, c.setsKept) << c.what;
        EXPECT_EQ(read->GetData().m_NonTetrahedralizedProbeSetIndexMap.size() == 1, c.mapKept) << c.what;
        EXPECT_EQ(read->GetProbeCount(), 4) << c.what;
        EXPECT_EQ(objtest::LoggedMessages().empty(), c.cellsKept && c.setsKept && c.mapKept) << c.what;

        // Whatever was kept, a query stays inside the arrays.
        int cell = 0;
        Vector4f weights;
        float t = 0.0f;
        SphericalHarmonicsL2 probe;
        read->GetInterpolatedProbeAtPosition(Vector3f(0.1f, 0.1f, 0.1f), 1.0f, cell, weights, t, probe);
    }
}

TEST_F(LightProbesTest, ShortStreamsAreErrorsAndAllocateNothing)
{
    LightProbes* probes = ProbesWithCells({IdentityCell(0, 0, 0, 0)});
    std::vector<uint8_t> bytes = lighttest::WriteStreamed<false>(*probes);
    // A cell count far past the bytes left.
    const int32_t huge = 0x7FFFFFF0;
    std::memcpy(bytes.data() + 4, &huge, 4);
    LightProbes* read = NewProbes();
    lighttest::ReadStreamed<false>(*read, bytes);
    EXPECT_EQ(read->GetTetrahedraCount(), 0);

    // Every cut of the stream reads without leaving it.
    const std::vector<uint8_t> whole = lighttest::WriteStreamed<false>(*probes);
    for (size_t cut = 0; cut < whole.size(); cut += 7)
    {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        LightProbes* shortRead = NewProbes();
        lighttest::ReadStreamed<false>(*shortRead, part);
        EXPECT_LE(shortRead->GetBakedCoefficients().size(), 4u);
    }
}
TEST_F(LightProbesTest, TheWalkFindsTheCellOfEveryPointInAGridAndBlendsItsProbes)
{
    LightProbes* probes = NewProbes();
    lightprobegrid::BuildGrid(*probes, 6);
    ASSERT_EQ(probes->GetTetrahedraCount(), 5 * 5 * 5 * 6);
    lighttest::ChosenColorSpace() = 1;
    // Points spread through the grid, each walked from the first cell and again from the
    // previous point's cell; a blend of probes whose red constant is their x gives x back.
    int hint = -1;
    int longestFromZero = 0;
    for (int k = 0; k < 200; ++k)
    {
        const Vector3f point(0.1f + float((k * 37) % 97) * 0.05f, 0.1f + float((k * 53) % 89) * 0.055f,
                             0.1f + float((k * 71) % 83) * 0.058f);
        for (bool fromZero : {true, false})
        {
            int cell = fromZero ? 0 : hint;
            Vector4f weights;
            float t = 0.0f;
            int steps = 0;
            probes->GetData().GetInterpolationWeights(point, cell, weights, t, steps);
            ASSERT_GE(cell, 0);
            EXPECT_GE(std::min(std::min(weights.x, weights.y), std::min(weights.z, weights.w)), -1e-5f) << k;
            if (fromZero)
                longestFromZero = std::max(longestFromZero, steps);
            SphericalHarmonicsL2 probe;
            probes->GetInterpolatedProbeAtPosition(point, 1.0f, cell, weights, t, probe);
            EXPECT_NEAR(probe.sh[0], point.x, 1e-4f) << k;
            hint = cell;
        }
    }
    EXPECT_GT(longestFromZero, 1);
}
} // namespace

TEST(LightProbeMapTransfer, InResourceImageModeTheMapConsumesCountAndOffsetAndIsLeftEmpty)
{
    // The image holds no map: whatever the count and offset say, nothing is read from it.
    std::unique_ptr<ResourceImage> image = lighttest::ResourceImageOf(std::vector<uint8_t>(64, 3));
    const int32_t stream[3] = {2, 0, 55};
    std::vector<ProbeSetMapEntry> map = {{ProbeSetMapEntry{Hash128(), 4}}};
    int32_t marker = 0;
    lighttest::ReadWithResourceImage(stream, sizeof(stream), *image,
                                     [&](StreamedBinaryRead<false>& reader)
                                     {
                                         reader.Transfer(map, "map");
                                         reader.Transfer(marker, "marker");
                                     });
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(marker, 55);
}
