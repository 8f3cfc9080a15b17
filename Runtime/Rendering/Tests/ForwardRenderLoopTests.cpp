// The forward loop: which passes an object gets, the additive light passes with their
// scissor, the shadow-map preparation from the receivers' bounds, the render-queue hooks of
// the queue range, and the job-parallel pass sort against a plain sort.

#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/JobParallelSort.h"
#include "Runtime/Rendering/RenderLoops/VertexLitRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/DeferredShadingRenderLoop.h"
#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Objects/GameManagers/BuildSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLabPassApply.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Jobs/JobQueue.h"
#include "Runtime/Meshes/BaseRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include "Runtime/Rendering/Tests/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// A pass of a light mode whose programs are named after `name`, so a draw tells which pass
// was bound.
std::string ForwardTestPass(const char* lightMode, const char* name, const char* extraTags = "")
{
    // `extraTags` lands inside the Tags block after the light mode, so it has to be written as tag
    // text, quotes included. The fragment program gets the bare name and the vertex program the
    // name after a "v". BoundFragment returns the former, which is why object "a" drawn with the
    // "base" pass is logged as "draw a base".
    return std::string("Pass { Tags { \"LightMode\" = \"") + lightMode + "\" " + extraTags +
           " } Program \"vp\" { SubProgram \"null \" { \"v" + name +
           "\" } } Program \"fp\" { SubProgram \"null \" { \"" + name + "\" } } }";
}

void EnsureForwardTestClasses()
{
    pipetest::EnsureShaderAndMaterialClasses();
}

template <class T> using ForwardHeld = pipetest::Held<T>;

template <class T> ForwardHeld<T> ForwardProduce()
{
    return pipetest::ProduceHeld<T>();
}

// Records scissor changes and which fragment program each draw had bound.
class ForwardTestDevice : public shaderlabtest::ShaderLabRecordingDevice
{
public:
    explicit ForwardTestDevice(std::vector<std::string>& log)
        : shaderlabtest::ShaderLabRecordingDevice(kGfxRendererNull), m_Log(log)
    {
    }
    // Every call is logged, also one that sets the rectangle already in force, so the expected
    // logs pin down redundant changes as well. DisableScissor works the same way: a second call in
    // a row shows up as a second "scissor off".
    void SetScissorRect(const RectInt& rect) override
    {
        m_Scissor = rect;
        m_ScissorOn = true;
        m_Log.push_back("scissor " + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
                        std::to_string(rect.width) + "," + std::to_string(rect.height));
    }
    void DisableScissor() override
    {
        m_ScissorOn = false;
        m_Log.push_back("scissor off");
    }
    bool IsScissorEnabled() const override { return m_ScissorOn; }
    // The recording device handles the clear first. The flags then go into the same log as the
    // draws and events, so a test can check where a clear falls between them and which buffers it
    // names.
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil) override
    {
        shaderlabtest::ShaderLabRecordingDevice::Clear(clearFlags, color, depth, stencil);
        m_Log.push_back("clear " + std::to_string(clearFlags));
    }
    // Switching the scissor off leaves the rectangle as it was, so code that saves and restores
    // the state reads back the last rectangle even while the flag is off.
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    // The state before the pass, set without logging.
    void PresetScissor(bool on, const RectInt& rect)
    {
        m_ScissorOn = on;
        m_Scissor = rect;
    }
    // The last element of `boundPrograms` is the set bound most recently, and "none" stands for a
    // device on which nothing was bound yet. The answer holds for the moment of the call, so a
    // caller has to ask during the draw or before the next bind.
    std::string BoundFragment() const
    {
        return boundPrograms.empty() ? std::string("none") : boundPrograms.back()[kShaderFragment];
    }

private:
    std::vector<std::string>& m_Log;
    bool m_ScissorOn = false;
    RectInt m_Scissor = RectInt(0, 0, 1, 1);
    RectInt m_Viewport = RectInt(0, 0, 1, 1);
};

// Logs "draw <name> <fragment program>" for each draw and keeps the ambient constants the
// draw had bound; never batches.
class ForwardTestRenderer : public BaseRenderer
{
public:
    ForwardTestRenderer(std::vector<std::string>& log, ForwardTestDevice& device, const char* name)
        : BaseRenderer(kRendererMesh), m_Log(log), m_Device(device), m_Name(name)
    {
    }
    // Nothing is rasterised: the draw is turned into a log line and a copy of the ambient
    // constants. Both are read from the device at this moment, because the next object's set-up
    // may bind other programs and overwrite the built-in parameters.
    void Render(int, const ChannelAssigns&) override
    {
        m_Log.push_back("draw " + m_Name + " " + m_Device.BoundFragment());
        SHConstants bound;
        // The seven ambient vectors are read as a run of parameter indices starting at
        // kShaderVecSHAr, and `values` is filled in the same order. This depends on the seven
        // parameters being neighbours in the enumeration and on SHConstants listing them alike.
        for (int i = 0; i < 7; ++i)
            bound.values[i] = m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecSHAr + i);
        drawnSH.push_back(bound);
    }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>::FromInstanceID(material); }
    void UpdateTransformInfo() override {}
    void SetReceiveShadows(bool receive) { m_ReceiveShadows = receive; }

    // The instance id of the one material, filled in by AddObject after construction. GetMaterial
    // resolves it anew at each call, so the renderer keeps no pointer to the material.
    int32_t material = 0;
    // Grows by one element per draw and is not reset by a new frame. A test that renders several
    // frames with one object clears it before each, or ExpectDrawnWithTheFinalAmbient finds more
    // than the one draw it demands.
    std::vector<SHConstants> drawnSH;

private:
    std::vector<std::string>& m_Log;
    ForwardTestDevice& m_Device;
    std::string m_Name;
};

// Logs its invocations into the shared log.
class ForwardTestHook : public RenderQueueHook
{
public:
    ForwardTestHook(std::vector<std::string>& log, const char* name) : m_Log(log), m_Name(name) {}
    void RenderRenderable(const CullResults&, ShaderLab::ShaderPassContext&) override
    {
        m_Log.push_back("hook " + m_Name);
    }

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// A white light of range 10 that counts as lighting the view. The tests pass a `renderMode` of 1
// where a light has to become a per-pixel light, and 0 otherwise. The screen rectangle and the
// shadow flags are left at their defaults, so the scissor and shadow tests set them on the
// returned value.
VisibleLight ForwardTestLight(int type, const Vector3f& position, int renderMode)
{
    VisibleLight light;
    light.type = type;
    light.position = position;
    light.range = 10.0f;
    light.renderMode = renderMode;
    light.color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    light.luminance = 1.0f;
    light.lightsView = true;
    return light;
}

// What the shadow-map preparation was asked for.
struct PrepareCall
{
    // Points at the light handed to the preparation, not at a copy, so a test can compare it with
    // the address of an element in the visible light list.
    const VisibleLight* light;
    MinMaxAABB bounds;
};
// The shadow-map hooks are plain functions with no fixture passed to them, so what they record has
// to live at file scope. SetUp empties both records, otherwise the calls of one test would count
// in the next.
std::vector<PrepareCall> s_PrepareCalls;
int s_ReleasedShadowMaps = 0;

// Answers with a new ShadowMapRenderData that carries the light and the bounds but no texture. The
// memory belongs to the caller until it goes through RecordReleaseShadowMap, which deletes it, so
// the two functions have to be installed as a pair.
ShadowMapRenderData* RecordPrepareShadowMap(CullResults&, CameraView*, const VisibleLight& light,
                                            const MinMaxAABB& bounds)
{
    s_PrepareCalls.push_back({&light, bounds});
    auto* data = new ShadowMapRenderData();
    data->visibleLight = &light;
    data->receiverBounds = bounds;
    return data;
}

void RecordReleaseShadowMap(ShadowMapRenderData* data)
{
    ++s_ReleasedShadowMaps;
    delete data;
}

class ForwardRenderLoopTest : public ::testing::Test
{
protected:
    // The shadow-map hooks are global state shared with the other tests of the program. They are
    // saved before a test can replace them, and TearDown puts them back even when an assertion
    // ended the test early.
    void SetUp() override
    {
        EnsureForwardTestClasses();
        s_PrepareCalls.clear();
        s_ReleasedShadowMaps = 0;
        m_PreviousHooks = GetShadowMapHooks();
    }
    void TearDown() override
    {
        SetShadowMapHooks(m_PreviousHooks);
        // Only tests that called UseRenderSettings own such an object; for the others the pointer
        // is still null. The object was produced by hand and no manager holds it, so it has to be
        // destroyed here.
        if (m_RenderSettings != nullptr)
            Object::DestroySingleObject(m_RenderSettings);
        m_Renderers.clear();
    }
    // Render settings of their defaults, which the render's record is filled from until the
    // test ends (they are not installed as the scene's manager: the loops read the record).
    RenderSettings& UseRenderSettings()
    {
        // The class registry outlives a single test, so the class is registered only when no
        // earlier test has done it. The settings object is new for each call, and Reset gives it
        // the default values before it is returned for changes.
        if (Object::ClassIDToRTTI(RenderSettings::GetClassIDStatic()) == nullptr)
            RenderSettings::RegisterClass();
        m_RenderSettings = static_cast<RenderSettings*>(Object::AllocateAndAssignInstanceID(
            RenderSettings::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        m_RenderSettings->Reset();
        return *m_RenderSettings;
    }
    // The drawn ambient constants are those of the render settings' final probe, and not zero.
    void ExpectDrawnWithTheFinalAmbient(const ForwardTestRenderer& object)
    {
        // Demands exactly one draw since `drawnSH` was last cleared. A failure here leaves just
        // this helper, and the calling test goes on. The expected constants come from the probe by
        // the same ComputeSHConstants, so the components below can be compared exactly and without
        // a tolerance.
        ASSERT_EQ(object.drawnSH.size(), 1u);
        const SHConstants expected = ComputeSHConstants(m_RenderSettings->GetFinalAmbientProbe().sh);
        // The constant terms of the three colour channels (SHC's w is always 1).
        float size = 0.0f;
        for (int i = 0; i < 7; ++i)
        {
            SCOPED_TRACE(i);
            const Vector4f& drawn = object.drawnSH[0].values[i];
            EXPECT_EQ(drawn.x, expected.values[i].x);
            EXPECT_EQ(drawn.y, expected.values[i].y);
            EXPECT_EQ(drawn.z, expected.values[i].z);
            EXPECT_EQ(drawn.w, expected.values[i].w);
            // Two sets of zeros would compare equal as well, so the constant terms are added up
            // and the sum has to be above zero. Indices 0 to 2 are the vectors whose w holds such
            // a term.
            if (i < 3)
                size += std::fabs(drawn.w);
        }
        EXPECT_GT(size, 0.0f) << "the object is drawn without ambient";
    }

    // Wraps the passes in a single sub-shader with the given "Queue" tag. The fixture keeps the
    // shader in m_Shaders, so the returned reference serves for the rest of the test. Source that
    // does not parse fails the test here, with the pass text in the message, and not later as a
    // missing draw.
    Shader& MakeShader(const std::string& passes, const char* queue = "Geometry")
    {
        m_Shaders.push_back(ForwardProduce<Shader>());
        Shader& shader = *m_Shaders.back();
        EXPECT_TRUE(shader.ReplaceSource("Shader \"Test/Forward\" { SubShader { Tags { \"Queue\" = \"" +
                                         std::string(queue) + "\" } " + passes + " } }"))
            << passes;
        return shader;
    }
    // With a `customQueue` of -1 the shader's own "Queue" tag decides, and "Geometry" puts the
    // object into the opaque list. The tests that need an object in a certain place pass the
    // number, such as 2451 or 3000.
    Zelva::Material& MakeMaterial(Shader& shader, int customQueue = -1)
    {
        m_Materials.push_back(ForwardProduce<Zelva::Material>());
        Zelva::Material& material = *m_Materials.back();
        material.SetShader(&shader);
        material.SetCustomRenderQueue(customQueue);
        return material;
    }
    // A visible renderer of the material with its bounds centred at `centre`.
    ForwardTestRenderer& AddObject(const char* name, Zelva::Material& material, const Vector3f& centre,
                                   float halfSize = 0.5f)
    {
        // The unique_ptr keeps the renderer at one address while m_Renderers grows. That matters
        // twice: the record below stores the raw pointer, and tests hold on to the returned
        // reference while they add further objects.
        m_Renderers.push_back(std::make_unique<ForwardTestRenderer>(m_Log, m_Device, name));
        ForwardTestRenderer& renderer = *m_Renderers.back();
        renderer.material = material.GetInstanceID();
        VisibleRendererRecord record;
        record.renderer = &renderer;
        // AABB takes the centre and the half extents. With the default `halfSize` of 0.5 a centre
        // at z 5 gives a unit cube from 4.5 to 5.5.
        record.transformInfo.worldAABB = AABB(centre, Vector3f(halfSize, halfSize, halfSize));
        record.transformInfo.worldMatrix.SetIdentity();
        m_Results.visibleRecords.push_back(record);
        return renderer;
    }
    // Gives every record the lights' indices as its light list.
    void LightEveryRecord(const std::vector<int>& lightIndices)
    {
        // Record r owns the pairs from `lightOffsets[r]` up to `lightOffsets[r + 1]`, so there is
        // one offset more than there are records. Two records lit by {0, 1} give the offsets 0, 2,
        // 4 and four pairs; an empty index list gives zeros throughout. The lists cover the
        // records present now, so the call has to come after the last AddObject.
        m_Results.lightPairs.clear();
        m_Results.lightOffsets.clear();
        for (size_t r = 0; r < m_Results.visibleRecords.size(); ++r)
        {
            m_Results.lightOffsets.push_back(static_cast<int>(m_Results.lightPairs.size()));
            // The importance starts again at 100 for each record and falls by one per light, so
            // the order in which a test names the lights is also their order of importance.
            float importance = 100.0f;
            for (int index : lightIndices)
                m_Results.lightPairs.push_back({index, importance--});
        }
        m_Results.lightOffsets.push_back(static_cast<int>(m_Results.lightPairs.size()));
    }
    // Turns the records and lights collected so far into the loop's object lists, so it comes
    // after AddObject and LightEveryRecord and has to be called again after either changes. The
    // settings are copied into the record here too: a setting changed later reaches a render
    // through the next Prepare. A command-buffer callback put into the record beforehand survives
    // the call; the event tests rely on it.
    RenderLoop& Prepare(int queueStart = 0, int queueEnd = kOpaqueQueueEnd)
    {
        RenderLoop& loop = m_View.GetRenderLoop();
        PrepareRenderLoop(loop, m_Results, &m_View.shadowCache, false);
        // The render's record, as the camera builds it, from the test's settings.
        FillRecordSettings(loop.record, m_RenderSettings, nullptr, m_LightmapSettings, m_GraphicsSettings);
        // The viewport a camera's set-up would give the 64 x 32 view (the test view sets none).
        m_Device.SetViewport(RectInt(0, 0, 64, 32));
        // The range is set after the lists are built and does not filter them here. Some tests
        // therefore move it and run a second pass on the same prepared loop.
        loop.queueStart = queueStart;
        loop.queueEnd = queueEnd;
        return loop;
    }
    // The log without the scissor changes.
    std::vector<std::string> DrawsAndHooks() const
    {
        std::vector<std::string> lines;
        // `rfind(text, 0)` can match at position 0 alone, so it tests whether the line starts with
        // the text. Clears and command-buffer events stay in the result if a test logs any; Draws
        // drops those too.
        for (const std::string& line : m_Log)
            if (line.rfind("scissor", 0) != 0)
                lines.push_back(line);
        return lines;
    }
    std::vector<std::string> Draws() const
    {
        std::vector<std::string> draws;
        for (const std::string& line : m_Log)
            if (line.rfind("draw ", 0) == 0)
                draws.push_back(line);
        return draws;
    }

    // The device and the renderers keep references to this log, so it is declared before them:
    // members are built in this order and destroyed in reverse, and the log is there for as long
    // as they are.
    std::vector<std::string> m_Log;
    ForwardTestDevice m_Device{m_Log};
    pipetest::TargetSurfaces m_Surfaces{64, 32};
    // At the origin looking down +z, 64 x 32 pixels.
    pipetest::TestView m_View;
    CullResults m_Results;
    std::vector<ForwardHeld<Shader>> m_Shaders;
    std::vector<ForwardHeld<Zelva::Material>> m_Materials;
    std::vector<std::unique_ptr<ForwardTestRenderer>> m_Renderers;
    ShadowMapHooks m_PreviousHooks;
    // Stays null unless a test calls UseRenderSettings. Prepare passes it on as it is, so a test
    // without settings renders with the record's defaults and thus without ambient.
    RenderSettings* m_RenderSettings = nullptr;
    // The light-map and graphics settings the record is filled with (the light-map and
    // deferred tests set theirs); no quality settings.
    const LightmapSettings* m_LightmapSettings = nullptr;
    const GraphicsSettings* m_GraphicsSettings = nullptr;
};

// The shader has both passes in either case; what changes is whether a per-pixel light reaches the
// object. Light modes 4 and 5 are what the entries of the "ForwardBase" and "ForwardAdd" passes
// report. The test looks at the prepared entries first and then at the draws, so a wrong draw can
// be traced to preparation or to rendering.
TEST_F(ForwardRenderLoopTest, AdditivePassesAreDrawnOnlyWithPerPixelLights)
{
    Shader& shader =
        MakeShader(ForwardTestPass("ForwardBase", "base") + " " + ForwardTestPass("ForwardAdd", "add"));
    Zelva::Material& material = MakeMaterial(shader);
    struct Case
    {
        const char* what;
        bool pixelLight;
        std::vector<uint32_t> expectedTypes;
        bool multiPass;
        std::vector<std::string> expectedDraws;
    };
    const Case cases[] = {
        {"no per-pixel light: the base pass alone, not multi-pass", false, {4}, false, {"draw a base"}},
        {"a forced per-pixel point light adds the additive pass",
         true,
         {4, 5},
         true,
         {"draw a base", "draw a add"}},
    };
    for (const Case& c : cases)
    {
        m_Log.clear();
        // The fixture lives through both cases, so the records, lights and log of the previous
        // case are dropped here. The old renderers stay in m_Renderers, but without a record
        // nothing draws them.
        m_Results.visibleRecords.clear();
        m_Results.visibleLights.Clear();
        AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
        if (c.pixelLight)
        {
            m_Results.visibleLights.lights.push_back(
                ForwardTestLight(kLightPoint, Vector3f(0.0f, 1.0f, 5.0f), 1));
            LightEveryRecord({0});
        }
        else
        {
            LightEveryRecord({});
        }
        RenderLoop& loop = Prepare();

        // This state is separate from the one used by RenderForward below and serves for
        // inspection. With one object the entries are its passes in order. Both carry the
        // multi-pass flag when there are two, the first alone carries the first-of-object flag,
        // and the low bits hold the pass number.
        ForwardPassState state;
        PrepareForwardPass(state, loop, loop.opaqueObjects, true, m_Results.visibleLights);
        ASSERT_EQ(state.entries.size(), c.expectedTypes.size()) << c.what;
        for (size_t i = 0; i < state.entries.size(); ++i)
        {
            const ForwardPassEntry& entry = state.entries[i];
            EXPECT_EQ(uint32_t(entry.GetLightMode()), c.expectedTypes[i]) << c.what;
            EXPECT_EQ((entry.flags & kForwardPassMultiPass) != 0, c.multiPass) << c.what;
            EXPECT_EQ((entry.flags & kForwardPassFirstOfObject) != 0, i == 0) << c.what;
            EXPECT_EQ(int(entry.flags & kForwardPassIndexMask), int(i)) << c.what;
        }

        RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
        EXPECT_EQ(Draws(), c.expectedDraws) << c.what;
    }
}

// The log is compared as a whole, so it also shows that the base pass is drawn before the scissor
// is touched. The closing pair of equal lines is two restores: one after the object's last light
// and one at the end of the pass.
TEST_F(ForwardRenderLoopTest, PointLightAdditivePassUsesTheLightScissorAndRestoresThePreviousOne)
{
    Shader& shader =
        MakeShader(ForwardTestPass("ForwardBase", "base") + " " + ForwardTestPass("ForwardAdd", "add"));
    Zelva::Material& material = MakeMaterial(shader);
    struct Case
    {
        const char* what;
        bool scissorOn;
        std::vector<std::string> expected;
    };
    // The light covers (0.25, 0.5)-(0.75, 0.75) of the 64 x 32 view: pixels (16, 16) 32 x 8.
    const Case cases[] = {
        {"scissor was on: its rectangle comes back",
         true,
         {"draw a base", "scissor 16,16,32,8", "draw a add", "scissor 1,2,3,4", "scissor 1,2,3,4"}},
        {"scissor was off: it is turned off again",
         false,
         {"draw a base", "scissor 16,16,32,8", "draw a add", "scissor off", "scissor off"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.clear();
        m_Results.visibleRecords.clear();
        m_Results.visibleLights.Clear();
        AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
        VisibleLight point = ForwardTestLight(kLightPoint, Vector3f(0.0f, 1.0f, 5.0f), 1);
        point.screenRect[0] = 0.25f;
        point.screenRect[1] = 0.5f;
        point.screenRect[2] = 0.5f;
        point.screenRect[3] = 0.25f;
        m_Results.visibleLights.lights.push_back(point);
        LightEveryRecord({0});
        RenderLoop& loop = Prepare();
        // The light's rectangle is a fraction of this area, so the expected pixels hold for 64 x
        // 32 alone. Checking it first keeps a wrong view size from showing up as a wrong scissor.
        ASSERT_EQ(loop.renderRect.width, 64.0f);
        ASSERT_EQ(loop.renderRect.height, 32.0f);
        // Gives the pass a state to save. The rectangle 1,2,3,4 matches no light, so finding it in
        // the log proves a restore. Presetting does not log, and the expected text can begin with
        // the base draw.
        m_Device.PresetScissor(c.scissorOn, RectInt(1, 2, 3, 4));

        RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
        // The last entry is the restore at the end of the pass.
        EXPECT_EQ(m_Log, c.expected) << c.what;
        EXPECT_EQ(m_Device.IsScissorEnabled(), c.scissorOn) << c.what;
    }
}

// The lights of one object follow each other without the scissor test being switched off
// between their draws: each light's rectangle replaces the last one's, and the pass's own state
// comes back once, after the object's last light.
TEST_F(ForwardRenderLoopTest, TheAdditiveDrawsOfOneObjectGoFromOneLightScissorToTheNext)
{
    Shader& shader =
        MakeShader(ForwardTestPass("ForwardBase", "base") + " " + ForwardTestPass("ForwardAdd", "add"));
    Zelva::Material& material = MakeMaterial(shader);
    AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
    // Pixels (16, 16) 32 x 8 and (0, 0) 16 x 16 of the 64 x 32 view.
    const float rects[2][4] = {{0.25f, 0.5f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.25f, 0.5f}};
    for (const auto& rect : rects)
    {
        VisibleLight point = ForwardTestLight(kLightPoint, Vector3f(0.0f, 1.0f, 5.0f), 1);
        std::copy(std::begin(rect), std::end(rect), point.screenRect);
        m_Results.visibleLights.lights.push_back(point);
    }
    // Both lights reach the one object, in list order, so the log has to show the first rectangle
    // before the second. The second ends at pixel 16, left of a cube that starts near pixel 28.
    // Its draw is issued all the same: the loop narrows the scissor and does not drop the light.
    LightEveryRecord({0, 1});
    RenderLoop& loop = Prepare();
    // With the scissor off beforehand, a "scissor off" between the two additive draws would betray
    // a restore per light. The expected log has none until after the second draw.
    m_Device.PresetScissor(false, RectInt(1, 2, 3, 4));

    RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
    // The last entry is the restore at the end of the pass.
    EXPECT_EQ(m_Log,
              (std::vector<std::string>{"draw a base", "scissor 16,16,32,8", "draw a add",
                                        "scissor 0,0,16,16", "draw a add", "scissor off", "scissor off"}));
    EXPECT_FALSE(m_Device.IsScissorEnabled());
}

// A light's scissor is set only where it changes what the object's draw covers: an object that
// lies inside the light's rectangle and inside the scissor in force draws under the scissor as
// it is, one that reaches outside either gets the light's rectangle.
TEST_F(ForwardRenderLoopTest, ALightScissorIsSetOnlyWhereItCutsTheObjectsDraw)
{
    Shader& shader =
        MakeShader(ForwardTestPass("ForwardBase", "base") + " " + ForwardTestPass("ForwardAdd", "add"));
    Zelva::Material& material = MakeMaterial(shader);
    // A unit cube 5 ahead covers about pixels (28, 12)-(36, 20) of the 64 x 32 view.
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};    // pixels (0, 0) 64 x 32
    const float middle[4] = {0.25f, 0.25f, 0.5f, 0.5f}; // pixels (16, 8) 32 x 16: holds the cube
    const float leftHalf[4] = {0.0f, 0.0f, 0.5f, 1.0f}; // pixels (0, 0) 32 x 32: cuts it
    struct Case
    {
        const char* what;
        std::vector<const float*> lights;
        bool scissorOn;
        Vector3f centre;
        std::vector<std::string> expected;
    };
    // In the first case nothing is set, so one "scissor off" remains, from the end of the pass;
    // once a light has set its rectangle, a second restore follows the object. In the third case
    // the scissor in force covers 3 x 4 pixels at (1, 2) and misses the cube near (28, 12), so the
    // light's rectangle is needed. In the last the cube spans z -0.3 to 0.7: its screen bounds
    // cannot be relied on behind the camera, and even the full-view rectangle is set.
    const Case cases[] = {
        {"inside every light, scissor off",
         {whole, middle},
         false,
         Vector3f(0.0f, 0.0f, 5.0f),
         {"draw a base", "draw a add", "draw a add", "scissor off"}},
        {"inside the first light, cut by the second",
         {middle, leftHalf},
         false,
         Vector3f(0.0f, 0.0f, 5.0f),
         {"draw a base", "draw a add", "scissor 0,0,32,32", "draw a add", "scissor off", "scissor off"}},
        {"the scissor in force cuts it",
         {middle},
         true,
         Vector3f(0.0f, 0.0f, 5.0f),
         {"draw a base", "scissor 16,8,32,16", "draw a add", "scissor 1,2,3,4", "scissor 1,2,3,4"}},
        {"reaching behind the camera",
         {whole},
         false,
         Vector3f(0.0f, 0.0f, 0.2f),
         {"draw a base", "scissor 0,0,64,32", "draw a add", "scissor off", "scissor off"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Log.clear();
        m_Results.visibleRecords.clear();
        m_Results.visibleLights.Clear();
        AddObject("a", material, c.centre);
        std::vector<int> indices;
        for (const float* rect : c.lights)
        {
            VisibleLight point = ForwardTestLight(kLightPoint, Vector3f(0.0f, 1.0f, 5.0f), 1);
            std::copy(rect, rect + 4, point.screenRect);
            // The index is taken before the light is appended, so it is the position the light is
            // about to get.
            indices.push_back(int(m_Results.visibleLights.lights.size()));
            m_Results.visibleLights.lights.push_back(point);
        }
        LightEveryRecord(indices);
        RenderLoop& loop = Prepare();
        m_Device.PresetScissor(c.scissorOn, RectInt(1, 2, 3, 4));

        RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
        // The last entry is the restore at the end of the pass.
        EXPECT_EQ(m_Log, c.expected);
        EXPECT_EQ(m_Device.IsScissorEnabled(), c.scissorOn);
    }
}

// The shadow and lightmap keywords are set for every object (its base pass, each of its
// additive draws): by index, so a pass of many objects looks up no more keyword texts than a
// pass of one.
TEST_F(ForwardRenderLoopTest, APassOfManyObjectsLooksUpNoMoreKeywordTextsThanOneOfOne)
{
    Shader& shader =
        MakeShader(ForwardTestPass("ForwardBase", "base") + " " + ForwardTestPass("ForwardAdd", "add"));
    Zelva::Material& material = MakeMaterial(shader);
    // Runs one pass over `count` objects under one light and returns by how much the counter rose.
    // The counter is read after Prepare, so look-ups made while the lists are built do not count.
    // Two draws per object, base and additive, are checked as well, because a pass that drew
    // nothing would also look nothing up.
    auto lookUpsForObjects = [&](int count)
    {
        m_Log.clear();
        m_Results.visibleRecords.clear();
        m_Results.visibleLights.Clear();
        for (int i = 0; i < count; ++i)
            AddObject("o", material, Vector3f(0.0f, 0.0f, 5.0f + float(i)));
        m_Results.visibleLights.lights.push_back(
            ForwardTestLight(kLightPoint, Vector3f(0.0f, 1.0f, 5.0f), 1));
        LightEveryRecord({0});
        RenderLoop& loop = Prepare();
        const uint64_t before = GetShaderKeywordTextLookups();
        RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
        EXPECT_EQ(Draws().size(), size_t(2 * count));
        return GetShaderKeywordTextLookups() - before;
    };
    // The single object goes first, so look-ups that happen just once per program fall to it. The
    // ten objects may then need fewer, which is why the test asks for "at most" and not for
    // equality.
    const uint64_t one = lookUpsForObjects(1);
    EXPECT_LE(lookUpsForObjects(10), one);
}

// Objects a, b and c span x -2.5 to 4, y -4.5 to 2 and z 4.5 to 9. The bounds passed to the hook
// are wider by 0.01 on each side, hence -2.51 and 4.01. Object d at z 30 would push the far side
// past 30 if it counted. It is drawn like the others but is no receiver.
TEST_F(ForwardRenderLoopTest, OneShadowedDirectionalLightPreparesOneMapFromTheReceiversUnion)
{
    ShadowMapHooks hooks;
    hooks.prepareShadowMap = &RecordPrepareShadowMap;
    hooks.releaseShadowMap = &RecordReleaseShadowMap;
    SetShadowMapHooks(hooks);
    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base"));
    Zelva::Material& material = MakeMaterial(shader);
    AddObject("a", material, Vector3f(-2.0f, 0.0f, 5.0f));
    AddObject("b", material, Vector3f(3.0f, 1.0f, 8.0f), 1.0f);
    AddObject("c", material, Vector3f(0.0f, -4.0f, 6.0f));
    // Does not receive shadows: its bounds stay out of the union.
    AddObject("d", material, Vector3f(0.0f, 0.0f, 30.0f)).SetReceiveShadows(false);
    // A directional light has no range to test, so the position is irrelevant. `hasMainLight` and
    // `directionalCount` are filled in by hand because the test skips the culling that would set
    // them.
    VisibleLight sun = ForwardTestLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 0);
    sun.hasShadows = true;
    sun.castsShadowsInView = true;
    m_Results.visibleLights.lights.push_back(sun);
    m_Results.visibleLights.hasMainLight = true;
    m_Results.visibleLights.directionalCount = 1;
    LightEveryRecord({0});
    RenderLoop& loop = Prepare();

    RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
    ASSERT_EQ(s_PrepareCalls.size(), 1u);
    // The address is compared, not the values: the light has to be the element of the list passed
    // to RenderForward and not a copy.
    EXPECT_EQ(s_PrepareCalls[0].light, &m_Results.visibleLights.lights[0]);
    const MinMaxAABB& bounds = s_PrepareCalls[0].bounds;
    EXPECT_FLOAT_EQ(bounds.m_Min.x, -2.51f);
    EXPECT_FLOAT_EQ(bounds.m_Min.y, -4.51f);
    EXPECT_FLOAT_EQ(bounds.m_Min.z, 4.49f);
    EXPECT_FLOAT_EQ(bounds.m_Max.x, 4.01f);
    EXPECT_FLOAT_EQ(bounds.m_Max.y, 2.01f);
    EXPECT_FLOAT_EQ(bounds.m_Max.z, 9.01f);
    // The prepared map is released at the end of the pass; all four objects were drawn.
    EXPECT_EQ(s_ReleasedShadowMaps, 1);
    EXPECT_EQ(Draws().size(), 4u);

    // The transparent pass takes no shadows at all.
    s_PrepareCalls.clear();
    // The same objects and the same light go in; only the third argument turns false, which makes
    // it the transparent pass. An empty record of calls is then down to the pass kind alone.
    RenderForward(loop, loop.opaqueObjects, false, false, m_Results.visibleLights, false);
    EXPECT_TRUE(s_PrepareCalls.empty());
}

// No hooks are installed here, so nothing can supply a map. After PrepareForwardPass the state
// still names the main light as a shadow light, and it is PrepareForwardShadowMaps that withdraws
// it when no map comes back. A caller therefore has to ask HasMainShadowLight again after the
// second step.
TEST_F(ForwardRenderLoopTest, WithoutAShadowMapModuleTheMainLightCastsNoShadows)
{
    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base"));
    Zelva::Material& material = MakeMaterial(shader);
    AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
    VisibleLight sun = ForwardTestLight(kLightDirectional, Vector3f(0.0f, 0.0f, 0.0f), 0);
    sun.hasShadows = true;
    m_Results.visibleLights.lights.push_back(sun);
    m_Results.visibleLights.hasMainLight = true;
    LightEveryRecord({0});
    RenderLoop& loop = Prepare();

    ForwardPassState state;
    PrepareForwardPass(state, loop, loop.opaqueObjects, true, m_Results.visibleLights);
    ASSERT_TRUE(state.HasMainShadowLight());
    PrepareForwardShadowMaps(state);
    EXPECT_FALSE(state.HasMainShadowLight());
    EXPECT_FALSE(state.HasAnyShadowLight());
}

TEST_F(ForwardRenderLoopTest, ALocalLightWhollyBeyondTheShadowDistanceGetsNoReceiverEntry)
{
    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base") + " " +
                                ForwardTestPass("ForwardAdd", "add", "\"ShadowSupport\" = \"True\""));
    Zelva::Material& material = MakeMaterial(shader);
    // Update recomputes the view from the changed far clip, so it has to follow the assignment.
    // The assertion on `shadowDistance` below confirms that the pass works with 100.
    m_View.farClip = 100.0f;
    m_View.Update();
    AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
    // Nearest points 95 and 105 along the view: inside and beyond a shadow distance of 100.
    VisibleLight inRange = ForwardTestLight(kLightSpot, Vector3f(0.0f, 0.0f, 105.0f), 1);
    VisibleLight beyond = ForwardTestLight(kLightSpot, Vector3f(0.0f, 0.0f, 115.0f), 1);
    for (VisibleLight* light : {&inRange, &beyond})
    {
        light->hasShadows = true;
        light->castsShadowsInView = true;
        // The list takes copies, so the flags have to be set before this line. It is also why the
        // receiver entry is compared with an element of the list and not with `inRange`.
        m_Results.visibleLights.lights.push_back(*light);
    }
    LightEveryRecord({0, 1});
    RenderLoop& loop = Prepare();

    ForwardPassState state;
    PrepareForwardPass(state, loop, loop.opaqueObjects, true, m_Results.visibleLights);
    ASSERT_FLOAT_EQ(state.shadowDistance, 100.0f);
    // Being too far for shadows does not stop a light from lighting: both count as pixel lights of
    // the object, and the second merely lacks a receiver entry.
    ASSERT_EQ(state.GetLightSet(0).pixelLightCount, 2);
    ASSERT_EQ(state.receivers.size(), 1u);
    EXPECT_EQ(state.receivers[0].visibleLight, &m_Results.visibleLights.lights[0]);
}

TEST_F(ForwardRenderLoopTest, RenderablesRunAtTheirQueueWithinThePassRangeOnly)
{
    // The hooks as the render manager keeps them, handed to the pipeline by its hook.
    ForwardTestHook atGeometry(m_Log, "2000");
    ForwardTestHook beforeLate(m_Log, "2450");
    // The map is static so that the lambda below can return its address without capturing
    // anything. It holds pointers to the two hooks on this function's stack and therefore must not
    // keep them past the end of the test.
    static RenderQueueHookMap s_Hooks;
    s_Hooks = {{2000, &atGeometry}, {2450, &beforeLate}};
    RenderPipelineCameraHooks hooks;
    hooks.renderQueueHooks = []() -> const RenderQueueHookMap* { return &s_Hooks; };
    SetRenderPipelineCameraHooks(hooks);

    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base"));
    Zelva::Material& geometry = MakeMaterial(shader, 2000);
    Zelva::Material& late = MakeMaterial(shader, 2451);
    Zelva::Material& transparent = MakeMaterial(shader, 3000);
    // The objects are added out of queue order, so the expected order comes from the sort and not
    // from the insertion. The late object sits at 2451, one past the second hook, which places
    // that hook between the two opaque draws.
    AddObject("late", late, Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("geometry", geometry, Vector3f(0.0f, 0.0f, 6.0f));
    AddObject("glass", transparent, Vector3f(0.0f, 0.0f, 7.0f));
    LightEveryRecord({});

    RenderLoop& loop = Prepare(0, kOpaqueQueueEnd);
    RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
    const std::vector<std::string> opaque = {"hook 2000", "draw geometry base", "hook 2450",
                                             "draw late base"};
    EXPECT_EQ(DrawsAndHooks(), opaque);

    m_Log.clear();
    // The same prepared loop is used again with the next range. Both hooks lie below its start, so
    // they must not run a second time when the transparent objects are drawn.
    loop.queueStart = kOpaqueQueueEnd;
    loop.queueEnd = kTransparentQueueEnd;
    RenderForward(loop, loop.transparentObjects, false, false, m_Results.visibleLights, false);
    EXPECT_EQ(DrawsAndHooks(), std::vector<std::string>{"draw glass base"});

    // An opaque pass without a later-queue object still runs the hooks of its range at its end.
    m_Log.clear();
    // Keeps the object at 2000 and drops the one at 2451. No object then crosses queue 2450 to
    // trigger the second hook, so the pass itself has to run what is left of its range.
    RenderObjectDataContainer onlyGeometry(kMemTempAlloc);
    for (const RenderObjectData& object : loop.opaqueObjects)
        if (object.queue == 2000)
            onlyGeometry.push_back(object);
    loop.queueStart = 0;
    loop.queueEnd = kOpaqueQueueEnd;
    RenderForward(loop, onlyGeometry, true, false, m_Results.visibleLights, false);
    EXPECT_EQ(DrawsAndHooks(), (std::vector<std::string>{"hook 2000", "draw geometry base", "hook 2450"}));

    // The pipeline's hooks are global, and TearDown restores the shadow-map hooks alone, so this
    // test removes its own. The pipeline lets go of the map first, and then the map lets go of the
    // stack objects.
    SetRenderPipelineCameraHooks(RenderPipelineCameraHooks());
    s_Hooks.clear();
}

// The command-buffer events of the camera, as the forward loop asks for them.
std::vector<std::string>* s_ForwardCommandEvents = nullptr;
// Has the signature of the record's command-buffer callback and writes to whatever log is set at
// the moment. With no log set the event is dropped, so a callback left in place does no harm
// between tests.
void RecordForwardCommandEvent(CameraView&, int eventType)
{
    if (s_ForwardCommandEvents != nullptr)
        s_ForwardCommandEvents->push_back("event " + std::to_string(eventType));
}

TEST_F(ForwardRenderLoopTest, CommandBufferEventsFrameTheOpaqueAndTheTransparentDraws)
{
    // Installed before Prepare, which leaves the callback in the record. The events go into the
    // fixture's own log, where they fall into one sequence with the draws; separate lists could
    // not show that an event comes before or after a draw.
    m_View.GetRenderLoop().record.executeCommandBuffers = &RecordForwardCommandEvent;
    s_ForwardCommandEvents = &m_Log;

    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base"));
    AddObject("wall", MakeMaterial(shader, 2000), Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("glass", MakeMaterial(shader, 3000), Vector3f(0.0f, 0.0f, 6.0f));
    LightEveryRecord({});
    RenderLoop& loop = Prepare(0, kOpaqueQueueEnd);
    RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
    loop.queueStart = kOpaqueQueueEnd;
    loop.queueEnd = kTransparentQueueEnd;
    RenderForward(loop, loop.transparentObjects, false, false, m_Results.visibleLights, false);
    std::vector<std::string> seen;
    for (const std::string& line : m_Log)
        if (line.rfind("event ", 0) == 0 || line.rfind("draw ", 0) == 0)
            seen.push_back(line);
    // Events 10 and 11 enclose the opaque draw, 16 and 17 the transparent one. Each pair comes
    // from its own RenderForward call, chosen by the opaque argument.
    EXPECT_EQ(seen, (std::vector<std::string>{"event 10", "draw wall base", "event 11", "event 16",
                                              "draw glass base", "event 17"}));

    // The pointer refers to a member of this fixture, which is destroyed after the test, so it is
    // taken back here.
    s_ForwardCommandEvents = nullptr;
}

// Neither shader has a "ForwardBase" pass. The first offers just a shadow caster and is left out
// without a draw. The second has vertex-lit passes, and the forward loop falls back to these.
TEST_F(ForwardRenderLoopTest, ObjectsWithoutAForwardOrVertexLitSubShaderGetNoPasses)
{
    Shader& casterOnly = MakeShader(ForwardTestPass("ShadowCaster", "caster"));
    Shader& vertexLit =
        MakeShader(ForwardTestPass("Vertex", "vertex") + " " + ForwardTestPass("VertexLM", "vlm"));
    Zelva::Material& casterMaterial = MakeMaterial(casterOnly);
    Zelva::Material& vertexMaterial = MakeMaterial(vertexLit);
    AddObject("caster", casterMaterial, Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("vertex", vertexMaterial, Vector3f(0.0f, 0.0f, 6.0f));
    LightEveryRecord({});
    RenderLoop& loop = Prepare();

    RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
    // The vertex-lit fallback of an object without a lightmap takes its "VERTEX" pass only.
    EXPECT_EQ(Draws(), std::vector<std::string>{"draw vertex vertex"});
}

// The scene's ambient reaches the base pass as the render settings' final probe, which every
// ambient setter recomputes: a change made between two frames lights the next frame.
// The record a render reads takes the settings' values, and their defaults when a setting is
// missing: a record filled for one render and filled again without settings keeps nothing of the
// first.
TEST_F(ForwardRenderLoopTest, TheRenderRecordTakesTheSettingsValuesAndTheDefaultsWithoutThem)
{
    RenderSettings& settings = UseRenderSettings();
    // Three different colours and an intensity other than 1 are chosen so that swapped or unscaled
    // constants would not compare equal by chance.
    settings.SetAmbientMode(kAmbientModeTrilight);
    settings.SetAmbientSkyColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    settings.SetAmbientEquatorColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    settings.SetAmbientGroundColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    settings.SetAmbientIntensity(0.5f);
    Vector4f half, sky, equator, ground;
    settings.GetAmbientConstants(half, sky, equator, ground);
    const float zero[kSHCoefficientCount] = {};
    struct Case
    {
        const char* name;
        bool withSettings;
    };
    const Case cases[] = {{"render settings", true}, {"no settings after a render with them", false}};
    // One record serves both cases, and their order matters: the second fill, without settings,
    // has to overwrite what the first one left.
    CameraRenderRecord record;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both values differ from the expected 0 and 2, so the checks at the end can pass only if
        // FillRecordSettings writes these fields even when there are no quality settings.
        record.pixelLightCount = 7;
        record.qualityShadows = 0;
        FillRecordSettings(record, c.withSettings ? &settings : nullptr, nullptr, nullptr);
        EXPECT_EQ(record.hasAmbient, c.withSettings);
        const float* probe = c.withSettings ? settings.GetFinalAmbientProbe().sh : zero;
        EXPECT_EQ(std::memcmp(record.ambientProbe, probe, sizeof(record.ambientProbe)), 0);
        if (c.withSettings)
        {
            // Rules out that the comparison above matched two empty probes. The settings must have
            // produced real ambient before the second case can show that it disappears.
            EXPECT_NE(std::memcmp(record.ambientProbe, zero, sizeof(zero)), 0) << "an empty probe";
            EXPECT_EQ(record.ambientSky, sky);
            EXPECT_EQ(record.ambientEquator, equator);
            EXPECT_EQ(record.ambientGround, ground);
            EXPECT_EQ(record.ambientHalfSky, half);
            EXPECT_EQ(record.ambientFlat, settings.GetFlatAmbientColor());
        }
        else
            EXPECT_EQ(record.ambientFlat, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        // Without quality, light-map, graphics or build settings: no pixel lights, every
        // shadow, no level, no probes, no deferred shaders, dynamic batching on.
        EXPECT_EQ(record.pixelLightCount, 0);
        EXPECT_EQ(record.qualityShadows, 2);
        EXPECT_EQ(record.quality, nullptr);
        EXPECT_EQ(record.lightmaps, nullptr);
        EXPECT_FALSE(record.lightProbesAvailable);
        EXPECT_EQ(record.graphics, nullptr);
        EXPECT_TRUE(record.dynamicBatching);
    }
}

// The quality level, the graphics settings and the project's dynamic-batching switch reach the
// record from the settings it is filled from, and a later fill without them forgets them.
TEST_F(ForwardRenderLoopTest, TheRenderRecordTakesTheQualityLevelGraphicsAndBatchingSwitch)
{
    classtest::UseOwnFactories<QualitySettings>();
    classtest::UseOwnFactories<BuildSettings>();
    classtest::UseOwnFactories<GraphicsSettings>();
    // The three managers are produced directly and belong to this test, which passes them to
    // FillRecordSettings itself. Nothing here goes through a global manager lookup, so the scene's
    // settings have no influence.
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(QualitySettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* build = static_cast<BuildSettings*>(
        Object::Produce(BuildSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* graphics = static_cast<GraphicsSettings*>(
        Object::Produce(GraphicsSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(build, nullptr);
    ASSERT_NE(graphics, nullptr);
    quality->Reset();
    build->Reset();
    quality->GetCurrentMutable()->softVegetation = true;
    quality->GetCurrentMutable()->pixelLightCount = 3;
    build->enableDynamicBatching = false;

    CameraRenderRecord record;
    FillRecordSettings(record, nullptr, quality, nullptr, graphics, build);
    // The record points at the current level inside the quality settings and does not copy it. The
    // settings object therefore has to live as long as the record is read.
    EXPECT_EQ(record.quality, &quality->GetCurrent());
    EXPECT_TRUE(record.quality->softVegetation);
    EXPECT_EQ(record.pixelLightCount, 3);
    EXPECT_EQ(record.graphics, graphics);
    EXPECT_FALSE(record.dynamicBatching);
    // Flipped and filled again to show that the switch is read at each fill: true here has to come
    // from the build settings.
    build->enableDynamicBatching = true;
    FillRecordSettings(record, nullptr, quality, nullptr, graphics, build);
    EXPECT_TRUE(record.dynamicBatching);
    // Set back to false so that the final true cannot be the build settings' value. With null
    // passed for them, it must be the default.
    build->enableDynamicBatching = false;
    FillRecordSettings(record, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(record.quality, nullptr);
    EXPECT_EQ(record.graphics, nullptr);
    EXPECT_TRUE(record.dynamicBatching);

    // Destroyed after the last fill, which has reset the record's pointers to null, so the record
    // refers to none of the three any more.
    Object::DestroySingleObject(graphics);
    Object::DestroySingleObject(build);
    Object::DestroySingleObject(quality);
}

TEST_F(ForwardRenderLoopTest, TheBasePassIsLitWithTheAmbientTheSettingsHoldAtEachFrame)
{
    RenderSettings& settings = UseRenderSettings();
    SphericalHarmonicsL2 stored;
    stored.SetZero();
    // Gives the coefficients the values 0.01, 0.02, 0.03 and so on. As no two are alike, a
    // coefficient that ends up in the wrong place changes the drawn constants.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        stored.sh[i] = 0.01f * float(i + 1);

    Shader& shader = MakeShader(ForwardTestPass("ForwardBase", "base"));
    Zelva::Material& material = MakeMaterial(shader);
    ForwardTestRenderer& object = AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f));
    LightEveryRecord({});

    struct Case
    {
        const char* name;
        void (*change)(RenderSettings&, const SphericalHarmonicsL2&);
    };
    // The cases work on one settings object in turn, so what a case does not set carries over from
    // those before it. The intensity of 2 from the fourth case, for example, stays until the last
    // case sets 0.5. Inserting or reordering cases changes what the later ones start from.
    const Case cases[] = {
        {"flat mode with the sky colour set as the ambient light",
         [](RenderSettings& s, const SphericalHarmonicsL2&)
         {
             s.SetAmbientMode(kAmbientModeFlat);
             s.SetAmbientSkyColor(ColorRGBAf(1.0f, 0.25f, 0.0f, 1.0f));
         }},
        {"skybox mode without a skybox material: the sky colour",
         [](RenderSettings& s, const SphericalHarmonicsL2&)
         {
             s.SetAmbientMode(kAmbientModeSkybox);
             s.SetAmbientSkyColor(ColorRGBAf(0.0f, 0.5f, 0.5f, 1.0f));
         }},
        {"trilight mode with three colours",
         [](RenderSettings& s, const SphericalHarmonicsL2&)
         {
             s.SetAmbientMode(kAmbientModeTrilight);
             s.SetAmbientSkyColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
             s.SetAmbientEquatorColor(ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
             s.SetAmbientGroundColor(ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
         }},
        {"the intensity scales the flat colour",
         [](RenderSettings& s, const SphericalHarmonicsL2&)
         {
             s.SetAmbientMode(kAmbientModeFlat);
             s.SetAmbientSkyColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
             s.SetAmbientIntensity(2.0f);
         }},
        // Half the intensity, so that the probe drawn is not the stored probe itself.
        {"custom mode: the probe a script stored, scaled by the intensity",
         [](RenderSettings& s, const SphericalHarmonicsL2& probe)
         {
             s.SetAmbientProbe(probe);
             s.SetAmbientIntensity(0.5f);
             s.SetAmbientMode(kAmbientModeCustom);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.change(settings, stored);
        // Leaves exactly the coming draw to be checked. Prepare then copies the changed settings
        // into the record; rendering again without it would draw with the ambient of the previous
        // case.
        object.drawnSH.clear();
        RenderLoop& loop = Prepare();
        RenderForward(loop, loop.opaqueObjects, true, false, m_Results.visibleLights, false);
        ExpectDrawnWithTheFinalAmbient(object);
    }
}

// Sort entries over objects whose keys repeat a lot, so that most order decisions fall
// through to the pass and object indices.
struct SortFixture
{
    // Few distinct values make ties common: with `distinctKeys` at 1 the lightmap and distance
    // keys are equal throughout, and just the queue and the batch index can still differ. The
    // generator starts from the given seed, so a failing combination can be run again.
    SortFixture(size_t objectCount, int distinctKeys, unsigned seed)
    {
        std::mt19937 random(seed);
        // The objects get their final number before any entry stores a pointer to one. Growing
        // this vector later would leave the entries pointing at freed memory. Copies of `entries`
        // share these objects, so the fixture has to outlive them.
        objects.resize(objectCount);
        for (RenderObjectData& object : objects)
        {
            object.queue = int16_t(2000 + int(random() % 2));
            object.lightmapIndices = uint32_t(random() % unsigned(distinctKeys));
            object.distanceKey = float(int(random() % unsigned(distinctKeys)));
            object.staticBatchIndex = int32_t(random() % 2);
        }
        for (size_t i = 0; i < objectCount; ++i)
            for (int pass = 0; pass < 2; ++pass)
            {
                ForwardPassEntry entry;
                entry.object = &objects[i];
                entry.objectIndex = int(i);
                entry.passIndex = pass;
                entry.firstPass = pass == 0;
                entries.push_back(entry);
            }
        // The entries were appended in index order, which is the final tie-break. Shuffling keeps
        // a sort that leaves ties untouched from passing by luck.
        std::shuffle(entries.begin(), entries.end(), random);
    }
    std::vector<RenderObjectData> objects;
    std::vector<ForwardPassEntry> entries;
};

std::vector<int> SortedIdentities(const std::vector<ForwardPassEntry>& entries)
{
    // Folds object and pass into one number, which works because there are two passes per object:
    // object 3 with pass 1 becomes 7. The numbers are unique, so equal lists mean the same entries
    // in the same order.
    std::vector<int> ids;
    for (const ForwardPassEntry& entry : entries)
        ids.push_back(entry.objectIndex * 2 + entry.passIndex);
    return ids;
}

TEST(ForwardPassSortTest, TheJobParallelSortGivesThePlainSortOrder)
{
    // The job queue is global and may already exist. The test creates one with 3 workers if there
    // is none, and at the end destroys just the queue it made itself.
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(3);
    // Entry counts around the insertion-sort and ninther thresholds, and large ones.
    const size_t objectCounts[] = {0, 1, 15, 16, 17, 32, 33, 34, 65, 66, 67, 500, 2500, 5000};
    // Each object yields two entries, so 16 objects mean 32 entries to sort and 5000 mean 10000.
    // Zero objects check that an empty array passes through.
    for (size_t objectCount : objectCounts)
        for (bool opaque : {true, false})
            for (int distinct : {1, 3, 50})
            {
                SortFixture fixture(objectCount, distinct, unsigned(objectCount * 7 + size_t(distinct)));
                std::vector<ForwardPassEntry> plain = fixture.entries;
                // std::sort does not keep the order of equal elements, so this comparison needs a
                // rule that leaves no ties. The pass comparisons end with the object and pass
                // indices, which gives a single correct order for both sorts.
                std::sort(plain.begin(), plain.end(),
                          [opaque](const ForwardPassEntry& a, const ForwardPassEntry& b) {
                              return opaque ? ForwardOpaquePassLess(a, b, true)
                                            : ForwardTransparentPassLess(a, b, true);
                          });
                // Four slots let the sort hand parts to jobs when there are enough entries, and
                // zero slots keep it on the calling thread. Both have to agree with the plain
                // order, so the split must not influence the result.
                for (int slots : {4, 0})
                {
                    std::vector<ForwardPassEntry> parallel = fixture.entries;
                    JobFence fence;
                    SortForwardPassEntries(parallel.data(), parallel.size(), opaque, true, fence, slots);
                    // Jobs may still be moving entries after SortForwardPassEntries has returned.
                    // The array may be read, or go out of scope, only once the fence is synced.
                    SyncFence(fence);
                    EXPECT_EQ(SortedIdentities(parallel), SortedIdentities(plain))
                        << parallel.size() << " entries, opaque " << opaque << ", " << distinct
                        << " distinct keys, " << slots << " slots";
                }
            }
    if (ownQueue)
        DestroyJobQueue();
}

TEST(ForwardPassSortTest, EqualValuesAndAdversarialOrdersStaySorted)
{
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(3);
    std::mt19937 random(42);
    struct Case
    {
        const char* what;
        std::vector<int> values;
    };
    // These inputs are awkward for a quicksort: many duplicates give a pivot many equals, the
    // organ pipe climbs from 0 to 3000 and falls back to 1, and the descending one runs from 4096
    // to 1. Equal integers cannot be told apart, so comparing with std::sort's output is exact
    // even with ties.
    std::vector<int> manyEqual(5000);
    for (int& v : manyEqual)
        v = int(random() % 4);
    std::vector<int> organPipe(6000);
    for (size_t i = 0; i < organPipe.size(); ++i)
        organPipe[i] = int(i < 3000 ? i : 6000 - i);
    std::vector<int> descending(4096);
    for (size_t i = 0; i < descending.size(); ++i)
        descending[i] = int(descending.size() - i);
    const Case cases[] = {
        {"5000 values of four kinds", manyEqual},
        {"organ pipe", organPipe},
        {"descending", descending},
        {"all equal", std::vector<int>(3000, 7)},
    };
    for (const Case& c : cases)
    {
        std::vector<int> expected = c.values;
        std::sort(expected.begin(), expected.end());
        std::vector<int> sorted = c.values;
        JobFence fence;
        JobParallelSort(
            sorted.data(), sorted.size(), [](int a, int b) { return a < b; }, fence);
        // `sorted` is local to this round and jobs may still write to it, so the fence has to be
        // synced before the comparison and before the round ends.
        SyncFence(fence);
        EXPECT_EQ(sorted, expected) << c.what;
    }
    if (ownQueue)
        DestroyJobQueue();
}

TEST(ForwardPassSortTest, AnExhaustedDepthBudgetFinishesByHeapSort)
{
    // A budget of 1 is used up by the first partition: both sides are heap-sorted.
    std::mt19937 random(7);
    auto less = [](int a, int b) { return a < b; };
    for (size_t count : {size_t(40), size_t(100), size_t(1000)})
    {
        std::vector<int> values(count);
        for (int& v : values)
            v = int(random() % 50);
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        // Calls the range sort directly, on this thread and without a fence, because the budget is
        // its last argument and JobParallelSort does not take one. The smallest count is 40, so
        // that the range is partitioned at all and the budget gets used.
        jobsort::Context<int, decltype(less)> context(less);
        jobsort::SortRange(context, values.data(), values.data() + values.size(), 1);
        EXPECT_EQ(values, expected) << count;
    }
}

// Below 64 elements no slot is used; 64 gives one, and each doubling adds another: 128 gives 2,
// 256 would give 3 and 512 gives 4. The result is capped by the caller's maximum and by 4, so
// 50000 elements give 2 for a maximum of 2 and still 4 for a maximum of 9. The cases sit on both
// sides of these steps.
TEST(ForwardPassSortTest, UsableSlotsGrowWithTheLogarithmOfTheCount)
{
    struct Case
    {
        size_t count;
        int maxSlots;
        int expected;
    };
    const Case cases[] = {{0, 4, 0},     {1, 4, 0},     {63, 4, 0},    {64, 4, 1},
                          {127, 4, 1},   {128, 4, 2},   {511, 4, 3},   {512, 4, 4},
                          {50000, 4, 4}, {50000, 0, 0}, {50000, 2, 2}, {50000, 9, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(jobsort::UsableSlots(c.count, c.maxSlots), c.expected) << c.count << " / " << c.maxSlots;
}

// The vertex-lit loop shares the forward fixture: objects, lights and the draw log.
class VertexLitRenderLoopTest : public ForwardRenderLoopTest
{
protected:
    // The base fixture comes first, then the graphics capabilities are saved as a whole before a
    // test changes them. The light-map settings hold exactly one entry, which makes index 0 valid
    // and index 1 the first one beyond the list. Prepare hands them to the loop through the
    // record.
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        m_Lightmaps = static_cast<LightmapSettings*>(Object::AllocateAndAssignInstanceID(
            LightmapSettings::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        LightmapData one;
        one.lightmap.SetInstanceID(424242); // a lightmap entry; the texture is never loaded
        m_Lightmaps->SetLightmaps({one});
        m_LightmapSettings = m_Lightmaps;
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the own settings and capabilities go first, the base fixture
        // last. No render follows, so the pointer to the destroyed settings is not read again.
        Object::DestroySingleObject(m_Lightmaps);
        GetGraphicsCaps() = m_SavedCaps;
        ForwardRenderLoopTest::TearDown();
    }
    // Changes the global capabilities, which TearDown restores from the saved copy. Both fields
    // are set on each call, so a case does not depend on the one before it.
    void SetRGBMCapability(bool on)
    {
        GetGraphicsCaps().shaderCaps = 30;
        GetGraphicsCaps().hasRGBMLightmaps = on;
    }

    GraphicsCaps m_SavedCaps;
    LightmapSettings* m_Lightmaps = nullptr;
};

TEST_F(VertexLitRenderLoopTest, ThePassFollowsTheLightmapAndTheRGBMCapability)
{
    Shader& shader =
        MakeShader(ForwardTestPass("Vertex", "vertex") + " " + ForwardTestPass("VertexLM", "vlm") + " " +
                   ForwardTestPass("VertexLMRGBM", "rgbm"));
    Zelva::Material& material = MakeMaterial(shader);
    struct Case
    {
        const char* what;
        uint16_t lightmapIndex;
        bool rgbm;
        const char* expected;
    };
    const Case cases[] = {
        {"lightmapped without RGBM support", 0, false, "draw a vlm"},
        {"lightmapped with RGBM support", 0, true, "draw a rgbm"},
        {"a lightmap index beyond the list", 1, true, "draw a vertex"},
        {"no lightmap", kNoLightmapIndex, true, "draw a vertex"},
    };
    for (const Case& c : cases)
    {
        m_Log.clear();
        // The records hold raw pointers to the renderers, so they are emptied before the renderers
        // are destroyed.
        m_Results.visibleRecords.clear();
        m_Renderers.clear();
        SetRGBMCapability(c.rgbm);
        LightmapIndices indices;
        indices.indices[kStaticLightmap] = c.lightmapIndex;
        // The indices are set on the renderer before Prepare, since the object data that the loop
        // sorts and draws from is gathered there.
        AddObject("a", material, Vector3f(0.0f, 0.0f, 5.0f)).SetLightmapIndices(indices);
        LightEveryRecord({});
        RenderLoop& loop = Prepare();
        RenderVertexLit(loop, loop.opaqueObjects, true, m_Results.visibleLights, false);
        EXPECT_EQ(Draws(), std::vector<std::string>{c.expected}) << c.what;
    }
}

// The lights are listed from 8 down to 0, and a vertex-lit object takes at most eight. So the list
// starts with light 8 and ends with light 1, and light 0 is dropped although it is the first in
// the visible list. The pointers are compared, as the list refers to the visible lights
// themselves.
TEST_F(VertexLitRenderLoopTest, OfNineLightsTheFirstEightLightTheObject)
{
    Shader& shader = MakeShader(ForwardTestPass("Vertex", "vertex"));
    AddObject("a", MakeMaterial(shader), Vector3f(0.0f, 0.0f, 5.0f));
    std::vector<int> order;
    for (int i = 0; i < 9; ++i)
    {
        m_Results.visibleLights.lights.push_back(
            ForwardTestLight(kLightPoint, Vector3f(float(i), 1.0f, 5.0f), 0));
        order.push_back(8 - i); // the list's order, not the lights' order, decides
    }
    LightEveryRecord(order);
    RenderLoop& loop = Prepare();
    VertexLitPassState state;
    PrepareVertexLitPass(state, loop, loop.opaqueObjects, true, m_Results.visibleLights);
    ASSERT_EQ(state.entries.size(), 1u);
    const VertexLightList& list = state.GetLightList(0);
    ASSERT_EQ(list.count, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(list.GetLights()[i], &m_Results.visibleLights.lights[size_t(8 - i)]) << i;
}

// Object a takes part with its "Always" and "VERTEX" passes and leaves its "ForwardBase" pass out,
// so it has two entries. Their flags combine the pass number with the marks: 0 with
// first-of-object and multi-pass, then 1 with multi-pass alone. Object b has no pass this loop can
// use and adds no entry.
TEST_F(VertexLitRenderLoopTest, EachPassOfAMultiPassObjectIsAppliedAndObjectsWithoutFallbackAreSkipped)
{
    Shader& twoPass =
        MakeShader(ForwardTestPass("Always", "always") + " " + ForwardTestPass("Vertex", "vertex") + " " +
                   ForwardTestPass("ForwardBase", "base"));
    Shader& forwardOnly = MakeShader(ForwardTestPass("ForwardBase", "base"));
    AddObject("a", MakeMaterial(twoPass), Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("b", MakeMaterial(forwardOnly), Vector3f(0.0f, 0.0f, 6.0f));
    LightEveryRecord({});
    RenderLoop& loop = Prepare();
    VertexLitPassState state;
    PrepareVertexLitPass(state, loop, loop.opaqueObjects, true, m_Results.visibleLights);
    ASSERT_EQ(state.entries.size(), 2u);
    EXPECT_EQ(state.entries[0].flags, 0u | kVertexLitPassFirstOfObject | kVertexLitPassMultiPass);
    EXPECT_EQ(state.entries[1].flags, 1u | kVertexLitPassMultiPass);

    RenderVertexLit(loop, loop.opaqueObjects, true, m_Results.visibleLights, false);
    EXPECT_EQ(Draws(), (std::vector<std::string>{"draw a always", "draw a vertex"}));
}

TEST_F(VertexLitRenderLoopTest, CommandBufferEventsFrameBothListsAndTheDispatchUsesTheLoop)
{
    m_View.GetRenderLoop().record.executeCommandBuffers = &RecordForwardCommandEvent;
    s_ForwardCommandEvents = &m_Log;
    // The table of passes is global. It is replaced by an empty one before the vertex-lit loop
    // installs itself, so that the dispatch cannot reach another loop, and the saved table is put
    // back at the end.
    const RenderLoopPasses savedPasses = GetRenderLoopPasses();
    RenderLoopPasses passes;
    SetRenderLoopPasses(passes);
    InstallVertexLitRenderLoop();

    Shader& shader = MakeShader(ForwardTestPass("Vertex", "vertex"));
    AddObject("wall", MakeMaterial(shader, 2000), Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("glass", MakeMaterial(shader, 3000), Vector3f(0.0f, 0.0f, 6.0f));
    LightEveryRecord({});
    // Called without Prepare: the dispatch gets the cull results and builds the object lists
    // itself. It also runs both queue ranges, so one call yields the opaque and the transparent
    // events.
    DoRenderLoop(m_View.GetRenderLoop(), kRenderPathVertex, m_Results, nullptr, false);
    std::vector<std::string> seen;
    for (const std::string& line : m_Log)
        if (line.rfind("event ", 0) == 0 || line.rfind("draw ", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{"event 10", "draw wall vertex", "event 11", "event 16",
                                              "draw glass vertex", "event 17"}));
    // What the dispatch asks of the view itself: the vertex-lit loop's clear before the opaque
    // list, then, between the lists, the sky (with the view's sky events) and the events of
    // the opaque image filters.
    EXPECT_EQ(m_View.steps, (std::vector<std::string>{"clear no sky", "event 14", "skybox", "event 15",
                                                      "event 12", "event 13"}));

    // Removal has to clear the vertex-lit entry in the table. That is checked before the saved
    // passes return, since those might have an entry of their own.
    RemoveVertexLitRenderLoop();
    EXPECT_EQ(GetRenderLoopPasses().vertexLit, nullptr);
    SetRenderLoopPasses(savedPasses);
    s_ForwardCommandEvents = nullptr;
}

// Logs the camera events of the deferred loop and, at event 9, the fragment program bound last
// (the resolve blit's).
ForwardTestDevice* s_DeferredDevice = nullptr;
// The resolve is a blit and not a renderer's draw, so it leaves no "draw" line. The program bound
// when event 9 arrives shows which pass it used. That line is written before the event's own, and
// the log reads "bound resolve", "event 9".
void RecordDeferredEvent(CameraView& camera, int eventType)
{
    if (eventType == 9 && s_ForwardCommandEvents != nullptr && s_DeferredDevice != nullptr)
        s_ForwardCommandEvents->push_back("bound " + s_DeferredDevice->BoundFragment());
    RecordForwardCommandEvent(camera, eventType);
}

// The deferred shading loop over the forward fixture, with a render-texture pool and a
// deferred shading shader in the graphics settings.
class DeferredShadingTest : public ForwardRenderLoopTest
{
protected:
    // Claims the support a deferred render asks for on a test device: render textures in every
    // format, the deferred loop and a large enough size. The capabilities are saved first, as the
    // lines below overwrite them. The factories are filled before the pool is created, so render
    // textures can be produced when it needs them.
    void SetUp() override
    {
        ForwardRenderLoopTest::SetUp();
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.supportsRenderTextures = true;
        std::fill(std::begin(caps.supportsRenderTextureFormat), std::end(caps.supportsRenderTextureFormat),
                  true);
        caps.maxRenderTextureSize = 4096;
        caps.npotRenderTextureSupport = 2;
        caps.hasDeferredRenderLoop = true; // keeps the shaders' deferred passes
        caps.clearsOnlyInViewport = true;  // target clears reach the device's Clear
        RenderTexture::SetEnabled(true);
        classtest::FillFactories<RenderTexture>();
        CreateTempRenderTexturePool();
        // Render targets sized after the camera ask this hook for the viewport. It reports 64 x
        // 32, the same as the test view, so the G-buffer fits what is drawn into it.
        RenderTextureCameraHooks hooks;
        hooks.getCurrentCameraViewport = [](RectInt& viewport)
        {
            viewport = RectInt(0, 0, 64, 32);
            return true;
        };
        m_SavedHooks = GetRenderTextureCameraHooks();
        SetRenderTextureCameraHooks(hooks);
        m_Settings = static_cast<GraphicsSettings*>(Object::AllocateAndAssignInstanceID(
            GraphicsSettings::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        // The loops take the graphics settings from the render's record.
        m_GraphicsSettings = m_Settings;
        m_View.GetRenderLoop().record.executeCommandBuffers = &RecordDeferredEvent;
        s_ForwardCommandEvents = &m_Log;
        s_DeferredDevice = &m_Device;
    }
    void TearDown() override
    {
        // Logging stops first, so nothing done during the clean-up writes to the log. The loop
        // then gives up its built-in textures, the pool releases its buffers and is removed. The
        // capabilities and the camera hooks are restored after that, because the textures were
        // created under the test's values.
        s_ForwardCommandEvents = nullptr;
        Object::DestroySingleObject(m_Settings);
        ReleaseBuiltinTextures(m_View.GetRenderLoop());
        GetTempRenderTexturePool()->ReleaseAllTempBuffers();
        CleanupTempRenderTexturePool();
        SetRenderTextureCameraHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
        ForwardRenderLoopTest::TearDown();
    }
    // The deferred shading shader: pass 0 a light, pass 1 the LDR resolve.
    void UseDeferredShader()
    {
        // The order of the two passes matters: the deferred loop picks them by index, and both
        // have the light mode "Always", so the tag could not tell them apart. Swapped, the test
        // would find "bound light" at event 9.
        Shader& shader =
            MakeShader(ForwardTestPass("Always", "light") + " " + ForwardTestPass("Always", "resolve"));
        m_Settings->m_Deferred.m_Shader = &shader;
    }
    // One deferred render with the checks that hold for each successful one: the depth comes back
    // as the first G-buffer texture, and `copied` is false. It starts as true so that the false
    // must have been written. The G-buffer stays with the loop afterwards, where tests can look at
    // it, until ReleaseBuiltinTextures.
    void Render(RenderObjectDataContainer& forwardObjects)
    {
        RenderLoop& loop = Prepare();
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool copied = true;
        RenderDeferredShading(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                              m_Results.visibleLights, copied);
        EXPECT_FALSE(copied);
        EXPECT_EQ(depth, GetBuiltinTexture(loop, kBuiltinRenderTextureGBuffer0));
    }
    std::vector<std::string> EventsAndDraws() const
    {
        // Leaves out the scissor lines, which the deferred tests do not look at. Clears and the
        // "bound" line stay in, since their places between the events are part of what is checked.
        std::vector<std::string> seen;
        for (const std::string& line : m_Log)
            if (line.rfind("event ", 0) == 0 || line.rfind("draw ", 0) == 0 || line.rfind("clear ", 0) == 0 ||
                line.rfind("bound ", 0) == 0)
                seen.push_back(line);
        return seen;
    }

    GraphicsCaps m_SavedCaps;
    RenderTextureCameraHooks m_SavedHooks;
    GraphicsSettings* m_Settings = nullptr;
};

TEST_F(DeferredShadingTest, WithoutADeferredShaderNothingIsDrawnAndNoForwardObjectsReturn)
{
    Shader& gbuffer = MakeShader(ForwardTestPass("Deferred", "gbuffer"));
    Shader& forward = MakeShader(ForwardTestPass("ForwardBase", "base"));
    AddObject("a", MakeMaterial(gbuffer), Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("b", MakeMaterial(forward), Vector3f(0.0f, 0.0f, 6.0f));
    RenderObjectDataContainer forwardObjects;
    RenderLoop& loop = Prepare();
    // A made-up address that is not read through. It stands for a stale value, so that null
    // afterwards proves the outputs were written. `copied` starts as true for the same reason.
    RenderTexture* depth = reinterpret_cast<RenderTexture*>(1);
    RenderTexture* depthNormals = depth;
    bool copied = true;
    RenderDeferredShading(loop, loop.opaqueObjects, forwardObjects, depth, depthNormals,
                          m_Results.visibleLights, copied);
    EXPECT_EQ(depth, nullptr);
    EXPECT_EQ(depthNormals, nullptr);
    EXPECT_FALSE(copied);
    // Object b has a forward pass and would go to the forward list in a working deferred render.
    // Without the shading shader it is not handed back either, so a caller cannot count on the
    // list to draw it.
    EXPECT_TRUE(forwardObjects.empty());
    EXPECT_TRUE(EventsAndDraws().empty());
}

TEST_F(DeferredShadingTest, TheGBufferHasFourTargetsAndTheEventsRunInOrderAroundTheResolve)
{
    UseDeferredShader();
    Shader& gbuffer = MakeShader(ForwardTestPass("Deferred", "gbuffer"));
    Shader& forward = MakeShader(ForwardTestPass("ForwardBase", "base"));
    AddObject("a", MakeMaterial(gbuffer), Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("b", MakeMaterial(forward), Vector3f(0.0f, 0.0f, 6.0f));
    struct Case
    {
        bool packedFormat;
        std::vector<int> formats;
    };
    for (const Case& c : {Case{true, {0, 0, 8, 8}}, Case{false, {0, 0, 0, 0}}})
    {
        m_Log.clear();
        // Index 8 is the format that the third and fourth target use when it is supported. Without
        // it they fall back to format 0, like the first two.
        GetGraphicsCaps().supportsRenderTextureFormat[8] = c.packedFormat;
        RenderObjectDataContainer forwardObjects;
        Render(forwardObjects);
        const std::vector<std::string> seen = EventsAndDraws();
        RenderLoop& loop = m_View.GetRenderLoop();
        for (int i = 0; i < kGBufferTargetCount; ++i)
        {
            RenderTexture* target = GetBuiltinTexture(loop, kBuiltinRenderTextureGBuffer0 + i);
            ASSERT_NE(target, nullptr) << i;
            EXPECT_EQ(target->GetName(), std::string("Deferred GBuffer"));
            EXPECT_EQ(int(target->GetColorFormat()), c.formats[size_t(i)]) << i;
        }
        // The object without a "Deferred" pass is returned for the forward pass. It was added
        // second and is therefore m_Renderers[1].
        ASSERT_EQ(forwardObjects.size(), 1u);
        EXPECT_EQ(forwardObjects[0].record->renderer, m_Renderers[1].get());
        // The G-buffer clear (colour, depth, stencil), the G-buffer draws, the lighting events,
        // the camera's colour clear of the resolve, then pass 1 of the shading shader between
        // events 8 and 9.
        const std::vector<std::string> expected = {"clear 7",       "event 4", "draw a gbuffer", "event 5",
                                                   "event 6",       "event 7", "clear 1",        "event 8",
                                                   "bound resolve", "event 9"};
        EXPECT_EQ(seen, expected);
        // Gives the targets back so that the next case has to ask for them again and picks their
        // formats under the changed support.
        ReleaseBuiltinTextures(loop);
    }
}

// The G-buffer pass lights an object without probes with the final ambient probe too.
TEST_F(DeferredShadingTest, TheGBufferPassTakesTheAmbientTheSettingsHold)
{
    UseDeferredShader();
    RenderSettings& settings = UseRenderSettings();
    settings.SetAmbientMode(kAmbientModeFlat);
    settings.SetAmbientSkyColor(ColorRGBAf(0.75f, 0.5f, 0.25f, 1.0f));
    Shader& gbuffer = MakeShader(ForwardTestPass("Deferred", "gbuffer"));
    ForwardTestRenderer& object = AddObject("a", MakeMaterial(gbuffer), Vector3f(0.0f, 0.0f, 5.0f));
    RenderObjectDataContainer forwardObjects;
    // Render fills the record from the settings through Prepare, so the colours set above count.
    // The object is drawn once, in the G-buffer pass, which is the one draw the check expects.
    Render(forwardObjects);
    ExpectDrawnWithTheFinalAmbient(object);
    ReleaseBuiltinTextures(m_View.GetRenderLoop());
}

TEST_F(DeferredShadingTest, ACameraThatClearsNothingKeepsItsDepthInTheGBuffer)
{
    UseDeferredShader();
    Shader& gbuffer = MakeShader(ForwardTestPass("Deferred", "gbuffer"));
    AddObject("a", MakeMaterial(gbuffer), Vector3f(0.0f, 0.0f, 5.0f));
    // Set before Render, as the loop reads the view's flags while it draws. The first clear is
    // then 1, colour alone, where a clearing camera gives 7; depth and stencil keep what they
    // held.
    m_View.clearFlags = kCameraClearNothing;
    RenderObjectDataContainer forwardObjects;
    Render(forwardObjects);
    const std::vector<std::string> seen = EventsAndDraws();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "clear 1");
}

TEST_F(DeferredShadingTest, StencilReferencesMarkLightingClassShadowRangeAndLayer)
{
    UseDeferredShader();
    Shader& gbuffer = MakeShader(ForwardTestPass("Deferred", "gbuffer"));
    Zelva::Material& material = MakeMaterial(gbuffer);
    // The reference stays valid when the far object is added, because the renderers have their own
    // allocations. The lightmap index is set through it before Render gathers the object data.
    ForwardTestRenderer& near = AddObject("near", material, Vector3f(0.0f, 0.0f, 5.0f));
    AddObject("far", material, Vector3f(0.0f, 0.0f, 5000.0f));
    LightmapIndices baked;
    baked.indices[kStaticLightmap] = 0;
    near.SetLightmapIndices(baked);
    m_Device.stencilRefs.clear();
    RenderObjectDataContainer forwardObjects;
    Render(forwardObjects);
    std::vector<int> refs;
    // The device records the references of the whole render. Those of the G-buffer are recognised
    // by their deferred bit. They are sorted because the draw order of the two objects is not what
    // is tested here.
    for (int ref : m_Device.stencilRefs)
        if ((ref & kGBufferStencilDeferred) != 0) // the G-buffer's; later passes set their own
            refs.push_back(ref);
    std::sort(refs.begin(), refs.end());
    // The lightmapped near object: 0x80; the far one: no lightmap, beyond the shadow distance.
    EXPECT_EQ(refs, (std::vector<int>{0x80, 0x80 | 0x40 | 0x20}));
    EXPECT_TRUE(ShaderLab::GetPassStencilSwitch()); // handed back after the lighting stage
}

TEST(DeferredStencilTest, TheFirstFourExcludedLayersGetBitsThreeToZero)
{
    // Lights exclude layers 2, 5, 6, 9 and 30; one light with a zero mask takes no part.
    const uint32_t all = 0xFFFFFFFFu;
    // The first light leaves out layers 2 and 9, the second 5, 6 and 30. The zero mask leaves out
    // all 32 and has to be ignored, or the count would be 32 and not 5. Bits are given in
    // ascending layer order from 3 down: 2 gets 3, 5 gets 2, 6 gets 1 and 9 gets 0. Layer 30 comes
    // fifth and gets -1, like a layer nobody excludes.
    const uint32_t masks[] = {all & ~(1u << 2) & ~(1u << 9), all & ~(1u << 5) & ~(1u << 6) & ~(1u << 30), 0u};
    const LayerStencilBits bits = BuildLayerStencilBits(masks, 3);
    EXPECT_EQ(bits.count, 5);
    EXPECT_EQ(bits.excludedMask, (1u << 2) | (1u << 5) | (1u << 6) | (1u << 9) | (1u << 30));
    const int expected[][2] = {{2, 3}, {5, 2}, {6, 1}, {9, 0}, {30, -1}, {0, -1}, {31, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(bits.bits[e[0]], e[1]) << "layer " << e[0];
    EXPECT_EQ(LightLayerStencilBits(bits, all), 0u);
    // A light gets the bits of the layers it excludes: 2 and 9 give bits 3 and 0, so 0x9.
    EXPECT_EQ(LightLayerStencilBits(bits, masks[0]), (1u << 3) | (1u << 0));
    EXPECT_EQ(LightLayerStencilBits(bits, all & ~(1u << 30)), 0u); // the fifth layer has no bit

    struct Case
    {
        bool lit;
        bool inRange;
        int layerBit;
        uint32_t expected;
    };
    // 0x80 is in each result. A false `lit` adds 0x40, a false `inRange` adds 0x20, and a layer
    // bit of 0 or more adds that bit: out of range with bit 3 gives 0x80 + 0x20 + 0x8 = 0xA8. With
    // -1 no layer bit is set.
    const Case cases[] = {{true, true, -1, 0x80},
                          {false, true, -1, 0xC0},
                          {false, false, -1, 0xE0},
                          {true, false, 3, 0x80 | 0x20 | 0x8},
                          {true, true, 0, 0x81}};
    for (const Case& c : cases)
        EXPECT_EQ(GBufferStencilReference(c.lit, c.inRange, c.layerBit), c.expected)
            << c.lit << c.inRange << c.layerBit;
}

TEST(DeferredSortTest, TheRecordsThemselvesEndInTheDeferredOrderOnTheJobQueue)
{
    const bool ownQueue = !JobQueueExists();
    if (ownQueue)
        CreateJobQueue(3);
    std::mt19937 random(7);
    // Below 64 records the calling thread sorts alone; from 64 on jobs take part.
    for (size_t count : {size_t(0), size_t(1), size_t(40), size_t(64), size_t(700), size_t(3000)})
        for (bool legacy : {false, true})
            for (bool buckets : {false, true})
            {
                RenderObjectDataContainer objects;
                objects.resize_initialized(count, RenderObjectData());
                for (size_t i = 0; i < count; ++i)
                {
                    RenderObjectData& o = objects[i];
                    // Small ranges of values make ties frequent in each key, so the later keys of
                    // the comparison get to decide as well.
                    o.sortingKey = random() % 2;
                    o.queue = int16_t(2000 + random() % 3);
                    o.lightmapIndices = random() % 3;
                    o.staticBatchIndex = int32_t(random() % 2);
                    o.distanceKey = float(random() % 40);
                    o.distanceSortPriority = uint16_t(random() % 3);
                    o.viewDepth = float(i); // the record's identity
                }
                JobFence fence;
                SortDeferredObjects(objects.begin(), objects.end(), buckets, legacy, fence);
                SyncFence(fence);
                // Uses the very comparison the sort was given, so any order among tied records
                // passes. It cannot tell whether a record was overwritten by a copy of another;
                // the identities below are there for that.
                EXPECT_TRUE(std::is_sorted(objects.begin(), objects.end(),
                                           [&](const RenderObjectData& a, const RenderObjectData& b)
                                           { return DeferredObjectLess(a, b, buckets, legacy); }))
                    << count << " records, legacy " << legacy << ", buckets " << buckets;
                std::vector<float> identities;
                for (const RenderObjectData& o : objects)
                    identities.push_back(o.viewDepth);
                // Sorted, the identities have to read 0, 1, 2 and so on up to `count` - 1. A
                // record moved wrongly between jobs would leave one number missing and another
                // doubled. Floats hold whole numbers of this size exactly.
                std::sort(identities.begin(), identities.end());
                for (size_t i = 0; i < count; ++i)
                    ASSERT_EQ(identities[i], float(i)) << "records lost or doubled, " << count;
            }
    if (ownQueue)
        DestroyJobQueue();
}
} // namespace
