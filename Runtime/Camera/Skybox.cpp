/*
 * Draws a sky material around a camera, either as six cube faces with one pass each or as a sphere
 * drawn once per suitable pass, and serializes the component that holds such a material.
 * DrawCameraSkybox sets the camera's matrices and calls DrawSkybox, which sets the sky's scale and
 * lighting and then picks cube or sphere. Both meshes are built in memory at first use and kept,
 * while their vertex buffers sit in two shared records that are checked before each draw.
 * ReleaseSkyboxBuffers has to run while the device that made the buffers is still current.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Rendering/PerObjectLights.h"
#include "Runtime/Foundation/Math/Vector3.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabObjects.h"
#include "Runtime/PlayerShell/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
void RegisterSkyboxClassOnly()
{
    Skybox::RegisterClass();
}

// The two sky meshes: interleaved position, white colour bytes and a texture coordinate (two
// components on the cube, the position again on the sphere).
struct SkyCubeVertex
{
    float x, y, z;
    uint8_t color[4];
    float u, v;
};
static_assert(sizeof(SkyCubeVertex) == 24, "a sky cube vertex is 24 bytes");
struct SkySphereVertex
{
    float x, y, z;
    uint8_t color[4];
    float s, t, r;
};
static_assert(sizeof(SkySphereVertex) == 28, "a sky sphere vertex is 28 bytes");

// One sky mesh on the device. The device pointer records which device made the buffer, so that
// EnsureSkyBuffer and ReleaseSkyBuffer can tell when the buffer belongs to another one. A null
// buffer means the mesh must be made before it can be drawn.
struct SkyBuffer
{
    VertexBuffer* buffer = nullptr;
    VertexDeclaration* declaration = nullptr;
    GfxDevice* device = nullptr;
    int vertexCount = 0;
    uint32_t stride = 0;
};
SkyBuffer s_Cube;
SkyBuffer s_Sphere;

// The corners of the six faces, (position, uv), each face drawn as (c0, c1, c2), (c0, c2, c3).
const float kCubeFaces[6][4][5] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}}};

// Expands the six faces to 36 vertices for drawing without indices. Face f fills vertices 6f to
// 6f+5, so face 2 starts at vertex 12. DrawSkyboxCubeFace computes its first vertex from this,
// which ties the order of kCubeFaces to the order of the shader's passes.
std::vector<SkyCubeVertex> BuildCubeVertices()
{
    std::vector<SkyCubeVertex> vertices;
    const int order[6] = {0, 1, 2, 0, 2, 3};
    for (const auto& face : kCubeFaces)
        for (int corner : order)
        {
            const float* c = face[corner];
            vertices.push_back(SkyCubeVertex{c[0], c[1], c[2], {255, 255, 255, 255}, c[3], c[4]});
        }
    return vertices;
}

struct SkyTriangle
{
    Vector3f a, b, c;
};

// Halves an edge and pushes the point out to the unit sphere: (1,0,0) and (0,1,0) give
// (0.5,0.5,0), then about (0.707,0.707,0). Opposite points would average to zero and have no
// direction, but the starting edges join perpendicular axes.
Vector3f Midpoint(const Vector3f& p, const Vector3f& q)
{
    return Normalize((p + q) * 0.5f);
}

// Replaces one triangle by four: one at each corner and one between the edge midpoints. Each new
// triangle lists its corners in the same turning direction as the source, so the facing survives
// any number of rounds.
void SplitTriangle(const SkyTriangle& t, std::vector<SkyTriangle>& out)
{
    const Vector3f ab = Midpoint(t.a, t.b), bc = Midpoint(t.b, t.c), ca = Midpoint(t.c, t.a);
    out.push_back({t.a, ab, ca});
    out.push_back({ab, t.b, bc});
    out.push_back({ca, bc, t.c});
    out.push_back({ab, bc, ca});
}

// Starts from the eight faces of an octahedron and splits each triangle three times, giving 8 * 4
// * 4 * 4 = 512 triangles, before the horizon is refined further. The result is a plain triangle
// list with three vertices per triangle, and each position is repeated as the texture coordinate,
// so a shader can read it as a direction from the centre.
std::vector<SkySphereVertex> BuildSphereVertices()
{
    const Vector3f top(0, 1, 0), bottom(0, -1, 0);
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<SkyTriangle> triangles = {{top, nz, px},    {top, px, pz},    {top, pz, nx},
                                          {top, nx, nz},    {bottom, px, nz}, {bottom, pz, px},
                                          {bottom, nx, pz}, {bottom, nz, nx}};
    for (SkyTriangle& t : triangles)
        t = {Normalize(t.a), Normalize(t.b), Normalize(t.c)};
    for (int round = 0; round < 3; ++round)
    {
        std::vector<SkyTriangle> next;
        for (const SkyTriangle& t : triangles)
            SplitTriangle(t, next);
        triangles.swap(next);
    }
    // The band around the horizon gets two more rounds.
    for (int i = 0; i < 2; ++i)
    {
        // The limits are 0.5 and then 0.25, as heights on the unit sphere, which is about 30 and
        // 14.5 degrees from the horizon. The highest corner decides, so a triangle that reaches
        // above the limit is kept whole.
        const float limit = std::pow(0.5f, float(i + 1));
        std::vector<SkyTriangle> next;
        for (const SkyTriangle& t : triangles)
        {
            const float highest = std::max({std::fabs(t.a.y), std::fabs(t.b.y), std::fabs(t.c.y)});
            if (highest <= limit)
                SplitTriangle(t, next);
            else
                next.push_back(t);
        }
        triangles.swap(next);
    }
    std::vector<SkySphereVertex> vertices;
    vertices.reserve(triangles.size() * 3);
    for (const SkyTriangle& t : triangles)
        for (const Vector3f* p : {&t.a, &t.b, &t.c})
            vertices.push_back(SkySphereVertex{p->x, p->y, p->z, {255, 255, 255, 255}, p->x, p->y, p->z});
    return vertices;
}

// Deletes the buffer only through the device that made it, and only while that device is current;
// otherwise the pointer is just dropped. The record is reset in either case, so the next
// EnsureSkyBuffer starts afresh.
void ReleaseSkyBuffer(SkyBuffer& sky)
{
    if (sky.buffer != nullptr && sky.device != nullptr && IsGfxDevice() && &GetGfxDevice() == sky.device)
        sky.device->DeleteVertexBuffer(sky.buffer);
    sky = SkyBuffer();
}

// Makes the buffer on the current device when it is missing, lost or made by another device.
template <class Vertex>
bool EnsureSkyBuffer(SkyBuffer& sky, const std::vector<Vertex>& (*vertices)(), const ChannelInfoArray& layout)
{
    GfxDevice& device = GetGfxDevice();
    if (sky.buffer != nullptr && (sky.device != &device || sky.buffer->IsContentsLost()))
        ReleaseSkyBuffer(sky);
    if (sky.buffer != nullptr)
        return true;
    // The vertices are asked for only once a buffer has to be made, so the mesh is not built for a
    // draw that finds its buffer ready. When creation fails the record stays empty and the next
    // draw tries again.
    const std::vector<Vertex>& data = vertices();
    sky.buffer = device.CreateVertexBuffer();
    if (sky.buffer == nullptr)
        return false;
    sky.device = &device;
    device.UpdateVertexBuffer(sky.buffer, kGfxBufferModeStatic, kGfxBufferModeStatic,
                              int(data.size() * sizeof(Vertex)), data.data(), 0);
    sky.vertexCount = int(data.size());
    sky.stride = uint32_t(sizeof(Vertex));
    uint32_t mask = 0;
    // The declaration is requested for exactly the channels the layout fills, with one bit for
    // each channel number.
    for (int ch = 0; ch < kShaderChannelCount; ++ch)
        if (layout.channels[ch].IsValid())
            mask |= 1u << ch;
    sky.declaration =
        GetMeshVertexFormatCache().GetMeshVertexFormat(layout)->GetVertexDeclaration(mask, nullptr);
    return true;
}

const std::vector<SkyCubeVertex>& CubeVertices()
{
    static const std::vector<SkyCubeVertex> s_Vertices = BuildCubeVertices();
    return s_Vertices;
}

const std::vector<SkySphereVertex>& SphereVertices()
{
    static const std::vector<SkySphereVertex> s_Vertices = BuildSphereVertices();
    return s_Vertices;
}

// The offsets follow the vertex structs: three floats of position end at byte 12 and four colour
// bytes end at 16, where the texture coordinate starts. Two components give the cube's 24 bytes
// and three give the sphere's 28, so a change to either struct must be matched here.
ChannelInfoArray SkyLayout(int uvDimension)
{
    ChannelInfoArray layout = {};
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, uint8_t(uvDimension)};
    return layout;
}

void DrawSkyRange(const SkyBuffer& sky, int firstVertex, int vertexCount, const ChannelAssigns& channels)
{
    VertexStreamSource stream;
    stream.buffer = sky.buffer;
    stream.stride = sky.stride;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = uint32_t(firstVertex);
    range.vertexCount = uint32_t(vertexCount);
    GetGfxDevice().DrawBuffers(nullptr, &stream, 1, &range, 1, sky.declaration, channels);
}

Shader* SkyShader(Zelva::Material& material)
{
    return dynamic_zelva_object_cast<Shader>(material.GetShader());
}

// Null stands for a material without a usable shader or with no sub-shaders. The count is tested
// first because GetActiveSubShader returns a reference and cannot report that there is none.
ShaderLab::SubShader* ActiveSkySubShader(Zelva::Material& material)
{
    Shader* shader = SkyShader(material);
    ShaderLab::ParsedShader* parsed = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return nullptr;
    return &parsed->GetActiveSubShader();
}

ShaderLab::ShaderPassContext GlobalSkyContext()
{
    ShaderLab::ShaderPassContext context;
    context.properties = ShaderLab::GetGlobalPropertySheet();
    return context;
}
} // namespace

// --- Skybox component ---

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Zelva::Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Zelva::Material* material)
{
    m_CustomSkybox =
        PPtr<Zelva::Material>::FromInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

void RegisterSkyboxClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(Skybox::GetClassIDStatic(), &RegisterSkyboxClassOnly, nullptr, nullptr,
                                    nullptr);
}

Zelva::Material* GetRenderSettingsSkyboxMaterial()
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return nullptr;
    return PPtr<Zelva::Material>::FromInstanceID(settings->GetSkyboxMaterialID());
}

bool IsAmbientFromSkybox()
{
    const RenderSettings* settings = GetRenderSettings();
    return settings != nullptr && settings->GetAmbientMode() == kAmbientModeSkybox &&
           GetRenderSettingsSkyboxMaterial() != nullptr;
}

bool IsProceduralSkyShader(const Shader& shader)
{
    const ShaderLab::ParsedShader* parsed = shader.GetShaderLabShader();
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0)
        return false;
    static const int tag = GetShaderTagID("ProceduralSky");
    static const int yes = GetShaderTagID("True");
    return parsed->GetActiveSubShader().GetTag(tag) == yes;
}

// --- Drawing ---

void SetupSkyboxMatrices(const Camera& camera, GfxDevice& device)
{
    // With near 0.3, n is 0.003. For a perspective camera a point at distance d ahead gets depth
    // 0.999999 - 1.999999 * n / d: -1 at d = n, and approaching but not reaching 0.999999 far
    // away. The far plane therefore does not cut the sky, even though the mesh is scaled to ten
    // times the camera's far distance.
    const float n = camera.GetNear() * 0.01f;
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        camera.GetSkyboxProjectionMatrix(n, projection);
    projection.Get(2, 2) = -0.999999f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = n * -1.999999f;
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    world.SetPosition(Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3)));
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);
}

void SetupSkyboxLighting(const Camera&, GfxDevice& device)
{
    const RenderSettings* settings = GetRenderSettings();
    const Light* sun = settings != nullptr ? settings->GetSun() : nullptr;
    Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
    // Without a sun the colour stays black and the direction keeps this default, which is also
    // what an unrotated sun gives. The fourth component of 0 marks a direction rather than a
    // position.
    Vector4f direction(0.0f, 0.0f, -1.0f, 0.0f);
    if (sun != nullptr)
    {
        // A reflection probe being rendered sees the sky unlit.
        if (gReflectionProbeRenderCount == 0)
        {
            const ColorRGBAf& c = sun->GetFinalColor();
            color = Vector4f(c.r, c.g, c.b, c.a);
        }
        if (const Zelva::GameObject* go = sun->GetGameObjectPtr())
            if (const Transform* transform = go->QueryComponentTransform())
            {
                const Vector3f d = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
                direction = Vector4f(d.x, d.y, d.z, 0.0f);
            }
    }
    SetDeviceBuiltinVector("_LightColor0", color);
    SetDeviceBuiltinVector("_WorldSpaceLightPos0", direction);
    SetupVertexLightParams(0, nullptr);
    // An all-zero ambient probe for the sky's own passes.
    MaterialPropertyBlock zeroProbe(kMemTempAlloc);
    const Vector4f zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (const char* name :
         {"zelva_SHAr", "zelva_SHAg", "zelva_SHAb", "zelva_SHBr", "zelva_SHBg", "zelva_SHBb", "zelva_SHC"})
        zeroProbe.AddPropertyVector(ShaderLab::FastPropertyName(name), zero);
    zeroProbe.ComputeHash();
    device.SetMaterialProperties(zeroProbe);
}

void DrawSkyboxCubeFace(Zelva::Material& material, int faceIndex)
{
    ShaderLab::SubShader* subShader = ActiveSkySubShader(material);
    // The face index also selects the pass, and the test for negative values has to come before
    // the cast to size_t. The index must be below 6 as well, since the buffer holds six faces;
    // DrawSkybox passes 0 to 5.
    if (subShader == nullptr || faceIndex < 0 || size_t(faceIndex) >= subShader->GetPassCount())
        return;
    if (!EnsureSkyBuffer<SkyCubeVertex>(s_Cube, &CubeVertices, SkyLayout(2)))
        return;
    // A pass whose programs failed waits for its removal and draws nothing.
    if (subShader->GetPass(size_t(faceIndex))->HasFailedStage())
        return;
    ShaderLab::ShaderPassContext context = GlobalSkyContext();
    const ChannelAssigns* channels =
        material.SetPassFast(subShader->GetPass(size_t(faceIndex)), context, GetGlobalPassKeywords(),
                             material.GetShader(), faceIndex, false);
    if (channels == nullptr)
        return;
    DrawSkyRange(s_Cube, 6 * faceIndex, 6, *channels);
}

void DrawSkyboxSphere(Zelva::Material& material)
{
    ShaderLab::SubShader* subShader = ActiveSkySubShader(material);
    if (subShader == nullptr)
        return;
    if (!EnsureSkyBuffer<SkySphereVertex>(s_Sphere, &SphereVertices, SkyLayout(3)))
        return;
    ShaderLab::ShaderPassContext context = GlobalSkyContext();
    for (size_t i = 0; i < subShader->GetPassCount(); ++i)
    {
        ShaderLab::Pass* pass = subShader->GetPass(i);
        const int type = pass->GetLightMode();
        // Passes with other light modes are skipped, while each accepted pass draws the whole
        // sphere again, in shader order.
        if (type != ShaderLab::kLightModeAlways && type != ShaderLab::kLightModeVertex &&
            type != ShaderLab::kLightModeForwardBase)
            continue;
        if (pass->HasFailedStage())
            continue;
        const ChannelAssigns* channels =
            material.SetPassFast(pass, context, GetGlobalPassKeywords(), material.GetShader(), int(i), false);
        if (channels != nullptr)
            DrawSkyRange(s_Sphere, 0, s_Sphere.vertexCount, *channels);
    }
    // In unit tests both buffers, the cube's included, are released here, while the device that
    // made them is still current and can delete them.
    if (IsRunningUnitTests())
        ReleaseSkyboxBuffers();
}

void DrawSkybox(Zelva::Material* material, const Camera& camera)
{
    if (material == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    if (camera.GetStereoEnabled())
    {
        // The stereo path leaves the projection alone, so the mesh must fit inside the far plane.
        // A cube corner lies sqrt(3) * s from the camera, which makes 0.99 of the far distance:
        // for far 100, s is about 57.2 and the corner is at 99.
        const float s = camera.GetFar() * 0.99f / std::sqrt(3.0f);
        Matrix4x4f world;
        world.SetScale(Vector3f(s, s, s));
        const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
        world.SetPosition(
            Vector3f(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3)));
        device.SetWorldMatrix(world);
    }
    else
        SetupSkyboxMatrices(camera, device);
    SetupSkyboxLighting(camera, device);
    Shader* shader = SkyShader(*material);
    // A cube needs exactly six passes and no procedural tag; any other count draws the sphere. A
    // material without a shader that has six passes would take the cube branch, where each face
    // returns early.
    if (material->GetPassCount() == 6 && (shader == nullptr || !IsProceduralSkyShader(*shader)))
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxCubeFace(*material, face);
    }
    else
        DrawSkyboxSphere(*material);
}

void DrawCameraSkybox(bool clearDepth, Camera* camera)
{
    if (camera == nullptr || !IsGfxDevice())
        return;
    Zelva::Material* material = camera->GetSkyboxMaterial();
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f projection;
    camera->GetSkyboxProjectionMatrix(camera->GetNear(), projection);
    // In stereo DrawSkybox draws with this projection; otherwise SetupSkyboxMatrices replaces it
    // with one for a much closer near plane.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    UpdateCameraWorldClipPlanes(device);
    if (clearDepth)
        device.Clear(kGfxClearDepth | kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
    DrawSkybox(material, *camera);
}

// Needs no graphics device, because it counts the vertices in memory rather than those in the
// buffer.
int GetSkyboxSphereVertexCount()
{
    return int(SphereVertices().size());
}

void ReleaseSkyboxBuffers()
{
    ReleaseSkyBuffer(s_Cube);
    ReleaseSkyBuffer(s_Sphere);
}
