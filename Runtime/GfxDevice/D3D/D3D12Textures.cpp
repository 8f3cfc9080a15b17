// Texture uploads of the Direct3D 12 back end: each level is laid out in the shared upload
// memory at the footprint the device reports (rows 256-byte aligned, placements 512-byte
// aligned) and copied into the texture on the GPU, so texture data never waits for the GPU.

#include "Runtime/GfxDevice/D3D/D3D12Textures.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Helpers.h"
#include "Runtime/GfxDevice/D3D/D3D12Submission.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureUploadDecision.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

using namespace d3d;

// ---- the record pool and the registry

TextureD3D12Pool& TextureD3D12Pool::Get()
{
    // Built on first use and shared by all devices in the process.
    static TextureD3D12Pool pool;
    return pool;
}

// Takes the top slot of the free list and constructs a record in it; an empty list is first
// refilled with a whole block. Null only when no block can be had. Records never move, so the
// texture map can hold plain pointers to them.
TextureD3D12* TextureD3D12Pool::Allocate()
{
    if (m_Free == nullptr)
    {
        Slot* block = static_cast<Slot*>(::operator new(sizeof(Slot) * kRecordsPerBlock, std::nothrow));
        if (block == nullptr)
            return nullptr;
        m_Blocks.push_back(block);
        // Linked from the last slot to the first, so that block[0] ends on top and the slots are
        // handed out in address order.
        for (int i = kRecordsPerBlock - 1; i >= 0; --i)
        {
            block[i].next = m_Free;
            m_Free = &block[i];
        }
    }
    Slot* slot = m_Free;
    m_Free = slot->next;
    return new (slot->storage) TextureD3D12();
}

void TextureD3D12Pool::Free(TextureD3D12* record)
{
    if (record == nullptr)
        return;
    // The destructor must run before the slot is linked, because the link is written into the
    // memory the record occupied. The slot goes on top of the list and is the next one handed out;
    // blocks stay allocated until Destroy.
    record->~TextureD3D12();
    Slot* slot = reinterpret_cast<Slot*>(record);
    slot->next = m_Free;
    m_Free = slot;
}

std::size_t TextureD3D12Pool::GetFreeCount() const
{
    std::size_t count = 0;
    for (const Slot* slot = m_Free; slot != nullptr; slot = slot->next)
        ++count;
    return count;
}

// Frees the blocks as raw memory without running record destructors, so every record must have
// gone back through Free first. The pool can be used again afterwards: the next Allocate takes a
// new block.
void TextureD3D12Pool::Destroy()
{
    for (Slot* block : m_Blocks)
        ::operator delete(block);
    m_Blocks.clear();
    m_Free = nullptr;
}

TextureD3D12* FindTextureD3D12(TextureID texture)
{
    const TextureIdMap* map = TextureIdMap::Get();
    // The map stores the record's address as an integer. Null also comes back before the map
    // exists.
    return map != nullptr ? reinterpret_cast<TextureD3D12*>(map->QueryNativeTexture(texture)) : nullptr;
}

void RegisterTextureD3D12(TextureID texture, TextureD3D12* record)
{
    TextureIdMap::Initialize(); // keeps the map the device was installed with
    TextureIdMap::Get()->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
}

void UnregisterTextureD3D12(TextureID texture)
{
    if (TextureIdMap* map = TextureIdMap::Get())
        map->RemoveTexture(texture);
}

// ---- formats

namespace
{
// YUY2 is uploaded as itself here (Direct3D 11 takes it as G8R8_G8B8).
const D3D12UploadFormat kD3D12YUY2Upload = {21, DXGI_FORMAT_YUY2, DXGI_FORMAT_YUY2};
// Upload flag: the texture is made with blue and red swapped in memory.
const std::uint32_t kD3D12UploadBGRA = 1u << 2;

// Rounds up to a multiple of the alignment, which must not be zero: 1000 at 256 gives 1024. The
// sum is made in 64 bits, but the result is cut to 32.
std::uint32_t AlignUp(std::uint64_t value, std::uint32_t alignment)
{
    return static_cast<std::uint32_t>((value + alignment - 1) / alignment * alignment);
}
} // namespace

// `format` must have a row in the Direct3D 11 table, as the result is a reference to it.
const D3D12UploadFormat& GetD3D12UploadFormat(int format)
{
    // The Direct3D 11 rows at feature level 11.0 (the level this back end's programs use).
    return format == 21 ? kD3D12YUY2Upload : *GetUploadFormat(format);
}

// ---- the device's texture operations

std::uint8_t* GfxDeviceD3D12::TakeUploadMemory(std::uint32_t size, std::uint32_t alignment, bool force,
                                               D3D12UploadBuffer** buffer, std::uint32_t* offset)
{
    *buffer = nullptr;
    // Reserves `size` bytes in the context's upload memory. It returns the CPU address to write
    // to, and through `buffer` and `offset` the place the GPU copies from. Because it may flush
    // the command list, callers take their memory first and record the copy after. On failure the
    // result and the buffer are null and the offset is left alone.
    D3D12CommandContext* context = m_CurrentContext;
    if (context == nullptr || size == 0)
        return nullptr;
    D3D12UploadBuffer* upload = context->GetUploadBuffer(size, alignment, force);
    if (upload == nullptr && !force)
    {
        // The upload memory is at its limit: what was recorded runs, then a forced request.
        FlushCommandList(context);
        // Asked only once more: when the forced request fails as well, the upload is given up.
        upload = context->GetUploadBuffer(size, alignment, true);
    }
    if (upload == nullptr)
        return nullptr;
    // With 700 bytes used and an alignment of 512 the block starts at 1024; 256 bytes then leave
    // `used` at 1280. The gap is simply skipped.
    const std::uint32_t at = alignment > 1 ? AlignUp(upload->used, alignment) : upload->used;
    upload->used = at + size;
    *buffer = upload;
    *offset = at;
    return upload->mapped + at;
}

// Creates the resource, its shader view and the record that ties them to the id. If only the
// resource fails, a record with a null resource is still registered, so callers have to check both
// pointers; a null result means the record pool had no memory.
TextureD3D12* GfxDeviceD3D12::CreateTextureRecord(TextureID id, const D3D12_RESOURCE_DESC& desc,
                                                  D3D12_SRV_DIMENSION viewDimension)
{
    ID3D12Device* device = GetD3D12Device();
    D3D12_HEAP_PROPERTIES heap;
    heap.Type = D3D12_HEAP_TYPE_DEFAULT;
    heap.CreationNodeMask = heap.VisibleNodeMask = 1;
    ID3D12Resource* resource = nullptr;
    HRESULT result = E_FAIL;
    if (device != nullptr)
        result =
            device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON,
                                            nullptr, IID_ID3D12Resource, reinterpret_cast<void**>(&resource));
    char name[96];
    const int width = static_cast<int>(desc.Width);
    const int height = static_cast<int>(desc.Height);
    if (FAILED(result) || resource == nullptr)
    {
        resource = nullptr;
        if (viewDimension == D3D12_SRV_DIMENSION_TEXTURE2D)
            printf_console("d3d12: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", id,
                           width, height, desc.MipLevels, static_cast<int>(desc.Format),
                           static_cast<unsigned>(result));
        else if (viewDimension == D3D12_SRV_DIMENSION_TEXTURECUBE)
            printf_console("d3d12: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", id,
                           width, desc.MipLevels, static_cast<int>(desc.Format),
                           static_cast<unsigned>(result));
        else
            printf_console("d3d12: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", id,
                           width, height, desc.DepthOrArraySize, desc.MipLevels,
                           static_cast<int>(desc.Format), static_cast<unsigned>(result));
    }
    else
    {
        // Enters the creation state, from which the transition in CopyIntoTexture starts.
        SetResourceState(resource, D3D12_RESOURCE_STATE_COMMON);
        if (viewDimension == D3D12_SRV_DIMENSION_TEXTURE2D)
            std::snprintf(name, sizeof(name), "Texture2D-%d-%dx%d", id, width, height);
        else if (viewDimension == D3D12_SRV_DIMENSION_TEXTURECUBE)
            std::snprintf(name, sizeof(name), "TextureCube-%d-%dx%d", id, width, width);
        else
            std::snprintf(name, sizeof(name), "Texture3D-%d-%dx%dx%d", id, width, height,
                          desc.DepthOrArraySize);
        SetDebugName(resource, name);
    }
    TextureD3D12* record = TextureD3D12Pool::Get().Allocate();
    if (record == nullptr)
    {
        SafeRelease(&resource);
        return nullptr;
    }
    record->resource = resource;
    if (resource != nullptr)
    {
        record->shaderResourceView = m_ViewDescriptors->Allocate();
        D3D12_SHADER_RESOURCE_VIEW_DESC view;
        // YUY2 cannot be viewed as itself in a shader. As R8G8B8A8_UINT one texel holds the four
        // bytes of two neighbouring pixels, two luma values and the chroma they share.
        view.Format = desc.Format == DXGI_FORMAT_YUY2 ? DXGI_FORMAT_R8G8B8A8_UINT : desc.Format;
        view.ViewDimension = viewDimension;
        view.Texture.MipLevels = desc.MipLevels;
        device->CreateShaderResourceView(resource, &view, record->shaderResourceView.handle);
    }
    // The id goes into the device's own set as well as the map; ReleaseTextureRecord takes it out
    // of both.
    m_Textures.insert(id);
    RegisterTextureD3D12(id, record);
    return record;
}

void GfxDeviceD3D12::CopyIntoTexture(ID3D12Resource* texture, UINT subresource, UINT x, UINT y,
                                     D3D12UploadBuffer* upload,
                                     const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& footprint)
{
    // The texture is left in COPY_DEST afterwards; whoever reads it next has to make the
    // transition. A second level copied straight after finds it in the state it needs.
    m_CurrentContext->Transition(texture, D3D12_RESOURCE_STATE_COPY_DEST);
    D3D12_TEXTURE_COPY_LOCATION destination;
    destination.pResource = texture;
    destination.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
    destination.SubresourceIndex = subresource;
    D3D12_TEXTURE_COPY_LOCATION source;
    source.pResource = upload->resource;
    source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
    // The footprint's offset must already be the block's place in the upload buffer, as both
    // callers arrange.
    source.PlacedFootprint = footprint;
    // No source box is given, so the whole footprint is copied, to (x, y) in the destination
    // level.
    m_CurrentContext->GetList()->CopyTextureRegion(&destination, x, y, 0, &source, nullptr);
}

// Writes one level into upload memory in the layout the device asks for, then records the copy.
// There are three ways to fill it: decompressed blocks, raw rows, or a conversion of pixels.
// `data` starts at this level and `dataSize` is what is left from there, which may include later
// levels.
void GfxDeviceD3D12::UploadTextureLevel(const std::uint8_t* data, std::size_t dataSize, int format, int width,
                                        int height, bool decompress, ID3D12Resource* texture,
                                        DXGI_FORMAT dxgiFormat, int usageMode, int colorSpace, bool bgra,
                                        UINT subresource)
{
    ID3D12Device* device = GetD3D12Device();
    if (device == nullptr || texture == nullptr || m_CurrentContext == nullptr)
        return;
    // The texture was created with the swapped format, so the format compared further down has to
    // be swapped too.
    if (bgra)
        dxgiFormat = SwapToBGRAFormat(dxgiFormat);
    const bool block = IsD3DBlockFormat(format) && !decompress;
    const D3D12_RESOURCE_DESC desc = texture->GetDesc();
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT footprintRows = 0;
    std::uint64_t rowSize = 0, total = 0;
    // The base offset passed is 0, so the footprint describes the level alone; its real offset is
    // filled in at the end. A 100 x 100 level of 4-byte pixels has rows of 400 bytes, a pitch of
    // 512 and a total of 99 * 512 + 400 = 51088.
    device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &footprintRows, &rowSize, &total);
    // All bits set is how the call reports an invalid description. The second test leaves room for
    // rounding up to 256 without wrapping 32 bits.
    if (total == ~std::uint64_t(0) || total > 0xFFFFFFFFull - 256)
        return;
    const std::uint32_t bytes = AlignUp(total, 256);
    D3D12UploadBuffer* upload = nullptr;
    std::uint32_t offset = 0;
    std::uint8_t* target =
        TakeUploadMemory(bytes, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT, false, &upload, &offset);
    if (target == nullptr)
        return;
    const std::size_t pitch = footprint.Footprint.RowPitch;
    const int levelWidth = static_cast<int>(footprint.Footprint.Width);
    const int levelHeight = static_cast<int>(footprint.Footprint.Height);
    if (decompress)
    {
        std::vector<std::uint8_t> temporary;
        int temporaryPitch = 0;
        if (DecompressForUpload(width, height, format, data, dataSize, temporary, temporaryPitch, usageMode,
                                colorSpace, 0))
        {
            // Decompression yields whole 4 x 4 blocks, so the source image is rounded up: a width
            // of 5 becomes 8, and a width of 1 becomes 4.
            ImageReference from(std::max(4, (width + 3) & ~3), std::max(4, (height + 3) & ~3), temporaryPitch,
                                kTexFormatRGBA32, temporary.data());
            ImageReference to(levelWidth, levelHeight, static_cast<int>(pitch), kTexFormatRGBA32, target);
            to.BlitImage(from);
        }
    }
    else if (block || IsHalfTextureFormat(format) || IsFloatTextureFormat(format) || format == kTexFormatR16)
    {
        // Raw rows: block rows for the block formats.
        const std::size_t size = CalculateImageSize(width, height, format);
        const std::size_t rows =
            block ? static_cast<std::size_t>(std::max(height, 4) / 4) : static_cast<std::size_t>(height);
        // The last row needs no padding, hence (rows - 1) * pitch plus one row. A 16 x 16 level at
        // 8 bytes per block is 128 bytes in 4 block rows of 32; with a pitch of 256 it needs 3 *
        // 256 + 32 = 800 bytes.
        if (rows > 0 && size <= dataSize && size / rows <= pitch && (rows - 1) * pitch + size / rows <= bytes)
        {
            // Rows that fill the pitch exactly lie the same way on both sides and go in one copy;
            // others are placed one by one, leaving the padding unwritten.
            if (size == pitch * rows)
                std::memcpy(target, data, size);
            else
                for (std::size_t row = 0; row < rows; ++row)
                    std::memcpy(target + row * pitch, data + row * (size / rows), size / rows);
        }
    }
    else
    {
        const int sourceRowBytes = GetRowBytesFromWidthAndFormat(width, format);
        int destinationFormat = format;
        // 8-bit four-channel textures are written as RGBA32 whatever the source format; any other
        // texture keeps the source format. Both byte orders get the same bytes here, the swap lies
        // in the texture's format alone.
        if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM || dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB ||
            dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM || dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB)
            destinationFormat = kTexFormatRGBA32;
        if (sourceRowBytes > 0 && static_cast<std::size_t>(sourceRowBytes) * height <= dataSize)
        {
            ImageReference from(width, height, sourceRowBytes, format, const_cast<std::uint8_t*>(data));
            ImageReference to(width, height, static_cast<int>(pitch), destinationFormat, target);
            // A plain blit is enough when neither the usage nor the colour space asks for the
            // values to be changed.
            if (usageMode == 0 && colorSpace != kTexColorSpaceConvert)
                to.BlitImage(from);
            else
                ConvertForUpload(from, to, destinationFormat, usageMode, colorSpace, width, height);
        }
    }
    // From here on the footprint refers to this level's block in the shared upload buffer and no
    // longer to offset 0.
    footprint.Offset = offset;
    CopyIntoTexture(texture, subresource, 0, 0, upload, footprint);
}

void GfxDeviceD3D12::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                     int dataSize, int width, int height, TextureFormat format, int mipCount,
                                     uint32_t uploadFlags, TextureUsageMode usageMode,
                                     TextureColorSpace colorSpace)
{
    GfxDevice::UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount,
                               uploadFlags, usageMode, colorSpace);
    // Unbound first, because the record and its views may be replaced below.
    m_Binding.UnbindTexture(texture);
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    mipCount = std::max(mipCount, 1);
    int usage = usageMode;
    const TextureUploadDecision decision = DecideD3DUpload(format, usage, colorSpace);
    // A texture decompressed on the CPU is stored as RGBA32, so its row is taken in place of the
    // compressed format's.
    const D3D12UploadFormat& row = GetD3D12UploadFormat(decision.decompress ? kTexFormatRGBA32 : format);
    const bool bgra = (uploadFlags & kD3D12UploadBGRA) != 0;
    const DXGI_FORMAT column = SelectUploadColumn(row, colorSpace);
    TextureD3D12* record = FindTextureD3D12(texture);
    if (record != nullptr && record->resource != nullptr)
    {
        // Another size or format re-creates the texture: the data must fit its description.
        const D3D12_RESOURCE_DESC old = record->resource->GetDesc();
        if (old.Width != static_cast<std::uint64_t>(width) || old.Height != static_cast<UINT>(height) ||
            old.MipLevels != mipCount || old.Format != (bgra ? SwapToBGRAFormat(column) : column) ||
            old.DepthOrArraySize != 1 || old.Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D)
        {
            // The old resource goes to the deferred-release queue, so copies and draws already
            // submitted can still use it. The record itself returns to the pool at once, which is
            // why the pointer is cleared.
            DeleteTexture(texture);
            record = nullptr;
        }
    }
    if (record == nullptr)
    {
        const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
            bgra ? SwapToBGRAFormat(column) : column, static_cast<std::uint64_t>(width),
            static_cast<std::uint32_t>(height), 1, static_cast<std::uint16_t>(mipCount), 1, 0,
            D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
        record = CreateTextureRecord(texture, desc, D3D12_SRV_DIMENSION_TEXTURE2D);
    }
    // A negative size is refused here because it would turn into a huge one in the casts below.
    // Null data leaves the texture created but without contents.
    if (record == nullptr || record->resource == nullptr || data == nullptr || dataSize < 0)
        return;
    std::size_t offset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // Sizes follow the source format even when the level is decompressed, since they step
        // through the source data. For 256 x 256 at 4 bytes the levels start at 0, 262144 and
        // 327680.
        const std::size_t size = CalculateImageSize(width, height, format);
        // A level past the end of the data is not read.
        if (offset + size > static_cast<std::size_t>(dataSize))
            break;
        UploadTextureLevel(data + offset, static_cast<std::size_t>(dataSize) - offset, format, width, height,
                           decision.decompress, record->resource, column, usage, colorSpace, bgra,
                           static_cast<UINT>(level));
        offset += size;
        // Each side stops at 1 on its own, so 4 x 1 goes on to 2 x 1 and 1 x 1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

void GfxDeviceD3D12::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize,
                                       int size, TextureFormat format, int mipCount, uint32_t,
                                       TextureColorSpace colorSpace)
{
    m_Binding.UnbindTexture(texture);
    if (size <= 0)
        return;
    // With the capability flag set only the base level is created and uploaded.
    mipCount = GetGraphicsCaps().cubeMapsNeedMipmaps ? 1 : std::max(mipCount, 1);
    int usage = 0;
    const TextureUploadDecision decision = DecideD3DUpload(format, usage, colorSpace);
    const D3D12UploadFormat& row = GetD3D12UploadFormat(decision.decompress ? kTexFormatRGBA32 : format);
    const DXGI_FORMAT column = SelectUploadColumn(row, colorSpace);
    TextureD3D12* record = FindTextureD3D12(texture);
    if (record == nullptr)
    {
        const D3D12_RESOURCE_DESC desc = BuildTexture2DResourceDesc(
            column, static_cast<std::uint64_t>(size), static_cast<std::uint32_t>(size), 6,
            static_cast<std::uint16_t>(mipCount), 1, 0, D3D12_RESOURCE_FLAG_NONE,
            D3D12_TEXTURE_LAYOUT_UNKNOWN, 0);
        record = CreateTextureRecord(texture, desc, D3D12_SRV_DIMENSION_TEXTURECUBE);
    }
    if (record == nullptr || record->resource == nullptr || data == nullptr || dataSize < 0 ||
        faceDataSize < 0)
        return;
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at its own multiple of faceDataSize, however many levels of the face
        // before were read.
        std::size_t offset = static_cast<std::size_t>(face) * static_cast<std::size_t>(faceDataSize);
        int levelSize = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const std::size_t bytes = CalculateImageSize(levelSize, levelSize, format);
            if (offset + bytes > static_cast<std::size_t>(dataSize))
                break;
            // Subresources count through all levels of a face before the next face: with 9 levels,
            // level 1 of face 2 is 2 * 9 + 1 = 19.
            UploadTextureLevel(data + offset, static_cast<std::size_t>(dataSize) - offset, format, levelSize,
                               levelSize, decision.decompress, record->resource, column, usage, colorSpace,
                               false, static_cast<UINT>(face * mipCount + level));
            offset += bytes;
            levelSize = std::max(levelSize / 2, 1);
        }
    }
}

// Puts rows into upload memory at a 256-byte pitch and describes them in `footprint`, without
// asking the device for a layout. Nothing is recorded here: on true the caller passes both outputs
// to CopyIntoTexture.
bool GfxDeviceD3D12::UploadRows(const std::uint8_t* data, std::size_t dataSize, int format, int width,
                                int height, int depth, DXGI_FORMAT dxgiFormat,
                                std::vector<std::uint8_t>& temporary,
                                D3D12_PLACED_SUBRESOURCE_FOOTPRINT* footprint, D3D12UploadBuffer** upload)
{
    const std::size_t rowBytes = static_cast<std::size_t>(GetBytesFromTextureFormat(format)) * width;
    // 100 pixels of 4 bytes make 400 bytes and a pitch of 512; 64 such pixels are exactly 256 and
    // need no padding.
    const std::size_t pitch = AlignUp(rowBytes, 256);
    const std::size_t bytes = pitch * height * depth;
    const std::size_t sourceRowBytes = static_cast<std::size_t>(GetRowBytesFromWidthAndFormat(width, format));
    // Checked before any memory is taken: the block's size must fit 32 bits and the source must
    // hold all rows of all slices.
    if (rowBytes == 0 || bytes > 0xFFFFFFFFull || sourceRowBytes * height * depth > dataSize)
        return false;
    const std::uint8_t* rows = data;
    // Rows go through the temporary when they need conversion to RGBA32 or padding; otherwise the
    // source is copied as it is.
    if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM || rowBytes < pitch)
    {
        // The caller keeps this buffer across levels. The first level is the largest, so later
        // ones reuse its memory; what an earlier level left in the padding does not matter, as the
        // copy ignores it.
        if (temporary.size() < bytes)
            temporary.assign(bytes, 0);
        // Slices follow each other without a gap, so one counter covers them all: with a height of
        // 4, row 5 is row 1 of the second slice.
        for (int slice = 0; slice < depth * height; ++slice)
        {
            const std::uint8_t* from = data + static_cast<std::size_t>(slice) * sourceRowBytes;
            std::uint8_t* to = temporary.data() + static_cast<std::size_t>(slice) * pitch;
            if (dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM)
                ConvertToRGBA32(from, to, width, 1, static_cast<int>(pitch), format);
            else
                std::memcpy(to, from, rowBytes);
        }
        rows = temporary.data();
    }
    std::uint32_t offset = 0;
    std::uint8_t* target = TakeUploadMemory(static_cast<std::uint32_t>(bytes),
                                            D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT, false, upload, &offset);
    if (target == nullptr)
        return false;
    std::memcpy(target, rows, bytes);
    // Every field is set here, because the caller passes the footprint in uninitialised.
    footprint->Offset = offset;
    footprint->Footprint.Format = dxgiFormat;
    footprint->Footprint.Width = static_cast<UINT>(width);
    footprint->Footprint.Height = static_cast<UINT>(height);
    footprint->Footprint.Depth = static_cast<UINT>(depth);
    footprint->Footprint.RowPitch = static_cast<UINT>(pitch);
    return true;
}

void GfxDeviceD3D12::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width,
                                     int height, int depth, TextureFormat format, int mipCount, uint32_t)
{
    m_Binding.UnbindTexture(texture);
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    mipCount = GetGraphicsCaps().textures3DNeedMipmaps ? 1 : std::max(mipCount, 1);
    // There is no colour space among the parameters, so volume textures take the linear format.
    const DXGI_FORMAT linear = GetD3D12UploadFormat(format).linear;
    TextureD3D12* record = FindTextureD3D12(texture);
    if (record == nullptr)
    {
        D3D12_RESOURCE_DESC desc;
        desc.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
        desc.Width = static_cast<std::uint64_t>(width);
        desc.Height = static_cast<UINT>(height);
        // The field has 16 bits; the cap keeps a larger depth from wrapping round to a small
        // number.
        desc.DepthOrArraySize = static_cast<std::uint16_t>(std::min(depth, 0xFFFF));
        desc.MipLevels = static_cast<std::uint16_t>(mipCount);
        desc.Format = linear;
        desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
        record = CreateTextureRecord(texture, desc, D3D12_SRV_DIMENSION_TEXTURE3D);
    }
    if (record == nullptr || record->resource == nullptr || data == nullptr || dataSize < 0)
        return;
    std::vector<std::uint8_t> temporary;
    std::size_t offset = 0;
    for (int level = 0; level < mipCount; ++level)
    {
        // One slice's size times the depth of this level: 64 x 64 x 64 at 4 bytes is 1048576
        // bytes, the next level 131072.
        const std::size_t bytes = CalculateImageSize(width, height, format) * static_cast<std::size_t>(depth);
        if (offset + bytes > static_cast<std::size_t>(dataSize))
            break;
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
        D3D12UploadBuffer* upload = nullptr;
        // If one level cannot be placed the rest are skipped; the levels already recorded stay.
        if (!UploadRows(data + offset, bytes, format, width, height, depth, linear, temporary, &footprint,
                        &upload))
            break;
        // All slices of a volume level form one subresource, so the level alone is the index.
        CopyIntoTexture(record->resource, static_cast<UINT>(level), 0, 0, upload, footprint);
        offset += bytes;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Unlike the faces of a cube, the depth halves with each level too.
        depth = std::max(depth / 2, 1);
    }
}

void GfxDeviceD3D12::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize,
                                            int mipLevel, int x, int y, int width, int height,
                                            TextureFormat format, TextureColorSpace)
{
    m_Binding.UnbindTexture(texture);
    TextureD3D12* record = FindTextureD3D12(texture);
    if (record == nullptr || record->resource == nullptr || data == nullptr || dataSize <= 0 || width <= 0 ||
        height <= 0 || x < 0 || y < 0 || mipLevel < 0)
        return;
    // The rectangle must lie inside the level (a copy outside it is refused).
    const D3D12_RESOURCE_DESC desc = record->resource->GetDesc();
    // The sums are made in 64 bits so that large values cannot wrap. Mip 2 of a 256-wide texture
    // is 64 wide, so x = 60 with a width of 8 ends at 68 and is refused. A side shifted down to 0
    // counts as 1.
    if (mipLevel >= desc.MipLevels ||
        static_cast<std::uint64_t>(x) + width > std::max<std::uint64_t>(desc.Width >> mipLevel, 1) ||
        static_cast<std::uint64_t>(y) + height > std::max<std::uint64_t>(desc.Height >> mipLevel, 1))
    {
        printf_console("d3d12: texture sub-rectangle (%i, %i, %i x %i) is outside mip %i of texture id=%i\n",
                       x, y, width, height, mipLevel, texture);
        return;
    }
    std::vector<std::uint8_t> temporary;
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    D3D12UploadBuffer* upload = nullptr;
    // The linear format also serves a texture created as sRGB: a copy needs only formats of the
    // same family and moves the bytes unchanged.
    if (!UploadRows(data, static_cast<std::size_t>(dataSize), format, width, height, 1,
                    GetD3D12UploadFormat(format).linear, temporary, &footprint, &upload))
        return;
    CopyIntoTexture(record->resource, static_cast<UINT>(mipLevel), static_cast<UINT>(x), static_cast<UINT>(y),
                    upload, footprint);
}

void GfxDeviceD3D12::SetTextureParams(TextureID texture, TextureDimension, int filterMode, int wrapMode,
                                      int anisoLevel, float mipBias, bool hasMipMaps, TextureColorSpace)
{
    m_Binding.UnbindTexture(texture);
    // The sampler is changed in place, and FindTexture hands out the address of this same object.
    // An id without a record is ignored.
    if (TextureD3D12* record = FindTextureD3D12(texture))
        record->sampler.Set(filterMode, wrapMode, anisoLevel, mipBias, hasMipMaps);
}

// Takes apart what CreateTextureRecord built. With releaseResource false the pointer is merely
// dropped and its owner must release the resource.
void GfxDeviceD3D12::ReleaseTextureRecord(TextureID texture, bool releaseResource)
{
    TextureD3D12* record = FindTextureD3D12(texture);
    if (record == nullptr)
        return;
    // Frames in flight may still read the texture, so it waits for the frame fence's next value.
    // The queue takes a void pointer and expects a DXGIObject* behind it, so the cast has to
    // happen here, where the type is still known.
    if (releaseResource && record->resource != nullptr)
        QueueDeferredRelease(kDeferredReleaseCOM, static_cast<DXGIObject*>(record->resource),
                             m_FrameFence->GetNextValue());
    record->resource = nullptr;
    // A view without a block was never allocated, as when the resource could not be created, and
    // must not be given back.
    if (record->shaderResourceView.block != nullptr)
        m_ViewDescriptors->Free(record->shaderResourceView);
    if (record->unorderedAccessView.block != nullptr)
        m_ViewDescriptors->Free(record->unorderedAccessView);
    record->sampler.Release();
    // The record is gone from here on while the map still holds its address, so no lookup of this
    // id may come before the next line.
    TextureD3D12Pool::Get().Free(record);
    UnregisterTextureD3D12(texture);
    m_Textures.erase(texture);
}

void GfxDeviceD3D12::DeleteTexture(TextureID texture)
{
    m_Binding.UnbindTexture(texture);
    TextureD3D12* record = FindTextureD3D12(texture);
    // A render texture's resource belongs to its surface, which releases it.
    ReleaseTextureRecord(texture, record != nullptr && record->renderSurface == nullptr);
    GfxDevice::DeleteTexture(texture);
}

// The pointer carries no extra reference, so it is good only as long as the texture keeps this
// resource. Null for an unknown id and for a texture whose creation failed.
void* GfxDeviceD3D12::GetNativeTexturePointer(TextureID texture)
{
    TextureD3D12* record = FindTextureD3D12(texture);
    return record != nullptr ? record->resource : nullptr;
}

// Gives the binding code what it needs to bind a texture for reading. The outputs are written only
// on true, and the sampler pointer leads into the record, so it must not be kept past the
// texture's deletion.
bool GfxDeviceD3D12::FindTexture(TextureID id, D3D12_CPU_DESCRIPTOR_HANDLE* view, ID3D12Resource** resource,
                                 D3D12SamplerState** sampler)
{
    TextureD3D12* record = FindTextureD3D12(id);
    if (record == nullptr || record->resource == nullptr || record->shaderResourceView.block == nullptr)
        return false;
    *view = record->shaderResourceView.handle;
    *resource = record->resource;
    *sampler = &record->sampler;
    return true;
}

bool GfxDeviceD3D12::FindRandomWriteTexture(TextureID id, D3D12_CPU_DESCRIPTOR_HANDLE* view,
                                            ID3D12Resource** resource)
{
    TextureD3D12* record = FindTextureD3D12(id);
    // CreateTextureRecord fills in only the shader view, so a texture is refused here until it has
    // been given an unordered-access view as well.
    if (record == nullptr || record->resource == nullptr || record->unorderedAccessView.block == nullptr)
        return false;
    *view = record->unorderedAccessView.handle;
    *resource = record->resource;
    return true;
}
