// Internal calls of ZelvaEngine.Texture and Texture2D: global texture settings, one texture's
// sampler settings, script-made textures and CPU access to a readable Texture2D's pixels,
// image decoding and encoding, atlas packing and screen read-back.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/Color.h"
#include "Runtime/Foundation/Math/Rect.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/ImageFileLoading.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/Textures/TexturesScriptBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// The texture behind self when its pixels may be read and written from scripts; a
// ZelvaException otherwise.
Texture2D& ReadableSelf(MonoObject* self)
{
    Texture2D& texture = ScriptingSelf<Texture2D>(self);
    if (!texture.GetIsReadable())
        Scripting::RaiseZelvaException(
            "Texture '%s' is not readable, the texture memory can not be accessed from "
            "scripts. You can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    return texture;
}

// The format of the shared data, else the stored one; a stored -1 is ARGB32.
int FormatOf(const Texture2D& texture)
{
    const int format = static_cast<int>(texture.GetTextureFormat());
    return format == -1 ? kTexFormatARGB32 : format;
}

MonoArray* ByteArray(const uint8_t* bytes, size_t size)
{
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::byte), 1,
                                           static_cast<uint32_t>(size));
    if (array != nullptr && size > 0)
        std::memcpy(scripting_array_element_ptr(array, 0, 1), bytes, size);
    return array;
}

// Mip levels run from 0 to the mip count - 1; the message names the count.
bool CheckMipLevel(const Texture2D& texture, int mip, const char* operation)
{
    const int count = texture.CountDataMipmaps();
    if (mip >= 0 && mip < count)
        return true;
    ErrorString(Format("%s failed: invalid miplevel, must be between 0 and %d", operation, count).c_str());
    return false;
}

// Texture
int32_t Texture_get_masterTextureLimit()
{
    return Texture::GetMasterTextureLimit();
}
void Texture_set_masterTextureLimit(int32_t limit)
{
    Texture::SetMasterTextureLimit(limit, true);
}
int32_t Texture_get_anisotropicFiltering()
{
    return Texture::GetAnisoLimit();
}
void Texture_set_anisotropicFiltering(int32_t mode)
{
    Texture::SetAnisoLimit(mode);
}
void Texture_SetGlobalAnisotropicFilteringLimits(int32_t minimum, int32_t maximum)
{
    Texture::SetGlobalAnisoLimits(minimum, maximum);
}
int32_t Texture_Internal_GetWidth(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetDataWidth();
}
int32_t Texture_Internal_GetHeight(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetDataHeight();
}
int32_t Texture_get_filterMode(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_FilterMode;
}
void Texture_set_filterMode(MonoObject* self, int32_t mode)
{
    ScriptingSelf<Texture>(self).SetFilterMode(mode);
}
int32_t Texture_get_anisoLevel(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_Aniso;
}
void Texture_set_anisoLevel(MonoObject* self, int32_t level)
{
    ScriptingSelf<Texture>(self).SetAnisoLevel(level);
}
int32_t Texture_get_wrapMode(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_WrapMode;
}
void Texture_set_wrapMode(MonoObject* self, int32_t mode)
{
    ScriptingSelf<Texture>(self).SetWrapMode(mode);
}
float Texture_get_mipMapBias(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetSettings().m_MipBias;
}
void Texture_set_mipMapBias(MonoObject* self, float bias)
{
    ScriptingSelf<Texture>(self).SetMipMapBias(bias);
}
void Texture_INTERNAL_get_texelSize(MonoObject* self, Vector2f* size)
{
    const Texture& texture = ScriptingSelf<Texture>(self);
    *size = Vector2f(texture.GetTexelSizeX(), texture.GetTexelSizeY());
}
void* Texture_GetNativeTexturePtr(MonoObject* self)
{
    return ScriptingSelf<Texture>(self).GetNativeTexturePtr();
}

// Texture2D
int32_t Texture2D_get_mipmapCount(MonoObject* self)
{
    return ScriptingSelf<Texture2D>(self).CountDataMipmaps();
}
void Texture2D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format,
                               ManagedBool mipmap, ManagedBool linear, void* nativeTexture)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        Scripting::RaiseZelvaException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    if (!texture->InitTexture(width, height, static_cast<TextureFormat>(format), mipmap != 0 ? 1 : 0, 1, -1,
                              reinterpret_cast<intptr_t>(nativeTexture)))
    {
        Object::DestroySingleObject(texture);
        Scripting::RaiseZelvaException("Failed to create texture because of invalid parameters.");
    }
    // Colour space 0 is linear, 1 sRGB.
    texture->SetStoredColorSpace(linear != 0 ? 0 : 1);
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
int32_t Texture2D_get_format(MonoObject* self)
{
    return FormatOf(ScriptingSelf<Texture2D>(self));
}
MonoObject* Texture2D_get_whiteTexture()
{
    return Scripting::ScriptingWrapperFor(GetWhiteTexture());
}
MonoObject* Texture2D_get_blackTexture()
{
    return Scripting::ScriptingWrapperFor(GetBlackTexture());
}
void Texture2D_SetPixel(MonoObject* self, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableSelf(self).SetPixel(0, x, y, *color);
}
ColorRGBAf Texture2D_GetPixel(MonoObject* self, int32_t x, int32_t y)
{
    return ReadableSelf(self).GetPixel(0, x, y);
}
ColorRGBAf Texture2D_GetPixelBilinear(MonoObject* self, float u, float v)
{
    return ReadableSelf(self).GetPixelBilinear(0, u, v);
}
void Texture2D_SetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                         MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableSelf(self);
    const uint32_t count = scripting_array_length_safe(colors);
    texture.SetPixels(
        x, y, width, height, static_cast<int>(count),
        count > 0 ? static_cast<const ColorRGBAf*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf)))
                  : nullptr,
        mip, 0);
}
const ColorRGBA32* Colors32(MonoArray* colors)
{
    return scripting_array_length_safe(colors) > 0
               ? static_cast<const ColorRGBA32*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBA32)))
               : nullptr;
}
void Texture2D_SetAllPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableSelf(self);
    if (!CheckMipLevel(texture, mip, "SetPixels32"))
        return;
    texture.SetPixels32(mip, Colors32(colors), static_cast<int>(scripting_array_length_safe(colors)));
}
void Texture2D_SetBlockOfPixels32(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                  MonoArray* colors, int32_t mip)
{
    Texture2D& texture = ReadableSelf(self);
    if (!CheckMipLevel(texture, mip, "SetPixels32"))
        return;
    const int64_t length = scripting_array_length_safe(colors);
    const int64_t area = int64_t(width) * int64_t(height);
    if (length < area || area > std::numeric_limits<int32_t>::max())
    {
        ErrorString(Format("SetPixels32 failed: array of size %d cannot contain %dx%d area", int(length),
                           width, height)
                        .c_str());
        return;
    }
    texture.SetPixels32(x, y, width, height, mip, Colors32(colors));
}
// Undecodable data leaves the 8x8 error image and answers false.
ManagedBool Texture2D_LoadImage(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = ScriptingSelf<Texture2D>(self);
    const uint32_t size = scripting_array_length_safe(data);
    const uint8_t* bytes =
        size > 0 ? static_cast<const uint8_t*>(scripting_array_element_ptr(data, 0, 1)) : nullptr;
    const int format = FormatOf(texture);
    const int compress = format >= kTexFormatDXT1 && format <= kTexFormatDXT5 ? 1 : 0;
    bool decoded = false;
    const bool loaded =
        LoadImageIntoTexture2DAndUpload(texture, bytes, size, compress, !texture.GetIsReadable(), &decoded);
    return loaded && decoded ? 1 : 0;
}
void Texture2D_LoadRawTextureData(MonoObject* self, MonoArray* data)
{
    Texture2D& texture = ReadableSelf(self);
    const uint32_t size = scripting_array_length_safe(data);
    const void* bytes = size > 0 ? scripting_array_element_ptr(data, 0, 1) : nullptr;
    if (texture.LoadRawTextureData(bytes, size))
        return;
    const TextureDataBlock* block = texture.GetTextureData();
    if (block != nullptr && static_cast<size_t>(std::max(block->GetImageSize(), 0)) > size)
        Scripting::RaiseZelvaException(
            "LoadRawTextureData: not enough data provided (will result in overread).");
}
MonoArray* Texture2D_GetRawTextureData(MonoObject* self)
{
    // Every level of every image; the block may hold padding beyond them.
    const TextureDataBlock* block = ScriptingSelf<Texture2D>(self).GetTextureData();
    if (block == nullptr || block->GetData() == nullptr)
        return ByteArray(nullptr, 0);
    const size_t size =
        size_t(std::max(block->GetImageSize(), 0)) * size_t(std::max(block->GetImageCount(), 0));
    return ByteArray(block->GetData(), std::min(size, block->GetDataSize()));
}
MonoArray* Texture2D_GetPixels(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                               int32_t mip)
{
    Texture2D& texture = ReadableSelf(self);
    const int64_t area = int64_t(width) * int64_t(height);
    if (width != 0 &&
        (area < std::numeric_limits<int32_t>::min() || area > std::numeric_limits<int32_t>::max() ||
         static_cast<int32_t>(area) / width != height))
        return nullptr;
    const uint32_t count = area > 0 ? static_cast<uint32_t>(area) : 0;
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color),
                                           sizeof(ColorRGBAf), count);
    if (array != nullptr && count > 0)
        texture.GetPixels(x, y, width, height, mip,
                          static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))),
                          0);
    return array;
}
MonoArray* Texture2D_GetPixels32(MonoObject* self, int32_t mip)
{
    Texture2D& texture = ReadableSelf(self);
    const int count = texture.CountDataMipmaps();
    if (mip < 0 || mip >= count)
    {
        ErrorString(Format("GetPixels32 failed: invalid miplevel, must be between 0 and %d", count).c_str());
        return nullptr;
    }
    const int minimum = GetTextureFormatMinimumSize(FormatOf(texture));
    const int width = std::max(texture.GetDataWidth() >> mip, minimum);
    const int height = std::max(texture.GetDataHeight() >> mip, minimum);
    const uint32_t pixels = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color32),
                                           sizeof(ColorRGBA32), pixels);
    if (array != nullptr && pixels > 0)
        texture.GetPixels32(
            mip, static_cast<ColorRGBA32*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBA32))),
            static_cast<int>(pixels));
    return array;
}
void Texture2D_Apply(MonoObject* self, ManagedBool updateMipmaps, ManagedBool makeNoLongerReadable)
{
    ReadableSelf(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}
ManagedBool Texture2D_Resize(MonoObject* self, int32_t width, int32_t height, int32_t format,
                             ManagedBool mipmap)
{
    return ScriptingSelf<Texture2D>(self).ResizeWithFormat(width, height, static_cast<TextureFormat>(format),
                                                           mipmap != 0)
               ? 1
               : 0;
}
ManagedBool Texture2D_Internal_ResizeWH(MonoObject* self, int32_t width, int32_t height)
{
    Texture2D& texture = ReadableSelf(self);
    return texture.ResizeWithFormat(width, height, static_cast<TextureFormat>(FormatOf(texture)),
                                    texture.HasMipMap())
               ? 1
               : 0;
}
void Texture2D_Compress(MonoObject* self, ManagedBool highQuality)
{
    ScriptingSelf<Texture2D>(self).Compress(highQuality != 0);
}
MonoArray* Texture2D_PackTextures(MonoObject* self, MonoArray* textures, int32_t padding,
                                  int32_t maximumAtlasSize, ManagedBool makeNoLongerReadable)
{
    Texture2D& atlas = ScriptingSelf<Texture2D>(self);
    const uint32_t count = scripting_array_length_safe(textures);
    std::vector<Texture2D*> natives(count, nullptr);
    for (uint32_t i = 0; i < count; ++i)
    {
        Texture2D* texture = ScriptingObjectOf<Texture2D>(scripting_array_get_object(textures, i));
        if (texture != nullptr && !texture->GetIsReadable())
        {
            ErrorString("Texture atlas needs textures to have Readable flag set!");
            texture = nullptr;
        }
        natives[i] = texture;
    }
    MonoArray* rects = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::rect),
                                           sizeof(RectT<float>), count);
    if (rects == nullptr)
        return nullptr;
    RectT<float>* out =
        count > 0 ? static_cast<RectT<float>*>(scripting_array_element_ptr(rects, 0, sizeof(RectT<float>)))
                  : nullptr;
    std::vector<RectT<float>> packed(count);
    if (!PackTextureAtlasSimple(&atlas, maximumAtlasSize, static_cast<int>(count), natives.data(),
                                packed.data(), padding, true, makeNoLongerReadable != 0))
        return nullptr;
    if (count > 0)
        std::memcpy(out, packed.data(), count * sizeof(RectT<float>));
    return rects;
}
void Texture2D_ReadPixels(MonoObject* self, const RectT<float>* source, int32_t destX, int32_t destY,
                          ManagedBool recalculateMipMaps)
{
    Texture2D& texture = ReadableSelf(self);
    if (!Texture2D::GetScreenReadAllowed())
        Scripting::RaiseSecurityException(
            "Reading from the screen is not allowed when you have used a downloaded "
            "texture without proper crossdomain.xml authorization");
    // Read-backs give rows bottom first, as textures keep them; only a target drawn with the
    // projection flipped (a render texture on a device whose targets are stored top row first)
    // holds its picture upside down.
    const bool storedUpsideDown = IsGfxDevice() && GetGfxDevice().GetInvertProjectionMatrix();
    texture.ReadPixels(0, static_cast<int>(source->x), static_cast<int>(source->y),
                       static_cast<int>(source->width), static_cast<int>(source->height), destX, destY,
                       storedUpsideDown, recalculateMipMaps != 0);
}
MonoArray* Texture2D_EncodeToPNG(MonoObject* self)
{
    std::vector<uint8_t> bytes;
    if (!ReadableSelf(self).EncodeToPNG(bytes))
        return nullptr;
    return ByteArray(bytes.data(), bytes.size());
}
MonoArray* Texture2D_EncodeToJPG(MonoObject* self, int32_t quality)
{
    Texture2D& texture = ReadableSelf(self);
    std::vector<uint8_t> bytes;
    if (!texture.EncodeToJPG(bytes, std::min(std::max(quality, 0), 100)))
        return nullptr;
    return ByteArray(bytes.data(), bytes.size());
}

#define TEXTURE(name) "ZelvaEngine.Texture::" name
#define TEXTURE2D(name) "ZelvaEngine.Texture2D::" name
#define TEXTURE_BINDINGS(X)                                                                                  \
    X(TEXTURE("get_masterTextureLimit"), Texture_get_masterTextureLimit)                                     \
    X(TEXTURE("set_masterTextureLimit"), Texture_set_masterTextureLimit)                                     \
    X(TEXTURE("get_anisotropicFiltering"), Texture_get_anisotropicFiltering)                                 \
    X(TEXTURE("set_anisotropicFiltering"), Texture_set_anisotropicFiltering)                                 \
    X(TEXTURE("SetGlobalAnisotropicFilteringLimits"), Texture_SetGlobalAnisotropicFilteringLimits)           \
    X(TEXTURE("Internal_GetWidth"), Texture_Internal_GetWidth)                                               \
    X(TEXTURE("Internal_GetHeight"), Texture_Internal_GetHeight)                                             \
    X(TEXTURE("get_filterMode"), Texture_get_filterMode)                                                     \
    X(TEXTURE("set_filterMode"), Texture_set_filterMode)                                                     \
    X(TEXTURE("get_anisoLevel"), Texture_get_anisoLevel)                                                     \
    X(TEXTURE("set_anisoLevel"), Texture_set_anisoLevel)                                                     \
    X(TEXTURE("get_wrapMode"), Texture_get_wrapMode)                                                         \
    X(TEXTURE("set_wrapMode"), Texture_set_wrapMode)                                                         \
    X(TEXTURE("get_mipMapBias"), Texture_get_mipMapBias)                                                     \
    X(TEXTURE("set_mipMapBias"), Texture_set_mipMapBias)                                                     \
    X(TEXTURE("INTERNAL_get_texelSize"), Texture_INTERNAL_get_texelSize)                                     \
    X(TEXTURE("GetNativeTexturePtr"), Texture_GetNativeTexturePtr)                                           \
    X(TEXTURE("GetNativeTextureID"), Texture_GetNativeTexturePtr)                                            \
    X(TEXTURE2D("get_mipmapCount"), Texture2D_get_mipmapCount)                                               \
    X(TEXTURE2D("Internal_Create"), Texture2D_Internal_Create)                                               \
    X(TEXTURE2D("UpdateExternalTexture"), Texture2D_UpdateExternalTexture)                                   \
    X(TEXTURE2D("get_format"), Texture2D_get_format)                                                         \
    X(TEXTURE2D("get_whiteTexture"), Texture2D_get_whiteTexture)                                             \
    X(TEXTURE2D("get_blackTexture"), Texture2D_get_blackTexture)                                             \
    X(TEXTURE2D("INTERNAL_CALL_SetPixel"), Texture2D_SetPixel)                                               \
    X(TEXTURE2D("GetPixel"), Texture2D_GetPixel)                                                             \
    X(TEXTURE2D("GetPixelBilinear"), Texture2D_GetPixelBilinear)                                             \
    X(TEXTURE2D("SetPixels"), Texture2D_SetPixels)                                                           \
    X(TEXTURE2D("SetAllPixels32"), Texture2D_SetAllPixels32)                                                 \
    X(TEXTURE2D("SetBlockOfPixels32"), Texture2D_SetBlockOfPixels32)                                         \
    X(TEXTURE2D("LoadImage"), Texture2D_LoadImage)                                                           \
    X(TEXTURE2D("LoadRawTextureData"), Texture2D_LoadRawTextureData)                                         \
    X(TEXTURE2D("GetRawTextureData"), Texture2D_GetRawTextureData)                                           \
    X(TEXTURE2D("GetPixels"), Texture2D_GetPixels)                                                           \
    X(TEXTURE2D("GetPixels32"), Texture2D_GetPixels32)                                                       \
    X(TEXTURE2D("Apply"), Texture2D_Apply)                                                                   \
    X(TEXTURE2D("Resize"), Texture2D_Resize)                                                                 \
    X(TEXTURE2D("Internal_ResizeWH"), Texture2D_Internal_ResizeWH)                                           \
    X(TEXTURE2D("INTERNAL_CALL_Compress"), Texture2D_Compress)                                               \
    X(TEXTURE2D("PackTextures"), Texture2D_PackTextures)                                                     \
    X(TEXTURE2D("INTERNAL_CALL_ReadPixels"), Texture2D_ReadPixels)                                           \
    X(TEXTURE2D("EncodeToPNG"), Texture2D_EncodeToPNG)                                                       \
    X(TEXTURE2D("EncodeToJPG"), Texture2D_EncodeToJPG)

// The device uses the given native texture object for this texture from now on.
void Texture2D_UpdateExternalTexture(MonoObject* self, void* nativeTexture)
{
    ScriptingSelf<Texture2D>(self).UpdateExternalTexture(reinterpret_cast<intptr_t>(nativeTexture));
}

ZELVA_DEFINE_BINDING_TABLE(kTextureBindings, TEXTURE_BINDINGS)

// A new texture object of class T for a script wrapper, reset and ready for initialisation.
template <class T> T* ProduceScriptTexture()
{
    T* texture =
        static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        Scripting::RaiseZelvaException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    return texture;
}

// Connects a freshly initialised texture to its wrapper, or destroys it and raises.
void ConnectScriptTexture(MonoObject* self, Texture* texture, bool initialised, const char* failure)
{
    if (!initialised)
    {
        Object::DestroySingleObject(texture);
        Scripting::RaiseZelvaException("%s", failure);
    }
    Scripting::ConnectScriptingWrapperToObject(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

// Cubemap: a Texture2D of six square images, the face being the image index.
int CubeLevelSize(const Texture2D& cube, int mip)
{
    return std::max(cube.GetDataWidth() >> std::max(mip, 0), 1);
}
void Cubemap_SetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y, const ColorRGBAf* color)
{
    ReadableSelf(self).SetPixel(face, x, y, *color);
}
ColorRGBAf Cubemap_GetPixel(MonoObject* self, int32_t face, int32_t x, int32_t y)
{
    return ReadableSelf(self).GetPixel(face, x, y);
}
MonoArray* Cubemap_GetPixels(MonoObject* self, int32_t face, int32_t mip)
{
    Texture2D& cube = ReadableSelf(self);
    const int size = CubeLevelSize(cube, mip);
    const uint32_t count = static_cast<uint32_t>(size) * static_cast<uint32_t>(size);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color),
                                           sizeof(ColorRGBAf), count);
    if (array != nullptr)
        cube.GetPixels(0, 0, size, size, mip,
                       static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))),
                       face);
    return array;
}
void Cubemap_SetPixels(MonoObject* self, MonoArray* colors, int32_t face, int32_t mip)
{
    Texture2D& cube = ReadableSelf(self);
    const int size = CubeLevelSize(cube, mip);
    const uint32_t count = scripting_array_length_safe(colors);
    cube.SetPixels(
        0, 0, size, size, static_cast<int>(count),
        count > 0 ? static_cast<const ColorRGBAf*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf)))
                  : nullptr,
        mip, face);
}
void Cubemap_Apply(MonoObject* self, ManagedBool updateMipmaps, ManagedBool makeNoLongerReadable)
{
    ReadableSelf(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
}
void Cubemap_Internal_Create(MonoObject* self, int32_t size, int32_t format, ManagedBool mipmap)
{
    Cubemap* cube = ProduceScriptTexture<Cubemap>();
    const bool initialised =
        cube->InitTexture(size, size, static_cast<TextureFormat>(format), mipmap != 0 ? 1 : 0, 6, -1, 0);
    ConnectScriptTexture(self, cube, initialised, "Failed to create texture because of invalid parameters.");
}
void Cubemap_SmoothEdges(MonoObject* self, int32_t smoothRegionWidthInPixels)
{
    ScriptingSelf<Cubemap>(self).FixupEdgesSeamless(smoothRegionWidthInPixels);
}

// Texture3D: one block of every level of a volume.
uint32_t VolumeLevelPixels(const Texture3D& volume, int mip)
{
    const int shift = std::max(mip, 0);
    return static_cast<uint32_t>(std::max(volume.GetDataWidth() >> shift, 1)) *
           static_cast<uint32_t>(std::max(volume.GetDataHeight() >> shift, 1)) *
           static_cast<uint32_t>(std::max(volume.GetDepth() >> shift, 1));
}
int32_t Texture3D_get_depth(MonoObject* self)
{
    return ScriptingSelf<Texture3D>(self).GetDepth();
}
int32_t Texture3D_get_format(MonoObject* self)
{
    return static_cast<int32_t>(ScriptingSelf<Texture3D>(self).GetTextureFormat());
}
MonoArray* Texture3D_GetPixels(MonoObject* self, int32_t mip)
{
    const Texture3D& volume = ScriptingSelf<Texture3D>(self);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color),
                                           sizeof(ColorRGBAf), VolumeLevelPixels(volume, mip));
    if (array != nullptr)
        volume.GetPixels(static_cast<ColorRGBAf*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBAf))),
                         mip);
    return array;
}
MonoArray* Texture3D_GetPixels32(MonoObject* self, int32_t mip)
{
    const Texture3D& volume = ScriptingSelf<Texture3D>(self);
    MonoArray* array = scripting_array_new(GetScriptApiCommonClass(&CommonScriptingClasses::color32),
                                           sizeof(ColorRGBA32), VolumeLevelPixels(volume, mip));
    if (array != nullptr)
        volume.GetPixels32(
            static_cast<ColorRGBA32*>(scripting_array_element_ptr(array, 0, sizeof(ColorRGBA32))), mip);
    return array;
}
ManagedBool Texture3D_SetPixels(MonoObject* self, MonoArray* colors, int32_t mip)
{
    Texture3D& volume = ScriptingSelf<Texture3D>(self);
    const uint32_t count = scripting_array_length_safe(colors);
    const ColorRGBAf* data =
        count > 0 ? static_cast<const ColorRGBAf*>(scripting_array_element_ptr(colors, 0, sizeof(ColorRGBAf)))
                  : nullptr;
    return volume.SetPixels(data, static_cast<int>(count), mip) ? 1 : 0;
}
void Texture3D_SetPixels32(MonoObject* self, MonoArray* colors, int32_t mip)
{
    ScriptingSelf<Texture3D>(self).SetPixels32(Colors32(colors),
                                               static_cast<int>(scripting_array_length_safe(colors)), mip);
}
void Texture3D_Apply(MonoObject* self, ManagedBool updateMipmaps)
{
    ScriptingSelf<Texture3D>(self).Apply(updateMipmaps != 0);
}
void Texture3D_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t depth, int32_t format,
                               ManagedBool mipmap)
{
    Texture3D* volume = ProduceScriptTexture<Texture3D>();
    const bool initialised =
        volume->InitTexture(width, height, depth, static_cast<TextureFormat>(format), mipmap != 0);
    ConnectScriptTexture(self, volume, initialised,
                         "Failed to create texture because of invalid parameters.");
}

// SparseTexture: tiles uploaded and released one at a time.
int32_t SparseTexture_get_tileWidth(MonoObject* self)
{
    return ScriptingSelf<SparseTexture>(self).GetTileWidth();
}
int32_t SparseTexture_get_tileHeight(MonoObject* self)
{
    return ScriptingSelf<SparseTexture>(self).GetTileHeight();
}
ManagedBool SparseTexture_get_isCreated(MonoObject* self)
{
    return ScriptingSelf<SparseTexture>(self).IsInitialized() ? 1 : 0;
}
void SparseTexture_Internal_Create(MonoObject* self, int32_t width, int32_t height, int32_t format,
                                   int32_t mipCount, ManagedBool linear)
{
    SparseTexture* texture = ProduceScriptTexture<SparseTexture>();
    const bool initialised =
        texture->InitTexture(width, height, static_cast<TextureFormat>(format), mipCount, linear != 0);
    if (!initialised)
        texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    ConnectScriptTexture(self, texture, initialised,
                         "Failed to create sparse texture because of invalid parameters.");
}
// Only a null array unloads the tile; an empty one is data too short for it.
const ColorRGBA32 kNoTileColor = {};
void SparseTexture_UpdateTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip, MonoArray* colors)
{
    SparseTexture& texture = ScriptingSelf<SparseTexture>(self);
    const uint32_t count = scripting_array_length_safe(colors);
    const ColorRGBA32* data = colors == nullptr ? nullptr : count > 0 ? Colors32(colors) : &kNoTileColor;
    texture.UploadTileColor32(tileX, tileY, mip, data, static_cast<int>(count));
}
void SparseTexture_UpdateTileRaw(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip,
                                 MonoArray* bytes)
{
    SparseTexture& texture = ScriptingSelf<SparseTexture>(self);
    const uint32_t size = scripting_array_length_safe(bytes);
    const void* data = bytes == nullptr ? nullptr
                       : size > 0       ? scripting_array_element_ptr(bytes, 0, 1)
                                        : &kNoTileColor;
    texture.UploadTile(tileX, tileY, mip, data, size);
}
void SparseTexture_UnloadTile(MonoObject* self, int32_t tileX, int32_t tileY, int32_t mip)
{
    ScriptingSelf<SparseTexture>(self).UploadTile(tileX, tileY, mip, nullptr, 0);
}

#define CUBEMAP(name) "ZelvaEngine.Cubemap::" name
#define TEXTURE3D(name) "ZelvaEngine.Texture3D::" name
#define SPARSE(name) "ZelvaEngine.SparseTexture::" name
#define VOLUME_TEXTURE_BINDINGS(X)                                                                           \
    X(CUBEMAP("INTERNAL_CALL_SetPixel"), Cubemap_SetPixel)                                                   \
    X(CUBEMAP("GetPixel"), Cubemap_GetPixel)                                                                 \
    X(CUBEMAP("GetPixels"), Cubemap_GetPixels)                                                               \
    X(CUBEMAP("SetPixels"), Cubemap_SetPixels)                                                               \
    X(CUBEMAP("get_mipmapCount"), Texture2D_get_mipmapCount)                                                 \
    X(CUBEMAP("Apply"), Cubemap_Apply)                                                                       \
    X(CUBEMAP("get_format"), Texture2D_get_format)                                                           \
    X(CUBEMAP("Internal_Create"), Cubemap_Internal_Create)                                                   \
    X(CUBEMAP("SmoothEdges"), Cubemap_SmoothEdges)                                                           \
    X(TEXTURE3D("get_depth"), Texture3D_get_depth)                                                           \
    X(TEXTURE3D("GetPixels"), Texture3D_GetPixels)                                                           \
    X(TEXTURE3D("GetPixels32"), Texture3D_GetPixels32)                                                       \
    X(TEXTURE3D("SetPixels"), Texture3D_SetPixels)                                                           \
    X(TEXTURE3D("SetPixels32"), Texture3D_SetPixels32)                                                       \
    X(TEXTURE3D("Apply"), Texture3D_Apply)                                                                   \
    X(TEXTURE3D("get_format"), Texture3D_get_format)                                                         \
    X(TEXTURE3D("Internal_Create"), Texture3D_Internal_Create)                                               \
    X(SPARSE("get_tileWidth"), SparseTexture_get_tileWidth)                                                  \
    X(SPARSE("get_tileHeight"), SparseTexture_get_tileHeight)                                                \
    X(SPARSE("get_isCreated"), SparseTexture_get_isCreated)                                                  \
    X(SPARSE("Internal_Create"), SparseTexture_Internal_Create)                                              \
    X(SPARSE("UpdateTile"), SparseTexture_UpdateTile)                                                        \
    X(SPARSE("UpdateTileRaw"), SparseTexture_UpdateTileRaw)                                                  \
    X(SPARSE("UnloadTile"), SparseTexture_UnloadTile)

ZELVA_DEFINE_BINDING_TABLE(kVolumeTextureBindings, VOLUME_TEXTURE_BINDINGS)
} // namespace

ZELVA_DEFINE_BINDING_TABLE_GETTER(GetTextureBindingTable, kTextureBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetVolumeTextureBindingTable, kVolumeTextureBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddTextureBindingTables,
                                 {kCoreTableTexture, kTexturePlaceTexture, &GetTextureBindingTable},
                                 {kCoreTableTexture, kTexturePlaceVolumeTexture,
                                  &GetVolumeTextureBindingTable})
