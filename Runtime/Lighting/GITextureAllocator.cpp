/*
 * Creates cubemaps for the GI kit and ties their lifetime to the handle it receives. CreateCubemap
 * makes a cleared cubemap, wraps it in a GICubemapTexture and returns a handle owning that
 * wrapper. The kit writes through the face addresses and calls Upload to apply the changes.
 * Releasing the handle releases the wrapper, which destroys the cubemap.
 */
#include "Runtime/Lighting/GITextureAllocator.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstring>

Cubemap* CreateGICubemapTexture(int size, int format, int usageMode, bool mipmaps)
{
    if (size <= 0)
        return nullptr;
    Cubemap* cubemap = static_cast<Cubemap*>(
        Object::AllocateAndAssignInstanceID(Cubemap::PRODUCE(kMemBaseObject, kCreateObjectDefault)));
    if (cubemap == nullptr)
        return nullptr;
    cubemap->Reset();
    cubemap->SetHideFlags(61);
    cubemap->SetName("Zelva GI cubemap");
    if (!cubemap->InitTexture(size, size, TextureFormat(format), mipmaps ? kTexture2DMipmap : 0, 6, -1, 0))
    {
        Object::DestroySingleObject(cubemap);
        return nullptr;
    }
    cubemap->SetFilterMode(2);
    cubemap->SetUsageModeNoDirtyNoApply(TextureUsageMode(usageMode));
    // Clearing has to come before Apply, which uploads what the image data holds at that moment.
    for (int face = 0; face < 6; ++face)
        if (std::uint8_t* data = cubemap->GetWritableImageData(face); data != nullptr)
            std::memset(data, 0, std::size_t(cubemap->GetRawImageDataSize()));
    cubemap->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    cubemap->Apply(false, false);
    return cubemap;
}

GICubemapTexture::GICubemapTexture(Cubemap& cubemap, std::uint64_t tag)
    : m_InstanceID(cubemap.GetInstanceID()), m_Faces{}, m_RowSize(0), m_MipCount(0), m_Tag(tag)
{
    // Unsharing comes first because the face pointers taken below are kept for writing and must
    // point at this cubemap's own data.
    cubemap.UnshareTextureData();
    std::uint8_t* data = cubemap.GetImageData(0);
    const std::size_t faceSize = std::size_t(cubemap.GetRawImageDataSize());
    // The six faces lie one after another, each faceSize bytes long, so face 2 starts at data + 2
    // * faceSize.
    for (int face = 0; face < 6; ++face)
        m_Faces[face] = data != nullptr ? data + std::size_t(face) * faceSize : nullptr;
    m_RowSize = GetRowBytesFromWidthAndFormat(cubemap.GetDataWidth(), cubemap.GetTextureFormat());
    m_MipCount = cubemap.CountDataMipmaps();
}

void GICubemapTexture::Release()
{
    delete this;
}

GICubemapTexture::~GICubemapTexture()
{
    // The cubemap is held by instance ID, so one that was already destroyed elsewhere is looked up
    // as null and skipped.
    if (Object* cubemap = Object::IDToPointer(m_InstanceID); cubemap != nullptr)
        Object::DestroySingleObject(cubemap);
}

void* GICubemapTexture::GetFaceAddress(int face)
{
    return face >= 0 && face < 6 ? m_Faces[face] : nullptr;
}

void GICubemapTexture::Upload()
{
    if (Cubemap* cubemap = dynamic_cast<Cubemap*>(Object::IDToPointer(m_InstanceID)); cubemap != nullptr)
        cubemap->Apply(false, false);
}

GICubemapHandle::~GICubemapHandle()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
}

Enlighten::ICubemapHandle* GITextureAllocator::CreateCubemap(int size, std::uint64_t tag)
{
    Cubemap* cubemap = CreateGICubemapTexture(size, kTexFormatRGBA32, 2, true);
    if (cubemap == nullptr)
    {
        ErrorString("Error allocating texture for dynamic cubemap.");
        return nullptr;
    }
    return new GICubemapHandle(new GICubemapTexture(*cubemap, tag));
}
