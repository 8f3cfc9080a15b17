/*
 * Checks how a list of points becomes a ribbon of paired vertices, and how the renderer that owns
 * such a list guards, bounds and stores it. The LineStrip tests call the builder directly through
 * a helper and read back the raw vertices, so they need no objects. The fixture tests create real
 * renderers instead and go through their setters. In both, point i owns vertices 2i and 2i + 1,
 * which is why the expected values are read in pairs.
 */
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Tests/SpriteTestSupport.h"
#include "Runtime/Serialization/SafeBinaryRead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Leaves `parameters` pointing at the returned vector's storage and at `bounds`. A test that
// reuses the parameters must go through Build again or set a new destination first. Omitting
// `bounds` also clears one set by an earlier call.
std::vector<LineStripVertex> Build(LineParameters& parameters, const std::vector<Vector3f>& points,
                                   MinMaxAABB* bounds = nullptr)
{
    std::vector<LineStripVertex> vertices(points.size() * 2);
    parameters.vertexDestination = vertices.data();
    parameters.bounds = bounds;
    BuildLineStrip(parameters, points.data(), int(points.size()));
    return vertices;
}

class LineRendererFixture : public spritetest::SpriteFixture
{
protected:
    LineRendererFixture() { spritetest::UseRealFactory<LineRenderer>(); }
    // Reset gives the line its two default points, the starting state the count and index tests
    // rely on.
    LineRenderer* NewLine()
    {
        LineRenderer* line = spritetest::NewObjectOf<LineRenderer>();
        m_Objects.push_back(line);
        line->Reset();
        return line;
    }
};
} // namespace

TEST(LineStrip, ColoursBlendFromStartToEnd)
{
    LineParameters parameters;
    parameters.m_StartColor = ColorRGBA32(255, 0, 0, 255);
    parameters.m_EndColor = ColorRGBA32(0, 0, 255, 255);
    const std::vector<LineStripVertex> v =
        Build(parameters, {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(2, 0, 5)});
    // Vertices 2 and 3 belong to the middle of three points, so t is 0.5: red and blue are both
    // half of 255, 127.5, expected as 128.
    const uint8_t expected[4] = {128, 0, 128, 255};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(expected[c], v[2].color[c]) << c;
        EXPECT_EQ(expected[c], v[3].color[c]) << c;
    }
    EXPECT_EQ(255, v[0].color[0]);
    EXPECT_EQ(255, v[5].color[2]);
}

TEST(LineStrip, GradientSpreadsFiveEntries)
{
    // The first two entries are zero, so the value at t = 0.5 comes from the third entry alone:
    // 255 * 255 / 256 is about 254.
    const ColorRGBA32 gradient[5] = {ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0),
                                     ColorRGBA32(255, 255, 255, 255), ColorRGBA32(10, 20, 30, 40),
                                     ColorRGBA32(200, 200, 200, 200)};
    // t = 0.5: index 1, weight 255 -> 255/256 of the way to the third entry.
    const ColorRGBA32 half = LineGradientColor(gradient, 0.5f);
    EXPECT_EQ(254, half.r);
    EXPECT_EQ(254, half.a);
    EXPECT_EQ(0, LineGradientColor(gradient, 0.0f).r);
    // t = 1: index 3 with weight 255, so the fifth entry itself is never reached.
    EXPECT_NE(200, LineGradientColor(gradient, 1.0f).r);
}

TEST(LineStrip, RibbonWidthTextureCoordinatesAndBounds)
{
    LineParameters parameters;
    parameters.startWidth = 2.0f;
    parameters.endWidth = 4.0f;
    MinMaxAABB bounds;
    const std::vector<LineStripVertex> v = Build(parameters, {Vector3f(0, 0, 5), Vector3f(1, 0, 5)}, &bounds);
    // u runs from 0 to 1 along the line, while v is 1 then 0 within each point's pair.
    const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(uv[i][0], v[i].u);
        EXPECT_EQ(uv[i][1], v[i].v);
    }
    // A line along x seen along z spreads along y by half the width each side.
    EXPECT_FLOAT_EQ(2.0f, std::fabs(v[0].position.y - v[1].position.y));
    EXPECT_FLOAT_EQ(4.0f, std::fabs(v[2].position.y - v[3].position.y));
    EXPECT_EQ(0.0f, v[0].position.x);
    EXPECT_EQ(1.0f, bounds.GetMax().x);
    EXPECT_EQ(5.0f, bounds.GetMin().z);

    // Viewed head-on along the line: no offset at all.
    const std::vector<LineStripVertex> headOn =
        Build(parameters, {Vector3f(0, 0, 1), Vector3f(0, 0, 2), Vector3f(0, 0, 3)});
    for (int i = 0; i < 6; i += 2)
    {
        EXPECT_EQ(headOn[i].position.x, headOn[i + 1].position.x);
        EXPECT_EQ(headOn[i].position.y, headOn[i + 1].position.y);
    }
    // Fewer than two points writes nothing.
    std::vector<LineStripVertex> untouched(2);
    // The 7 is a marker: it survives only if the builder leaves the destination alone.
    untouched[0].u = 7.0f;
    parameters.vertexDestination = untouched.data();
    const Vector3f one(0, 0, 0);
    BuildLineStrip(parameters, &one, 1);
    EXPECT_EQ(7.0f, untouched[0].u);
}

TEST_F(LineRendererFixture, PointCountsAndIndicesAreChecked)
{
    LineRenderer* line = NewLine();
    ASSERT_EQ(2u, line->GetPositions().size());
    // CountLogged adds up since the last clear, so the second rejected index below is expected to
    // bring the count to 2.
    objtest::LoggedMessages().clear();
    // With two points the valid indices are 0 and 1, so 2 is the first one past the end.
    line->SetPosition(2, Vector3f(1, 1, 1));
    EXPECT_EQ(1, gotest::CountLogged("LineRenderer.SetPosition index out of bounds!"));
    EXPECT_TRUE(line->IsBoundsDirty());
    line->SetPosition(-1, Vector3f(1, 1, 1));
    EXPECT_EQ(2, gotest::CountLogged("LineRenderer.SetPosition index out of bounds!"));
    EXPECT_EQ(1.0f, line->GetPositions()[1].z);

    // A negative count is logged and also empties the line, which hides it. One point is still too
    // few for a ribbon; the second makes it visible again.
    line->SetVertexCount(-1);
    EXPECT_EQ(
        1, gotest::CountLogged("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
    EXPECT_TRUE(line->GetPositions().empty());
    EXPECT_FALSE(line->GetVisible());
    line->SetVertexCount(1);
    EXPECT_FALSE(line->GetVisible());
    line->SetVertexCount(2);
    EXPECT_TRUE(line->GetVisible());

    // Any point count draws nothing or a valid ribbon.
    ChannelAssigns channels;
    for (int count : {0, 1, 2, 300})
    {
        line->SetVertexCount(count);
        line->Render(0, channels);
    }
}

TEST_F(LineRendererFixture, BoundsCoverThePointsInWorldSpace)
{
    LineRenderer* line = NewLine();
    line->SetVertexCount(3);
    line->SetPosition(0, Vector3f(-1, 0, 0));
    line->SetPosition(1, Vector3f(3, 2, 0));
    line->SetPosition(2, Vector3f(3, 2, 0));
    // The order matters: the transform info is marked dirty, then rebuilt, and only then read
    // through a getter that does not update. Points from x = -1 to 3 give centre 1 and extent 2;
    // the repeated last point changes nothing.
    line->SetTransformDirty();
    line->UpdateTransformInfo();
    const AABB& world = line->GetTransformInfoDoNotUpdate().worldAABB;
    EXPECT_FLOAT_EQ(1.0f, world.GetCenter().x);
    EXPECT_FLOAT_EQ(2.0f, world.GetExtent().x);
    EXPECT_FLOAT_EQ(1.0f, world.GetExtent().y);
    EXPECT_EQ(0.0f, world.GetExtent().z);
}

TEST_F(LineRendererFixture, StoredLineReadsBack)
{
    LineRenderer* line = NewLine();
    line->SetVertexCount(3);
    line->SetPosition(2, Vector3f(4, 5, 6));
    line->SetWidth(0.5f, 2.0f);
    line->SetColors(ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8));
    line->SetUseWorldSpace(false);
    // The copy starts with two default points, so finding three shows that the stored array
    // replaced them.
    LineRenderer* copy = NewLine();
    EXPECT_TRUE(spritetest::ReadObject(*copy, spritetest::WriteObject(*line)));
    ASSERT_EQ(3u, copy->GetPositions().size());
    EXPECT_EQ(6.0f, copy->GetPositions()[2].z);
    EXPECT_EQ(2.0f, copy->GetParameters().endWidth);
    EXPECT_EQ(7, copy->GetParameters().m_EndColor.b);
    EXPECT_FALSE(copy->GetUseWorldSpace());
}

TEST(LineRendererClass, OlderNameOfTheSpaceFlagIsAccepted)
{
    // The class has to be initialised first, since the query below looks for the name conversion
    // it registers.
    LineRenderer::InitializeClass();
    EXPECT_TRUE(GetAllowNameConversions().Allows("LineRenderer", "m_UseWorldSpace", "m_WorldSpace"));
}
