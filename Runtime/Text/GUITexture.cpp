#include "Runtime/Text/GUITexture.h"

#include "Runtime/Objects/BaseClasses/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/ProxyTransfer.h"
#include "Runtime/Serialization/RemapPPtrTransfer.h"
#include "Runtime/Serialization/SafeBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryRead.h"
#include "Runtime/Serialization/StreamedBinaryWrite.h"
#include "Runtime/Serialization/TransferSmallTypes.h"
#include "Runtime/Textures/Texture.h"

GUITexture::GUITexture(MemLabelId label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_PixelInset(0.0f, 0.0f, 0.0f, 0.0f),
      m_CachedMipSkip(Texture::GetMasterTextureLimit())
{
}

ZELVA_IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GUIElement::AwakeFromLoad(mode);
    if (Texture* texture = GetTexture())
        RefreshTextureSize(*texture);
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

bool GUITexture::RefreshTextureSize(const Texture& texture)
{
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const int32_t mipSkip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const bool changed = width != m_CachedWidth || height != m_CachedHeight || mipSkip != m_CachedMipSkip;
    m_CachedWidth = width;
    m_CachedHeight = height;
    m_CachedMipSkip = mipSkip;
    return changed;
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    if (texture != nullptr)
        RefreshTextureSize(*texture);
    else
        m_CachedMipSkip = Texture::GetMasterTextureLimit();
}

// The transform's world position is the centre and its lossy scale the size, both in units
// of the camera rectangle; the inset is added in pixels. Not rounded.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f);
    if (const Zelva::GameObject* go = GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
        {
            position = transform->GetPosition();
            scale = transform->GetWorldScaleLossy();
        }
    const float width = cameraRect.width, height = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    const float left = (position.x - scale.x * 0.5f) * width + inset.x;
    const float right = (position.x + scale.x * 0.5f) * width + inset.x + inset.width;
    const float bottom = (position.y - scale.y * 0.5f) * height + inset.y;
    const float top = (position.y + scale.y * 0.5f) * height + inset.y + inset.height;
    return Rectf(left, bottom, right - left, top - bottom);
}

// Brings the drawing state up to the texture's current size; the element's quads themselves
// are not drawn by this player (no GUI texture shader pass is built).
void GUITexture::RenderGUIElement(const Rectf&)
{
    if (Texture* texture = GetTexture())
        RefreshTextureSize(*texture);
}
