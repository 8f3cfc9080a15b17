// The ShaderLab grammar, its recorded errors and the conversion into runtime shaders for
// the running device.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderLabConversion.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/Shaders/ShaderLabParser.h"
#include "Runtime/Shaders/Tests/ShaderLabTestDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Owns the property-name table for a test that needs ids, and runs at the full Direct3D 11
// feature level.
struct ParserTestNames
{
    // The member initialisers run before the body, so owns records whether the table already
    // existed before InitializePropertyNameTable is called. Reading it afterwards would always
    // claim ownership or never.
    ParserTestNames()
        : owns(!IsPropertyNameTableInitialized()), savedLevel(GetGraphicsCaps().d3d11FeatureLevel)
    {
        InitializePropertyNameTable(nullptr);
        GetGraphicsCaps().d3d11FeatureLevel = 5;
    }
    ~ParserTestNames()
    {
        GetGraphicsCaps().d3d11FeatureLevel = savedLevel;
        // A table that existed before this object is left alone, because ids handed out earlier by
        // other code still depend on it.
        if (owns)
            CleanupPropertyNameTable(nullptr);
    }
    bool owns;
    int savedLevel;
};

// Looks for an exact message. The default line of -100 means any line; it can't be -1 or 0,
// because callers pass those as real line values for messages that belong to the whole shader.
bool ParserErrorsHold(const ShaderErrors& errors, const std::string& message, int line = -100)
{
    for (const ShaderError& error : errors.GetErrors())
        if (error.message == message && (line == -100 || error.line == line))
            return true;
    return false;
}

// The shared source for the tree test and the conversion test. The category sets the depth test,
// so the pass can only have it by inheritance. Program "vp" has two variants, of which the first
// needs keyword "A", and "fp" has one, so both the order and the number of variants can be
// checked.
const char* const kTwoStagePass = R"(
Shader "Test/Basic" {
  Properties {
    [HideInInspector] [Foo] _Color ("Main Color", Color) = (1, 0.5, 0, 1)
    _Cutoff ("Cutoff", Range(0, 1)) = 0.5
    _MainTex ("Base", 2D) = "white" { TexGen SphereMap }
  }
  Category {
    ZTest [_ZTest]
    SubShader {
      Tags { "Queue" = "Transparent+1" }
      LOD 200
      Pass {
        Name "base"
        Tags { LightMode = ForwardBase }
        Blend SrcAlpha OneMinusSrcAlpha
        Cull Front
        Stencil { Ref [_Ref] Comp Equal Pass Replace }
        Program "vp" { SubProgram "d3d11 " { Keywords { "A" } "vertex-a" } SubProgram "d3d11 " { "vertex" } }
        Program "fp" { SubProgram "d3d11 " { "fragment" } }
        SetTexture [_MainTex] { combine texture * primary double, texture }
      }
    }
  }
  Fallback "Other", 1
}
)";
} // namespace

TEST(ShaderLabParserTest, TreeHoldsPropertiesStateAndPrograms)
{
    // Declared first and so destroyed last: everything parsed or converted below is released while
    // the recording device still exists.
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree =
        ShaderLab::ParseShaderText(kTwoStagePass, std::strlen(kTwoStagePass), kGfxRendererD3D11, errors);
    // A fatal assertion, since each line below dereferences the tree.
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->name, "Test/Basic");
    // Parsing also writes the shader's name to global state. Later messages can use it, and the
    // on-demand test at the end relies on it being put back.
    EXPECT_EQ(ShaderLab::GetRecordedShaderName(), "Test/Basic");
    EXPECT_EQ(tree->fallback, "Other");
    ASSERT_EQ(tree->properties.size(), 3u);
    // The two bracketed attributes part ways: [HideInInspector] becomes a flag bit, while the
    // unknown [Foo] is kept as text and is the sole entry in attributes.
    EXPECT_EQ(tree->properties[0].flags, 1);
    EXPECT_EQ(tree->properties[0].attributes, std::vector<std::string>{"Foo"});
    EXPECT_EQ(tree->properties[1].type, ShaderLab::ParserProperty::kRange);
    // For a Range the third slot holds the upper limit. With Range(0, 1) = 0.5 the value 1 can't
    // be mistaken for the lower limit 0 or the default 0.5.
    EXPECT_EQ(tree->properties[1].defaultValue[2], 1.0f);
    EXPECT_EQ(tree->properties[2].textureDimension, 2);
    // The TexGen message sits in the same list as errors but counts as a warning, so HasErrors
    // stays false and the tree is usable.
    EXPECT_TRUE(ParserErrorsHold(errors, "Fixed function TexGen used; it doesn't do anything now"));
    EXPECT_FALSE(errors.HasErrors());

    ASSERT_EQ(tree->subShaders.size(), 1u);
    const ShaderLab::ParserSubShader& subShader = *tree->subShaders[0];
    EXPECT_EQ(subShader.lod, 200);
    ASSERT_EQ(subShader.passes.size(), 1u);
    const ShaderLab::ParserPass& pass = *subShader.passes[0];
    // The source says "base"; names are upper-cased while parsing, which matters to whoever looks
    // a pass up by name.
    EXPECT_EQ(pass.state.name, "BASE");
    EXPECT_EQ(pass.state.depthTest.propertyId, PropertyNameToID("_ZTest"))
        << "the category's state is inherited";
    // Blend was given just two factors, and they serve for alpha as well as for colour: SrcAlpha
    // is 5 and OneMinusSrcAlpha is 10.
    EXPECT_EQ(pass.state.srcBlendAlpha.value, 5.0f);
    EXPECT_EQ(pass.state.dstBlendAlpha.value, 10.0f);
    EXPECT_EQ(pass.state.cull.value, 1.0f);
    EXPECT_EQ(pass.state.stencilBoth.comparison.value, 3.0f);
    EXPECT_EQ(pass.state.stencilBoth.passOp.value, 2.0f);
    EXPECT_EQ(pass.state.stencilRef.propertyId, PropertyNameToID("_Ref"));
    // The programs array is indexed by stage: "vp" lands at 1 and "fp" at 2.
    ASSERT_TRUE(pass.programs[1] && pass.programs[2]);
    ASSERT_EQ(pass.programs[1]->subPrograms.size(), 2u);
    // Variants keep their source order, so the one with keyword "A" comes first. The conversion
    // test depends on this when it checks which text reaches the device.
    EXPECT_EQ(pass.programs[1]->subPrograms[0]->text, "vertex-a");
    EXPECT_TRUE(pass.programs[1]->subPrograms[0]->keywords.IsEnabled(FindOrCreateShaderKeyword("A")));
    ASSERT_EQ(pass.textureStages.size(), 1u);
    // The OR adds one new bit. The 0x00040000 part is already set in 0x02050103, so the expected
    // value is 0x02050107.
    EXPECT_EQ(pass.textureStages[0].colorCombiner, 0x02050103u | 0x00040004u) << "texture * primary double";
}

TEST(ShaderLabParserTest, ConversionBuildsTheRuntimeShader)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree;
    // ParseShader does both steps: it fills tree with the parsed form and returns the converted
    // shader, which the caller must own.
    std::unique_ptr<ShaderLab::ParsedShader> shader(
        ShaderLab::ParseShader(kTwoStagePass, std::strlen(kTwoStagePass), tree, errors, kGfxRendererD3D11));
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaderCount(), 1u);
    // "Transparent" stands for 3000 and the tag adds 1, which gives 3001.
    EXPECT_EQ(shader->GetShaderRenderQueue(), 3001);
    ShaderLab::Pass& pass = *shader->GetSubShader(0).GetPass(0);
    EXPECT_EQ(pass.GetName(), "BASE");
    EXPECT_EQ(pass.GetLightMode(), ShaderLab::kLightModeForwardBase);
    ASSERT_NE(pass.GetProgram(1), nullptr);
    EXPECT_EQ(pass.GetProgram(1)->GetSubProgramCount(), 2u);
    // Program 1 has two variants, yet "vertex" is absent from the list, so a later variant reaches
    // the device at some point after conversion.
    EXPECT_EQ(device.createdTexts, (std::vector<std::string>{"vertex-a", "fragment"}))
        << "only each program's first variant is created at once";
    EXPECT_EQ(pass.GetState().GetEntries().size(), 1u);
    // The list holds _ZTest, which the pass inherited from its category. The stencil reference
    // also names a property, _Ref, but that is not part of this list.
    EXPECT_EQ(shader->GetStatePropertyNames(), std::vector<int32_t>{PropertyNameToID("_ZTest")});
    // Starts at a value other than the expected 0.5, so a lookup that returns true without writing
    // the result would be noticed.
    float cutoff = 0.0f;
    EXPECT_TRUE(shader->GetDefaultProperties().GetFloat(PropertyNameToID("_Cutoff"), cutoff));
    EXPECT_EQ(cutoff, 0.5f);
    Vector4f color;
    EXPECT_TRUE(shader->GetDefaultProperties().GetVector(PropertyNameToID("_Color"), color));
    // The green component is the one to compare, as 0.5 occurs nowhere else in (1, 0.5, 0, 1).
    EXPECT_EQ(color.y, 0.5f);
    EXPECT_EQ(shader->GetFallbackName(), "Other");
}

TEST(ShaderLabParserTest, SemanticErrorsKeepTheTreeButGiveNoShader)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    struct Case
    {
        const char* body;
        const char* message;
    };
    // Each body is well formed as grammar but wrong in meaning: a repeated stage, a channel that
    // can't be bound, an unknown program type and an #error directive. The newline after "#error
    // stopped" is needed because the closing braces are appended to the body and would otherwise
    // stand on the directive's own line.
    const Case cases[] = {
        {"Pass { Program \"vp\" { SubProgram { \"a\" } } Program \"vp\" { SubProgram { \"b\" } } }",
         "Shader program of type 'vp' already exists"},
        {"Pass { BindChannels { Bind \"Normal\", Color } }", "Invalid channel binding (1 to 1)"},
        {"Pass { Program \"xp\" { } }", "Shader program had errors"},
        {"Pass { }\n#error stopped\n", "stopped"},
    };
    for (const Case& c : cases)
    {
        const std::string text = std::string("Shader \"S\" { SubShader { ") + c.body + " } }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(text.data(), text.size(), tree, errors, kGfxRendererD3D11));
        // This pair of checks is what separates a semantic error from a syntax error: the tree
        // survives, but no runtime shader is built. In the next test both are null.
        EXPECT_EQ(shader, nullptr) << c.body;
        EXPECT_NE(tree, nullptr) << c.body;
        EXPECT_TRUE(ParserErrorsHold(errors, c.message)) << c.body;
    }
}

TEST(ShaderLabParserTest, BrokenSourcesFailWithParseErrorsAtTheirLines)
{
    struct Case
    {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"Shader \"S\" {\n SubShader {\n Pass {", 3},
        {"Shader \"S\" { SubShader { Pass { } } } }", 1},
        {"Shader \"S\" {\n\n SubShader { Pass { Name \"x } } }", 3},
        {"Shader \"S\" { /* never closed\n\n", 3},
        {"Shader \"S\" { SubShader { Pass { ZTest [_Z } } }", 1},
        {"Shader \"S\" { SubShader { } }", 1},
        {"", 1},
        {"Shader", 1},
        {"\n#warning at the very end", 2}, // the scanner fails before the first token
    };
    for (const Case& c : cases)
    {
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        // The result is compared without being stored, since a null pointer leaves nothing to
        // release.
        EXPECT_EQ(ShaderLab::ParseShader(c.text, std::strlen(c.text), tree, errors, kGfxRendererNull),
                  nullptr)
            << c.text;
        EXPECT_EQ(tree, nullptr) << c.text;
        // Must be fatal: the next line dereferences begin(), which an empty list doesn't allow.
        ASSERT_FALSE(errors.GetErrors().empty()) << c.text;
        const ShaderError& error = *errors.GetErrors().begin();
        // rfind with position 0 can match at the very start only, so this is a "starts with" test
        // that doesn't search the rest of the message.
        EXPECT_EQ(error.message.rfind("Parse error: ", 0), 0u) << c.text << ": " << error.message;
        EXPECT_EQ(error.line, c.line) << c.text;
    }
    // Deep nesting fails instead of exhausting the stack.
    std::string deep = "Shader \"S\" { ";
    // The 300 categories are never closed, so this text would fail at its end in any case.
    // Checking the message is what proves that the nesting limit was reached first.
    for (int i = 0; i < 300; ++i)
        deep += "Category { ";
    ShaderErrors errors;
    EXPECT_EQ(ShaderLab::ParseShaderText(deep.data(), deep.size(), kGfxRendererNull, errors), nullptr);
    EXPECT_TRUE(ParserErrorsHold(errors, "Parse error: memory exhausted"));
}

TEST(ShaderLabParserTest, IntegerNumbersNoIntHoldsAreClampedWithAWarningAtTheirLine)
{
    // Numbers are read as floats; where a field is an integer, one outside the range of an int
    // has no integer part an int can hold.
    struct Case
    {
        const char* name;
        const char* body; // a sub-shader's body; its second line holds the number
        // A plain function pointer, so each reader lambda in the table has to capture nothing.
        int (*field)(const ShaderLab::ParserShader&);
        int expected;
        const char* warning; // empty: none
    };
    auto lod = [](const ShaderLab::ParserShader& s) { return s.subShaders[0]->lod; };
    // The limits follow from reading numbers as floats. Just below 2^31 floats lie 128 apart, so
    // 2147483520 is the largest one an int can hold, and 2147483647 itself would round up to
    // 2147483648. The smallest int is written as -2147483647 - 1 because the literal 2147483648
    // doesn't fit an int. Converting an out-of-range float to int is undefined in C++, so the
    // clamp has to come before the conversion.
    const Case cases[] = {
        {"a LOD in range keeps its integer part", "\nLOD 250.75 Pass { }", lod, 250, ""},
        {"the largest int still fits", "\nLOD 2147483520 Pass { }", lod, 2147483520, ""},
        {"a LOD past the largest int", "\nLOD 3000000000 Pass { }", lod, 2147483647,
         "LOD 3e+09 is out of range; 2147483647 is used"},
        {"a LOD below the smallest int", "\nLOD -3000000000 Pass { }", lod, -2147483647 - 1,
         "LOD -3e+09 is out of range; -2147483648 is used"},
        {"a LOD far past the largest int", "\nLOD 100000000000000000000 Pass { }", lod, 2147483647,
         "LOD 1e+20 is out of range; 2147483647 is used"},
        {"a vector parameter's count",
         "Pass { Program \"vp\" { SubProgram \"d3d11 \" { \"v\"\nVector 0 [_V] 5000000000 } } }",
         [](const ShaderLab::ParserShader& s)
         { return s.subShaders[0]->passes[0]->programs[1]->subPrograms[0]->values[0].count; },
         2147483647, "Parameter count 5e+09 is out of range; 2147483647 is used"},
        {"a texture's sampler index",
         "Pass { Program \"vp\" { SubProgram \"d3d11 \" { \"v\"\nSetTexture 1 [_T] 2D -10000000000 } } }",
         [](const ShaderLab::ParserShader& s)
         { return s.subShaders[0]->passes[0]->programs[1]->subPrograms[0]->textures[0].samplerIndex; },
         -2147483647 - 1, "Sampler index -1e+10 is out of range; -2147483648 is used"},
        {"a constant buffer's size",
         "Pass { Program \"vp\" { SubProgram \"d3d11 \" { \"v\"\nConstBuffer \"CB\" 4000000000 } } }",
         [](const ShaderLab::ParserShader& s)
         { return s.subShaders[0]->passes[0]->programs[1]->subPrograms[0]->constantBuffers[0].size; },
         2147483647, "Constant buffer size 4e+09 is out of range; 2147483647 is used"},
    };
    // Besides the name table, this sets feature level 5, at which "d3d11 " sub-programs are kept.
    // If they were skipped, the field readers above would index empty vectors.
    ParserTestNames names;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("Shader \"N\" { SubShader { ") + c.body + " } }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree =
            ShaderLab::ParseShaderText(text.data(), text.size(), kGfxRendererD3D11, errors);
        ASSERT_NE(tree, nullptr);
        // Clamping is reported as a warning, so the tree is still delivered and holds the replaced
        // value.
        EXPECT_FALSE(errors.HasErrors());
        EXPECT_EQ(c.field(*tree), c.expected);
        // An empty string's first character is the terminator, which reads as false. Such a case
        // demands a completely empty list, so even a needless warning fails it.
        if (*c.warning)
            EXPECT_TRUE(ParserErrorsHold(errors, c.warning, 2));
        else
            EXPECT_TRUE(errors.GetErrors().empty());
    }
}

TEST(ShaderLabParserTest, ByteOrderMarkIsSkippedOnlyBeforeText)
{
    const std::string body = "Shader \"S\" { Fallback Off }";
    ShaderErrors errors;
    // The length passed in counts bytes, so the three bytes of the mark are added to the body's
    // size.
    EXPECT_NE(ShaderLab::ParseShaderText(("\xEF\xBB\xBF" + body).c_str(), body.size() + 3, kGfxRendererNull,
                                         errors),
              nullptr);
    std::unique_ptr<ShaderLab::ParserShader> tree =
        ShaderLab::ParseShaderText(body.c_str(), body.size(), kGfxRendererNull, errors);
    ASSERT_NE(tree, nullptr);
    // A shader may parse without having any sub-shader at all, whereas an empty SubShader block is
    // a parse error, as the cases of broken sources show.
    EXPECT_TRUE(tree->fallbackOff);
    // Without sub-shaders the conversion rejects it, silently when the fallback is off.
    ShaderErrors conversionErrors;
    EXPECT_EQ(ShaderLab::BuildParsedShader(*tree, conversionErrors, true), nullptr);
    EXPECT_TRUE(conversionErrors.GetErrors().empty());
    // After the mark is skipped nothing is left, and the result is the same as for an empty text:
    // no tree.
    EXPECT_EQ(ShaderLab::ParseShaderText("\xEF\xBB\xBF", 3, kGfxRendererNull, errors), nullptr);
}

TEST(ShaderLabParserTest, ConversionMessagesForFallbacksUsePassesAndDeferredPasses)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    // With no deferred render loop, the pass tagged "Deferred" in the last block is removed, which
    // leaves that shader with nothing to draw.
    GetGraphicsCaps().hasDeferredRenderLoop = false;
    {
        const char* text =
            "Shader \"Self\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } Program "
            "\"fp\" { SubProgram { \"f\" } } } } Fallback \"Self\" }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(text, std::strlen(text), tree, errors, kGfxRendererD3D11));
        ASSERT_NE(shader, nullptr);
        EXPECT_TRUE(ParserErrorsHold(errors, "can't fallback to the same shader name 'Self'", 0));
        EXPECT_EQ(shader->GetFallbackName(), "");
    }
    {
        const char* text = "Shader \"U\" { SubShader { UsePass \"NoSlash\" } }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        EXPECT_EQ(ShaderLab::ParseShader(text, std::strlen(text), tree, errors, kGfxRendererD3D11), nullptr);
        // Without a "/" there is no pass name to look up. The sub-shader ends up without passes,
        // so a second message follows saying that nothing suitable is left; both carry line -1.
        EXPECT_TRUE(
            ParserErrorsHold(errors, "UsePass: unable to separate shader/passname part in 'NoSlash'", -1));
        EXPECT_TRUE(ParserErrorsHold(errors,
                                     "Shader is not supported on this GPU (none of subshaders/fallbacks are "
                                     "suitable)",
                                     -1));
        // A shader made from a script's source text is told so.
        EXPECT_EQ(ShaderLab::ParseShader(text, std::strlen(text), tree, errors, kGfxRendererD3D11, false),
                  nullptr);
        EXPECT_TRUE(
            ParserErrorsHold(errors,
                             "Shader is not supported. Are you creating a fixed function shader using "
                             "Material(string) constructor?",
                             -1));
    }
    {
        // Cleared first, so that the 'D' in the warning can only come from the parse below and not
        // from a name recorded earlier.
        ShaderLab::SetRecordedShaderName("");
        const char* text = "Shader \"D\" { SubShader { Pass { Tags { \"LightMode\" = \"Deferred\" } } } }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ShaderLab::ParseShader(text, std::strlen(text), tree, errors, kGfxRendererD3D11), nullptr);
        // The removal warning goes to standard output. Comparing the whole captured text also
        // proves that nothing else was printed.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WARNING: Shader Unsupported: 'D' - All passes removed\n");
    }
}

TEST(ShaderLabParserTest, SubProgramsAreChosenByPlatformText)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    // ParserTestNames isn't used in this test, so the feature level is saved here and put back by
    // hand on the last line.
    const int savedLevel = GetGraphicsCaps().d3d11FeatureLevel;
    struct Case
    {
        int renderer;
        int featureLevel;
        const char* platform;
        // The function's result is the reverse of what its name suggests: true means the
        // sub-program is left out for this renderer, false means it is kept.
        bool skipped;
    };
    // On Direct3D 11 the feature level decides: at level 1 "d3d11_9x " is kept and "d3d11 "
    // skipped, and at level 5 "d3d11 " is kept. The trailing space is part of the platform text.
    // Xbox One skips "d3d11 ", while Direct3D 12 keeps even an arbitrary text.
    const Case cases[] = {
        {kGfxRendererD3D11, 1, "d3d11 ", true},    {kGfxRendererD3D11, 1, "d3d11_9x ", false},
        {kGfxRendererD3D11, 5, "d3d11 ", false},   {kGfxRendererD3D11, 5, "d3d9 ", true},
        {kGfxRendererD3D9, 0, "d3d9 ", false},     {kGfxRendererOpenGL, 0, "opengl ", false},
        {kGfxRendererD3D12, 0, "anything", false}, {kGfxRendererPS4, 0, "ps4 ", false},
        {kGfxRendererXboxOne, 0, "d3d11 ", true},  {kGfxRendererPSVita, 0, "psp2 ", false},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().d3d11FeatureLevel = c.featureLevel;
        EXPECT_EQ(ShaderLab::IsSubProgramForRenderer(c.renderer, c.platform), c.skipped)
            << c.renderer << " " << c.featureLevel << " " << c.platform;
    }
    // A null platform is kept for the renderer rather than skipped.
    EXPECT_FALSE(ShaderLab::IsSubProgramForRenderer(kGfxRendererD3D11, nullptr));

    // The OpenGL core/ES renderers take the prefixes the running context registered.
    GraphicsCapsGLES savedGLES = GetGraphicsCaps().gles;
    // The count limits which prefixes are valid, so both fields are set together: one entry,
    // "glcore ", which makes "gles3 " a text to skip.
    GetGraphicsCaps().gles.shaderPrefixes[0] = "glcore ";
    GetGraphicsCaps().gles.shaderPrefixCount = 1;
    EXPECT_FALSE(ShaderLab::IsSubProgramForRenderer(kGfxRendererOpenGLCore, "glcore "));
    EXPECT_TRUE(ShaderLab::IsSubProgramForRenderer(kGfxRendererOpenGLCore, "gles3 "));
    EXPECT_EQ(ShaderLab::GetGLPlatformNames(), std::vector<std::string>{"glcore "});
    GetGraphicsCaps().gles = savedGLES;

    // Parsing for Direct3D 11 at a 9.x level keeps only the "_9x" sub-program.
    GetGraphicsCaps().d3d11FeatureLevel = 1;
    const char* text =
        "Shader \"P\" { SubShader { Pass { Program \"vp\" { SubProgram \"d3d11 \" { \"full\" } "
        "SubProgram \"d3d11_9x \" { \"low\" } SubProgram \"d3d9 \" { \"old\" } } } } }";
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree =
        ShaderLab::ParseShaderText(text, std::strlen(text), kGfxRendererD3D11, errors);
    ASSERT_NE(tree, nullptr);
    const ShaderLab::ParserProgram& program = *tree->subShaders[0]->passes[0]->programs[1];
    // Skipped sub-programs are dropped while parsing, so they never enter the tree: of the three
    // in the text, one remains.
    ASSERT_EQ(program.subPrograms.size(), 1u);
    EXPECT_EQ(program.subPrograms[0]->text, "low");
    GetGraphicsCaps().d3d11FeatureLevel = savedLevel;
}

TEST(ShaderLabParserTest, ConversionKeepsWhatTheDeviceCanRun)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    // Taken after ParserTestNames has set feature level 5. Restoring it at the end therefore
    // brings back level 5, and the destructor of names then restores the level from before the
    // test.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    // Builds texture declarations for a sub-program; textures(2) gives " SetTexture 0 [_T0] 2D
    // SetTexture 1 [_T1] 2D".
    auto textures = [](int count)
    {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += " SetTexture " + std::to_string(i) + " [_T" + std::to_string(i) + "] 2D";
        return out;
    };
    // Pass 0: lighting without a light mode; pass 1: a shadow caster with a literal offset.
    const std::string text =
        "Shader \"C\" { SubShader {\n"
        " Pass { Lighting On Program \"vp\" { SubProgram { Keywords { \"SHADOWS_NATIVE\" } \"native\"" +
        textures(9) + " } SubProgram { \"plain\" } } Program \"fp\" { SubProgram { \"f\"" + textures(2) +
        " } } }\n"
        " Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Offset 1, 1 Program \"vp\" { SubProgram { \"v\" } "
        "} "
        "Program \"fp\" { SubProgram { \"f\" } } }\n"
        "} }";
    struct Case
    {
        bool nativeShadows;
        size_t vertexVariants;
    };
    // Without native shadow maps the SHADOWS_NATIVE variant is dropped and just "plain" remains,
    // giving one variant. With them both stay, giving two.
    for (const Case& c : {Case{false, 1}, Case{true, 2}})
    {
        // Set before ParseShader, because the conversion reads the capabilities to decide which
        // variants to keep.
        GetGraphicsCaps().supportsNativeShadowMap = c.nativeShadows;
        GetGraphicsCaps().maxTexUnits = 8;
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(text.data(), text.size(), tree, errors, kGfxRendererD3D11));
        ASSERT_NE(shader, nullptr) << c.nativeShadows;
        ASSERT_EQ(shader->GetSubShader(0).GetPassCount(), 2u);
        const ShaderLab::Pass& lit = *shader->GetSubShader(0).GetPass(0);
        ASSERT_NE(lit.GetProgram(1), nullptr);
        EXPECT_EQ(lit.GetProgram(1)->GetSubProgramCount(), c.vertexVariants) << c.nativeShadows;
        EXPECT_EQ(lit.GetTag(kShaderTagLightMode), kShaderTagVertex) << "lighting makes a vertex-lit pass";
        // The first variant's device program is made at once and knows whether it declares
        // more textures than the device has units.
        const GpuProgram* first = lit.GetProgram(1)->GetSubProgram(0)->GetGpuProgram();
        // Without native shadows the first variant is "plain", which declares no textures, so the
        // limit is tested just when the nine-texture variant comes first.
        if (c.nativeShadows)
        {
            ASSERT_NE(first, nullptr);
            EXPECT_TRUE(first->IsOverTextureLimit()) << "9 textures, 8 units";
        }
        const GpuProgram* fragment = lit.GetProgram(2)->GetSubProgram(0)->GetGpuProgram();
        ASSERT_NE(fragment, nullptr);
        // The counterpart of the check above: 2 textures fit in 8 units.
        EXPECT_FALSE(fragment->IsOverTextureLimit());

        const ShaderLab::PassRenderState& caster = shader->GetSubShader(0).GetPass(1)->GetState().state;
        EXPECT_EQ(caster.offsetUnits.value, 0.0f) << "a shadow caster's literal offset 1, 1 is dropped";
        EXPECT_EQ(caster.offsetFactor.value, 0.0f);
    }
    GetGraphicsCaps() = savedCaps;
}

namespace
{
// Lets the finder, which captures nothing, reach the source shader. It doesn't own it; the test's
// source pointer does.
ShaderLab::ParsedShader* g_UsePassSource = nullptr;
}

TEST(ShaderLabParserTest, UsePassTakesTheNamedPassesOfTheOtherShadersFirstSubShader)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    const char* sourceText =
        "Shader \"Lib/Base\" { SubShader { Pass { Name \"base\" Program \"vp\" { SubProgram { \"v\" } } "
        "Program \"fp\" { SubProgram { \"f\" } } } } }";
    ShaderErrors sourceErrors;
    std::unique_ptr<ShaderLab::ParserShader> sourceTree;
    std::unique_ptr<ShaderLab::ParsedShader> source(ShaderLab::ParseShader(
        sourceText, std::strlen(sourceText), sourceTree, sourceErrors, kGfxRendererD3D11));
    ASSERT_NE(source, nullptr);
    g_UsePassSource = source.get();
    static std::vector<std::string> s_Asked;
    // The static vector outlives the test, so a repeated run in the same process would otherwise
    // start with the names from the run before.
    s_Asked.clear();
    // Called with the part of the UsePass path before the last "/". The name is recorded before
    // the answer is given, so failed lookups are logged too.
    ShaderLab::SetShaderDependencyFinder(
        [](const std::string& name, bool* found) -> ShaderLab::ParsedShader*
        {
            s_Asked.push_back(name);
            *found = name == "Lib/Base";
            return *found ? g_UsePassSource : nullptr;
        });
    struct Case
    {
        const char* usePass;
        bool found;
    };
    // The last "/" separates the pass; pass names are stored upper-cased.
    for (const Case& c :
         {Case{"Lib/Base/BASE", true}, Case{"Lib/Base/base", false}, Case{"Lib/Other/BASE", false}})
    {
        const std::string text = std::string("Shader \"U\" { SubShader { UsePass \"") + c.usePass + "\" } }";
        ShaderErrors errors;
        std::unique_ptr<ShaderLab::ParserShader> tree;
        std::unique_ptr<ShaderLab::ParsedShader> shader(
            ShaderLab::ParseShader(text.data(), text.size(), tree, errors, kGfxRendererD3D11));
        // "Lib/Base/base" fails although its shader is found, because the pass is stored as "BASE"
        // and the name in UsePass isn't upper-cased to match.
        EXPECT_EQ(shader != nullptr, c.found) << c.usePass;
        if (shader)
        {
            ASSERT_EQ(shader->GetSubShader(0).GetPassCount(), 1u);
            // Compares addresses, not contents. The borrowing shader is destroyed at the end of
            // each round while the source goes on being used, so the pass must not die with the
            // borrower.
            EXPECT_EQ(shader->GetSubShader(0).GetPass(0), source->GetSubShader(0).GetPass(0))
                << "the pass object itself is shared";
        }
    }
    EXPECT_EQ(s_Asked, (std::vector<std::string>{"Lib/Base", "Lib/Base", "Lib/Other"}));
    // The finder is removed and the global cleared before source goes out of scope, so no later
    // parse can reach a destroyed shader.
    ShaderLab::SetShaderDependencyFinder(nullptr);
    g_UsePassSource = nullptr;
}

namespace
{
// Holds the inner shader between calls of the finder. It is an owning raw pointer, which the test
// deletes at its end.
ShaderLab::ParsedShader* g_ParsedOnDemand = nullptr;
}

TEST(ShaderLabParserTest, AShaderParsedOnDemandGivesTheRecordedNameBack)
{
    shaderlabtest::ShaderLabRecordingDevice device;
    ParserTestNames names;
    // Removes the outer shader's single pass, which forces the conversion to turn to the fallback.
    GetGraphicsCaps().hasDeferredRenderLoop = false;
    // The fallback is parsed when the outer shader asks for it, as a shader asset loaded
    // but not yet parsed would be.
    ShaderLab::SetShaderDependencyFinder(
        [](const std::string& name, bool* found) -> ShaderLab::ParsedShader*
        {
            *found = name == "Inner";
            if (!*found)
                return nullptr;
            // Parses once and hands out the same object afterwards. This ParseShader call runs
            // inside the outer one, so it records "Inner" as the current shader name in the middle
            // of the outer conversion.
            if (!g_ParsedOnDemand)
            {
                const char* inner =
                    "Shader \"Inner\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
                    "Program \"fp\" { SubProgram { \"f\" } } } } }";
                ShaderErrors errors;
                std::unique_ptr<ShaderLab::ParserShader> tree;
                g_ParsedOnDemand =
                    ShaderLab::ParseShader(inner, std::strlen(inner), tree, errors, kGfxRendererD3D11);
            }
            return g_ParsedOnDemand;
        });
    const char* outer = "Shader \"Outer\" { SubShader { Pass { Tags { \"LightMode\" = \"Deferred\" } } } "
                        "Fallback \"Inner\" }";
    ShaderErrors errors;
    std::unique_ptr<ShaderLab::ParserShader> tree;
    testing::internal::CaptureStdout();
    std::unique_ptr<ShaderLab::ParsedShader> shader(
        ShaderLab::ParseShader(outer, std::strlen(outer), tree, errors, kGfxRendererD3D11));
    const std::string console = testing::internal::GetCapturedStdout();
    // Proves that the finder really was asked for "Inner"; without that nested parse the name
    // checks below would show nothing.
    ASSERT_NE(g_ParsedOnDemand, nullptr);
    ASSERT_NE(shader, nullptr) << "the fallback's sub-shader serves";
    EXPECT_EQ(shader->GetSubShaderCount(), 1u);
    // The warning must name 'Outer' although another shader may have been parsed in between. An
    // exact match also shows that the inner shader printed nothing.
    EXPECT_EQ(console, "WARNING: Shader Unsupported: 'Outer' - All passes removed\n");
    EXPECT_EQ(ShaderLab::GetRecordedShaderName(), "Outer");
    // The outer shader uses a sub-shader of the inner one, so it is released first, while the
    // inner shader still exists.
    shader.reset();
    delete g_ParsedOnDemand;
    // Reset so that a repeated run parses the inner shader again rather than getting a deleted
    // one.
    g_ParsedOnDemand = nullptr;
    ShaderLab::SetShaderDependencyFinder(nullptr);
}
