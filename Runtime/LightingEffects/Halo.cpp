/*
 * Draws camera-facing glows from a shared table of halo entries. A registered Halo holds a handle
 * into HaloManager and copies its world position, colour, size and layer bit into that entry, so
 * drawing reads the table and not the components. The render-queue callback calls RenderHalos,
 * which culls the entries against the current camera, writes the rest as view-space triangle
 * strips into one dynamic chunk and draws them with one material. The callback is added after the
 * render manager exists and removed before it goes.
 */
#include "Runtime/LightingEffects/Halo.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>
#include <cstring>

namespace
{
const int kHaloRenderQueue = 3000;
// At 21 vertices each, 3120 halos need 65520 vertices, which keeps one chunk below 65536; one halo
// more would pass it.
const int kMaxHalos = 3120;
const int kHaloVertices = 21;
const int kBuiltinMaterialHideFlags = 61;
// Position, colour and first texture coordinate.
const uint32_t kHaloChannelMask = 13;

Zelva::Material* s_HaloMaterial = nullptr;
MeshVertexFormat* s_HaloVertexFormat = nullptr;

// The fields follow kHaloChannelMask: 12 bytes of position, 4 of colour and 8 of texture
// coordinate. A change here needs the mask changed as well.
struct HaloVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

// The halo manager's place among the render manager's render-queue callbacks.
class HaloRenderQueueCallback : public RenderQueueHook
{
public:
    void RenderRenderable(const CullResults& cullResults, ShaderLab::ShaderPassContext& context) override
    {
        if (HaloManager* halos = GetHaloManager())
            halos->RenderHalos(cullResults, context);
    }
};
HaloRenderQueueCallback* s_HaloCallback = nullptr;

void HaloTransformChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->OnTransformChanged();
}

void RegisterHaloOnly()
{
    Halo::RegisterClass();
}

void RegisterHaloLayerOnly()
{
    HaloLayer::RegisterClass();
}

// The colour of a halo whose centre lies between one and two sizes in front of the camera
// fades out towards the near end.
ColorRGBA32 FadedHaloColor(ColorRGBA32 color, float depth, float size)
{
    // Depth is view-space z, negative in front of the camera. RenderHalos has already dropped
    // halos nearer than one size, and a size of zero returns here, before the division below.
    if (depth <= -2.0f * size)
        return color;
    // Maps one size of distance to 0 and two sizes to 255, rounded. Size 5 and depth -7.5 give
    // 382.5 - 255 + 0.5 = 128, so the scale is 129 and a channel of 255 becomes 255 * 129 >> 8 =
    // 128.
    float f = std::floor(-depth * 255.0f / size - 255.0f + 0.5f);
    f = f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f);
    // The added one turns 255 into 256, which the shift by 8 divides out exactly.
    const uint32_t scale = static_cast<uint32_t>(f) + 1u;
    return ColorRGBA32(
        static_cast<uint8_t>((color.r * scale) >> 8), static_cast<uint8_t>((color.g * scale) >> 8),
        static_cast<uint8_t>((color.b * scale) >> 8), static_cast<uint8_t>((color.a * scale) >> 8));
}

ColorRGBA32 ToDeviceColorSpace(ColorRGBA32 color)
{
    if (GetActiveColorSpace() != 1)
        return color;
    const float r = GammaToLinearSpace(color.r / 255.0f);
    const float g = GammaToLinearSpace(color.g / 255.0f);
    const float b = GammaToLinearSpace(color.b / 255.0f);
    return ColorRGBA32(NormalizedFloatToByte(r), NormalizedFloatToByte(g), NormalizedFloatToByte(b),
                       NormalizedFloatToByte(color.a / 255.0f));
}

// Writes one halo as 21 strip vertices around p, its centre in view space, with s as half the side
// of the square. The ninth rim point repeats the first to close the ring, which gives eight
// visible triangles.
void WriteHalo(HaloVertex* out, const Vector3f& p, float s, ColorRGBA32 color)
{
    // View space looks down negative z, so adding a third of the size pulls the centre towards the
    // camera and makes a shallow cone: p.z = -20 and s = 5 give a centre at -18.335.
    const float cz = p.z + 0.333f * s;
    // Rim points around the centre, in strip order; every other vertex is the centre.
    const float rim[9][4] = {
        {p.x - s, p.y, 0.0f, 0.5f},     {p.x - s, p.y - s, 0.0f, 0.0f}, {p.x, p.y - s, 0.5f, 0.0f},
        {p.x + s, p.y - s, 1.0f, 0.0f}, {p.x + s, p.y, 1.0f, 0.5f},     {p.x + s, p.y + s, 1.0f, 1.0f},
        {p.x, p.y + s, 0.5f, 1.0f},     {p.x - s, p.y + s, 0.0f, 1.0f}, {p.x - s, p.y, 0.0f, 0.5f}};
    const HaloVertex centre = {p.x, p.y, cz, color, 0.5f, 0.5f};
    // The doubled centre here and at the end makes triangles without area, which join one halo's
    // strip to the next with nothing drawn between them.
    out[0] = centre;
    out[1] = centre;
    for (int i = 0; i < 9; ++i)
    {
        out[2 + 2 * i] = HaloVertex{rim[i][0], rim[i][1], p.z, color, rim[i][2], rim[i][3]};
        if (i < 8)
            out[3 + 2 * i] = centre;
    }
    out[19] = centre;
    out[20] = centre;
}
} // namespace

Halo::Halo(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(128, 128, 128, 255), m_Size(5.0f), m_HaloHandle(0)
{
}

// A halo destroyed while it still holds an entry releases it, so that no entry outlives it.
Halo::~Halo()
{
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
}

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

template <class TransferFunction> void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Halo)

void Halo::AddToManager()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr)
        return;
    m_HaloHandle = halos->AddHalo();
    RefreshEntry();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* halos = GetHaloManager())
        halos->DeleteHalo(m_HaloHandle);
    // Zero marks a halo without an entry; the refreshes and the destructor test for it.
    m_HaloHandle = 0;
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if ((static_cast<int>(mode) & 1) == 0 && m_HaloHandle != 0)
        RefreshEntry();
    EnsureHaloMaterial();
}

void Halo::OnTransformChanged()
{
    if (m_HaloHandle != 0)
        RefreshEntry();
}

void Halo::RefreshEntry()
{
    HaloManager* halos = GetHaloManager();
    if (halos == nullptr || m_HaloHandle == 0)
        return;
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    Transform* transform = gameObject->QueryComponentTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The layer becomes a single bit for the test against the camera's culling mask: layer 5 gives
    // 32. The remainder keeps the shift below 32, since a larger one would be undefined.
    halos->UpdateHalo(m_HaloHandle, position, m_Color, m_Size, 1u << (gameObject->GetLayer() % 32u));
}

void Halo::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Halo::GetClassIDStatic(), kTransformChanged,
                                              &HaloTransformChangedHandler, kMessageParamInt);
}

HaloLayer::HaloLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <class TransferFunction> void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

void RegisterHaloClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    // The transform handler is registered by the class's post-initialisation.
    RegisterInitializeClassCallback(Halo::GetClassIDStatic(), &RegisterHaloOnly, nullptr,
                                    &Halo::InitializeClass, nullptr);
    RegisterInitializeClassCallback(HaloLayer::GetClassIDStatic(), &RegisterHaloLayerOnly, nullptr, nullptr,
                                    nullptr);
}

void InitializeHaloManager()
{
    // Keeps a repeated call from adding a second callback, which would draw the halos twice.
    if (GetHaloManager() != nullptr)
        return;
    CreateHaloManager();
    s_HaloCallback = new HaloRenderQueueCallback();
    GetRenderManager().AddRenderQueueHook(s_HaloCallback, kHaloRenderQueue);
}

void CleanupHaloManager()
{
    if (s_HaloCallback != nullptr)
    {
        // The render manager holds the bare pointer, so the callback is taken out before it is
        // deleted.
        if (RenderManagerExists())
            GetRenderManager().RemoveRenderQueueHook(s_HaloCallback);
        delete s_HaloCallback;
        s_HaloCallback = nullptr;
    }
    DestroyHaloManager();
}

void EnsureHaloMaterial()
{
    if (s_HaloMaterial != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Halo") : nullptr;
    if (shader != nullptr)
        s_HaloMaterial = Zelva::Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
}

Zelva::Material* GetHaloMaterial()
{
    return s_HaloMaterial;
}

void HaloManager::RenderHalos(const CullResults& cullResults, ShaderLab::ShaderPassContext& context)
{
    if (m_Halos.empty() || cullResults.replacementShader != nullptr)
        return;
    EnsureHaloMaterial();
    Zelva::Material* material = s_HaloMaterial;
    if (material == nullptr)
        return;
    Shader* shader = static_cast<Shader*>(material->GetShader());
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr || !IsGfxDevice())
        return;

    // The cap counts table entries before culling. The chunk is sized as if each of them were
    // visible, and is released below with the number of vertices really written.
    const int count =
        static_cast<int>(m_Halos.size()) < kMaxHalos ? static_cast<int>(m_Halos.size()) : kMaxHalos;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(HaloVertex), static_cast<uint32_t>(count * kHaloVertices), 0,
                      kPrimitiveTriangleStrip, chunk))
        return;

    const uint32_t cullingMask = camera->GetCullingMask();
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    HaloVertex* out = static_cast<HaloVertex*>(chunk.vbPtr);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = m_Halos[static_cast<size_t>(i)];
        const Vector3f p = view.MultiplyPoint3(entry.position);
        const float s = entry.size;
        // Drops halos behind the camera and those nearer than one size: with size 5, a centre at z
        // = -4 is skipped. Skipped halos leave no gap in the strip, since the write position
        // follows written and not i.
        if (p.z > -s || (cullingMask & entry.layerMask) == 0)
            continue;
        const ColorRGBA32 color = ToDeviceColorSpace(FadedHaloColor(entry.color, p.z, s));
        WriteHalo(out + written * kHaloVertices, p, s, color);
        ++written;
    }
    vbo.ReleaseChunk(chunk, static_cast<uint32_t>(written * kHaloVertices), 0);

    // The vertices are already in view space, so the view matrix is the identity during the draw.
    // Both matrices are put back afterwards, whether or not the pass could be set, for whatever
    // renders next.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    if (const ChannelAssigns* channels =
            material->SetPassSlow(0, context, ShaderKeywordSet(), subShader, true))
    {
        if (s_HaloVertexFormat == nullptr)
            s_HaloVertexFormat = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kHaloChannelMask);
        VertexDeclaration* declaration =
            s_HaloVertexFormat != nullptr
                ? s_HaloVertexFormat->GetVertexDeclaration(channels->GetSourceMap(), nullptr)
                : nullptr;
        vbo.DrawChunk(chunk, *channels, declaration);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
