#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
TextureIdMap* gTextureIdMap = nullptr;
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
