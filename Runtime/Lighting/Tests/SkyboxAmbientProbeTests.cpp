// The skybox's ambient probe: projection of uniform faces (bytes in gamma space, floats in
// linear space), the six-pass face order, the face loop through the device, and the stored
// probes when nothing can be rendered.

#include "Runtime/Lighting/SkyboxAmbientProbe.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The probe of six faces each filled with one colour (ARGB32 bytes or ARGBFloat floats).
SphericalHarmonicsL2 UniformSkyProbe(bool linear, bool floatImage, const float rgb[3])
{
    // One image serves all six faces because they share a colour; only the basis vectors change
    // from face to face.
    const int n = kSkyboxAmbientFaceSize;
    Image image(n, n, floatImage ? TextureFormat(kTexFormatARGBFloat) : TextureFormat(kTexFormatARGB32));
    for (int y = 0; y < n; ++y)
    {
        // Rows are addressed through the image, so the fill does not depend on how many bytes a
        // row takes.
        uint8_t* row = image.GetRowPtr(y);
        for (int x = 0; x < n; ++x)
        {
            if (floatImage)
            {
                // Alpha comes first in this layout and the colour follows in elements 1 to 3; four
                // floats make the 16 bytes of a texel.
                const float texel[4] = {1.0f, rgb[0], rgb[1], rgb[2]};
                std::memcpy(row + size_t(x) * 16, texel, 16);
            }
            else
            {
                uint8_t* texel = row + size_t(x) * 4;
                texel[0] = 255;
                // Rounding instead of truncating keeps 51 / 255 * 255 at byte 51 even if the float
                // product lands slightly below it.
                for (int c = 0; c < 3; ++c)
                    texel[1 + c] = uint8_t(std::lround(rgb[c] * 255.0f));
            }
        }
    }
    SphericalHarmonicsL2 probe;
    // Each projection adds its face to the probe, so the probe must start at zero and holds a
    // whole sky only after all six calls.
    probe.SetZero();
    for (int face = 0; face < 6; ++face)
    {
        Vector3f right, up, centre;
        GetSkyboxFaceBasis(face, right, up, centre);
        ProjectSkyboxFaceToSH(probe, linear, image, face, right, up, centre);
    }
    return probe;
}

class SkyboxAmbientTest : public ::testing::Test, public lighttest::LightingFixtureBase
{
};

// A constant sky has no direction, so the eight higher coefficients of each channel must cancel
// over the six faces while the first equals the colour itself. A wrong basis or texel weight would
// leave a remainder in them.
TEST_F(SkyboxAmbientTest, AUniformSkyGivesItsColourInTheConstantCoefficient)
{
    // Byte texels that are exact in 8 bits, in gamma space.
    const float rgb[3] = {51.0f / 255.0f, 102.0f / 255.0f, 204.0f / 255.0f};
    lighttest::ChosenColorSpace() = 0;
    const SphericalHarmonicsL2 gamma = UniformSkyProbe(false, false, rgb);
    const SphericalHarmonicsL2 linear = UniformSkyProbe(true, false, rgb);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(gamma.GetCoefficient(c, 0), rgb[c], 1e-4f) << c;
        // The linear probe raises gamma bytes to the power 2.2, so the red value 0.2 becomes about
        // 0.029.
        EXPECT_NEAR(linear.GetCoefficient(c, 0), std::pow(rgb[c], 2.2f), 1e-4f) << c;
        for (int n = 1; n < 9; ++n)
        {
            EXPECT_NEAR(gamma.GetCoefficient(c, n), 0.0f, 1e-4f) << c << " " << n;
            EXPECT_NEAR(linear.GetCoefficient(c, n), 0.0f, 1e-4f) << c << " " << n;
        }
    }

    // Float texels in linear space: unchanged for the linear probe, to the power 1/2.2 for
    // the gamma one. In gamma space float texels are taken as gamma values.
    const float hdr[3] = {2.0f, 0.5f, 0.25f};
    // The colour space changes how the same float texel is read. Red 2.0 stays 2.0 in the linear
    // probe and becomes about 1.37 in the gamma probe; once the space is 0, the linear probe gets
    // 2.0 to the power 2.2, about 4.59.
    lighttest::ChosenColorSpace() = 1;
    const SphericalHarmonicsL2 floatLinear = UniformSkyProbe(true, true, hdr);
    const SphericalHarmonicsL2 floatGamma = UniformSkyProbe(false, true, hdr);
    lighttest::ChosenColorSpace() = 0;
    const SphericalHarmonicsL2 floatInGamma = UniformSkyProbe(true, true, hdr);
    for (int c = 0; c < 3; ++c)
    {
        // The tolerance grows with the value, as 2.0 carries a larger rounding error than 0.25.
        EXPECT_NEAR(floatLinear.GetCoefficient(c, 0), hdr[c], 1e-4f * hdr[c]) << c;
        EXPECT_NEAR(floatGamma.GetCoefficient(c, 0), std::pow(hdr[c], 1.0f / 2.2f), 1e-4f) << c;
        EXPECT_NEAR(floatInGamma.GetCoefficient(c, 0), std::pow(hdr[c], 2.2f), 1e-3f) << c;
    }

    // Other image formats add nothing.
    Image rgb24(4, 4, kTexFormatRGB24);
    SphericalHarmonicsL2 untouched;
    untouched.SetZero();
    ProjectSkyboxFaceToSH(untouched, true, rgb24, 0, Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1));
    EXPECT_EQ(untouched.sh[0], 0.0f);
}

// Unlike the uniform sky, this one tells the faces apart, so it catches a basis that points the
// wrong way or a face index that is mixed up.
TEST_F(SkyboxAmbientTest, ABrightFaceLightsItsOwnDirection)
{
    // Only the +Y face is lit: a sixth of the sphere, and the y band turns towards it.
    const int n = kSkyboxAmbientFaceSize;
    Image lit(n, n, kTexFormatARGB32);
    std::memset(lit.GetImageData(), 255, size_t(lit.GetRowBytes()) * n);
    Image dark(n, n, kTexFormatARGB32);
    std::memset(dark.GetImageData(), 0, size_t(dark.GetRowBytes()) * n);
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (int face = 0; face < 6; ++face)
    {
        Vector3f right, up, centre;
        GetSkyboxFaceBasis(face, right, up, centre);
        ProjectSkyboxFaceToSH(probe, false, face == 2 ? lit : dark, face, right, up, centre);
    }
    // The constant coefficient is the average over the sphere, and one white face out of six
    // covers exactly a sixth of it.
    EXPECT_NEAR(probe.GetCoefficient(0, 0), 1.0f / 6.0f, 1e-4f);
    // b1 = -0.488603 y with factor -sqrt(3) / (3 sqrt(pi)): positive towards +Y.
    EXPECT_GT(probe.GetCoefficient(0, 1), 0.01f);
    // This coefficient belongs to another axis. The lit face is symmetric about that axis, so its
    // two halves cancel.
    EXPECT_NEAR(probe.GetCoefficient(0, 3), 0.0f, 1e-4f);
}

// The draw hook is given lambdas without captures, so the passes are collected in this shared
// list. Each test clears it before it installs the hook.
std::vector<int>& DrawnPasses()
{
    static std::vector<int> passes;
    return passes;
}

TEST_F(SkyboxAmbientTest, SixPassSkiesDrawOnePassPerFaceAndEveryFaceReachesTheHandler)
{
    // Faces and passes are numbered differently: face 0, whose centre is +X, uses pass 2, and face
    // 4, whose centre is +Z, uses pass 0.
    const int expected[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(GetSkyboxFacePass(face), expected[face]) << face;

    // A material without six passes is drawn whole for each face, into a device target.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // The capabilities are global, so a copy was taken first. Half-float targets are off here and
    // on in the six-pass test, which runs the face loop under both settings.
    GetGraphicsCaps().supportsRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = false;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    CreateTempRenderTexturePool();
    lighttest::UseRealFactory<RenderTexture>();
    Zelva::Material* material = static_cast<Zelva::Material*>(
        Object::AllocateAndAssignInstanceID(Zelva::Material::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    Keep(material);
    DrawnPasses().clear();
    SetSkyboxAmbientDrawFunction([](Zelva::Material&, int pass) { DrawnPasses().push_back(pass); });
    std::vector<Vector3f> centres;
    // The last argument comes back as the handler's user pointer, which lets a lambda without
    // captures fill the local vector of centres.
    const bool rendered = RenderSkyboxFaces(
        *material, 16,
        [](void* user, const ImageReference& image, int, const Vector3f&, const Vector3f&,
           const Vector3f& centre)
        {
            EXPECT_EQ(image.GetWidth(), 16);
            static_cast<std::vector<Vector3f>*>(user)->push_back(centre);
        },
        &centres);
    // The hook, the temporary targets and the capabilities are put back before the first ASSERT,
    // because a failing ASSERT leaves the test at once and would pass the changed state on to
    // later tests.
    SetSkyboxAmbientDrawFunction(nullptr);
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    GetGraphicsCaps() = savedCaps;
    ASSERT_TRUE(rendered);
    // Pass -1 means the whole material, and it must appear once for each face.
    EXPECT_EQ(DrawnPasses(), std::vector<int>(6, -1));
    ASSERT_EQ(centres.size(), 6u);
    // The centres show that the handler gets the faces in index order, with +X first, -Y fourth
    // and +Z fifth.
    EXPECT_EQ(centres[0], Vector3f(1, 0, 0));
    EXPECT_EQ(centres[3], Vector3f(0, -1, 0));
    EXPECT_EQ(centres[4], Vector3f(0, 0, 1));
}

// Holds the parsed shader for the access function, which cannot capture the test's local variable.
ShaderLab::ParsedShader*& SixPassSky()
{
    static ShaderLab::ParsedShader* parsed = nullptr;
    return parsed;
}

// Replaces the way materials reach their parsed shader, so that a real material with six passes
// exists without a shader asset. The probe calculation must then choose one pass for each face
// instead of drawing the material whole.
TEST_F(SkyboxAmbientTest, ASixPassSkyDrawsEachFaceWithItsOwnPass)
{
    std::string sixPassSky = "Shader \"Test/SixPassSky\" { SubShader {";
    for (int pass = 0; pass < 6; ++pass)
        sixPassSky += " Pass { Program \"vp\" { SubProgram \"gles \" { \"vertex\" } }"
                      " Program \"fp\" { SubProgram \"gles \" { \"fragment\" } } }";
    sixPassSky += " } }";
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree;
    std::unique_ptr<ShaderLab::ParsedShader> parsed(
        ShaderLab::ParseShader(sixPassSky.c_str(), sixPassSky.size(), tree, errors, kGfxRendererNull));
    // Parse errors are reported before the null check, so a failure says what the parser disliked.
    for (const ShaderError& error : errors.GetErrors())
        ADD_FAILURE() << error.message;
    ASSERT_NE(parsed, nullptr);
    SixPassSky() = parsed.get();
    const MaterialShaderAccess saved = GetMaterialShaderAccess();
    MaterialShaderAccess access;
    access.getParsedForm = [](Object*) { return SixPassSky(); };
    SetMaterialShaderAccess(access);

    Zelva::Material* material = static_cast<Zelva::Material*>(
        Object::AllocateAndAssignInstanceID(Zelva::Material::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    Keep(material);
    Texture2D* standIn = NewTexture2D(1, 1); // any object serves as the shader
    material->SetShader(standIn);
    // Read while the replaced access is still active, but checked only after the global state is
    // back.
    const int passes = material->GetPassCount();

    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().supportsRenderTextures = true;
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] = true;
    CreateTempRenderTexturePool();
    lighttest::UseRealFactory<RenderTexture>();
    DrawnPasses().clear();
    SetSkyboxAmbientDrawFunction([](Zelva::Material&, int pass) { DrawnPasses().push_back(pass); });
    SphericalHarmonicsL2 probe;
    const bool rendered = CalculateSkyboxAmbientProbe(material, true, probe);
    SetSkyboxAmbientDrawFunction(nullptr);
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    GetGraphicsCaps() = savedCaps;
    SetMaterialShaderAccess(saved);
    // The parsed shader is freed when the test ends, so the static pointer must not keep its
    // address.
    SixPassSky() = nullptr;

    ASSERT_EQ(passes, 6);
    EXPECT_TRUE(rendered);
    EXPECT_EQ(DrawnPasses(), (std::vector<int>{2, 3, 4, 5, 0, 1}));
    // No material: no render and a zero probe.
    EXPECT_FALSE(CalculateSkyboxAmbientProbe(nullptr, true, probe));
    EXPECT_EQ(probe.sh[0], 0.0f);
}

// When the sky cannot be rendered, the stored probes are overwritten with zero instead of keeping
// old light. This happens only in ambient mode 0; in mode 1 the calculation leaves them alone.
TEST_F(SkyboxAmbientTest, WithoutRenderTexturesTheStoredProbesBecomeZero)
{
    RenderSettings* settings = lighttest::NewObjectOf<RenderSettings>();
    settings->Reset();
    Keep(settings);
    Zelva::Material* sky = static_cast<Zelva::Material*>(
        Object::AllocateAndAssignInstanceID(Zelva::Material::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    Keep(sky);
    settings->SetAmbientMode(0);
    settings->SetSkyboxMaterial(sky);
    SphericalHarmonicsL2 before;
    before.SetZero();
    // A value other than zero makes a kept probe and a cleared probe distinguishable.
    before.sh[0] = 0.5f;
    settings->SetAmbientProbe(before, before);

    // Another ambient mode keeps the stored probes.
    settings->SetAmbientMode(1);
    // Rendering is off for both calls, so the ambient mode is the only difference between the kept
    // 0.5 and the later zero.
    RenderTexture::SetEnabled(false);
    settings->CalculateAmbientProbeFromSkybox();
    EXPECT_EQ(settings->GetAmbientProbe().sh[0], 0.5f);

    settings->SetAmbientMode(0);
    settings->CalculateAmbientProbeFromSkybox();
    // Turned on again before the checks, as the switch is shared by all users of the class.
    RenderTexture::SetEnabled(true);
    for (int space : {0, 1})
    {
        lighttest::ChosenColorSpace() = space;
        // Three colour channels with nine coefficients each make 27 values.
        for (int i = 0; i < 27; ++i)
            EXPECT_EQ(settings->GetAmbientProbe().sh[i], 0.0f) << space << " " << i;
    }
}
} // namespace
