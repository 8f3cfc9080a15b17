/*
 * Keeps a process-wide hash map from texture ids to native records behind one global pointer;
 * update, removal and look-up all turn away the two ids the table reserves as markers.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"

#include "Runtime/Foundation/Memory/MemLabels.h"

namespace
{
TextureIdMap* gTextureIdMap = nullptr;
}

TextureIdMap::TextureIdMap() : m_Records(MemLabelId(kMemRendererId))
{
    // The table needs its empty key before the first insert and its deleted key before the first
    // erase.
    m_Records.set_empty_key(-1);
    m_Records.set_deleted_key(-2);
}

void TextureIdMap::UpdateTexture(TextureID texture, intptr_t record)
{
    if (texture == -1 || texture == -2)
        return; // the reserved keys are never texture ids
    m_Records[texture] = record;
}

void TextureIdMap::RemoveTexture(TextureID texture)
{
    if (texture == -1 || texture == -2)
        return;
    m_Records.erase(texture);
}

intptr_t TextureIdMap::QueryNativeTexture(TextureID texture) const
{
    if (texture == -1 || texture == -2)
        return 0;
    const auto it = m_Records.find(texture);
    return it != m_Records.end() ? it->second : 0;
}

void TextureIdMap::Initialize()
{
    if (gTextureIdMap == nullptr)
        gTextureIdMap = new TextureIdMap();
}

void TextureIdMap::Uninitialize()
{
    delete gTextureIdMap;
    gTextureIdMap = nullptr;
}

TextureIdMap* TextureIdMap::Get()
{
    return gTextureIdMap;
}
