// Render queues, tags and light modes, the active sub-shader by level of detail, the
// sub-shader of each rendering path and the removal of passes and sub-shaders the device
// cannot run.

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"
#include "Runtime/Textures/RenderTexture.h"

#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

namespace
{
// Returns the capture's own list by reference, so a test can clear it just before the step whose
// messages it wants to check.
std::vector<std::string>& ObjectsLogLines()
{
    return logcapture::Lines();
}

// Looks for a part of a line, so text that the log puts around a message does not matter.
bool ObjectsLogHas(const std::string& needle)
{
    for (const std::string& line : ObjectsLogLines())
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// Builds a stage whose sub-program has a GPU program, which is what makes it count as present when
// support is tested. The caller owns the returned reference. The inner objects are handed over
// without a Release here.
ShaderLab::Program* MakeUsableStageProgram(int slot)
{
    ShaderLab::Program* program = new ShaderLab::Program(1, slot);
    ShaderLab::SubProgram* subProgram = new ShaderLab::SubProgram("text", nullptr);
    subProgram->SetGpuProgram(new shaderlabtest::RecordedGpuProgram("text", false));
    program->AddSubProgram(subProgram);
    return program;
}

// A pass with the light mode tag (null: none); `complete` gives it both stages.
ShaderLab::Pass* MakeLitPass(const char* lightMode, bool complete = true)
{
    ShaderLab::Pass* pass = new ShaderLab::Pass(ShaderLab::Pass::kPassNormal);
    // Tags are pairs of IDs, tag to value. With null no entry is made, and GetTag then answers -1
    // for the light mode.
    if (lightMode)
        pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
    for (int slot : {int(ShaderLab::kProgramSlotVertex), int(ShaderLab::kProgramSlotFragment)})
    {
        // An incomplete pass stops after the vertex stage. Lacking a fragment shader is what makes
        // it unsupported in the removal tests.
        if (slot == ShaderLab::kProgramSlotFragment && !complete)
            break;
        ShaderLab::Program* program = MakeUsableStageProgram(slot);
        pass->SetProgram(slot, program);
        // The pass holds its own reference after SetProgram, so the one from creation is given up
        // here.
        program->Release();
    }
    return pass;
}
} // namespace

TEST(ShaderLabObjectsTest, RenderQueueTextsTakeANameAndAnOffset)
{
    struct Case
    {
        const char* text;
        bool ok;
        int queue;
    };
    // The offset is added to the named queue and its sign is optional: Geometry is 2000, so "+1"
    // and "1" both give 2001, and transparent is 3000, so -100 gives 2900. The name has to be
    // complete and start the text: "Geo", a leading space and a tail that is no number are
    // refused.
    const Case cases[] = {
        {"Geometry+1", true, 2001}, {"Geometry1", true, 2001},  {"transparent-100", true, 2900},
        {"Overlay", true, 4000},    {"BACKGROUND", true, 1000}, {"AlphaTest+50", true, 2500},
        {"GeometryX", false, 0},    {"Geo", false, 0},          {"", false, 0},
        {" Geometry", false, 0},
    };
    for (const Case& c : cases)
    {
        // A start value that no case expects, so a success that leaves the output unwritten is
        // noticed. After a failure the output is not checked.
        int queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.text, queue), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(queue, c.queue) << c.text;
        }
    }
    int queue = 0;
    ASSERT_TRUE(ParseRenderQueue("Overlay+99999999999999", queue));
    EXPECT_EQ(queue, 2147483647) << "an offset beyond the int range is clamped, not wrapped";
}

TEST(ShaderLabObjectsTest, TagsMatchWithoutCaseAndKeepTheFirstSpelling)
{
    EXPECT_EQ(GetShaderTagID("LightMode"), kShaderTagLightMode);
    EXPECT_EQ(GetShaderTagID("queue"), kShaderTagQueue);
    EXPECT_EQ(GetShaderTagName(kShaderTagVertex), "Vertex");
    const int id = GetShaderTagID("MyTagValue");
    EXPECT_EQ(GetShaderTagID("MYTAGVALUE"), id);
    EXPECT_EQ(GetShaderTagName(id), "MyTagValue");
    // IDs outside the table, above it or negative, get a placeholder name instead of being used as
    // an index.
    EXPECT_EQ(GetShaderTagName(1 << 30), "<unknown tag>");
    EXPECT_EQ(GetShaderTagName(-1), "<unknown tag>");
}

TEST(ShaderLabObjectsTest, StartUpEntryOwnsTheKeywordAndTagRegistries)
{
    const StartupCallbackRegistry& startup = StartupCallbackRegistry::Get();
    int entries = 0;
    // Finds the entry by its function pointer and counts the matches, so a missing registration
    // and a double one both fail.
    for (int i = 0; i < startup.GetCount(); ++i)
        if (startup.GetEntry(i).initialize == &InitializeShaderLabRuntime)
        {
            ++entries;
            EXPECT_EQ(startup.GetEntry(i).order, 0);
            EXPECT_EQ(startup.GetEntry(i).cleanup, &CleanupShaderLabRuntime);
        }
    EXPECT_EQ(entries, 1);

    InitializeShaderLabRuntime(nullptr);
    FindOrCreateShaderKeyword("STARTUP_FIRST_RUN");
    // The number is kept across the clean-up. In the second run it must be unknown again, while
    // the built-in keywords and tags are back under their fixed IDs.
    const int firstTag = GetShaderTagID("StartUpFirstRunTag");
    CleanupShaderLabRuntime(nullptr);
    InitializeShaderLabRuntime(nullptr);
    EXPECT_EQ(GetShaderKeywordName(31), "") << "the clean-up dropped the first run's keyword";
    EXPECT_EQ(GetShaderKeywordName(kShaderKeywordLodFadeCrossfade), "LOD_FADE_CROSSFADE");
    EXPECT_EQ(GetShaderTagName(firstTag), "<unknown tag>");
    EXPECT_EQ(GetShaderTagName(kShaderTagShadowSupport), "SHADOWSUPPORT");
}

TEST(ShaderLabObjectsTest, LightModeTagsInAnyCase)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::Pass* pass = MakeLitPass("forwardBASE");
    // The light mode is derived from the tags at this call. Later changes to the tag map take
    // effect when EvaluateTags runs again.
    pass->EvaluateTags();
    EXPECT_EQ(pass->GetLightMode(), ShaderLab::kLightModeForwardBase);
    pass->GetTags()[kShaderTagLightMode] = GetShaderTagID("NoSuchMode");
    ObjectsLogLines().clear();
    pass->EvaluateTags();
    // An unknown light mode is no failure: it is logged and the pass is treated as Always.
    EXPECT_EQ(pass->GetLightMode(), ShaderLab::kLightModeAlways);
    EXPECT_TRUE(ObjectsLogHas("Invalid lightMode: NoSuchMode"));
    pass->GetTags()[kShaderTagRequireOptions] = GetShaderTagID("softvegetation");
    pass->EvaluateTags();
    EXPECT_TRUE(pass->RequiresSoftVegetation());
    pass->Release();
}

TEST(ShaderLabObjectsTest, LevelOfDetailChoosesTheActiveSubShader)
{
    // Declared before the shader, so it is destroyed after it and is still there when the passes
    // and programs are released.
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::ParsedShader shader;
    for (int lod : {300, 200})
    {
        ShaderLab::SubShader* subShader = new ShaderLab::SubShader();
        subShader->SetLOD(lod);
        subShader->AddPass(MakeLitPass(nullptr));
        shader.AddSubShader(subShader);
    }
    // The first sub-shader whose level is within the limit wins. With 250, the one at 300 is
    // passed over and the one at 200, index 1, is taken.
    ShaderLab::SetGlobalMaximumShaderLOD(250);
    shader.ComputeActiveSubShader();
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1);
    ShaderLab::SetGlobalMaximumShaderLOD(150);
    shader.ComputeActiveSubShader();
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0) << "nothing qualifies";
    shader.SetMaximumLOD(400);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 0);
    // SetMaximumLOD recomputes the choice itself: 300 is above 299, so the index moves to 1
    // without another ComputeActiveSubShader call. The global limit needed that explicit call.
    shader.SetMaximumLOD(299);
    EXPECT_EQ(shader.GetActiveSubShaderIndex(), 1) << "the shader's own limit replaces the global one";
    // The limit is global, so it goes back to the largest int, which excludes no sub-shader in
    // later tests.
    ShaderLab::SetGlobalMaximumShaderLOD(2147483647);
}

TEST(ShaderLabObjectsTest, QueuesPathsAndFlagsOfTheActiveSubShader)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::ParsedShader shader;
    ShaderLab::SubShader* always = new ShaderLab::SubShader();
    always->AddPass(MakeLitPass("Always"));
    always->GetTags()[kShaderTagQueue] = GetShaderTagID("Transparent+1");
    always->GetTags()[kShaderTagIgnoreProjector] = GetShaderTagID("true");
    always->GetTags()[GetShaderTagID("DisableBatching")] = GetShaderTagID("LodFading");
    shader.AddSubShader(always);
    ShaderLab::SubShader* deferred = new ShaderLab::SubShader();
    deferred->AddPass(MakeLitPass("Deferred"));
    deferred->AddPass(MakeLitPass("ShadowCaster"));
    deferred->GetTags()[kShaderTagQueue] = GetShaderTagID("GeometryX");
    shader.AddSubShader(deferred);

    // Light modes have to be evaluated before ComputeActiveSubShader, as the path masks and the
    // shadow caster index are built from them.
    for (size_t s = 0; s < shader.GetSubShaderCount(); ++s)
        for (size_t p = 0; p < shader.GetSubShader(s).GetPassCount(); ++p)
            shader.GetSubShader(s).GetPass(p)->EvaluateTags();
    // Cleared after the tag evaluation, so the message about the undefined queue must come from
    // ComputeActiveSubShader.
    ObjectsLogLines().clear();
    shader.ComputeActiveSubShader();
    // The mask has one bit for each rendering path, so paths 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(shader.GetSubShader(0).GetRenderingPathMask(), (1 << 0) | (1 << 2))
        << "an ALWAYS pass serves 0 and 2";
    EXPECT_EQ(shader.GetSubShaderForPath(0), 0);
    EXPECT_EQ(shader.GetSubShaderForPath(2), 0);
    EXPECT_EQ(shader.GetSubShaderForPath(4), -1) << "an earlier path has a sub-shader of smaller index";
    EXPECT_EQ(shader.GetSubShaderForPath(1), -1);
    EXPECT_EQ(shader.GetShaderRenderQueue(), 3001);
    EXPECT_TRUE(shader.GetIgnoreProjector());
    EXPECT_EQ(shader.GetDisableBatching(), 2);
    EXPECT_FALSE(shader.HasLightingPasses()) << "an ALWAYS pass's paths are added after the lighting test";
    EXPECT_EQ(shader.GetSubShader(1).GetShadowCasterPassIndex(), 1);
    // The text "GeometryX" cannot be parsed, so this sub-shader is left at -1, the mark for having
    // no queue of its own.
    EXPECT_EQ(shader.GetSubShader(1).GetRenderQueue(), -1);
    EXPECT_EQ(shader.GetRenderQueue(1), 3001) << "a sub-shader without a queue takes the shader's";
    EXPECT_TRUE(ObjectsLogHas("Undefined Queue: 'GeometryX'"));
    // The tag still holds the ID of its text; the parsed number 3001 is kept apart from it.
    EXPECT_EQ(shader.GetTag(kShaderTagQueue, false), GetShaderTagID("Transparent+1"));
}

TEST(ShaderLabObjectsTest, AnUnsupportedPassTakesItsWholePathOrSubShader)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ShaderLab::SetRecordedShaderName("Test/Removal");
    {
        // An unsupported FORWARDADD pass also removes the FORWARDBASE pass; the shadow caster stays.
        ShaderLab::SubShader subShader;
        subShader.AddPass(MakeLitPass("ForwardBase"));
        subShader.AddPass(MakeLitPass("ForwardAdd", false));
        subShader.AddPass(MakeLitPass("ShadowCaster"));
        subShader.UpdateFlags();
        EXPECT_TRUE(subShader.RemoveUnsupportedPasses());
        // Of three passes two are dropped and the list closes up, so the shadow caster moves from
        // index 2 to 0.
        ASSERT_EQ(subShader.GetPassCount(), 1u);
        EXPECT_EQ(subShader.GetValidPassCount(), 1);
        EXPECT_EQ(subShader.GetPass(0)->GetLightMode(), ShaderLab::kLightModeShadowCaster);
    }
    {
        // An unsupported pass without a light mode (or a vertex-lit one) takes the sub-shader.
        for (const char* lightMode : {static_cast<const char*>(nullptr), "Vertex", "vertexlm"})
        {
            ShaderLab::SubShader subShader;
            // This pass is complete and would survive by itself; it goes because the other one
            // takes the whole sub-shader with it.
            subShader.AddPass(MakeLitPass("ForwardBase"));
            subShader.AddPass(MakeLitPass(lightMode, false));
            EXPECT_FALSE(subShader.RemoveUnsupportedPasses()) << (lightMode ? lightMode : "none");
        }
    }
    {
        // A shader keeps the sub-shaders that survive; a sub-shader losing every pass goes.
        ShaderLab::ParsedShader shader;
        ShaderLab::SubShader* first = new ShaderLab::SubShader();
        first->AddPass(MakeLitPass("Deferred", false));
        shader.AddSubShader(first);
        ShaderLab::SubShader* second = new ShaderLab::SubShader();
        second->AddPass(MakeLitPass(nullptr));
        shader.AddSubShader(second);
        // These warnings are checked on the console, not in the captured log lines. The capture
        // surrounds just the removal, so it holds no other output.
        testing::internal::CaptureStdout();
        shader.RemoveUnsupportedSubShaders();
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_EQ(shader.GetSubShaderCount(), 1u);
        // Tells which sub-shader is left: the second one's pass has no light mode, while the
        // removed one was tagged Deferred.
        EXPECT_EQ(shader.GetSubShader(0).GetPass(0)->GetTag(kShaderTagLightMode), -1);
        EXPECT_NE(console.find("WARNING: Shader Unsupported: 'Test/Removal' - All passes removed\n"),
                  std::string::npos);
        EXPECT_NE(
            console.find("WARNING: Shader Unsupported: 'Test/Removal' - Pass '' has no fragment shader\n"),
            std::string::npos);
    }
    ShaderLab::SetRecordedShaderName("");
}

TEST(ShaderLabObjectsTest, GrabPassesNeedRenderTexturesOfAnySizeAndUsePassesAreNeverSupported)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    const GraphicsCaps saved = GetGraphicsCaps();
    struct Case
    {
        bool renderTextures;
        bool switchedOn;
        int npot;
        bool supported;
    };
    // All three conditions have to hold. A size support of 1 or 2 is enough and 0 is not; the last
    // two rows each fail through one of the switches.
    const Case cases[] = {
        {true, true, 1, true},   {true, true, 2, true},   {true, true, 0, false},
        {false, true, 2, false}, {true, false, 2, false},
    };
    // One pass serves all the cases, because IsSupported reads the capabilities and the switch at
    // the time of the call.
    ShaderLab::Pass* grab = new ShaderLab::Pass(ShaderLab::Pass::kPassGrab);
    for (const Case& c : cases)
    {
        GetGraphicsCaps().supportsRenderTextures = c.renderTextures;
        GetGraphicsCaps().npotRenderTextureSupport = c.npot;
        RenderTexture::SetEnabled(c.switchedOn);
        EXPECT_EQ(grab->IsSupported(), c.supported) << c.renderTextures << c.switchedOn << c.npot;
    }
    // This switch is not part of the saved capabilities, so it has to be put back separately.
    RenderTexture::SetEnabled(true);
    grab->Release();
    ShaderLab::Pass* usePass = new ShaderLab::Pass(ShaderLab::Pass::kPassUsePass);
    EXPECT_FALSE(usePass->IsSupported());
    usePass->Release();
    GetGraphicsCaps() = saved;
}

TEST(ShaderLabObjectsTest, FallbackCopiesShareThePassesAndAMissingOneIsReported)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    // The finder below captures nothing, so it reaches the target through a static variable. The
    // pointer refers to a local shader, which is why the finder is removed before the test ends.
    static ShaderLab::ParsedShader* s_FallbackTarget = nullptr;
    ShaderLab::ParsedShader target;
    ShaderLab::SubShader* targetSub = new ShaderLab::SubShader();
    targetSub->AddPass(MakeLitPass("ForwardBase"));
    targetSub->SetLOD(100);
    target.AddSubShader(targetSub);
    s_FallbackTarget = &target;
    ShaderLab::SetShaderDependencyFinder(
        [](const std::string& name, bool* found) -> ShaderLab::ParsedShader*
        {
            *found = name == "Known";
            return *found ? s_FallbackTarget : nullptr;
        });

    ShaderLab::SetRecordedShaderName("Test/Fallback");
    ShaderLab::ParsedShader missing;
    missing.SetFallbackName("Missing");
    testing::internal::CaptureStdout();
    missing.ResolveFallback();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Shader 'Test/Fallback': fallback shader 'Missing' not found\n");
    // A missing fallback is reported and otherwise ignored; the shader just gains no sub-shaders.
    EXPECT_EQ(missing.GetSubShaderCount(), 0u);

    {
        ShaderLab::ParsedShader shader;
        shader.SetFallbackName("Known");
        shader.ResolveFallback();
        ASSERT_EQ(shader.GetSubShaderCount(), 1u);
        // Both sub-shaders hold the same pass object, so it must outlive either one. The inner
        // scope destroys the borrowing shader first, and the check after it uses the original
        // again.
        EXPECT_EQ(shader.GetSubShader(0).GetPass(0), targetSub->GetPass(0)) << "passes are shared";
        EXPECT_EQ(shader.GetSubShader(0).GetLOD(), 100);
        // A pair of dependency name and shader name. CheckDependencies looks up the second part,
        // so only "Nowhere" is reported.
        shader.GetDependencies().push_back({"BaseMap", "Nowhere"});
        shader.GetDependencies().push_back({"Other", "Known"});
        testing::internal::CaptureStdout();
        shader.CheckDependencies();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Shader 'Test/Fallback': dependency 'BaseMap' shader 'Nowhere' not found\n");
        EXPECT_STREQ(shader.FindDependency("Other"), "Known");
        // Dependency names are compared with case, unlike tags, and an unknown one gives null.
        EXPECT_EQ(shader.FindDependency("other"), nullptr);
    }
    // The copy's reference is gone; the original pass is still usable.
    target.ComputeActiveSubShader();
    EXPECT_EQ(target.GetSubShader(0).GetPassCount(), 1u);
    ShaderLab::SetShaderDependencyFinder(nullptr);
    ShaderLab::SetRecordedShaderName("");
}

TEST(ShaderLabObjectsTest, ShaderErrorsAreOrderedAndDeduplicated)
{
    ShaderErrors errors;
    errors.AddError("second", 4, false);
    errors.AddError("first", 2, false);
    // The same message, line and kind as the entry before, so it is merged: five calls leave four
    // entries.
    errors.AddError("first", 2, false);
    errors.AddError("a warning", 1, true);
    errors.AddError("kept", 9, false, true);
    ASSERT_EQ(errors.GetErrors().size(), 4u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "first") << "errors before warnings, then by line";
    EXPECT_EQ(errors.GetErrors().rbegin()->message, "a warning");
    EXPECT_TRUE(errors.HasErrors());
    errors.Clear();
    ASSERT_EQ(errors.GetErrors().size(), 1u);
    EXPECT_EQ(errors.GetErrors().begin()->message, "kept");
    ShaderErrors onlyWarnings;
    onlyWarnings.AddError("w", 1, true);
    // A list with nothing but warnings counts as having no errors, although it is not empty.
    EXPECT_FALSE(onlyWarnings.HasErrors());
}
