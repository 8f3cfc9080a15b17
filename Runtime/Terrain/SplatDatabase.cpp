/*
 * Keeps a terrain's layer weights in alpha textures, one layer per colour channel and so four per
 * texture, and blends the layers' textures by them into a colour base map and a smaller
 * specular/metallic map. Changes to layers or resolutions rebuild both maps at once through
 * RegenerateBasemap, while weight edits and material flags just mark them dirty until
 * RecalculateBasemapIfDirty. The rebuild first prepares the two textures, then fills one sampler
 * per layer, collects the weights, and blends. It can also run on the loading thread; its maps
 * then carry no instance ID, and the getters hold them back until AwakeFromLoad registers and
 * uploads them.
 */
#include "Runtime/Terrain/SplatDatabase.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Math/ColorConversions.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128.
uint8_t UnitToByte(float v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
}

// A float to int conversion that stays defined for infinities, NaN and values out of range.
int ToIntHeld(double v)
{
    // NaN is the one value that differs from itself; it becomes 0.
    if (!(v == v))
        return 0;
    // The limits are compared as doubles, which hold both exactly, so what reaches the cast at the
    // end is within int range.
    if (v >= 2147483647.0)
        return 2147483647;
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal
    // before the minus is applied.
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

// Gives null for an unset reference on either path. On the loading thread the object is looked up
// by its ID through the thread-safe call and its type is checked, instead of going through the
// PPtr conversion.
Texture2D* ResolveTexture(const PPtr<Texture2D>& reference, bool threaded)
{
    if (reference.GetInstanceID() == 0)
        return nullptr;
    if (threaded)
        return dynamic_zelva_object_cast<Texture2D>(
            InstanceIDToObjectPartiallyLoadedThreadSafe(reference.GetInstanceID(), true));
    return reference;
}

// Packs (c * w) >> 8 per channel of an RGBA32 texel.
uint32_t WeightTexel(const uint8_t* texel, uint32_t weight)
{
    // Dividing by 256 rather than 255 loses a little: 255 at weight 255 gives 65025 >> 8 = 254.
    // Callers add these packed words over the layers, so a texel's weights must total about 255; a
    // much larger total would carry from one channel into the next.
    return ((texel[0] * weight) >> 8) | (((texel[1] * weight) >> 8) << 8) |
           (((texel[2] * weight) >> 8) << 16) | (((texel[3] * weight) >> 8) << 24);
}

// Writes byte by byte, so the R, G, B, A order in memory does not depend on the machine's byte
// order.
void StoreTexel(uint8_t* out, uint32_t packed)
{
    out[0] = uint8_t(packed);
    out[1] = uint8_t(packed >> 8);
    out[2] = uint8_t(packed >> 16);
    out[3] = uint8_t(packed >> 24);
}

// Makes the texture R x R RGBA32 with mipmaps unless it already is; creates it when null.
bool PrepareBasemapTexture(Texture2D*& texture, int size, bool threaded)
{
    // A missing texture is created in a way that suits the thread: the loading thread calls the
    // class factory directly with the non-main-thread mode, the main thread goes through
    // Object::Produce.
    if (texture == nullptr)
    {
        if (threaded)
        {
            Object::RTTI* record = Object::ClassIDToRTTI(Texture2D::GetClassIDStatic());
            if (record != nullptr && record->factory != nullptr)
                texture =
                    static_cast<Texture2D*>(record->factory(kMemBaseObject, kCreateObjectFromNonMainThread));
        }
        else
            texture = static_cast<Texture2D*>(
                Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
            return false;
        if (threaded)
            Object::CalculateCachedClassID(texture);
        texture->Reset();
        return texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0);
    }
    // A texture that already fits keeps its storage, so repeated rebuilds just overwrite the
    // pixels. After a resolution change the same object is initialised again, and pointers to it
    // held elsewhere stay valid.
    if (texture->GetDataWidth() == size && texture->GetDataHeight() == size &&
        texture->GetTextureFormat() == kTexFormatRGBA32 && texture->HasMipMap())
        return true;
    return texture->InitTexture(size, size, kTexFormatRGBA32, kTexture2DMipmap, 1, -1, 0);
}

// Allocates an ID just for a texture that has none. The ID matters beyond identity: GetBasemap and
// GetSpecularMetallicBasemap treat an ID of 0 as not yet ready.
void RegisterBasemap(Texture2D& texture)
{
    if (texture.GetInstanceID() == 0)
        Object::AllocateAndAssignInstanceID(&texture);
    texture.SetHideFlags(SplatDatabase::kBasemapHideFlags);
    texture.SetWrapMode(1);
}

// One layer's 16.16 fixed-point walk over its chosen mip.
struct LayerSampler
{
    // The chosen mip, row by row with mw pixels in each row.
    std::vector<ColorRGBA32> pixels;
    // Four floats per pixel; stays empty unless the blend runs in linear space.
    std::vector<float> linear;
    // Both must stay at least 1, because the blend takes a remainder by them.
    int mw = 1, mh = 1;
    // Size * 65536 - 1: for a 16 pixel mip 1048575, so ANDing a position with it wraps from pixel
    // 16 back to 0.
    int maskX = 0, maskZ = 0;
    // Mip pixels walked per base map texel, times 65536.
    int stepX = 0, stepZ = 0;
    // The tile offset along x, kept because x restarts from it on each row.
    int startX = 0;
    // The current position: x restarts on each row, z runs on from row to row.
    int x = 0, z = 0;
    // Index in the pixels of the current row's first pixel.
    int rowOffset = 0;
};
} // namespace

// Looks among the live objects first, then among those the persistent manager has loaded on a
// thread. A live object that is not a Texture2D gives null without a second lookup.
// RegenerateBasemap uses this to test whether its inputs have been read.
Texture2D* ReadTextureThreadSafe(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* alive = Object::IDToPointerThreadSafe(instanceID))
        return dynamic_zelva_object_cast<Texture2D>(alive);
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr
               ? dynamic_zelva_object_cast<Texture2D>(manager->FindLoadedThreadedObject(instanceID))
               : nullptr;
}

// Writes raw four-byte texels into the first image, so the texture must be ARGB32 or RGBA32. If
// the image cannot be reached, an error is logged and the texture stays as it was.
void FillAlphaTexture(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference image;
    if (!texture.GetWriteImageReference(&image, 0, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    const uint8_t r = UnitToByte(color.r), g = UnitToByte(color.g), b = UnitToByte(color.b),
                  a = UnitToByte(color.a);
    // ARGB order unless the format is RGBA32: the colour (1, 0, 0, 0) is stored as 0, 255, 0, 0
    // here and as 255, 0, 0, 0 in the other order.
    uint8_t texel[4] = {a, r, g, b};
    if (texture.GetTextureFormat() == kTexFormatRGBA32)
    {
        texel[0] = r;
        texel[1] = g;
        texel[2] = b;
        texel[3] = a;
    }
    for (int row = 0; row < image.GetHeight(); ++row)
    {
        // The row pointer is fetched anew for each row, so the loop does not assume that rows lie
        // directly behind one another.
        uint8_t* p = image.GetRowPtr(row);
        for (int column = 0; column < image.GetWidth(); ++column, p += 4)
            std::memcpy(p, texel, 4);
    }
    texture.UpdateImageData();
}

SplatDatabase::SplatDatabase(TerrainData& owner) : m_Owner(owner) {}

// Does not destroy the base maps; that takes a call to DestroyBasemaps.
SplatDatabase::~SplatDatabase() = default;

int32_t SplatDatabase::OwnerID() const
{
    return m_Owner.GetInstanceID();
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_AlphaTextures.size()))
        return nullptr;
    return m_AlphaTextures[index];
}

// The texture is sized before it is filled, since the fill covers whatever image it finds. Returns
// null if the object cannot be created; the callers store that as an empty entry.
Texture2D* SplatDatabase::CreateAlphaTexture(const ColorRGBAf& fill)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    texture->ResizeWithFormat(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(1);
    FillAlphaTexture(*texture, fill);
    texture->SetName(Format("SplatAlpha %u", static_cast<unsigned>(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::RecreateMissingAlphaTextures()
{
    // Rounds up to whole textures: 4 layers need (4 + 3) / 4 = 1, 5 layers need 2.
    const size_t needed = (m_Splats.size() + 3) / 4;
    // A stored list shorter than the layers need grows with fresh entries.
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize(needed);
    for (size_t i = 0; i < needed; ++i)
    {
        if (static_cast<Texture2D*>(m_AlphaTextures[i]) != nullptr)
            continue;
        // The first texture starts with red at 1 and the others at 0, which gives layer 0 the full
        // weight everywhere and the other layers none.
        Texture2D* texture = CreateAlphaTexture(i == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f)
                                                       : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        m_AlphaTextures[i] = PPtr<Texture2D>(texture);
        m_BasemapDirty = true;
    }
}

// The alpha textures come first because a full rebuild reads them. A base map that exists with ID
// 0 can be taken over from the loading thread; a missing or already registered one leads to a full
// rebuild.
void SplatDatabase::AwakeFromLoad()
{
    RecreateMissingAlphaTextures();
    if (m_Basemap == nullptr || m_Basemap->GetInstanceID() != 0)
    {
        RegenerateBasemap(kRegenerateFull);
        return;
    }
    // Built on the loading thread: registered and uploaded here.
    Texture2D* maps[2] = {m_Basemap, m_SpecularMetallicBasemap};
    for (Texture2D* map : maps)
    {
        if (map == nullptr)
            continue;
        // The ID is assigned before the awake call; from here on the getters return the map.
        RegisterBasemap(*map);
        map->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
}

void SplatDatabase::AwakeFromLoadThreaded()
{
    RegenerateBasemap(kRegenerateLoadingThread);
}

// The members are cleared before anything is destroyed, so the getters cannot return a map that is
// going away. The next rebuild creates new ones.
void SplatDatabase::DestroyBasemaps()
{
    Texture2D* maps[2] = {m_Basemap, m_SpecularMetallicBasemap};
    m_Basemap = m_SpecularMetallicBasemap = nullptr;
    for (Texture2D* map : maps)
    {
        if (map == nullptr)
            continue;
        // One built on the loading thread and never registered takes an ID to be destroyed.
        if (map->GetInstanceID() == 0)
            Object::AllocateAndAssignInstanceID(map);
        Object::DestroySingleObject(map);
    }
}

// Matches the number of alpha textures to the layers, then rebuilds. Textures that remain keep
// their weights: going from 4 to 5 layers adds one zeroed texture, and going back destroys it
// together with whatever was painted there.
void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& prototypes)
{
    const size_t needed = (prototypes.size() + 3) / 4;
    while (m_AlphaTextures.size() < needed)
    {
        const ColorRGBAf fill =
            m_AlphaTextures.empty() ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
        m_AlphaTextures.push_back(PPtr<Texture2D>(CreateAlphaTexture(fill)));
    }
    while (m_AlphaTextures.size() > needed)
    {
        if (Texture2D* surplus = m_AlphaTextures.back())
            Object::DestroySingleObject(surplus);
        m_AlphaTextures.pop_back();
    }
    // Assigned before the rebuild, which reads its textures and tile sizes from this list.
    m_Splats = prototypes;
    RegenerateBasemap(kRegenerateFull);
}

// Fills the output texel by texel with all layers of a texel side by side, so it must hold width *
// height * layers floats. With 5 layers, layer 4 of texel 2 is at 2 * 5 + 4 = 14.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* output) const
{
    if (width <= 0 || height <= 0 || output == nullptr)
        return;
    const int layers = GetAlphamapLayers();
    // Zeroed up front, so layers whose texture is missing or cannot be read come back as 0.
    std::fill(output, output + size_t(width) * height * layers, 0.0f);
    std::vector<ColorRGBAf> block(size_t(width) * height);
    for (int i = 0; i < static_cast<int>(m_AlphaTextures.size()) && 4 * i < layers; ++i)
    {
        Texture2D* texture = m_AlphaTextures[i];
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", i).c_str(), OwnerID());
            continue;
        }
        if (!texture->GetPixels(x, y, width, height, 0, block.data(), 0))
            continue;
        // The last texture may be partly used: with 6 layers the second one supplies 2 channels.
        const int channels = std::min(4, layers - 4 * i);
        for (size_t p = 0; p < block.size(); ++p)
        {
            const float values[4] = {block[p].r, block[p].g, block[p].b, block[p].a};
            for (int k = 0; k < channels; ++k)
                output[p * layers + 4 * i + k] = values[k];
        }
    }
}

// Takes the same layout that GetAlphamaps returns. The weights are stored as given; nothing here
// makes a texel's layers add up to 1.
void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* input)
{
    if (width > 0 && height > 0 && input != nullptr)
    {
        const int layers = GetAlphamapLayers();
        std::vector<ColorRGBAf> block(size_t(width) * height);
        for (int i = 0; i < static_cast<int>(m_AlphaTextures.size()) && 4 * i < layers; ++i)
        {
            Texture2D* texture = m_AlphaTextures[i];
            if (texture == nullptr)
            {
                ErrorStringObject(Format("splatdatabase alphamap %d is null", i).c_str(), OwnerID());
                continue;
            }
            const int channels = std::min(4, layers - 4 * i);
            for (size_t p = 0; p < block.size(); ++p)
            {
                // Channels past the last layer are written as 0, not left at their old value.
                float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int k = 0; k < channels; ++k)
                    values[k] = input[p * layers + 4 * i + k];
                block[p] = ColorRGBAf(values[0], values[1], values[2], values[3]);
            }
            texture->SetPixels(x, y, width, height, static_cast<int>(block.size()), block.data(), 0, 0);
            texture->UpdateImageData();
        }
    }
    // Just marks the base map, so a series of edits costs one rebuild when
    // RecalculateBasemapIfDirty is called.
    m_BasemapDirty = true;
}

// Discards the painted weights, even when the value does not change: layer 0 gets full weight
// everywhere. A caller that wants to keep them has to read them with GetAlphamaps beforehand and
// write them back resampled.
void SplatDatabase::SetAlphamapResolution(int value)
{
    value = ClampResolution(value);
    m_AlphamapResolution = value;
    for (size_t i = 0; i < m_AlphaTextures.size(); ++i)
    {
        Texture2D* texture = m_AlphaTextures[i];
        if (texture == nullptr)
            continue;
        texture->ResizeWithFormat(value, value, kTexFormatARGB32, true);
        FillAlphaTexture(*texture,
                         i == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    }
    RegenerateBasemap(kRegenerateFull);
}

void SplatDatabase::SetBaseMapResolution(int value)
{
    m_BaseMapResolution = ClampResolution(value);
    RegenerateBasemap(kRegenerateFull);
}

// The rebuild clears the flag when it completes. If it gives up early the flag stays set, and the
// next call tries again.
void SplatDatabase::RecalculateBasemapIfDirty()
{
    if (m_BasemapDirty)
        RegenerateBasemap(kRegenerateFull);
}

// Rebuilds when the active colour space differs from the one of the last build, because the blend
// depends on it. The dirty flag is not looked at here, so pending weight edits show up after
// RecalculateBasemapIfDirty.
Texture2D* SplatDatabase::GetBasemap()
{
    if (m_ColorSpace != GetActiveColorSpace())
        RegenerateBasemap(kRegenerateFull);
    return m_Basemap != nullptr && m_Basemap->GetInstanceID() != 0 ? m_Basemap : nullptr;
}

// Does no rebuild of its own; the colour space check in GetBasemap refreshes both maps.
Texture2D* SplatDatabase::GetSpecularMetallicBasemap() const
{
    return m_SpecularMetallicBasemap != nullptr && m_SpecularMetallicBasemap->GetInstanceID() != 0
               ? m_SpecularMetallicBasemap
               : nullptr;
}

// The comparison has to come before the assignment. The flag selects which values
// BlendSpecularMetallic uses, so a change makes the built map stale.
void SplatDatabase::SetMaterialRequiresMetallic(bool flag)
{
    if (m_MaterialRequiresMetallic != flag)
        m_BasemapDirty = true;
    m_MaterialRequiresMetallic = flag;
}

// Affects the base map's alpha: with the flag set, layers whose format has no alpha channel take
// their smoothness value there.
void SplatDatabase::SetMaterialRequiresSmoothness(bool flag)
{
    if (m_MaterialRequiresSmoothness != flag)
        m_BasemapDirty = true;
    m_MaterialRequiresSmoothness = flag;
}

// Collects the weights as bytes, with a texel's layers side by side. May change
// m_AlphamapResolution on the way, so callers must read that member after this call.
void SplatDatabase::GetAlphamapWeights(std::vector<uint8_t>& weights, bool threaded)
{
    const int layers = GetAlphamapLayers();
    for (int i = 0; i < static_cast<int>(m_AlphaTextures.size()); ++i)
    {
        Texture2D* texture = ResolveTexture(m_AlphaTextures[i], threaded);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is null", i).c_str(), OwnerID());
            continue;
        }
        if (texture->GetDataWidth() == m_AlphamapResolution)
            continue;
        // The first texture decides the size: with a setting of 512 and a first texture 256 wide,
        // the setting becomes 256, and the textures after it are compared with 256.
        if (i == 0)
        {
            WarningStringObject(
                Format("splatdatabase alphamap %d texture size doesn't match alphamap resolution "
                       "setting: please resave the terrain asset.",
                       0)
                    .c_str(),
                OwnerID());
            m_AlphamapResolution = ClampResolution(texture->GetDataWidth());
        }
        else
            ErrorStringObject(
                Format("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", i)
                    .c_str(),
                OwnerID());
    }
    const int A = m_AlphamapResolution;
    const size_t texels = size_t(A) * A;
    // Starts at 0, so a layer whose alpha texture is skipped below has no influence on the blend.
    weights.assign(texels * layers, 0);
    std::vector<ColorRGBA32> pixels(texels);
    for (int i = 0; 4 * i < layers; ++i)
    {
        Texture2D* texture = i < static_cast<int>(m_AlphaTextures.size())
                                 ? ResolveTexture(m_AlphaTextures[i], threaded)
                                 : nullptr;
        // Only a square texture of the agreed size is read, because the pixel buffer and the index
        // arithmetic assume A * A texels.
        if (texture == nullptr || texture->GetDataWidth() != A || texture->GetDataHeight() != A ||
            !texture->GetPixels32(0, pixels.data(), static_cast<int>(pixels.size())))
        {
            ErrorStringObject(Format("splatdatabase alphamap %d is invalid", i).c_str(), OwnerID());
            continue;
        }
        const int channels = std::min(4, layers - 4 * i);
        for (size_t p = 0; p < texels; ++p)
        {
            const uint8_t values[4] = {pixels[p].r, pixels[p].g, pixels[p].b, pixels[p].a};
            for (int k = 0; k < channels; ++k)
                weights[p * layers + 4 * i + k] = values[k];
        }
    }
}

namespace
{
// A layer's sampler over the base map: its texture's pixels at the mip that matches the base
// map's texels per tile (white when the texture is missing), and its fixed-point steps.
void FillLayerSampler(LayerSampler& s, const SplatPrototype& p, Texture2D* texture, int l,
                      const Vector3f& size, int R, bool requiresSmoothness, int32_t ownerID, bool& anySRGB)
{
    // Tiles across the terrain: size 1000 with tile size 10 gives 100. A tile size of 0 yields
    // infinity or NaN, which ToIntHeld turns into defined integers further down.
    const double tilesX = size.x / p.tileSize.x;
    const double tilesZ = size.z / p.tileSize.y;
    if (texture == nullptr)
    {
        ErrorStringObject(Format("TerrainData is missing splat texture %d.", l).c_str(), ownerID);
        s.pixels.assign(1, ColorRGBA32(255, 255, 255, 255));
        s.mw = s.mh = 1;
    }
    else
    {
        if (texture->GetStoredColorSpace() != 0)
            anySRGB = true;
        // Base map texels per tile, at least 1 to keep the division below valid: R = 1024 over 100
        // tiles gives 10.
        const int cX = std::max(1, ToIntHeld(R / tilesX));
        const int cZ = std::max(1, ToIntHeld(R / tilesZ));
        const int w = texture->GetDataWidth(), h = texture->GetDataHeight();
        const int64_t ratio = (int64_t(w) * h) / (int64_t(cX) * cZ);
        // Half the base-2 logarithm of the area ratio is the number of halvings per side. A 512 x
        // 512 texture over 10 x 10 texels gives 262144 / 100 = 2621, then about 5.68, so mip 5
        // with 16 x 16 pixels.
        int mip = ratio > 0 ? ToIntHeld(std::log(double(ratio)) / 0.6931472 * 0.5) : 0;
        // Held within the existing mips: a texture without a chain stays at mip 0.
        mip = std::min(std::max(mip, 0), std::max(texture->CountMipmaps(), 1) - 1);
        const int minimum = GetTextureFormatMinimumSize(texture->GetTextureFormat());
        s.mw = std::max(w >> mip, minimum);
        s.mh = std::max(h >> mip, minimum);
        s.pixels.assign(size_t(s.mw) * s.mh, ColorRGBA32());
        if (!texture->GetPixels32(mip, s.pixels.data(), static_cast<int>(s.pixels.size())))
        {
            // Whatever a failed read left behind is replaced by default pixels, and the build goes
            // on with them.
            std::fill(s.pixels.begin(), s.pixels.end(), ColorRGBA32());
            ErrorStringObject("Failed to get pixels of splat texture", ownerID);
        }
        // Without an alpha channel there is no smoothness in the texture, so the layer's value
        // fills it: 0.5 becomes 127.
        if (requiresSmoothness && !HasAlphaTextureFormat(texture->GetTextureFormat()))
        {
            const uint8_t alpha = static_cast<uint8_t>(ToIntHeld(p.smoothness * 255.0f));
            for (ColorRGBA32& c : s.pixels)
                c.a = alpha;
        }
    }
    // The sampler wraps by masking, which needs power-of-two sizes; the mask is kept inside
    // the image for other sizes too (the modulo below), so no read leaves the pixels.
    s.maskX = int(int64_t(s.mw) * 65536 - 1 > 0x7fffffff ? 0x7fffffff : int64_t(s.mw) * 65536 - 1);
    // Computed in 64 bits and held at the largest int: 32768 pixels give exactly 0x7fffffff,
    // anything larger would overflow.
    s.maskZ = int(int64_t(s.mh) * 65536 - 1 > 0x7fffffff ? 0x7fffffff : int64_t(s.mh) * 65536 - 1);
    // For 16 pixels, 100 tiles and R = 1024 the step is 1.5625 pixels, stored as 102400.
    s.stepX = ToIntHeld(s.mw * tilesX / R * 65536.0);
    s.stepZ = ToIntHeld(s.mh * tilesZ / R * 65536.0);
    // An offset of 5 on a terrain of 1000 with 100 tiles is half a tile, 8 of 16 pixels, stored as
    // 524288.
    s.startX = ToIntHeld(p.tileOffset.x / size.x * tilesX * s.mw * 65536.0);
    // Half a step moves the sample to the middle of the base map texel. The mask also wraps
    // negative offsets: -8 pixels of 16 becomes 8. The half step for x is added in BlendBasemap
    // instead.
    s.z = (s.stepZ / 2 + ToIntHeld(p.tileOffset.y / size.z * tilesZ * s.mh * 65536.0)) & s.maskZ;
}

// The sampler's pixels as floats, for blending in linear space.
void FillLinearPixels(LayerSampler& s)
{
    // Scales to 0..1 without squaring; BlendBasemap squares the values as it adds them.
    s.linear.resize(s.pixels.size() * 4);
    for (size_t i = 0; i < s.pixels.size(); ++i)
    {
        s.linear[i * 4 + 0] = s.pixels[i].r / 255.0f;
        s.linear[i * 4 + 1] = s.pixels[i].g / 255.0f;
        s.linear[i * 4 + 2] = s.pixels[i].b / 255.0f;
        s.linear[i * 4 + 3] = s.pixels[i].a / 255.0f;
    }
}

// The base map's R x R texels: each the layers' texels blended by the alpha map's weights at
// its place (A x A), squared and rooted in linear space.
void BlendBasemap(uint8_t* out, std::vector<LayerSampler>& samplers, const std::vector<uint8_t>& weights,
                  int R, int A, bool linear)
{
    const int layers = int(samplers.size());
    // Alpha texels per base map texel in 16.16: A = 512 and R = 1024 give 32768, so two
    // neighbouring texels share one weight. The weights are picked, not interpolated.
    const uint32_t alphaStep = (uint32_t(A) << 16) / uint32_t(R);
    uint32_t Y = 0;
    for (int y = 0; y < R; ++y, Y += alphaStep)
    {
        for (LayerSampler& s : samplers)
        {
            // Each row starts again at the offset plus half a step, so rounding in the steps does
            // not build up from row to row along x.
            s.x = (s.stepX / 2 + s.startX) & s.maskX;
            s.rowOffset = ((s.z >> 16) % s.mh) * s.mw;
        }
        const size_t ay = std::min<size_t>(Y >> 16, size_t(A) - 1);
        uint32_t X = 0;
        for (int x = 0; x < R; ++x, X += alphaStep, out += 4)
        {
            const size_t ax = std::min<size_t>(X >> 16, size_t(A) - 1);
            // First weight of this texel; the layers' weights follow one another from here.
            const uint8_t* w = weights.data() + (ay * A + ax) * layers;
            if (linear)
            {
                float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int l = 0; l < layers; ++l)
                {
                    const LayerSampler& s = samplers[l];
                    const float* c = &s.linear[size_t(s.rowOffset + (s.x >> 16) % s.mw) * 4];
                    const float weight = w[l] / 255.0f;
                    // Squaring approximates the step to linear light. White at weight 128 over
                    // black gives sqrt(0.502) * 255 = 180, where the integer path below gives 127.
                    // Alpha goes through the same formula.
                    for (int k = 0; k < 4; ++k)
                        sum[k] += c[k] * c[k] * weight;
                }
                for (int k = 0; k < 4; ++k)
                    out[k] = static_cast<uint8_t>(ToIntHeld(std::sqrt(sum[k]) * 255.0f));
            }
            else
            {
                // The four channels are summed in one word, which relies on the weights of a texel
                // totalling about 255, as WeightTexel needs.
                uint32_t packed = 0;
                for (int l = 0; l < layers; ++l)
                {
                    const LayerSampler& s = samplers[l];
                    const ColorRGBA32& c = s.pixels[size_t(s.rowOffset + (s.x >> 16) % s.mw)];
                    const uint8_t texel[4] = {c.r, c.g, c.b, c.a};
                    packed += WeightTexel(texel, w[l]);
                }
                StoreTexel(out, packed);
            }
            for (LayerSampler& s : samplers)
                s.x = (s.x + s.stepX) & s.maskX;
        }
        // The walk along z is kept in the samplers themselves, so they are used up by one blend
        // and are filled afresh for each rebuild.
        for (LayerSampler& s : samplers)
            s.z = (s.z + s.stepZ) & s.maskZ;
    }
}

// The specular/metallic base map's M x M texels: the layers' colours (the metallic value in
// every channel when the material asks for metallic) blended by the alpha map's weights.
void BlendSpecularMetallic(uint8_t* spec, const SplatPrototype* splats, int layers, bool requiresMetallic,
                           const std::vector<uint8_t>& weights, int M, int A)
{
    std::vector<uint32_t> colours(layers);
    for (int l = 0; l < layers; ++l)
    {
        const Vector4f& v = splats[l].specularMetallic;
        // With metallic requested, w goes to all three colour channels; otherwise x, y and z do.
        const float c[4] = {requiresMetallic ? v.w : v.x, requiresMetallic ? v.w : v.y,
                            requiresMetallic ? v.w : v.z, requiresMetallic ? 1.0f : v.w};
        uint8_t bytes[4];
        for (int k = 0; k < 3; ++k)
            bytes[k] = static_cast<uint8_t>(ToIntHeld(std::min(std::max(c[k], 0.0f), 1.0f) * 255.0f + 0.5f));
        // The colour's alpha is 255 in both modes, so the blended alpha reflects just the sum of
        // the weights.
        bytes[3] = 255;
        colours[l] = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24);
    }
    // The same walk over the weights as in BlendBasemap: A = 512 and M = 256 give a step of 2, so
    // every second alpha texel is taken.
    const uint32_t alphaStep = (uint32_t(A) << 16) / uint32_t(M);
    uint32_t Y = 0;
    for (int y = 0; y < M; ++y, Y += alphaStep)
    {
        const size_t ay = std::min<size_t>(Y >> 16, size_t(A) - 1);
        uint32_t X = 0;
        for (int x = 0; x < M; ++x, X += alphaStep, spec += 4)
        {
            const size_t ax = std::min<size_t>(X >> 16, size_t(A) - 1);
            const uint8_t* w = weights.data() + (ay * A + ax) * layers;
            uint32_t packed = 0;
            for (int l = 0; l < layers; ++l)
            {
                const uint8_t texel[4] = {uint8_t(colours[l]), uint8_t(colours[l] >> 8),
                                          uint8_t(colours[l] >> 16), uint8_t(colours[l] >> 24)};
                packed += WeightTexel(texel, w[l]);
            }
            StoreTexel(spec, packed);
        }
    }
}
} // namespace

// Builds both maps from the current layers and weights. Leaving early changes neither the dirty
// flag nor the remembered colour space, so a later call tries again.
void SplatDatabase::RegenerateBasemap(RegenerateMode mode)
{
    const bool threaded = mode == kRegenerateLoadingThread;
    if (threaded)
    {
        // Only from textures the file has read already: one made ahead and read later would
        // give empty layers and weights (and a wrong alpha-map size); the main-thread awake
        // then builds the base map instead.
        for (const SplatPrototype& prototype : m_Splats)
            if (ReadTextureThreadSafe(prototype.texture.GetInstanceID()) == nullptr)
                return;
        // An unset reference also counts as unread: a layer without a texture or an empty alpha
        // entry leaves the build to AwakeFromLoad, which recreates missing alpha textures first.
        for (const PPtr<Texture2D>& alpha : m_AlphaTextures)
            if (ReadTextureThreadSafe(alpha.GetInstanceID()) == nullptr)
                return;
    }

    const int R = m_BaseMapResolution;
    // A quarter of the base map, but no finer than the weights: R = 1024 with an alpha resolution
    // of 512 gives 256. The lower bound keeps the size valid for tiny base maps.
    const int M = std::max(1, std::min(R / 4, m_AlphamapResolution));
    if (!PrepareBasemapTexture(m_Basemap, R, threaded) ||
        !PrepareBasemapTexture(m_SpecularMetallicBasemap, M, threaded))
    {
        ErrorStringObject("Unable to create base map", OwnerID());
        return;
    }

    const int layers = GetAlphamapLayers();
    const Vector3f size = m_Owner.GetHeightmap().GetSize();
    std::vector<LayerSampler> samplers(layers);
    bool anySRGB = false;
    for (int l = 0; l < layers; ++l)
        FillLayerSampler(samplers[l], m_Splats[l], ResolveTexture(m_Splats[l].texture, threaded), l, size, R,
                         m_MaterialRequiresSmoothness, OwnerID(), anySRGB);

    const int active = GetActiveColorSpace();
    // Both conditions count: without an sRGB layer the bytes are blended as they are, whatever the
    // active colour space.
    const bool linear = anySRGB && active == 1;
    m_Basemap->SetStoredColorSpaceNoDirtyNoApply(anySRGB ? 1 : 0);
    if (linear)
        for (LayerSampler& s : samplers)
            FillLinearPixels(s);

    std::vector<uint8_t> weights;
    GetAlphamapWeights(weights, threaded);
    // Read after GetAlphamapWeights, which may have corrected it; an earlier copy could index past
    // the end of the weights.
    const int A = m_AlphamapResolution;

    // Has to come before the write pointer is taken, so that the writes go to data this texture
    // does not share.
    m_Basemap->UnshareTextureData();
    uint8_t* out = m_Basemap->GetWritableImageData(0);
    if (out != nullptr && layers > 0)
        BlendBasemap(out, samplers, weights, R, A, linear);
    else if (out != nullptr)
        std::memset(out, 0xFF, size_t(R) * R * 4);

    // The specular/metallic colours, blended with the same weights over M x M.
    m_SpecularMetallicBasemap->UnshareTextureData();
    uint8_t* spec = m_SpecularMetallicBasemap->GetWritableImageData(0);
    // With no layers this map is filled with zeros, whereas the base map above turns white.
    if (spec != nullptr)
        BlendSpecularMetallic(spec, m_Splats.data(), layers, m_MaterialRequiresMetallic, weights, M, A);

    // The smaller mips are derived from the level just written, so this follows the blending and
    // precedes the upload.
    m_Basemap->RebuildMipMap();
    m_SpecularMetallicBasemap->RebuildMipMap();
    // The loading thread stops at the finished pixels; registering and uploading are left to
    // AwakeFromLoad.
    if (!threaded)
    {
        // The base map's ID stands for the pair, since both maps are registered together.
        if (m_Basemap->GetInstanceID() == 0)
        {
            RegisterBasemap(*m_Basemap);
            RegisterBasemap(*m_SpecularMetallicBasemap);
        }
        else
        {
            m_Basemap->SetHideFlags(kBasemapHideFlags);
            m_Basemap->SetWrapMode(1);
            m_SpecularMetallicBasemap->SetHideFlags(kBasemapHideFlags);
            m_SpecularMetallicBasemap->SetWrapMode(1);
        }
        m_Basemap->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_SpecularMetallicBasemap->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // Remembered so that GetBasemap notices a later switch of the colour space.
    m_ColorSpace = active;
    m_BasemapDirty = false;
}
