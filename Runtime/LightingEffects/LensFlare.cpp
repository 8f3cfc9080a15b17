/*
 * Fades and draws lens flares for cameras that carry a flare layer. A LensFlare pushes a copy of
 * its settings into a FlareManager entry, found by handle, while a FlareLayer registers its
 * camera, whose fade table is indexed like the entries. RenderFlareLayer starts the draw: Update
 * moves the fades towards visible or hidden by viewport and ray tests, then RenderFlares sets the
 * pass for a texture and lets the Flare write its elements as quads. Both steps take the camera
 * from the render manager, so the camera being drawn must be the current one.
 */
#include "Runtime/LightingEffects/LensFlare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareTextureRect.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Foundation/Interfaces/IRaycast.h"
#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"

#include <cmath>

namespace
{
const ClassIDType kCameraClassID = 20;
// Position, colour and first texture coordinate.
const uint32_t kFlareChannelMask = 13;
// A directional flare has no distance of its own, so this is the reach of its occlusion ray.
const float kDirectionalRayLength = 10000.0f;

MeshVertexFormat* s_FlareVertexFormat = nullptr;

struct FlareVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24, "flare vertices are 24 bytes");

uint8_t UnitFloatToByte(float value)
{
    // The clamp comes before the cast, because tints can pass 1 and a float outside the byte range
    // has no defined conversion. Adding 0.5 rounds: 0.5 gives 127.5 + 0.5 = 128.
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

ColorRGBA32 UnitColorToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(UnitFloatToByte(c.r), UnitFloatToByte(c.g), UnitFloatToByte(c.b),
                       UnitFloatToByte(c.a));
}

void LensFlareTransformChangedHandler(void* receiver, int, MessageData&)
{
    LensFlare* flare = static_cast<LensFlare*>(receiver);
    if (flare->GetHandle() != -1)
        flare->UpdateFlareData();
}

void RegisterFlareOnly()
{
    Flare::RegisterClass();
}
void RegisterLensFlareOnly()
{
    LensFlare::RegisterClass();
}
void RegisterFlareLayerOnly()
{
    FlareLayer::RegisterClass();
}

// Entries hold an instance ID and not a pointer, so the flare is looked up again at each draw; 0
// stands for no flare.
Flare* ResolveFlare(int32_t instanceID)
{
    return instanceID != 0 ? static_cast<Flare*>(PPtr<Flare>::FromInstanceID(instanceID)) : nullptr;
}
} // namespace

template <class TransferFunction> void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

Flare::Flare(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

void Flare::Reset()
{
    NamedObject::Reset();
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
    m_TextureLayout = 0;
}

void Flare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // -1 marks the half texel as unknown. Loading may have changed the texture, so the next
    // EnsureHalfTexel call works it out again.
    m_HalfTexel[0] = -1.0f;
    m_HalfTexel[1] = -1.0f;
}

template <class TransferFunction> void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Flare)

void Flare::EnsureHalfTexel()
{
    // Both components are set together, so testing the first is enough. Without a texture they
    // become 0, which also counts as known.
    if (m_HalfTexel[0] != -1.0f)
        return;
    Texture* texture = m_FlareTexture;
    m_HalfTexel[0] = texture != nullptr ? texture->GetTexelSizeX() * 0.5f : 0.0f;
    m_HalfTexel[1] = texture != nullptr ? texture->GetTexelSizeY() * 0.5f : 0.0f;
}

void Flare::GetImageRect(uint32_t image, Vector2f& min, Vector2f& max)
{
    EnsureHalfTexel();
    float lo[2];
    float hi[2];
    GetFlareTextureRect(static_cast<int>(image), m_HalfTexel, hi, lo, m_TextureLayout);
    min = Vector2f(lo[0], lo[1]);
    max = Vector2f(hi[0], hi[1]);
}

// Writes one quad per element along the line from the flare through the screen centre and draws
// them in one chunk. P is the flare's position in view space; the caller must already have set the
// pass that channels came from and an identity view matrix.
void Flare::Render(const Vector3f& P, float brightness, const ColorRGBAf& lightColor,
                   const ChannelAssigns& channels)
{
    EnsureHalfTexel();
    if (m_Elements.empty() || !IsGfxDevice())
        return;
    Vector2f d(1.0f, 0.0f);
    const float lengthSquared = P.x * P.x + P.y * P.y;
    // A flare at the screen centre has no direction to turn towards, so it keeps (1, 0) and the
    // division by a length near zero is avoided.
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        d = Vector2f(P.x / length, P.y / length);
    }
    // Fog takes its share of the brightness: a factor of 0.25 leaves three quarters.
    float B = brightness;
    if (m_UseFog)
        if (const RenderSettings* settings = GetRenderSettings())
            B = B * (1.0f - settings->CalcFogFactor(P.z));

    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    const uint32_t vertexCount = static_cast<uint32_t>(m_Elements.size() * 4);
    if (!vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    const float g = LinearToGammaSpace(B);
    const bool linear = GetActiveColorSpace() == 1;
    FlareVertex* out = static_cast<FlareVertex*>(chunk.vbPtr);
    for (const FlareElement& e : m_Elements)
    {
        Vector2f lo, hi;
        GetImageRect(e.m_ImageIndex, lo, hi);
        const float u0 = lo.x, u1 = hi.x, va = 1.0f - lo.y, vb = 1.0f - hi.y;
        // The half side grows with depth, so perspective leaves the size on screen unchanged: size
        // 5 gives -1 at z = -20 and -2 at z = -40. The value is negative in front of the camera,
        // which makes out[0] the upper right corner of an unrotated quad.
        float s = e.m_Size * P.z * 0.01f;
        if (e.m_Zoom)
            s *= B;
        // Unrotated, both offsets are s and the corners form an upright square. Rotated, the quad
        // has one diagonal along d; 1.4, about the square root of 2, keeps the half diagonal, and
        // so the size, nearly the same.
        const float a = e.m_Rotate ? 1.4f * s * d.x : s;
        const float b = e.m_Rotate ? 1.4f * s * d.y : s;
        // Position 0 lies on the flare, 1 on the screen centre and 2 mirrored beyond it. With P at
        // (4, 2), position 1.5 gives (-2, -1).
        const Vector3f c(P.x * (1.0f - e.m_Position), P.y * (1.0f - e.m_Position), P.z);

        ColorRGBAf tint = e.m_Color;
        if (e.m_UseLightColor)
        {
            tint = ColorRGBAf(tint.r * lightColor.r, tint.g * lightColor.g, tint.b * lightColor.b,
                              tint.a * lightColor.a);
            if (e.m_Fade)
                tint = ColorRGBAf(tint.r * g, tint.g * g, tint.b * g, tint.a * g);
        }
        else
            tint = ColorRGBAf(tint.r * g, tint.g * g, tint.b * g, tint.a * g);
        ColorRGBA32 color = UnitColorToBytes(tint);
        // The tint is clamped to bytes before it is converted to linear, so one above 1 saturates
        // at the same point in both colour spaces.
        if (linear)
            color = UnitColorToBytes(GammaToLinearSpace(
                ColorRGBAf(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f)));

        out[0] = FlareVertex{c.x - a, c.y - b, c.z, color, u1, va};
        out[1] = FlareVertex{c.x + b, c.y - a, c.z, color, u0, va};
        out[2] = FlareVertex{c.x + a, c.y + b, c.z, color, u0, vb};
        out[3] = FlareVertex{c.x - b, c.y + a, c.z, color, u1, vb};
        out += 4;
    }
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    if (s_FlareVertexFormat == nullptr)
        s_FlareVertexFormat = GetMeshVertexFormatCache().GetMeshVertexFormatForChannels(kFlareChannelMask);
    VertexDeclaration* declaration =
        s_FlareVertexFormat != nullptr
            ? s_FlareVertexFormat->GetVertexDeclaration(channels.GetSourceMap(), nullptr)
            : nullptr;
    vbo.DrawChunk(chunk, channels, declaration);
}

// Handle -1 means no entry in the manager, unlike the 0 that halos use. The ignore mask 6 is
// binary 110, so by default layers 1 and 2 do not block the flare.
LensFlare::LensFlare(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(1.0f, 1.0f, 1.0f, 0.0f), m_Brightness(1.0f), m_FadeSpeed(3.0f),
      m_IgnoreLayers(6u), m_Directional(false), m_Handle(-1)
{
}

LensFlare::~LensFlare()
{
    if (m_Handle != -1)
        if (FlareManager* manager = GetFlareManagerIfExists())
            manager->DeleteFlare(m_Handle);
}

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers.m_Bits = 6u;
    m_Directional = false;
}

template <class TransferFunction> void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (m_Handle != -1 && (static_cast<int>(mode) & 1) == 0)
        UpdateFlareData();
}

void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlareData();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        if (FlareManager* manager = GetFlareManagerIfExists())
            manager->DeleteFlare(m_Handle);
    m_Handle = -1;
}

// Copies the current settings into the manager's entry. Without a handle it does nothing, and
// AddToManager sends everything once there is one, so the setters can call it at any time.
void LensFlare::UpdateFlareData()
{
    if (m_Handle == -1)
        return;
    // For a directional flare the entry's position holds the world direction of the local z axis,
    // otherwise a world position. Code that reads an entry has to test directional before it uses
    // the value.
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (Zelva::GameObject* gameObject = GetGameObjectPtr())
        if (Transform* transform = gameObject->QueryComponentTransform())
            position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                     : transform->GetPosition();
    Flare* flare = m_Flare;
    GetFlareManager().UpdateFlare(m_Handle, flare != nullptr ? flare->GetInstanceID() : 0, position,
                                  m_Directional, m_Brightness, m_Color, m_FadeSpeed, m_IgnoreLayers.m_Bits);
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    UpdateFlareData();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    UpdateFlareData();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdateFlareData();
}

void LensFlare::SetFlare(PPtr<Flare> flare)
{
    m_Flare = flare;
    UpdateFlareData();
}

void LensFlare::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(LensFlare::GetClassIDStatic(), kTransformChanged,
                                              &LensFlareTransformChangedHandler, kMessageParamInt);
}

FlareLayer::FlareLayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// Covers a layer destroyed while its camera is still registered. RemoveFromManager clears
// m_Camera, so the removal is not done a second time here.
FlareLayer::~FlareLayer()
{
    if (m_Camera != nullptr)
        if (FlareManager* manager = GetFlareManagerIfExists())
            manager->RemoveCamera(*m_Camera);
}

template <class TransferFunction> void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

void FlareLayer::AddToManager()
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Zelva::Component* camera =
        gameObject != nullptr ? gameObject->QueryComponentExactTypeImplementation(kCameraClassID) : nullptr;
    if (camera == nullptr)
        return;
    m_Camera = static_cast<const Camera*>(camera);
    GetFlareManager().AddCamera(*m_Camera);
}

// The table is keyed by the camera found when the layer registered, so that it goes even
// when the camera component went first.
void FlareLayer::RemoveFromManager()
{
    if (m_Camera != nullptr)
        if (FlareManager* manager = GetFlareManagerIfExists())
            manager->RemoveCamera(*m_Camera);
    m_Camera = nullptr;
}

// Moves the fade of each used entry one step towards 1 when its flare is on screen and unblocked,
// and towards 0 otherwise. The fades belong to the current camera, so a flare hidden from one
// camera can stay bright in another; a camera without a table is left alone.
void FlareManager::Update()
{
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    std::vector<float>* fades = GetFadeTable(*camera);
    if (fades == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr
                                     ? camera->GetGameObjectPtr()->QueryComponentTransform()
                                     : nullptr;
    const Vector3f cameraPosition =
        cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const IRaycast* raycast = GetRaycastInterface();
    for (size_t i = 0; i < m_Flares.size(); ++i)
    {
        const FlareEntry& entry = m_Flares[i];
        if (!entry.used)
            continue;
        const uint32_t mask = ~entry.ignoreLayers;
        // Fading out runs at half speed: with a fade speed of 3 and a delta time of 0.1, a fade
        // rises by 0.3 but falls by 0.15, and stops at 1 or 0.
        const float step = entry.fadeSpeed * deltaTime;
        const float outStep = step * 0.5f;

        bool onScreen;
        if (entry.directional)
        {
            const Vector3f p = camera->WorldToViewportPoint(cameraPosition + entry.position);
            onScreen = p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
        }
        else
        {
            const Vector3f p = camera->WorldToViewportPoint(entry.position);
            onScreen = p.z < camera->GetFar() && p.x > 0.0f && p.x < 1.0f && p.y > 0.0f && p.y < 1.0f;
        }

        float target = 0.0f;
        if (onScreen)
        {
            target = 1.0f;
            Vector3f direction;
            float length;
            if (entry.directional)
            {
                // The entry holds the direction in which the light travels, so the ray goes the
                // opposite way, from the camera towards the source.
                direction = -entry.position;
                length = kDirectionalRayLength;
            }
            else
            {
                // The ray ends at the flare, so nothing behind it can block it. A flare at the
                // camera's own position has length 0, and the fixed direction avoids dividing by
                // that.
                const Vector3f toFlare = entry.position - cameraPosition;
                length = std::sqrt(toFlare.x * toFlare.x + toFlare.y * toFlare.y + toFlare.z * toFlare.z);
                direction = length > 0.0f ? toFlare / length : Vector3f(0.0f, 0.0f, 1.0f);
            }
            RaycastHit hit;
            // Without a raycast interface nothing blocks a flare, and being on screen is enough.
            if (raycast != nullptr && raycast->Raycast(Ray(cameraPosition, direction), length, mask, 0, hit))
                target = 0.0f;
        }

        // The index is not checked here, so the camera's fade table must be at least as long as
        // m_Flares and use the same slots.
        float& fade = (*fades)[i];
        if (target > fade)
            fade = fade + step > 1.0f ? 1.0f : fade + step;
        else if (target < fade)
            fade = fade - outStep < 0.0f ? 0.0f : fade - outStep;
    }
}

void FlareManager::RenderFlares()
{
    if (m_Material == nullptr || m_Material->GetShader() == nullptr || !IsGfxDevice())
        return;
    Camera* camera = RenderManagerExists() ? GetRenderManager().GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    const float twoNear = 2.0f * camera->GetNear();
    Update();

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The flares write their quads in view space, so the view matrix is the identity until both
    // saved matrices are put back at the end.
    device.SetViewMatrix(identity);

    if (std::vector<float>* fades = GetFadeTable(*camera))
    {
        const Matrix4x4f& M = camera->GetWorldToCameraMatrix();
        Shader* shader = static_cast<Shader*>(m_Material->GetShader());
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        ShaderLab::ShaderPassContext context;
        context.properties = ShaderLab::GetGlobalPropertySheet();
        const Texture* lastTexture = nullptr;
        const ChannelAssigns* channels = nullptr;
        for (size_t i = 0; i < m_Flares.size(); ++i)
        {
            const FlareEntry& entry = m_Flares[i];
            const float fade = (*fades)[i];
            // Written as a negation so that a fade that is not a number is dropped too.
            if (!entry.used || !(fade > 0.0f))
                continue;
            Flare* flare = ResolveFlare(entry.flareInstanceID);
            if (flare == nullptr)
                continue;
            // A directional flare is placed towards its source at twice the near distance, 0.6 for
            // a near plane of 0.3, which keeps it beyond that plane while it is less than 60
            // degrees off the view axis. It is a direction, so MultiplyVector3 leaves the camera's
            // position out.
            const Vector3f viewPosition = entry.directional ? M.MultiplyVector3(-entry.position * twoNear)
                                                            : M.MultiplyPoint3(entry.position);
            Texture* texture = flare->m_FlareTexture;
            if (texture == nullptr)
                continue;
            // The pass is set again only when the texture changes, and the texture goes into the
            // global sheet first, because the pass takes its properties from there. If the pass
            // cannot be set, channels is null and flares are skipped until a different texture
            // comes up.
            if (texture != lastTexture)
            {
                if (ShaderLab::PropertySheet* sheet = ShaderLab::GetGlobalPropertySheet())
                    sheet->SetTexture(PropertyNameToID("_FlareTexture"), texture);
                channels = m_Material->SetPassSlow(0, context, ShaderKeywordSet(), subShader, true);
                lastTexture = texture;
            }
            if (channels != nullptr)
                flare->Render(viewPosition, entry.brightness * fade, entry.color, *channels);
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void RenderFlareLayer(Camera& camera)
{
    Zelva::GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Zelva::Component& component = gameObject->GetComponentAtIndex(i);
        if (component.GetClassID() == FlareLayer::GetClassIDStatic() &&
            static_cast<FlareLayer&>(component).GetEnabled())
        {
            // One enabled layer is enough: going on to another would advance the fades and draw
            // the flares a second time for this camera.
            GetFlareManager().RenderFlares();
            return;
        }
    }
}

void RegisterFlareClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(Flare::GetClassIDStatic(), &RegisterFlareOnly, nullptr, nullptr, nullptr);
    RegisterInitializeClassCallback(LensFlare::GetClassIDStatic(), &RegisterLensFlareOnly,
                                    &LensFlare::InitializeClass, nullptr, nullptr);
    RegisterInitializeClassCallback(FlareLayer::GetClassIDStatic(), &RegisterFlareLayerOnly, nullptr, nullptr,
                                    nullptr);
}
