/*
 * Builds the splash screen's shaders and logo texture as live engine objects and appends each,
 * paired with a fixed local ID, to a list the caller owns. Shader text is put together from
 * constant GLSL strings, except for the shadow receiver, whose program and property block are
 * generated from the same group and level counts. That text is wrapped into ShaderLab, then handed
 * to a new, named shader object. The logo is rasterised on the CPU from a small bitmap font before
 * its pixels are uploaded. Nothing is shared between calls except constant tables.
 */
#include "Tools/SampleGameBuilder/SplashResources.h"

#include "Tools/SampleGameBuilder/BuiltinResources.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <string>
#include <vector>

namespace
{
// The class ID comes from the type argument itself, so the cast back from the produced object
// matches the class that was asked for. Reset runs here, before callers set a name or contents.
template <typename T> T* MakeSplashObject()
{
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object != nullptr)
        object->Reset();
    return object;
}

// One-pass ShaderLab text with the null sub-programs and the OpenGL core and ES 3 forms of one
// GLSL program.
std::string SplashShaderSource(
    const char* name, const char* state, const std::string& program,
    const std::string& properties = " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n")
{
    // Callers that leave out the property text get a lone _MainTex, which fits the copy and
    // screen-texture programs. The caster, blur and receiver shaders pass their own.
    return BuiltinShaderSource(name, properties, "", BuiltinShaderPass(state, program));
}

// The fragment stage only passes on the interpolated vertex colour. Its pass is registered with
// Blend One One, so overlapping casters add up in the target instead of replacing each other.
const char kCasterProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nout vec4 fade;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; fade = in_COLOR0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nin vec4 fade;\nout vec4 colour;\nvoid main() { colour = fade; "
    "}\n#endif\n";

// Averages the centre texel and four diagonal neighbours at 0.2 each. The weights sum to 1, so
// overall brightness is kept, and a step of zero turns the pass into a plain copy.
const char kBlurProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nuniform vec4 zelva_SplashBlurStep;\nin vec2 "
    "uv;\n"
    "out vec4 colour;\nvoid main() { vec2 d = zelva_SplashBlurStep.xy;\n"
    " colour = 0.2 * (texture(_MainTex, uv) + texture(_MainTex, uv + vec2(d.x, d.y)) +\n"
    "  texture(_MainTex, uv + vec2(-d.x, d.y)) + texture(_MainTex, uv + vec2(d.x, -d.y)) +\n"
    "  texture(_MainTex, uv - d)); }\n#endif\n";

// The receiver's properties: the shadow textures and the light's vectors.
std::string ReceiverProperties(int groups, int levels)
{
    std::string properties = " Properties {\n";
    // Names and counts must match the uniforms ReceiverProgram declares, so call both with the
    // same arguments: (3, 3) gives textures 0 to 8 and planes 0 to 11, (1, 2) gives textures 0 to
    // 1 and planes 0 to 3.
    for (int i = 0; i < groups * levels; ++i)
        properties +=
            "  zelva_SplashScreenShadowTex" + std::to_string(i) + " (\"Shadow\", 2D) = \"black\" {}\n";
    for (int i = 0; i < groups * 4; ++i)
        properties += "  zelva_SplashPlanes" + std::to_string(i) + " (\"Planes\", Vector) = (0, 0, 0, 0)\n";
    // The light matrix is not listed because ShaderLab property blocks have no matrix type; the
    // fragment stage reads it as a plain uniform.
    for (const char* name : {"zelva_SplashLightColor", "zelva_SplashAmbientColor", "zelva_SplashLightPoint",
                             "zelva_SplashLightDirection"})
        properties += std::string("  ") + name + " (\"Light\", Vector) = (0, 0, 0, 0)\n";
    return properties + " }\n";
}

// The receiver: diffuse light from the light point, the second colour as ambient, and for each
// shadow plane that lies between the light and the fragment the plane's blurred fade darkens
// it. `groups` shadow groups of `levels` blur textures each.
std::string ReceiverProgram(int groups, int levels)
{
    std::string fragment = "#ifdef FRAGMENT\n#version 330\nuniform mat4 zelva_SplashLightMatrix;\n"
                           "uniform vec4 zelva_SplashLightColor;\nuniform vec4 zelva_SplashAmbientColor;\n"
                           "uniform vec4 zelva_SplashLightPoint;\nuniform vec4 zelva_SplashLightDirection;\n";
    for (int i = 0; i < groups * 4; ++i)
        fragment += "uniform vec4 zelva_SplashPlanes" + std::to_string(i) + ";\n";
    for (int i = 0; i < groups * levels; ++i)
        fragment += "uniform sampler2D zelva_SplashScreenShadowTex" + std::to_string(i) + ";\n";
    // Maps light clip space from -1..1 to texture space 0..1, so 0 lands on 0.5. There is no
    // division by w, so the light matrix has to leave w at 1.
    fragment += "in vec3 place;\nin vec3 normal;\nin vec4 tint;\nout vec4 colour;\n"
                "void main() {\n vec4 lightClip = zelva_SplashLightMatrix * vec4(place, 1.0);\n"
                " vec2 uv = lightClip.xy * 0.5 + 0.5;\n float lit = 1.0;\n vec3 d = "
                "zelva_SplashLightDirection.xyz;\n";
    for (int g = 0; g < groups; ++g)
    {
        const std::string p = "zelva_SplashPlanes";
        fragment += " {\n  vec4 fade = (";
        // Averages the group's blur levels. Textures are numbered group by group: with three
        // levels, group 1 reads textures 3, 4 and 5. The ".0" appended after the count makes the
        // divisor a float literal.
        for (int l = 0; l < levels; ++l)
            fragment += std::string(l ? " + " : "") + "texture(zelva_SplashScreenShadowTex" +
                        std::to_string(g * levels + l) + ", uv)";
        fragment += ") / " + std::to_string(levels) + ".0;\n";
        // Each group packs four planes by component: one vector holds all four x normals, the next
        // the y normals, then z, then the distances. Group 1 therefore uses vectors 4 to 7, and
        // channel i of the fade belongs to plane i.
        fragment += "  vec4 nx = " + p + std::to_string(g * 4) + ", ny = " + p + std::to_string(g * 4 + 1) +
                    ", nz = " + p + std::to_string(g * 4 + 2) + ", dist = " + p + std::to_string(g * 4 + 3) +
                    ";\n";
        // Tests four planes at once. Multiplying by the sign of facing makes the test independent
        // of which way a normal points: side -3 with facing -0.5 gives 3, which passes the
        // threshold of 1, while side -0.4 gives 0.4 and casts nothing. Planes almost parallel to
        // the light direction are dropped. A full fade leaves 0.4 of the light, and two such
        // planes leave 0.16.
        fragment += "  vec4 side = nx * place.x + ny * place.y + nz * place.z + dist;\n"
                    "  vec4 facing = nx * d.x + ny * d.y + nz * d.z;\n"
                    "  vec4 behind = step(1.0, side * sign(facing)) * step(0.001, abs(facing));\n"
                    "  vec4 shade = 1.0 - 0.6 * fade * behind;\n"
                    "  lit *= shade.x * shade.y * shade.z * shade.w;\n }\n";
    }
    // The absolute value lights both faces of a surface, which matters because the receiver passes
    // use Cull Off. Shadows scale only the light colour, so ambient remains even where every plane
    // darkens the fragment.
    fragment +=
        " vec3 toLight = normalize(zelva_SplashLightPoint.xyz - place);\n"
        " float diffuse = abs(dot(normalize(normal), toLight));\n"
        " colour = vec4(tint.rgb * (zelva_SplashAmbientColor.rgb + zelva_SplashLightColor.rgb * diffuse * "
        "lit * 0.6), 1.0);\n}\n#endif\n";
    // The position is handed on untransformed, so the planes, light point and light matrix must
    // all be given in the same space as the mesh's vertices.
    return "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
           "in vec3 in_NORMAL0;\nin vec4 in_COLOR0;\nout vec3 place;\nout vec3 normal;\nout vec4 tint;\n"
           "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; place = in_POSITION0.xyz;\n"
           " normal = in_NORMAL0; tint = in_COLOR0; }\n#endif\n" +
           fragment;
}

const char kCopyProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = texture(_MainTex, uv); }\n#endif\n";

// Screen-space texture drawing: the texture times twice the vertex colour (a tint of 0.5 keeps
// it as it is), its alpha times the colour's, blended over what is there.
const char kScreenTextureProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\nout vec2 uv;\nout vec4 tint;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; tint = in_COLOR0; "
    "}\n"
    "#endif\n#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nin vec4 tint;\n"
    "out vec4 colour;\nvoid main() { vec4 t = texture(_MainTex, uv);\n"
    " colour = vec4(t.rgb * tint.rgb * 2.0, t.a * tint.a); }\n#endif\n";

// A 5 x 7 pixel font of the logo's letters, one row a byte, bit 4 the leftmost column.
struct Glyph
{
    char letter;
    // The first byte is the top row of the letter.
    uint8_t rows[7];
};
// A letter of the word that has no entry here is skipped without an error and leaves an empty
// cell, so a changed word may need new glyphs.
const Glyph kGlyphs[] = {
    {'Z', {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f}}, {'E', {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04}},
    {'A', {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11}},
};

Texture2D* MakeSplashTextTexture()
{
    const int width = 256, height = 64, scale = 7;
    const char* word = "ZELVA";
    // Every pixel starts white with zero alpha and only alpha is written later, so filtering at
    // letter edges blends between equal colours and brings in no dark fringe.
    std::vector<ColorRGBA32> pixels(size_t(width) * height, ColorRGBA32(255, 255, 255, 0));
    // The letter count must equal the word's length. An advance of 42 is five font columns plus
    // one blank column, each 7 pixels wide.
    const int letters = 5, advance = 6 * scale;
    // The gap after the last letter is taken off before centring: (256 - 203) / 2 gives 26, so the
    // word covers x 26 to 228. A larger scale or longer word must still fit, because the writes
    // below have no bounds check.
    const int left = (width - (letters * advance - scale)) / 2;
    const int top = (height - 7 * scale) / 2;
    for (int n = 0; n < letters; ++n)
        for (const Glyph& glyph : kGlyphs)
        {
            if (glyph.letter != word[n])
                continue;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                {
                    // The mask moves right with the column: column 0 tests 0x10 and column 4 tests
                    // 0x01.
                    if (!(glyph.rows[row] & (0x10 >> column)))
                        continue;
                    for (int y = 0; y < scale; ++y)
                        for (int x = 0; x < scale; ++x)
                        {
                            const int px = left + n * advance + column * scale + x;
                            // Rows are stored bottom first.
                            const int py = height - 1 - (top + row * scale + y);
                            // With top at 7, the word's first line lands in stored row 56 and its
                            // last in row 8.
                            pixels[size_t(py) * width + px].a = 255;
                        }
                }
        }
    Texture2D* texture = MakeSplashObject<Texture2D>();
    texture->SetName("ZelvaSplash-text.png");
    // Size and format are set before the upload, which passes 256 x 64 = 16384 pixels for level 0.
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    return texture;
}

Shader* MakeSplashShader(const char* name, const std::string& source)
{
    Shader* shader = MakeSplashObject<Shader>();
    // This is the object's own name; the "Hidden/..." name that shader lookups use is inside the
    // source text.
    shader->SetName(name);
    shader->AssignScript(source);
    return shader;
}
} // namespace

// Entries are appended and whatever the list already holds stays.
void MakeSplashResources(std::vector<std::pair<Object*, int64_t>>& out)
{
    // Passes with this state ignore depth and have no blending, so they overwrite the pixels they
    // cover.
    const char* drawState = "ZTest Always ZWrite Off Cull Off";
    out.emplace_back(MakeSplashShader("Internal-SplashShadowCaster.shader",
                                      SplashShaderSource("Hidden/Internal-SplashShadowCaster",
                                                         "ZTest Always ZWrite Off Cull Off Blend One One",
                                                         kCasterProgram, "")),
                     70);
    out.emplace_back(
        MakeSplashShader("Internal-SplashShadowBlur.shader",
                         SplashShaderSource("Hidden/Internal-SplashShadowBlur", drawState, kBlurProgram,
                                            " Properties { _MainTex (\"Texture\", 2D) = \"white\" {}\n"
                                            "  zelva_SplashBlurStep (\"Step\", Vector) = (0, 0, 0, 0) }\n")),
        71);
    // Only culling is changed here, so ShaderLab's default depth test and depth write still apply
    // and nearer surfaces hide farther ones. This full form samples nine textures and tests twelve
    // planes.
    out.emplace_back(MakeSplashShader("Internal-SplashShadowReceiver.shader",
                                      SplashShaderSource("Hidden/Internal-SplashShadowReceiver", "Cull Off",
                                                         ReceiverProgram(3, 3), ReceiverProperties(3, 3))),
                     72);
    // The same generator with one group of two levels: two textures and four planes.
    out.emplace_back(
        MakeSplashShader("Internal-SplashShadowReceiverSimple.shader",
                         SplashShaderSource("Hidden/Internal-SplashShadowReceiverSimple", "Cull Off",
                                            ReceiverProgram(1, 2), ReceiverProperties(1, 2))),
        73);
    out.emplace_back(MakeSplashShader("Internal-BlitCopy.shader",
                                      SplashShaderSource("Hidden/BlitCopy", drawState, kCopyProgram)),
                     66);
    out.emplace_back(MakeSplashShader("Internal-GUITexture.shader",
                                      SplashShaderSource(
                                          "Hidden/Internal-GUITexture",
                                          "ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha",
                                          kScreenTextureProgram)),
                     9002);
    out.emplace_back(MakeSplashTextTexture(), 10404);
}
