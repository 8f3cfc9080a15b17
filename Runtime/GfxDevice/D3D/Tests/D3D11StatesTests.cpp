/*
 * Tests how the Direct3D 11 device turns blend, raster, depth and stencil descriptions into native
 * state objects, and when it binds them. The fixture sets the feature support, creates a device
 * and switches on call recording. Blend states are bound directly by SetBlendState, whereas raster
 * and depth-stencil settings are gathered first and take effect in ApplyDrawState. The tests then
 * read the native description back from the context, compare object pointers to see reuse, or
 * count recorded calls to see that a redundant bind was skipped.
 */
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/DisplaySettingsTestSupport.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <gtest/gtest.h>

#include <memory>

using namespace d3d;

namespace
{
// Holds one device per test. The feature support, the queued results and the capability record it
// touches are process-wide, so TearDown resets them; a failure queued by one test could otherwise
// hit the next.
class D3D11StatesTest : public ::testing::Test
{
protected:
    void SetUp() override { Create(false); }
    void TearDown() override
    {
        m_Device.reset();
        SetD3D11FeatureSupportForTests(D3D11FeatureSupport());
        ClearD3D11NextResultsForTests();
        GetGraphicsCaps() = GraphicsCaps();
    }
    // Can be called again inside a test to continue with a device of other abilities. Descriptions
    // such as GfxBlendState are plain values and can be reused, but native objects have to be
    // asked for again.
    void Create(bool logicOps)
    {
        // The old device has to go before the new one is made. Left to the later reset of the
        // pointer, its destructor would run after the creation and act on the process-wide context
        // the new device is using.
        m_Device.reset();
        D3D11FeatureSupport support;
        support.logicOps = logicOps;
        // This has to precede the creation, which copies the support into the graphics
        // capabilities.
        SetD3D11FeatureSupportForTests(support);
        const char* arguments[] = {"zelva_runner"};
        SetupArgv(1, arguments);
        GfxDevice* device = CreateGfxDeviceD3D11(DisplaySettingsFromCommandLine());
        ASSERT_NE(device, nullptr);
        m_Device.reset(static_cast<GfxDeviceD3D11*>(device));
        // Count looks only at recorded calls, so recording is switched on for each new device.
        GetD3D11Context()->SetCallRecording(true);
    }
    const D3D11_BLEND_DESC1& BlendDesc(const GfxBlendState& state)
    {
        auto* object = static_cast<DeviceBlendStateD3D11*>(m_Device->CreateBlendState(state));
        EXPECT_NE(object->native, nullptr);
        return object->native->Desc();
    }
    // Does more than read: ApplyDrawState first resolves the pending settings into a native object
    // and binds it. That is why a test may call this and ignore the result.
    const D3D11_RASTERIZER_DESC& Rasterizer()
    {
        m_Device->ApplyDrawState();
        EXPECT_NE(GetD3D11Context()->GetRasterizerState(), nullptr);
        return GetD3D11Context()->GetRasterizerState()->Desc();
    }
    size_t Count(const char* name) { return GetD3D11Context()->CountCalls(name); }

    std::unique_ptr<GfxDeviceD3D11> m_Device;
};
} // namespace

TEST_F(D3D11StatesTest, BlendDescriptionsMapFactorsOperationsAndLogicOperations)
{
    GfxBlendState opaque;
    const D3D11_BLEND_DESC1& plain = BlendDesc(opaque);
    EXPECT_EQ(plain.RenderTarget[0].BlendEnable, 0);
    EXPECT_EQ(plain.RenderTarget[0].RenderTargetWriteMask, 15);
    // Equal descriptions must give the same pointer, so creating a state twice costs no second
    // native object.
    EXPECT_EQ(m_Device->CreateBlendState(opaque), m_Device->CreateBlendState(opaque))
        << "one object per description";

    GfxBlendState alpha;
    alpha.srcBlend = 5;      // source alpha
    alpha.dstBlend = 10;     // one minus source alpha
    alpha.srcBlendAlpha = 2; // destination colour: destination alpha in the alpha column
    alpha.dstBlendAlpha = 0;
    alpha.blendOp = 4;                   // max
    alpha.renderTargetWriteMask = 8 | 1; // red and alpha
    const D3D11_BLEND_DESC1& blended = BlendDesc(alpha);
    EXPECT_EQ(blended.RenderTarget[0].BlendEnable, 1);
    EXPECT_EQ(blended.RenderTarget[0].SrcBlend, D3D11_BLEND_SRC_ALPHA);
    EXPECT_EQ(blended.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(blended.RenderTarget[0].SrcBlendAlpha, D3D11_BLEND_DEST_ALPHA);
    EXPECT_EQ(blended.RenderTarget[0].BlendOp, D3D11_BLEND_OP_MAX);
    EXPECT_EQ(blended.RenderTarget[0].RenderTargetWriteMask,
              D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_ALPHA);
    auto* named = static_cast<DeviceBlendStateD3D11*>(m_Device->CreateBlendState(alpha));
    // The name holds the native factor values, SRC_ALPHA = 5 and INV_SRC_ALPHA = 6, and not the
    // engine's 5 and 10.
    EXPECT_EQ(named->native->GetDebugName(), "BlendState-5-6");

    // Operation 13 (a logic operation) without logic-operation support: an ordinary ADD.
    GfxBlendState logic;
    logic.blendOp = 13;
    EXPECT_EQ(BlendDesc(logic).RenderTarget[0].BlendOp, D3D11_BLEND_OP_ADD);
    EXPECT_EQ(BlendDesc(logic).RenderTarget[0].LogicOpEnable, 0);

    // With support: the logic-operation path.
    Create(true);
    ASSERT_TRUE(GetGraphicsCaps().hasBlendLogicOps);
    const D3D11_BLEND_DESC1& withLogic = BlendDesc(logic);
    EXPECT_EQ(withLogic.RenderTarget[0].LogicOpEnable, 1);
    EXPECT_EQ(withLogic.RenderTarget[0].LogicOp, D3D11_LOGIC_OP_OR);
    // Direct3D does not allow blending and a logic operation to be enabled together on a target,
    // so ordinary blending has to be off here.
    EXPECT_EQ(withLogic.RenderTarget[0].BlendEnable, 0);

    // A failed creation leaves the object without a native one; binding it binds none.
    SetD3D11NextResultForTests("CreateBlendState", E_OUTOFMEMORY);
    GfxBlendState failing;
    // This factor makes a description not used before. A known one would be answered with the
    // existing object, and the queued failure would not be consumed.
    failing.srcBlend = 0;
    auto* failed = static_cast<DeviceBlendStateD3D11*>(m_Device->CreateBlendState(failing));
    EXPECT_EQ(failed->native, nullptr);
    m_Device->SetBlendState(failed);
    EXPECT_EQ(GetD3D11Context()->GetBlendState(), nullptr);
    // Binding the same object again issues no call.
    GetD3D11Context()->ClearCalls();
    m_Device->SetBlendState(failed);
    EXPECT_EQ(Count("OMSetBlendState"), 0u);
}

TEST_F(D3D11StatesTest, RasterCombinationFollowsCullFlipBiasAndWireframe)
{
    GfxRasterState back; // cull back, no bias
    back.depthBias = 1;
    m_Device->SetRasterState(m_Device->CreateRasterState(back));
    const D3D11_RASTERIZER_DESC& plain = Rasterizer();
    EXPECT_EQ(plain.CullMode, D3D11_CULL_BACK);
    EXPECT_EQ(plain.FillMode, D3D11_FILL_SOLID);
    EXPECT_EQ(plain.DepthBias, 1);
    EXPECT_EQ(plain.DepthClipEnable, 1);
    EXPECT_EQ(plain.MultisampleEnable, 1);
    // Kept to recognise the same native object when an equal combination comes back later.
    ID3D11RasterizerState* first = GetD3D11Context()->GetRasterizerState();

    // Global bias 1.5 with the description's 1: 2.5 truncated to 2.
    m_Device->SetGlobalDepthBias(1.5f, 0.25f);
    const D3D11_RASTERIZER_DESC& biased = Rasterizer();
    EXPECT_EQ(biased.DepthBias, 2);
    EXPECT_EQ(biased.SlopeScaledDepthBias, 0.25f);

    // Mirrored geometry culls the other face.
    m_Device->SetGlobalDepthBias(0, 0);
    m_Device->SetOddNegativeScale(true);
    EXPECT_EQ(Rasterizer().CullMode, D3D11_CULL_FRONT);
    // With the user back-face mode as well the two cancel out: the first object again.
    m_Device->SetUserBackfaceMode(true);
    Rasterizer();
    // Each of the two settings flips the cull face, so both together give cull back again. The
    // same pointer shows that the lookup goes by the resulting combination and not by the settings
    // that led to it.
    EXPECT_EQ(GetD3D11Context()->GetRasterizerState(), first);
    m_Device->SetUserBackfaceMode(false);
    m_Device->SetOddNegativeScale(false);

    m_Device->SetWireframe(true);
    EXPECT_EQ(Rasterizer().FillMode, D3D11_FILL_WIREFRAME);
    m_Device->SetWireframe(false);
    // A forced mode overrides the description's cull mode; 0 means no culling and -1 lifts the
    // override.
    m_Device->SetForceCullMode(0);
    EXPECT_EQ(Rasterizer().CullMode, D3D11_CULL_NONE);
    m_Device->SetForceCullMode(-1);

    // Nothing changed: no new bind.
    Rasterizer();
    // The call just before has already bound the state that follows from lifting the override.
    // Clearing the record after it leaves only what a second, unchanged apply would do.
    GetD3D11Context()->ClearCalls();
    m_Device->ApplyDrawState();
    EXPECT_EQ(Count("RSSetState"), 0u);
    // After InvalidateState nothing is current: no raster object, so nothing is bound.
    m_Device->InvalidateState();
    m_Device->ApplyDrawState();
    EXPECT_EQ(Count("RSSetState"), 0u);
}

TEST_F(D3D11StatesTest, DepthStencilCombinationSwapsFacesAndRebindsForANewReference)
{
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 2; // less
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    stencil.stencilFuncFront = 3;   // equal
    stencil.stencilPassOpFront = 2; // replace
    stencil.stencilFuncBack = 6;    // not equal
    stencil.stencilFailOpBack = 7;  // decrement, wrap
    m_Device->SetDepthState(m_Device->CreateDepthState(depth));
    // The reference value 3 travels beside the description and is not part of the native object.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 3);
    m_Device->ApplyDrawState();
    ID3D11DepthStencilState* bound = GetD3D11Context()->GetDepthStencilState();
    ASSERT_NE(bound, nullptr);
    const D3D11_DEPTH_STENCIL_DESC& desc = bound->Desc();
    EXPECT_EQ(desc.DepthEnable, 1);
    EXPECT_EQ(desc.DepthWriteMask, D3D11_DEPTH_WRITE_MASK_ZERO);
    EXPECT_EQ(desc.DepthFunc, D3D11_COMPARISON_LESS);
    EXPECT_EQ(desc.StencilEnable, 1);
    EXPECT_EQ(desc.FrontFace.StencilFunc, D3D11_COMPARISON_EQUAL);
    EXPECT_EQ(desc.FrontFace.StencilPassOp, D3D11_STENCIL_OP_REPLACE);
    EXPECT_EQ(desc.BackFace.StencilFunc, D3D11_COMPARISON_NOT_EQUAL);
    // In Direct3D 11 the plain DECR operation wraps around; the clamping one is DECR_SAT.
    EXPECT_EQ(desc.BackFace.StencilFailOp, D3D11_STENCIL_OP_DECR);
    EXPECT_EQ(GetD3D11Context()->GetStencilRef(), 3u);
    EXPECT_EQ(bound->GetDebugName(), "DepthStencilState-0-2");

    // A new reference alone binds the same object again.
    GetD3D11Context()->ClearCalls();
    // OMSetDepthStencilState takes the object and the reference in one call, so going from 3 to 5
    // needs a new bind even though the object stays the same.
    m_Device->SetStencilState(m_Device->CreateStencilState(stencil), 5);
    m_Device->ApplyDrawState();
    EXPECT_EQ(Count("OMSetDepthStencilState"), 1u);
    EXPECT_EQ(GetD3D11Context()->GetDepthStencilState(), bound);
    EXPECT_EQ(GetD3D11Context()->GetStencilRef(), 5u);
    GetD3D11Context()->ClearCalls();
    m_Device->ApplyDrawState();
    EXPECT_EQ(Count("OMSetDepthStencilState"), 0u);

    // Mirrored: front and back trade places.
    m_Device->SetOddNegativeScale(true);
    m_Device->ApplyDrawState();
    const D3D11_DEPTH_STENCIL_DESC& swapped = GetD3D11Context()->GetDepthStencilState()->Desc();
    EXPECT_EQ(swapped.FrontFace.StencilFunc, D3D11_COMPARISON_NOT_EQUAL);
    EXPECT_EQ(swapped.BackFace.StencilFunc, D3D11_COMPARISON_EQUAL);

    // Cull back with the flip, together with the swapped faces.
    GfxRasterState back;
    m_Device->SetRasterState(m_Device->CreateRasterState(back));
    m_Device->ApplyDrawState();
    EXPECT_EQ(GetD3D11Context()->GetRasterizerState()->Desc().CullMode, D3D11_CULL_FRONT);

    // A failed creation binds no object and is not retried for the same combination.
    m_Device->SetOddNegativeScale(false);
    GfxDepthState other;
    other.depthFunc = 8;
    m_Device->SetDepthState(m_Device->CreateDepthState(other));
    // The failure is queued after CreateDepthState because the native object is made in
    // ApplyDrawState, where the depth and stencil parts are combined. Function 8 was not used
    // before, so this combination has to be created.
    SetD3D11NextResultForTests("CreateDepthStencilState", E_OUTOFMEMORY);
    m_Device->ApplyDrawState();
    EXPECT_EQ(GetD3D11Context()->GetDepthStencilState(), nullptr);
}
