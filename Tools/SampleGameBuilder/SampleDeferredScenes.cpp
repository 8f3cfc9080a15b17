// The deferred shading and legacy deferred lighting scenes' shaders, and the built-in volume
// meshes their light and reflection passes draw.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/Lighting/GraphicsSettings.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace samplebuilder
{
namespace
{
// The deferred scene (see SampleGameOptions::deferredScene). The geometry pass writes the
// albedo, the world normal (0.5 n + 0.5) and a white lighting target with alpha 1; the light
// pass multiplies the lighting target by albedo x light colour x N.L (blend DstColor Zero in
// LDR); the resolve lays the lighting target over the camera's clear by its alpha.
const char kSampleGBufferProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nin vec3 worldNormal;\n"
    "layout(location = 0) out vec4 albedo;\nlayout(location = 1) out vec4 specular;\n"
    "layout(location = 2) out vec4 normal;\nlayout(location = 3) out vec4 lighting;\n"
    "void main() { albedo = vec4(_Color.rgb, 1.0); specular = vec4(0.0);\n"
    "normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); lighting = vec4(1.0); }\n#endif\n";
const char kSampleDeferredLightProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "out vec2 uv;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_POSITION0.xy; "
    "}\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraGBufferTexture0;\n"
    "uniform sampler2D _CameraGBufferTexture2;\nuniform vec4 _LightDir;\nuniform vec4 _LightColor;\n"
    "in vec2 uv;\nout vec4 colour;\n"
    "void main() { vec3 albedo = texture(_CameraGBufferTexture0, uv).rgb;\n"
    "vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "float lit = max(0.0, dot(n, -_LightDir.xyz));\n"
    "colour = vec4(albedo * _LightColor.rgb * lit, 1.0); }\n#endif\n";
// The light pass of the spot and point lights, which the sample's lit shader does not light
// (its forward pass has only the main directional light either): the lighting target stays
// as it is (1 under the LDR multiply, 0 under the HDR add).
const char kSampleDeferredUnlitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform float _DstBlend;\nout vec4 colour;\n"
    "void main() { colour = vec4(_DstBlend == 0.0 ? 1.0 : 0.0); }\n#endif\n";
const char kSampleDeferredResolveProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _LightBuffer;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = texture(_LightBuffer, uv); }\n#endif\n";
} // namespace

std::string SampleDeferredLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Lit\" {\n") + properties + " SubShader {\n" +
           SampleShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleLitShaderProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"Deferred\" } Cull Off", kSampleGBufferProgram) +
           " }\n}\n";
}

std::string SampleDeferredShadingShaderSource()
{
    return std::string("Shader \"Hidden/Sample-DeferredShading\" {\n"
                       " Properties { _SrcBlend (\"Src\", Float) = 1 _DstBlend (\"Dst\", Float) = 1 }\n"
                       " SubShader {\n") +
           SampleKeywordShaderPass("ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]", "DIRECTIONAL",
                                   kSampleDeferredLightProgram, kSampleDeferredUnlitProgram) +
           SampleShaderPass("ZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha",
                            kSampleDeferredResolveProgram) +
           " }\n}\n";
}
namespace
{
// The built-in volume meshes of the deferred light and reflection passes, at the built-in
// resource table's local IDs. Every triangle is wound so that cross(b - a, c - a) points out
// of the solid (the engine's front faces), and the spheres enclose the unit sphere (their
// nearest face plane lies at distance 1), so a volume scaled by a light's range covers it.
struct VolumeMeshBuilder
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<uint16_t> indices;

    // A triangle with one normal per corner, turned outwards from `inside`.
    void Add(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f* cornerNormals,
             const Vector3f& inside)
    {
        const Vector3f n = Cross(b - a, c - a);
        const bool outwards = Dot(n, (a + b + c) * (1.0f / 3.0f) - inside) > 0.0f;
        const Vector3f corners[3] = {a, outwards ? b : c, outwards ? c : b};
        const Vector3f flat = Normalize(outwards ? n : -n);
        for (int i = 0; i < 3; ++i)
        {
            indices.push_back(uint16_t(positions.size()));
            positions.push_back(corners[i]);
            if (cornerNormals == nullptr)
                normals.push_back(flat);
            else
                normals.push_back(cornerNormals[i == 0 ? 0 : (outwards ? i : 3 - i)]);
        }
    }
};

// The icosahedron's corners on the unit sphere, subdivided `levels` times (new corners pushed
// onto the sphere), then scaled so that no face plane comes nearer the centre than 1.
VolumeMeshBuilder MakeSphereVolume(int levels)
{
    const float t = (1.0f + std::sqrt(5.0f)) * 0.5f;
    std::vector<Vector3f> corners = {Vector3f(-1, t, 0),  Vector3f(1, t, 0),   Vector3f(-1, -t, 0),
                                     Vector3f(1, -t, 0),  Vector3f(0, -1, t),  Vector3f(0, 1, t),
                                     Vector3f(0, -1, -t), Vector3f(0, 1, -t),  Vector3f(t, 0, -1),
                                     Vector3f(t, 0, 1),   Vector3f(-t, 0, -1), Vector3f(-t, 0, 1)};
    for (Vector3f& corner : corners)
        corner = Normalize(corner);
    std::vector<std::array<Vector3f, 3>> faces;
    const int kFaces[20][3] = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                               {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                               {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                               {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (const auto& f : kFaces)
        faces.push_back({corners[size_t(f[0])], corners[size_t(f[1])], corners[size_t(f[2])]});
    for (int level = 0; level < levels; ++level)
    {
        std::vector<std::array<Vector3f, 3>> finer;
        for (const auto& f : faces)
        {
            const Vector3f ab = Normalize(f[0] + f[1]), bc = Normalize(f[1] + f[2]),
                           ca = Normalize(f[2] + f[0]);
            finer.push_back({f[0], ab, ca});
            finer.push_back({ab, f[1], bc});
            finer.push_back({ca, bc, f[2]});
            finer.push_back({ab, bc, ca});
        }
        faces.swap(finer);
    }
    float nearest = 1.0f;
    for (const auto& f : faces)
    {
        const Vector3f n = Normalize(Cross(f[1] - f[0], f[2] - f[0]));
        nearest = std::min(nearest, std::fabs(Dot(n, f[0])));
    }
    VolumeMeshBuilder builder;
    const Vector3f centre(0.0f, 0.0f, 0.0f);
    for (const auto& f : faces)
    {
        const Vector3f smooth[3] = {f[0], f[1], f[2]};
        builder.Add(f[0] / nearest, f[1] / nearest, f[2] / nearest, smooth, centre);
    }
    return builder;
}

// The spot pyramid: apex at the origin, opening along +z to the square base (±1, ±1, 1).
VolumeMeshBuilder MakePyramidVolume()
{
    VolumeMeshBuilder builder;
    const Vector3f inside(0.0f, 0.0f, 0.75f);
    const Vector3f apex(0.0f, 0.0f, 0.0f);
    const Vector3f base[4] = {Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1)};
    for (int i = 0; i < 4; ++i)
        builder.Add(apex, base[i], base[(i + 1) % 4], nullptr, inside);
    builder.Add(base[0], base[1], base[2], nullptr, inside);
    builder.Add(base[0], base[2], base[3], nullptr, inside);
    return builder;
}
} // namespace

// The copy shader: _MainTex at the first texture coordinate, drawn over everything.
const char kSampleBlitCopyProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = texture(_MainTex, uv); }\n#endif\n";
namespace
{
// The deferred reflections: pass 0 writes a probe's (or the default) reflection, the cube map
// along the surface normal scaled by the specular colour of G-buffer target 1 (the sample's
// geometry pass writes no specular, so its reflections are black); pass 1 composes the
// reflections buffer into the lighting target: multiplied in as 1 + reflection in LDR (the
// sample's LDR lighting target holds the product of its lights), added in HDR.
const char kSampleDeferredReflectionProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraGBufferTexture1;\n"
    "uniform sampler2D _CameraGBufferTexture2;\nuniform samplerCube zelva_SpecCube0;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraGBufferTexture1, 0));\n"
    "vec3 n = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);\n"
    "vec3 specular = texture(_CameraGBufferTexture1, uv).rgb;\n"
    "colour = vec4(texture(zelva_SpecCube0, n).rgb * specular, 1.0); }\n#endif\n";
const char kSampleDeferredReflectionComposeProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraReflectionsTexture;\nuniform float _DstBlend;\n"
    "out vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraReflectionsTexture, 0));\n"
    "vec3 r = texture(_CameraReflectionsTexture, uv).rgb;\n"
    "colour = vec4(_DstBlend == 0.0 ? vec3(1.0) + r : r, 1.0); }\n#endif\n";
} // namespace

void AddSampleDeferredReflectionsShader(FileBuilder& file, GraphicsSettings& settings)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Hidden/Sample-DeferredReflections");
    shader->AssignScript(
        std::string("Shader \"Hidden/Sample-DeferredReflections\" {\n"
                    " Properties { _SrcBlend (\"Src\", Float) = 1 _DstBlend (\"Dst\", Float) = 0 }\n"
                    " SubShader {\n") +
        SampleShaderPass("ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                         kSampleDeferredReflectionProgram) +
        SampleShaderPass("ZTest Always ZWrite Off Cull Off Blend [_SrcBlend] [_DstBlend]",
                         kSampleDeferredReflectionComposeProgram) +
        " }\n}\n");
    file.Add(shader);
    settings.m_DeferredReflections.m_Shader = shader;
}
namespace
{
// The legacy deferred scene (see SampleGameOptions::legacyDeferredScene). The base pass
// writes the world normal (0.5 n + 0.5, alpha 1) into the normals buffer; each directional
// light multiplies its colour times N.L into the light buffer, which starts white in LDR
// (other lights leave it as it is); the final pass draws the albedo times the light buffer.
const char kSampleLegacyBaseProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nin vec3 worldNormal;\nout vec4 normal;\n"
    "void main() { normal = vec4(normalize(worldNormal) * 0.5 + 0.5, 1.0); }\n#endif\n";
const char kSampleLegacyFinalProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform sampler2D _LightBuffer;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_LightBuffer, 0));\n"
    "colour = vec4(_Color.rgb * texture(_LightBuffer, uv).rgb, 1.0); }\n#endif\n";
const char kSampleLegacyLightProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _CameraNormalsTexture;\nuniform vec4 _LightDir;\n"
    "uniform vec4 _LightColor;\nout vec4 colour;\n"
    "void main() { vec2 uv = gl_FragCoord.xy / vec2(textureSize(_CameraNormalsTexture, 0));\n"
    "vec3 n = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"
    "colour = vec4(_LightColor.rgb * max(0.0, dot(n, -_LightDir.xyz)), 1.0); }\n#endif\n";
const char kSampleLegacyUnlitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n#endif\n";
} // namespace

std::string SampleLegacyDeferredLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Lit\" {\n") + properties + " SubShader {\n" +
           SampleShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleLitShaderProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"PrePassBase\" } Cull Off", kSampleLegacyBaseProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"PrePassFinal\" } Cull Off ZWrite Off",
                            kSampleLegacyFinalProgram) +
           " }\n}\n";
}

void AddSampleLegacyDeferredShader(FileBuilder& file, GraphicsSettings& settings)
{
    // Pass 0 lights in LDR, pass 1 in HDR (the sample's camera is LDR; both multiply).
    const std::string light =
        SampleKeywordShaderPass("ZWrite Off Cull Off Blend DstColor Zero", "DIRECTIONAL",
                                kSampleLegacyLightProgram, kSampleLegacyUnlitProgram);
    Shader* shader = Make<Shader>();
    shader->SetName("Hidden/Sample-PrePassLighting");
    shader->AssignScript(std::string("Shader \"Hidden/Sample-PrePassLighting\" {\n SubShader {\n") + light +
                         light + " }\n}\n");
    file.Add(shader);
    settings.m_LegacyDeferred.m_Shader = shader;
}
} // namespace samplebuilder

void MakeBuiltinVolumeMeshes(std::vector<std::pair<Object*, int64_t>>& out)
{
    using namespace samplebuilder;
    struct Entry
    {
        const char* name;
        int64_t localID;
        VolumeMeshBuilder geometry;
    };
    // The cube is a primitive (MakeBuiltinPrimitiveMeshes), with texture coordinates.
    Entry entries[] = {{"icosphere.fbx", 10211, MakeSphereVolume(2)},
                       {"icosahedron.fbx", 10212, MakeSphereVolume(0)},
                       {"pyramid.fbx", 10213, MakePyramidVolume()}};
    for (Entry& entry : entries)
    {
        Mesh* mesh = Make<Mesh>();
        mesh->SetName(entry.name);
        VolumeMeshBuilder& g = entry.geometry;
        if (!SetMeshTriangles(*mesh, g.positions.data(), g.normals.data(), nullptr, int(g.positions.size()),
                              g.indices.data(), int(g.indices.size())))
        {
            Object::DestroySingleObject(mesh);
            continue;
        }
        out.emplace_back(mesh, entry.localID);
    }
}
