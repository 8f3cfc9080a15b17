/*
 * Builds the engine's small procedural textures, such as solid colours, ramps, lookup tables and
 * dither masks, and hands them out by getter, by name or by dimension. InitializeBuiltinTextures
 * runs once: the creators allocate a hidden texture, register it in a name map and fill its
 * pixels, and the results go into static pointers and default ids. As the last step the device's
 * texture environment slots are filled through the name map, so the textures must exist by then.
 * CleanupBuiltinTextures destroys what the map holds and resets the state, after which
 * initialization can run again.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/LightAttenuation.h"
#include "Runtime/Serialization/PPtr.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace
{
const int kBuiltinHideFlags = 61;

// Set at the start of InitializeBuiltinTextures and cleared at the end of CleanupBuiltinTextures.
bool s_BuiltinTexturesInitialized = false;
PPtr<Texture2D> s_WhiteTexture;
PPtr<Texture2D> s_BlackTexture;
PPtr<Texture2D> s_AttenuationTexture;
PPtr<Texture2D> s_HaloTexture;
PPtr<Cubemap> s_BlackCubeTexture;
// Entry 0 the specular lookup; entries 3-6 the default textures of dimensions 2-5.
TextureID s_DefaultTextureIDs[7] = {};
std::map<std::string, PPtr<Texture>>& BuiltinTextureNames()
{
    // A local static is constructed on first use, so the map does not depend on the initialization
    // order of other globals.
    static std::map<std::string, PPtr<Texture>> names;
    return names;
}

uint8_t BuiltinUnitToByte(float value)
{
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    return uint8_t(value * 255.0f + 0.5f);
}

void RememberBuiltinTexture(Texture* texture, const char* name)
{
    texture->SetName(name);
    // Names must be unique: a second texture under the same name replaces the entry, and cleanup
    // reaches textures only through this map.
    BuiltinTextureNames()[name] = PPtr<Texture>(texture);
}

bool BuiltinR16Supported()
{
    // Chooses between 16-bit and 8-bit storage for the attenuation and specular lookup tables.
    return GetGraphicsCaps().supportsTextureFormat[kTexFormatR16];
}

// The shared 2D creator: a hidden texture filled pixel by pixel through the generator.
template <class Generator>
Texture2D* CreateBuiltinTexture2D(const char* name, int width, int height, TextureFormat format, bool mips,
                                  TextureColorSpace colorSpace, Generator generate)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBuiltinHideFlags);
    // On failure the texture is returned before it is registered or filled, so a non-null result
    // does not prove that a lookup by name will find it.
    if (!texture->InitTexture(width, height, format, mips ? kTexture2DMipmap : 0, 1, -1, 0))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    RememberBuiltinTexture(texture, name);
    texture->GetSettings().m_Aniso = 0;
    uint8_t* pixel = texture->GetWritableImageData(0);
    int step = GetBytesFromTextureFormat(format);
    if (step == 2)
        step &= ~1;
    // The pointer runs straight on from one row to the next, so rows must be tightly packed.
    // Pixels are visited with x fastest, an order that a generator with state, such as the random
    // rotation one, depends on for repeatable content.
    for (int y = 0; y < height && pixel != nullptr; ++y)
        for (int x = 0; x < width; ++x, pixel += step)
            generate(pixel, x, y, width, height);
    // The loop has written only width x height pixels, so no smaller mip level is filled yet at
    // this point.
    if (mips)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

void ClampBuiltinTexture(Texture* texture)
{
    // Accepting null lets callers pass a creator's result straight in.
    if (texture == nullptr)
        return;
    texture->GetSettings().m_WrapMode = 1;
    texture->ApplySettings();
}

// Writes four bytes per pixel, so use it only with four-byte formats. The colour is captured by
// value because the generator outlives this call.
auto SolidBuiltinPixels(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    return [=](uint8_t* p, int, int, int, int)
    {
        p[0] = r;
        p[1] = g;
        p[2] = b;
        p[3] = a;
    };
}

Cubemap* CreateBuiltinCubemap(const char* name, int size, const uint8_t rgba[4])
{
    Cubemap* cube = NewCubemapObject(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    if (cube == nullptr)
        return nullptr;
    cube->SetHideFlags(kBuiltinHideFlags);
    if (!cube->InitTexture(size, size, kTexFormatRGBA32, 0, 6, -1, 0))
        return cube;
    cube->SetStoredColorSpaceNoDirtyNoApply(1);
    RememberBuiltinTexture(cube, name);
    // The faces are separate images, and each gets size x size copies of the same four bytes.
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* pixel = cube->GetWritableImageData(face);
        for (int texel = 0; texel < size * size && pixel != nullptr; ++texel, pixel += 4)
            std::memcpy(pixel, rgba, 4);
    }
    cube->UpdateImageDataDontTouchMipmap();
    ClampBuiltinTexture(cube);
    return cube;
}

// Only fills the CPU-side data. Callers adjust the settings they need and then call UploadTexture
// themselves. `bytes` must hold width * height * depth pixels of the format.
Texture3D* CreateBuiltinTexture3D(const char* name, int width, int height, int depth, TextureFormat format,
                                  const uint8_t* bytes)
{
    Texture3D* texture = static_cast<Texture3D*>(
        Object::Produce(Texture3D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->SetHideFlags(kBuiltinHideFlags);
    if (!texture->InitTexture(width, height, depth, format, false))
        return texture;
    texture->SetStoredColorSpaceNoDirtyNoApply(1);
    RememberBuiltinTexture(texture, name);
    // Starting the product with size_t keeps the whole multiplication out of int. The dither mask
    // copies 4 * 4 * 16 = 256 one-byte texels.
    std::memcpy(texture->GetImageData(), bytes,
                size_t(width) * height * depth * GetBytesFromTextureFormat(format));
    return texture;
}

// The 4 x 4 dither pattern; 9 marks positions lit only from block 8 on.
const uint8_t kBuiltinDitherPattern[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

// Writes 16 blocks of 4 x 4 texels with rising coverage. Block i lights the positions whose
// pattern value is below i, and block 15 - i is its exact complement. Block 0 is empty, block 3
// lights 3 texels (values 0, 1 and 2), block 12 lights the other 13, and block 15 is full.
void FillBuiltinDitherMask(uint8_t mask[256])
{
    for (int i = 0; i < 8; ++i)
        for (int p = 0; p < 16; ++p)
        {
            mask[i * 16 + p] = kBuiltinDitherPattern[p] < i ? 255 : 0;
            mask[(15 - i) * 16 + p] = kBuiltinDitherPattern[p] >= i ? 255 : 0;
        }
}

float BuiltinSpecularLookup(int x, int y, int width, int height)
{
    // The half texel in the divisor keeps the last row just below 1: 63 / 63.5 is about 0.992 for
    // a height of 64.
    const float roughness = float(y) / (float(height) - 0.5f);
    // Keeps s between about 0.03 and 0.998, so that its logarithm is finite and never zero; the
    // next step divides by it.
    const float s = (1.0f - roughness) * 0.968f + 0.03f;
    const float log2s = std::log(s) / 0.6931472f;
    // The exponent falls steeply with roughness: about 3 million in row 0 and about 1.1 in row 63
    // of 64.
    const float power = (10.0f / log2s) * (10.0f / log2s) * 0.25f;
    // Needs a width of at least 2. The last column is exactly 1, where the power term is 1
    // whatever the exponent.
    const float n = float(x) / float(width - 1);
    const float twoPi = 6.2831855f;
    float value = std::pow(std::pow(n, 0.25f), power) * (power + 2.0f) / twoPi;
    value = value / std::pow(16.0f, 2.2f);
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    value = LinearToGammaSpace(value);
    // Fades the last column of the smoothest rows, where the peak would otherwise be clamped to
    // full. With 64 rows this touches rows 0 to 3: row 0 drops to zero and row 3 keeps about 0.94
    // of its value.
    if (roughness <= 0.05f && x == width - 1)
        value = value * roughness / 0.05f;
    return value;
}

// Stores a unit value as R16 (16 bits) or Alpha8 (8 bits).
void StoreBuiltinUnit(uint8_t* pixel, float value, bool sixteenBits)
{
    if (sixteenBits)
    {
        // The value must already lie in 0 to 1, as nothing is clamped here: 1.0 gives 65535.5, cut
        // to 65535, and anything larger would not fit the word.
        const uint16_t word = uint16_t(value * 65535.0f + 0.5f);
        std::memcpy(pixel, &word, 2);
    }
    else
        pixel[0] = uint8_t(value * 255.0f + 0.5f);
}
} // namespace

float GetRandomFloat(Rand& rand)
{
    // Keeps 23 random bits and divides by 2^23 - 1, so both 0 and 1 can come out.
    return float(rand.Get() & 0x007FFFFFu) / 8388607.0f;
}

Cubemap* NewCubemapObject(AwakeFromLoadMode awakeMode, MemLabelId label)
{
    Cubemap* cube =
        static_cast<Cubemap*>(Object::Produce(Cubemap::GetClassIDStatic(), 0, label, kCreateObjectDefault));
    if (cube == nullptr)
        return nullptr;
    cube->Reset();
    cube->AwakeFromLoad(awakeMode);
    return cube;
}

namespace
{
// The device's built-in texture environments, by the index of their parameter name: what a
// shader property's default ("white", "bump", ...) and the engine's own names bind when nothing
// else is given. An entry whose texture was not made (no 3D support) stays empty.
void FillBuiltinTextureEnvironments()
{
    // The slots belong to the device, so there is nothing to fill without one.
    if (!IsGfxDevice())
        return;
    // The position in this list is the slot number, so order matters and entries cannot be dropped
    // or moved. A texture may serve several slots: "ZelvaGrey" fills 3 and 4.
    static const char* const kEnvironmentTextures[] = {
        "ZelvaWhite",        "ZelvaBlack",          "ZelvaRed",           "ZelvaGrey",
        "ZelvaGrey",         "ZelvaGrayscaleRamp",  "ZelvaGrayscaleRamp", "ZelvaNormalMap",
        "ZelvaBlackCube",    "ZelvaBlack",          "ZelvaBlack",         "ZelvaBlack",
        "ZelvaBlack",        "ZelvaBlack",          "ZelvaBlack",         "ZelvaDitherMask3D",
        "ZelvaDitherMask2D", "ZelvaRandomRotation", "ZelvaNHxRoughness",  "ZelvaBlackCube"};
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (int slot = 0; slot < int(sizeof(kEnvironmentTextures) / sizeof(kEnvironmentTextures[0])); ++slot)
    {
        auto found = BuiltinTextureNames().find(kEnvironmentTextures[slot]);
        Texture* texture =
            found != BuiltinTextureNames().end() ? static_cast<Texture*>(found->second) : nullptr;
        if (texture == nullptr)
            continue;
        BuiltinTexEnv& env = values.GetWritableTexEnvParam(slot);
        // Word 1 is left as it was; words 2 and 3 both receive the same texture id.
        env.words[0] = static_cast<int32_t>(texture->GetDimension());
        env.words[2] = static_cast<int32_t>(texture->GetTextureID());
        env.words[3] = static_cast<int32_t>(texture->GetTextureID());
    }
}
} // namespace

void InitializeBuiltinTextures()
{
    if (s_BuiltinTexturesInitialized)
        return;
    // Set before any texture is made, so a nested call during creation returns at once.
    s_BuiltinTexturesInitialized = true;

    CreateBuiltinTexture2D("ZelvaNormalMap", 4, 4, kTexFormatRGBA32, false, 0,
                           SolidBuiltinPixels(127, 127, 255, 127));
    s_WhiteTexture = CreateBuiltinTexture2D("ZelvaWhite", 4, 4, kTexFormatRGBA32, false, 1,
                                            SolidBuiltinPixels(255, 255, 255, 255));
    s_BlackTexture = CreateBuiltinTexture2D("ZelvaBlack", 4, 4, kTexFormatRGBA32, false, 1,
                                            SolidBuiltinPixels(0, 0, 0, 0));
    // The fixed seed gives the same pixels on every run. The generator captures the random state
    // by reference, which works because it is used only inside the creator call.
    Rand rotation(0);
    CreateBuiltinTexture2D("ZelvaRandomRotation", 16, 16, kTexFormatRGBA32, false, 0,
                           [&rotation](uint8_t* p, int, int, int, int)
                           {
                               const float angle = GetRandomFloat(rotation) * 6.2831855f;
                               const float c = std::cos(angle), s = std::sin(angle);
                               // Stores a 2 x 2 rotation matrix as c, -s, s, c, with -1 to 1
                               // mapped onto 0 to 255. Angle 0 gives 255, 128, 128, 255.
                               p[0] = BuiltinUnitToByte(c * 0.5f + 0.5f);
                               p[1] = BuiltinUnitToByte(0.5f - s * 0.5f);
                               p[2] = BuiltinUnitToByte(s * 0.5f + 0.5f);
                               p[3] = BuiltinUnitToByte(c * 0.5f + 0.5f);
                           });
    CreateBuiltinTexture2D("ZelvaRed", 4, 4, kTexFormatRGBA32, true, 1, SolidBuiltinPixels(255, 0, 0, 0));
    CreateBuiltinTexture2D("ZelvaGrey", 4, 4, kTexFormatRGBA32, false, 1,
                           SolidBuiltinPixels(127, 127, 127, 127));
    // At 256 texels wide, x itself is the byte value, repeated in all four channels.
    ClampBuiltinTexture(CreateBuiltinTexture2D("ZelvaGrayscaleRamp", 256, 2, kTexFormatRGBA32, false, 0,
                                               [](uint8_t* p, int x, int, int, int)
                                               { std::memset(p, x, 4); }));
    s_HaloTexture = CreateBuiltinTexture2D("ZelvaHalo", 64, 64, kTexFormatAlpha8, false, 0,
                                           [](uint8_t* p, int x, int y, int width, int height)
                                           {
                                               const int hw = width / 2, hh = height / 2;
                                               // The added 0.5 measures from texel centres, which
                                               // keeps the halo symmetric: x = 0 gives -0.984 and x
                                               // = 63 gives 0.984.
                                               const float dx = (float(x) - float(hw) + 0.5f) / float(hw);
                                               const float dy = (float(y) - float(hh) + 0.5f) / float(hh);
                                               // The squared distance is capped at 1, so the
                                               // corners outside the circle become 0 instead of
                                               // going negative in the cast.
                                               const float d = std::min(dx * dx + dy * dy, 1.0f);
                                               p[0] = uint8_t((1.0f - d) * 255.0f + 0.5f);
                                           });
    ClampBuiltinTexture(s_HaloTexture);
    const bool r16 = BuiltinR16Supported();
    // The curve is sampled at x / 1024, so the last texel stands for 1023 / 1024 and not for 1.
    // The r16 flag must choose both the format and the stored width, or the generator would write
    // the wrong number of bytes.
    s_AttenuationTexture =
        CreateBuiltinTexture2D("ZelvaAttenuation", 1024, 1,
                               r16 ? TextureFormat(kTexFormatR16) : TextureFormat(kTexFormatAlpha8), false, 0,
                               [r16](uint8_t* p, int x, int, int, int)
                               { StoreBuiltinUnit(p, LightAttenuationCurve(float(x) / 1024.0f), r16); });
    ClampBuiltinTexture(s_AttenuationTexture);
    const uint8_t black[4] = {0, 0, 0, 0};
    s_BlackCubeTexture = CreateBuiltinCubemap("ZelvaBlackCube", 1, black);
    Texture2D* default2D = CreateBuiltinTexture2D("ZelvaDefault2D", 16, 16, kTexFormatRGBA32, false, 1,
                                                  SolidBuiltinPixels(128, 128, 128, 128));
    // Index 3 belongs to dimension 2, as GetDefaultTextureIDForDimension adds one to the
    // dimension.
    s_DefaultTextureIDs[3] = default2D != nullptr ? default2D->GetTextureID() : TextureID();
    const uint8_t grey[4] = {128, 128, 128, 128};
    const bool volumes = GetGraphicsCaps().supports3DTextures;
    // Without 3D support entry 4 keeps its empty id and "ZelvaDitherMask3D" is never registered.
    if (volumes)
    {
        Texture3D* default3D = CreateBuiltinTexture3D("ZelvaDefault3D", 1, 1, 1, kTexFormatRGBA32, grey);
        if (default3D != nullptr)
        {
            default3D->UploadTexture(false);
            s_DefaultTextureIDs[4] = default3D->GetTextureID();
        }
    }
    Cubemap* defaultCube = CreateBuiltinCubemap("ZelvaDefaultCube", 1, grey);
    s_DefaultTextureIDs[5] = defaultCube != nullptr ? defaultCube->GetTextureID() : TextureID();

    uint8_t dither[256];
    FillBuiltinDitherMask(dither);
    if (volumes)
    {
        Texture3D* mask3D = CreateBuiltinTexture3D("ZelvaDitherMask3D", 4, 4, 16, kTexFormatAlpha8, dither);
        if (mask3D != nullptr)
        {
            // Replaces the colour space of 1 set by the creator, and does so before the upload.
            mask3D->SetStoredColorSpaceNoDirtyNoApply(0);
            mask3D->GetSettings().m_FilterMode = 0;
            mask3D->GetSettings().m_Aniso = 0;
            mask3D->UploadTexture(false);
            mask3D->ApplySettings();
        }
    }
    // The same 256 bytes as the 3D mask, with the 16 blocks stacked vertically: row y belongs to
    // block y / 4, so row 13 is the second row of block 3.
    Texture2D* mask2D =
        CreateBuiltinTexture2D("ZelvaDitherMask2D", 4, 64, kTexFormatAlpha8, false, 0,
                               [&dither](uint8_t* p, int x, int y, int, int) { p[0] = dither[y * 4 + x]; });
    if (mask2D != nullptr)
    {
        mask2D->GetSettings().m_FilterMode = 0;
        mask2D->ApplySettings();
    }
    Texture2D* specular =
        CreateBuiltinTexture2D("ZelvaNHxRoughness", 256, 64,
                               r16 ? TextureFormat(kTexFormatR16) : TextureFormat(kTexFormatAlpha8), false, 0,
                               [r16](uint8_t* p, int x, int y, int width, int height)
                               { StoreBuiltinUnit(p, BuiltinSpecularLookup(x, y, width, height), r16); });
    ClampBuiltinTexture(specular);
    s_DefaultTextureIDs[0] = specular != nullptr ? specular->GetTextureID() : TextureID();
    // Dimension 5 shares the 2D default texture.
    s_DefaultTextureIDs[6] = s_DefaultTextureIDs[3];
    // Has to stay last, because textures that are not yet registered would leave their slots
    // unfilled.
    FillBuiltinTextureEnvironments();
}

void CleanupBuiltinTextures()
{
    // Entries whose pointer no longer resolves to a texture are skipped. The map is cleared only
    // after the loop, so the iteration stays valid.
    for (auto& entry : BuiltinTextureNames())
        if (Texture* texture = entry.second)
            Object::DestroyObjectLocked(texture);
    BuiltinTextureNames().clear();
    s_WhiteTexture = s_BlackTexture = s_AttenuationTexture = s_HaloTexture = PPtr<Texture2D>();
    s_BlackCubeTexture = PPtr<Cubemap>();
    for (TextureID& id : s_DefaultTextureIDs)
        id = TextureID();
    // Lets a later InitializeBuiltinTextures build everything again.
    s_BuiltinTexturesInitialized = false;
}

Texture2D* GetWhiteTexture()
{
    // Null until InitializeBuiltinTextures has made the texture and again after cleanup; the same
    // goes for the other pointer getters.
    return s_WhiteTexture;
}

Texture2D* GetBlackTexture()
{
    return s_BlackTexture;
}

Texture2D* GetAttenuationTexture()
{
    return s_AttenuationTexture;
}

Texture2D* GetHaloTexture()
{
    return s_HaloTexture;
}

Cubemap* GetBlackCubeTexture()
{
    return s_BlackCubeTexture;
}

TextureID GetBlackTextureID()
{
    Texture2D* texture = GetBlackTexture();
    // Gives an empty id instead of dereferencing null when the texture has not been made.
    return texture != nullptr ? texture->GetTextureID() : TextureID();
}

TextureID GetBlackCubeTextureID()
{
    Cubemap* cube = GetBlackCubeTexture();
    return cube != nullptr ? cube->GetTextureID() : TextureID();
}

TextureID GetCubemapTextureIDOrBlack(Cubemap* cubemap)
{
    return cubemap != nullptr ? cubemap->GetTextureID() : GetBlackTextureID();
}

TextureID GetDefaultTextureIDForDimension(TextureDimension dimension)
{
    // Dimensions 2 to 5 map to entries 3 to 6, so dimension 4 reads entry 5, the default cube. The
    // range check also keeps entry 0, the specular lookup, out of reach.
    const int index = int(dimension) + 1;
    if (index < 3 || index > 6)
        return TextureID();
    return s_DefaultTextureIDs[index];
}

Texture* FindBuiltinTexture(const char* name)
{
    // The name is converted to a std::string for the lookup, so it must not be null. An unknown
    // name gives null.
    auto found = BuiltinTextureNames().find(name);
    return found != BuiltinTextureNames().end() ? static_cast<Texture*>(found->second) : nullptr;
}
