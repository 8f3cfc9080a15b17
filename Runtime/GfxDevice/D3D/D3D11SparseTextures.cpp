// Sparse textures of the Direct3D 11 texture manager: tiled textures whose 64 KiB tiles are
// mapped into a per-texture tile pool as the engine uploads them.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <algorithm>
#include <vector>

using namespace d3d;

namespace
{
// Pool sizes are counted in these units, and a tile index times this value is the tile's byte
// offset in the pool.
const std::uint32_t kTileBytes = 65536;
} // namespace

// Creates the tiled texture, its view and its first tile pool, and returns the tile size in
// texels. The info keeps its defaults when there is no device, the size isn't positive or the
// texture can't be created.
SparseTextureInfo TexturesD3D11::CreateSparseTexture(TextureID id, int width, int height, int format,
                                                     int mipCount, int colorSpace)
{
    SparseTextureInfo info;
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr || width <= 0 || height <= 0)
        return info;
    mipCount = std::max(mipCount, 1);
    const D3D11UploadFormat& row = *GetUploadFormat(format);
    // The sRGB variant is used for colour spaces 1 and 2 only where the format has one; otherwise
    // the linear format stands in.
    const DXGI_FORMAT dxgi =
        (colorSpace == 1 || colorSpace == 2) && row.sRGB != DXGI_FORMAT_UNKNOWN ? row.sRGB : row.linear;
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = static_cast<UINT>(mipCount);
    desc.Format = dxgi;
    desc.SampleDesc.Count = 1;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    desc.MiscFlags = D3D11_RESOURCE_MISC_TILED;
    ID3D11Texture2D* texture = nullptr;
    HRESULT result = device->CreateTexture2D(&desc, nullptr, &texture);
    if (FAILED(result))
    {
        printf_console("d3d11: failed to create sparse texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", id,
                       width, height, mipCount, static_cast<int>(dxgi), static_cast<unsigned>(result));
        texture = nullptr;
    }
    SetD3D11DebugName(texture, Format("SparseTexture-%d-%dx%d", id, width, height));
    ID3D11ShaderResourceView* view = nullptr;
    if (texture != nullptr)
    {
        D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc;
        viewDesc.Format = dxgi;
        viewDesc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
        viewDesc.MipLevels = desc.MipLevels;
        result = device->CreateShaderResourceView(texture, &viewDesc, &view);
        if (FAILED(result))
        {
            printf_console("d3d11: failed to create sparse texture view id=%i [%x]\n", id,
                           static_cast<unsigned>(result));
            view = nullptr;
        }
        SetD3D11DebugName(view, Format("SparseTexture-SRV-%d-%dx%d", id, width, height));
    }
    // Registration happens even when creation failed, with null pointers, and comes before the
    // early return for a missing texture.
    RegisterUploadedTexture(id, texture, view);
    if (texture == nullptr)
        return info;
    // One subresource tiling is asked for; what is used afterwards is the tile shape and the
    // number of standard mips.
    UINT tiles = 0, subresources = 1;
    D3D11_PACKED_MIP_DESC packed;
    D3D11_TILE_SHAPE shape;
    D3D11_SUBRESOURCE_TILING tiling;
    device->GetResourceTiling(texture, &tiles, &packed, &shape, &subresources, 0, &tiling);
    SparseTilePoolD3D11 record;
    D3D11_BUFFER_DESC poolDesc;
    // Sixteen tiles to begin with, 1048576 bytes; UploadSparseTextureTile enlarges the pool when
    // it runs out.
    poolDesc.ByteWidth = 16 * kTileBytes;
    poolDesc.MiscFlags = D3D11_RESOURCE_MISC_TILE_POOL;
    result = device->CreateBuffer(&poolDesc, nullptr, &record.pool);
    if (FAILED(result))
    {
        printf_console("d3d11: failed to create sparse texture tile pool id=%i [%x]\n", id,
                       static_cast<unsigned>(result));
        record.pool = nullptr;
    }
    SetD3D11DebugName(record.pool, Format("SparseTexture-TilePool-%d", id));
    // Null coordinates and sizes cover the whole texture, and the reuse flag points all of its
    // tiles at pool tile 0. Regions without data of their own therefore share that one tile.
    const UINT reuse = D3D11_TILE_RANGE_REUSE_SINGLE_TILE, offset = 0;
    context->UpdateTileMappings(texture, 1, nullptr, nullptr, record.pool, 1, &reuse, &offset, nullptr,
                                D3D11_TILE_MAPPING_NO_OVERWRITE);
    record.standardMips = packed.NumStandardMips;
    record.format = format;
    record.dxgiFormat = row.linear;
    // Stands for the shared tile 0. Its mip of -1 can't match an upload, because negative mips are
    // turned away before the search.
    record.mapped.push_back({0, 0, -1, 0});
    auto existing = m_TilePools.find(id);
    if (existing != m_TilePools.end())
        RemoveTilePool(id);
    m_TilePools.emplace(id, std::move(record));
    info.tileWidth = static_cast<int32_t>(shape.WidthInTexels);
    info.tileHeight = static_cast<int32_t>(shape.HeightInTexels);
    return info;
}

// The pointer leads into the map's own record, so it must not be used after RemoveTilePool erases
// that entry.
const SparseTilePoolD3D11* TexturesD3D11::FindTilePool(TextureID texture) const
{
    auto found = m_TilePools.find(texture);
    return found != m_TilePools.end() ? &found->second : nullptr;
}

// Does nothing for an id without a pool. The texture must still be registered for its mappings to
// be cleared; if its record is gone, just the pool is released.
void TexturesD3D11::RemoveTilePool(TextureID texture)
{
    auto found = m_TilePools.find(texture);
    if (found == m_TilePools.end())
        return;
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (record != nullptr && record->texture != nullptr && context != nullptr)
    {
        // A null range needs neither a pool nor an offset. The mappings are dropped before the
        // pool they refer to is released.
        const UINT null = D3D11_TILE_RANGE_NULL;
        context->UpdateTileMappings(record->texture, 1, nullptr, nullptr, nullptr, 1, &null, nullptr, nullptr,
                                    0);
    }
    if (found->second.pool != nullptr)
        found->second.pool->Release();
    m_TilePools.erase(found);
}

// Maps a tile and fills it, refills one that is already mapped, or unmaps it when data is null.
// Tile positions count in tiles, not texels.
void TexturesD3D11::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip,
                                            const std::uint8_t* data, int dataSize, int rowPitch)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(id);
    if (record == nullptr || record->texture == nullptr)
    {
        ErrorString("Could not find texture for D3D11 sparse texture upload");
        return;
    }
    auto found = m_TilePools.find(id);
    if (found == m_TilePools.end())
    {
        ErrorString("Could not find tile pool for D3D11 sparse texture");
        return;
    }
    ID3D11DeviceContext* context = GetD3D11Context();
    SparseTilePoolD3D11& pool = found->second;
    if (context == nullptr || tileX < 0 || tileY < 0 || mip < 0 ||
        static_cast<UINT>(mip) >= record->texture->Desc().MipLevels)
        return;
    // A linear search over the mapped tiles; a hit means the tile already has its own place in the
    // pool.
    auto entry = std::find_if(pool.mapped.begin(), pool.mapped.end(),
                              [&](const SparseTilePoolD3D11::MappedTile& tile)
                              { return tile.x == tileX && tile.y == tileY && tile.mip == mip; });
    const bool unmapping = data == nullptr;
    // Unmapping a tile that isn't mapped ends here, which also keeps the end iterator from being
    // dereferenced below.
    if (unmapping && entry == pool.mapped.end())
        return;
    D3D11_TILED_RESOURCE_COORDINATE coordinate;
    coordinate.X = static_cast<UINT>(tileX);
    coordinate.Y = static_cast<UINT>(tileY);
    // With a single array slice the subresource number is just the mip level.
    coordinate.Subresource = static_cast<UINT>(mip);
    D3D11_TILE_REGION_SIZE size;
    size.NumTiles = 1;
    size.bUseBox = 1;
    size.Width = 1;
    size.Height = 1;
    size.Depth = 1;
    // New data for a mapped tile skips this block and overwrites the pool tile it already owns.
    if (entry == pool.mapped.end() || unmapping)
    {
        // Stays 0 when unmapping, so the region goes back to the shared tile.
        std::uint32_t tile = 0;
        if (unmapping)
        {
            // The pool tile becomes reusable, and the last entry fills the gap, so the order of
            // the list is not kept.
            pool.freeTiles.push_back(entry->tile);
            *entry = pool.mapped.back();
            pool.mapped.pop_back();
        }
        else if (!pool.freeTiles.empty())
        {
            tile = pool.freeTiles.back();
            pool.freeTiles.pop_back();
        }
        else
        {
            // Counting up before use means the shared tile 0 is never handed out. A tile index
            // must stay below the capacity: at a capacity of 16, tile 16 doubles it to 32 tiles,
            // 2097152 bytes.
            tile = ++pool.highest;
            if (tile >= pool.capacity)
            {
                pool.capacity *= 2;
                context->ResizeTilePool(pool.pool, static_cast<std::uint64_t>(pool.capacity) * kTileBytes);
            }
        }
        const UINT reuse = D3D11_TILE_RANGE_REUSE_SINGLE_TILE;
        // Only a new mapping carries the no-overwrite promise; unmapping replaces a mapping that
        // earlier draws may still be using, so it passes 0.
        context->UpdateTileMappings(record->texture, 1, &coordinate, &size, pool.pool, 1, &reuse, &tile,
                                    nullptr, unmapping ? 0 : D3D11_TILE_MAPPING_NO_OVERWRITE);
        if (unmapping)
            return;
        pool.mapped.push_back({tileX, tileY, mip, tile});
    }
    // The tile stays mapped even if there is nothing to copy. The test also keeps the division by
    // rowPitch below from dividing by zero.
    if (dataSize <= 0 || rowPitch <= 0)
        return;
    const std::uint8_t* source = data;
    int pitch = rowPitch;
    std::vector<std::uint8_t> converted;
    const int bytes = GetBytesFromTextureFormat(pool.format);
    // The texture is stored as RGBA8 while the engine's data has another layout, so the pixels are
    // converted first. With 3 bytes per pixel and a row pitch of 384, the width is 128 and the new
    // pitch 512.
    if (pool.dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM && pool.format != kTexFormatRGBA32 && bytes > 0)
    {
        const int width = rowPitch / bytes;
        const int rows = dataSize / rowPitch;
        converted.resize(static_cast<size_t>(width) * rows * 4);
        ConvertToRGBA32(data, converted.data(), width, rows, width * 4, pool.format);
        source = converted.data();
        pitch = width * 4;
    }
    // Standard mips are updated tile by tile. The packed tail is written as a whole mip, where the
    // tile position plays no part, and only if the source holds every row: 32 rows at a pitch of
    // 128 need 4096 bytes.
    if (static_cast<std::uint32_t>(mip) < pool.standardMips)
        context->UpdateTiles(record->texture, &coordinate, &size, source, 0);
    else if (static_cast<size_t>(pitch) * record->texture->Rows(static_cast<UINT>(mip)) <=
             (converted.empty() ? static_cast<size_t>(dataSize)
                                : converted.size())) // never read past the data
        context->UpdateSubresource(record->texture, static_cast<UINT>(mip), nullptr, source,
                                   static_cast<UINT>(pitch), 0);
}
