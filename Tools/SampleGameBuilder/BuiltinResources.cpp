#include "Tools/SampleGameBuilder/BuiltinResources.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Tools/SampleGameBuilder/BuiltinShaderPrograms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
template <typename T> T* MakeBuiltinObject()
{
    T* object =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (object != nullptr)
        object->Reset();
    return object;
}

std::string Escaped(const std::string& program)
{
    std::string escaped;
    for (char c : program)
        escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return escaped;
}

// One pass over one program, with the pass's state.
std::string Pass(const char* state, const char* program)
{
    return BuiltinShaderPass(state, program);
}

std::string OnePass(const char* name, const char* properties, const char* tags, const char* state,
                    const char* program, const char* after = "")
{
    return BuiltinShaderSource(name, properties, tags, Pass(state, program), after);
}

const char kTextureProperty[] = " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n";
const char kBlendState[] = "ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha";

// The lit legacy shaders: a forward base pass (with its collected-shadow variant), a shadow
// caster pass, and the fallback every lit shader names.
std::string LitShader(const char* name, bool specular, bool transparent)
{
    const std::string properties =
        std::string(" Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1)") +
        (specular ? " _SpecColor (\"Specular Color\", Color) = (0.5, 0.5, 0.5, 1)"
                    " _Shininess (\"Shininess\", Range (0.03, 1)) = 0.078125"
                  : "") +
        " _MainTex (\"Base (RGB)\", 2D) = \"white\" {} }\n";
    const char* tags = transparent ? "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\""
                                   : "\"RenderType\" = \"Opaque\"";
    const std::string baseState = std::string("Tags { \"LightMode\" = \"ForwardBase\" }") +
                                  (transparent ? " ZWrite Off Blend SrcAlpha OneMinusSrcAlpha" : "");
    std::string passes =
        BuiltinShaderPass(baseState, specular ? BuiltinPrograms::kLitSpecular : BuiltinPrograms::kLitDiffuse,
                          "SHADOWS_SCREEN",
                          specular ? BuiltinPrograms::kLitSpecularScreenShadow
                                   : BuiltinPrograms::kLitDiffuseScreenShadow);
    if (!transparent)
        passes += BuiltinShaderPass("Tags { \"LightMode\" = \"ShadowCaster\" }", BuiltinPrograms::kShadowCaster);
    return BuiltinShaderSource(name, properties, tags, passes);
}

// The terrain's first-pass shaders name their add pass and base-map shaders.
const char kSplatProperties[] =
    " Properties { _Control (\"Control\", 2D) = \"red\" {} _Splat0 (\"Layer 0\", 2D) = \"white\" {}"
    " _Splat1 (\"Layer 1\", 2D) = \"white\" {} _Splat2 (\"Layer 2\", 2D) = \"white\" {}"
    " _Splat3 (\"Layer 3\", 2D) = \"white\" {} _MainTex (\"Base\", 2D) = \"white\" {} }\n";

// The lit sets draw in the forward base pass, which sets the main light; the diffuse set draws
// its layers unlit.
const char kForwardBase[] = "Tags { \"LightMode\" = \"ForwardBase\" }";

std::string SplatFirstPass(const char* name, const char* program, const char* addPass, const char* baseMap,
                           bool lit = false)
{
    const std::string after = std::string("Dependency \"AddPassShader\" = \"") + addPass +
                              "\"\nDependency \"BaseMapShader\" = \"" + baseMap + "\"";
    const char* tags = "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-100\"";
    if (!lit)
        return OnePass(name, kSplatProperties, tags, "", program, after.c_str());
    // The lit first pass darkens what the main light's collected shadow covers.
    return BuiltinShaderSource(name, kSplatProperties, tags,
                               BuiltinShaderPass(kForwardBase, program, "SHADOWS_SCREEN",
                                                 BuiltinPrograms::kSplatLitScreenShadow),
                               after);
}

std::string SplatAddPass(const char* name, const char* program, bool lit)
{
    return OnePass(name, kSplatProperties, "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-99\"",
                   lit ? "Tags { \"LightMode\" = \"ForwardBase\" } Blend One One ZWrite Off" : "Blend One One ZWrite Off",
                   program);
}

std::string DetailShader(const char* name)
{
    return OnePass(name,
                   " Properties { _MainTex (\"Atlas\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5 }\n",
                   "\"Queue\" = \"Geometry+200\"", "Cull Off", BuiltinPrograms::kDetail);
}

// The six-sided sky: one pass per face, each its face texture, in the order the sky draws them.
std::string SixSidedSky(const char* name)
{
    const char* const faces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};
    std::string properties = " Properties { _Tint (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)";
    std::string passes;
    for (const char* face : faces)
    {
        properties += std::string(" ") + face + " (\"" + face + "\", 2D) = \"grey\" {}";
        std::string program = BuiltinPrograms::kSkyFace;
        const std::string from = "_MainTex";
        for (size_t at = program.find(from); at != std::string::npos; at = program.find(from, at + 1))
            program.replace(at, from.size(), face);
        passes += BuiltinShaderPass("ZWrite Off Cull Off", program);
    }
    return BuiltinShaderSource(name, properties + " }\n", "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"",
                               passes);
}

using SourceMaker = std::string (*)(const char* name);

// One row of the built-in set: a shader made from its source. `resourceName` is its name in the
// built-in resource table (stored in "zelva default resources" at `localID`), or null for a
// shader of "zelva_builtin_extra"; `mapped` enters its ShaderLab name in the shader map.
struct BuiltinShaderRow
{
    const char* resourceName;
    int64_t localID;
    const char* shaderName;
    bool mapped;
    SourceMaker source;
};

// The built-in resource table's shaders in its order, then every other shader the engine or a
// game finds by name. The splash screen's shaders (local IDs 66, 70 to 73 and 9002) come from
// its own maker and are mapped from there.
const BuiltinShaderRow kBuiltinShaders[] = {
    {"Internal-ErrorShader.shader", 17, "Hidden/InternalErrorShader", false,
     [](const char* n) { return OnePass(n, "", "", "", BuiltinPrograms::kError); }},
    {"Camera-DepthNormalTexture.shader", 62, "Hidden/Camera-DepthNormalTexture", true,
     [](const char* n) { return OnePass(n, "", "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kDepthNormals); }},
    {"Internal-PrePassCollectShadows.shader", 64, "Hidden/Internal-PrePassCollectShadows", true,
     [](const char* n) { return OnePass(n, "", "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCollectShadows); }},
    {"Internal-CombineDepthNormals.shader", 65, "Hidden/Internal-CombineDepthNormals", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); }},
    {"Internal-Clear.shader", 68, "Hidden/InternalClear", false,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (0, 0, 0, 0) }\n", "", "ZTest Always Cull Off",
                        BuiltinPrograms::kFlatColour);
     }},
    {"Internal-Colored.shader", 69, "Hidden/Internal-Colored", true,
     [](const char* n) { return OnePass(n, "", "", "ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha", BuiltinPrograms::kVertexColour); }},
    {"Internal-Flare.shader", 102, "Hidden/Internal-Flare", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "", "ZWrite Off Blend One One Cull Off", BuiltinPrograms::kVertexColour); }},
    {"Internal-Halo.shader", 105, "Hidden/Internal-Halo", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "", "ZWrite Off Blend One One Cull Off", BuiltinPrograms::kVertexColour); }},
    {"Internal-BlitScaleCopy.shader", 111, "Hidden/BlitScaleCopy", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); }},
    {"Internal-GUITextureClip.shader", 9000, "Hidden/Internal-GUITextureClip", false,
     [](const char* n) { return OnePass(n, kTextureProperty, "", kBlendState, BuiltinPrograms::kGUIClip); }},
    {"Internal-GUITextureClipText.shader", 9001, "Hidden/Internal-GUITextureClipText", false,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {}\n"
                        " _Color (\"Text Color\", Color) = (1, 1, 1, 1) }\n",
                        "", kBlendState, BuiltinPrograms::kGUIClipText);
     }},
    {"Internal-GUITextureBlit.shader", 9003, "Hidden/Internal-GUITextureBlit", false,
     [](const char* n) { return OnePass(n, kTextureProperty, "", kBlendState, BuiltinPrograms::kGUIClip); }},
    {"Font.shader", 10101, "GUI/Text Shader", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n",
                        "\"Queue\" = \"Transparent\"", "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kText);
     }},
    {"Sprites-Default.shader", 10753, "Sprites/Default", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {}"
                        " _Color (\"Tint\", Color) = (1, 1, 1, 1) }\n",
                        "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                        "Cull Off ZWrite Off Blend One OneMinusSrcAlpha", BuiltinPrograms::kSprite);
     }},
    // The canvas's default material is made from this shader on first use.
    {nullptr, 0, "UI/Default", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {}"
                        " _Color (\"Tint\", Color) = (1, 1, 1, 1) }\n",
                        "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                        "Cull Off ZWrite Off ZTest [zelva_GUIZTestMode] Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kCanvas);
     }},
    // The default material's shader (scripts' primitives, renderers without a material).
    {nullptr, 0, "Standard", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n", "",
                        "Tags { \"LightMode\" = \"ForwardBase\" }", BuiltinPrograms::kLitUntextured);
     }},
    {nullptr, 0, "Legacy Shaders/Diffuse", true, [](const char* n) { return LitShader(n, false, false); }},
    {nullptr, 0, "Legacy Shaders/Specular", true, [](const char* n) { return LitShader(n, true, false); }},
    {nullptr, 0, "Legacy Shaders/VertexLit", true, [](const char* n) { return LitShader(n, false, false); }},
    {nullptr, 0, "Legacy Shaders/Transparent/Diffuse", true, [](const char* n) { return LitShader(n, false, true); }},
    {nullptr, 0, "Unlit/Color", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1) }\n",
                        "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kFlatColour);
     }},
    {nullptr, 0, "Unlit/Texture", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kCopy); }},
    {nullptr, 0, "Particles/Alpha Blended", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _TintColor (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
                        " _MainTex (\"Particle Texture\", 2D) = \"white\" {} }\n",
                        "\"Queue\" = \"Transparent\"", "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kParticle);
     }},
    {nullptr, 0, "Particles/Additive", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _TintColor (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
                        " _MainTex (\"Particle Texture\", 2D) = \"white\" {} }\n",
                        "\"Queue\" = \"Transparent\"", "Cull Off ZWrite Off Blend SrcAlpha One", BuiltinPrograms::kParticle);
     }},
    // Lines and trails: the vertex colours over the picture.
    {nullptr, 0, "Sprites/Line", true,
     [](const char* n)
     {
         return OnePass(n, kTextureProperty, "\"Queue\" = \"Transparent\"",
                        "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha", BuiltinPrograms::kSprite);
     }},
    {nullptr, 0, "Skybox/6 Sided", true, [](const char* n) { return SixSidedSky(n); }},
    {nullptr, 0, "Skybox/Cubemap", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _Tint (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
                        " _Exposure (\"Exposure\", Range (0, 8)) = 1 _Tex (\"Cubemap\", Cube) = \"grey\" {} }\n",
                        "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"", "ZWrite Off Cull Off",
                        BuiltinPrograms::kSkyCubemap);
     }},
    {nullptr, 0, "Skybox/Procedural", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _SkyTint (\"Sky Tint\", Color) = (0.5, 0.5, 0.5, 1)"
                        " _GroundColor (\"Ground\", Color) = (0.37, 0.35, 0.34, 1)"
                        " _Exposure (\"Exposure\", Range (0, 8)) = 1 }\n",
                        "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"", "ZWrite Off Cull Off",
                        BuiltinPrograms::kSkyProcedural);
     }},
    {nullptr, 0, "Hidden/CubeBlend", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _TexA (\"A\", Cube) = \"white\" {} _TexB (\"B\", Cube) = \"white\" {} _value (\"Value\", Float) = 0 }\n",
                        "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeBlend);
     }},
    {nullptr, 0, "Hidden/CubeCopy", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Main\", Cube) = \"white\" {} }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeCopy);
     }},
    {nullptr, 0, "Hidden/CubeBlur", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Main\", Cube) = \"white\" {} }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeBlur);
     }},
    // The GI debug view: a snapshot texture as it is, and a renderer's lightmap layout.
    {nullptr, 0, "Hidden/GIDebug/TextureUV", true,
     [](const char* n) { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); }},
    {nullptr, 0, "Hidden/GIDebug/UV1sAsPositions", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kUV1AsPosition);
     }},
    // The terrain: the add passes and base-map shaders before the first passes that name them.
    {nullptr, 0, "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", true,
     [](const char* n) { return SplatAddPass(n, BuiltinPrograms::kSplat, false); }},
    // "Diffuse" as the terrain's base map draws it: the main texture as it is.
    {nullptr, 0, "Diffuse", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} }\n",
                        "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kCopy);
     }},
    {nullptr, 0, "Nature/Terrain/Diffuse", true,
     [](const char* n)
     { return SplatFirstPass(n, BuiltinPrograms::kSplat, "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"); }},
    {nullptr, 0, "Hidden/TerrainEngine/Splatmap/Specular-AddPass", true,
     [](const char* n) { return SplatAddPass(n, BuiltinPrograms::kSplatLit, true); }},
    {nullptr, 0, "Hidden/TerrainEngine/Splatmap/Specular-Base", true, [](const char* n) { return LitShader(n, true, false); }},
    {nullptr, 0, "Nature/Terrain/Specular", true,
     [](const char* n)
     {
         return SplatFirstPass(n, BuiltinPrograms::kSplatLit, "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                               "Hidden/TerrainEngine/Splatmap/Specular-Base", true);
     }},
    {nullptr, 0, "Hidden/TerrainEngine/Splatmap/Standard-AddPass", true,
     [](const char* n) { return SplatAddPass(n, BuiltinPrograms::kSplatLit, true); }},
    {nullptr, 0, "Nature/Terrain/Standard", true,
     [](const char* n)
     {
         return SplatFirstPass(n, BuiltinPrograms::kSplatLit, "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse",
                               true);
     }},
    {nullptr, 0, "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", true, [](const char* n) { return DetailShader(n); }},
    {nullptr, 0, "Hidden/TerrainEngine/Details/Vertexlit", true, [](const char* n) { return DetailShader(n); }},
    {nullptr, 0, "Hidden/TerrainEngine/Details/WavingDoublePass", true, [](const char* n) { return DetailShader(n); }},
    {nullptr, 0, "Hidden/TerrainEngine/BillboardTree", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Imposters\", 2D) = \"white\" {} }\n", "", "Cull Off",
                        BuiltinPrograms::kBillboardTree);
     }},
};

Texture2D* MakeTexture(const char* name, int width, int height, const std::vector<ColorRGBA32>& pixels)
{
    Texture2D* texture = MakeBuiltinObject<Texture2D>();
    texture->SetName(name);
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0);
    texture->SetPixels32(0, pixels.data(), int(pixels.size()));
    return texture;
}

// White with a round soft falloff of alpha from the centre to the edge (light cookies, halos).
Texture2D* MakeSoftTexture()
{
    const int size = 32;
    std::vector<ColorRGBA32> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (x + 0.5f) / size * 2.0f - 1.0f, dy = (y + 0.5f) / size * 2.0f - 1.0f;
            const float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            pixels[size_t(y) * size + x] = ColorRGBA32(255, 255, 255, uint8_t(falloff * falloff * 255.0f + 0.5f));
        }
    return MakeTexture("Soft", size, size, pixels);
}

// A yellow triangle on transparent, point up (rows are stored bottom first).
Texture2D* MakeWarningSignTexture()
{
    const int size = 16;
    std::vector<ColorRGBA32> pixels(size_t(size) * size, ColorRGBA32(0, 0, 0, 0));
    for (int y = 1; y < size - 1; ++y)
        for (int x = 0; x < size; ++x)
            if (std::abs(2 * x + 1 - size) <= size - 1 - y)
                pixels[size_t(y) * size + x] = ColorRGBA32(255, 200, 0, 255);
    return MakeTexture("WarningSign", size, size, pixels);
}

bool LeftOut(const std::vector<std::string>& leaveOut, const char* name)
{
    return name != nullptr && std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end();
}
} // namespace

std::string BuiltinShaderSource(const std::string& name, const std::string& properties, const std::string& tags,
                                const std::string& passes, const std::string& after)
{
    const std::string tagBlock = tags.empty() ? std::string() : "  Tags { " + tags + " }\n";
    return "Shader \"" + name + "\" {\n" + properties + " SubShader {\n" + tagBlock + passes + " }\n" +
           (after.empty() ? std::string() : after + "\n") + "}\n";
}

std::string BuiltinShaderPass(const std::string& state, const std::string& program, const char* keyword,
                              const std::string& keywordProgram)
{
    std::string variants;
    if (keyword != nullptr)
        variants = std::string("SubProgram \"glcore \" { Keywords { \"") + keyword + "\" } \"" +
                   Escaped(keywordProgram) + "\" } ";
    variants += "SubProgram \"glcore \" { \"" + Escaped(program) + "\" }";
    return "  Pass {\n   " + state + "\n   Program \"vp\" { SubProgram \"null \" { \"null vertex\" } " + variants +
           " }\n   Program \"fp\" { SubProgram \"null \" { \"null fragment\" } " + variants + " }\n  }\n";
}

void MakeBuiltinResourceSet(BuiltinResourceSet& set, const std::vector<std::string>& leaveOut)
{
    Shader* fontShader = nullptr;
    Shader* spriteShader = nullptr;
    for (const BuiltinShaderRow& row : kBuiltinShaders)
    {
        if (LeftOut(leaveOut, row.shaderName) || LeftOut(leaveOut, row.resourceName))
            continue;
        Shader* shader = MakeBuiltinObject<Shader>();
        shader->SetName(row.resourceName != nullptr ? row.resourceName : row.shaderName);
        shader->AssignScript(row.source(row.shaderName));
        if (row.resourceName != nullptr)
            set.defaultResources.emplace_back(shader, row.localID);
        else
            set.extra.push_back(shader);
        if (row.mapped)
            set.mapped.emplace_back(row.shaderName, shader);
        if (row.localID == 10101)
            fontShader = shader;
        if (row.localID == 10753)
            spriteShader = shader;
    }

    set.defaultResources.emplace_back(MakeSoftTexture(), 10001);
    // The built-in font: a dynamic font named "Arial" without data, so that text without a font
    // of its own draws with an installed face of the fallback families; its glyph texture and
    // its material over the fonts' shader, which text drawn with the font's own material uses.
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    Font* arial = MakeBuiltinObject<Font>();
    arial->SetName("Arial");
    arial->m_ConvertCase = kFontDynamic;
    arial->m_FontSize = 16;
    arial->m_FontNames = {"Arial"};
    set.defaultResources.emplace_back(arial, 10102);
    Texture2D* arialTexture = MakeBuiltinObject<Texture2D>();
    arialTexture->SetName("Font Texture");
    arialTexture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1, 0);
    set.defaultResources.emplace_back(arialTexture, 10103);
    Zelva::Material* arialMaterial = MakeBuiltinObject<Zelva::Material>();
    arialMaterial->SetName("Font Material");
    arialMaterial->SetShader(fontShader);
    arialMaterial->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(arialTexture);
    set.defaultResources.emplace_back(arialMaterial, 10100);
    arial->m_Texture = PPtr<Texture>(arialTexture);
    arial->m_DefaultMaterial = PPtr<Zelva::Material>(arialMaterial);

    // The "press Escape to exit" notice's backdrop (dark, half transparent) and its text
    // texture (white, its letters left to the font).
    set.defaultResources.emplace_back(
        MakeTexture("EscToExit_back", 8, 8, std::vector<ColorRGBA32>(64, ColorRGBA32(0, 0, 0, 160))), 10401);
    set.defaultResources.emplace_back(
        MakeTexture("EscToExit_text", 8, 8, std::vector<ColorRGBA32>(64, ColorRGBA32(255, 255, 255, 0))), 10402);
    set.defaultResources.emplace_back(MakeWarningSignTexture(), 10411);
    // The sprite renderer's default material.
    if (spriteShader != nullptr)
    {
        Zelva::Material* sprites = MakeBuiltinObject<Zelva::Material>();
        sprites->SetName("Sprites-Default");
        sprites->SetShader(spriteShader);
        set.defaultResources.emplace_back(sprites, 10754);
    }
}
