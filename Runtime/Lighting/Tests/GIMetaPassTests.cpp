/*
 * Checks the steps that turn meta pass renders into lighting input: the image post-process, the
 * choice of materials that emit, the shader properties and the render calls themselves. The
 * post-process tests work on plain arrays through PostProcess and At. The others change
 * program-wide state, namely the global property sheet, the current device, the graphics
 * capabilities and the draw function. The last test replaces the draw function by one that records
 * its calls in MetaDraws, so the order of passes can be checked without drawing.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/GIDataFiles.h"
#include "Runtime/Lighting/GIMetaPass.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Four bytes in memory order. PostProcess reinterprets an array of these as raw image bytes and At
// copies one from a 32-bit word, so the struct must stay exactly 4 bytes.
struct Texel
{
    std::uint8_t r, g, b, a;
};

std::vector<std::uint32_t> PostProcess(const std::vector<Texel>& image, int width, int height,
                                       int downsamples, int dilations, const GIChartIdMap* charts = nullptr)
{
    // Each downsample halves both sides: 4 x 2 with one downsample gives 2 x 1 texels. The zero
    // fill lets a test recognise a texel that received nothing.
    std::vector<std::uint32_t> output(std::size_t(width >> downsamples) * std::size_t(height >> downsamples),
                                      0);
    PostProcessGIMetaImage(reinterpret_cast<const std::uint8_t*>(image.data()), width, height, downsamples,
                           dilations, charts, output.data());
    return output;
}

Texel At(const std::vector<std::uint32_t>& output, std::size_t index)
{
    Texel texel;
    // Copying the bytes keeps their memory order, so r is the first byte of the word on any
    // machine.
    std::memcpy(&texel, &output[index], 4);
    return texel;
}
} // namespace

TEST(GIMetaPassPostProcess, DilationFillsEmptyTexelsFromTheirNeighbourhood)
{
    // 3 x 3, only the centre is set: every other texel sees it among its counted neighbours
    // (4 at a corner, 6 on an edge), so its alpha is 255 / counted.
    std::vector<Texel> image(9, Texel{0, 0, 0, 0});
    image[4] = Texel{200, 100, 50, 255};
    const std::vector<std::uint32_t> out = PostProcess(image, 3, 3, 0, 1);
    EXPECT_EQ(At(out, 4).r, 200);
    const Texel corner = At(out, 0), edge = At(out, 1);
    // The colour is averaged over the set neighbours only, so it keeps the full 200 instead of 200
    // / 4. The share of set texels goes into alpha: 63 at a corner, 42 on an edge.
    EXPECT_EQ(corner.r, 200);
    EXPECT_EQ(corner.g, 100);
    EXPECT_EQ(corner.b, 50);
    EXPECT_EQ(corner.a, int(255.0f / 4.0f));
    EXPECT_EQ(edge.a, int(255.0f / 6.0f));

    // Without any set neighbour nothing is written: an empty image stays empty.
    const std::vector<std::uint32_t> empty =
        PostProcess(std::vector<Texel>(16, Texel{0, 0, 0, 0}), 4, 4, 0, 2);
    for (std::uint32_t texel : empty)
        EXPECT_EQ(texel, 0u);
}

TEST(GIMetaPassPostProcess, ChartsKeepTheirTexelsApartAndDownsamplingAveragesBlocks)
{
    std::vector<Texel> image(9, Texel{0, 0, 0, 0});
    image[4] = Texel{200, 100, 50, 255};
    GIChartIdMap charts;
    charts.width = charts.height = 3;
    // The centre is the only texel of chart 2, so no empty texel has a set neighbour in its own
    // chart and dilation must leave them all at 0.
    std::uint32_t ids[9] = {1, 1, 1, 1, 2, 1, 1, 1, 1};
    charts.ids = ids;
    const std::vector<std::uint32_t> out = PostProcess(image, 3, 3, 0, 1, &charts);
    charts.ids = nullptr;  // not owned
    EXPECT_EQ(out[0], 0u); // surrounded only by texels of another chart
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(At(out, 4).r, 200);

    // The left 2 x 2 block sums to 40, 33, 36 and 1020 per channel, and a shift by 2 gives 10, 8,
    // 9 and 255. The right block is empty and must not pick up colour from the left.
    const std::vector<Texel> block = {{4, 8, 12, 255}, {8, 8, 12, 255},  {0, 0, 0, 0}, {0, 0, 0, 0},
                                      {12, 8, 0, 255}, {16, 9, 12, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const std::vector<std::uint32_t> half = PostProcess(block, 4, 2, 1, 0);
    ASSERT_EQ(half.size(), 2u);
    const Texel first = At(half, 0);
    EXPECT_EQ(first.r, 10);
    EXPECT_EQ(first.g, 8); // 33 >> 2
    EXPECT_EQ(first.b, 9);
    EXPECT_EQ(first.a, 255);
    EXPECT_EQ(half[1], 0u);
}

TEST(GIMetaPass, EmissionDrawsOnlyTheMaterialsTheRequestAsksFor)
{
    // The rows fit one rule: material bit 1 answers request bit 2, material bit 2 answers request
    // bit 4, and material bit 4 suppresses the draw. For example 6 with 5 shares a kind, yet bit 4
    // wins.
    struct
    {
        std::uint32_t request, material;
        bool draws;
    } cases[] = {
        {2, 1, true},  {2, 2, false}, {6, 2, true}, {4, 1, false},
        {6, 5, false}, {6, 6, false}, {2, 3, true}, {0, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShouldDrawMetaEmission(c.request, c.material), c.draws) << c.request << " " << c.material;
}

TEST(GIMetaPass, ThePassPropertiesFollowRequestBoostAndColourSpace)
{
    // The name table and the sheet belong to the whole program and may already exist from another
    // test, so each is created only when absent.
    if (!IsPropertyNameTableInitialized())
        InitializePropertyNameTable(nullptr);
    if (ShaderLab::GetGlobalPropertySheet() == nullptr)
        ShaderLab::CreateGlobalPropertySheet();
    ShaderLab::PropertySheet& sheet = *ShaderLab::GetGlobalPropertySheet();
    const ShaderLab::FastPropertyName boost("zelva_OneOverOutputBoost"), linear("zelva_UseLinearSpace"),
        vertex("zelva_MetaVertexControl"), fragment("zelva_MetaFragmentControl"),
        maximum("zelva_MaxOutputValue");
    float value = 0;
    Vector4f vector;

    // A boost of 2 is stored as its inverse, 0.5, and emission with request 2 sets the second
    // component of both control vectors.
    SetGIMetaPassProperties(kGIMetaEmission, 2, 2.0f, true);
    ASSERT_TRUE(sheet.GetFloat(boost.index, value));
    EXPECT_EQ(value, 0.5f);
    ASSERT_TRUE(sheet.GetFloat(linear.index, value));
    EXPECT_EQ(value, 1.0f);
    ASSERT_TRUE(sheet.GetFloat(maximum.index, value));
    EXPECT_EQ(value, 0.97f);
    ASSERT_TRUE(sheet.GetVector(vertex.index, vector));
    EXPECT_EQ(vector, Vector4f(0, 1, 0, 0));
    ASSERT_TRUE(sheet.GetVector(fragment.index, vector));
    EXPECT_EQ(vector, Vector4f(0, 1, 0, 0));

    // The sheet keeps its values between calls, so this checks that the linear flag and both
    // vectors are overwritten and do not linger from the emission call.
    SetGIMetaPassProperties(kGIMetaAlbedo, 8, 1.0f, false);
    sheet.GetFloat(linear.index, value);
    EXPECT_EQ(value, 0.0f);
    sheet.GetVector(vertex.index, vector);
    EXPECT_EQ(vector, Vector4f(1, 0, 0, 0));
    sheet.GetVector(fragment.index, vector);
    EXPECT_EQ(vector, Vector4f(1, 0, 0, 0));
}

TEST(GIMetaPass, AlbedoNeedsARealGraphicsDevice)
{
    NullGfxDevice device;
    GfxDevice* previous = SetGfxDevice(&device);
    objtest::LoggedMessages().clear();
    // The sevens are a marker: a refused render must leave the caller's buffer untouched.
    std::uint32_t output[4] = {7, 7, 7, 7};
    GIMetaRenderer renderer = {1, {1, 1, 0, 0}, {1, 1}, {0, 0}};
    EXPECT_FALSE(RenderGIAlbedo(4, 4, &renderer, 1, output, 1, 1, 1, true, nullptr));
    ASSERT_FALSE(objtest::LoggedMessages().empty());
    EXPECT_NE(objtest::LoggedMessages()[0].find(
                  "Error: Global Illumination requires a graphics device to render albedo."),
              std::string::npos);
    EXPECT_EQ(output[0], 7u);
    EXPECT_EQ(FindMetaPass(nullptr), -1);
    // The device is a local object, so the global pointer must be put back before it goes out of
    // scope.
    SetGfxDevice(previous);
}

namespace
{
// What one call of the draw function received. The renderer list is reduced to its length, which
// is all the test compares.
struct MetaDrawCall
{
    GIMetaMode mode;
    int rendererCount;
    std::uint32_t flags;
};
// The recording lambda captures nothing, so it reaches its list through this static. The list
// persists, and the test clears it before drawing.
std::vector<MetaDrawCall>& MetaDraws()
{
    static std::vector<MetaDrawCall> calls;
    return calls;
}
} // namespace

TEST(GIMetaPass, EmissionRendersTheListTwiceIntoATemporaryTargetAndReleasesIt)
{
    lighttest::LightingFixtureBase fixture;
    // A full copy, because the two support flags set next are visible to the whole program and
    // have to be undone.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().supportsRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    CreateTempRenderTexturePool();
    lighttest::UseRealFactory<RenderTexture>();
    MetaDraws().clear();
    SetGIMetaDrawFunction(
        [](GIMetaMode mode, const GIMetaRenderer*, int count, std::uint32_t flags) {
            MetaDraws().push_back(MetaDrawCall{mode, count, flags});
        });
    GIMetaRenderer renderers[2] = {{1, {1, 1, 0, 0}, {1, 1}, {0, 0}}, {2, {1, 1, 0, 0}, {1, 1}, {0, 0}}};
    // Starting from all ones shows that the zeros expected at the end were really written.
    std::vector<std::uint32_t> output(4, 0xFFFFFFFFu);
    // A 4 x 4 render reduced once to 2 x 2; the null device reads back an empty target.
    const bool rendered = RenderGIEmission(4, 4, renderers, 2, output.data(), 1, 1, 6, true, nullptr);
    // The draw function, the pool contents and the capabilities are restored before the first
    // ASSERT, since a failing ASSERT leaves the test at once.
    SetGIMetaDrawFunction(nullptr);
    // The target must already be back in the pool when the render returns; the next line then
    // frees the buffers the pool still keeps.
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0);
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    GetGraphicsCaps() = savedCaps;
    ASSERT_TRUE(rendered);
    ASSERT_EQ(MetaDraws().size(), 2u); // solid, then wireframe
    for (const MetaDrawCall& call : MetaDraws())
    {
        EXPECT_EQ(call.mode, kGIMetaEmission);
        EXPECT_EQ(call.rendererCount, 2);
        EXPECT_EQ(call.flags, 6u);
    }
    for (std::uint32_t texel : output)
        EXPECT_EQ(texel, 0u);
}
