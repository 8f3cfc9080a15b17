// Resolution of pass state against material properties: clamps, NaN and huge values, the
// stencil face groups by cull mode, the state-property list, the state key and the cache.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PassRenderState.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// These tests build a PassRenderState whose settings are constants or property references, resolve
// it against property sheets and check the device state that comes out. Nothing is drawn: the
// Resolve functions return plain state values, and the cache test goes one step further and reads
// the states its entries created through the recording device. Each test declares that device
// first, so it outlives the cache, sheets and names declared after it. The struct below interns
// the property names the tests share and takes down the name table only if it was the one to bring
// it up.
struct PassStateNames
{
    // The check has to run in the initialiser list: once the body has called
    // InitializePropertyNameTable, it could no longer tell whether an earlier owner had built the
    // table.
    PassStateNames() : ownsTable(!IsPropertyNameTableInitialized())
    {
        InitializePropertyNameTable(nullptr);
        zTest = PropertyNameToID("_ZTest");
        srcBlend = PropertyNameToID("_SrcBlend");
        cull = PropertyNameToID("_Cull");
        stencilRef = PropertyNameToID("_StencilRef");
    }
    ~PassStateNames()
    {
        // A table that was already up when this object was made is left alone, since its owner may
        // still hold IDs from it.
        if (ownsTable)
            CleanupPropertyNameTable(nullptr);
    }
    bool ownsTable;
    int zTest, srcBlend, cull, stencilRef;
};
} // namespace

// One float is fed to four settings at once, so each row shows the same value meeting four
// different upper limits: 8 for the depth test, 10 for the blend factor, 2 for culling and 255 for
// the stencil reference.
TEST(PassRenderStateTest, PropertyValuesAreClampedIntoEachRange)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    PassStateNames names;
    ShaderLab::PassRenderState state;
    state.depthTest = ShaderLab::StateValuePair::Property(names.zTest);
    state.srcBlend = ShaderLab::StateValuePair::Property(names.srcBlend);
    state.cull = ShaderLab::StateValuePair::Property(names.cull);
    state.stencilRef = ShaderLab::StateValuePair::Property(names.stencilRef);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite, but far beyond the range of int, so the limit has to be applied before any
    // conversion to an integer; converting it directly is undefined in C++.
    const float huge = 3.0e38f;
    struct Case
    {
        float value;
        int depthFunc, srcBlend, cull, stencilRef;
    };
    // Fractions are dropped, not rounded: 9.7 gives blend factor 9 and 10.9 gives 10, while 9.7 as
    // a depth test stops at 8. Negative values and NaN end at 0.
    const Case cases[] = {
        {9.7f, 8, 9, 2, 9}, {-3.0f, 0, 0, 0, 0},   {10.9f, 8, 10, 2, 10}, {1.9f, 1, 1, 1, 1},
        {nan, 0, 0, 0, 0},  {huge, 8, 10, 2, 255}, {-huge, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ShaderLab::PropertySheet sheet;
        sheet.SetFloat(names.zTest, c.value);
        sheet.SetFloat(names.srcBlend, c.value);
        sheet.SetFloat(names.cull, c.value);
        sheet.SetFloat(names.stencilRef, c.value);
        EXPECT_EQ(ShaderLab::ResolveDepthState(state, &sheet, nullptr).depthFunc, c.depthFunc) << c.value;
        EXPECT_EQ(ShaderLab::ResolveBlendState(state, &sheet, nullptr).srcBlend, c.srcBlend) << c.value;
        EXPECT_EQ(ShaderLab::ResolveRasterState(state, &sheet, nullptr).cullMode, c.cull) << c.value;
        EXPECT_EQ(ShaderLab::ResolveStencilRef(state, &sheet, nullptr), c.stencilRef) << c.value;
    }
    // Missing everywhere reads 0; the context's sheet is consulted after the local one.
    EXPECT_EQ(ShaderLab::ResolveDepthState(state, nullptr, nullptr).depthFunc, 0);
    ShaderLab::PropertySheet global;
    global.SetFloat(names.zTest, 3.0f);
    ShaderLab::ShaderPassContext context;
    context.properties = &global;
    EXPECT_EQ(ShaderLab::ResolveDepthState(state, nullptr, &context).depthFunc, 3);
    // Both sheets now hold _ZTest, 6 here and 3 in the context, and the local 6 wins.
    ShaderLab::PropertySheet local;
    local.SetFloat(names.zTest, 6.0f);
    EXPECT_EQ(ShaderLab::ResolveDepthState(state, &local, &context).depthFunc, 6);
}

// Depth offsets come out in two types: the units become an integer bias and the factor stays a
// float. NaN and infinity become 0 in either.
TEST(PassRenderStateTest, NonFiniteDepthOffsetsNeverReachTheDevice)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::PassRenderState state;
    state.offsetUnits = ShaderLab::StateValuePair::Constant(std::numeric_limits<float>::quiet_NaN());
    state.offsetFactor = ShaderLab::StateValuePair::Constant(std::numeric_limits<float>::infinity());
    GfxRasterState raster = ShaderLab::ResolveRasterState(state, nullptr, nullptr);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.slopeScaledDepthBias, 0.0f);
    // The bias is cut toward zero, so -2.7 gives -2 and not -3, while the factor keeps its
    // fraction.
    state.offsetUnits = ShaderLab::StateValuePair::Constant(-2.7f);
    state.offsetFactor = ShaderLab::StateValuePair::Constant(-1.5f);
    raster = ShaderLab::ResolveRasterState(state, nullptr, nullptr);
    EXPECT_EQ(raster.depthBias, -2);
    EXPECT_EQ(raster.slopeScaledDepthBias, -1.5f);
    // Too large for a 32-bit integer, so the bias stops at the highest int and does not wrap.
    state.offsetUnits = ShaderLab::StateValuePair::Constant(1e20f);
    EXPECT_EQ(ShaderLab::ResolveRasterState(state, nullptr, nullptr).depthBias, 2147483647);
}

// Settings given for both faces reach only the faces that the cull mode leaves visible. A culled
// face keeps comparison 8 and operations 0, yet the stencil is enabled in every row.
TEST(PassRenderStateTest, BothFacesStencilGroupFollowsTheCullMode)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    struct Case
    {
        float cull;
        bool front, back;
    };
    const Case cases[] = {{1.0f, false, true}, {2.0f, true, false}, {0.0f, true, true}};
    for (const Case& c : cases)
    {
        ShaderLab::PassRenderState state;
        state.cull = ShaderLab::StateValuePair::Constant(c.cull);
        state.stencilBoth.comparison = ShaderLab::StateValuePair::Constant(3.0f);
        state.stencilBoth.passOp = ShaderLab::StateValuePair::Constant(2.0f);
        state.stencilBoth.failOp = ShaderLab::StateValuePair::Constant(99.0f); // clamped to 7
        const GfxStencilState stencil = ShaderLab::ResolveStencilState(state, nullptr, nullptr);
        EXPECT_EQ(stencil.stencilEnable, 1) << c.cull;
        EXPECT_EQ(stencil.stencilFuncFront, c.front ? 3 : 8) << c.cull;
        EXPECT_EQ(stencil.stencilPassOpFront, c.front ? 2 : 0) << c.cull;
        EXPECT_EQ(stencil.stencilFailOpFront, c.front ? 7 : 0) << c.cull;
        EXPECT_EQ(stencil.stencilFuncBack, c.back ? 3 : 8) << c.cull;
        EXPECT_EQ(stencil.stencilPassOpBack, c.back ? 2 : 0) << c.cull;
    }
    ShaderLab::PassRenderState plain;
    // Masks wrap where the stencil reference clamps: 300 - 256 leaves 44, while an oversized
    // reference stops at 255.
    plain.stencilReadMask = ShaderLab::StateValuePair::Constant(300.0f); // one byte: 300 & 0xFF
    const GfxStencilState stencil = ShaderLab::ResolveStencilState(plain, nullptr, nullptr);
    EXPECT_EQ(stencil.stencilEnable, 0);
    EXPECT_EQ(stencil.readMask, 44);
    EXPECT_EQ(stencil.writeMask, 255);
}

// The order of calls matters: the property list is collected from the pass state, the key is
// hashed from the values of the listed properties, and the entry is created under that key. After
// the state changes, the list must be collected again before a key is computed.
TEST(PassRenderStateTest, StateKeysShareEntriesAndListOnlyMaterialProperties)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    PassStateNames names;
    ShaderLab::PassStateCache pass;
    std::vector<int32_t> list;
    bool undeclared = false;
    pass.CollectStateProperties(nullptr, list, undeclared);
    EXPECT_TRUE(list.empty()) << "constant settings read no property";
    EXPECT_FALSE(undeclared);
    EXPECT_EQ(ShaderLab::ComputeStateKeyHash(list, nullptr, nullptr), 0);

    pass.state.depthTest = ShaderLab::StateValuePair::Property(names.zTest);
    pass.state.srcBlend = ShaderLab::StateValuePair::Property(names.srcBlend);
    // Shares its property with srcBlend, so the list must name that property once.
    pass.state.dstBlend = ShaderLab::StateValuePair::Property(names.srcBlend);
    // Left out of the expected list, so the stencil reference takes no part in the key.
    pass.state.stencilRef = ShaderLab::StateValuePair::Property(names.stencilRef);
    // An index carrying the built-in bits is no material property and must not be listed either.
    pass.state.cull =
        ShaderLab::StateValuePair::Property(int32_t(ShaderLab::FastPropertyName::kBuiltinVectorBits));
    ShaderLab::PropertySheet defaults;
    defaults.SetFloat(names.srcBlend, 1.0f);
    pass.CollectStateProperties(&defaults, list, undeclared);
    // Vector equality also fixes the order: the blend property comes before the depth one.
    EXPECT_EQ(list, (std::vector<int32_t>{names.srcBlend, names.zTest}));
    EXPECT_TRUE(undeclared) << "_ZTest has no float default";

    // The first two sheets hold equal values set in opposite order, which must not affect the key.
    ShaderLab::PropertySheet first, second, other;
    first.SetFloat(names.zTest, 4.0f);
    first.SetFloat(names.srcBlend, 5.0f);
    second.SetFloat(names.srcBlend, 5.0f);
    second.SetFloat(names.zTest, 4.0f);
    other.SetFloat(names.zTest, 2.0f);
    const int key = ShaderLab::ComputeStateKeyHash(list, &first, nullptr);
    EXPECT_EQ(ShaderLab::ComputeStateKeyHash(list, &second, nullptr), key);
    EXPECT_NE(ShaderLab::ComputeStateKeyHash(list, &other, nullptr), key);

    // The result is the entry's index. The second call finds the key already present and returns 0
    // again; the new key gets index 1.
    EXPECT_EQ(pass.CreateStateEntry(key, &first, nullptr), 0);
    EXPECT_EQ(pass.CreateStateEntry(key, &second, nullptr), 0);
    EXPECT_EQ(pass.CreateStateEntry(ShaderLab::ComputeStateKeyHash(list, &other, nullptr), &other, nullptr),
              1);
    // Two blend states for three calls show that the repeated key created nothing. This is an
    // ASSERT because the next lines index into the list.
    ASSERT_EQ(device.BlendStates().size(), 2u);
    EXPECT_EQ(device.BlendStates()[0]->sourceState.srcBlend, 5);
    EXPECT_EQ(device.BlendStates()[0]->sourceState.dstBlend, 5);
    EXPECT_EQ(pass.GetEntries()[1].depth->sourceState.depthFunc, 2);
}

TEST(PassRenderStateTest, BlendSupportFollowsTheCapabilities)
{
    struct Case
    {
        int src, dst, op, opAlpha;
        bool separateAlpha;
        bool supportedWithout, supportedWith;
    };
    // "with": every blend capability; "without": none.
    const Case cases[] = {
        {1, 0, 0, 0, false, true, true},    {3, 0, 0, 0, false, false, true},
        {1, 2, 0, 0, false, false, true},   {1, 0, 1, 1, false, false, true},
        {1, 0, 3, 3, false, false, true},   {1, 0, 7, 7, false, false, true},
        {1, 0, 22, 22, false, false, true}, {1, 0, 22, 0, false, false, false},
        {1, 0, 0, 0, true, false, true},
    };
    for (const Case& c : cases)
    {
        GfxBlendState blend;
        blend.srcBlend = blend.srcBlendAlpha = uint8_t(c.src);
        blend.dstBlend = blend.dstBlendAlpha = uint8_t(c.dst);
        blend.blendOp = uint8_t(c.op);
        blend.blendOpAlpha = uint8_t(c.opAlpha);
        // 5 differs from every dst in the table, so the colour and alpha factors are sure to be
        // unequal.
        if (c.separateAlpha)
            blend.dstBlendAlpha = 5;
        GraphicsCaps none;
        GraphicsCaps all;
        all.hasBlendSrcColor = all.hasSeparateAlphaBlend = all.hasBlendSubtract = all.hasBlendMinMax = true;
        all.hasBlendLogicOps = all.hasBlendAdvanced = true;
        // Alpha counts as separate when either its factor or its operation differs from colour.
        // With operations 22 and 0 the blend is refused even when every capability is present.
        const bool separate = c.separateAlpha || c.op != c.opAlpha;
        EXPECT_EQ(ShaderLab::IsBlendStateSupportedByCaps(blend, none), c.supportedWithout && !separate)
            << c.src << " " << c.dst << " " << c.op;
        EXPECT_EQ(ShaderLab::IsBlendStateSupportedByCaps(blend, all), c.supportedWith)
            << c.src << " " << c.op;
    }
}
