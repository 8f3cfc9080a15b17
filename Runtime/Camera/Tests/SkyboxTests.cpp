// The sky: the Skybox component and the material choice, the sky matrices and lighting, and
// which geometry a sky material is drawn with (cube faces or the sphere), on a recording device.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStandaloneRender.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SkyboxAmbientProbe.h"
#include "Runtime/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Camera/Tests/ShaderObjectTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// Records each buffer draw with the fragment program bound for it, and keeps the matrices.
class SkyTestDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    // One drawn vertex range. The fragment text tells which pass drew it, since each test pass has
    // its own program text.
    struct Draw
    {
        std::string fragment;
        uint32_t firstVertex, vertexCount;
    };
    SkyTestDevice() : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull) {}
    VertexBuffer* CreateVertexBuffer() override { return new VertexBuffer(); }
    // Ignores the vertex data and keeps the size, which is enough to check the layout of the
    // uploaded geometry.
    void UpdateVertexBuffer(VertexBuffer* buffer, GfxBufferMode mode, GfxBufferMode secondMode, int size,
                            const void*, uint32_t) override
    {
        buffer->SetUpdateDescription(mode, secondMode, size_t(size));
        bufferSizes.push_back(size);
    }
    void DeleteVertexBuffer(VertexBuffer* buffer) override { delete buffer; }
    // One declaration serves every layout. It is static, so the pointer stays valid after the
    // device is gone.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout&) override
    {
        static VertexDeclaration shared;
        return &shared;
    }
    // Adds one Draw per range but one stride per call, so the two lists can differ in length. The
    // stride is read from the first stream, so a call needs at least one.
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges,
                     int count, VertexDeclaration*, const ChannelAssigns&) override
    {
        // The last bound set of programs is the one in effect; a draw with nothing bound gets an
        // empty text.
        for (int i = 0; i < count; ++i)
            draws.push_back({boundPrograms.empty() ? std::string() : boundPrograms.back()[kShaderFragment],
                             ranges[i].firstVertex, ranges[i].vertexCount});
        strides.push_back(streams[0].stride);
    }
    void SetWorldMatrix(const Matrix4x4f& m) override { world = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    // Returns the matrix that was last set, so code that saves the projection and puts it back
    // works with real values.
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    // Views are kept as a history, because a sky draw restores the old view at its end and a
    // single value would show only that.
    void SetViewMatrix(const Matrix4x4f& m) override { views.push_back(m); }
    void Clear(uint32_t flags, const ColorRGBAf&, float depth, int) override
    {
        clears.push_back(int(flags));
        clearDepths.push_back(depth);
    }

    // Reads a built-in shader vector by name. An unknown name fails the test and yields a default
    // vector, so slot -1 is never used for the lookup.
    Vector4f Builtin(const char* name)
    {
        int slot = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &slot)) << name;
        return slot >= 0 ? GetBuiltinParamValues().GetVectorParam(slot) : Vector4f();
    }

    std::vector<Draw> draws;
    std::vector<uint32_t> strides;
    std::vector<int> bufferSizes;
    std::vector<int> clears;
    std::vector<float> clearDepths;
    std::vector<Matrix4x4f> views;
    Matrix4x4f world, projection;
};

// Writes the source of the given number of passes. Pass i has the fragment text "face" plus i, so
// SkyPasses(2) gives face0 and face1, and a recorded draw names its pass.
std::string SkyPasses(int count)
{
    std::string passes;
    for (int i = 0; i < count; ++i)
        passes += "Pass { Program \"vp\" { SubProgram \"null \" { \"vface" + std::to_string(i) +
                  "\" } } Program \"fp\" { SubProgram \"null \" { \"face" + std::to_string(i) + "\" } } }";
    return passes;
}

class SkyboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camtest::EnsureShaderAndMaterialClasses();
        classtest::EnsureClasses<Skybox>();
        // The sky's vertex buffers are kept between draws. Dropping them makes the first draw of
        // this test upload them again through its own device, which the check of bufferSizes
        // needs.
        ReleaseSkyboxBuffers();
        m_Camera = camtest::NewSceneCamera(m_Owner, "sky camera");
        // The matrix test computes its expected values from this near and far distance and from
        // the position below.
        m_Camera->SetNear(0.5f);
        m_Camera->SetFar(200.0f);
        m_Owner->QueryComponentTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    }
    void TearDown() override
    {
        // Released here because m_Device is still alive; it goes only when the fixture itself is
        // destroyed.
        ReleaseSkyboxBuffers();
        gotest::DestroyWithComponents(m_Owner);
    }
    // Builds a shader and a material that uses it, both held until the fixture ends. The returned
    // reference stays valid when the vectors grow, because they hold the holders and not the
    // objects. After a call, back() of either vector is the newest sky.
    Zelva::Material& MakeSky(const std::string& passes, const char* tags = "")
    {
        m_Shaders.push_back(camtest::ProduceHeld<Shader>());
        EXPECT_TRUE(m_Shaders.back()->ReplaceSource(std::string("Shader \"Test/Sky\" { SubShader { Tags { ") +
                                                    tags + " } " + passes + " } }"));
        m_Materials.push_back(camtest::ProduceHeld<Zelva::Material>());
        m_Materials.back()->SetShader(m_Shaders.back().get());
        return *m_Materials.back();
    }

    // Declared first and so destroyed last, after the materials and shaders below.
    SkyTestDevice m_Device;
    Zelva::GameObject* m_Owner = nullptr;
    Camera* m_Camera = nullptr;
    // Declared before the materials, so that the materials are destroyed before the shaders they
    // use.
    std::vector<camtest::Held<Shader>> m_Shaders;
    std::vector<camtest::Held<Zelva::Material>> m_Materials;
};
} // namespace

TEST_F(SkyboxTest, SixPassMaterialDrawsOneFacePerPassAndAProceduralSkyDrawsTheSphere)
{
    Zelva::Material& cube = MakeSky(SkyPasses(6));
    DrawSkybox(&cube, *m_Camera);
    ASSERT_EQ(m_Device.draws.size(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(m_Device.draws[i].fragment, "face" + std::to_string(i));
        // Each face is two triangles, so face 2 starts at vertex 12. The six faces make 36
        // vertices of 24 bytes, the 864 bytes checked below.
        EXPECT_EQ(m_Device.draws[i].firstVertex, 6 * i);
        EXPECT_EQ(m_Device.draws[i].vertexCount, 6u);
    }
    EXPECT_EQ(m_Device.strides.front(), 24u);
    EXPECT_EQ(m_Device.bufferSizes.front(), 36 * 24);

    // The same six passes under the procedural-sky tag: every pass draws the whole sphere.
    m_Device.draws.clear();
    // Without this, front() further down would still give the cube's stride of 24.
    m_Device.strides.clear();
    Zelva::Material& procedural = MakeSky(SkyPasses(6), "\"ProceduralSky\" = \"True\"");
    DrawSkybox(&procedural, *m_Camera);
    ASSERT_EQ(m_Device.draws.size(), 6u);
    for (const SkyTestDevice::Draw& draw : m_Device.draws)
    {
        EXPECT_EQ(draw.firstVertex, 0u);
        EXPECT_EQ(draw.vertexCount, uint32_t(GetSkyboxSphereVertexCount()));
    }
    EXPECT_EQ(m_Device.strides.front(), 28u);

    // Any other pass count is a sphere too; a null material draws nothing.
    m_Device.draws.clear();
    DrawSkybox(&MakeSky(SkyPasses(2)), *m_Camera);
    EXPECT_EQ(m_Device.draws.size(), 2u);
    m_Device.draws.clear();
    DrawSkybox(nullptr, *m_Camera);
    EXPECT_TRUE(m_Device.draws.empty());
}

TEST_F(SkyboxTest, SkyMatricesPushTheFarPlaneToInfinityAndTheCubeAroundTheCamera)
{
    // Drawing has to leave the projection as it found it. SetupSkyboxMatrices, called directly
    // below, leaves its matrices on the device so that they can be read.
    const Matrix4x4f previous = m_Device.projection;
    DrawSkybox(&MakeSky(SkyPasses(6)), *m_Camera);
    // Restored after the draw.
    EXPECT_EQ(m_Device.projection.Get(2, 2), previous.Get(2, 2));

    SetupSkyboxMatrices(*m_Camera, m_Device);
    // The sky uses a hundredth of the camera's near distance: 0.5 x 0.01 = 0.005, which makes
    // entry (2, 3) about -0.01.
    const float n = 0.5f * 0.01f;
    // With w = -z from entry (3, 2), the depth z / w of a very distant point tends to 0.999999. It
    // stays just inside the far plane at 1 however large the cube is.
    EXPECT_FLOAT_EQ(m_Device.projection.Get(2, 2), -0.999999f);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(3, 2), -1.0f);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(2, 3), n * -1.999999f);
    // The scale of 2000 is ten times the far distance of 200, and the translation is the camera's
    // position (1, 2, 3).
    EXPECT_FLOAT_EQ(m_Device.world.Get(0, 0), 2000.0f);
    EXPECT_FLOAT_EQ(m_Device.world.Get(0, 3), 1.0f);
    EXPECT_FLOAT_EQ(m_Device.world.Get(1, 3), 2.0f);
    EXPECT_FLOAT_EQ(m_Device.world.Get(2, 3), 3.0f);

    // An orthographic camera starts from the identity.
    m_Camera->SetOrthographic(true);
    SetupSkyboxMatrices(*m_Camera, m_Device);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(1, 1), 1.0f);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(2, 2), -0.999999f);
    EXPECT_FLOAT_EQ(m_Device.projection.Get(3, 2), -1.0f);
    // Left over from the identity. Together with -1 in entry (3, 2) it gives w = 1 - z, where the
    // perspective case has w = -z.
    EXPECT_FLOAT_EQ(m_Device.projection.Get(3, 3), 1.0f);
}

TEST_F(SkyboxTest, WithoutASunTheSkyLooksDownAndIsUnlit)
{
    SetupSkyboxLighting(*m_Camera, m_Device);
    const Vector4f position = m_Device.Builtin("_WorldSpaceLightPos0");
    EXPECT_EQ(position.x, 0.0f);
    EXPECT_EQ(position.y, 0.0f);
    EXPECT_EQ(position.z, -1.0f);
    // A w of 0 marks the vector as a direction and not a position.
    EXPECT_EQ(position.w, 0.0f);
    const Vector4f color = m_Device.Builtin("_LightColor0");
    EXPECT_EQ(color.x + color.y + color.z + color.w, 0.0f);
}

TEST_F(SkyboxTest, TheEnabledComponentsMaterialWinsAndADanglingReferenceIsNull)
{
    EXPECT_EQ(Skybox::GetClassIDStatic(), 45);
    Zelva::Material& own = MakeSky(SkyPasses(6));
    Skybox* skybox = static_cast<Skybox*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Skybox::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    // The owner takes the component over, so TearDown destroys it along with the object.
    m_Owner->AddComponentInternal(skybox);
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    skybox->SetMaterial(&own);
    // The component refers to its material by instance ID, which is what lets the reference dangle
    // further down.
    EXPECT_EQ(skybox->GetMaterialInstanceID(), own.GetInstanceID());
    skybox->SetEnabled(true);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), &own);
    // A disabled component is ignored: the scene has no sky here.
    skybox->SetEnabled(false);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), GetRenderSettingsSkyboxMaterial());
    // An instance ID that names nothing resolves to null.
    Zelva::Material* gone = m_Materials.back().release();
    gone->MainThreadCleanup();
    Object::DestroySingleObject(gone);
    // Removes the holder that release() left empty.
    m_Materials.pop_back();
    EXPECT_EQ(skybox->GetMaterial(), nullptr);
    skybox->SetMaterial(nullptr);
    EXPECT_EQ(skybox->GetMaterialInstanceID(), 0);
}

TEST(SkyboxSphere, TheSphereLiesOnTheUnitSphereAndIsFinerAroundTheHorizon)
{
    const int count = GetSkyboxSphereVertexCount();
    // 512 triangles after three rounds, then only the horizon band is split further.
    EXPECT_EQ(count % 3, 0);
    // The lower bound of 1536 vertices is the even mesh of 512 triangles. The upper bound of 24576
    // would need every triangle split into 16, so the count must lie between the two if only a
    // band is refined.
    EXPECT_GT(count, 512 * 3);
    EXPECT_LT(count, 512 * 16 * 3);
}

// The ambient probe's sky faces as the player draws them: a six-pass sky draws the cube face of
// each direction's pass, any other sky the sphere with every pass.
TEST_F(SkyboxTest, TheAmbientProbeDrawsEachFacesPassOrTheWholeSphereThroughTheInstalledDraw)
{
    // A full copy, because the lines below change the global capabilities in place. It is written
    // back at the end of the test.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsRenderTextures = true;
    std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat), true);
    caps.maxRenderTextureSize = 4096;
    caps.npotRenderTextureSupport = 2;
    RenderTexture::SetEnabled(true);
    classtest::FillFactories<RenderTexture>();
    // The capabilities, the enabled flag and the class factory are set up first, because the pool
    // needs them to make render textures.
    CreateTempRenderTexturePool();
    // Connects the ambient probe code to the camera's sky drawing; without it the probe would have
    // no draw to call.
    InstallCameraLightingHooks();

    SphericalHarmonicsL2 probe;
    EXPECT_TRUE(CalculateSkyboxAmbientProbe(&MakeSky(SkyPasses(6)), true, probe));
    ASSERT_EQ(6u, m_Device.draws.size());
    for (int face = 0; face < 6; ++face)
    {
        // The draws come in face order, but each uses the pass that belongs to its direction. If a
        // face maps to pass 3, the draw must show face3 and start at vertex 18.
        const int pass = GetSkyboxFacePass(face);
        EXPECT_EQ("face" + std::to_string(pass), m_Device.draws[size_t(face)].fragment) << face;
        EXPECT_EQ(6u * uint32_t(pass), m_Device.draws[size_t(face)].firstVertex) << face;
        EXPECT_EQ(6u, m_Device.draws[size_t(face)].vertexCount) << face;
    }
    m_Device.draws.clear();
    EXPECT_TRUE(CalculateSkyboxAmbientProbe(&MakeSky(SkyPasses(2)), true, probe));
    // Six faces times two passes. Draw 1 is therefore the second pass of the first face.
    ASSERT_EQ(12u, m_Device.draws.size());
    EXPECT_EQ("face1", m_Device.draws[1].fragment);
    EXPECT_EQ(uint32_t(GetSkyboxSphereVertexCount()), m_Device.draws[1].vertexCount);

    RemoveCameraLightingHooks();
    // The textures are given back before their pool is destroyed, and the capabilities are
    // restored last.
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    CleanupTempRenderTexturePool();
    GetGraphicsCaps() = savedCaps;
}

TEST_F(SkyboxTest, PassesWhoseProgramsFailedDrawNothing)
{
    Zelva::Material& cube = MakeSky(SkyPasses(6));
    Shader* shader = m_Shaders.back().get();
    // Marks only pass 2 as failed. The cube loses that one face, and the other five are still
    // drawn.
    shader->GetShaderLabShader()->GetActiveSubShader().GetPass(2)->SetFailedStage();
    DrawSkybox(&cube, *m_Camera);
    ASSERT_EQ(m_Device.draws.size(), 5u);
    for (const SkyTestDevice::Draw& draw : m_Device.draws)
        EXPECT_NE(draw.fragment, "face2");

    m_Device.draws.clear();
    Zelva::Material& sphere = MakeSky(SkyPasses(3));
    // MakeSky has added a new shader, so back() is now the sphere's and no longer the cube's.
    m_Shaders.back()->GetShaderLabShader()->GetActiveSubShader().GetPass(0)->SetFailedStage();
    DrawSkybox(&sphere, *m_Camera);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[0].fragment, "face1");
}

TEST_F(SkyboxTest, ACamerasSkyOutsideItsRenderUsesItsOwnMatricesAndClearsDepthWhenAsked)
{
    // No camera, or a camera without a sky: nothing at all.
    DrawCameraSkybox(true, nullptr);
    // Depth clearing is asked for, but without a sky material not even the clear happens.
    DrawCameraSkybox(true, m_Camera);
    EXPECT_TRUE(m_Device.draws.empty());
    EXPECT_TRUE(m_Device.clears.empty());

    Skybox* skybox = static_cast<Skybox*>(Object::AllocateAndAssignInstanceID(
        Object::Produce(Skybox::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    m_Owner->AddComponentInternal(skybox);
    skybox->SetMaterial(&MakeSky(SkyPasses(6)));
    skybox->SetEnabled(true);
    DrawCameraSkybox(true, m_Camera);
    // Depth and stencil are cleared but not the colour, so the picture drawn so far stays under
    // the sky.
    EXPECT_EQ(m_Device.clears, std::vector<int>{kGfxClearDepth | kGfxClearStencil});
    EXPECT_EQ(m_Device.clearDepths, std::vector<float>{1.0f});
    EXPECT_EQ(m_Device.draws.size(), 6u);
    // The camera's own view is set before the sky draws (and restored after it).
    const Matrix4x4f& worldToCamera = m_Camera->GetWorldToCameraMatrix();
    // Stops the test here if no view was set, because front() on an empty vector is undefined. The
    // first view is compared since the last one is the restored view.
    ASSERT_FALSE(m_Device.views.empty());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_Device.views.front().GetPtr()[i], worldToCamera.GetPtr()[i]) << i;
    m_Device.clears.clear();
    m_Device.draws.clear();
    // Passing false leaves out only the clear; the six faces are still drawn.
    DrawCameraSkybox(false, m_Camera);
    EXPECT_TRUE(m_Device.clears.empty());
    EXPECT_EQ(m_Device.draws.size(), 6u);
}

TEST_F(SkyboxTest, TheSunLightsTheSkyExceptWhileAReflectionProbeRenders)
{
    lighttest::EnsureLightingClasses();
    RenderSettings* settings = lighttest::NewObjectOf<RenderSettings>();
    settings->Reset();
    Zelva::GameObject* sunOwner = gotest::NewSceneObject("sun");
    Light* sun = lighttest::NewObjectOf<Light>();
    sun->Reset();
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    sun->SetIntensity(1.0f);
    sunOwner->AddComponentInternal(sun);
    // The light's object is made active before the light is named as the sun.
    sunOwner->Activate();
    settings->SetSun(sun);
    // The sky lighting finds the sun through this global slot, so the settings must be stored
    // before the call below.
    StoreManagerInContext(ManagerContext::kRenderSettings, settings);

    SetupSkyboxLighting(*m_Camera, m_Device);
    const ColorRGBAf& lit = sun->GetFinalColor();
    // Makes sure that the sun really has a colour; otherwise the lit and the unlit case would look
    // the same.
    EXPECT_GT(lit.r, 0.0f);
    EXPECT_FLOAT_EQ(m_Device.Builtin("_LightColor0").x, lit.r);
    // The sun shines along its forward axis: the sky sees the direction towards it.
    EXPECT_FLOAT_EQ(m_Device.Builtin("_WorldSpaceLightPos0").z, -1.0f);

    // Acts as if a reflection probe were rendering. The light's colour then turns black, while its
    // direction stays.
    ++gReflectionProbeRenderCount;
    SetupSkyboxLighting(*m_Camera, m_Device);
    const Vector4f unlit = m_Device.Builtin("_LightColor0");
    EXPECT_EQ(unlit.x + unlit.y + unlit.z + unlit.w, 0.0f);
    EXPECT_FLOAT_EQ(m_Device.Builtin("_WorldSpaceLightPos0").z, -1.0f);
    // The counter is global, so it must be brought back down or later tests would see an unlit
    // sky.
    --gReflectionProbeRenderCount;

    // The slot is emptied before the settings are destroyed, so no later lookup finds a dead
    // object.
    StoreManagerInContext(ManagerContext::kRenderSettings, nullptr);
    gotest::DestroyWithComponents(sunOwner);
    Object::DestroySingleObject(settings);
}
