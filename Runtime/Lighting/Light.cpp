/*
 * Derives what rendering needs from a light's stored settings and its transform. Loading, a
 * transform change and setters such as SetRange lead to UpdateDerivedState, which recomputes the
 * colour, the spot-angle terms and the attenuation choice, then brings the halo and flare entries
 * into line. Nothing is pushed to the renderer: a stale flag is raised, and the record is refilled
 * on its next read. The vertex-light part has a dirty flag of its own, because it can also be
 * fetched separately. Position and matrix come from a cache, which has to be refreshed before
 * values are derived from it.
 */
#include "Runtime/Lighting/Light.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Lighting/HaloAndFlareManagers.h"
#include "Runtime/Lighting/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/BaseClasses/MessageIdentifier.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <cmath>

namespace
{
const ClassIDType kLightCubemapClassID = 89;
const ClassIDType kLightFlareClassID = 121;
const char* const kSpotCookieNotSquare = "Spotlight cookies must be square (width and height must be equal)";

// The untyped receiver may be cast because InitializeClass registers this handler under the class
// ID of Light. The message's integer and data are ignored: the light reads its transform again
// instead.
void LightTransformChangedHandler(void* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

void RegisterLightClassOnly()
{
    Light::RegisterClass();
}

// Colour × intensity, every channel formed in double and rounded to float.
ColorRGBAf LightScaledColor(const ColorRGBAf& color, float intensity)
{
    // Alpha is scaled along with the other channels, and nothing is clamped: (1, 0.5, 0, 1) at
    // intensity 2 gives (2, 1, 0, 2).
    return ColorRGBAf(float(double(color.r) * intensity), float(double(color.g) * intensity),
                      float(double(color.b) * intensity), float(double(color.a) * intensity));
}

// Returns null for an empty reference, for an ID with no live object and for an object of another
// class. UpdateFlare treats the three alike and drops the flare entry.
Object* ResolveLightFlare(const FlareRef& flare)
{
    if (flare.IsNull())
        return nullptr;
    Object* object = Object::IDToPointer(flare.GetInstanceID());
    return object != nullptr && object->GetClassID() == kLightFlareClassID ? object : nullptr;
}
} // namespace

// The two spot-angle terms start at 0 and mean nothing until Reset or UpdateDerivedState computes
// them. A halo handle of 0 and a flare handle of -1 mean that the light owns no entry, so the two
// tests must not be mixed up.
Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_WorldPosition(0.0f, 0.0f, 0.0f), m_Color(1.0f, 1.0f, 1.0f, 1.0f),
      m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f), m_CullingMask(0xFFFFFFFFu), m_Intensity(1.0f), m_Range(10.0f),
      m_SpotAngle(30.0f), m_CookieSize(10.0f), m_CotanHalfSpotAngle(0.0f), m_InvCosHalfSpotAngle(0.0f),
      m_RenderMode(kLightRenderModeAuto), m_Lightmapping(4), m_Type(kLightPoint), m_DrawHalo(false),
      m_ActuallyLightmapped(false), m_BounceIntensity(1.0f), m_AttenuationTexture(0),
      m_AttenuationKind(kLightAttenuationSpot), m_LightKeyword(kLightKeywordDirectional), m_HaloHandle(0),
      m_FlareHandle(-1), m_VertexLightDirty(true)
{
    m_WorldToLocalMatrix.SetIdentity();
}

// A light destroyed while still listed (its game object torn down without deactivation)
// leaves the list and its halo and flare entries, so that nothing keeps a dangling pointer.
Light::~Light()
{
    // If the light manager went first, its destructor has already unlinked this node, so the test
    // fails and the manager is not needed.
    if (m_ListNode.IsLinked())
        if (LightManager* manager = GetLightManager())
            manager->RemoveLight(*this);
    if (m_HaloHandle != 0)
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
    if (m_FlareHandle != -1)
        if (FlareManager* flares = GetFlareManagerIfExists())
            flares->DeleteFlare(m_FlareHandle);
}

void Light::MainThreadCleanup()
{
    // The light keeps no command buffers in this build, so there are none to release.
    Behaviour::MainThreadCleanup();
}

void Light::InitializeClass()
{
    Zelva::GameObject::RegisterMessageHandler(Light::GetClassIDStatic(), kTransformChanged,
                                              &LightTransformChangedHandler, kMessageParamInt);
    // Data that still names the field m_IndirectIntensity is read into m_BounceIntensity.
    RegisterAllowNameConversion(Light::GetClassStringStatic(), "m_IndirectIntensity", "m_BounceIntensity");
}

void RegisterLightClass()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    RegisterInitializeClassCallback(Light::GetClassIDStatic(), &RegisterLightClassOnly,
                                    &Light::InitializeClass, nullptr, &Light::CleanupClass);
}

template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kSerializedVersion);
    transfer.Transfer(m_Type, "m_Type", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", 0x800);
    // Has to be read before the cookie size, which old data derives from it: an angle of 30 gives
    // a cookie size of 60.
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
    // Data of version 2 or older has no cookie size: it followed the spot angle.
    if (transfer.IsVersionSmallerOrEqual(2))
        m_CookieSize = m_SpotAngle * 2.0f;
    else
        transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800001);
    // Pads after the two bools, so that the flare reference starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_CullingMask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    // Older data stored half the intensity the lights now use.
    if (transfer.IsVersionSmallerOrEqual(5))
    {
        // A stored 0.5 becomes 1. In colour space 1 the doubled value goes through
        // LinearToGammaSpace, because UpdateDerivedState later applies the opposite conversion to
        // colour times intensity.
        const float doubled = m_Intensity * 2.0f;
        m_Intensity = GetActiveColorSpace() == 1 ? LinearToGammaSpace(doubled) : doubled;
    }
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(Light)

void Light::Reset()
{
    m_Shadows.Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Lightmapping = 4;
    m_RenderMode = kLightRenderModeAuto;
    m_DrawHalo = false;
    m_Type = kLightPoint;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_BounceIntensity = 1.0f;
    // Degrees to radians for half the cone: 30 gives 15, then 15 / 360 * 2 * pi = 0.2618. The
    // cotangent is then about 3.732 and the inverse cosine about 1.035. UpdateDerivedState uses
    // the same formula, so the two have to be changed together.
    const float h = float(float(m_SpotAngle * 0.5f) / 360.0f * 2.0f * 3.1415927f);
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    m_VertexLightDirty = true;
    MarkRenderDataStale();
}

void Light::CheckConsistency()
{
    if (Texture* cookie = m_Cookie)
    {
        // Point lights accept only a cubemap as cookie, and the other types accept anything but a
        // cubemap. A cookie of the wrong kind is dropped, not converted.
        const bool isCube = cookie->GetClassID() == kLightCubemapClassID;
        if ((m_Type == kLightPoint) != isCube)
            m_Cookie = PPtr<Texture>();
    }
    if (m_Type == kLightSpot)
        if (Texture* cookie = m_Cookie;
            cookie != nullptr && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject(kSpotCookieNotSquare, GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    // Out-of-range types go to the nearest end, so 7 becomes 3 and -1 becomes 0. An unknown
    // lightmapping mode, by contrast, falls back to 4, since only 1, 2 and 4 are accepted.
    m_Type = m_Type < 0 ? 0 : (m_Type > 3 ? 3 : m_Type);
    if (m_Lightmapping != 1 && m_Lightmapping != 2 && m_Lightmapping != 4)
        m_Lightmapping = 4;
    if (m_Range < 0.0f)
        m_Range = 0.0f;
    // With the angle held within 1 to 179 degrees, half of it lies between 0.5 and 89.5. Its sine
    // and cosine are then never zero, which the divisions for the cotangent and the inverse cosine
    // rely on.
    if (m_SpotAngle > 179.0f)
        m_SpotAngle = 179.0f;
    if (m_SpotAngle < 1.0f)
        m_SpotAngle = 1.0f;
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;
    m_Shadows.m_Bias = m_Shadows.m_Bias < 0.0f ? 0.0f : (m_Shadows.m_Bias > 10.0f ? 10.0f : m_Shadows.m_Bias);
    m_Shadows.m_NormalBias = m_Shadows.m_NormalBias < 0.0f
                                 ? 0.0f
                                 : (m_Shadows.m_NormalBias > 3.0f ? 3.0f : m_Shadows.m_NormalBias);
    MarkRenderDataStale();
}

bool Light::IsEnabledAndActive() const
{
    return GetEnabled() && IsActive();
}

// Without a game object or a transform the cache keeps its previous values and the record is not
// marked stale. The matrix is taken without scale, so the light's range and cone do not stretch
// with its object.
void Light::RefreshTransformCache()
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    m_WorldToLocalMatrix = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
    MarkRenderDataStale();
}

Vector3f Light::GetWorldForward() const
{
    Zelva::GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))
                                : Vector3f(0.0f, 0.0f, 1.0f);
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // The player's loader does not run the consistency step itself: data read from disk is
    // brought into range here, before anything derives from it.
    if ((mode & kDidLoadFromDisk) != 0)
        CheckConsistency();
    Behaviour::AwakeFromLoad(mode);
    // An active light that was not just read from disk reads its transform again here. In the
    // other cases the cache stays as it is until AddToManager or a transform message refreshes it.
    if ((mode & kDidLoadFromDisk) == 0 && IsEnabledAndActive())
        RefreshTransformCache();
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::AddToManager()
{
    // Comes first because transform changes are not tracked while the light is off the list; the
    // cached position and matrix may be old by now.
    RefreshTransformCache();
    if (LightManager* manager = GetLightManager())
        manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    if (m_ListNode.IsLinked())
        if (LightManager* manager = GetLightManager())
            manager->RemoveLight(*this);
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        // Cleared even when the manager is gone. Otherwise the destructor would delete the same
        // halo again, and a light enabled later would update an entry it no longer owns.
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (FlareManager* flares = GetFlareManagerIfExists())
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged()
{
    // An unlisted light skips the work and only raises its flags, since AddToManager refreshes the
    // cache when the light is enabled again.
    if (IsAddedToManager())
    {
        RefreshTransformCache();
        UpdateDerivedState();
    }
    m_VertexLightDirty = true;
    MarkRenderDataStale();
}

void Light::SetType(LightType type)
{
    m_Type = type;
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetIntensity(float intensity)
{
    // Limits the value to 0 to 8: 12 is stored as 8, and -1 as 0.
    m_Intensity = intensity < 0.0f ? 0.0f : (intensity > 8.0f ? 8.0f : intensity);
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetRange(float range)
{
    // Written as a test for greater than zero, so that NaN ends up as 0 as well as negative
    // values.
    m_Range = range > 0.0f ? range : 0.0f;
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    // Clamps the new angle before anything is derived from it: 200 is stored as 179. The call
    // checks the other settings too, so it can also drop a cookie that does not suit the light's
    // type.
    CheckConsistency();
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetCookieSize(float size)
{
    m_CookieSize = size;
    CheckConsistency();
    m_VertexLightDirty = true;
    UpdateDerivedState();
}

void Light::SetCookie(Texture* cookie)
{
    const int32_t id = cookie != nullptr ? cookie->GetInstanceID() : 0;
    // Setting the same cookie again returns before any state is recomputed or marked stale.
    if (id == m_Cookie.GetInstanceID())
        return;
    m_Cookie.SetInstanceID(id);
    // May clear the cookie just set, for example a texture of 256 by 128 on a spot light. It
    // therefore runs before UpdateDerivedState chooses the attenuation texture. The vertex-light
    // flag is left alone, as that data holds nothing about cookies.
    CheckConsistency();
    UpdateDerivedState();
}

void Light::SetFlare(Object* flare)
{
    const int32_t id = flare != nullptr ? flare->GetInstanceID() : 0;
    if (id == m_Flare.GetInstanceID())
        return;
    m_Flare.SetInstanceID(id);
    // An inactive light only stores the reference; AddToManager creates the entry once the light
    // is enabled.
    if (IsEnabledAndActive())
        UpdateFlare();
}

void Light::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    m_VertexLightDirty = true;
    MarkRenderDataStale();
}

void Light::SetActuallyLightmapped(bool value)
{
    // Skipping an unchanged value matters beyond this light: each stale mark also makes the light
    // manager rebuild its records for all listed lights.
    if (m_ActuallyLightmapped == value)
        return;
    m_ActuallyLightmapped = value;
    m_VertexLightDirty = true;
    MarkRenderDataStale();
}

Texture* Light::GetAttenuationTexture() const
{
    // Only the instance ID is stored, and it is resolved through a temporary reference on each
    // call.
    PPtr<Texture> texture;
    texture.SetInstanceID(m_AttenuationTexture);
    return texture;
}

int Light::GetEffectiveShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

int Light::GetBakeLightmappingMode() const
{
    return m_Type == kLightBakedOnly ? 2 : m_Lightmapping;
}

bool Light::IsRenderable() const
{
    // SetRange and CheckConsistency both let a range of 0 through, for which 1 / m_Range in the
    // texture matrix is not finite. The renderable flag in the record marks such lights.
    // Directional and baked-only lights do not depend on range here and pass.
    if (m_Type == kLightSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightPoint)
        return m_Range >= 1e-8f;
    return true;
}

float Light::AttenuationAtSqrDistance(float sqrDistance) const
{
    // Takes the squared distance, which spares the caller a square root. If k were 0.25, a point 2
    // units away would pass 4 and get 1 / (1 + 1) = 0.5.
    const float k = LightQuadraticAttenuation(m_Range);
    return 1.0f / (1.0f + k * sqrDistance);
}

void Light::UpdateDerivedState()
{
    // Intensity is applied before the colour-space conversion, so in colour space 1 the product is
    // converted, not the bare colour. Doubling the intensity then does more than double the final
    // colour.
    m_FinalColor = LightScaledColor(m_Color, m_Intensity);
    if (GetActiveColorSpace() == 1)
        m_FinalColor = GammaToLinearSpace(m_FinalColor);
    const float h = float(float(m_SpotAngle * 0.5f) / 360.0f * 2.0f * 3.1415927f);
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    UpdateAttenuationTexture();
    MarkRenderDataStale();
    UpdateHalo();
    UpdateFlare();
}

void Light::UpdateAttenuationTexture()
{
    Texture* cookie = m_Cookie;
    switch (m_Type)
    {
    case kLightSpot:
        // A cookie wins over the default spot texture. The default is looked up only while the
        // light is active, so an inactive light without a cookie keeps ID 0 until a later
        // UpdateDerivedState finds it active.
        m_AttenuationTexture = 0;
        if (cookie != nullptr)
            m_AttenuationTexture = cookie->GetInstanceID();
        else if (IsEnabledAndActive())
            if (RenderSettings* settings = GetRenderSettings())
                if (Texture2D* spot = settings->GetDefaultSpotCookie())
                    m_AttenuationTexture = spot->GetInstanceID();
        m_AttenuationKind = kLightAttenuationSpot;
        m_LightKeyword = kLightKeywordSpot;
        break;
    case kLightDirectional:
        m_AttenuationTexture = cookie != nullptr ? cookie->GetInstanceID() : 0;
        m_AttenuationKind =
            cookie != nullptr ? kLightAttenuationDirectionalCookie : kLightAttenuationDirectional;
        m_LightKeyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightPoint:
        if (cookie != nullptr)
            m_AttenuationTexture = cookie->GetInstanceID();
        else
        {
            // The leading :: is needed: without it the name would mean the member function, which
            // returns the texture being chosen here.
            Texture2D* builtin = ::GetAttenuationTexture();
            m_AttenuationTexture = builtin != nullptr ? builtin->GetInstanceID() : 0;
        }
        m_AttenuationKind = kLightAttenuationPoint;
        m_LightKeyword = cookie != nullptr ? kLightKeywordPointCookie : kLightKeywordPoint;
        break;
    // Other types, baked-only among them, keep the texture, kind and keyword they had before.
    default:
        break;
    }
}

void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManager();
    if (m_DrawHalo && IsEnabledAndActive() && halos != nullptr)
    {
        const RenderSettings* settings = GetRenderSettings();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        // An existing entry is reused and updated in place; a new one is requested only when the
        // light has none.
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // Uses the unconverted colour, not m_FinalColor, and brings the strength into gamma space
        // to match before the result is packed into 8-bit channels.
        const ColorRGBAf scaled =
            LightScaledColor(LightScaledColor(m_Color, m_Intensity), LinearToGammaSpace(strength));
        Zelva::GameObject& gameObject = GetGameObject();
        Transform* transform = gameObject.QueryComponentTransform();
        const Vector3f position = transform != nullptr ? transform->GetPosition() : m_WorldPosition;
        // Strength scales the size as well as the colour: range 10 at strength 0.5 gives a size of
        // 5. The layer becomes a one-bit mask, so layer 8 gives 256, and the & 31 keeps the shift
        // within the 32 bits.
        halos->UpdateHalo(m_HaloHandle, position, ToColorRGBA32(scaled), m_Range * strength,
                          1u << (gameObject.GetLayer() & 31u));
    }
    else if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    Object* flare = ResolveLightFlare(m_Flare);
    if (flare != nullptr && IsEnabledAndActive())
    {
        const bool directional = m_Type == kLightDirectional;
        Vector3f position = m_WorldPosition;
        // For a directional light the position argument carries its world direction instead, and
        // the flag passed along tells the flare manager which of the two it gets.
        if (directional)
            position = GetWorldForward();
        else if (Transform* transform = GetGameObject().QueryComponentTransform())
            position = transform->GetPosition();
        FlareManager& flares = GetFlareManager();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettings();
        const float brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
        const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
        flares.UpdateFlare(m_FlareHandle, flare->GetInstanceID(), position, directional, brightness,
                           LightScaledColor(m_Color, m_Intensity), fadeSpeed, 6u);
    }
    else if (m_FlareHandle != -1)
    {
        // Uses the lookup that may return null, so that dropping a flare does not depend on the
        // manager still being there.
        if (FlareManager* flares = GetFlareManagerIfExists())
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::ComputeLightTextureMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    Matrix4x4f scale;
    // Goes by attenuation kind, not light type, so UpdateAttenuationTexture must have run after
    // the last change of type or cookie.
    switch (m_AttenuationKind)
    {
    case kLightAttenuationSpot:
    {
        Matrix4x4f projection;
        projection.SetIdentity();
        // Makes w equal to 2 * tan(half angle) * z, so that dividing by w puts the cone's edge at
        // 0.5 from the axis at every depth. With a 90 degree cone and range 10, the point (5, 0,
        // 5) scales to x = 0.5 and w = 2 * 0.5 = 1, which gives 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        const float inv = 1.0f / m_Range;
        scale.SetScale(Vector3f(inv, inv, inv));
        Matrix4x4f projectionScale;
        MultiplyMatrices4x4(&projection, &scale, &projectionScale);
        MultiplyMatrices4x4(&projectionScale, &worldToLight, &out);
        break;
    }
    case kLightAttenuationPoint:
    {
        const float inv = 1.0f / m_Range;
        // The length of the transformed vector is the distance as a fraction of the range: 5 units
        // at range 10 gives 0.5.
        scale.SetScale(Vector3f(inv, inv, inv));
        MultiplyMatrices4x4(&scale, &worldToLight, &out);
        break;
    }
    case kLightAttenuationDirectionalCookie:
    {
        const float inv = 1.0f / m_CookieSize;
        // Flattens depth, since the cookie looks the same all along the light's direction. The
        // half-unit shift applied after the scale centres it: at size 10, x = -5 maps to 0 and x =
        // 5 maps to 1.
        scale.SetScale(Vector3f(inv, inv, 0.0f));
        Matrix4x4f translation;
        translation.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f translationScale;
        MultiplyMatrices4x4(&translation, &scale, &translationScale);
        MultiplyMatrices4x4(&translationScale, &worldToLight, &out);
        break;
    }
    default:
        break;
    }
}

void Light::ComputeVertexLightData()
{
    ComputeVertexLightDataInto(m_VertexLightData);
}

void Light::ComputeVertexLightDataInto(VertexLightData& data) const
{
    // The w of position tells places from directions: 1 for spot and point lights, 0 for
    // directional ones, whose forward vector is stored there. A spot angle of -1 marks a light
    // without a cone.
    data.type = m_Type;
    switch (m_Type)
    {
    case kLightSpot:
    {
        data.position = Vector4f(m_WorldPosition, 1.0f);
        data.spotDirection = Vector4f(GetWorldForward(), 0.0f);
        data.quadAtten = LightQuadraticAttenuation(m_Range);
        data.spotAngle = m_SpotAngle;
        break;
    }
    case kLightDirectional:
        data.position = Vector4f(GetWorldForward(), 0.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.quadAtten = 0.0f;
        data.spotAngle = -1.0f;
        break;
    case kLightPoint:
        data.position = Vector4f(m_WorldPosition, 1.0f);
        data.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
        data.quadAtten = LightQuadraticAttenuation(m_Range);
        data.spotAngle = -1.0f;
        break;
    // Position, direction, attenuation and angle keep their earlier contents for this type; colour
    // and range are still written below.
    case kLightBakedOnly:
        break;
    default:
        ErrorStringObject("Unsupported light type", GetInstanceID());
        break;
    }
    data.color = m_FinalColor;
    data.range = m_Range;
}

const VertexLightData& Light::GetUpToDateVertexLightData()
{
    if (m_VertexLightDirty)
    {
        ComputeVertexLightData();
        m_VertexLightDirty = false;
    }
    return m_VertexLightData;
}

int FindBrightestLightIndex(Light* const* lights, int count)
{
    std::vector<const LightRenderData*> records(size_t(count > 0 ? count : 0), nullptr);
    // A null light leaves a null entry instead of being skipped, so the index returned refers to
    // the caller's array. The stored pointers stay valid because each refers to a record held
    // inside its light.
    for (int i = 0; i < count; ++i)
        if (lights[i] != nullptr)
            records[size_t(i)] = &lights[i]->GetRenderData();
    return FindBrightestLightIndex(records.data(), count);
}

// The reference points at the light's own record, which a later refill overwrites in place. Copy
// it if the values must outlast the next change.
const LightRenderData& Light::GetRenderData() const
{
    if (m_RenderDataStale)
    {
        FillRenderData(m_RenderData);
        m_RenderDataStale = false;
    }
    return m_RenderData;
}

void Light::FillRenderData(LightRenderData& data) const
{
    data.instanceID = GetInstanceID();
    data.type = m_Type;
    data.finalColor = m_FinalColor;
    data.color = m_Color;
    data.intensity = m_Intensity;
    data.range = m_Range;
    data.spotAngle = m_SpotAngle;
    data.cotanHalfSpotAngle = m_CotanHalfSpotAngle;
    data.invCosHalfSpotAngle = m_InvCosHalfSpotAngle;
    data.cookieSize = m_CookieSize;
    data.position = m_WorldPosition;
    data.worldToLocal = m_WorldToLocalMatrix;
    Matrix4x4f localToWorld;
    Matrix4x4f::Invert_Full(m_WorldToLocalMatrix, localToWorld);
    // The cache holds only world-to-local, so it is inverted to carry the local z axis back into
    // world space.
    data.forward = Normalize(localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
    // Needed because the call below writes nothing for a directional light without a cookie, and
    // the previous matrix would remain.
    data.lightTextureMatrix.SetIdentity();
    ComputeLightTextureMatrix(m_WorldToLocalMatrix, data.lightTextureMatrix);
    data.cookieID = m_Cookie.GetInstanceID();
    data.attenuationTextureID = m_AttenuationTexture;
    data.attenuationKind = m_AttenuationKind;
    data.keyword = m_LightKeyword;
    data.shadows = m_Shadows;
    data.renderMode = m_RenderMode;
    data.cullingMask = m_CullingMask.m_Bits;
    data.lightmappingMode = m_Lightmapping;
    data.actuallyLightmapped = m_ActuallyLightmapped;
    data.renderable = IsRenderable();
    // This method is const and cannot refresh m_VertexLightData, so a dirty light computes
    // straight into the record. The flag stays raised for GetUpToDateVertexLightData to do its own
    // refresh.
    if (m_VertexLightDirty)
        ComputeVertexLightDataInto(data.vertexLight);
    else
        data.vertexLight = m_VertexLightData;
}
