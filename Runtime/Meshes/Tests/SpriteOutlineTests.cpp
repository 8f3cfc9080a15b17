/*
 * Paints small images in memory, generates sprite outlines from them and checks the resulting
 * paths, mesh, rectangle and UV transform. Most of the tests go through Settings and Outline,
 * which hand the generator pointers into a fresh Result, and then measure the mesh with Covered
 * and MeshArea. The later ones call the tracing, simplifying and triangulating steps or the
 * numeric helpers directly, with hand-made points. The tests share no state, so they can run in
 * any order.
 */
#include "Runtime/Meshes/SpriteOutline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A w x h image, transparent except for the rectangles painted with `alpha`.
struct Image
{
    int w, h;
    std::vector<ColorRGBA32> pixels;
    Image(int width, int height)
        : w(width), h(height), pixels(size_t(width) * height, ColorRGBA32(0, 0, 0, 0))
    {
    }
    // The rectangle is half open: Fill(4, 4, 12, 12) paints 8 x 8 pixels and leaves row and column
    // 12 alone. Later calls overwrite earlier ones, which is how holes are made, by painting alpha
    // 0 over an opaque block. The rectangle must lie within the image because the pixels are
    // indexed directly.
    void Fill(int x0, int y0, int x1, int y1, uint8_t alpha)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                pixels[size_t(y) * w + x] = ColorRGBA32(255, 255, 255, alpha);
    }
};

struct Result
{
    std::vector<dynamic_array<Vector2f>> paths;
    std::vector<SpriteVertex> vertices;
    std::vector<uint16_t> indices;
    // The -1 values are markers: a run that stops before writing its outputs leaves them in place,
    // and RectangleOutsideTheTextureStopsSilently looks for exactly that.
    Rectf outRect{-1, -1, -1, -1};
    Vector4f uvTransform{-1, -1, -1, -1};
    // The returned pointers refer to this object's own members, so they are good only while this
    // Result exists and do not follow a copy of it.
    SpriteOutlineOutputs Outputs()
    {
        SpriteOutlineOutputs o;
        o.paths = &paths;
        o.vertices = &vertices;
        o.indices = &indices;
        o.outRect = &outRect;
        o.uvTransform = &uvTransform;
        return o;
    }
};

// At the default of one pixel per unit, mesh coordinates are pixel distances from the pivot, which
// the Covered and MeshArea checks count on. Detail is given explicitly here; tests that want the
// automatic choice set it to -1.
SpriteOutlineSettings Settings(const Image& image, float ppu = 1.0f)
{
    SpriteOutlineSettings s;
    s.pixelsToUnits = ppu;
    s.rect = Rectf(0, 0, float(image.w), float(image.h));
    s.detail = 1.0f;
    return s;
}

Result Outline(const Image& image, const SpriteOutlineSettings& settings)
{
    Result r;
    GenerateSpriteOutlineFromPixels(image.pixels.data(), image.w, image.h, settings, r.Outputs());
    return r;
}

// Shoelace sum, positive for counter-clockwise points with y pointing up. The modulo closes the
// loop from the last point to the first. The unit square (0,0), (1,0), (1,1), (0,1) sums to 2 and
// gives an area of 1.
float SignedArea(const std::vector<OutlinePoint>& points)
{
    float area = 0.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const OutlinePoint& a = points[i];
        const OutlinePoint& b = points[(i + 1) % points.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return area * 0.5f;
}

// Whether (x, y) lies inside any triangle of the mesh.
bool Covered(const Result& r, float x, float y)
{
    // Writing t + 2 < size rather than t < size - 2 matters for an empty mesh, where the unsigned
    // subtraction would wrap around.
    for (size_t t = 0; t + 2 < r.indices.size(); t += 3)
    {
        const Vector3f& a = r.vertices[r.indices[t]].pos;
        const Vector3f& b = r.vertices[r.indices[t + 1]].pos;
        const Vector3f& c = r.vertices[r.indices[t + 2]].pos;
        // Each value tells on which side of one edge the point lies. Accepting three non-negative
        // or three non-positive values makes the test independent of the triangle's winding, and a
        // point on an edge counts as covered.
        const float d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const float d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
        const float d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
        if ((d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0))
            return true;
    }
    return false;
}

// Takes the absolute area per triangle so that opposite windings cannot cancel out. Overlapping
// triangles are counted once each, so an overlap raises the total.
float MeshArea(const Result& r)
{
    float area = 0.0f;
    for (size_t t = 0; t + 2 < r.indices.size(); t += 3)
    {
        const Vector3f& a = r.vertices[r.indices[t]].pos;
        const Vector3f& b = r.vertices[r.indices[t + 1]].pos;
        const Vector3f& c = r.vertices[r.indices[t + 2]].pos;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) * 0.5f;
    }
    return area;
}
} // namespace

TEST(SpriteOutline, ExtrudeIsClampedToOneThroughThirtyTwo)
{
    Image image(80, 80);
    // A single opaque pixel in the middle leaves room for 32 pixels of growth on both sides: 40 -
    // 32 = 8 and 41 + 32 = 73, still inside 0..80.
    image.Fill(40, 40, 41, 41, 255);
    struct Case
    {
        unsigned given, same;
    };
    // Each out-of-range value is paired with the limit it should act like, and both outlines are
    // compared point by point.
    const Case cases[] = {{0, 1}, {40, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        SpriteOutlineSettings a = Settings(image), b = Settings(image);
        a.extrude = c.given;
        b.extrude = c.same;
        const Result ra = Outline(image, a), rb = Outline(image, b);
        ASSERT_EQ(1u, ra.paths.size()) << c.given;
        ASSERT_EQ(rb.paths[0].size(), ra.paths[0].size()) << c.given;
        for (size_t i = 0; i < ra.paths[0].size(); ++i)
        {
            EXPECT_EQ(rb.paths[0][i].x, ra.paths[0][i].x);
            EXPECT_EQ(rb.paths[0][i].y, ra.paths[0][i].y);
        }
        EXPECT_EQ(rb.outRect.width, ra.outRect.width);
    }
    // Extrude 32 grows the pixel by 32 in each axis direction (a diamond), plus about one
    // pixel of offset; 40 would reach the region's edge.
    SpriteOutlineSettings big = Settings(image);
    big.extrude = 40;
    const Result r = Outline(image, big);
    // The left edge is 40 - 32 - 1 = 7 and the right edge 41 + 32 + 1 = 74, which makes the width
    // 67.
    EXPECT_NEAR(7.0f, r.outRect.x, 0.5f);
    EXPECT_NEAR(67.0f, r.outRect.width, 0.5f);
}

TEST(SpriteOutline, AlphaAboveTheToleranceIsOpaque)
{
    struct Case
    {
        uint8_t tolerance, alpha;
        bool opaque;
    };
    // The rows sit on both sides of the boundary: alpha equal to the tolerance is still
    // transparent, one more is opaque. With tolerance 0, alpha 0 therefore stays transparent.
    const Case cases[] = {{200, 200, false}, {200, 201, true}, {0, 0, false}, {0, 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        Image image(16, 16);
        image.Fill(4, 4, 12, 12, c.alpha);
        SpriteOutlineSettings s = Settings(image);
        s.alphaTolerance = c.tolerance;
        const Result r = Outline(image, s);
        EXPECT_EQ(c.opaque ? 1u : 0u, r.paths.size()) << int(c.tolerance) << " " << int(c.alpha);
        if (!c.opaque)
        {
            // Nothing opaque: the whole region, and the mesh output untouched.
            EXPECT_FLOAT_EQ(16.0f, r.outRect.width);
            EXPECT_FLOAT_EQ(0.0f, r.outRect.x);
            EXPECT_TRUE(r.vertices.empty());
        }
        else
            EXPECT_FALSE(r.indices.empty());
    }
}

TEST(SpriteOutline, RingWithHoleGivesNoTriangleInsideTheHole)
{
    Image image(40, 40);
    image.Fill(1, 1, 39, 39, 255);
    // The hole takes 24 x 24 = 576 of 1600 pixels, 36 percent. The ring around it is 7 pixels
    // thick, and the samples taken in the hole stay 4 pixels from its edge, because the extrude
    // and offset push the mesh into it.
    image.Fill(8, 8, 32, 32, 0);
    SpriteOutlineSettings s = Settings(image);
    s.detail = -1.0f; // automatic: the hole is larger than a quarter of the region
    s.rect = Rectf(0, 0, 40, 40);
    const Result r = Outline(image, s);
    ASSERT_EQ(2u, r.paths.size());
    ASSERT_FALSE(r.indices.empty());
    // Covered and MeshArea use the indices without a range check, so this has to come first.
    for (uint16_t index : r.indices)
        ASSERT_LT(index, r.vertices.size());
    // Pivot at the centre: pixel (x, y) has its centre at (x + 0.5 - 20, y + 0.5 - 20).
    for (int y = 12; y < 28; ++y)
        for (int x = 12; x < 28; ++x)
            EXPECT_FALSE(Covered(r, x + 0.5f - 20.0f, y + 0.5f - 20.0f)) << x << "," << y;
    // Samples the ring's band at pixel 5 (the ring spans 1 to 8) along one horizontal and one
    // vertical side.
    for (int i = 2; i < 38; ++i)
    {
        EXPECT_TRUE(Covered(r, i + 0.5f - 20.0f, 5.5f - 20.0f)) << i;
        EXPECT_TRUE(Covered(r, 5.5f - 20.0f, i + 0.5f - 20.0f)) << i;
    }
    // The ring's area (38^2 - 24^2 = 868) grown by the extrude and offset on both edges.
    const float area = MeshArea(r);
    EXPECT_GT(area, 868.0f);
    // The upper limit also catches a filled hole: the full 38 x 38 block alone would have an area
    // of 1444.
    EXPECT_LT(area, 1400.0f);

    // Hole detection off: one outer path whose mesh covers the hole.
    s.holeDetection = false;
    const Result filled = Outline(image, s);
    ASSERT_EQ(1u, filled.paths.size());
    EXPECT_TRUE(Covered(filled, 0.5f, 0.5f));
}

// The hole is 8 x 8 = 64 of 1600 pixels, 4 percent. Automatic detail drops it and leaves one path,
// while an explicit 0.5 keeps it as a second path.
TEST(SpriteOutline, SmallHoleSurvivesOnlyAGivenDetail)
{
    Image image(40, 40);
    image.Fill(2, 2, 38, 38, 255);
    image.Fill(16, 16, 24, 24, 0); // hole traced smaller than a quarter of the region
    SpriteOutlineSettings s = Settings(image);
    s.detail = -1.0f;
    EXPECT_EQ(1u, Outline(image, s).paths.size());
    s.detail = 0.5f;
    EXPECT_EQ(2u, Outline(image, s).paths.size());
}

TEST(SpriteOutline, TracedOutersRunCounterClockwiseAndHolesClockwise)
{
    Image image(40, 40);
    image.Fill(2, 2, 38, 38, 255);
    image.Fill(12, 12, 28, 28, 0);
    SpriteOutline outline;
    outline.Build(image.pixels.data(), 40, 40, 0.0f, 0, true, 1, 1.0f);
    ASSERT_EQ(2u, outline.paths.size());
    for (const SpriteOutlinePath& path : outline.paths)
    {
        if (path.sign == OutlinePath::kOuter)
            EXPECT_GT(SignedArea(path.savedPoints), 0.0f);
        else
            EXPECT_LT(SignedArea(path.savedPoints), 0.0f);
        // The stored area is positive for holes too, so the direction of a path shows only in its
        // sign and in the order of its points.
        EXPECT_GT(path.area, 0.0f);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_GE(path.bounds[k], 0.0f);
            EXPECT_LE(path.bounds[k], 40.0f);
        }
    }
}

TEST(SpriteOutline, RectangleOutsideTheTextureStopsSilently)
{
    Image image(10, 10);
    image.Fill(0, 0, 10, 10, 255);
    SpriteOutlineSettings s = Settings(image);
    // Two pixels too many on a 10 x 10 texture stop the run before anything is written. One pixel
    // too many, tried next with 11, is accepted and the region is cut back to 10.
    s.rect = Rectf(0, 0, 12, 12);
    Result r = Outline(image, s);
    EXPECT_EQ(-1.0f, r.outRect.x);
    EXPECT_EQ(-1.0f, r.uvTransform.x);
    EXPECT_TRUE(r.paths.empty());

    s.rect = Rectf(0, 0, 11, 11);
    r = Outline(image, s);
    ASSERT_EQ(1u, r.paths.size());
    EXPECT_FLOAT_EQ(10.0f, r.outRect.width);
    EXPECT_FLOAT_EQ(10.0f, r.outRect.height);

    int xmin, ymin, xmax, ymax;
    const Rectf bad[] = {Rectf(-1, 0, 4, 4), Rectf(0, -0.5f, 4, 4), Rectf(0, 0, 1e30f, 4),
                         Rectf(NAN, 0, 4, 4)};
    // A true result means the rectangle is refused. The list has a negative origin, one that is
    // negative by only a fraction, a width far beyond the int range, and NaN.
    for (const Rectf& rect : bad)
        EXPECT_TRUE(GetSpritePixelRegion(10, 10, rect, xmin, ymin, xmax, ymax));
    // A fractional rectangle grows outward to whole pixels: 0.5 to 10.5 becomes 0 to 11.
    EXPECT_FALSE(GetSpritePixelRegion(11, 11, Rectf(0.5f, 0.5f, 10, 10), xmin, ymin, xmax, ymax));
    EXPECT_EQ(0, xmin);
    EXPECT_EQ(11, xmax);
}

TEST(SpriteOutline, PivotAndUVTransformFollowTheRectangle)
{
    Image image(11, 11);
    image.Fill(2, 2, 9, 9, 255);
    SpriteOutlineSettings s = Settings(image, 100.0f);
    s.rect = Rectf(0.5f, 0.5f, 10, 10);
    s.offset = Vector2f(1.0f, -2.0f);
    const Result r = Outline(image, s);
    // Region 0..11: pivot (5.5 + 1 - 0.5, 5.5 - 2 - 0.5) = (6, 3).
    EXPECT_FLOAT_EQ(100.0f, r.uvTransform.x);
    // The second and fourth components hold the rectangle's origin plus the pivot, 6.5 and 3.5
    // here. The first and third hold the pixels per unit.
    EXPECT_FLOAT_EQ(0.5f + 6.0f, r.uvTransform.y);
    EXPECT_FLOAT_EQ(100.0f, r.uvTransform.z);
    EXPECT_FLOAT_EQ(0.5f + 3.0f, r.uvTransform.w);
    ASSERT_FALSE(r.vertices.empty());
    for (const SpriteVertex& v : r.vertices)
    {
        // Snapped pixel corners inside the region, converted around the pivot.
        const float px = v.pos.x * 100.0f + 6.0f, py = v.pos.y * 100.0f + 3.0f;
        EXPECT_NEAR(std::floor(px + 0.5f), px, 1e-3f);
        EXPECT_GE(px, -1e-3f);
        EXPECT_LE(px, 11.0f + 1e-3f);
        EXPECT_GE(py, -1e-3f);
        EXPECT_EQ(0.0f, v.pos.z);
    }
}

TEST(SpriteOutline, SimplifyTargetsAndShortPaths)
{
    // A 4-point path is never reduced; a path of n >= 5 at detail value 0 loses one point.
    struct Case
    {
        int n;
        float detail;
        size_t expected;
    };
    const Case cases[] = {{4, 1.0f, 4}, {4, 0.0f, 4}, {12, 0.0f, 11}};
    for (const Case& c : cases)
    {
        // The points lie evenly on a circle of radius 10 around (20, 20). Simplify reads
        // savedPoints and leaves its result in points, so only savedPoints is filled.
        OutlinePath path;
        path.sign = OutlinePath::kHole; // no clipping
        for (int i = 0; i < c.n; ++i)
        {
            OutlinePoint p;
            const double angle = 2.0 * M_PI * i / c.n;
            p.x = float(20.0 + 10.0 * std::cos(angle));
            p.y = float(20.0 + 10.0 * std::sin(angle));
            path.savedPoints.push_back(p);
        }
        path.Simplify(c.detail);
        EXPECT_EQ(c.expected, path.points.size()) << c.n << " " << c.detail;
    }
}

TEST(SpriteOutline, ConvexRemovalRefusedForUnsuitableNormals)
{
    struct Case
    {
        Vector2f nP, nN;
    };
    // The dot products of the two normals are 1, 0 and -1.
    const Case cases[] = {{Vector2f(0, 1), Vector2f(0, 1)},   // parallel
                          {Vector2f(1, 0), Vector2f(0, 1)},   // perpendicular
                          {Vector2f(1, 0), Vector2f(-1, 0)}}; // opposite
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        OutlinePath path;
        const float xs[5] = {0, 1, 2, 3, 4};
        for (float x : xs)
        {
            OutlinePoint p;
            p.x = x;
            // Point 2 sticks out of an otherwise straight line. Its neighbours, points 1 and 3,
            // get the row's normals below, and a cost of -1 means that the point may not be
            // removed.
            p.y = x == 2 ? 1.0f : 0.0f;
            path.points.push_back(p);
        }
        path.points[1].normalX = c.nP.x;
        path.points[1].normalY = c.nP.y;
        path.points[3].normalX = c.nN.x;
        path.points[3].normalY = c.nN.y;
        path.ComputeConvexCost(2);
        EXPECT_EQ(-1.0f, path.points[2].removalCost);
    }
}

TEST(SpriteOutline, NumericHelpers)
{
    float r1, r2, t;
    EXPECT_EQ(0, SolveQuadratic(0, 0, 1, r1, r2));
    // With no square term this is 2t - 4 = 0, with the single root 2. The unused second root is
    // set to -1, a negative value of the kind PickRoot passes over below.
    EXPECT_EQ(1, SolveQuadratic(0, 2, -4, r1, r2));
    EXPECT_FLOAT_EQ(2.0f, r1);
    EXPECT_EQ(-1.0f, r2);
    EXPECT_EQ(2, SolveQuadratic(1, -3, 2, r1, r2));
    // The roots of t^2 - 3t + 2 are 1 and 2, and the smaller one is picked. A negative root is
    // skipped in favour of 0.5, and two negative roots give false.
    EXPECT_TRUE(PickRoot(r1, r2, t));
    EXPECT_FLOAT_EQ(1.0f, t);
    EXPECT_TRUE(PickRoot(-3.0f, 0.5f, t));
    EXPECT_FLOAT_EQ(0.5f, t);
    EXPECT_FALSE(PickRoot(-3.0f, -1.0f, t));
    EXPECT_TRUE(AlmostEqualUlps(0.0f, -0.0f, 10));
    // The two values are very close, but the distance is counted in representable floats, and a
    // huge number of those lie between them.
    EXPECT_FALSE(AlmostEqualUlps(1e-30f, -1e-30f, 10));
    EXPECT_TRUE(AlmostEqualUlps(1.0f, std::nextafter(1.0f, 2.0f), 1));
    EXPECT_FLOAT_EQ(2.0f, TriangleCross(Vector2f(0, 0), Vector2f(2, 0), Vector2f(0, 1)));

    // Two points are redundant: (1, 0) on the bottom edge and (0, 1) on the left edge. The second
    // is the last in the list, so it is found only if the list is treated as a closed loop.
    std::vector<Vector2f> points = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(2, 0),
                                    Vector2f(2, 2), Vector2f(0, 2), Vector2f(0, 1)};
    RemoveCollinearPoints(points);
    ASSERT_EQ(4u, points.size());
    EXPECT_FALSE(PointNearSegment(Vector2f(1, 0.001f), Vector2f(0, 0), Vector2f(2, 0)));
}

TEST(SpriteOutline, TessellatorDuplicatesShareOneIndex)
{
    SpriteOutline outline;
    SpriteOutlinePath path;
    const float square[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (const auto& corner : square)
    {
        OutlinePoint p;
        p.x = corner[0];
        p.y = corner[1];
        path.points.push_back(p);
    }
    outline.paths.push_back(path);
    std::vector<Vector2f> points;
    std::vector<int> indices;
    outline.Triangulate(points, indices);
    // Two triangles need 6 indices but only 4 points, since the two corners on the shared diagonal
    // are not stored twice.
    EXPECT_EQ(4u, points.size());
    EXPECT_EQ(6u, indices.size());

    // No paths: both outputs as they were.
    SpriteOutline empty;
    // Passing the vectors that are already filled makes a clear or an append visible in the count.
    empty.Triangulate(points, indices);
    EXPECT_EQ(4u, points.size());
}
