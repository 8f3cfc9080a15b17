#include "Tools/SampleGameBuilder/BuiltinResources.h"

#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"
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

// The lit passes draw in the forward base pass, which sets the main light.
const char kForwardBase[] = "Tags { \"LightMode\" = \"ForwardBase\" }";

// Each variant once without fog and once per fog keyword, its fog mixed towards the fog colour
// or, for additive passes, towards black.
std::vector<BuiltinProgramVariant> Fogged(const std::vector<BuiltinProgramVariant>& variants,
                                          bool towardsBlack)
{
    std::vector<BuiltinProgramVariant> fogged;
    for (const BuiltinProgramVariant& variant : variants)
    {
        fogged.push_back(variant);
        const std::string withFog = BuiltinPrograms::WithFog(variant.program, towardsBlack);
        for (const char* fog : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
        {
            BuiltinProgramVariant mode{
                variant.keywords,
                BuiltinPrograms::Specialised(withFog, {fog}, {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})};
            mode.keywords.push_back(fog);
            fogged.push_back(std::move(mode));
        }
    }
    return fogged;
}

std::vector<BuiltinProgramVariant> Fogged(const char* program, bool towardsBlack = false)
{
    return Fogged({{{}, program}}, towardsBlack);
}

// A shader of one pass that draws scene geometry, in fog.
std::string OneFoggedPass(const char* name, const char* properties, const char* tags, const char* state,
                          const char* program, bool towardsBlack = false, const char* after = "")
{
    return BuiltinShaderSource(name, properties, tags,
                               BuiltinShaderPass(state, Fogged(program, towardsBlack)), after);
}

// The macros the lit surface's variants decide between.
const std::vector<std::string> kLitSurfaceMacros = {
    "FORWARD_BASE", "FORWARD_ADD",    "VERTEX_LIT",    "SPECULAR",           "LEGACY_AMBIENT",
    "SPLAT",        "DIRECTIONAL",    "POINT",         "DIRECTIONAL_COOKIE", "POINT_COOKIE",
    "SPOT",         "SHADOWS_SCREEN", "SHADOWS_DEPTH", "SHADOWS_CUBE"};

// The lit surface's variants of one pass: each keyword set also defined in its program.
std::vector<BuiltinProgramVariant> LitVariants(const std::vector<std::string>& surface, const char* pass,
                                               const std::vector<std::vector<std::string>>& keywordSets,
                                               bool additive)
{
    std::vector<BuiltinProgramVariant> variants;
    for (const std::vector<std::string>& keywords : keywordSets)
    {
        std::vector<std::string> defines = surface;
        defines.push_back(pass);
        defines.insert(defines.end(), keywords.begin(), keywords.end());
        variants.push_back({keywords, BuiltinPrograms::Specialised(BuiltinPrograms::kLitSurface, defines,
                                                                   kLitSurfaceMacros)});
    }
    return Fogged(variants, additive);
}

// How a lit surface meets what is drawn before it: opaque (it writes the depth), transparent
// (blended over, no depth written) or added over the same surface (the terrain's further layers).
enum class LitBlend
{
    kOpaque,
    kTransparent,
    kAddedLayers
};

// The passes of a lit surface, in one sub-shader that every rendering path takes:
// - the forward base pass: the main directional light (by its collected shadow, SHADOWS_SCREEN,
//   and its cookie),
//   the four vertex lights and the spherical-harmonics ambient;
// - the forward add pass, once per further pixel light: directional, point or spot, with a
//   cookie where the light has one and its shadow (a directional light's collected into the
//   screen, a spot light's map, a point light's cube map); added over the base
//   (depth equal where the base wrote the depth);
// - the vertex-lit pass, the eight lights of the vertex-lit path per vertex, for objects without
//   a lightmap, and its lightmapped forms, which take the same lights (the vertex-lit path
//   draws a lightmapped object through them only);
// - for opaque surfaces, the shadow caster pass.
// Additive passes fade towards black in fog, so that the fog is not added twice.
std::string LitPasses(const std::vector<std::string>& surface, LitBlend blend)
{
    const char* blendState = blend == LitBlend::kTransparent   ? " ZWrite Off Blend SrcAlpha OneMinusSrcAlpha"
                             : blend == LitBlend::kAddedLayers ? " ZWrite Off Blend One One"
                                                               : "";
    const bool added = blend == LitBlend::kAddedLayers;
    std::string passes = BuiltinShaderPass(
        std::string(kForwardBase) + blendState,
        LitVariants(
            surface, "FORWARD_BASE",
            {{}, {"SHADOWS_SCREEN"}, {"DIRECTIONAL_COOKIE"}, {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}},
            added));
    passes += BuiltinShaderPass(
        std::string("Tags { \"LightMode\" = \"ForwardAdd\" } ZWrite Off ") +
            (blend == LitBlend::kTransparent ? "Blend SrcAlpha One" : "ZTest Equal Blend One One"),
        LitVariants(surface, "FORWARD_ADD",
                    {{"DIRECTIONAL"},
                     {"DIRECTIONAL_COOKIE"},
                     {"POINT"},
                     {"POINT_COOKIE"},
                     {"SPOT"},
                     {"DIRECTIONAL", "SHADOWS_SCREEN"},
                     {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"},
                     {"POINT", "SHADOWS_CUBE"},
                     {"POINT_COOKIE", "SHADOWS_CUBE"},
                     {"SPOT", "SHADOWS_DEPTH"}},
                    true));
    const std::vector<BuiltinProgramVariant> vertexLit = LitVariants(surface, "VERTEX_LIT", {{}}, added);
    for (const char* mode : {"Vertex", "VertexLM", "VertexLMRGBM"})
        passes += BuiltinShaderPass(std::string("Tags { \"LightMode\" = \"") + mode + "\" }" + blendState,
                                    vertexLit);
    if (blend == LitBlend::kOpaque)
        passes +=
            BuiltinShaderPass("Tags { \"LightMode\" = \"ShadowCaster\" }", BuiltinPrograms::kShadowCaster,
                              "SHADOWS_CUBE", BuiltinPrograms::kShadowCasterCube);
    return passes;
}

// The lit shaders' looks. The specular one adds a highlight.
enum class LitLook
{
    kDiffuse,
    kSpecular,
    kStandard
};

std::string LitShader(const char* name, LitLook look, bool transparent)
{
    const bool specular = look == LitLook::kSpecular;
    const std::string properties =
        std::string(" Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1)") +
        (specular ? " _SpecColor (\"Specular Color\", Color) = (0.5, 0.5, 0.5, 1)"
                    " _Shininess (\"Shininess\", Range (0.03, 1)) = 0.078125"
                  : "") +
        " _MainTex (\"Base (RGB)\", 2D) = \"white\" {} }\n";
    const char* tags = transparent ? "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\""
                                   : "\"RenderType\" = \"Opaque\"";
    // The legacy looks keep their flat ambient term; the default material's gains the
    // spherical-harmonics ambient, which also carries the lights the loop folds into it.
    std::vector<std::string> surface;
    if (look != LitLook::kStandard)
        surface.push_back("LEGACY_AMBIENT");
    if (specular)
        surface.push_back("SPECULAR");
    return BuiltinShaderSource(name, properties, tags,
                               LitPasses(surface, transparent ? LitBlend::kTransparent : LitBlend::kOpaque));
}

// The terrain's first-pass shaders name their add pass and base-map shaders.
const char kSplatProperties[] =
    " Properties { _Control (\"Control\", 2D) = \"red\" {} _Splat0 (\"Layer 0\", 2D) = \"white\" {}"
    " _Splat1 (\"Layer 1\", 2D) = \"white\" {} _Splat2 (\"Layer 2\", 2D) = \"white\" {}"
    " _Splat3 (\"Layer 3\", 2D) = \"white\" {} _MainTex (\"Base\", 2D) = \"white\" {} }\n";

std::string SplatFirstPass(const char* name, const char* addPass, const char* baseMap, bool lit = false)
{
    const std::string after = std::string("Dependency \"AddPassShader\" = \"") + addPass +
                              "\"\nDependency \"BaseMapShader\" = \"" + baseMap + "\"";
    const char* tags = "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-100\"";
    if (!lit)
        return BuiltinShaderSource(name, kSplatProperties, tags,
                                   BuiltinShaderPass("", Fogged(BuiltinPrograms::kSplat)), after);
    // The lit first pass darkens what the main light's collected shadow covers. Its shadow
    // caster pass puts the terrain into the camera's depth texture, from which that shadow is
    // collected (without it the terrain's pixels hold no depth there and collect no shadow),
    // and into the lights' shadow maps.
    return BuiltinShaderSource(name, kSplatProperties, tags,
                               LitPasses({"SPLAT", "LEGACY_AMBIENT"}, LitBlend::kOpaque), after);
}

// The layers of a terrain beyond its first four, added over the first pass's (which wrote
// the depth): lit as the first pass is, the add pass of each further light added again.
std::string SplatAddPass(const char* name, bool lit)
{
    const char* tags = "\"SplatCount\" = \"4\" \"Queue\" = \"Geometry-99\"";
    if (!lit)
        return BuiltinShaderSource(
            name, kSplatProperties, tags,
            BuiltinShaderPass("Blend One One ZWrite Off", Fogged(BuiltinPrograms::kSplat, true)));
    return BuiltinShaderSource(name, kSplatProperties, tags,
                               LitPasses({"SPLAT", "LEGACY_AMBIENT"}, LitBlend::kAddedLayers));
}

std::string DetailShader(const char* name)
{
    return OneFoggedPass(
        name, " Properties { _MainTex (\"Atlas\", 2D) = \"white\" {} _Cutoff (\"Cutoff\", Float) = 0.5 }\n",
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
    return BuiltinShaderSource(name, properties + " }\n",
                               "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"", passes);
}

using SourceMaker = std::string (*)(const char* name);
using ObjectMaker = Object* (*)(const char* resourceName);

// One row of the built-in set. `resourceName` is the row's name in the built-in resource table
// (stored in "zelva default resources" at `localID` under `classID`), or null for a shader of
// "zelva_builtin_extra". A shader has its ShaderLab name and `source`; `mapped` enters that name
// in the shader map. Another object has its `make`; a row with neither is one of the objects the
// builder's other makers made (splash screen, meshes), taken by its local ID.
struct BuiltinRow
{
    const char* resourceName;
    int32_t classID;
    int64_t localID;
    const char* shaderName;
    bool mapped;
    SourceMaker source;
    ObjectMaker make;
};

Object* MakeSoftTexture(const char*);
Object* MakeWarningSignTexture(const char*);
Object* MakeArialMaterial(const char*);
Object* MakeArialFont(const char*);
Object* MakeArialTexture(const char*);
Object* MakeEscToExitBack(const char*);
Object* MakeEscToExitText(const char*);
Object* MakeSpritesMaterial(const char*);
Object* MakeSkinTexture(const char* resourceName);

const int32_t kShader = 48;
const int32_t kMaterial = 21;
const int32_t kTexture = 28;
const int32_t kMesh = 43;
const int32_t kFont = 128;
const int32_t kMonoBehaviour = 114;
const int32_t kMonoScript = 115;

// The built-in resource table in its order, then every other shader the engine or a game finds
// by name. The game GUI skin and the script rows are made with the managed runtime, after
// every other row (the skin refers to the font and its textures).
const BuiltinRow kBuiltinRows[] = {
    {"Internal-ErrorShader.shader", kShader, 17, "Hidden/InternalErrorShader", false,
     [](const char* n) { return OnePass(n, "", "", "", BuiltinPrograms::kError); }, nullptr},
    {"Camera-DepthNormalTexture.shader", kShader, 62, "Hidden/Camera-DepthNormalTexture", true,
     [](const char* n)
     { return OnePass(n, "", "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kDepthNormals); },
     nullptr},
    {"Internal-PrePassCollectShadows.shader", kShader, 64, "Hidden/Internal-PrePassCollectShadows", true,
     [](const char* n)
     { return OnePass(n, "", "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCollectShadows); },
     nullptr},
    {"Internal-CombineDepthNormals.shader", kShader, 65, "Hidden/Internal-CombineDepthNormals", true,
     [](const char* n)
     { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); },
     nullptr},
    // The splash screen's copy shader, which blits also take as "Hidden/BlitCopy".
    {"Internal-BlitCopy.shader", kShader, 66, "Hidden/BlitCopy", true, nullptr, nullptr},
    {"Internal-Clear.shader", kShader, 68, "Hidden/InternalClear", false,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (0, 0, 0, 0) }\n", "",
                        "ZTest Always Cull Off", BuiltinPrograms::kFlatColour);
     },
     nullptr},
    {"Internal-Colored.shader", kShader, 69, "Hidden/Internal-Colored", true,
     [](const char* n)
     {
         return OnePass(n, "", "", "ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kVertexColour);
     },
     nullptr},
    {"Internal-SplashShadowCaster.shader", kShader, 70, nullptr, false, nullptr, nullptr},
    {"Internal-SplashShadowBlur.shader", kShader, 71, nullptr, false, nullptr, nullptr},
    {"Internal-SplashShadowReceiver.shader", kShader, 72, nullptr, false, nullptr, nullptr},
    {"Internal-SplashShadowReceiverSimple.shader", kShader, 73, nullptr, false, nullptr, nullptr},
    {"Internal-Flare.shader", kShader, 102, "Hidden/Internal-Flare", true,
     [](const char* n) {
         return OnePass(n, kTextureProperty, "", "ZWrite Off Blend One One Cull Off",
                        BuiltinPrograms::kFlare);
     },
     nullptr},
    {"Internal-Halo.shader", kShader, 105, "Hidden/Internal-Halo", true,
     [](const char* n) {
         return OnePass(n, kTextureProperty, "", "ZWrite Off Blend One One Cull Off", BuiltinPrograms::kHalo);
     },
     nullptr},
    {"Internal-BlitScaleCopy.shader", kShader, 111, "Hidden/BlitScaleCopy", true,
     [](const char* n)
     { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); },
     nullptr},
    {"Soft.psd", kTexture, 10001, nullptr, false, nullptr, &MakeSoftTexture},
    {"Internal-GUITextureClip.shader", kShader, 9000, "Hidden/Internal-GUITextureClip", false,
     [](const char* n) { return OnePass(n, kTextureProperty, "", kBlendState, BuiltinPrograms::kGUIClip); },
     nullptr},
    {"Internal-GUITextureClipText.shader", kShader, 9001, "Hidden/Internal-GUITextureClipText", false,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {}\n"
                        " _Color (\"Text Color\", Color) = (1, 1, 1, 1) }\n",
                        "", kBlendState, BuiltinPrograms::kGUIClipText);
     },
     nullptr},
    {"Internal-GUITexture.shader", kShader, 9002, nullptr, false, nullptr, nullptr},
    {"Internal-GUITextureBlit.shader", kShader, 9003, "Hidden/Internal-GUITextureBlit", false,
     [](const char* n) { return OnePass(n, kTextureProperty, "", kBlendState, BuiltinPrograms::kGUIClip); },
     nullptr},
    {"Arial.ttf", kMaterial, 10100, nullptr, false, nullptr, &MakeArialMaterial},
    {"Font.shader", kShader, 10101, "GUI/Text Shader", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Font Texture\", 2D) = \"white\" {} }\n",
                        "\"Queue\" = \"Transparent\"", "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kText);
     },
     nullptr},
    {"Arial.ttf", kFont, 10102, nullptr, false, nullptr, &MakeArialFont},
    {"Arial.ttf", kTexture, 10103, nullptr, false, nullptr, &MakeArialTexture},
    {"Sphere.fbx", kMesh, 10200, nullptr, false, nullptr, nullptr},
    {"Cube.fbx", kMesh, 10202, nullptr, false, nullptr, nullptr},
    {"Cylinder.fbx", kMesh, 10203, nullptr, false, nullptr, nullptr},
    {"Plane.fbx", kMesh, 10204, nullptr, false, nullptr, nullptr},
    {"Capsule.fbx", kMesh, 10205, nullptr, false, nullptr, nullptr},
    {"New-Cylinder.fbx", kMesh, 10206, nullptr, false, nullptr, nullptr},
    {"New-Sphere.fbx", kMesh, 10207, nullptr, false, nullptr, nullptr},
    {"New-Capsule.fbx", kMesh, 10208, nullptr, false, nullptr, nullptr},
    {"New-Plane.fbx", kMesh, 10209, nullptr, false, nullptr, nullptr},
    {"Quad.fbx", kMesh, 10210, nullptr, false, nullptr, nullptr},
    {"icosphere.fbx", kMesh, 10211, nullptr, false, nullptr, nullptr},
    {"icosahedron.fbx", kMesh, 10212, nullptr, false, nullptr, nullptr},
    {"pyramid.fbx", kMesh, 10213, nullptr, false, nullptr, nullptr},
    {"EscToExit_back.png", kTexture, 10401, nullptr, false, nullptr, &MakeEscToExitBack},
    {"EscToExit_text.png", kTexture, 10402, nullptr, false, nullptr, &MakeEscToExitText},
    {"ZelvaSplash-text.png", kTexture, 10404, nullptr, false, nullptr, nullptr},
    {"WarningSign.psd", kTexture, 10411, nullptr, false, nullptr, &MakeWarningSignTexture},
    {"Sprites-Default.shader", kShader, 10753, "Sprites/Default", true,
     [](const char* n)
     {
         return OneFoggedPass(n,
                              " Properties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {}"
                              " _Color (\"Tint\", Color) = (1, 1, 1, 1) }\n",
                              "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                              "Cull Off ZWrite Off Blend One OneMinusSrcAlpha", BuiltinPrograms::kSprite);
     },
     nullptr},
    {"Sprites-Default.mat", kMaterial, 10754, nullptr, false, nullptr, &MakeSpritesMaterial},
    {"GameSkin/GameSkin.guiskin", kMonoBehaviour, 11000, nullptr, false, nullptr, nullptr},
    {"DeveloperConsole", kMonoScript, 11998, nullptr, false, nullptr, nullptr},
    {"UserAuthorizationDialog", kMonoScript, 11999, nullptr, false, nullptr, nullptr},
    {"GUISkin", kMonoScript, 12001, nullptr, false, nullptr, nullptr},
    {"GameSkin/box.png", kTexture, 11001, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/button active.png", kTexture, 11002, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/button hover.png", kTexture, 11003, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/button on hover.png", kTexture, 11004, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/button on.png", kTexture, 11005, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/button.png", kTexture, 11006, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/horizontal scrollbar thumb.png", kTexture, 11007, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/horizontal scrollbar.png", kTexture, 11008, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/horizontalslider.png", kTexture, 11009, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/slider thumb active.png", kTexture, 11010, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/slider thumb.png", kTexture, 11011, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/slidert humb hover.png", kTexture, 11012, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle active.png", kTexture, 11013, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle hover.png", kTexture, 11014, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle on hover.png", kTexture, 11015, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle on.png", kTexture, 11016, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle on active.png", kTexture, 11017, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/toggle.png", kTexture, 11018, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/vertical scrollbar thumb.png", kTexture, 11019, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/vertical scrollbar.png", kTexture, 11020, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/verticalslider.png", kTexture, 11021, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/window on.png", kTexture, 11022, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/window.png", kTexture, 11023, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/textfield.png", kTexture, 11024, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/textfield on.png", kTexture, 11025, nullptr, false, nullptr, &MakeSkinTexture},
    {"GameSkin/textfield hover.png", kTexture, 11026, nullptr, false, nullptr, &MakeSkinTexture},
    // The canvas's default material is made from this shader on first use.
    {nullptr, kShader, 0, "UI/Default", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _MainTex (\"Sprite Texture\", 2D) = \"white\" {}"
                        " _Color (\"Tint\", Color) = (1, 1, 1, 1) }\n",
                        "\"Queue\" = \"Transparent\" \"RenderType\" = \"Transparent\"",
                        "Cull Off ZWrite Off ZTest [zelva_GUIZTestMode] Blend SrcAlpha OneMinusSrcAlpha",
                        BuiltinPrograms::kCanvas);
     },
     nullptr},
    // The default material's shader (scripts' primitives, renderers without a material).
    {nullptr, kShader, 0, "Standard", true,
     [](const char* n) { return LitShader(n, LitLook::kStandard, false); }, nullptr},
    {nullptr, kShader, 0, "Legacy Shaders/Diffuse", true,
     [](const char* n) { return LitShader(n, LitLook::kDiffuse, false); }, nullptr},
    {nullptr, kShader, 0, "Legacy Shaders/Specular", true,
     [](const char* n) { return LitShader(n, LitLook::kSpecular, false); }, nullptr},
    {nullptr, kShader, 0, "Legacy Shaders/VertexLit", true,
     [](const char* n) { return LitShader(n, LitLook::kDiffuse, false); }, nullptr},
    {nullptr, kShader, 0, "Legacy Shaders/Transparent/Diffuse", true,
     [](const char* n) { return LitShader(n, LitLook::kDiffuse, true); }, nullptr},
    {nullptr, kShader, 0, "Unlit/Color", true,
     [](const char* n)
     {
         return OneFoggedPass(n, " Properties { _Color (\"Main Color\", Color) = (1, 1, 1, 1) }\n",
                              "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kFlatColour);
     },
     nullptr},
    {nullptr, kShader, 0, "Unlit/Texture", true,
     [](const char* n) {
         return OneFoggedPass(n, kTextureProperty, "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kCopy);
     },
     nullptr},
    {nullptr, kShader, 0, "Particles/Alpha Blended", true,
     [](const char* n)
     {
         return OneFoggedPass(n,
                              " Properties { _TintColor (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
                              " _MainTex (\"Particle Texture\", 2D) = \"white\" {} }\n",
                              "\"Queue\" = \"Transparent\"",
                              "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                              BuiltinPrograms::kParticle);
     },
     nullptr},
    {nullptr, kShader, 0, "Particles/Additive", true,
     [](const char* n)
     {
         return OneFoggedPass(n,
                              " Properties { _TintColor (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
                              " _MainTex (\"Particle Texture\", 2D) = \"white\" {} }\n",
                              "\"Queue\" = \"Transparent\"", "Cull Off ZWrite Off Blend SrcAlpha One",
                              BuiltinPrograms::kParticle, true);
     },
     nullptr},
    // Lines and trails: the vertex colours over the picture.
    {nullptr, kShader, 0, "Sprites/Line", true,
     [](const char* n)
     {
         return OneFoggedPass(n, kTextureProperty, "\"Queue\" = \"Transparent\"",
                              "Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha",
                              BuiltinPrograms::kSprite);
     },
     nullptr},
    {nullptr, kShader, 0, "Skybox/6 Sided", true, [](const char* n) { return SixSidedSky(n); }, nullptr},
    {nullptr, kShader, 0, "Skybox/Cubemap", true,
     [](const char* n)
     {
         return OnePass(
             n,
             " Properties { _Tint (\"Tint Color\", Color) = (0.5, 0.5, 0.5, 0.5)"
             " _Exposure (\"Exposure\", Range (0, 8)) = 1 _Tex (\"Cubemap\", Cube) = \"grey\" {} }\n",
             "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"", "ZWrite Off Cull Off",
             BuiltinPrograms::kSkyCubemap);
     },
     nullptr},
    {nullptr, kShader, 0, "Skybox/Procedural", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _SkyTint (\"Sky Tint\", Color) = (0.5, 0.5, 0.5, 1)"
                        " _GroundColor (\"Ground\", Color) = (0.37, 0.35, 0.34, 1)"
                        " _Exposure (\"Exposure\", Range (0, 8)) = 1 }\n",
                        "\"Queue\" = \"Background\" \"RenderType\" = \"Background\"", "ZWrite Off Cull Off",
                        BuiltinPrograms::kSkyProcedural);
     },
     nullptr},
    {nullptr, kShader, 0, "Hidden/CubeBlend", true,
     [](const char* n)
     {
         return OnePass(n,
                        " Properties { _TexA (\"A\", Cube) = \"white\" {} _TexB (\"B\", Cube) = \"white\" {} "
                        "_value (\"Value\", Float) = 0 }\n",
                        "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeBlend);
     },
     nullptr},
    {nullptr, kShader, 0, "Hidden/CubeCopy", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Main\", Cube) = \"white\" {} }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeCopy);
     },
     nullptr},
    {nullptr, kShader, 0, "Hidden/CubeBlur", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _MainTex (\"Main\", Cube) = \"white\" {} }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCubeBlur);
     },
     nullptr},
    // The GI debug view: a snapshot texture as it is, and a renderer's lightmap layout.
    {nullptr, kShader, 0, "Hidden/GIDebug/TextureUV", true,
     [](const char* n)
     { return OnePass(n, kTextureProperty, "", "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kCopy); },
     nullptr},
    {nullptr, kShader, 0, "Hidden/GIDebug/UV1sAsPositions", true,
     [](const char* n)
     {
         return OnePass(n, " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) }\n", "",
                        "ZTest Always ZWrite Off Cull Off", BuiltinPrograms::kUV1AsPosition);
     },
     nullptr},
    // The terrain: the add passes and base-map shaders before the first passes that name them.
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", true,
     [](const char* n) { return SplatAddPass(n, false); }, nullptr},
    // "Diffuse" as the terrain's base map draws it: the main texture as it is.
    {nullptr, kShader, 0, "Diffuse", true,
     [](const char* n)
     {
         return OneFoggedPass(
             n,
             " Properties { _Color (\"Colour\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = "
             "\"white\" {} }\n",
             "\"RenderType\" = \"Opaque\"", "", BuiltinPrograms::kCopy);
     },
     nullptr},
    {nullptr, kShader, 0, "Nature/Terrain/Diffuse", true,
     [](const char* n)
     { return SplatFirstPass(n, "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass", "Diffuse"); },
     nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Splatmap/Specular-AddPass", true,
     [](const char* n) { return SplatAddPass(n, true); }, nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Splatmap/Specular-Base", true,
     [](const char* n) { return LitShader(n, LitLook::kSpecular, false); }, nullptr},
    {nullptr, kShader, 0, "Nature/Terrain/Specular", true,
     [](const char* n)
     {
         return SplatFirstPass(n, "Hidden/TerrainEngine/Splatmap/Specular-AddPass",
                               "Hidden/TerrainEngine/Splatmap/Specular-Base", true);
     },
     nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Splatmap/Standard-AddPass", true,
     [](const char* n) { return SplatAddPass(n, true); }, nullptr},
    {nullptr, kShader, 0, "Nature/Terrain/Standard", true,
     [](const char* n)
     { return SplatFirstPass(n, "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse", true); },
     nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", true,
     [](const char* n) { return DetailShader(n); }, nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Details/Vertexlit", true,
     [](const char* n) { return DetailShader(n); }, nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/Details/WavingDoublePass", true,
     [](const char* n) { return DetailShader(n); }, nullptr},
    {nullptr, kShader, 0, "Hidden/TerrainEngine/BillboardTree", true,
     [](const char* n)
     {
         return OneFoggedPass(n, " Properties { _MainTex (\"Imposters\", 2D) = \"white\" {} }\n", "",
                              "Cull Off", BuiltinPrograms::kBillboardTree);
     },
     nullptr},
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
Object* MakeSoftTexture(const char*)
{
    const int size = 32;
    std::vector<ColorRGBA32> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const float dx = (x + 0.5f) / size * 2.0f - 1.0f, dy = (y + 0.5f) / size * 2.0f - 1.0f;
            const float falloff = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
            pixels[size_t(y) * size + x] =
                ColorRGBA32(255, 255, 255, uint8_t(falloff * falloff * 255.0f + 0.5f));
        }
    Texture2D* texture = MakeTexture("Soft", size, size, pixels);
    // As the engine's own built-in textures are: without anisotropy, so that a quality level
    // that forces it on leaves the default cookie's and the halos' sampling alone.
    texture->GetSettings().m_Aniso = 0;
    return texture;
}

// A yellow triangle on transparent, point up (rows are stored bottom first).
Object* MakeWarningSignTexture(const char*)
{
    const int size = 16;
    std::vector<ColorRGBA32> pixels(size_t(size) * size, ColorRGBA32(0, 0, 0, 0));
    for (int y = 1; y < size - 1; ++y)
        for (int x = 0; x < size; ++x)
            if (std::abs(2 * x + 1 - size) <= size - 1 - y)
                pixels[size_t(y) * size + x] = ColorRGBA32(255, 200, 0, 255);
    return MakeTexture("WarningSign", size, size, pixels);
}

// The built-in font: a dynamic font named "Arial" without data, so that text without a font of
// its own draws with an installed face of the fallback families; its glyph texture and its
// material over the fonts' shader, which text drawn with the font's own material uses (linked
// once every row is made).
Object* MakeArialFont(const char*)
{
    if (Object::ClassIDToRTTI(Font::GetClassIDStatic()) == nullptr)
        RegisterFontClass();
    Font* arial = MakeBuiltinObject<Font>();
    arial->SetName("Arial");
    arial->m_ConvertCase = kFontDynamic;
    arial->m_FontSize = 16;
    arial->m_FontNames = {"Arial"};
    return arial;
}

Object* MakeArialTexture(const char*)
{
    Texture2D* texture = MakeBuiltinObject<Texture2D>();
    texture->SetName("Font Texture");
    texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1, 0);
    return texture;
}

Object* MakeArialMaterial(const char*)
{
    Zelva::Material* material = MakeBuiltinObject<Zelva::Material>();
    material->SetName("Font Material");
    return material;
}

// The "press Escape to exit" notice's backdrop (dark, half transparent) and its text texture
// (white, its letters left to the font).
Object* MakeEscToExitBack(const char*)
{
    return MakeTexture("EscToExit_back", 8, 8, std::vector<ColorRGBA32>(64, ColorRGBA32(0, 0, 0, 160)));
}

Object* MakeEscToExitText(const char*)
{
    return MakeTexture("EscToExit_text", 8, 8, std::vector<ColorRGBA32>(64, ColorRGBA32(255, 255, 255, 0)));
}

// The sprite renderer's default material, over "Sprites-Default.shader" (linked afterwards).
Object* MakeSpritesMaterial(const char*)
{
    Zelva::Material* material = MakeBuiltinObject<Zelva::Material>();
    material->SetName("Sprites-Default");
    return material;
}

// A texture of the game skin: a rounded panel with a one-pixel rim, its shade from the kind of
// control in its name and lighter when hovered, darker when active, blue when on. The skin's
// styles draw them nine-sliced over their borders.
Object* MakeSkinTexture(const char* resourceName)
{
    std::string name = resourceName;
    if (name.rfind("GameSkin/", 0) == 0)
        name = name.substr(9);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
        name.resize(name.size() - 4);
    const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    int shade = 96;
    int alpha = 240;
    if (has("box"))
        shade = 48, alpha = 200;
    else if (has("window"))
        shade = 40, alpha = 235;
    else if (has("textfield"))
        shade = 24;
    else if (has("thumb"))
        shade = 140;
    else if (has("scrollbar") || has("slider"))
        shade = 32;
    if (has("hover"))
        shade += 28;
    if (has("active"))
        shade -= 24;
    const bool on = has(" on");
    const int size = 16;
    std::vector<ColorRGBA32> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool corner = (x == 0 || x == size - 1) && (y == 0 || y == size - 1);
            const bool rim = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            const int value = std::clamp(rim ? shade + 48 : shade, 0, 255);
            const uint8_t v = uint8_t(value);
            pixels[size_t(y) * size + x] =
                corner ? ColorRGBA32(0, 0, 0, 0)
                       : (on ? ColorRGBA32(uint8_t(value / 2), uint8_t(value * 3 / 4), v, uint8_t(alpha))
                             : ColorRGBA32(v, v, v, uint8_t(alpha)));
        }
    return MakeTexture(name.c_str(), size, size, pixels);
}

template <class T> T* MadeAt(const BuiltinResourceSet& set, int64_t localID)
{
    for (const auto& [object, id] : set.defaultResources)
        if (id == localID)
            return dynamic_zelva_object_cast<T>(object);
    return nullptr;
}

bool LeftOut(const std::vector<std::string>& leaveOut, const char* name)
{
    return name != nullptr && std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end();
}

// The game skin: a script object of the engine assembly's skin class, its styles filled by
// the class's own MakeBuiltinLook from the built-in font and the skin's textures.
bool MakeGameSkin(BuiltinResourceSet& set, int64_t localID, std::string& error)
{
    MonoScript* script = MadeAt<MonoScript>(set, 12001);
    Font* font = MadeAt<Font>(set, 10102);
    if (script == nullptr)
    {
        error = "the game skin has no script row";
        return false;
    }
    script->AwakeFromLoad(kDidLoadFromDisk);
    MonoBehaviour* skin = MakeBuiltinObject<MonoBehaviour>();
    skin->SetName("GameSkin");
    skin->SetScript(PPtr<MonoScript>(script));
    MonoObject* instance = skin->GetInstance();
    ScriptingMethodMono method =
        instance != nullptr ? scripting_class_get_method_from_name(skin->GetClass(), "MakeBuiltinLook", 2)
                            : ScriptingMethodMono();
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* textureClass =
        manager != nullptr ? manager->ClassIDToScriptingClass(Texture2D::GetClassIDStatic()) : nullptr;
    if (method.IsEmpty() || textureClass == nullptr)
    {
        error = "the engine assembly has no GUISkin.MakeBuiltinLook";
        Object::DestroySingleObject(skin);
        return false;
    }
    std::vector<Object*> textures;
    for (int64_t id = 11001; id <= 11026; ++id)
        textures.push_back(MadeAt<Texture2D>(set, id));
    MonoArray* array = scripting_array_new(textureClass, int32_t(sizeof(void*)), uint32_t(textures.size()));
    if (array != nullptr)
        ObjectListToScriptingArray(array, textures, 0);
    void* arguments[2] = {Scripting::ScriptingWrapperFor(font), array};
    MonoObject* exception = nullptr;
    scripting_method_invoke(method.method, instance, arguments, &exception);
    if (exception != nullptr)
    {
        error = "GUISkin.MakeBuiltinLook raised an exception";
        Object::DestroySingleObject(skin);
        return false;
    }
    set.defaultResources.emplace_back(skin, localID);
    return true;
}
} // namespace

std::string BuiltinShaderSource(const std::string& name, const std::string& properties,
                                const std::string& tags, const std::string& passes, const std::string& after)
{
    const std::string tagBlock = tags.empty() ? std::string() : "  Tags { " + tags + " }\n";
    return "Shader \"" + name + "\" {\n" + properties + " SubShader {\n" + tagBlock + passes + " }\n" +
           (after.empty() ? std::string() : after + "\n") + "}\n";
}

namespace
{
// The OpenGL ES 3 form of a core program: the same stages in GLSL ES 3.00, with the default
// precisions that language wants (it has none for floats in fragment stages and none for shadow
// samplers).
std::string ES3Program(const std::string& core)
{
    std::string text = core;
    const std::string header = "!!GL3x";
    if (text.compare(0, header.size(), header) == 0)
        text.replace(0, header.size(), "!!GLES3");
    const std::string version = "#version 330";
    for (size_t at = text.find(version); at != std::string::npos; at = text.find(version, at + 1))
        text.replace(at, version.size(),
                     "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                     "precision highp sampler2DShadow;");
    return text;
}
} // namespace

std::string BuiltinShaderPass(const std::string& state, const std::string& program, const char* keyword,
                              const std::string& keywordProgram)
{
    std::vector<BuiltinProgramVariant> variants;
    if (keyword != nullptr)
        variants.push_back({{keyword}, keywordProgram});
    variants.push_back({{}, program});
    return BuiltinShaderPass(state, variants);
}

std::string BuiltinShaderPass(const std::string& state, const std::vector<BuiltinProgramVariant>& variants)
{
    // The core device takes the "glcore" programs, the ES 3 devices the "gles3" ones.
    std::string programs;
    for (const char* device : {"glcore", "gles3"})
    {
        const bool es3 = std::string(device) == "gles3";
        for (const BuiltinProgramVariant& variant : variants)
        {
            programs += std::string("SubProgram \"") + device + " \" { ";
            if (!variant.keywords.empty())
            {
                programs += "Keywords {";
                for (const std::string& keyword : variant.keywords)
                    programs += " \"" + keyword + "\"";
                programs += " } ";
            }
            programs += "\"" + Escaped(es3 ? ES3Program(variant.program) : variant.program) + "\" } ";
        }
    }
    return "  Pass {\n   " + state + "\n   Program \"vp\" { SubProgram \"null \" { \"null vertex\" } " +
           programs + "}\n   Program \"fp\" { SubProgram \"null \" { \"null fragment\" } " + programs +
           "}\n  }\n";
}

bool MakeBuiltinResourceSet(BuiltinResourceSet& set, const std::vector<std::string>& leaveOut,
                            std::vector<std::pair<Object*, int64_t>>& premade, bool withManagedRuntime,
                            std::string& error)
{
    std::vector<const BuiltinRow*> scriptedRows;
    for (const BuiltinRow& row : kBuiltinRows)
    {
        if (LeftOut(leaveOut, row.shaderName) || LeftOut(leaveOut, row.resourceName))
            continue;
        Object* object = nullptr;
        if (row.classID == kMonoBehaviour || row.classID == kMonoScript)
        {
            if (withManagedRuntime)
                scriptedRows.push_back(&row);
            continue;
        }
        if (row.source != nullptr)
        {
            Shader* shader = MakeBuiltinObject<Shader>();
            shader->SetName(row.resourceName != nullptr ? row.resourceName : row.shaderName);
            shader->AssignScript(row.source(row.shaderName));
            object = shader;
        }
        else if (row.make != nullptr)
            object = row.make(row.resourceName);
        else
        {
            auto found = std::find_if(premade.begin(), premade.end(),
                                      [&row](const auto& made) { return made.second == row.localID; });
            if (found != premade.end())
            {
                object = found->first;
                premade.erase(found);
            }
        }
        if (object == nullptr)
            continue;
        if (row.resourceName != nullptr)
            set.defaultResources.emplace_back(object, row.localID);
        else
            set.extra.push_back(object);
        if (row.mapped && row.shaderName != nullptr)
            set.mapped.emplace_back(row.shaderName, static_cast<Shader*>(object));
    }

    // The font's texture and material, the materials' shaders.
    Font* arial = MadeAt<Font>(set, 10102);
    Texture2D* arialTexture = MadeAt<Texture2D>(set, 10103);
    Zelva::Material* arialMaterial = MadeAt<Zelva::Material>(set, 10100);
    if (arialMaterial != nullptr)
    {
        arialMaterial->SetShader(MadeAt<Shader>(set, 10101));
        arialMaterial->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
            PPtr<Texture>(arialTexture);
    }
    if (arial != nullptr)
    {
        arial->m_Texture = PPtr<Texture>(arialTexture);
        arial->m_DefaultMaterial = PPtr<Zelva::Material>(arialMaterial);
    }
    if (Zelva::Material* sprites = MadeAt<Zelva::Material>(set, 10754))
        sprites->SetShader(MadeAt<Shader>(set, 10753));

    // The script rows, then the skin over the engine assembly's skin class.
    for (const BuiltinRow* row : scriptedRows)
        if (row->classID == kMonoScript)
        {
            MonoScript* script = MakeBuiltinObject<MonoScript>();
            script->SetName(row->resourceName);
            script->Init("", row->resourceName, "ZelvaEngine", "ZelvaEngine.dll", false);
            set.defaultResources.emplace_back(script, row->localID);
        }
    for (const BuiltinRow* row : scriptedRows)
        if (row->classID == kMonoBehaviour && !MakeGameSkin(set, row->localID, error))
            return false;
    return true;
}
