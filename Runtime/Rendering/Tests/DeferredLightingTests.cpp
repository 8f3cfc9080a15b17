// The deferred light pass, the deferred reflection probes and the legacy deferred lighting
// loop over a recording device: which shape each light is drawn as, the states of its passes,
// the blend factors, the order of the lights, the probes' order and values, and the light
// buffer the legacy loop makes when no light is drawn.

#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredLights.h"
#include "Runtime/Rendering/RenderLoops/DeferredReflections.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/LegacyDeferredLighting.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Rendering/Tests/PipelineTestSupport.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Reads a float from the global property sheet. With no sheet the result stays at the starting -1,
// so a log line with "quad -1" can be told apart from a real 0 or 1.
float GlobalFloat(const char* name)
{
    float value = -1.0f;
    if (const ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
        globals->GetFloat(PropertyNameToID(name), value);
    return value;
}

// Reads a builtin vector out of the current device's parameter values, so after a render it shows
// what was written last. A name that is not a builtin vector gives -1 in all four components
// instead of touching a slot.
Vector4f BuiltinVector(const char* name)
{
    int slot = -1;
    if (!FindBuiltinVectorParam(name, &slot))
        return Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(slot);
}

// Formats up to three numbers into one log line. The arguments arrive as double, so the format may
// use %g but not %d; those the format doesn't mention are ignored. %g drops trailing zeros: 128,
// 255 and 128 give "stencil read 128 write 255 ref 128", and 0.25 stays "0.25". The expected
// strings in the tests depend on this. Text past 95 characters is cut off.
std::string Fmt(const char* format, double a, double b = 0.0, double c = 0.0)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, a, b, c);
    return text;
}

// Logs, for every bound pass, its fragment program, _LightAsQuad, the blend state set
// factors and the red channel of _LightColor; every quad, raster and depth state, stencil
// state (with its reference) and colour clear.
class DeferredTestDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    // Reports the null renderer until SetRenderer changes it; one test switches to Direct3D 11
    // around a single call to reach the depth copy.
    DeferredTestDevice() : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull) {}
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    void SetShadersMainThread(GpuProgram* const programs[kShaderTypeCount],
                              const GpuProgramParameters* const params[kShaderTypeCount],
                              const ShaderLab::PropertySheet* sheet) override
    {
        // The base class goes first because the next line reads the newest entry of boundPrograms,
        // which has to be the one for this bind.
        shaderlabtest::ShaderLabRecordingDevice::SetShadersMainThread(programs, params, sheet);
        const std::string fragment = boundPrograms.back()[kShaderFragment];
        // A pass without a fragment program name is logged as "default", so a search for "bind
        // light" passes over it.
        std::string line = "bind " + (fragment.empty() ? std::string("default") : fragment);
        line += Fmt(" quad %g", GlobalFloat("_LightAsQuad"));
        Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
        // The light part is added only when the global sheet holds _LightColor. Reflection passes
        // drawn before a light has set it therefore log just "bind probe quad 1". The red channel
        // is enough to tell lights apart, since MakeLight varies red and keeps green and blue at
        // 1.
        if (const ShaderLab::PropertySheet* globals = ShaderLab::GetGlobalPropertySheet())
            if (globals->GetVector(PropertyNameToID("_LightColor"), color))
                line += Fmt(" light %g", color.x);
        log.push_back(line);
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        shaderlabtest::ShaderLabRecordingDevice::SetBlendState(state);
        log.push_back(Fmt("blend %g/%g", state->sourceState.srcBlend, state->sourceState.dstBlend));
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        log.push_back(Fmt("cull %g", state->sourceState.cullMode));
    }
    void SetDepthState(const DeviceDepthState* state) override
    {
        log.push_back(Fmt("ztest %g", state->sourceState.depthFunc));
    }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        shaderlabtest::ShaderLabRecordingDevice::SetStencilState(state, ref);
        const GfxStencilState& s = state->sourceState;
        // A state with the stencil test disabled leaves no line, so the stencil lines in the log
        // count enabled states and not calls.
        if (s.stencilEnable)
            log.push_back(Fmt("stencil read %g write %g ref %g", s.readMask, s.writeMask, ref));
    }
    // Surfaces that exist, so that render textures can be created.
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int, int,
                                                 TextureDimension, RenderTextureFormat, uint32_t) override
    {
        // The surface is allocated here and freed in DestroyRenderSurface, so every handle given
        // out has to come back through that call.
        auto* surface = new RenderSurfaceBase();
        surface->colorSurface = 1;
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        return RenderSurfaceHandle(surface);
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int,
                                                 TextureDimension, DepthBufferFormat, uint32_t) override
    {
        // Same as the colour surface, except that colorSurface is left at its default, which keeps
        // the two kinds distinguishable.
        auto* surface = new RenderSurfaceBase();
        surface->textureID = texture;
        surface->width = width;
        surface->height = height;
        return RenderSurfaceHandle(surface);
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // The handle is reset right after the delete so that the caller's copy, passed by
        // reference, no longer points at the freed surface.
        delete surface.object;
        surface.Reset();
    }
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override {}
    void ImmediateNormal(float, float, float) override {}
    void ImmediateVertex(float, float, float) override {}
    // A quad, with the watched material's blend factors at the time it is drawn.
    void ImmediateEnd() override
    {
        // The factors come from the watched material's _SrcBlend and _DstBlend, not from the
        // device's blend state. They show what the render code had set on the material when this
        // quad was drawn, whichever material the quad itself used. Without a watched material the
        // line is plain "quad".
        std::string line = "quad";
        if (watched != nullptr)
            line += Fmt(" blend %g/%g", watched->GetFloat(ShaderLab::FastPropertyName("_SrcBlend")),
                        watched->GetFloat(ShaderLab::FastPropertyName("_DstBlend")));
        log.push_back(line);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, int stencil) override
    {
        shaderlabtest::ShaderLabRecordingDevice::Clear(flags, color, depth, stencil);
        // Built from three pieces because Fmt takes at most three numbers and a clear has five.
        // Clearing flags 1 to opaque white reads "clear 1 colour 1,1,1,1".
        log.push_back(Fmt("clear %g", flags) + Fmt(" colour %g,%g,%g", color.r, color.g, color.b) +
                      Fmt(",%g", color.a));
    }
    // Returns the log lines that start with the prefix, in log order. rfind with position 0 can
    // match only at the start of the line. A trailing space in the prefix matters: "clear 1 " does
    // not match a line that begins "clear 16".
    std::vector<std::string> Matching(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    // Each bound pass, with the quad it drew (before the next bind) when it drew one.
    std::vector<std::string> Passes(const char* prefix) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < log.size(); ++i)
        {
            // The prefix picks which binds are reported, but the search below stops at the next
            // bind of any kind. A quad drawn after "bind resolve" is therefore never credited to
            // an earlier "bind light".
            if (log[i].rfind(prefix, 0) != 0)
                continue;
            std::string line = log[i];
            for (size_t j = i + 1; j < log.size() && log[j].rfind("bind ", 0) != 0; ++j)
                if (log[j].rfind("quad", 0) == 0)
                {
                    // Only the first quad after the bind is appended. "bind light quad 1 light
                    // 0.5" followed by "quad blend 2/0" becomes "bind light quad 1 light 0.5 ->
                    // quad blend 2/0"; a bind with no arrow drew no quad, for example because the
                    // light was drawn as a volume.
                    line += " -> " + log[j];
                    break;
                }
            out.push_back(line);
        }
        return out;
    }

    // Device calls and the render events share this one list, which is what lets a test compare
    // their order. Tests clear it to drop what an earlier phase logged.
    std::vector<std::string> log;
    // Not owned. It has to stay alive while quads are drawn, because ImmediateEnd reads it each
    // time.
    Zelva::Material* watched = nullptr;
};

// A pass whose programs are named after `name`.
std::string Pass(const char* lightMode, const char* name)
{
    // Pass("Always", "light") gives the vertex program "vlight" and the fragment program "light".
    // The fragment name is what the device writes after "bind ", so it identifies the pass in the
    // log.
    return std::string("Pass { Tags { \"LightMode\" = \"") + lightMode +
           "\" } Program \"vp\" { SubProgram \"null \" { \"v" + name +
           "\" } } Program \"fp\" { SubProgram \"null \" { \"" + name + "\" } } }";
}

// Makes a light of the given type: 0 spot, 1 directional, 2 point, 3 area. The bake type is 0 for
// realtime, 1 for mixed and 2 for baked. Red doubles as a label, so lights in one test need
// different red values to be told apart in the log.
VisibleLight MakeLight(int type, float red, int bakeType = 0)
{
    VisibleLight light;
    light.type = type;
    light.position = Vector3f(0.0f, 0.0f, 5.0f);
    // The inverse of the position above, without rotation: the world point (0, 0, 5) becomes the
    // light's origin. The two have to be changed together, as the light matrix tests rely on them
    // agreeing.
    light.worldToLocal.SetTranslate(Vector3f(0.0f, 0.0f, -5.0f));
    light.range = 2.0f;
    light.color = ColorRGBAf(red, 1.0f, 1.0f, 1.0f);
    light.lightsView = true;
    light.lightmapBakeType = bakeType;
    light.screenRect[0] = 0.25f;
    light.screenRect[1] = 0.25f;
    light.screenRect[2] = 0.5f;
    light.screenRect[3] = 0.5f;
    return light;
}

// Fixture that runs the deferred passes on a recording device. SetUp changes process-wide state
// (graphics caps, camera hooks, the temporary texture pool, possibly the global property sheet)
// and TearDown puts it back, so later tests start clean. The device is declared before the
// surfaces, the view, the shaders and the materials, so it is built before them and destroyed
// after them.
class DeferredLightingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pipetest::EnsureShaderAndMaterialClasses();
        InitializePropertyNameTable(nullptr);
        // Copied before the reference below is written through, since that reference changes the
        // global caps themselves.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderTextures = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat),
                  true);
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        caps.hasDeferredRenderLoop = true;
        caps.hasPrePassRenderLoop = true;
        caps.clearsOnlyInViewport = true;
        RenderTexture::SetEnabled(true);
        classtest::FillFactories<RenderTexture>();
        CreateTempRenderTexturePool();
        // The old hooks are kept for TearDown. The replacement reports a 64 x 32 viewport, the
        // same size as m_Surfaces, so sizes taken from the viewport agree with the target.
        m_SavedHooks = GetRenderTextureCameraHooks();
        RenderTextureCameraHooks hooks;
        hooks.getCurrentCameraViewport = [](RectInt& viewport)
        {
            viewport = RectInt(0, 0, 64, 32);
            return true;
        };
        SetRenderTextureCameraHooks(hooks);
        // Held by a raw pointer, so TearDown has to destroy it explicitly, unlike the shaders and
        // materials kept in Held vectors.
        m_Settings = static_cast<GraphicsSettings*>(Object::AllocateAndAssignInstanceID(
            GraphicsSettings::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        // The loops take the graphics settings from the render's record.
        m_View.GetRenderLoop().record.graphics = m_Settings;
        // Writes each command buffer event into the device's log, between the binds and draws
        // around it. The lambda captures nothing and reaches the log through the static s_Log,
        // which must be set before anything renders.
        m_View.GetRenderLoop().record.executeCommandBuffers = [](CameraView&, int event)
        { s_Log->push_back(Fmt("event %g", event)); };
        s_Log = &m_Device.log;
        // The global sheet is created only when none exists, and m_OwnGlobals remembers that, so
        // TearDown does not destroy a sheet that someone else set up.
        if (ShaderLab::GetGlobalPropertySheet() == nullptr)
        {
            ShaderLab::CreateGlobalPropertySheet();
            m_OwnGlobals = true;
        }
    }
    void TearDown() override
    {
        // From here on an event would write through a null pointer, so nothing may render after
        // this line.
        s_Log = nullptr;
        Object::DestroySingleObject(m_Settings);
        // The loop gives up its builtin textures while the temporary pool they can come from still
        // exists; the pool's buffers and then the pool itself go afterwards.
        ReleaseBuiltinTextures(m_View.GetRenderLoop());
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        SetRenderTextureCameraHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
        m_Renderers.clear();
        if (m_OwnGlobals)
            ShaderLab::DestroyGlobalPropertySheet();
    }
    // Builds a shader from the given passes and keeps it in m_Shaders, so the returned reference
    // stays good until the fixture is destroyed. The two blend properties are declared because the
    // render code sets them on the material and ImmediateEnd reads them back.
    Shader& MakeShader(const std::string& passes)
    {
        m_Shaders.push_back(pipetest::ProduceHeld<Shader>());
        Shader& shader = *m_Shaders.back();
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and this method
        // has to return a shader. On failure the pass text is printed.
        EXPECT_TRUE(
            shader.ReplaceSource("Shader \"Test/Deferred\" { Properties { _SrcBlend (\"Src\", Float) = 1 "
                                 "_DstBlend (\"Dst\", Float) = 0 } SubShader { " +
                                 passes + " } }"))
            << passes;
        return shader;
    }
    Zelva::Material& MakeMaterial(Shader& shader)
    {
        m_Materials.push_back(pipetest::ProduceHeld<Zelva::Material>());
        m_Materials.back()->SetShader(&shader);
        return *m_Materials.back();
    }
    // A view rendering in HDR (whether a camera may, on its path and device, is the camera's
    // decision).
    void UseHDR() { m_View.hdr = true; }
    RenderLoop& Prepare()
    {
        // Prepares the view's loop from m_Results. Tests put their lights and the HDR flag in
        // place before calling it.
        RenderLoop& loop = m_View.GetRenderLoop();
        PrepareRenderLoop(loop, m_Results, &m_View.shadowCache, false);
        return loop;
    }
    // Draws the lights with the deferred shading shader's pass 0 ("light").
    void DrawLights(bool hdr)
    {
        // The shader must be in the settings before the material is requested below. "light" is
        // pass 0 and "resolve" pass 1, and the order of the two strings decides that.
        m_Settings->m_Deferred.m_Shader =
            &MakeShader(Pass("Always", "light") + " " + Pass("Always", "resolve"));
        Zelva::Material* material = GetDeferredShadingMaterial(m_Settings);
        // A failure here leaves DrawLights but not the test that called it; that test goes on and
        // fails on its empty log.
        ASSERT_NE(material, nullptr);
        m_Device.watched = material;

        RenderLoop& loop = Prepare();
        DeferredLightList list;
        BuildDeferredLightList(list, m_Results.visibleLights, loop, MinMaxAABB());
        // All targets are null: the recording device samples nothing, so the pass can run without
        // a G-buffer.
        RenderTexture* gbuffer[kGBufferTargetCount] = {};
        const LayerStencilBits bits = BuildLayerStencilBits(nullptr, 0);
        // The vector's y of 2 is the value the blend factor test later finds in
        // zelva_LightmapFade. The hdr argument is passed separately from m_View.hdr, so the light
        // pass can be tried both ways on one view.
        RenderDeferredLights(loop, list, nullptr, gbuffer, m_Surfaces.Color(), m_Surfaces.Depth(),
                             Vector4f(0.0f, 2.0f, 3.0f, 4.0f), bits, false, *material, hdr);
        // The list is built by BuildDeferredLightList and has to be freed by its counterpart once
        // the lights are drawn.
        FreeDeferredLightList(list);
    }
    // Static so that the event lambda, which has no captures, can reach the current test's log. It
    // is null outside SetUp to TearDown.
    static std::vector<std::string>* s_Log;
    DeferredTestDevice m_Device;
    pipetest::TargetSurfaces m_Surfaces{64, 32};
    // At the origin looking down +z, 64 x 32 pixels.
    pipetest::TestView m_View;
    CullResults m_Results;
    GraphicsCaps m_SavedCaps;
    RenderTextureCameraHooks m_SavedHooks;
    GraphicsSettings* m_Settings = nullptr;
    bool m_OwnGlobals = false;
    std::vector<pipetest::Held<Shader>> m_Shaders;
    std::vector<pipetest::Held<Zelva::Material>> m_Materials;
    std::vector<std::unique_ptr<BaseRenderer>> m_Renderers;
};
std::vector<std::string>* DeferredLightingTest::s_Log = nullptr;

TEST(DeferredLightShapeTest, ShapeMarkingAndPassesFollowThePlanesAndTheBakeType)
{
    // One row: the light's type, the planes it crosses and its bake type, then the expected shape.
    // `what` is printed with a failed check to name the row.
    struct Case
    {
        const char* what;
        int type;
        bool nearCrossed, farCrossed;
        int bakeType;
        bool asQuad, marking, inside;
        int passes;
        // Extra stencil bits for the first and second pass. 0x40 limits a pass to pixels without a
        // lightmap and 0 adds no limit, so a baked light with 0x40 then 0 draws those pixels first
        // and all pixels second.
        uint32_t mask0, mask1;
    };
    // In these rows marking is expected for just one light: the realtime point light that crosses
    // neither plane. Crossing the far plane, or being mixed or baked, turns it off. Crossing the
    // near plane alone sets `inside`, while crossing both gives a quad.
    const Case cases[] = {
        {"point crossing both planes: a quad", 2, true, true, 0, true, false, false, 1, 0, 0},
        {"point containing the camera: far side, unmarked", 2, true, false, 0, false, false, true, 1, 0, 0},
        {"point inside the view: marked volume", 2, false, false, 0, false, true, false, 1, 0, 0},
        {"spot crossing the far plane only", 0, false, true, 0, false, false, false, 1, 0, 0},
        {"mixed spot: no marking, no-lightmap pixels only", 0, false, false, 1, false, false, false, 1, 0x40,
         0},
        {"baked point: two passes", 2, false, false, 2, false, false, false, 2, 0x40, 0},
        {"directional: always a quad", 1, false, false, 0, true, false, false, 1, 0, 0},
        {"area (baked): two passes over its rectangle", 3, false, false, 2, false, false, false, 2, 0x40, 0},
    };
    for (const Case& c : cases)
    {
        VisibleLight light = MakeLight(c.type, 1.0f, c.bakeType);
        light.intersectsNear = c.nearCrossed;
        light.intersectsFar = c.farCrossed;
        const DeferredLightShape shape = ComputeDeferredLightShape(light);
        EXPECT_EQ(shape.asQuad, c.asQuad) << c.what;
        EXPECT_EQ(shape.marking, c.marking) << c.what;
        EXPECT_EQ(shape.insideVolume, c.inside) << c.what;
        EXPECT_EQ(shape.passCount, c.passes) << c.what;
        EXPECT_EQ(shape.stencilMasks[0], c.mask0) << c.what;
        EXPECT_EQ(shape.stencilMasks[1], c.mask1) << c.what;
    }

    // The pass's stencil test: deferred bit (and bit 6 for mixed lights) plus the layer bits;
    // with marking the scratch bit is read and cleared as the light draws.
    const GfxStencilState plain = DeferredLightStencilState(false, 1, 0x3);
    // 0xC3 is the deferred bit 0x80, bit 6 (0x40) for the mixed light and the layer bits 0x03 that
    // were passed in.
    EXPECT_EQ(plain.readMask, 0xC3);
    EXPECT_EQ(plain.writeMask, 0xFF);
    EXPECT_EQ(plain.stencilFuncFront, 3); // Equal
    EXPECT_EQ(plain.stencilPassOpFront, 0);
    // The reference always carries the deferred bit: 0x80 with the mask 0x40 gives 0xC0.
    EXPECT_EQ(DeferredLightStencilReference(false, 0x40), 0xC0);
    const GfxStencilState marked = DeferredLightStencilState(true, 0, 0);
    // 0x90 is the deferred bit 0x80 plus the scratch bit 0x10. The write mask holds the scratch
    // bit alone, so zeroing on pass and on depth failure clears the mark and leaves the other
    // stencil bits as they were.
    EXPECT_EQ(marked.readMask, 0x90);
    EXPECT_EQ(marked.writeMask, 0x10);
    EXPECT_EQ(marked.stencilPassOpBack, 1); // Zero
    EXPECT_EQ(marked.stencilZFailOpFront, 1);
    EXPECT_EQ(DeferredLightStencilReference(true, 0), 0x90);
}

TEST(DeferredLightShapeTest, LightMatricesOfPointDirectionalAndSpotLights)
{
    VisibleLight point = MakeLight(2, 1.0f);
    Matrix4x4f m;
    ASSERT_TRUE(ComputeDeferredLightMatrix(point, m));
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(0.0f, 0.0f, 5.0f)), Vector3f(0.0f, 0.0f, 0.0f));
    // Directional without a light object: cookie size 10, the light's origin maps to (0.5, 0.5).
    VisibleLight directional = MakeLight(1, 1.0f);
    ASSERT_TRUE(ComputeDeferredLightMatrix(directional, m));
    // x is 10 / 10 + 0.5 = 1.5, y is 0 / 10 + 0.5 = 0.5, and z is the distance from the light's
    // own z, 5 - 5 = 0.
    const Vector3f d = m.MultiplyPoint3(Vector3f(10.0f, 0.0f, 5.0f));
    EXPECT_FLOAT_EQ(d.x, 1.5f);
    EXPECT_FLOAT_EQ(d.y, 0.5f);
    EXPECT_FLOAT_EQ(d.z, 0.0f);
    // Spot: a point on the axis projects to the cookie centre.
    VisibleLight spot = MakeLight(0, 1.0f);
    spot.spotAngle = 90.0f;
    ASSERT_TRUE(ComputeDeferredLightMatrix(spot, m));
    // The point lies one unit in front of the light at z = 5. The matrix is a projection, so x and
    // y mean something only after the division by w.
    Vector4f p = m.MultiplyVector4(Vector4f(0.0f, 0.0f, 6.0f, 1.0f));
    EXPECT_NEAR(p.x / p.w, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y / p.w, 0.5f, 1e-5f);
    EXPECT_FALSE(ComputeDeferredLightMatrix(MakeLight(3, 1.0f), m)); // area: left as it was
}

TEST_F(DeferredLightingTest, APointLightCrossingBothPlanesIsAQuadAndOneContainingTheCameraDrawsItsFarSide)
{
    VisibleLight both = MakeLight(2, 0.5f);
    both.intersectsNear = both.intersectsFar = true;
    // Red 0.5 and 0.25 label the two lights in the log, which also makes the exact comparison with
    // binds[1] below match one light only.
    VisibleLight nearOnly = MakeLight(2, 0.25f);
    nearOnly.intersectsNear = true;
    m_Results.visibleLights.lights = {both, nearOnly};
    DrawLights(false);

    const std::vector<std::string> binds = m_Device.Matching("bind ");
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(m_Device.Passes("bind "),
              (std::vector<std::string>{"bind light quad 1 light 0.5 -> quad blend 2/0",
                                        "bind light quad 0 light 0.25"}));
    // The quad light draws a quad with back-face culling and LessEqual; the light containing
    // the camera culls front faces, compares Greater and marks nothing (no default pass bound,
    // no scratch-bit write).
    std::vector<std::string> after;
    // Collects what was logged after the second light's bind, so that states set for the first
    // light cannot satisfy the checks.
    bool second = false;
    for (const std::string& line : m_Device.log)
    {
        if (line == binds[1])
            second = true;
        else if (second)
            after.push_back(line);
    }
    // The pass's own states come with the bind; the light's stencil, raster and depth follow.
    const auto stencil = std::find(after.begin(), after.end(), "stencil read 128 write 255 ref 128");
    ASSERT_LT(std::distance(stencil, after.end()), std::ptrdiff_t(after.size()) + 1);
    // Three entries from the stencil line on guarantee that the two iterators below stay inside
    // the vector. It also fails when the line was not found, as the distance is then 0.
    ASSERT_GE(std::distance(stencil, after.end()), 3);
    EXPECT_EQ(*(stencil + 1), "cull 1");
    EXPECT_EQ(*(stencil + 2), "ztest 5");
    // 16 is the scratch bit 0x10. A write mask of just that bit would mean a volume was being
    // marked.
    for (const std::string& line : m_Device.Matching("stencil "))
        EXPECT_EQ(line.find("write 16"), std::string::npos) << line;
    EXPECT_EQ(m_Device.Matching("quad").size(), 1u);
    // Events 6 and 7 frame the lights.
    const std::vector<std::string> events = m_Device.Matching("event ");
    EXPECT_EQ(events, (std::vector<std::string>{"event 6", "event 7"}));
}

TEST_F(DeferredLightingTest, BlendFactorsMainLightLastAndBakedLightsTwice)
{
    VisibleLight main = MakeLight(1, 0.75f);
    VisibleLight baked = MakeLight(2, 0.5f, 2);
    VisibleLight realtime = MakeLight(2, 0.25f);
    // Listed with the main light first, so the expected order below cannot come from simply
    // keeping the input order.
    m_Results.visibleLights.lights = {main, baked, realtime};
    m_Results.visibleLights.hasMainLight = true;
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        // Both rounds share one device, so the LDR lines must go before the HDR round is compared.
        m_Device.log.clear();
        DrawLights(hdr);
        // The factors differ between LDR and HDR. Only the main light draws a quad, so it alone
        // shows them; the point lights are drawn as volumes and log no factors.
        const std::string blend = hdr ? "blend 1/1" : "blend 2/0";
        // The prefix "bind light" leaves out the default pass bound for marking. That is why there
        // are four binds here but five stencil references below: the realtime light sets one state
        // to mark and another to draw.
        const std::vector<std::string> binds = m_Device.Passes("bind light");
        // The baked light twice (no-lightmap pixels first, then all, with the fade values), the
        // realtime light, the main directional light last.
        EXPECT_EQ(binds,
                  (std::vector<std::string>{"bind light quad 0 light 0.5", "bind light quad 0 light 0.5",
                                            "bind light quad 0 light 0.25",
                                            "bind light quad 1 light 0.75 -> quad " + blend}));
        std::vector<std::string> refs;
        // Keeps the part from "ref" on, so the masks do not matter here. The values are printed in
        // decimal: 192 is 0xC0, 128 is 0x80 and 144 is 0x90.
        for (const std::string& line : m_Device.Matching("stencil read"))
            refs.push_back(line.substr(line.find("ref")));
        // Baked: 0xC0 then 0x80; the realtime light marks its volume (base 0xC0) and reads the
        // scratch bit (0x90); the main light 0x80.
        EXPECT_EQ(refs, (std::vector<std::string>{"ref 192", "ref 128", "ref 192", "ref 144", "ref 128"}));
    }
    // The last pass of a baked light carries the fade values; the light pass leaves F's y.
    const Vector4f fade = BuiltinVector("zelva_LightmapFade");
    EXPECT_EQ(fade.y, 2.0f);
}

TEST_F(DeferredLightingTest, ReflectionsWithoutProbesDrawOneReplacingQuadAndWithoutAMaterialLog)
{
    // Captured lines are shared between tests, so old ones are dropped before looking for the
    // message.
    logcapture::Lines().clear();
    RenderLoop& loop = Prepare();
    RenderTexture* reflections = nullptr;
    // Without a shader in the settings there is no material: the call logs the failure, draws no
    // quad and leaves the output pointer null.
    RenderDeferredReflections(loop, nullptr, reflections);
    EXPECT_EQ(reflections, nullptr);
    EXPECT_TRUE(logcapture::Has("Failed to create deferred reflections materials"));
    EXPECT_TRUE(m_Device.Matching("quad").empty());

    m_Settings->m_DeferredReflections.m_Shader =
        &MakeShader(Pass("Always", "probe") + " " + Pass("Always", "compose"));
    m_Device.watched = GetDeferredReflectionsMaterial(m_Settings);
    ASSERT_NE(m_Device.watched, nullptr);
    // Drops what the first, failed call logged, so the counts and events below belong to the
    // second call.
    m_Device.log.clear();
    RenderDeferredReflections(loop, nullptr, reflections);
    ASSERT_NE(reflections, nullptr);
    EXPECT_EQ(reflections->GetName(), std::string("Deferred Reflections"));
    // Slot 14 is where the loop publishes the reflections texture, and it has to be the same
    // texture as the output argument.
    EXPECT_EQ(GetBuiltinTexture(loop, 14), reflections);
    EXPECT_EQ(m_Device.Matching("quad").size(), 1u);
    EXPECT_EQ(m_Device.Passes("bind "), (std::vector<std::string>{"bind probe quad 1 -> quad blend 1/0"}));
    EXPECT_EQ(m_Device.Matching("event "), (std::vector<std::string>{"event 21", "event 22"}));
    EXPECT_EQ(m_Device.Matching("clear ").front(), "clear 1 colour 0,0,0,0");
    // With no probe the default reflection has no box to end at, so its upper bound is positive
    // infinity and not a large number.
    const Vector4f boxMax = BuiltinVector("zelva_SpecCube0_BoxMax");
    EXPECT_TRUE(std::isinf(boxMax.x) && boxMax.x > 0.0f);
    EXPECT_EQ(BuiltinVector("zelva_SpecCube1_ProbePosition"), Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(DeferredLightingTest, ProbesSortByImportanceThenLargerBoxFirstAndBlendDistanceZeroIsAMinimum)
{
    classtest::EnsureClasses<ReflectionProbe>();
    auto a = pipetest::ProduceHeld<ReflectionProbe>();
    auto b = pipetest::ProduceHeld<ReflectionProbe>();
    auto c = pipetest::ProduceHeld<ReflectionProbe>();
    // The values separate the two sort keys. a and b share importance 1, so their box sizes decide
    // between them. c has the smallest box but the lowest importance, so it comes first only if
    // importance is compared before size.
    a->SetImportance(1);
    a->SetBoxSize(Vector3f(2.0f, 2.0f, 2.0f));
    b->SetImportance(1);
    b->SetBoxSize(Vector3f(8.0f, 8.0f, 8.0f));
    c->SetImportance(0);
    c->SetBoxSize(Vector3f(1.0f, 1.0f, 1.0f));
    ReflectionProbe* probes[] = {a.get(), nullptr, b.get(), c.get()};
    SortDeferredReflectionProbes(probes, 4);
    // Importance 0 first; among importance 1 the larger box, then the smaller, then the null
    // probe (importance 1, no extent).
    EXPECT_EQ(probes[0], c.get());
    EXPECT_EQ(probes[1], b.get());
    EXPECT_EQ(probes[2], a.get());
    EXPECT_EQ(probes[3], nullptr);

    // Zero and negative distances are both raised to 0.001, while 0.5 is above the minimum and
    // passes through unchanged.
    EXPECT_FLOAT_EQ(DeferredReflectionBlendDistance(0.0f), 0.001f);
    EXPECT_FLOAT_EQ(DeferredReflectionBlendDistance(-1.0f), 0.001f);
    EXPECT_FLOAT_EQ(DeferredReflectionBlendDistance(0.5f), 0.5f);

    // Through the pass: a probe with blend distance 0 in the manager reaches the shader as 0.001.
    const bool ownManager = GetReflectionProbes() == nullptr;
    if (ownManager)
        CreateReflectionProbes();
    a->SetBlendDistance(0.0f);
    GetReflectionProbes()->AddProbe(*a);
    m_Settings->m_DeferredReflections.m_Shader =
        &MakeShader(Pass("Always", "probe") + " " + Pass("Always", "compose"));
    m_Device.watched = GetDeferredReflectionsMaterial(m_Settings);
    ASSERT_NE(m_Device.watched, nullptr);
    RenderLoop& loop = Prepare();
    RenderTexture* reflections = nullptr;
    RenderDeferredReflections(loop, nullptr, reflections);
    // The probe is taken out of the manager before its holder goes out of scope at the end of the
    // test, so the manager is not left with a destroyed probe.
    GetReflectionProbes()->RemoveProbe(*a);
    if (ownManager)
        DestroyReflectionProbes();
    // The w component carries the blend distance, so the 0 set above must show up as the minimum.
    EXPECT_FLOAT_EQ(BuiltinVector("zelva_SpecCube1_ProbePosition").w, 0.001f);
    // The default reflection replaces; the probe (containing the camera: no quad) blends by alpha.
    EXPECT_EQ(m_Device.Passes("bind "),
              (std::vector<std::string>{"bind probe quad 1 -> quad blend 1/0", "bind probe quad 0"}));
    // The probe drew no quad, so the log has no factors for it. The material still holds those set
    // for the last probe drawn, which are read here directly.
    EXPECT_EQ(m_Device.watched->GetFloat(ShaderLab::FastPropertyName("_SrcBlend")), 5.0f);
    EXPECT_EQ(m_Device.watched->GetFloat(ShaderLab::FastPropertyName("_DstBlend")), 10.0f);
}

TEST_F(DeferredLightingTest, InHDRTheCameraTargetIsTheLightingTargetAndTheResolveIsSkipped)
{
    UseHDR();
    m_Settings->m_Deferred.m_Shader = &MakeShader(Pass("Always", "light") + " " + Pass("Always", "resolve"));
    RenderLoop& loop = Prepare();
    RenderObjectDataContainer forwardObjects;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    // Starts as false so that the check for true below proves the call wrote it.
    bool copied = false;
    ASSERT_NE(GetDeferredShadingMaterial(m_Settings), nullptr);
    // The renderer is changed for this one call and set back straight after, so the checks and
    // TearDown run with the null renderer again. The material was already obtained above, under
    // the null renderer.
    m_Device.SetRenderer(kGfxRendererD3D11);
    RenderDeferredShading(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                          m_Results.visibleLights, copied);
    m_Device.SetRenderer(kGfxRendererNull);
    // Targets 0-2 from the pool, target 3 the view's own (it has no texture).
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(GetBuiltinTexture(loop, kBuiltinRenderTextureGBuffer0 + i), nullptr) << i;
    EXPECT_EQ(GetBuiltinTexture(loop, kBuiltinRenderTextureGBuffer0 + 3), nullptr);
    // Direct3D 11 copies the depth after the geometry pass; the copy is the depth result.
    EXPECT_TRUE(copied);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->GetName(), std::string("Deferred Depth"));
    EXPECT_EQ(GetBuiltinTexture(loop, kBuiltinRenderTextureDeferredDepth), depth);
    // Events 8 and 9 back to back: no resolve pass between them (no reflection events without
    // a reflections shader).
    std::vector<std::string> tail;
    // Keeps events and resolve binds in one list, so a resolve pass anywhere in the frame would
    // show up between the events and break the comparison.
    for (const std::string& line : m_Device.log)
        if (line.rfind("event ", 0) == 0 || line.rfind("bind resolve", 0) == 0)
            tail.push_back(line);
    EXPECT_EQ(tail,
              (std::vector<std::string>{"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"}));
}

TEST_F(DeferredLightingTest, LegacyLoopWithoutLightsInHDRClearsItsFakeLightBufferToBlack)
{
    UseHDR();
    // "ldr" is pass 0 and "hdr" is pass 1 of the legacy lighting shader, set by their order here.
    m_Settings->m_LegacyDeferred.m_Shader = &MakeShader(Pass("Always", "ldr") + " " + Pass("Always", "hdr"));
    RenderLoop& loop = Prepare();
    RenderObjectDataContainer forwardObjects;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool copied = true;
    RenderDeferredLighting(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                           m_Results.visibleLights, copied);
    RenderTexture* buffer = GetBuiltinTexture(loop, kBuiltinRenderTextureLightBuffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetName(), std::string("Fake Light Buffer"));
    const std::vector<std::string> clears = m_Device.Matching("clear 1 ");
    // Both checks are needed: a black clear may also come from another target, so the absence of a
    // white one is what rules out the LDR clear colour.
    EXPECT_NE(std::find(clears.begin(), clears.end(), "clear 1 colour 0,0,0,0"), clears.end());
    EXPECT_EQ(std::find(clears.begin(), clears.end(), "clear 1 colour 1,1,1,1"), clears.end());
}

TEST_F(DeferredLightingTest, LegacyLoopWithoutLightsMakesAWhiteFakeLightBuffer)
{
    m_Settings->m_LegacyDeferred.m_Shader = &MakeShader(Pass("Always", "ldr") + " " + Pass("Always", "hdr"));
    Shader& prepass = MakeShader(Pass("PrePassBase", "base") + " " + Pass("PrePassFinal", "final"));
    (void)prepass;
    RenderLoop& loop = Prepare();
    RenderObjectDataContainer forwardObjects;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool copied = true;
    RenderDeferredLighting(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                           m_Results.visibleLights, copied);
    RenderTexture* buffer = GetBuiltinTexture(loop, kBuiltinRenderTextureLightBuffer);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetName(), std::string("Fake Light Buffer"));
    // The fake buffer is 16 x 16, not the 64 x 32 of the view: it holds one colour, so its size
    // need not follow the screen.
    EXPECT_EQ(buffer->GetWidth(), 16);
    EXPECT_EQ(buffer->GetHeight(), 16);
    RenderTexture* normals = GetBuiltinTexture(loop, kBuiltinRenderTextureNormalsSpec);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetName(), std::string("Deferred NormalsSpec"));
    // In this loop the depth result is the normals texture itself, not a separate copy, so both
    // pointers refer to one texture.
    EXPECT_EQ(depth, normals);
    EXPECT_TRUE(forwardObjects.empty());
    // Cleared to white in LDR, after the lighting events begin and before they end.
    const std::vector<std::string> clears = m_Device.Matching("clear 1 ");
    EXPECT_NE(std::find(clears.begin(), clears.end(), "clear 1 colour 1,1,1,1"), clears.end());
    const std::vector<std::string> events = m_Device.Matching("event ");
    EXPECT_EQ(events,
              (std::vector<std::string>{"event 4", "event 5", "event 6", "event 7", "event 8", "event 9"}));
    // The switch is global state that outlives the loop, so it has to be on when the loop returns.
    EXPECT_TRUE(ShaderLab::GetPassStencilSwitch());
}
} // namespace

namespace
{
TEST_F(DeferredLightingTest, ReflectionsAreComposedIntoTheLightingTargetBeforeTheLights)
{
    m_Settings->m_Deferred.m_Shader = &MakeShader(Pass("Always", "light") + " " + Pass("Always", "resolve"));
    m_Settings->m_DeferredReflections.m_Shader =
        &MakeShader(Pass("Always", "probe") + " " + Pass("Always", "compose"));
    // The watched material is set before the render, so every quad in this test reports the
    // reflections material's factors.
    m_Device.watched = GetDeferredReflectionsMaterial(m_Settings);
    ASSERT_NE(m_Device.watched, nullptr);
    RenderLoop& loop = Prepare();
    RenderObjectDataContainer forwardObjects;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool copied = false;
    RenderDeferredShading(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                          m_Results.visibleLights, copied);
    // The default reflection into the reflections buffer, then pass 1 over the lighting target
    // as a quad with _LightAsQuad 1, multiplying in LDR; all before the lighting events. (The
    // blend shown is the reflections material's, also at the resolve blit.)
    std::vector<std::string> seen;
    // All passes are gathered first and all events after them. The comparison therefore checks the
    // order within each group, but says nothing about a pass relative to an event; the second list
    // below does that.
    for (const std::string& line : m_Device.Passes("bind "))
        seen.push_back(line);
    for (const std::string& line : m_Device.Matching("event "))
        seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "bind probe quad 1 -> quad blend 1/0", "bind compose quad 1 -> quad blend 2/0",
                        "bind resolve quad 1 -> quad blend 2/0", "event 4", "event 5", "event 21", "event 22",
                        "event 6", "event 7", "event 8", "event 9"}));
    std::vector<std::string> order;
    for (const std::string& line : m_Device.log)
        if (line.rfind("bind compose", 0) == 0 || line == "event 6")
            order.push_back(line.substr(0, 12));
    EXPECT_EQ(order, (std::vector<std::string>{"bind compose", "event 6"}));
    // The reflections texture is still published in its slot after the whole loop has finished,
    // not just during the reflections pass.
    EXPECT_EQ(GetBuiltinTexture(loop, 14)->GetName(), std::string("Deferred Reflections"));
}
} // namespace
