#include "Runtime/Textures/Texture.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

#include <map>

namespace
{
typedef std::map<TextureID, Texture*> TextureIDMap;
TextureIDMap* s_TextureIDMap = nullptr;

void RegisterTextureClass()
{
    Texture::RegisterClass();
}

struct TextureClassHooks
{
    TextureClassHooks()
    {
        RegisterInitializeClassCallback(Texture::GetClassIDStatic(), &RegisterTextureClass,
                                        &Texture::InitializeClass, nullptr, &Texture::CleanupClass);
    }
} s_TextureClassHooks;

} // namespace

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_TexID(GfxDevice::CreateTextureID())
{
}

Texture::~Texture() = default;

void Texture::MainThreadCleanup()
{
    if (s_TextureIDMap != nullptr)
        s_TextureIDMap->erase(m_TexID);
    if (m_TexID != 0 && IsGfxDevice())
        GetRealGfxDevice().FreeTextureID(m_TexID);
    m_TexID = 0;
    NamedObject::MainThreadCleanup();
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    TextureIDMap::const_iterator found = s_TextureIDMap->find(textureID);
    return found != s_TextureIDMap->end() ? found->second : nullptr;
}

void Texture::RegisterTextureID(TextureID textureID, Texture* texture)
{
    if (s_TextureIDMap != nullptr && textureID != 0 && texture != nullptr)
        s_TextureIDMap->emplace(textureID, texture);
}

void Texture::InitializeClass()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = new (kMemTexture, false, 16, __FILE__, __LINE__) TextureIDMap();
}

void Texture::CleanupClass()
{
    delete_internal(s_TextureIDMap, kMemTexture);
    s_TextureIDMap = nullptr;
}

bool IsNPOTTextureAllowed(bool mipmapped)
{
    const int support = GetGraphicsCaps().npotSupport;
    return mipmapped ? support == 2 : support >= 1;
}
