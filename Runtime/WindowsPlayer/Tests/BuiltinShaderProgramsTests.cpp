// The builder's program variants: Specialised keeps only the lines a variant's macros select and
// leaves the stages' own blocks alone; WithFog wraps both stages' main functions and keeps the
// program as it was when it has no stage to wrap. The lit program's projected samples (the spot
// light's cookie and shadow map) are taken at coordinates clamped to the texture; its additive
// variants' fragment stages get the light's values from the vertex stage, and every variant's
// fragment inputs are its vertex outputs.

#include "Tools/SampleGameBuilder/BuiltinShaderPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
struct SpecialisedCase
{
    const char* name;
    const char* program;
    std::vector<std::string> defines;
    const char* expected;
};

TEST(BuiltinShaderProgramsTest, SpecialisedKeepsTheSelectedLines)
{
    const std::vector<std::string> decided = {"A", "B", "C"};
    const SpecialisedCase cases[] = {
        {"ifdef taken", "#ifdef A\na\n#else\nnot a\n#endif\n", {"A"}, "a\n"},
        {"ifdef not taken", "#ifdef A\na\n#else\nnot a\n#endif\n", {}, "not a\n"},
        {"ifndef", "#ifndef A\nno a\n#endif\n", {"B"}, "no a\n"},
        {"elif chain takes its first true branch only",
         "#if defined(A)\na\n#elif defined(B)\nb\n#else\nc\n#endif\n",
         {"B", "A"},
         "a\n"},
        {"elif chain falls to the second",
         "#if defined(A)\na\n#elif defined(B)\nb\n#else\nc\n#endif\n",
         {"B"},
         "b\n"},
        {"and with a negation",
         "#if defined(A) && !defined(B) && !defined(C)\nonly a\n#endif\n",
         {"A"},
         "only a\n"},
        {"and fails on one term",
         "#if defined(A) && !defined(B)\nonly a\n#endif\nafter\n",
         {"A", "B"},
         "after\n"},
        {"or of three", "#if defined(A) || defined(B) || defined(C)\nany\n#endif\n", {"C"}, "any\n"},
        {"nested, outer not taken", "#ifdef A\n#ifdef B\nab\n#endif\na\n#endif\nend\n", {"B"}, "end\n"},
        // The stages' blocks are not decided here: they stay, with what they hold resolved.
        {"an undecided block stays",
         "#ifdef VERTEX\n#ifdef A\na\n#else\nnot a\n#endif\n#endif\n",
         {},
         "#ifdef VERTEX\nnot a\n#endif\n"},
        {"an undecided else stays",
         "#ifdef VERTEX\nv\n#else\nf\n#endif\n",
         {"A"},
         "#ifdef VERTEX\nv\n#else\nf\n#endif\n"},
        // A condition that also names an undecided macro is left for the compiler.
        {"a mixed condition stays",
         "#if defined(A) || defined(OTHER)\nx\n#endif\n",
         {},
         "#if defined(A) || defined(OTHER)\nx\n#endif\n"},
        {"a last line without a newline", "#ifdef A\na\n#endif\ntail", {"A"}, "a\ntail"},
    };
    for (const SpecialisedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuiltinPrograms::Specialised(c.program, c.defines, decided), c.expected);
    }
}

TEST(BuiltinShaderProgramsTest, WithFogWrapsBothStages)
{
    const std::string program = "!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\n"
                                "void main() { gl_Position = in_POSITION0; }\n#endif\n"
                                "#ifdef FRAGMENT\n#version 330\nout vec4 colour;\n"
                                "void main() { colour = vec4(1.0); }\n#endif\n";
    const std::string fogged = BuiltinPrograms::WithFog(program, false);
    const size_t fragment = fogged.find("#ifdef FRAGMENT");
    ASSERT_NE(fragment, std::string::npos);
    const std::string vertexPart = fogged.substr(0, fragment), fragmentPart = fogged.substr(fragment);
    EXPECT_NE(vertexPart.find("void zelva_VertexMain()"), std::string::npos);
    EXPECT_NE(vertexPart.find("uniform mat4 glstate_matrix_modelview0;"), std::string::npos);
    EXPECT_NE(vertexPart.find("zelva_FogDepth = "), std::string::npos);
    EXPECT_NE(fragmentPart.find("void zelva_FragmentMain()"), std::string::npos);
    EXPECT_NE(fragmentPart.find("mix(zelva_FogColor.rgb, colour.rgb"), std::string::npos);
    // Additive passes fade to black instead.
    EXPECT_NE(BuiltinPrograms::WithFog(program, true).find("mix(vec3(0.0), colour.rgb"), std::string::npos);
    // A program that already declares the matrix does not declare it twice.
    const std::string declared =
        "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_modelview0;\n"
        "in vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
        "#ifdef FRAGMENT\n#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n"
        "#endif\n";
    const std::string once = BuiltinPrograms::WithFog(declared, false);
    EXPECT_EQ(once.find("uniform mat4 glstate_matrix_modelview0;"),
              once.rfind("uniform mat4 glstate_matrix_modelview0;"));
    // Without a fragment stage or a main there is nothing to wrap: the program stays as it is.
    const std::string vertexOnly = "!!GL3x\n#ifdef VERTEX\n#version 330\nvoid main() { }\n#endif\n";
    EXPECT_EQ(BuiltinPrograms::WithFog(vertexOnly, false), vertexOnly);
    const std::string noMain =
        "!!GL3x\n#ifdef VERTEX\n#version 330\n#endif\n#ifdef FRAGMENT\n#version 330\n#endif\n";
    EXPECT_EQ(BuiltinPrograms::WithFog(noMain, false), noMain);
}
} // namespace

namespace
{
// The coordinate argument of each "texture(SAMPLER, ...)" call in `text`.
std::vector<std::string> SampleCoordinates(const std::string& text, const std::string& sampler)
{
    std::vector<std::string> found;
    const std::string call = "texture(" + sampler + ", ";
    for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1))
    {
        const size_t begin = at + call.size();
        int depth = 0;
        size_t end = begin;
        for (; end < text.size(); ++end)
        {
            if (text[end] == '(')
                ++depth;
            else if (text[end] == ')' && depth-- == 0)
                break;
        }
        found.push_back(text.substr(begin, end - begin));
    }
    return found;
}

struct ProjectedSampleCase
{
    const char* name;
    std::vector<std::string> defines;
    const char* sampler;
};
} // namespace

// Where a surface crosses the light's own plane the projected coordinate runs to millions, and
// an anisotropic filter sampling there walks the whole footprint (seconds a frame on a software
// rasteriser): each such sample is taken at a coordinate clamped to [0, 1].
TEST(BuiltinShaderProgramsTest, ProjectedLightSamplesAreClamped)
{
    const std::vector<std::string> decided = {
        "FORWARD_BASE", "FORWARD_ADD",    "VERTEX_LIT",    "SPECULAR",           "LEGACY_AMBIENT",
        "SPLAT",        "DIRECTIONAL",    "POINT",         "DIRECTIONAL_COOKIE", "POINT_COOKIE",
        "SPOT",         "SHADOWS_SCREEN", "SHADOWS_DEPTH", "SHADOWS_CUBE"};
    const ProjectedSampleCase cases[] = {
        {"spot cookie", {"FORWARD_ADD", "SPOT"}, "_LightTexture0"},
        {"spot cookie with shadows", {"FORWARD_ADD", "SPOT", "SHADOWS_DEPTH"}, "_LightTexture0"},
        {"spot shadow map", {"FORWARD_ADD", "SPOT", "SHADOWS_DEPTH"}, "_ShadowMapTexture"},
    };
    for (const ProjectedSampleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string program =
            BuiltinPrograms::Specialised(BuiltinPrograms::kLitSurface, c.defines, decided);
        const std::vector<std::string> coordinates = SampleCoordinates(program, c.sampler);
        ASSERT_EQ(coordinates.size(), size_t(1)) << program;
        const std::string& coordinate = coordinates[0];
        // The sampled x and y are a clamp to [0, 1] (a shadow map's third component is the
        // depth compared, left as it is).
        const size_t clamp = coordinate.find("clamp(");
        EXPECT_TRUE(clamp == 0 || (clamp == 5 && coordinate.rfind("vec3(", 0) == 0)) << coordinate;
        EXPECT_NE(coordinate.find(", 0.0, 1.0)"), std::string::npos) << coordinate;
    }
}

namespace
{
const std::vector<std::string> kLitMacros = {
    "FORWARD_BASE", "FORWARD_ADD",    "VERTEX_LIT",    "SPECULAR",           "LEGACY_AMBIENT",
    "SPLAT",        "DIRECTIONAL",    "POINT",         "DIRECTIONAL_COOKIE", "POINT_COOKIE",
    "SPOT",         "SHADOWS_SCREEN", "SHADOWS_DEPTH", "SHADOWS_CUBE"};

// The declarations "QUALIFIER TYPE NAME;" of one stage's section that start with `qualifier`
// (e.g. "uniform", "in", "flat out"), as "TYPE NAME" (a "flat" of "in" and "out" kept in front).
std::vector<std::string> Declarations(const std::string& program, const char* stage,
                                      const std::string& qualifier)
{
    const std::string open = std::string("#ifdef ") + stage + "\n";
    const size_t begin = program.find(open);
    if (begin == std::string::npos)
        return {};
    const size_t end = program.find("\n#endif\n#ifdef", begin);
    const std::string section =
        program.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    std::vector<std::string> found;
    size_t at = 0;
    while (at < section.size())
    {
        size_t lineEnd = section.find('\n', at);
        lineEnd = lineEnd == std::string::npos ? section.size() : lineEnd;
        std::string line = section.substr(at, lineEnd - at);
        at = lineEnd + 1;
        bool flat = false;
        if (line.rfind("flat ", 0) == 0)
        {
            flat = true;
            line.erase(0, 5);
        }
        if (line.rfind(qualifier + " ", 0) != 0 || line.back() != ';')
            continue;
        found.push_back((flat ? "flat " : "") +
                        line.substr(qualifier.size() + 1, line.size() - qualifier.size() - 2));
    }
    return found;
}

struct LitVariantCase
{
    const char* name;
    std::vector<std::string> defines;
};
} // namespace

// Each additive draw changes only the light: its fragment stage reads the material's values alone,
// and the light's position, colour and matrix reach it from the vertex stage (whose matrices change
// at every object anyway). Sent to the fragment stage they would change its constants at every
// draw, and a driver that snapshots a stage's state when its constants change (the software
// rasteriser copies 33 KB then) would do so once per light and object. Every variant's fragment
// inputs are its vertex stage's outputs, so that each one links.
TEST(BuiltinShaderProgramsTest, AdditiveLightValuesReachTheFragmentStageFromTheVertexStage)
{
    const char* const lightValues[] = {"_WorldSpaceLightPos0", "_LightColor0", "_LightMatrix0"};
    const LitVariantCase cases[] = {
        {"add directional", {"FORWARD_ADD", "DIRECTIONAL"}},
        {"add directional cookie", {"FORWARD_ADD", "DIRECTIONAL_COOKIE"}},
        {"add point", {"FORWARD_ADD", "POINT"}},
        {"add point specular", {"FORWARD_ADD", "POINT", "SPECULAR"}},
        {"add point cookie", {"FORWARD_ADD", "POINT_COOKIE"}},
        {"add spot", {"FORWARD_ADD", "SPOT"}},
        {"add spot, splat", {"FORWARD_ADD", "SPOT", "SPLAT"}},
        {"add point, cube shadows", {"FORWARD_ADD", "POINT", "SHADOWS_CUBE"}},
        {"add spot, shadows", {"FORWARD_ADD", "SPOT", "SHADOWS_DEPTH"}},
        {"base", {"FORWARD_BASE"}},
        {"base directional cookie", {"FORWARD_BASE", "DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}},
        {"vertex lit", {"VERTEX_LIT"}},
    };
    for (const LitVariantCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (const bool fog : {false, true})
        {
            SCOPED_TRACE(fog ? "with fog" : "without fog");
            std::string program =
                BuiltinPrograms::Specialised(BuiltinPrograms::kLitSurface, c.defines, kLitMacros);
            if (fog)
                program = BuiltinPrograms::WithFog(program, false);
            const std::vector<std::string> outputs = Declarations(program, "VERTEX", "out");
            for (const std::string& input : Declarations(program, "FRAGMENT", "in"))
                EXPECT_TRUE(std::find(outputs.begin(), outputs.end(), input) != outputs.end())
                    << "fragment input '" << input << "' is no vertex output";
            if (c.defines[0] != std::string("FORWARD_ADD"))
                continue;
            int lightValuesInFragmentStage = 0;
            for (const std::string& uniform : Declarations(program, "FRAGMENT", "uniform"))
                for (const char* value : lightValues)
                    lightValuesInFragmentStage += uniform.substr(uniform.rfind(' ') + 1) == value;
            EXPECT_EQ(lightValuesInFragmentStage, 0) << program;
        }
    }
}
