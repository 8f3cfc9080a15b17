// Texture atlas packing: tree packer, atlas sizing and growth, pixel and block copies.

#include "Runtime/Textures/TextureAtlas.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

AtlasPackNode::~AtlasPackNode()
{
    delete left;
    delete right;
}

AtlasPackNode* AtlasPackNode::Insert(float w, float h, float p, bool align)
{
    AtlasPackNode* node = this;
    for (;;)
    {
        if (node->left != nullptr)
        {
            // The right subtree is searched only when the left one has no room.
            if (AtlasPackNode* found = node->left->Insert(w, h, p, align))
                return found;
            node = node->right;
            continue;
        }
        if (node->taken)
            return nullptr;
        const RectT<float>& r = node->rect;
        if (w > r.width - p + 0.5f || h > r.height - p + 0.5f)
            return nullptr;
        const float dw = r.width - w;
        const float dh = r.height - h;
        if ((2.0f * p >= dw && 2.0f * p >= dh) || (align && dw < 4.0f && dh < 4.0f))
        {
            node->taken = true;
            return node;
        }
        node->left = new AtlasPackNode();
        node->right = new AtlasPackNode();
        if (dw > dh)
        {
            int m = int(w + p);
            if (align)
                m = (m + 3) & ~3;
            node->left->rect = RectT<float>(r.x, r.y, w + p, r.height);
            node->right->rect = RectT<float>(r.x + float(m), r.y, r.width - float(m), r.height);
        }
        else
        {
            int m = int(h + p);
            if (align)
                m = (m + 3) & ~3;
            node->left->rect = RectT<float>(r.x, r.y, r.width, h + p);
            node->right->rect = RectT<float>(r.x, r.y + float(m), r.width, r.height - float(m));
        }
        node = node->left;
    }
}

namespace
{
// The format a texture holds its pixels in: its data's, else the stored one (unset counts
// as ARGB32).
TextureFormat AtlasSourceFormat(const Texture2D& texture)
{
    if (const TextureDataBlock* data = texture.GetTextureData())
        return data->GetFormat();
    return texture.GetTextureFormat();
}

int AtlasNextPowerOfTwo(int64_t value, int maximum)
{
    int64_t result = 1;
    while (result < value && result < maximum)
        result *= 2;
    return int(std::min<int64_t>(result, maximum));
}

struct AtlasPackSize
{
    int width;
    int height;
};

// Copies the DXT blocks of one source (all levels both have) into the atlas; a DXT1 source
// in a DXT5 atlas gets opaque alpha blocks. Reads never pass the source's bytes, writes
// never pass the atlas's.
void CopyAtlasBlocks(Texture2D& atlas, const Texture2D& source, const AtlasPackNode& leaf, AtlasPackSize size)
{
    const TextureDataBlock* sourceData = source.GetTextureData();
    const uint8_t* sourceBytes = sourceData != nullptr ? sourceData->GetImageData(0) : nullptr;
    if (sourceBytes == nullptr || !source.GetIsReadable())
    {
        ErrorStringObject(
            Format("Could not read texture data for texture '%s'. Make sure that Read/Write access "
                   "is enabled in the texture importer advanced settings\n",
                   source.GetName())
                .c_str(),
            source.GetInstanceID());
        return;
    }
    TextureDataBlock* atlasData = atlas.GetTextureData();
    uint8_t* atlasBytes = atlasData->GetImageData(0);
    const size_t atlasLimit = size_t(atlasData->GetImageSize());
    const size_t sourceLimit = size_t(sourceData->GetImageSize());
    const TextureFormat atlasFormat = atlasData->GetFormat();
    const TextureFormat sourceFormat = sourceData->GetFormat();
    const int atlasBlockBytes = atlasFormat == kTexFormatDXT1 ? 8 : 16;
    const int sourceBlockBytes = sourceFormat == kTexFormatDXT1 ? 8 : 16;

    int x = int(leaf.rect.x), y = int(leaf.rect.y), lw = int(leaf.rect.width), lh = int(leaf.rect.height);
    int aw = atlas.GetDataWidth(), ah = atlas.GetDataHeight();
    int w = size.width, h = size.height;
    size_t sourceOffset = 0, levelOffset = 0;
    const int levels = std::min(atlas.CountDataMipmaps(), source.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        const int atlasBlocksX = (aw + 3) / 4, atlasBlocksY = (ah + 3) / 4;
        const int blocksX = std::min((w + 3) / 4, atlasBlocksX - x / 4);
        const int blocksY = std::min((h + 3) / 4, atlasBlocksY - y / 4);
        const size_t sourcePitch = size_t((w + 3) / 4) * sourceBlockBytes;
        const size_t atlasPitch = size_t(atlasBlocksX) * atlasBlockBytes;
        const size_t destination =
            levelOffset + (size_t(y / 4) * atlasBlocksX + size_t(x / 4)) * atlasBlockBytes;
        const bool sameFormat = atlasFormat == sourceFormat;
        const bool expand = atlasFormat == kTexFormatDXT5 && sourceFormat == kTexFormatDXT1;
        for (int row = 0; row < blocksY && (sameFormat || expand); ++row)
        {
            const size_t from = sourceOffset + size_t(row) * sourcePitch;
            const size_t to = destination + size_t(row) * atlasPitch;
            const size_t readBytes = size_t(blocksX) * sourceBlockBytes;
            const size_t writeBytes = size_t(blocksX) * atlasBlockBytes;
            if (from + readBytes > sourceLimit || to + writeBytes > atlasLimit)
                break;
            if (sameFormat)
            {
                std::memcpy(atlasBytes + to, sourceBytes + from, readBytes);
                continue;
            }
            static const uint8_t kOpaqueAlphaBlock[8] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
            for (int block = 0; block < blocksX; ++block)
            {
                std::memcpy(atlasBytes + to + size_t(block) * 16, kOpaqueAlphaBlock, 8);
                std::memcpy(atlasBytes + to + size_t(block) * 16 + 8, sourceBytes + from + size_t(block) * 8,
                            8);
            }
        }
        sourceOffset += CalculateImageSize(w, h, sourceFormat);
        levelOffset += CalculateImageSize(aw, ah, atlasFormat);
        x /= 2, y /= 2, lw /= 2, lh /= 2;
        aw = std::max(aw / 2, 4), ah = std::max(ah / 2, 4);
        w = std::max(w / 2, 4), h = std::max(h / 2, 4);
        if (x % 4 != 0 || y % 4 != 0 || lw < 4 || lh < 4)
            break;
    }
}

// Blits every level both have of one source into its leaf, scaling when the packed size
// differs from the source's.
void CopyAtlasPixels(Texture2D& atlas, const Texture2D& source, const AtlasPackNode& leaf, AtlasPackSize size,
                     int padding, Image& scratch)
{
    int x = int(leaf.rect.x), y = int(leaf.rect.y);
    int w = size.width, h = size.height;
    int cw = std::min(w, std::max(1, int(leaf.rect.width) - padding));
    int ch = std::min(h, std::max(1, int(leaf.rect.height) - padding));
    const int levels = std::min(atlas.CountDataMipmaps(), source.CountDataMipmaps());
    for (int level = 0; level < levels; ++level)
    {
        ImageReference atlasLevel;
        if (cw > 0 && ch > 0 && atlas.GetWriteImageReference(&atlasLevel, 0, level))
        {
            ImageReference target = ClipImage(atlasLevel, x, y, cw, ch);
            ImageReference sourceLevel;
            bool haveSource = source.GetImageReferenceInternal(&sourceLevel, 0, level);
            if (!haveSource)
            {
                scratch.ResizeStorage(w, h, kTexFormatRGBA32, false);
                haveSource = source.ExtractImage(&scratch, 0);
                sourceLevel = scratch;
            }
            if (haveSource && target.GetImageData() != nullptr)
            {
                const bool exact = sourceLevel.GetWidth() == cw && sourceLevel.GetHeight() == ch;
                BlitImage(target, sourceLevel, exact ? 0 : 2);
            }
        }
        x /= 2, y /= 2, cw /= 2, ch /= 2;
        w = std::max(w / 2, 1), h = std::max(h / 2, 1);
    }
}
} // namespace

bool PackTextureAtlas(Texture2D* atlas, int maxAtlasSize, int count, Texture2D* const* textures,
                      RectT<float>* rects, int padding, bool forceMipMaps)
{
    if (atlas == nullptr || count < 0 || (count > 0 && (textures == nullptr || rects == nullptr)))
        return false;
    const int maxSize = std::max(maxAtlasSize, 8);
    // A negative padding would let textures overlap their neighbours.
    padding = std::max(padding, 0);

    // Sources 0 wide or high are not packed: they get an empty rectangle.
    std::vector<int> order;
    std::vector<AtlasPackSize> sizes(size_t(count), AtlasPackSize{0, 0});
    int blockMode = 1;
    bool all4444 = true, anyMipMaps = false, anyWithoutMipMaps = false;
    for (int i = 0; i < count; ++i)
    {
        rects[i] = RectT<float>(0, 0, 0, 0);
        Texture2D* texture = textures[i];
        if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
            continue;
        order.push_back(i);
        AtlasPackSize size{texture->GetDataWidth(), texture->GetDataHeight()};
        while (size.width > maxSize && size.width > 4)
            size.width /= 2, blockMode = 0;
        while (size.height > maxSize && size.height > 4)
            size.height /= 2, blockMode = 0;
        sizes[size_t(i)] = size;

        const TextureFormat format = AtlasSourceFormat(*texture);
        if (format != kTexFormatDXT1 && format != kTexFormatDXT5)
            blockMode = 0;
        else if (blockMode == 1 && format == kTexFormatDXT5)
            blockMode = 2;
        if (format != kTexFormatARGB4444 && format != kTexFormatRGBA4444)
            all4444 = false;
        (texture->HasMipMap() ? anyMipMaps : anyWithoutMipMaps) = true;
    }
    if (anyMipMaps && anyWithoutMipMaps)
        blockMode = 0;
    if (order.empty())
        all4444 = false;

    // Largest area first; equal areas keep the given order.
    auto area = [&sizes](int i) { return int64_t(sizes[size_t(i)].width) * sizes[size_t(i)].height; };
    std::stable_sort(order.begin(), order.end(), [&area](int a, int b) { return area(a) > area(b); });

    int64_t totalArea = 0;
    for (int i : order)
        totalArea += area(i);
    const int side = int(std::sqrt(float(totalArea)));
    int width = AtlasNextPowerOfTwo(side, maxSize);
    int height = AtlasNextPowerOfTwo(totalArea / width, maxSize);

    std::unique_ptr<AtlasPackNode> root;
    std::vector<AtlasPackNode*> leaves(size_t(count), nullptr);
    int shrinkCount = 0;
    for (;;)
    {
        root = std::make_unique<AtlasPackNode>();
        root->rect = RectT<float>(0, 0, float(width), float(height));
        bool allFit = true;
        for (int i : order)
        {
            AtlasPackNode* leaf = root->Insert(float(sizes[size_t(i)].width), float(sizes[size_t(i)].height),
                                               float(padding), blockMode != 0);
            leaves[size_t(i)] = leaf;
            if (leaf == nullptr)
            {
                allFit = false;
                break;
            }
        }
        if (allFit)
            break;
        if (width == maxSize && height == maxSize)
        {
            for (int i : order)
            {
                AtlasPackSize& size = sizes[size_t(i)];
                if (size.width > 4 && size.height > 4)
                    size = AtlasPackSize{3 * size.width / 4, 3 * size.height / 4};
            }
            ++shrinkCount;
            blockMode = 0;
            if (shrinkCount >= 100)
                return false;
        }
        else if (width == maxSize)
            height = int(std::min<int64_t>(int64_t(height) * 2, maxSize));
        else if (height == maxSize)
            width = int(std::min<int64_t>(int64_t(width) * 2, maxSize));
        else if (width < height)
            width = int(std::min<int64_t>(int64_t(width) * 2, maxSize));
        else
            height = int(std::min<int64_t>(int64_t(height) * 2, maxSize));
    }

    for (int i : order)
    {
        const float x = leaves[size_t(i)]->rect.x, y = leaves[size_t(i)]->rect.y;
        const float fw = float(width), fh = float(height);
        rects[i] = RectT<float>(x / fw, y / fh, (float(sizes[size_t(i)].width) + x) / fw - x / fw,
                                (float(sizes[size_t(i)].height) + y) / fh - y / fh);
    }

    TextureFormat format = kTexFormatARGB32;
    if (blockMode == 1)
        format = kTexFormatDXT1;
    else if (blockMode == 2)
        format = kTexFormatDXT5;
    else if (all4444 && GetGraphicsCaps().supportsTextureFormat[kTexFormatARGB4444])
        format = kTexFormatARGB4444;
    else if (all4444 && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBA4444])
        format = kTexFormatRGBA4444;
    const bool mipmapped = anyMipMaps || forceMipMaps;
    if (!atlas->InitTexture(width, height, format, mipmapped ? kTexture2DMipmap : 0, 1, -1, 0))
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    atlas->UnshareTextureData();
    TextureDataBlock* atlasData = atlas->GetTextureData();
    if (atlasData == nullptr || atlasData->GetData() == nullptr)
    {
        ErrorString("Unable to init atlas texture");
        return false;
    }
    std::memset(atlasData->GetData(), 0, atlasData->GetDataSize());

    Image scratch;
    for (int i : order)
    {
        if (blockMode == 0)
            CopyAtlasPixels(*atlas, *textures[i], *leaves[size_t(i)], sizes[size_t(i)], padding, scratch);
        else
            CopyAtlasBlocks(*atlas, *textures[i], *leaves[size_t(i)], sizes[size_t(i)]);
    }
    return true;
}

bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures,
                            RectT<float>* outRects, int padding, bool upload, bool makeNoLongerReadable)
{
    if (atlas == nullptr || textureCount < 0 ||
        (textureCount > 0 && (textures == nullptr || outRects == nullptr)))
        return false;
    maxAtlasSize = std::min(maxAtlasSize, GetGraphicsCaps().maxTextureSize);

    std::vector<Texture2D*> distinct;
    std::vector<int> distinctIndex(size_t(textureCount), -1);
    for (int i = 0; i < textureCount; ++i)
    {
        if (textures[i] == nullptr)
        {
            outRects[i] = RectT<float>(0, 0, 0, 0);
            continue;
        }
        auto found = std::find(distinct.begin(), distinct.end(), textures[i]);
        distinctIndex[size_t(i)] = int(found - distinct.begin());
        if (found == distinct.end())
            distinct.push_back(textures[i]);
    }
    if (!distinct.empty())
    {
        std::vector<RectT<float>> rects(distinct.size());
        if (!PackTextureAtlas(atlas, maxAtlasSize, int(distinct.size()), distinct.data(), rects.data(),
                              padding, false))
            return false;
        for (int i = 0; i < textureCount; ++i)
            if (distinctIndex[size_t(i)] >= 0)
                outRects[i] = rects[size_t(distinctIndex[size_t(i)])];
    }
    if (upload)
        ApplyTextureAfterPacking(atlas, makeNoLongerReadable);
    return true;
}

void ApplyTextureAfterPacking(Texture2D* texture, bool makeNoLongerReadable)
{
    if (texture == nullptr)
        return;
    const TextureFormat format = AtlasSourceFormat(*texture);
    if (!IsCompressedTextureFormat(format))
        texture->RebuildMipMap();
    if (makeNoLongerReadable)
    {
        texture->SetIsReadable(false);
        texture->SetIsUnreloadable(true);
    }
    texture->AwakeFromLoad(kDefaultAwakeFromLoad);
}
