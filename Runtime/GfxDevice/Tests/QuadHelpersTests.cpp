// The unit quad's vertices and texture coordinates with and without the vertical flip, the
// clearing quad's pass choice, state saving and refusal of a clear shader of another shape,
// and the surface bind that hands over and consumes the pending actions.

#include "Runtime/GfxDevice/QuadHelpers.h"
// The pass context is a plain record of the shader layer; only its type is used here.
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
// The recording device of the render-texture tests also records the surface binds.
#include "Runtime/Textures/Tests/RenderTextureTestSupport.h"

#include <vector>

namespace
{
// One emitted vertex: its position together with the texture coordinate that was current when it
// was emitted.
struct QuadHelperVertex
{
    float u, v;
    float x, y, z;
};

// Stands in for an immediate-mode device: colour and texture coordinates are current state, and
// ImmediateVertex is the call that emits a vertex with whatever coordinate was set last. The
// helper must therefore set the coordinate before the position, or the recorded pairs come out
// shifted by one vertex.
class QuadRecordingDevice : public RenderTargetRecordingDevice
{
public:
    void ImmediateColor(float r, float g, float b, float a) override
    {
        // Exact comparison is enough, as 1 has an exact float value. Each colour call overwrites
        // the flag, so it tells about the last colour set.
        white = r == 1 && g == 1 && b == 1 && a == 1;
        color = ColorRGBAf(r, g, b, a);
    }
    void SetWireframe(bool wire) override { wireframe = wire; }
    bool GetWireframe() override { return wireframe; }
    void ImmediateTexCoordAll(float u, float v, float) override
    {
        pendingU = u;
        pendingV = v;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        vertices.push_back({pendingU, pendingV, x, y, z});
        // Sticky: one vertex drawn in wireframe keeps this true until a test resets it. The
        // projection flag on the next line is overwritten per vertex instead, so it tells about
        // the last one.
        wireframeWhileDrawing = wireframeWhileDrawing || wireframe;
        orthoWhileDrawing = orthoLoaded;
    }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns* assigned) override
    {
        // Recording the primitive also empties the vertex list, so a device used for several quads
        // holds the vertices of the latest one. The begin count keeps growing, which lets a test
        // prove that nothing was drawn at all.
        ImmediateBeginRecorded(type);
        channels = assigned;
    }
    void ImmediateEnd() override { ++ends; }
    void ImmediateBeginRecorded(GfxPrimitiveType type)
    {
        primitive = type;
        vertices.clear();
        ++begins;
    }
    GfxPrimitiveType primitive = kPrimitiveTriangles;
    bool white = false;
    // Starts at -1, which no expected coordinate equals, so a vertex emitted before any coordinate
    // was set fails the comparison.
    float pendingU = -1, pendingV = -1;
    int begins = 0;
    int ends = 0;
    std::vector<QuadHelperVertex> vertices;
    ColorRGBAf color;
    const ChannelAssigns* channels = nullptr;
    bool wireframe = false;
    bool wireframeWhileDrawing = false;
    bool orthoLoaded = false;
    bool orthoWhileDrawing = false;
};

// A clear shader of a chosen pass count: the hooks record the passes applied and the matrix
// state taken and given back.
struct ClearShaderRecord
{
    int passCount = kClearShaderPassCount;
    std::vector<int> appliedPasses;
    // Holds the address for an identity check only. The context belongs to the test that calls
    // DrawClearQuad and is not read through this pointer.
    const ShaderLab::ShaderPassContext* context = nullptr;
    ChannelAssigns channels;
    int saves = 0;
    int restores = 0;
    QuadRecordingDevice* device = nullptr;
};
// The hook lambdas capture nothing and reach the running test's record through this pointer. It is
// valid only between SetUp and TearDown, so the hooks must not run outside that span.
ClearShaderRecord* g_ClearShader = nullptr;

// Installs the recording device and the four hooks, and puts back the earlier device and hooks
// afterwards, since both are global and outlive a single test.
class ClearQuadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_ClearShader = &m_Shader;
        m_Shader.device = &m_Device;
        // The returned earlier device is kept for TearDown. The hooks are likewise read before
        // they are replaced below.
        m_Previous = SetGfxDevice(&m_Device);
        m_PreviousHooks = GetClearQuadHooks();
        ClearQuadHooks hooks;
        hooks.clearShaderPassCount = []() { return g_ClearShader->passCount; };
        hooks.applyClearShaderPass = [](int pass,
                                        const ShaderLab::ShaderPassContext& context) -> const ChannelAssigns*
        {
            g_ClearShader->appliedPasses.push_back(pass);
            g_ClearShader->context = &context;
            return static_cast<const ChannelAssigns*>(&g_ClearShader->channels);
        };
        hooks.saveMatricesAndLoadOrtho = [](GfxDevice&) -> void*
        {
            ++g_ClearShader->saves;
            g_ClearShader->device->orthoLoaded = true;
            // The record's own address serves as the opaque state token. restoreMatrices compares
            // against it, so a helper that passes back null or another pointer fails the test.
            return g_ClearShader;
        };
        hooks.restoreMatrices = [](void* state)
        {
            EXPECT_EQ(state, g_ClearShader) << "the saved state comes back";
            ++g_ClearShader->restores;
            g_ClearShader->device->orthoLoaded = false;
        };
        SetClearQuadHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks go first and the global pointer last, because the installed hooks dereference
        // g_ClearShader.
        SetClearQuadHooks(m_PreviousHooks);
        SetGfxDevice(m_Previous);
        g_ClearShader = nullptr;
    }
    QuadRecordingDevice m_Device;
    ClearShaderRecord m_Shader;
    GfxDevice* m_Previous = nullptr;
    ClearQuadHooks m_PreviousHooks;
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
        QuadRecordingDevice device;
        // The maximum coordinates are 0.5 for u and 1.0 for v, and differ so that swapping them
        // would show. With the flip the vertices at y = 0 get v = 1 and those at y = 1 get v = 0;
        // without it the two are exchanged.
        DrawUnitQuad(device, nullptr, c.flipV, 0.5f, 1.0f);
        EXPECT_EQ(device.primitive, kPrimitiveQuads);
        EXPECT_TRUE(device.white);
        EXPECT_EQ(device.ends, 1);
        ASSERT_EQ(device.vertices.size(), 4u);
        for (const QuadHelperVertex& vertex : device.vertices)
        {
            // The expected coordinate is chosen from the vertex's own position, so this test does
            // not fix the order of the corners.
            EXPECT_FLOAT_EQ(vertex.v, vertex.y == 0.0f ? c.vBottom : c.vTop) << "flip " << c.flipV;
            EXPECT_FLOAT_EQ(vertex.u, vertex.x == 0.0f ? 0.0f : 0.5f);
            EXPECT_FLOAT_EQ(vertex.z, 0.1f);
        }
    }
}

TEST_F(ClearQuadTest, TheClearBitsChooseThePassAndTheQuadCoversTheViewport)
{
    struct Case
    {
        uint32_t flags;
        int pass;
    };
    // Bits above the three clear bits do not change the pass.
    for (const Case& c : {Case{7, 7}, Case{1, 1}, Case{6, 6}, Case{0, 0}, Case{0x0F, 7}, Case{0x10, 0}})
    {
        m_Shader.appliedPasses.clear();
        m_Device.wireframe = true;
        // Clears the sticky flag, or a wireframe vertex in one row would make the later rows fail
        // too.
        m_Device.wireframeWhileDrawing = false;
        // The save count runs on over the rows, so each row compares with the count before its own
        // call.
        const int saves = m_Shader.saves;
        const ShaderLab::ShaderPassContext context;
        DrawClearQuad(c.flags, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), context);

        // The braces build a vector holding the single value c.pass, so equality means exactly one
        // pass was applied. For example 0x0F & 7 = 7 selects pass 7, and 0x10 & 7 = 0 selects pass
        // 0.
        ASSERT_EQ(m_Shader.appliedPasses, std::vector<int>{c.pass}) << c.flags;
        EXPECT_EQ(m_Shader.context, &context) << "the caller's context reaches the pass";
        EXPECT_EQ(m_Device.channels, &m_Shader.channels) << "the pass's channels feed the quad";
        EXPECT_EQ(m_Device.primitive, kPrimitiveQuads);
        EXPECT_EQ(m_Device.color, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        ASSERT_EQ(m_Device.vertices.size(), 4u);
        // Here the order is part of the check: the corners follow the outline of the square.
        // Exchanging two neighbours would make the quad cross itself.
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(m_Device.vertices[size_t(i)].x, corners[i][0]) << i;
            EXPECT_EQ(m_Device.vertices[size_t(i)].y, corners[i][1]) << i;
            EXPECT_EQ(m_Device.vertices[size_t(i)].z, -100.0f) << i;
        }
        EXPECT_FALSE(m_Device.wireframeWhileDrawing) << "wireframe is off while the quad draws";
        EXPECT_TRUE(m_Device.wireframe) << "and restored afterwards";
        EXPECT_TRUE(m_Device.orthoWhileDrawing) << "the quad draws under the full-screen projection";
        EXPECT_EQ(m_Shader.saves, saves + 1);
        // Equal counts show that the saved matrices were given back once for this draw.
        EXPECT_EQ(m_Shader.restores, m_Shader.saves);
    }
}

TEST_F(ClearQuadTest, AClearShaderOfAnotherShapeOrNoneDrawsNothing)
{
    const ShaderLab::ShaderPassContext context;
    // -1: no clear shader in the built-in resources.
    for (int passCount : {6, 9, 0, -1})
    {
        // Flags 7 need pass 7, which a shader of 6 passes lacks. A shader of 9 passes has it and
        // is refused all the same, so the count must match exactly.
        m_Shader.passCount = passCount;
        m_Device.wireframe = true;
        DrawClearQuad(7, ColorRGBAf(1, 0, 0, 1), context);
        EXPECT_TRUE(m_Shader.appliedPasses.empty()) << passCount;
        EXPECT_EQ(m_Device.begins, 0) << passCount;
        // No save and no begin: the refusal comes before any device state is changed, so there is
        // nothing to restore.
        EXPECT_EQ(m_Shader.saves, 0) << passCount;
        EXPECT_TRUE(m_Device.wireframe) << passCount;
    }
    // Without the player's hooks nothing is drawn either.
    m_Shader.passCount = kClearShaderPassCount;
    // The pass count is valid again, which leaves the empty hooks as the only reason not to draw.
    // TearDown still puts back the hooks found in SetUp.
    SetClearQuadHooks(ClearQuadHooks());
    DrawClearQuad(7, ColorRGBAf(1, 0, 0, 1), context);
    EXPECT_EQ(m_Device.begins, 0);
}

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
    depth.loadAction = 1;
    // Nine colour surfaces are offered but eight are bound. The last three arguments are the mip
    // level, the cubemap face and the flags, with distinct values so that a mix-up would show.
    SetRenderTargetsFromSurfaces(device, 9, pointers, &depth, 2, 4, 16);
    EXPECT_EQ(device.bound.colorCount, 8);
    EXPECT_EQ(device.bound.mipLevel, 2);
    EXPECT_EQ(device.bound.cubemapFace, 4);
    EXPECT_EQ(device.bound.flags, 16u);
    // The device noted these load actions during the bind. Reading 2 and 1 here, and 0 from the
    // surfaces below, proves the order: the actions are handed over first and cleared afterwards.
    EXPECT_EQ(device.colorLoadAtBind, 2);
    EXPECT_EQ(device.depthLoadAtBind, 1);
    // Each bound surface began with 2 + 1 = 3, so a sum of 0 shows that both actions were consumed
    // and will not apply again at the next bind.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(colors[i].loadAction + colors[i].storeAction, 0) << i;
    EXPECT_EQ(colors[8].loadAction, 2) << "the ninth surface is not bound";
    EXPECT_EQ(depth.loadAction, 0);
}
} // namespace
