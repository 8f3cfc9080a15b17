// The rendering scenes: occlusion settings, sky, shadows, batching, the skinned quad, the
// procedural material and the LOD groups.
#include "Tools/SampleGameBuilder/SampleGameWriting.h"

#include "Runtime/LightingEffects/SceneSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Text/GUITexture.h"
#include "Runtime/Foundation/Math/Quaternion.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Meshes/MeshGeometryBuilder.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/TexturesProcedural/ProceduralMaterial.h"
#include "Runtime/TexturesProcedural/ProceduralTexture.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Shader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

const float kSampleProceduralColor[4] = {0.2f, 0.6f, 1.0f, 1.0f};

namespace samplebuilder
{
// The scene's occlusion settings holding occlusion data that is not a tome of this build
// (the bytes of an older bake): the player logs the rebake warning and runs without
// occlusion. The engine's writer stores only tomes it loaded, so the bytes are patched in
// after the empty data's size word, before the two empty reference arrays.
void AddSampleOcclusionSettings(FileBuilder& file, bool foreignData)
{
    if (Object::ClassIDToRTTI(SceneSettings::GetClassIDStatic()) == nullptr)
        SceneSettings::RegisterClass();
    if (Object::RTTI* record = Object::ClassIDToRTTI(SceneSettings::GetClassIDStatic());
        record->factory == nullptr)
        record->factory = &SceneSettings::PRODUCE;
    SceneSettings* settings = Make<SceneSettings>();
    file.Add(settings);
    if (!foreignData)
        return;
    file.patches[settings->GetInstanceID()] = [](std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < 12)
            return false;
        const std::vector<uint8_t> foreign = {'O', 'L', 'D', 'B', 'A', 'K', 'E', 1, 2, 3, 4, 5};
        const size_t sizeOffset = bytes.size() - 12;
        for (int i = 0; i < 4; ++i)
            bytes[sizeOffset + size_t(i)] = uint8_t(foreign.size() >> (8 * i));
        bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(sizeOffset + 4), foreign.begin(),
                     foreign.end());
        return true;
    };
}
namespace
{
// The sky scene's shader: six passes, each its face's colour property on the OpenGL core device, drawn
// without writing depth and from inside the cube (no culling).
std::string SampleSkyShaderSource()
{
    std::string properties = " Properties {";
    std::string passes;
    for (int face = 0; face < 6; ++face)
    {
        const float* c = kSampleSkyFaceColors[face];
        char text[640];
        std::snprintf(text, sizeof(text), " _Face%d (\"Face %d\", Color) = (%g, %g, %g, 1)", face, face, c[0],
                      c[1], c[2]);
        properties += text;
        std::snprintf(
            text, sizeof(text),
            "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
            "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n"
            "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Face%d;\nout vec4 colour;\n"
            "void main() { colour = _Face%d; }\n#endif\n",
            face, face);
        passes +=
            std::string("  Pass {\n   ZWrite Off Cull Off\n   Program \"vp\" { SubProgram \"null \" { \"null "
                        "vertex\" } SubProgram \"glcore \" { \"") +
            text +
            "\" } }\n   Program \"fp\" { SubProgram \"null \" { \"null fragment\" } "
            "SubProgram \"glcore \" { \"" +
            text + "\" } }\n  }\n";
    }
    return "Shader \"Sample/Sky\" {\n" + properties + " }\n SubShader {\n" + passes + " }\n}\n";
}
} // namespace

// The sky scene (see SampleGameOptions::skyScene): the camera's Skybox component and its
// material; the quad's renderer is switched off so the whole view is sky.
void AddSampleSky(FileBuilder& file, Zelva::GameObject& cameraObject, Camera& camera, MeshRenderer& quad)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Sky");
    shader->AssignScript(SampleSkyShaderSource());
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Sky");
    material->SetShader(shader);
    file.Add(material);
    Skybox* skybox = Make<Skybox>();
    skybox->SetMaterial(material);
    skybox->SetEnabled(true);
    cameraObject.AddComponentInternal(skybox);
    camera.SetClearFlags(Camera::kSkybox);
    quad.SetEnabled(false);
}
namespace
{
// The shadow scene's shader: the quad's lit pass darkened where the sun's shadow map (read
// through the world-to-shadow matrix the render loop sets) holds a nearer caster, and a
// shadow-caster pass that only writes depth, pushed away from the light by the light's bias.
const char kSampleShadowedLitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\nout vec4 worldPos;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; worldPos = _Object2World * in_POSITION0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nuniform mat4 _World2Shadow;\nuniform sampler2DShadow _ShadowMapTexture;\n"
    "in vec3 worldNormal;\nin vec4 worldPos;\nout vec4 colour;\n"
    "void main() { float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));\n"
    "vec4 s = _World2Shadow * worldPos; float shadow = texture(_ShadowMapTexture, s.xyz / s.w);\n"
    "colour = vec4(_Color.rgb * _LightColor0.rgb * lit * (0.25 + 0.75 * shadow), 1.0); }\n#endif\n";
// The same pass where the directional shadow was collected into a screen-sized texture
// (SHADOWS_SCREEN): the attenuation is read at the pixel's own place in it.
const char kSampleScreenShadowedLitProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 worldNormal;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; worldNormal = mat3(_Object2World) * "
    "in_NORMAL0; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightColor0;\nuniform vec4 _ScreenParams;\nuniform sampler2D _ShadowMapTexture;\n"
    "in vec3 worldNormal;\nout vec4 colour;\n"
    "void main() { float lit = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));\n"
    "float shadow = texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
    "colour = vec4(_Color.rgb * _LightColor0.rgb * lit * (0.25 + 0.75 * shadow), 1.0); }\n#endif\n";
const char kSampleShadowCasterProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nuniform vec4 "
    "zelva_LightShadowBias;\n"
    "in vec4 in_POSITION0;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; gl_Position.z += zelva_LightShadowBias.x "
    "* "
    "gl_Position.w; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nout vec4 colour;\n"
    "void main() { colour = _Color; }\n#endif\n";

std::string SampleShadowedLitShaderSource()
{
    char properties[128];
    std::snprintf(properties, sizeof(properties),
                  " Properties { _Color (\"Colour\", Color) = (%g, %g, %g, 1) }\n", kSampleQuadColor[0],
                  kSampleQuadColor[1], kSampleQuadColor[2]);
    return std::string("Shader \"Sample/Shadowed Lit\" {\n") + properties + " SubShader {\n" +
           SampleKeywordShaderPass("Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", "SHADOWS_SCREEN",
                                   kSampleScreenShadowedLitProgram, kSampleShadowedLitProgram) +
           SampleShaderPass("Tags { \"LightMode\" = \"ShadowCaster\" } Cull Off",
                            kSampleShadowCasterProgram) +
           " }\n}\n";
}

// A cube of half-size h about the origin: four vertices with the face's normal per face.
bool SetSampleCubeMesh(Mesh& mesh, float h)
{
    std::vector<Vector3f> positions, normals;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis)
        for (float sign : {-1.0f, 1.0f})
        {
            Vector3f n(0, 0, 0), u(0, 0, 0), v(0, 0, 0);
            n[axis] = sign;
            u[(axis + 1) % 3] = h;
            v[(axis + 2) % 3] = h;
            const uint16_t base = uint16_t(positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& corner : corners)
            {
                positions.push_back(n * h + u * corner[0] + v * corner[1]);
                normals.push_back(n);
            }
            for (uint16_t i : {0, 1, 2, 0, 2, 3})
                indices.push_back(uint16_t(base + i));
        }
    return SetMeshTriangles(mesh, positions.data(), normals.data(), nullptr, int(positions.size()),
                            indices.data(), int(indices.size()));
}
} // namespace

// The batching scene's cubes (see SampleGameOptions::batchingScene): one cube mesh, each cube
// turned on its own and drawn with the quad's material. They lie on their own layer, which the
// spot light does not light: lit by the sun alone, every cube has the same lights, so the
// render loop keeps them in one run.
bool AddSampleBatchingCubes(FileBuilder& file, Zelva::Material& material, Light& spot, std::string& error)
{
    spot.SetCullingMask(~(1u << kSampleBatchCubeLayer));
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Batch Cube Mesh");
    if (!SetSampleCubeMesh(*mesh, kSampleBatchCubeHalfSize))
    {
        error = "cannot build the batching cubes' mesh";
        return false;
    }
    file.Add(mesh);
    PPtr<Material> reference;
    reference.SetInstanceID(material.GetInstanceID());
    for (int i = 0; i < kSampleBatchCubeCount; ++i)
    {
        const float x = -0.875f + 0.25f * float(i);
        AddMeshRendererObject(file, "Sample Batch Cube " + std::to_string(i), *mesh, reference,
                              Vector3f(x, 0.45f + 0.05f * float(i % 2), kSampleQuadDistance - 1.0f),
                              EulerToQuaternion(Vector3f(0.3f + 0.1f * float(i), 0.5f * float(i), 0.0f)),
                              true)
            ->SetLayer(kSampleBatchCubeLayer);
    }
    return true;
}

// The pixel-lights scene (see SampleGameOptions::pixelLightsScene).
bool AddSamplePixelLightsScene(FileBuilder& file, int cubeCount, int lightCount, Light& spot,
                               MeshRenderer& quad, Shader& lit, std::string& error)
{
    const float halfSize = 0.2f, spacing = 0.6f, nearest = 12.0f, lightRange = 10.0f;
    const int columns = 40, rowsPerLayer = 25;
    quad.SetEnabled(false);
    spot.SetEnabled(false);
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Lit Cube Mesh");
    if (!SetSampleCubeMesh(*mesh, halfSize))
    {
        error = "cannot build the pixel-lights cubes' mesh";
        return false;
    }
    file.Add(mesh);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Lit Cube Material");
    material->SetShader(&lit);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    // A fixed sequence, so every data folder turns each cube the same way.
    uint32_t random = 12345u;
    auto next = [&random]()
    {
        random = random * 1664525u + 1013904223u;
        return float(random >> 8) / float(1u << 24);
    };
    for (int i = 0; i < cubeCount; ++i)
    {
        const int column = i % columns, row = (i / columns) % rowsPerLayer,
                  layer = i / (columns * rowsPerLayer);
        const Vector3f position(spacing * (float(column) - 0.5f * float(columns - 1)),
                                spacing * (float(row) - 0.5f * float(rowsPerLayer - 1)),
                                nearest + spacing * float(layer % 4) + 0.1f * float(layer / 4));
        const Vector3f angles(6.2831853f * next(), 6.2831853f * next(), 0.0f);
        AddMeshRendererObject(file, "Sample Lit Cube " + std::to_string(i), *mesh, reference, position,
                              EulerToQuaternion(angles), true);
    }
    const ColorRGBAf colours[4] = {ColorRGBAf(1.0f, 0.3f, 0.2f, 1.0f), ColorRGBAf(0.3f, 1.0f, 0.3f, 1.0f),
                                   ColorRGBAf(0.3f, 0.4f, 1.0f, 1.0f), ColorRGBAf(1.0f, 0.9f, 0.4f, 1.0f)};
    for (int i = 0; i < lightCount; ++i)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(("Sample Pixel Light " + std::to_string(i)).c_str());
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        // Two rows of four over the wall.
        transform->SetLocalPosition(
            Vector3f(-9.0f + 6.0f * float(i % 4), i < 4 ? 3.5f : -3.5f, nearest - 1.0f));
        Light* light = Make<Light>();
        light->SetType(kLightPoint);
        light->SetRange(lightRange);
        light->SetColor(colours[i % 4]);
        light->SetIntensity(1.0f);
        light->SetRenderMode(kLightRenderModeImportant);
        go->AddComponentInternal(light);
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int c = 0; c < go->GetComponentCount(); ++c)
            file.Add(go->GetComponentPtrAtIndex(c));
    }
    return true;
}

// The shadow scene (see SampleGameOptions::shadowScene).
bool AddSampleShadowScene(FileBuilder& file, Light& sun, MeshRenderer& quad, std::string& error)
{
    sun.SetShadows(kShadowHard);
    sun.SetShadowStrength(1.0f);
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Shadowed Lit");
    shader->AssignScript(SampleShadowedLitShaderSource());
    file.Add(shader);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Shadowed Material");
    material->SetShader(shader);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    quad.SetMaterial(reference, 0);

    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Cube Mesh");
    if (!SetSampleCubeMesh(*mesh, kSampleShadowCubeHalfSize))
    {
        error = "cannot build the shadow cube's mesh";
        return false;
    }
    file.Add(mesh);
    AddMeshRendererObject(
        file, "Sample Shadow Cube", *mesh, reference,
        Vector3f(kSampleShadowCubePosition[0], kSampleShadowCubePosition[1], kSampleShadowCubePosition[2]),
        Quaternionf(), true);
    return true;
}

// "Sample Skinned Quad" (see SampleGameOptions::skinnedQuad): a unit quad in front of the
// camera, every vertex fully on one bone, three identity bind poses and three bones at the
// quad's own place.
bool AddSampleSkinnedQuad(FileBuilder& file, Zelva::Material* material, int boneIndex, std::string& error)
{
    Mesh* mesh = Make<Mesh>();
    mesh->SetName("Sample Skinned Mesh");
    const float h = kSampleSkinnedQuadHalfSize;
    const Vector3f positions[] = {Vector3f(-h, -h, 0.0f), Vector3f(h, -h, 0.0f), Vector3f(h, h, 0.0f),
                                  Vector3f(-h, h, 0.0f)};
    const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1),
                                 Vector3f(0, 0, -1)};
    const uint16_t indices[] = {0, 2, 1, 0, 3, 2};
    if (!SetMeshTriangles(*mesh, positions, normals, nullptr, 4, indices, 6))
    {
        error = "cannot build the sample's skinned mesh";
        return false;
    }
    const Matrix4x4f bindposes[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    mesh->SetBindposes(bindposes, 3);
    mesh->GetBonePathHashes().resize_initialized(3, 0u);
    BoneInfluence weights[4];
    for (BoneInfluence& weight : weights)
    {
        weight.weight[0] = 1.0f;
        weight.boneIndex[0] = boneIndex;
    }
    mesh->SetBoneWeights(weights, 4);
    mesh->SetIsReadable(true);
    file.Add(mesh);

    auto makeObject = [](const char* name, Transform* father, const Vector3f& position)
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        if (father != nullptr)
            transform->SetParent(father, Transform::kKeepLocalValues);
        transform->SetLocalPosition(position);
        return go;
    };
    Zelva::GameObject* quad =
        makeObject("Sample Skinned Quad", nullptr,
                   Vector3f(kSampleSkinnedQuadPosition[0], kSampleSkinnedQuadPosition[1],
                            kSampleSkinnedQuadPosition[2]));
    std::vector<Zelva::GameObject*> objects = {quad};
    dynamic_array<PPtr<Transform>> bones;
    for (const char* name : {"Sample Bone 0", "Sample Bone 1", "Sample Bone 2"})
    {
        // Bone 0 moves the quad right; the other two stay at the quad's place.
        const float x = objects.size() == 1 ? kSampleSkinnedQuadBoneShift : 0.0f;
        objects.push_back(makeObject(name, quad->QueryComponentTransform(), Vector3f(x, 0.0f, 0.0f)));
        bones.push_back(PPtr<Transform>(objects.back()->QueryComponentTransform()));
    }
    SkinnedMeshRenderer* renderer = Make<SkinnedMeshRenderer>();
    quad->AddComponentInternal(renderer);
    renderer->Setup(mesh, bones);
    // The box covers the quad at its own place and moved by bone 0.
    renderer->SetLocalAABB(AABB(Vector3f(0.5f * kSampleSkinnedQuadBoneShift, 0.0f, 0.0f),
                                Vector3f(h + 0.5f * kSampleSkinnedQuadBoneShift, h, 0.1f)));
    renderer->SetMaterialCount(1);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    renderer->SetMaterial(reference, 0);
    for (Zelva::GameObject* go : objects)
    {
        go->SetActiveBitInternal(true);
        file.Add(go);
        for (int i = 0; i < go->GetComponentCount(); ++i)
            file.Add(go->GetComponentPtrAtIndex(i));
    }
    return true;
}
namespace
{
// "Sample/Procedural": an unlit pass showing _MainTex, so the quad shows the generated pixels
// as they are.
const char kSampleProceduralShaderProgram[] =
    "!!GL3x\n#ifdef VERTEX\n#version 330\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\n"
    "in vec4 in_TEXCOORD0;\nout vec2 uv;\n"
    "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; uv = in_TEXCOORD0.xy; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 330\nuniform sampler2D _MainTex;\nin vec2 uv;\nout vec4 colour;\n"
    "void main() { colour = vec4(texture(_MainTex, uv).rgb, 1.0); }\n#endif\n";
} // namespace

// "Sample Procedural Material" (see SampleGameOptions::proceduralMaterial): the package, its
// one output texture and the material, which the quad's renderer then draws with.
void AddSampleProceduralMaterial(FileBuilder& file, MeshRenderer& renderer)
{
    Shader* shader = Make<Shader>();
    shader->SetName("Sample/Procedural");
    shader->AssignScript(SampleBuiltinShaderSource(
        "Sample/Procedural", " Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n",
        "Tags { \"LightMode\" = \"ForwardBase\" } Cull Off", kSampleProceduralShaderProgram));
    file.Add(shader);
    const SubstanceKitGraph graph = SubstanceKitMakeFillGraph("Sample Fill", 1, "color", 2, 4);
    SubstanceArchive* archive = Make<SubstanceArchive>();
    archive->SetName("Sample Fill Package");
    archive->GetPackageData()->m_PackageBytes = SubstanceKitWritePackage({graph});
    file.Add(archive);

    ProceduralMaterial* material = Make<ProceduralMaterial>();
    ProceduralTexture* texture = Make<ProceduralTexture>();
    texture->SetName("Sample Fill_diffuse");
    texture->SetSubstanceMaterialPPtr(material->GetInstanceID());
    TextureOutputDescription& description = texture->GetOutputDescription();
    description.substanceTextureUID = (uint64_t(2) << 32) | 2;
    description.format = 1; // RAW with alpha
    description.mipmaps = 1;
    description.alphaSourceIsGrayscale = false;
    file.Add(texture);

    material->SetName("Sample Procedural Material");
    material->SetShader(shader);
    material->SetPrototypeName("Sample Fill");
    material->GetSubstancePackage() = PPtr<SubstanceArchive>(archive);
    material->GetTextures().push_back(PPtr<ProceduralTexture>(texture));
    SubstanceInput input;
    input.name = "color";
    input.type = 4;
    input.internalType = 3;
    input.internalIdentifier = 1;
    for (int c = 0; c < 4; ++c)
        input.value.scalar[c] = kSampleProceduralColor[c];
    input.alteredTexturesUID.insert(2);
    material->GetData().inputs.push_back(input);
    // Generated at load and kept in the output cache (folder "90" followed by 15 zeros).
    material->SetLoadingBehavior(kSubstanceCache);
    material->GetData().hash.bytes[0] = 0x5A;
    material->GetSavedProperties().m_TexEnvs[ShaderLab::FastPropertyName("_MainTex")].m_Texture =
        PPtr<Texture>(texture);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    renderer.SetMaterial(reference, 0);
}

// Two LOD groups, "Sample LOD Near" and "Sample LOD Far", both listing the quad's renderer in
// their first level: the group awoken second warns that the renderer already has a group.
void AddSampleLODGroups(FileBuilder& file, MeshRenderer& quad, bool bothListing)
{
    for (const char* name : {"Sample LOD Near", "Sample LOD Far"})
    {
        auto* go = Make<Zelva::GameObject>();
        go->SetName(name);
        Transform* transform = static_cast<Transform*>(
            Object::AllocateAndAssignInstanceID(Transform::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
        transform->Reset();
        go->AddComponentInternal(transform);
        LODGroup* group = Make<LODGroup>();
        LOD lod;
        lod.screenRelativeHeight = 0.5f;
        if (bothListing || std::strcmp(name, "Sample LOD Near") == 0)
        {
            LODRenderer entry;
            entry.renderer = PPtr<Renderer>::FromInstanceID(quad.GetInstanceID());
            lod.renderers.push_back(entry);
        }
        group->SetLODs({lod});
        go->AddComponentInternal(group);
        go->SetActiveBitInternal(true);
        file.Add(go);
        file.Add(transform);
        file.Add(group);
    }
}
} // namespace samplebuilder

namespace samplebuilder
{
// The spot-light scene (see SampleGameOptions::spotLightScene).
bool AddSampleSpotLightScene(FileBuilder& file, const std::string& kind, Light& light,
                             Transform& lightTransform, Light& sun, MeshRenderer& quad, Shader& lit,
                             std::string& error)
{
    const float floorHalfSize = 20.0f, floorHeight = -1.0f, range = 10.0f, pitchDegrees = 30.0f;
    // Only the light under test lights the floor.
    quad.SetEnabled(false);
    sun.SetEnabled(false);

    // The scene's render settings, before the light in the file: a light that loads before them
    // finds no default cookie.
    if (Object::ClassIDToRTTI(RenderSettings::GetClassIDStatic()) == nullptr)
        RenderSettings::RegisterClass();
    file.Add(Make<RenderSettings>());

    Mesh* floor = Make<Mesh>();
    floor->SetName("Sample Spot Floor Mesh");
    const float h = floorHalfSize;
    const Vector3f positions[4] = {Vector3f(-h, 0.0f, -h), Vector3f(h, 0.0f, -h), Vector3f(h, 0.0f, h),
                                   Vector3f(-h, 0.0f, h)};
    const Vector3f normals[4] = {Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f),
                                 Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f)};
    const Vector2f uv[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(1.0f, 1.0f),
                            Vector2f(0.0f, 1.0f)};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    if (!SetMeshTriangles(*floor, positions, normals, uv, 4, indices, 6))
    {
        error = "cannot build the spot-light floor's mesh";
        return false;
    }
    file.Add(floor);
    Zelva::Material* material = Make<Zelva::Material>();
    material->SetName("Sample Spot Floor Material");
    material->SetShader(&lit);
    file.Add(material);
    PPtr<Material> reference;
    reference.SetInstanceID(material->GetInstanceID());
    AddMeshRendererObject(file, "Sample Spot Floor", *floor, reference, Vector3f(0.0f, floorHeight, 0.0f),
                          Quaternionf(), true);

    light.SetType(kind == "point" ? kLightPoint : kLightSpot);
    light.SetRange(range);
    light.SetSpotAngle(60.0f);
    light.SetColor(ColorRGBAf(1.0f, 0.9f, 0.7f, 1.0f));
    light.SetIntensity(1.0f);
    light.SetRenderMode(kLightRenderModeImportant);
    if (kind == "shadows")
    {
        light.SetShadows(kShadowHard);
        light.SetShadowStrength(1.0f);
    }
    if (kind == "explicit")
    {
        // A bright cross on a dim ground, so that the cookie's own shape shows on the floor.
        const int size = 32;
        std::vector<ColorRGBA32> pixels(size_t(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const bool bar = std::abs(2 * x + 1 - size) < 8 || std::abs(2 * y + 1 - size) < 8;
                pixels[size_t(y) * size + x] = ColorRGBA32(255, 255, 255, bar ? 255 : 48);
            }
        Texture2D* cookie = Make<Texture2D>();
        cookie->SetName("Sample Spot Cookie");
        cookie->InitTexture(size, size, kTexFormatRGBA32, 0, 1, -1, 0);
        cookie->SetPixels32(0, pixels.data(), int(pixels.size()));
        file.Add(cookie);
        light.SetCookie(cookie);
    }
    lightTransform.SetLocalPosition(Vector3f(0.0f, floorHeight + 1.5f, 3.0f));
    const float half = pitchDegrees * 0.5f * 3.14159265358979f / 180.0f;
    lightTransform.SetLocalRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    return true;
}
} // namespace samplebuilder
