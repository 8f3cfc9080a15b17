// The unit quad's vertices and texture coordinates with and without the vertical flip, and
// the surface bind that hands over and consumes the pending actions.

#include "Runtime/Textures/QuadHelpers.h"
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <vector>

namespace
{
// One recorded vertex: its position together with the texture coordinate that was current when it
// was emitted.
struct QuadHelperVertex
{
    float u, v;
    float x, y, z;
};

// Captures immediate-mode drawing as data. As in the real call order, a texture coordinate is set
// first and the next vertex picks it up, so ImmediateTexCoordAll only stores the pair and
// ImmediateVertex joins it to a position.
class QuadRecordingDevice : public RenderTargetRecordingDevice
{
public:
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        primitive = type;
        // A new primitive drops the earlier vertices, so the list describes the latest one.
        vertices.clear();
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        white = r == 1 && g == 1 && b == 1 && a == 1;
    }
    void ImmediateTexCoordAll(float u, float v, float) override
    {
        pendingU = u;
        pendingV = v;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        vertices.push_back({pendingU, pendingV, x, y, z});
    }
    void ImmediateEnd() override { ++ends; }
    // The starting values differ from what a correct quad leaves behind: triangles instead of
    // quads, not white, and coordinates of -1. A skipped call therefore shows up as a failed
    // expectation.
    GfxPrimitiveType primitive = kPrimitiveTriangles;
    bool white = false;
    float pendingU = -1, pendingV = -1;
    int ends = 0;
    std::vector<QuadHelperVertex> vertices;
};

TEST(QuadHelpersTest, TheUnitQuadPutsVMaxOnTheBottomOnlyWhenFlipped)
{
    struct Case
    {
        bool flipV;
        float vBottom, vTop;
    };
    for (const Case& c : {Case{true, 1.0f, 0.0f}, Case{false, 0.0f, 1.0f}})
    {
        // A new device for each case keeps the end count at one per draw.
        QuadRecordingDevice device;
        DrawUnitQuad(device, nullptr, c.flipV, 0.5f, 1.0f);
        EXPECT_EQ(device.primitive, kPrimitiveQuads);
        EXPECT_TRUE(device.white);
        EXPECT_EQ(device.ends, 1);
        ASSERT_EQ(device.vertices.size(), 4u);
        for (const QuadHelperVertex& vertex : device.vertices)
        {
            // With the flip, the vertices at y = 0 carry v = 1 and the others v = 0; without it
            // the two swap. The maximum u of 0.5 sits on the side where x is not 0, whichever way
            // v runs.
            EXPECT_FLOAT_EQ(vertex.v, vertex.y == 0.0f ? c.vBottom : c.vTop) << "flip " << c.flipV;
            EXPECT_FLOAT_EQ(vertex.u, vertex.x == 0.0f ? 0.0f : 0.5f);
            EXPECT_FLOAT_EQ(vertex.z, 0.1f);
        }
    }
}

// The surfaces' actions must still be set when the device binds them and be zero afterwards. The
// device copies them during the bind, which lets the test see both moments.
TEST(QuadHelpersTest, BindingSurfacesHandsOverAndConsumesTheirActions)
{
    RenderTargetRecordingDevice device;
    RenderSurfaceBase colors[9];
    RenderSurfaceBase* pointers[9];
    for (int i = 0; i < 9; ++i)
    {
        colors[i].loadAction = 2;
        colors[i].storeAction = 1;
        pointers[i] = &colors[i];
    }
    RenderSurfaceBase depth;
    // Depth gets 1 where the colours have 2, so a mix-up between the two would be noticed.
    depth.loadAction = 1;
    SetRenderTargetsFromSurfaces(device, 9, pointers, &depth, 2, 4, 16);
    EXPECT_EQ(device.bound.colorCount, 8);
    EXPECT_EQ(device.bound.mipLevel, 2);
    EXPECT_EQ(device.bound.cubemapFace, 4);
    EXPECT_EQ(device.bound.flags, 16u);
    EXPECT_EQ(device.colorLoadAtBind, 2);
    EXPECT_EQ(device.depthLoadAtBind, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colors[i].loadAction + colors[i].storeAction, 0) << i;
    EXPECT_EQ(colors[8].loadAction, 2) << "the ninth surface is not bound";
    EXPECT_EQ(depth.loadAction, 0);
}
} // namespace
