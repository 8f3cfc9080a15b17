#pragma once
// Set-up shared by the text tests: the classes fonts and text meshes need (Font, Texture2D,
// Material, Mesh, MeshRenderer, TextMesh) with their factories, a character-table font with
// chosen advances, a dynamic font over the installed DejaVu Sans file, and the graphics
// capabilities a test sets for the font texture (restored by the holder).

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/RichTextMarkup.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Texture2D.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace texttest
{
const char* const kDejaVuSansPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

template <class T> void EnsureClass()
{
    classtest::EnsureClasses<T>();
}

inline void EnsureTextClasses()
{
    gotest::EnsureGameObjectClasses();
    EnsureClass<Font>();
    EnsureClass<Texture2D>();
    EnsureClass<Zelva::Material>();
    EnsureClass<Mesh>();
    EnsureClass<MeshRenderer>();
    EnsureClass<TextMesh>();
    static bool s_Initialized = false;
    if (!s_Initialized)
    {
        s_Initialized = true;
        InitializeFontClass();
        TextMesh::InitializeClass();
    }
}

template <class T> T* New()
{
    EnsureTextClasses();
    return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}

// A character-table font of size 10, line spacing 12: each (code, advance) gets a quad of the
// advance's width and 10 high; entries keep file order.
inline Font* NewTableFont(const std::vector<std::pair<char16_t, float>>& advances)
{
    Font* font = New<Font>();
    font->Reset();
    font->m_FontSize = 10;
    font->m_LineSpacing = 12.0f;
    font->m_Ascent = 8.0f;
    for (const auto& [code, advance] : advances)
    {
        CharacterInfo info;
        info.index = code;
        info.vert = Rectf(0.0f, 0.0f, advance, -10.0f);
        info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
        info.width = advance;
        font->m_CharacterRects.push_back(info);
    }
    font->RebuildCharacterLookup();
    return font;
}

inline std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A dynamic font holding the DejaVu Sans file (its faces come from that file alone), with
// its texture and material.
inline Font* NewDynamicFont(int size)
{
    Font* font = New<Font>();
    font->Reset();
    font->m_ConvertCase = kFontDynamic;
    font->m_FontSize = size;
    font->m_FontData = ReadFile(kDejaVuSansPath);
    font->m_Texture = PPtr<Texture>(New<Texture2D>());
    font->m_DefaultMaterial = PPtr<Zelva::Material>(New<Zelva::Material>());
    font->LoadDynamicFaces();
    font->ClearDynamicTexture();
    return font;
}

inline void DestroyFont(Font* font)
{
    if (font == nullptr)
        return;
    if (Object* texture = static_cast<Texture*>(font->m_Texture))
        Object::DestroySingleObject(texture);
    if (Object* material = static_cast<Zelva::Material*>(font->m_DefaultMaterial))
        Object::DestroySingleObject(material);
    Object::DestroySingleObject(font);
}

// Sets the font texture's capabilities for the test's lifetime.
struct ScopedFontCaps
{
    int maxTextureSize;
    bool cpuImage;
    ScopedFontCaps(int maximum, bool useCpuImage)
        : maxTextureSize(GetGraphicsCaps().maxTextureSize),
          cpuImage(GetGraphicsCaps().fontTextureUsesCpuImage)
    {
        GetGraphicsCaps().maxTextureSize = maximum;
        GetGraphicsCaps().fontTextureUsesCpuImage = useCpuImage;
    }
    ~ScopedFontCaps()
    {
        GetGraphicsCaps().maxTextureSize = maxTextureSize;
        GetGraphicsCaps().fontTextureUsesCpuImage = cpuImage;
    }
};
} // namespace texttest
