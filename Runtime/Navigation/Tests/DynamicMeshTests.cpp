// The editable mesh of carving: welding, the repair pass, and cutting hulls out of polygons.

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshMath.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
float Area(const MeshPolygon& p)
{
    float a = 0.0f;
    for (size_t i = 2; i < p.size(); ++i)
        a += dtTriArea2D(p[0], p[i - 1], p[i]);
    return 0.5f * a;
}

float PolyArea(const DynamicMesh& mesh, size_t i)
{
    MeshPolygon p(kMemTempAlloc);
    mesh.GetPolyVertices(static_cast<int>(i), p);
    return Area(p);
}

// One square polygon (0,0) (0,1) (1,1) (1,0), the tile winding.
void AddUnitSquare(DynamicMesh& mesh)
{
    const uint16_t v[4] = {static_cast<uint16_t>(mesh.AddVertex(Vector3f(0, 0, 0))),
                           static_cast<uint16_t>(mesh.AddVertex(Vector3f(0, 0, 1))),
                           static_cast<uint16_t>(mesh.AddVertex(Vector3f(1, 0, 1))),
                           static_cast<uint16_t>(mesh.AddVertex(Vector3f(1, 0, 0)))};
    mesh.AddPolygon(v, 4, 0);
}

// The vertical planes of an axis-aligned box [x0, x1] x [z0, z1]: its inside is the cut.
CarveHull BoxHull(float x0, float z0, float x1, float z1)
{
    CarveHull hull;
    hull.planes.push_back(Plane(-1, 0, 0, x0));
    hull.planes.push_back(Plane(0, 0, 1, -z1));
    hull.planes.push_back(Plane(1, 0, 0, -x1));
    hull.planes.push_back(Plane(0, 0, -1, z0));
    hull.polys.push_back(0);
    return hull;
}
} // namespace

TEST(DynamicMesh, WeldingIsStrictlyInsideTheDistance)
{
    DynamicMesh mesh(0.01f);
    const int a = mesh.FindOrAddVertex(Vector3f(2, 0, 2));
    EXPECT_EQ(a, mesh.FindOrAddVertex(Vector3f(2.009f, 0, 2)));
    EXPECT_NE(a, mesh.FindOrAddVertex(Vector3f(2, 0, 2.0f + 0.0101f)));
    // Near zero the cells are twice as wide; the search still covers both sides.
    const int z = mesh.FindOrAddVertex(Vector3f(-0.004f, 0, 0));
    EXPECT_EQ(z, mesh.FindOrAddVertex(Vector3f(0.004f, 0, 0)));
    EXPECT_EQ(3, mesh.AddVertex(Vector3f(2, 0, 2))) << "AddVertex never searches";
}

// Points far outside any tile (from damaged data) still weld and end the search: their cells
// are held at the grid's edge instead of overflowing.
TEST(DynamicMesh, FarAndBrokenPointsWeldWithoutOverflow)
{
    DynamicMesh mesh(0.01f);
    const Vector3f far(2.26674e22f, 0, -3e30f);
    const int a = mesh.FindOrAddVertex(far);
    EXPECT_EQ(a, mesh.FindOrAddVertex(far));
    const Vector3f edge(1.0e7f, 0, -1.0e7f);
    const int b = mesh.FindOrAddVertex(edge);
    EXPECT_NE(a, b);
    EXPECT_EQ(b, mesh.FindOrAddVertex(edge));
    // A NaN point never equals anything, so each one is new, and the search still ends.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int c = mesh.FindOrAddVertex(Vector3f(nan, 0, 0));
    EXPECT_NE(c, mesh.FindOrAddVertex(Vector3f(nan, 0, 0)));
}

TEST(DynamicMesh, FinalizeCollapsesRepairsCompactsAndLinks)
{
    DynamicMesh mesh(0.001f);
    // 0..3 a square, 4 unused, 5..7 a second square's far side, 8..10 a collinear spike.
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0),
                              Vector3f(9, 0, 9), Vector3f(2, 0, 1), Vector3f(3, 0, 1), Vector3f(2, 0, 0),
                              Vector3f(5, 0, 5), Vector3f(6, 0, 5), Vector3f(7, 0, 5)})
        mesh.AddVertex(v);
    const uint16_t left[4] = {0, 1, 2, 3};
    const uint16_t right[4] = {3, 2, 5, 7};
    const uint16_t spike[3] = {8, 9, 10};
    const uint16_t repeated[4] = {7, 5, 5, 6};
    mesh.AddPolygon(left, 4, 0);
    mesh.AddPolygon(spike, 3, 1);
    mesh.AddPolygon(right, 4, 2);
    mesh.AddPolygon(repeated, 4, 3);
    mesh.Finalize();
    // The spike is collapsed (its vertices merged along its shortest edges) and removed, the
    // repeated vertex dropped.
    ASSERT_EQ(3u, mesh.GetPolyCount());
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
        EXPECT_GE(mesh.GetPoly(i).vertCount, 3) << i;
    // Every vertex is used, numbered in order of first use.
    std::vector<int> firstUse;
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
        for (int k = 0; k < mesh.GetPoly(i).vertCount; ++k)
            if (std::find(firstUse.begin(), firstUse.end(), mesh.GetPoly(i).verts[k]) == firstUse.end())
                firstUse.push_back(mesh.GetPoly(i).verts[k]);
    ASSERT_EQ(mesh.GetVertexCount(), firstUse.size());
    for (size_t i = 0; i < firstUse.size(); ++i)
        EXPECT_EQ(static_cast<int>(i), firstUse[i]);
    // The two squares share 2-3 in opposite directions: linked across it.
    const DynamicMesh::Poly& a = mesh.GetPoly(0);
    EXPECT_EQ(0, mesh.GetSourcePolygon(0));
    ASSERT_NE(0, a.neis[2]);
    const int other = a.neis[2] - 1;
    const DynamicMesh::Poly& b = mesh.GetPoly(static_cast<size_t>(other));
    EXPECT_EQ(2, mesh.GetSourcePolygon(static_cast<size_t>(other)));
    EXPECT_EQ(1, b.neis[0]);
}

TEST(DynamicMesh, SameDirectionEdgesAreNotLinked)
{
    DynamicMesh mesh(0.001f);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(-1, 0, 1)})
        mesh.AddVertex(v);
    const uint16_t t0[3] = {0, 1, 2};
    const uint16_t t1[3] = {0, 1, 3}; // same edge 0 -> 1, wound the other way round
    mesh.AddPolygon(t0, 3, 0);
    mesh.AddPolygon(t1, 3, 1);
    mesh.ConnectPolys();
    EXPECT_EQ(0, mesh.GetPoly(0).neis[0]);
    EXPECT_EQ(0, mesh.GetPoly(1).neis[0]);
}

TEST(DynamicMesh, OnePlaneLeavesOneConvexCarvedHalf)
{
    DynamicMesh mesh(4.0f / 16384.0f);
    AddUnitSquare(mesh);
    CarveHull hull;
    hull.planes.push_back(Plane(1, 0, 0, -0.5f)); // cut x <= 0.5
    hull.polys.push_back(0);
    std::vector<CarveHull> hulls(1, hull);
    ASSERT_TRUE(mesh.ClipPolys(hulls));
    ASSERT_EQ(1u, mesh.GetPolyCount());
    EXPECT_EQ(1, mesh.GetPoly(0).carved);
    EXPECT_EQ(0, mesh.GetSourcePolygon(0));
    EXPECT_EQ(4, mesh.GetPoly(0).vertCount);
    EXPECT_NEAR(0.5f, PolyArea(mesh, 0), 1e-6f);
    MeshPolygon p(kMemTempAlloc);
    mesh.GetPolyVertices(0, p);
    for (const Vector3f& v : p)
        EXPECT_GE(v.x, 0.5f - 1e-6f);
}

TEST(DynamicMesh, AHullInsideLeavesARingOfConvexPieces)
{
    DynamicMesh mesh(4.0f / 16384.0f);
    AddUnitSquare(mesh);
    std::vector<CarveHull> hulls(1, BoxHull(0.4f, 0.4f, 0.6f, 0.6f));
    ASSERT_TRUE(mesh.ClipPolys(hulls));
    ASSERT_GE(mesh.GetPolyCount(), 2u);
    float total = 0.0f;
    MeshPolygon p(kMemTempAlloc);
    for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
    {
        const DynamicMesh::Poly& poly = mesh.GetPoly(i);
        EXPECT_EQ(1, poly.carved);
        EXPECT_LE(poly.vertCount, 6);
        mesh.GetPolyVertices(static_cast<int>(i), p);
        EXPECT_TRUE(IsConvexWithMargin(p)) << i;
        EXPECT_FALSE(dtPointInPolygon(Vector3f(0.5f, 0, 0.5f), p.data(), static_cast<int>(p.size()))) << i;
        total += Area(p);
    }
    EXPECT_NEAR(1.0f - 0.04f, total, 1e-5f) << "the ring covers the square minus the hole";
}

TEST(DynamicMesh, UntouchedAndSwallowedPolygons)
{
    struct Case
    {
        const char* name;
        CarveHull hull;
        bool changed;
        float area;
    };
    Case cases[] = {
        {"outside one plane", BoxHull(2, 2, 3, 3), false, 1.0f},
        {"inside the hull", BoxHull(-1, -1, 2, 2), true, 0.0f},
        // Vertices within the clip epsilon of a plane are on it: the square only touches the
        // hull, counts as cut and is rebuilt whole, without a sliver taken off.
        {"touching within epsilon", BoxHull(-1, -1, 0.0001f, 2), true, 1.0f},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicMesh mesh(4.0f / 16384.0f);
        AddUnitSquare(mesh);
        std::vector<CarveHull> hulls(1, c.hull);
        EXPECT_EQ(c.changed, mesh.ClipPolys(hulls));
        float area = 0.0f;
        for (size_t i = 0; i < mesh.GetPolyCount(); ++i)
            area += PolyArea(mesh, i);
        EXPECT_NEAR(c.area, area, 1e-6f);
    }
}

TEST(DynamicMesh, PiecesMergeOnlyAcrossIdenticalEdgesIntoConvexShapes)
{
    MeshPolygon a(kMemTempAlloc), b(kMemTempAlloc), out(kMemTempAlloc);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)})
        a.push_back(v);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)})
        b.push_back(v);
    ASSERT_TRUE(TryMergePolys(out, a, b));
    EXPECT_EQ(4u, out.size());
    EXPECT_NEAR(1.0f, Area(out), 1e-6f);
    b[1].x = 1.0000001f; // the shared edge no longer bit-identical
    EXPECT_FALSE(TryMergePolys(out, a, b));
    MeshPolygon flat(kMemTempAlloc);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 0, 2)})
        flat.push_back(v);
    EXPECT_FALSE(IsConvexWithMargin(flat));
}
