/*
 * Creates, fills, binds and deletes Direct3D 9 textures for the engine's texture ids. Each id
 * maps, through the shared TextureIdMap, to a pooled record that holds the native texture, who
 * owns it and its sampler settings. An upload picks a native format, finds or creates the texture,
 * then locks it level by level and lets UploadLevelD3D9 convert the pixels. SetTextureParams only
 * stores settings in the record; SetTextures sends them along with the texture when a sampler's
 * binding changes. The device's samplerTextures array remembers which id each sampler has, so code
 * that alters or removes a texture must clear its entries there.
 */
#include "Runtime/GfxDevice/D3D/D3D9Textures.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureImage.h"
#include "Runtime/GfxDevice/TextureUploadDecision.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstring>
#include <vector>

using namespace d3d;

// ---- The record pool ----

TextureRecordPoolD3D9::Block::Block()
{
    // The free list is kept as indices: each slot names the one after it. The last slot names an
    // index past the end, which is harmless because freeCount reaches 0 before it would be used.
    for (int i = 0; i < kBlockRecords; ++i)
        nextFree[i] = static_cast<std::uint8_t>(i + 1);
}

TextureRecordPoolD3D9::~TextureRecordPoolD3D9()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // The link has to be read before the block that holds it is deleted.
        Block* next = block->next;
        delete block;
        block = next;
    }
}

// Tries the block that served the previous call, then the first block with a free slot, and
// appends a new block when all are full. Blocks are never moved, so a record's address stays valid
// while the id map stores it.
TextureRecordD3D9* TextureRecordPoolD3D9::Allocate()
{
    Block* block = m_LastAllocated;
    if (block == nullptr || block->freeCount == 0)
    {
        block = nullptr;
        Block* last = nullptr;
        for (Block* b = m_First; b != nullptr; b = b->next)
        {
            // When the search finds nothing, this ends as the tail of the list, where the new
            // block is attached; it stays null for an empty list, and then m_First takes the
            // block.
            last = b;
            if (b->freeCount != 0)
            {
                block = b;
                break;
            }
        }
        if (block == nullptr)
        {
            block = new Block();
            (last != nullptr ? last->next : m_First) = block;
        }
    }
    m_LastAllocated = block;
    // Pops the head of the block's free list. The slot may have served another texture before, so
    // the record is reset to its defaults below.
    const std::uint8_t index = block->firstFree;
    block->firstFree = block->nextFree[index];
    --block->freeCount;
    TextureRecordD3D9* record = &block->records[index];
    *record = TextureRecordD3D9();
    return record;
}

// The owning block is found by address range, starting with the block of the previous call, since
// neighbouring records are often freed together. A pointer that lies in no block is ignored.
// Nothing marks a slot as free, so a record must be handed in just once.
void TextureRecordPoolD3D9::Free(TextureRecordD3D9* record)
{
    if (record == nullptr)
        return;
    const auto contains = [record](const Block* block)
    { return block != nullptr && record >= block->records && record < block->records + kBlockRecords; };
    Block* block = contains(m_LastFreed) ? m_LastFreed : nullptr;
    for (Block* b = m_First; block == nullptr && b != nullptr; b = b->next)
        if (contains(b))
            block = b;
    if (block == nullptr)
        return;
    // The freed slot becomes the head of the list, so it is the first one its block gives out
    // again.
    const std::uint8_t index = static_cast<std::uint8_t>(record - block->records);
    block->nextFree[index] = block->firstFree;
    block->firstFree = index;
    ++block->freeCount;
    m_LastFreed = block;
}

int TextureRecordPoolD3D9::GetBlockCount() const
{
    int count = 0;
    for (const Block* b = m_First; b != nullptr; b = b->next)
        ++count;
    return count;
}

TextureRecordPoolD3D9& TextureRecordPoolD3D9::Get()
{
    static TextureRecordPoolD3D9 pool;
    return pool;
}

// The map stores the record's address as an integer, which is why it is cast back here; callers
// take null to mean an id without a record.
TextureRecordD3D9* GetTextureRecordD3D9(TextureID texture)
{
    const TextureIdMap* map = TextureIdMap::Get();
    return map != nullptr ? reinterpret_cast<TextureRecordD3D9*>(map->QueryNativeTexture(texture)) : nullptr;
}

namespace
{
// Without an id map nothing is allocated, as no lookup could find the record again. The native
// pointer may be null, and `owned` decides whether DeleteTexture releases it.
TextureRecordD3D9* RegisterRecord(TextureID texture, IDirect3DBaseTexture9* native, bool owned)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return nullptr;
    TextureRecordD3D9* record = TextureRecordPoolD3D9::Get().Allocate();
    record->texture = native;
    record->owned = owned;
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}

// usageMode is a reference because the 2D upload reads it again after the decision, both to force
// the fall-back format and to steer the pixel conversion.
TextureUploadDecision DecideD3D9Upload(int format, int& usageMode, int colorSpace)
{
    TextureUploadCaps caps;
    caps.hasS3TC = GetGraphicsCaps().hasDXTCompression;
    caps.fixedFunctionTextureUnits = GetGraphicsCaps().maxTexUnits;
    return DecideUploadFormat(format, usageMode, colorSpace, caps);
}

// The native format of the alpha-luminance format 9 when the adapter lacks 16-bit
// luminance textures.
D3DFORMAT NativeFormatFor(const D3D9TextureFormatEntry& entry, int format)
{
    if (format != kTexFormatR16)
        return entry.nativeFormat;
    const D3D9CapsSection& section = GetD3D9Caps();
    if (section.l16)
        return D3DFMT_L16;
    // The choice must agree with the 16-bit branch of UploadLevelD3D9, which writes 2 bytes per
    // pixel for L16, 1 for L8 and 4 for anything else.
    return section.l8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8;
}

// Formats accepted here are copied row by row without conversion. The range test relies on the
// enum values between RHalf and RGBAFloat being contiguous.
bool IsFloatOrHalfFormat(int format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) ||
           format == kTexFormatRGBFloat;
}

// One level (or 3D slice) of `width` x `height` from `data` into locked memory of `pitch`.
void UploadLevelD3D9(const std::uint8_t* data, size_t dataLeft, int width, int height, int format,
                     const D3D9TextureFormatEntry& entry, D3DFORMAT native, bool decompress, bool dxt,
                     int usageMode, int colorSpace, int level, std::uint8_t* bits, int pitch)
{
    // An upload layout of 0 means the native format takes the pixels as they are, so the
    // destination is described with the source format. The branches below are tried in order, and
    // the general conversion at the end gets what none of them handled.
    const int layout = entry.uploadLayout != 0 ? entry.uploadLayout : format;
    if (decompress)
    {
        // A failed decompression returns with the locked level unwritten; the caller still unlocks
        // it and goes on.
        std::vector<std::uint8_t> temporary;
        int rowBytes = 0;
        if (!DecompressForUpload(width, height, format, data, dataLeft, temporary, rowBytes, usageMode,
                                 colorSpace, level))
            return;
        // Compressed data comes in 4x4 blocks, so the decompressed image is at least that large: a
        // 2x1 level has a 4x4 source and a 2x1 destination.
        const ImageReference source(width < 4 ? 4 : width, height < 4 ? 4 : height, rowBytes,
                                    kTexFormatRGBA32, temporary.data());
        ImageReference destination(width, height, pitch, layout, bits);
        destination.BlitImage(source);
        return;
    }
    if (format == kTexFormatR16)
    {
        for (int y = 0; y < height; ++y)
        {
            const std::uint8_t* row = data + static_cast<size_t>(y) * width * 2;
            std::uint8_t* out = bits + static_cast<size_t>(y) * pitch;
            for (int x = 0; x < width; ++x)
            {
                // Samples are stored low byte first, so the second byte is the significant one.
                // The value 0x1234 is kept whole in L16, becomes 0x12 in L8 and 0xFF121212 in
                // A8R8G8B8.
                const std::uint8_t high = row[x * 2 + 1];
                if (native == D3DFMT_L16)
                    std::memcpy(out + x * 2, row + x * 2, 2);
                else if (native == D3DFMT_L8)
                    out[x] = high;
                else
                {
                    const std::uint32_t grey =
                        0xFF000000u | (std::uint32_t(high) << 16) | (std::uint32_t(high) << 8) | high;
                    std::memcpy(out + x * 4, &grey, 4);
                }
            }
        }
        return;
    }
    if (IsFloatOrHalfFormat(format))
    {
        // Source rows are tightly packed while locked rows are `pitch` bytes apart, so a single
        // copy of the whole level would misplace every row after the first if the two differ.
        const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
        for (int y = 0; y < height; ++y)
            std::memcpy(bits + static_cast<size_t>(y) * pitch, data + static_cast<size_t>(y) * rowBytes,
                        static_cast<size_t>(rowBytes));
        return;
    }
    if (dxt)
    {
        CopyCompressedImageBlocks(format, data, width, height, bits, width, height, false);
        return;
    }
    // ConvertForUpload gets the first chance at the pixels, with the usage mode and colour space;
    // when it returns false, a plain blit into the layout does the work.
    const ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, format), format,
                                const_cast<std::uint8_t*>(data));
    ImageReference destination(width, height, pitch, layout, bits);
    if (!ConvertForUpload(source, destination, layout, usageMode, colorSpace, width, height))
        destination.BlitImage(source);
}
// The id's texture of that type (null for a record without one or of another type); for an
// id without a record, the texture `create` makes (null on failure, reported) registered.
template <class Texture, class Create, class Report>
Texture* TextureForUpload(TextureID id, D3DRESOURCETYPE type, Create create, Report report)
{
    // The type must be checked before the cast: an id first uploaded as a cube map would otherwise
    // be used through the 2D interface.
    if (TextureRecordD3D9* existing = GetTextureRecordD3D9(id))
        return existing->texture != nullptr && existing->texture->GetType() == type
                   ? static_cast<Texture*>(existing->texture)
                   : nullptr;
    Texture* made = nullptr;
    const HRESULT result = create(&made);
    if (FAILED(result))
    {
        made = nullptr;
        report(result);
    }
    // A failed creation is registered too, with a null texture. Later uploads to that id then find
    // the record and give up at once instead of failing and logging again.
    RegisterRecord(id, made, true);
    return made;
}
} // namespace

// The record does not own the texture, so DeleteTexture leaves the release to whoever created it.
void RegisterRenderTextureD3D9(TextureID texture, IDirect3DBaseTexture9* native)
{
    RegisterRecord(texture, native, false);
}

// Removes the record and the map entry but never releases the native texture; an owner has to do
// that first, while the record can still be read.
void UnregisterTextureD3D9(TextureID texture)
{
    TextureRecordD3D9* record = GetTextureRecordD3D9(texture);
    if (record == nullptr)
        return;
    TextureRecordPoolD3D9::Get().Free(record);
    if (TextureIdMap* map = TextureIdMap::Get())
        map->RemoveTexture(texture);
}

// ---- The device's texture operations ----

void GfxDeviceD3D9::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                    int dataSize, int width, int height, TextureFormat format, int mipCount,
                                    uint32_t uploadFlags, TextureUsageMode usageMode,
                                    TextureColorSpace colorSpace)
{
    GfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                               uploadFlags, usageMode, colorSpace);
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    IDirect3DDevice9* device = GetD3DDevice();
    if (width <= 0 || height <= 0 || device == nullptr)
        return;
    // A copy that the decision may change. A value other than 0 afterwards forces the A8R8G8B8
    // fall-back entry.
    int usage = usageMode;
    const TextureUploadDecision decision = DecideD3D9Upload(format, usage, colorSpace);
    // Data that will be decompressed arrives as RGBA32, so the entry is looked up for that format
    // and not for the compressed one.
    const D3D9TextureFormatEntry& entry =
        GetUploadFormatD3D9(decision.decompress ? int(kTexFormatRGBA32) : format, usage != 0);
    const D3DFORMAT native = NativeFormatFor(entry, format);
    int mips = mipCount < 1 ? 1 : mipCount;
    // An adapter without mipmap support gets a single level; the smaller levels in the data are
    // then left unread.
    if ((GetD3D9Caps().caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) == 0)
        mips = 1;

    // The managed pool lets the runtime keep a system-memory copy, so these textures can be locked
    // directly and survive a device reset.
    IDirect3DTexture9* target = TextureForUpload<IDirect3DTexture9>(
        texture, D3DRTYPE_TEXTURE,
        [&](IDirect3DTexture9** made)
        {
            return device->CreateTexture(static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(mips),
                                         0, native, D3DPOOL_MANAGED, made, nullptr);
        },
        [&](HRESULT result)
        {
            printf_console("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n",
                           texture, width, height, mips, static_cast<int>(native), GetD3D9ErrorText(result));
        });
    if (target == nullptr)
        return;
    const std::uint8_t* source = data;
    size_t left = dataSize > 0 ? static_cast<size_t>(dataSize) : 0;
    // An existing texture may have fewer levels than this call brings, so the smaller of the two
    // counts limits the loop.
    const int levels =
        static_cast<int>(target->GetLevelCount()) < mips ? static_cast<int>(target->GetLevelCount()) : mips;
    // Null data still creates the texture above but writes nothing. The levels lie one after
    // another in the data, from the largest down.
    for (int level = 0; level < levels && source != nullptr; ++level)
    {
        const size_t size = CalculateImageSize(width, height, format);
        if (size > left)
            break; // the data ends before this level: nothing read past it
        D3DLOCKED_RECT locked{};
        const HRESULT result = target->LockRect(static_cast<std::uint32_t>(level), &locked, nullptr, 0);
        if (FAILED(result))
        {
            printf_console("d3d: failed to lock level %i of texture %i [%s]\n", level, texture,
                           GetD3D9ErrorText(result));
            return;
        }
        UploadLevelD3D9(source, left, width, height, format, entry, native, decision.decompress,
                        decision.compressed && !decision.decompress, usage, colorSpace, level,
                        static_cast<std::uint8_t*>(locked.pBits), locked.Pitch);
        target->UnlockRect(static_cast<std::uint32_t>(level));
        source += size;
        left -= size;
        // Each side halves on its own and stops at 1, so an 8x2 texture goes 8x2, 4x1, 2x1, 1x1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

void GfxDeviceD3D9::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                      int size, TextureFormat format, int mipCount, uint32_t,
                                      TextureColorSpace colorSpace)
{
    // Null data ends the call before anything is created, unlike the 2D upload.
    IDirect3DDevice9* device = GetD3DDevice();
    if (size <= 0 || device == nullptr || data == nullptr || faceDataSize < 0)
        return;
    int usage = 0;
    const TextureUploadDecision decision = DecideD3D9Upload(format, usage, colorSpace);
    const D3D9TextureFormatEntry& entry =
        GetUploadFormatD3D9(decision.decompress ? int(kTexFormatRGBA32) : format, false);
    const D3DFORMAT native = NativeFormatFor(entry, format);
    int mips = mipCount < 1 ? 1 : mipCount;
    if ((GetD3D9Caps().caps.TextureCaps & D3DPTEXTURECAPS_MIPCUBEMAP) == 0)
        mips = 1;
    IDirect3DCubeTexture9* target = TextureForUpload<IDirect3DCubeTexture9>(
        texture, D3DRTYPE_CUBETEXTURE,
        [&](IDirect3DCubeTexture9** made)
        {
            return device->CreateCubeTexture(static_cast<std::uint32_t>(size),
                                             static_cast<std::uint32_t>(mips), 0, native, D3DPOOL_MANAGED,
                                             made, nullptr);
        },
        [&](HRESULT result)
        {
            printf_console("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", texture,
                           size, mips, static_cast<int>(native), GetD3D9ErrorText(result));
        });
    if (target == nullptr)
        return;
    const size_t total = dataSize > 0 ? static_cast<size_t>(dataSize) : 0;
    const int levels =
        static_cast<int>(target->GetLevelCount()) < mips ? static_cast<int>(target->GetLevelCount()) : mips;
    for (int face = 0; face < 6; ++face)
    {
        // Faces start faceDataSize bytes apart, however many levels are actually read. With 84
        // bytes per face (4x4, 2x2 and 1x1 at 4 bytes a pixel), face 2 starts at byte 168.
        const size_t faceStart = static_cast<size_t>(face) * static_cast<size_t>(faceDataSize);
        if (faceStart > total)
            return;
        const std::uint8_t* source = data + faceStart;
        size_t left = total - faceStart;
        int levelSize = size;
        for (int level = 0; level < levels; ++level)
        {
            const size_t bytes = CalculateImageSize(levelSize, levelSize, format);
            // Too little data for a level ends this face alone; the next one starts from its own
            // offset.
            if (bytes > left)
                break;
            D3DLOCKED_RECT locked{};
            const HRESULT result = target->LockRect(static_cast<D3DCUBEMAP_FACES>(face),
                                                    static_cast<std::uint32_t>(level), &locked, nullptr, 0);
            if (FAILED(result))
            {
                printf_console("d3d: failed to lock level %i of face %i of cubemap %i [%s]\n", level, face,
                               texture, GetD3D9ErrorText(result));
                return;
            }
            UploadLevelD3D9(source, left, levelSize, levelSize, format, entry, native, decision.decompress,
                            decision.compressed && !decision.decompress, usage, colorSpace, level,
                            static_cast<std::uint8_t*>(locked.pBits), locked.Pitch);
            target->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), static_cast<std::uint32_t>(level));
            source += bytes;
            left -= bytes;
            levelSize = levelSize > 1 ? levelSize / 2 : 1;
        }
    }
}

void GfxDeviceD3D9::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                    int height, int depth, TextureFormat format, int mipCount, uint32_t)
{
    IDirect3DDevice9* device = GetD3DDevice();
    // There is no fall-back for an adapter without volume textures: the id simply gets no record
    // here.
    if (device == nullptr || !GetGraphicsCaps().supports3DTextures || data == nullptr || width <= 0 ||
        height <= 0 || depth <= 0)
        return;
    int mips = mipCount < 1 ? 1 : mipCount;
    if ((GetD3D9Caps().caps.TextureCaps & D3DPTEXTURECAPS_MIPVOLUMEMAP) == 0)
        mips = 1;
    const D3D9TextureFormatEntry& entry = GetUploadFormatD3D9(format, false);
    D3DFORMAT native = entry.nativeFormat;
    if (format == kTexFormatR16)
        native = !GetD3D9Caps().l16 && GetD3D9Caps().l8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8;
    IDirect3DVolumeTexture9* target = TextureForUpload<IDirect3DVolumeTexture9>(
        texture, D3DRTYPE_VOLUMETEXTURE,
        [&](IDirect3DVolumeTexture9** made)
        {
            return device->CreateVolumeTexture(
                static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                static_cast<std::uint32_t>(depth), static_cast<std::uint32_t>(mips), 0, native,
                D3DPOOL_MANAGED, made, nullptr);
        },
        [&](HRESULT result)
        {
            printf_console("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n",
                           texture, width, height, depth, mips, static_cast<int>(native),
                           GetD3D9ErrorText(result));
        });
    if (target == nullptr)
        return;
    const std::uint8_t* source = data;
    size_t left = dataSize > 0 ? static_cast<size_t>(dataSize) : 0;
    const int levels =
        static_cast<int>(target->GetLevelCount()) < mips ? static_cast<int>(target->GetLevelCount()) : mips;
    for (int level = 0; level < levels; ++level)
    {
        D3DLOCKED_BOX locked{};
        const HRESULT result = target->LockBox(static_cast<std::uint32_t>(level), &locked, nullptr, 0);
        if (FAILED(result))
        {
            printf_console("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, texture,
                           GetD3D9ErrorText(result));
            return;
        }
        // Slices are tightly packed in the source but SlicePitch bytes apart in the locked box, so
        // the two pointers advance by different amounts.
        std::uint8_t* slice = static_cast<std::uint8_t*>(locked.pBits);
        const size_t sliceBytes = CalculateImageSize(width, height, format);
        for (int z = 0; z < depth && sliceBytes <= left; ++z)
        {
            // Both compression flags are false, so volume data takes the 16-bit, float or general
            // path.
            UploadLevelD3D9(source, left, width, height, format, entry, native, false, false, 0, 0, level,
                            slice, locked.RowPitch);
            source += sliceBytes;
            left -= sliceBytes;
            slice += locked.SlicePitch;
        }
        target->UnlockBox(static_cast<std::uint32_t>(level));
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        // Depth shrinks along with the other sides, so 8x8x4 is followed by 4x4x2 and 2x2x1, and
        // each level has fewer slices to copy.
        depth = depth > 1 ? depth / 2 : 1;
    }
}

void GfxDeviceD3D9::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel,
                                           int x, int y, int width, int height, TextureFormat format,
                                           TextureColorSpace)
{
    // Updates part of an existing 2D texture and never creates one: an id without a record, with a
    // null texture or of another type is ignored, as is a level above 0 on an adapter without
    // mipmaps.
    TextureRecordD3D9* record = GetTextureRecordD3D9(texture);
    if (GetD3DDevice() == nullptr || data == nullptr || record == nullptr || record->texture == nullptr ||
        record->texture->GetType() != D3DRTYPE_TEXTURE || width <= 0 || height <= 0 || x < 0 || y < 0 ||
        (mipLevel > 0 && (GetD3D9Caps().caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) == 0))
        return;
    const int rowBytes = GetRowBytesFromWidthAndFormat(width, format);
    // The product is taken in 64 bits so that a large rectangle cannot wrap round and pass the
    // test.
    if (dataSize < 0 || static_cast<std::int64_t>(rowBytes) * height > dataSize)
        return; // the data is shorter than the rectangle
    const D3D9TextureFormatEntry& entry = GetUploadFormatD3D9(format, false);
    IDirect3DTexture9* target = static_cast<IDirect3DTexture9*>(record->texture);
    D3DLOCKED_RECT locked{};
    // The right and bottom edges are exclusive: x 8 with width 4 gives 8 to 12.
    const win32::Rect rect{x, y, x + width, y + height};
    const HRESULT result = target->LockRect(static_cast<std::uint32_t>(mipLevel), &locked, &rect, 0);
    if (FAILED(result))
    {
        printf_console("d3d: failed to lock sub level %i of texture %i [%s]\n", mipLevel, texture,
                       GetD3D9ErrorText(result));
        return;
    }
    const ImageReference source(width, height, rowBytes, format, const_cast<uint8_t*>(data));
    // Locking with a rectangle returns a pointer to its top left pixel, so the destination starts
    // there and needs no x or y offset, though it keeps the pitch of the locked level.
    ImageReference destination(width, height, locked.Pitch,
                               entry.uploadLayout != 0 ? entry.uploadLayout : format, locked.pBits);
    destination.BlitImage(source);
    target->UnlockRect(static_cast<std::uint32_t>(mipLevel));
}

// Changes the bookkeeping alone and leaves the device as it is. With the entry at -1, the next
// SetTextures for this id no longer takes the early exit and sends texture and states again.
void GfxDeviceD3D9::ForgetSamplerBindings(TextureID texture)
{
    for (int& bound : m_State.samplerTextures)
        if (bound == texture)
            bound = -1;
}

// Goes further than ForgetSamplerBindings by also setting the device's samplers to null, so that
// the device stops using the texture at once.
void GfxDeviceD3D9::UnbindTextureFromSamplers(TextureID texture)
{
    IDirect3DDevice9* device = GetD3DDevice();
    for (int i = 0; i < kD3D9PixelSamplers + kD3D9VertexSamplers; ++i)
    {
        if (m_State.samplerTextures[i] != texture)
            continue;
        // The array holds the pixel samplers first and the vertex samplers after them, while the
        // device numbers vertex samplers from D3DVERTEXTEXTURESAMPLER0; the index has to be
        // translated.
        if (device != nullptr)
            device->SetTexture(i < kD3D9PixelSamplers ? static_cast<std::uint32_t>(i)
                                                      : D3DVERTEXTEXTURESAMPLER0 + (i - kD3D9PixelSamplers),
                               nullptr);
        m_State.samplerTextures[i] = -1;
    }
}

void GfxDeviceD3D9::DeleteTexture(TextureID texture)
{
    GfxDevice::DeleteTexture(texture);
    TextureRecordD3D9* record = GetTextureRecordD3D9(texture);
    if (record == nullptr)
        return;
    // The release must come before the unregistering, which returns the record to the pool.
    // Textures registered from outside are not owned and keep their reference.
    if (record->owned && record->texture != nullptr)
        record->texture->Release();
    UnregisterTextureD3D9(texture);
    // Otherwise a new texture under the same id would look as if it were already bound, and
    // SetTextures would skip it.
    ForgetSamplerBindings(texture);
}

void GfxDeviceD3D9::SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode,
                                     int wrapMode, int anisoLevel, float mipBias, bool hasMipMap,
                                     TextureColorSpace colorSpace)
{
    if (TextureRecordD3D9* record = GetTextureRecordD3D9(texture))
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        std::uint32_t anisotropy = 1;
        // The requested level is capped by the adapter, so 16 becomes 8 where 8 is the maximum.
        // Volume textures and levels of 1 or less stay at 1, which leaves the plain filters in
        // force.
        if (caps.hasAnisoFilter && dimension != kTexDim3D && anisoLevel > 1)
            anisotropy =
                static_cast<std::uint32_t>(anisoLevel < caps.maxAnisoLevel ? anisoLevel : caps.maxAnisoLevel);
        if (anisotropy < 1)
            anisotropy = 1;
        record->address = kTexAddressD3D9[wrapMode == 1 ? 1 : 0];
        // Out-of-range modes are clamped because the value indexes the filter tables. Trilinear
        // without mipmaps drops to bilinear, as there are no levels to blend.
        int filter = filterMode < 0 ? 0 : (filterMode > 2 ? 2 : filterMode);
        if (filter == 2 && !hasMipMap)
            filter = 1;
        record->minFilter = kMinMagFilterD3D9[filter];
        record->magFilter = kMinMagFilterD3D9[filter];
        record->mipFilter = kMipFilterD3D9[filter];
        if (anisotropy > 1)
        {
            // Anisotropic minification replaces the table's choice, magnification follows only if
            // the adapter reports it, and the mip filter stays as chosen above.
            record->minFilter = D3DTEXF_ANISOTROPIC_VALUE;
            if ((GetD3D9Caps().caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0)
                record->magFilter = D3DTEXF_ANISOTROPIC_VALUE;
        }
        record->anisotropy = anisotropy;
        record->mipBias = mipBias;
        record->sRGB = colorSpace == 1 || colorSpace == 2 ? 1 : 0;
    }
    // SetTextures sends sampler states only when a binding changes, so a texture that is already
    // bound would keep its old settings without this.
    ForgetSamplerBindings(texture);
}

void GfxDeviceD3D9::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if ((stage != kShaderVertex && stage != kShaderFragment) || textures == nullptr)
        return;
    IDirect3DDevice9* device = GetD3DDevice();
    if (device == nullptr)
        return;
    const bool vertex = stage == kShaderVertex;
    for (int i = 0; i < count; ++i)
    {
        const int unit = textures[i].samplerUnit;
        if (unit < 0 || unit >= (vertex ? int(kD3D9VertexSamplers) : int(kD3D9PixelSamplers)))
            continue;
        // A reference into the bookkeeping, so that the assignment at the end of the loop updates
        // the slot. Vertex units lie behind the pixel units: vertex unit 1 is slot
        // kD3D9PixelSamplers + 1.
        int& bound = m_State.samplerTextures[vertex ? kD3D9PixelSamplers + unit : unit];
        const TextureID id = textures[i].textureID;
        if (bound == id)
            continue;
        const TextureRecordD3D9* record = GetTextureRecordD3D9(id);
        // An unknown id leaves the sampler with whatever it had before.
        if (record == nullptr)
            continue;
        const std::uint32_t sampler =
            vertex ? D3DVERTEXTEXTURESAMPLER0 + unit : static_cast<std::uint32_t>(unit);
        if (FAILED(device->SetTexture(sampler, record->texture)))
            continue;
        // Direct3D 9 keeps these states per sampler and not per texture, so a new texture needs
        // the full set, or it would inherit the filters and addressing of the previous one.
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, record->address);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, record->address);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSW, record->address);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, record->minFilter);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, record->magFilter);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, record->mipFilter);
        device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, record->anisotropy);
        device->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, record->sRGB);
        if (!vertex && GetGraphicsCaps().hasMipLevelBias)
        {
            // SetSamplerState takes a 32-bit integer, so the float's bits are passed unchanged: a
            // bias of 1.0 is sent as 0x3F800000. A numeric cast would send 1.
            std::uint32_t bits;
            std::memcpy(&bits, &record->mipBias, 4);
            device->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, bits);
        }
        // Recorded only after SetTexture succeeded, so a failed binding is tried again on the next
        // call.
        bound = id;
    }
}

void GfxDeviceD3D9::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    IDirect3DBaseTexture9* native = reinterpret_cast<IDirect3DBaseTexture9*>(nativeTexture);
    // A known id keeps its record, and with it the sampler settings; just the texture is
    // exchanged. Clearing `owned` leaves the release of the new texture to the caller.
    if (TextureRecordD3D9* record = GetTextureRecordD3D9(texture))
    {
        record->texture = native;
        record->owned = false;
        return;
    }
    RegisterRecord(texture, native, false);
}

void GfxDeviceD3D9::UnregisterNativeTexture(TextureID texture)
{
    UnregisterTextureD3D9(texture);
}

// The pointer is lent without an added reference, so a caller that keeps it beyond the texture's
// life must add its own.
void* GfxDeviceD3D9::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordD3D9* record = GetTextureRecordD3D9(texture);
    return record != nullptr ? record->texture : nullptr;
}
