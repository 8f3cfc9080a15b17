#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gfxdeviceglstatestests
{
// The GL calls the device issued since the last reset, by name, with the arguments of the
// calls that matter to the cases below.
std::map<std::string, int> gStateCalls;
std::vector<unsigned> gEnabled, gDisabled;
std::vector<std::vector<unsigned>> gColorMasks;
std::vector<int> gStencilReferences;
std::vector<unsigned> gCullFaces, gFrontFaces;

void ResetStateCallCounts()
{
    gStateCalls.clear();
    gEnabled.clear();
    gDisabled.clear();
    gColorMasks.clear();
    gStencilReferences.clear();
    gCullFaces.clear();
    gFrontFaces.clear();
}
int TotalStateCalls()
{
    int total = 0;
    for (const auto& entry : gStateCalls)
        total += entry.second;
    return total;
}

GLLegacyCalls MakeCountingGLCalls()
{
    GLLegacyCalls calls = MakeNoOpGLLegacyCalls();
    calls.Enable = [](GLenum cap) { ++gStateCalls["Enable"], gEnabled.push_back(cap); };
    calls.Disable = [](GLenum cap) { ++gStateCalls["Disable"], gDisabled.push_back(cap); };
    calls.BlendFunc = [](GLenum, GLenum) { ++gStateCalls["BlendFunc"]; };
    calls.BlendFuncSeparate = [](GLenum, GLenum, GLenum, GLenum) { ++gStateCalls["BlendFuncSeparate"]; };
    calls.BlendEquation = [](GLenum) { ++gStateCalls["BlendEquation"]; };
    calls.BlendEquationSeparate = [](GLenum, GLenum) { ++gStateCalls["BlendEquationSeparate"]; };
    calls.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a)
    {
        ++gStateCalls["ColorMask"];
        gColorMasks.push_back({r, g, b, a});
    };
    calls.DepthFunc = [](GLenum) { ++gStateCalls["DepthFunc"]; };
    calls.DepthMask = [](GLboolean) { ++gStateCalls["DepthMask"]; };
    calls.StencilFuncSeparate = [](GLenum, GLenum, GLint reference, GLuint)
    {
        ++gStateCalls["StencilFuncSeparate"];
        gStencilReferences.push_back(reference);
    };
    calls.StencilOpSeparate = [](GLenum, GLenum, GLenum, GLenum) { ++gStateCalls["StencilOpSeparate"]; };
    calls.StencilMask = [](GLuint) { ++gStateCalls["StencilMask"]; };
    calls.CullFace = [](GLenum face) { ++gStateCalls["CullFace"], gCullFaces.push_back(face); };
    calls.FrontFace = [](GLenum winding) { ++gStateCalls["FrontFace"], gFrontFaces.push_back(winding); };
    calls.PolygonOffset = [](GLfloat, GLfloat) { ++gStateCalls["PolygonOffset"]; };
    calls.PolygonMode = [](GLenum, GLenum) { ++gStateCalls["PolygonMode"]; };
    calls.Scissor = [](GLint, GLint, GLsizei, GLsizei) { ++gStateCalls["Scissor"]; };
    calls.Clear = [](GLbitfield) { ++gStateCalls["Clear"]; };
    calls.ClearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) { ++gStateCalls["ClearColor"]; };
    calls.ClearDepth = [](GLdouble) { ++gStateCalls["ClearDepth"]; };
    calls.BindBuffer = [](GLenum, GLuint) { ++gStateCalls["BindBuffer"]; };
    return calls;
}

// A device over the counting calls; no GL context is needed.
class GfxDeviceGLStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasSeparateAlphaBlend = true;
        caps.hasBlendSubtract = true;
        caps.hasBlendMinMax = true;
        m_Device = std::make_unique<GfxDeviceGL>(MakeCountingGLCalls());
        ResetStateCallCounts();
    }
    void TearDown() override
    {
        m_Device.reset();
        GetGraphicsCaps() = m_SavedCaps;
    }
    const DeviceBlendState* Blend(uint8_t src, uint8_t dst, uint8_t op = 0, uint32_t mask = 15)
    {
        GfxBlendState state;
        state.srcBlend = state.srcBlendAlpha = src;
        state.dstBlend = state.dstBlendAlpha = dst;
        state.blendOp = state.blendOpAlpha = op;
        state.renderTargetWriteMask = mask;
        return m_Device->CreateBlendState(state);
    }

    GraphicsCaps m_SavedCaps;
    std::unique_ptr<GfxDeviceGL> m_Device;
};

TEST(GfxDeviceGLTranslation, EngineValuesToGL)
{
    EXPECT_EQ(TranslateGLBlendFactor(0), GLenum(GL_ZERO));
    EXPECT_EQ(TranslateGLBlendFactor(6), GLenum(GL_ONE_MINUS_SRC_COLOR));
    EXPECT_EQ(TranslateGLBlendFactor(10), GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(TranslateGLBlendFactor(11), GLenum(GL_ZERO));
    EXPECT_EQ(TranslateGLBlendOperation(2), GLenum(GL_FUNC_REVERSE_SUBTRACT));
    EXPECT_EQ(TranslateGLBlendOperation(4), GLenum(GL_MAX));
    EXPECT_EQ(TranslateGLBlendOperation(20), GLenum(GL_FUNC_ADD)); // logic operations
    EXPECT_EQ(TranslateGLCompareFunction(0), GLenum(GL_NEVER));
    EXPECT_EQ(TranslateGLCompareFunction(4), GLenum(GL_LEQUAL));
    EXPECT_EQ(TranslateGLCompareFunction(8), GLenum(GL_ALWAYS));
    EXPECT_EQ(TranslateGLCompareFunction(200), GLenum(GL_NEVER));
    EXPECT_EQ(TranslateGLStencilOperation(6), GLenum(GL_INCR_WRAP));
    EXPECT_EQ(TranslateGLStencilOperation(-1), GLenum(GL_KEEP));
}

TEST_F(GfxDeviceGLStatesTest, EqualDescriptionsShareOneObject)
{
    GfxBlendState a;
    a.srcBlend = 5;
    a.dstBlend = 10;
    GfxBlendState b = a;
    EXPECT_EQ(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    b.blendOpAlpha = 1;
    EXPECT_NE(m_Device->CreateBlendState(a), m_Device->CreateBlendState(b));
    GfxDepthState depth;
    EXPECT_EQ(m_Device->CreateDepthState(depth), m_Device->CreateDepthState(depth));
    GfxStencilState stencil;
    EXPECT_EQ(m_Device->CreateStencilState(stencil), m_Device->CreateStencilState(stencil));
    GfxRasterState raster;
    EXPECT_EQ(m_Device->CreateRasterState(raster), m_Device->CreateRasterState(raster));
    EXPECT_EQ(TotalStateCalls(), 0);
}

TEST_F(GfxDeviceGLStatesTest, InvalidationReappliesDepthAndStencilButNotBlend)
{
    const DeviceBlendState* blend = Blend(5, 10);
    const DeviceDepthState* depth = m_Device->CreateDepthState(GfxDepthState());
    GfxStencilState stencilDescription;
    stencilDescription.stencilEnable = 1;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(stencilDescription);
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depth);
    m_Device->SetStencilState(stencil, 3);
    ResetStateCallCounts();
    // The same objects again: nothing reaches GL.
    m_Device->SetBlendState(blend);
    m_Device->SetDepthState(depth);
    m_Device->SetStencilState(stencil, 3);
    EXPECT_EQ(TotalStateCalls(), 0);

    m_Device->InvalidateState();
    ResetStateCallCounts();
    m_Device->SetBlendState(blend);
    EXPECT_EQ(TotalStateCalls(), 0);
    m_Device->SetDepthState(depth);
    EXPECT_EQ(gStateCalls["DepthFunc"], 1);
    EXPECT_EQ(gStateCalls["DepthMask"], 1);
    m_Device->SetStencilState(stencil, 3);
    EXPECT_EQ(gStateCalls["StencilFuncSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilOpSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilMask"], 1);
}

TEST_F(GfxDeviceGLStatesTest, NewStencilReferenceAppliesEveryStencilCall)
{
    GfxStencilState description;
    description.stencilEnable = 1;
    const DeviceStencilState* stencil = m_Device->CreateStencilState(description);
    m_Device->SetStencilState(stencil, 1);
    ResetStateCallCounts();
    m_Device->SetStencilState(stencil, 2);
    EXPECT_EQ(gStateCalls["Enable"], 1);
    EXPECT_EQ(gStateCalls["StencilFuncSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilOpSeparate"], 2);
    EXPECT_EQ(gStateCalls["StencilMask"], 1);
    EXPECT_EQ(gStencilReferences, (std::vector<int>{2, 2}));
    // A null object changes no GL state.
    ResetStateCallCounts();
    m_Device->SetStencilState(nullptr, 4);
    EXPECT_EQ(TotalStateCalls(), 0);
}

TEST_F(GfxDeviceGLStatesTest, BlendEquationsNeedTheirSupport)
{
    struct Case
    {
        uint8_t operation;
        bool subtract, minMax, separate;
        const char* expectedCall; // null: no equation call
    } cases[] = {
        {1, false, true, true, nullptr},          {2, false, true, false, nullptr},
        {3, true, false, true, nullptr},          {1, true, false, true, "BlendEquationSeparate"},
        {4, false, true, false, "BlendEquation"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.operation));
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasBlendSubtract = c.subtract;
        caps.hasBlendMinMax = c.minMax;
        caps.hasSeparateAlphaBlend = c.separate;
        m_Device->SetBlendState(Blend(5, 10, 0));
        ASSERT_EQ(m_Device->GetCachedBlendEquation(0), GL_FUNC_ADD);
        ResetStateCallCounts();
        m_Device->SetBlendState(Blend(5, 10, c.operation));
        const int equationCalls = gStateCalls["BlendEquation"] + gStateCalls["BlendEquationSeparate"];
        if (c.expectedCall == nullptr)
        {
            EXPECT_EQ(equationCalls, 0);
            EXPECT_EQ(m_Device->GetCachedBlendEquation(0), GL_FUNC_ADD); // the cache keeps its value
        }
        else
        {
            EXPECT_EQ(gStateCalls[c.expectedCall], 1);
            EXPECT_EQ(m_Device->GetCachedBlendEquation(0), int(TranslateGLBlendOperation(c.operation)));
        }
    }
}

TEST_F(GfxDeviceGLStatesTest, OneZeroFactorsOnlyDisableBlending)
{
    m_Device->SetBlendState(Blend(5, 10));
    ResetStateCallCounts();
    m_Device->SetBlendState(Blend(1, 0, 1));
    EXPECT_EQ(gDisabled, (std::vector<unsigned>{GL_BLEND}));
    EXPECT_EQ(TotalStateCalls(), 1);
    // Blending comes back on with the next blending object.
    ResetStateCallCounts();
    m_Device->SetBlendState(Blend(5, 10));
    EXPECT_EQ(gEnabled, (std::vector<unsigned>{GL_BLEND}));
    EXPECT_EQ(gStateCalls["BlendFuncSeparate"], 0); // factors still cached
}

TEST_F(GfxDeviceGLStatesTest, ColourClearRestoresTheBlendMaskAfterwards)
{
    const DeviceBlendState* masked = Blend(5, 10, 0, 8); // red only
    m_Device->SetBlendState(masked);
    EXPECT_EQ(m_Device->GetCachedColorMask(), 8);
    ResetStateCallCounts();
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(gColorMasks, (std::vector<std::vector<unsigned>>{{1, 1, 1, 1}}));
    EXPECT_EQ(gStateCalls["Clear"], 1);
    EXPECT_EQ(m_Device->GetCurrentBlendState(), nullptr);
    EXPECT_EQ(m_Device->GetCurrentDepthState(), nullptr);
    ResetStateCallCounts();
    m_Device->SetBlendState(masked);
    EXPECT_EQ(gColorMasks, (std::vector<std::vector<unsigned>>{{1, 0, 0, 0}}));
    // A clear without flags still reaches GL.
    ResetStateCallCounts();
    m_Device->Clear(0, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(gStateCalls["Clear"], 1);
    EXPECT_EQ(gStateCalls["ColorMask"], 0);
}

TEST_F(GfxDeviceGLStatesTest, CullingFollowsTheForcedModeAndTheWinding)
{
    GfxRasterState description;
    description.cullMode = 2;
    const DeviceRasterState* raster = m_Device->CreateRasterState(description);
    m_Device->SetRasterState(raster);
    EXPECT_EQ(gCullFaces, (std::vector<unsigned>{GL_BACK}));
    m_Device->SetForceCullMode(0);
    EXPECT_EQ(gDisabled.back(), unsigned(GL_CULL_FACE));
    EXPECT_EQ(m_Device->GetCachedCullMode(), 0);
    m_Device->SetForceCullMode(-1);
    EXPECT_EQ(m_Device->GetCachedCullMode(), 2);
    EXPECT_EQ(gCullFaces.back(), unsigned(GL_BACK));
    // The same raster object again issues nothing: its values are all cached.
    ResetStateCallCounts();
    m_Device->SetRasterState(raster);
    EXPECT_EQ(TotalStateCalls(), 0);

    // Winding: counter-clockwise when exactly one of the two flags is set.
    m_Device->SetOddNegativeScale(true);
    m_Device->SetUserBackfaceMode(true);
    m_Device->SetOddNegativeScale(false);
    EXPECT_EQ(gFrontFaces, (std::vector<unsigned>{GL_CCW, GL_CW, GL_CCW}));
    m_Device->SetOddNegativeScale(false); // unchanged: nothing
    EXPECT_EQ(gFrontFaces.size(), 3u);
}

TEST_F(GfxDeviceGLStatesTest, DepthBiasEnablesPolygonOffset)
{
    GfxRasterState description;
    description.cullMode = 0;
    description.depthBias = 2;
    m_Device->SetRasterState(m_Device->CreateRasterState(description));
    EXPECT_EQ(gStateCalls["PolygonOffset"], 1);
    EXPECT_EQ(gEnabled.back(), unsigned(GL_POLYGON_OFFSET_FILL));
    description.depthBias = 0;
    m_Device->SetRasterState(m_Device->CreateRasterState(description));
    EXPECT_EQ(gStateCalls["PolygonOffset"], 2);
    EXPECT_EQ(gDisabled.back(), unsigned(GL_POLYGON_OFFSET_FILL));
}

TEST_F(GfxDeviceGLStatesTest, ScissorCacheAndWireframe)
{
    // After invalidation the scissor state is unknown: disabling reaches GL once.
    m_Device->DisableScissor();
    m_Device->DisableScissor();
    EXPECT_EQ(gStateCalls["Disable"], 1);
    m_Device->SetScissorRect(RectInt(1, 2, 3, 4));
    m_Device->SetScissorRect(RectInt(1, 2, 5, 6));
    EXPECT_EQ(gStateCalls["Enable"], 1);
    EXPECT_EQ(gStateCalls["Scissor"], 2);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect().width, 5);

    m_Device->SetWireframe(true);
    m_Device->SetWireframe(true); // applied again: the flag is not compared
    EXPECT_EQ(gStateCalls["PolygonMode"], 2);
    EXPECT_TRUE(m_Device->GetWireframe());
}

TEST_F(GfxDeviceGLStatesTest, SRGBWritesNeedSupport)
{
    GetGraphicsCapsGL().hasSRGBReadWrite = false;
    m_Device->SetSRGBWrite(true);
    EXPECT_FALSE(m_Device->GetSRGBWrite());
    EXPECT_EQ(TotalStateCalls(), 0);
    GetGraphicsCapsGL().hasSRGBReadWrite = true;
    m_Device->SetSRGBWrite(true);
    m_Device->SetSRGBWrite(true);
    EXPECT_TRUE(m_Device->GetSRGBWrite());
    EXPECT_EQ(gEnabled, (std::vector<unsigned>{GL_FRAMEBUFFER_SRGB_EXT}));
    GetGraphicsCapsGL().hasSRGBReadWrite = false;
}

TEST_F(GfxDeviceGLStatesTest, ViewMatrixResetsTheWorldAndFormsViewProjection)
{
    Matrix4x4f view, projection, world;
    view.SetIdentity();
    view.Get(0, 3) = 5.0f;
    projection.SetIdentity();
    projection.Get(1, 1) = 2.0f;
    world.SetIdentity();
    world.Get(2, 3) = 7.0f;
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    EXPECT_EQ(m_Device->GetWorldMatrix().Get(2, 3), 0.0f);
    EXPECT_EQ(m_Device->GetViewMatrix().Get(0, 3), 5.0f);
    EXPECT_EQ(m_Device->GetDeviceProjectionMatrix().Get(1, 1), 2.0f);
    const Matrix4x4f& viewProjection = m_Device->GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj);
    EXPECT_EQ(viewProjection.Get(0, 3), 5.0f);
    EXPECT_EQ(viewProjection.Get(1, 1), 2.0f);
}
} // namespace gfxdeviceglstatestests
