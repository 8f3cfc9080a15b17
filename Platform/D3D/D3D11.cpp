/*
 * Models a Direct3D 11 device and its immediate context in ordinary memory, without calling a
 * graphics driver. D3D11CreateDevice picks a feature level and makes the device, which checks
 * descriptors and builds textures, buffers, views, shaders and states. The context logs calls
 * through Record while recording is on; maps, copies and updates also work on byte vectors owned
 * by the resources, while draws and dispatches are only logged. Global settings, held in atomics
 * or behind mutexes, let tests force results and limits. Objects are shared by reference counts,
 * so each binding that is kept holds a reference.
 */
#include "Platform/D3D/D3D11.h"

#include "Runtime/FoundationHash/ByteCursor.h"
#include "Runtime/FoundationHash/DXBCChecksum.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <deque>
#include <map>
#include <cstring>
#include <mutex>

namespace d3d
{
namespace
{
// Forced result for hardware devices and for devices on a given adapter. Only a failure code has
// an effect, and WARP creation ignores it.
std::atomic<HRESULT> gHardwareCreationResult{S_OK};
// Upper limit applied by CheckMultisampleQualityLevels and, through it, by CreateTexture2D. The
// setter keeps it at 1 or more, so single-sampled textures can still be made.
std::atomic<UINT> gMaxSampleCount{8};
// Guards gFeatureSupport, a struct that has to be read and replaced as a whole.
std::mutex gFeatureSupportMutex;
D3D11FeatureSupport gFeatureSupport;

// Returns a copy taken under the lock, so a caller works with one consistent set of flags even if
// a test replaces them meanwhile.
D3D11FeatureSupport FeatureSupport()
{
    std::lock_guard<std::mutex> lock(gFeatureSupportMutex);
    return gFeatureSupport;
}

// Puts a state into a context slot. The new reference is added before the old one is dropped: if
// the slot holds the last reference to the same state, the reverse order would destroy it. A null
// state empties the slot, which is how Unbind uses it.
template <class T> void Rebind(T*& slot, T* state)
{
    if (state != nullptr)
        state->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = state;
}

bool IsMultisampled(D3D11_RTV_DIMENSION dimension)
{
    return dimension == D3D11_RTV_DIMENSION_TEXTURE2DMS || dimension == D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
}

bool IsArray(D3D11_RTV_DIMENSION dimension)
{
    return dimension == D3D11_RTV_DIMENSION_TEXTURE2DARRAY ||
           dimension == D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY;
}

// A typed view over a texture: the same format, or the typed or sRGB form of an 8-bit
// four-channel texture.
bool FormatsCompatible(DXGI_FORMAT texture, DXGI_FORMAT view)
{
    if (texture == view)
        return true;
    const auto isRGBA8 = [](DXGI_FORMAT format)
    {
        return format == DXGI_FORMAT_R8G8B8A8_TYPELESS || format == DXGI_FORMAT_R8G8B8A8_UNORM ||
               format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
    };
    // A typeless texture may be seen through a typed view, but a typeless view passes only when
    // the formats are equal, which the first test has already let through.
    return isRGBA8(texture) && isRGBA8(view) && view != DXGI_FORMAT_R8G8B8A8_TYPELESS;
}

// Copies need formats of one family: equal, or the linear and sRGB forms of one layout.
bool CopyCompatible(DXGI_FORMAT a, DXGI_FORMAT b)
{
    const auto family = [](DXGI_FORMAT format) -> int
    {
        switch (format)
        {
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            return 1;
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            return 2;
        case DXGI_FORMAT_BC1_UNORM:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
            return 3;
        case DXGI_FORMAT_BC2_UNORM:
        case DXGI_FORMAT_BC2_UNORM_SRGB:
            return 4;
        case DXGI_FORMAT_BC3_UNORM:
        case DXGI_FORMAT_BC3_UNORM_SRGB:
            return 5;
        default:
            return 0;
        }
    };
    // Family 0 means the format is not listed. Without the non-zero test two different unlisted
    // formats would count as one family; as it is, an unlisted format copies only to itself.
    return a == b || (family(a) != 0 && family(a) == family(b));
}
} // namespace

// Takes the debug object name and refuses any other identifier. Null data is allowed only together
// with a size of 0.
HRESULT ID3D11DeviceChild::SetPrivateData(std::uint32_t guid, UINT size, const void* data)
{
    if (guid != WKPDID_D3DDebugObjectName)
        return E_INVALIDARG;
    if (size != 0 && data == nullptr)
        return E_INVALIDARG;
    SetDebugName(static_cast<const char*>(data), size);
    return S_OK;
}

// Gives the bytes of one row and the number of rows in one depth slice of a level. For BC formats
// a row is a row of 4 x 4 blocks: BC1 at 10 x 6 texels gives 3 * 8 = 24 bytes and 2 rows. Returns
// false with the outputs untouched when the format has no size, so the create methods also use it
// as a format check.
bool GetD3D11LevelLayout(DXGI_FORMAT format, UINT width, UINT height, UINT* rowBytes, UINT* rows)
{
    UINT blockBytes = 0;
    switch (format)
    {
    case DXGI_FORMAT_BC1_UNORM:
    case DXGI_FORMAT_BC1_UNORM_SRGB:
        blockBytes = 8;
        break;
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC2_UNORM_SRGB:
    case DXGI_FORMAT_BC3_UNORM:
    case DXGI_FORMAT_BC3_UNORM_SRGB:
        blockBytes = 16;
        break;
    default:
        break;
    }
    if (blockBytes != 0)
    {
        *rowBytes = ((width + 3) / 4) * blockBytes;
        *rows = (height + 3) / 4;
        return true;
    }
    UINT pixelBytes = GetDXGIFormatBytesPerPixel(format);
    // These branches take precedence over the value from GetDXGIFormatBytesPerPixel. The packed
    // G8R8_G8B8 format stores two texels in 4 bytes, so an odd width rounds up: 5 texels take 3
    // pairs, 12 bytes.
    if (format == DXGI_FORMAT_A8_UNORM)
        pixelBytes = 1;
    else if (format == DXGI_FORMAT_R16_UNORM || format == DXGI_FORMAT_R16_UINT)
        pixelBytes = 2;
    else if (format == DXGI_FORMAT_G8R8_G8B8_UNORM)
    {
        *rowBytes = ((width + 1) / 2) * 4;
        *rows = height;
        return true;
    }
    if (pixelBytes == 0)
        return false;
    *rowBytes = width * pixelBytes;
    *rows = height;
    return true;
}

// Sets up one empty byte vector per subresource, mips times array slices; Memory fills a vector
// when it is first asked for. The depth is raised to at least 1, because it is a factor in the
// size of each subresource.
ID3D11Texture2D::ID3D11Texture2D(const D3D11_TEXTURE2D_DESC& desc, UINT depth, bool volume)
    : m_Desc(desc), m_Depth(depth < 1 ? 1 : depth), m_Volume(volume),
      m_Memory(static_cast<size_t>(desc.MipLevels) * desc.ArraySize)
{
}

// Gives the size of the mip behind a subresource index. Indexes run through the mips of one array
// slice before the next slice, so with 4 mips subresource 6 is mip 2 of slice 1. An index out of
// range returns false and leaves the outputs unset.
bool ID3D11Texture2D::GetLevelSize(UINT subresource, UINT* width, UINT* height, UINT* depth) const
{
    if (subresource >= m_Memory.size() || m_Desc.MipLevels == 0)
        return false;
    const UINT mip = subresource % m_Desc.MipLevels;
    // Each side halves per mip and stops at 1: a 16 x 4 texture is 2 x 1 at mip 3.
    auto level = [mip](UINT size) { return (size >> mip) > 0 ? size >> mip : 1u; };
    *width = level(m_Desc.Width);
    *height = level(m_Desc.Height);
    *depth = level(m_Depth);
    return true;
}

// Rows are stored without padding, so the pitch is just the row's bytes. The result is 0 for a bad
// subresource or a format without a size.
UINT ID3D11Texture2D::RowPitch(UINT subresource) const
{
    UINT width, height, depth, rowBytes = 0, rows = 0;
    if (!GetLevelSize(subresource, &width, &height, &depth) ||
        !GetD3D11LevelLayout(m_Desc.Format, width, height, &rowBytes, &rows))
        return 0;
    return rowBytes;
}

// Counts the rows of one depth slice, in blocks for BC formats. Multiplied by RowPitch it gives
// the slice size that Memory, Map and the copies build on.
UINT ID3D11Texture2D::Rows(UINT subresource) const
{
    UINT width, height, depth, rowBytes = 0, rows = 0;
    if (!GetLevelSize(subresource, &width, &height, &depth) ||
        !GetD3D11LevelLayout(m_Desc.Format, width, height, &rowBytes, &rows))
        return 0;
    return rows;
}

// Returns the bytes of one subresource, with its depth slices one after another, or null when the
// index is out of range. The vector belongs to the texture, and fresh memory reads as zeros.
std::vector<std::uint8_t>* ID3D11Texture2D::Memory(UINT subresource)
{
    UINT width, height, depth;
    if (!GetLevelSize(subresource, &width, &height, &depth))
        return nullptr;
    std::vector<std::uint8_t>& memory = m_Memory[subresource];
    // Made on first use: most render targets are never read back.
    if (memory.empty())
        memory.assign(static_cast<size_t>(RowPitch(subresource)) * Rows(subresource) * depth, 0);
    return &memory;
}

bool ID3D11Texture2D::Implements(InterfaceId id) const
{
    return id == IID_ID3D11Resource || id == IID_ID3D11Texture2D;
}

// The view keeps a reference on its resource, so the resource stays alive after the creator has
// released its own.
ID3D11View::ID3D11View(ID3D11Texture2D* texture, const D3D11_VIEW_DESC_2D& desc)
    : m_Texture(texture), m_Desc(desc)
{
    m_Texture->AddRef();
}

ID3D11View::ID3D11View(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC& desc)
    : m_Buffer(buffer), m_BufferDesc(desc)
{
    m_Buffer->AddRef();
}

// A view is made over either a texture or a buffer, so each pointer is tested before its reference
// is given back.
ID3D11View::~ID3D11View()
{
    if (m_Texture != nullptr)
        m_Texture->Release();
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

bool ID3D11View::Implements(InterfaceId) const
{
    return false;
}

bool ID3D11Query::Implements(InterfaceId) const
{
    return false;
}

bool ID3D11Buffer::Implements(InterfaceId) const
{
    return false;
}

// ---- immediate context

bool ID3D11DeviceContext::Implements(InterfaceId id) const
{
    return id == IID_ID3D11DeviceContext || id == IID_ID3D11DeviceContext2;
}

ID3D11DeviceContext::~ID3D11DeviceContext()
{
    Unbind();
    // Unbind does not cover the compute slots, so their references are dropped here.
    for (ID3D11View*& view : m_ComputeUnorderedAccessViews)
        if (view != nullptr)
        {
            view->Release();
            view = nullptr;
        }
}

// Adds an entry to the call log while recording is on. Arguments are widened to 64 bits and
// pointers become plain addresses. No reference is taken for them, so an entry can outlive the
// object it names and its address must not be followed.
void ID3D11DeviceContext::Record(const char* name, std::vector<std::uint64_t> args)
{
    if (!m_Recording)
        return;
    m_Calls.push_back({name, std::move(args)});
}

size_t ID3D11DeviceContext::CountCalls(const std::string& name) const
{
    size_t count = 0;
    for (const D3D11Call& call : m_Calls)
        count += call.name == name ? 1 : 0;
    return count;
}

// Allows two cases: a dynamic buffer with CPU write access mapped for discard or no-overwrite, and
// a staging buffer with CPU read access mapped for reading. A second map before Unmap fails, as
// does any subresource other than 0. The call is logged even when it is refused.
HRESULT ID3D11DeviceContext::Map(ID3D11Buffer* buffer, UINT subresource, D3D11_MAP type, UINT flags,
                                 D3D11_MAPPED_SUBRESOURCE* mapped)
{
    Record("Map", {reinterpret_cast<std::uintptr_t>(buffer), subresource, type, flags});
    HRESULT injected;
    // A queued result replaces the whole call: it comes before the argument checks and leaves the
    // mapped flag, the counter and the output alone.
    if (TakeD3D11NextResult("Map", &injected))
        return injected;
    const bool stagingRead = buffer != nullptr && buffer->Desc().Usage == D3D11_USAGE_STAGING &&
                             (buffer->Desc().CPUAccessFlags & D3D11_CPU_ACCESS_READ) != 0 &&
                             type == D3D11_MAP_READ;
    if (buffer == nullptr || mapped == nullptr || subresource != 0 || buffer->mapped ||
        (!stagingRead && (buffer->Desc().Usage != D3D11_USAGE_DYNAMIC ||
                          (buffer->Desc().CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0 ||
                          (type != D3D11_MAP_WRITE_DISCARD && type != D3D11_MAP_WRITE_NO_OVERWRITE))))
        return E_INVALIDARG;
    // Discard gives up the old contents. The fill overwrites them, so a caller that still reads
    // old values gets the fill byte instead; no-overwrite keeps what is there.
    if (type == D3D11_MAP_WRITE_DISCARD)
        std::fill(buffer->memory.begin(), buffer->memory.end(), std::uint8_t(0xcd));
    buffer->mapped = true;
    ++buffer->mapCount;
    // The caller gets the buffer's own memory, not a copy. Anything that resizes the vector while
    // it is mapped can leave this pointer dangling.
    mapped->pData = buffer->memory.data();
    mapped->RowPitch = buffer->Desc().ByteWidth;
    mapped->DepthPitch = buffer->Desc().ByteWidth;
    return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Buffer* buffer, UINT subresource)
{
    Record("Unmap", {reinterpret_cast<std::uintptr_t>(buffer), subresource});
    // There is nothing to write back, since the mapped pointer led straight into the buffer's
    // memory.
    if (buffer != nullptr)
        buffer->mapped = false;
}

// Only staging textures can be mapped, and their CPU access flags must cover the direction asked
// for. The mapped flag belongs to the whole texture, so a second subresource cannot be mapped
// until the first is unmapped.
HRESULT ID3D11DeviceContext::Map(ID3D11Texture2D* texture, UINT subresource, D3D11_MAP type, UINT flags,
                                 D3D11_MAPPED_SUBRESOURCE* mapped)
{
    Record("MapTexture", {reinterpret_cast<std::uintptr_t>(texture), subresource, type, flags});
    HRESULT injected;
    // Takes from the same queue as the buffer overload, although the log tells the two apart as
    // Map and MapTexture.
    if (TakeD3D11NextResult("Map", &injected))
        return injected;
    if (texture == nullptr || mapped == nullptr || texture->mapped ||
        subresource >= texture->SubresourceCount())
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC& desc = texture->Desc();
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    // Every type other than a plain read counts as writing, so D3D11_MAP_READ_WRITE needs both
    // access flags.
    const bool writes = type != D3D11_MAP_READ;
    if (desc.Usage != D3D11_USAGE_STAGING || (reads && (desc.CPUAccessFlags & D3D11_CPU_ACCESS_READ) == 0) ||
        (writes && (desc.CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0))
        return E_INVALIDARG;
    // Used without a null test because the index was checked against the subresource count above.
    std::vector<std::uint8_t>* memory = texture->Memory(subresource);
    texture->mapped = true;
    mapped->pData = memory->data();
    mapped->RowPitch = texture->RowPitch(subresource);
    // The bytes of one depth slice, which is the step a caller needs to reach the next slice of a
    // volume.
    mapped->DepthPitch = mapped->RowPitch * texture->Rows(subresource);
    return S_OK;
}

void ID3D11DeviceContext::Unmap(ID3D11Texture2D* texture, UINT subresource)
{
    Record("UnmapTexture", {reinterpret_cast<std::uintptr_t>(texture), subresource});
    if (texture != nullptr)
        texture->mapped = false;
}

// Copies a box of texels from one texture level to another, row by row through the byte vectors.
// The arguments are logged first. As the method returns nothing, a request with null, identical or
// incompatible textures, or with a bad subresource, then ends without any sign to the caller.
void ID3D11DeviceContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource,
                                                UINT x, UINT y, UINT z, ID3D11Resource* source,
                                                UINT sourceSubresource, const D3D11_BOX* box)
{
    std::vector<std::uint64_t> args = {
        reinterpret_cast<std::uintptr_t>(destination), destinationSubresource, x, y, z,
        reinterpret_cast<std::uintptr_t>(source),      sourceSubresource};
    if (box != nullptr)
        for (UINT value : {box->left, box->top, box->front, box->right, box->bottom, box->back})
            args.push_back(value);
    Record("CopySubresourceRegion", std::move(args));
    UINT fromWidth, fromHeight, fromDepth, toWidth, toHeight, toDepth;
    if (destination == nullptr || source == nullptr || destination == source ||
        !CopyCompatible(destination->Desc().Format, source->Desc().Format) ||
        !source->GetLevelSize(sourceSubresource, &fromWidth, &fromHeight, &fromDepth) ||
        !destination->GetLevelSize(destinationSubresource, &toWidth, &toHeight, &toDepth))
        return;
    D3D11_BOX region;
    if (box != nullptr)
        region = *box;
    else
    {
        region.right = fromWidth;
        region.bottom = fromHeight;
        region.back = fromDepth;
    }
    // Clipped to the source level and to the destination level at (x, y, z).
    region.right = std::min(region.right, fromWidth);
    region.bottom = std::min(region.bottom, fromHeight);
    region.back = std::min(region.back, fromDepth);
    // An empty box ends here, and so does a target corner outside the destination. The
    // subtractions below are unsigned, so x beyond toWidth would wrap to a huge width.
    if (region.left >= region.right || region.top >= region.bottom || region.front >= region.back ||
        x >= toWidth || y >= toHeight || z >= toDepth)
        return;
    // With left 2, right 10, x 4 and a destination 8 texels wide, only 4 texels fit, so right
    // becomes 2 + 4 = 6.
    region.right = std::min(region.right, region.left + (toWidth - x));
    region.bottom = std::min(region.bottom, region.top + (toHeight - y));
    region.back = std::min(region.back, region.front + (toDepth - z));
    UINT blockRowBytes = 0, blockRows = 0;
    // Asking for the layout of 4 x 4 texels tells the two kinds of format apart. BC1 answers 8
    // bytes and 1 row, a format of 4 bytes per pixel answers 16 bytes and 4 rows.
    GetD3D11LevelLayout(source->Desc().Format, 4, 4, &blockRowBytes, &blockRows);
    const UINT block = blockRows == 1 ? 4 : 1; // block formats copy whole 4 x 4 blocks
    // The bytes of one copy unit: a whole block, or one pixel found by dividing the unpadded row
    // by its width.
    const UINT pixelBytes = block == 4 ? blockRowBytes : source->RowPitch(sourceSubresource) / fromWidth;
    std::vector<std::uint8_t>& from = *source->Memory(sourceSubresource);
    std::vector<std::uint8_t>& to = *destination->Memory(destinationSubresource);
    const UINT fromPitch = source->RowPitch(sourceSubresource),
               toPitch = destination->RowPitch(destinationSubresource);
    const UINT fromRows = source->Rows(sourceSubresource), toRows = destination->Rows(destinationSubresource);
    // A part of a block counts as a whole one: 6 texels from an aligned left edge are 2 blocks, or
    // 16 bytes in BC1.
    const size_t rowBytes =
        static_cast<size_t>((region.right - region.left + block - 1) / block) * pixelBytes;
    for (UINT slice = 0; slice < region.back - region.front; ++slice)
        for (UINT row = region.top / block; row < (region.bottom + block - 1) / block; ++row)
        {
            // Moves the source row to the target's position, both counted in copy units. In a
            // block format with top 8 and y 4, source row 2 lands in row 1 + 2 - 2 = 1.
            const UINT toRow = y / block + row - region.top / block;
            // A box that is not aligned to blocks can touch more block rows than the destination
            // has. Texel rows 3 and 4 lie in two block rows, while a level 4 texels high holds
            // only one.
            if (row >= fromRows || toRow >= toRows)
                continue;
            // Slices lie back to back without padding. With 2 rows of 24 bytes per slice, row 1 of
            // slice 1 starts at (1 * 2 + 1) * 24 = 72.
            const size_t fromAt = (static_cast<size_t>(region.front + slice) * fromRows + row) * fromPitch +
                                  static_cast<size_t>(region.left / block) * pixelBytes;
            const size_t toAt = (static_cast<size_t>(z + slice) * toRows + toRow) * toPitch +
                                static_cast<size_t>(x / block) * pixelBytes;
            // A row that would run past the end of either vector is left out whole, not shortened.
            if (fromAt + rowBytes <= from.size() && toAt + rowBytes <= to.size())
                std::memcpy(to.data() + toAt, from.data() + fromAt, rowBytes);
        }
}

// Writes the caller's data into a box of one texture level. Unlike CopySubresourceRegion it
// refuses a box that reaches outside the level instead of clipping it. The two pitches describe
// the caller's data only; the texture side uses its own unpadded pitch.
void ID3D11DeviceContext::UpdateSubresource(ID3D11Resource* destination, UINT subresource,
                                            const D3D11_BOX* box, const void* data, UINT rowPitch,
                                            UINT depthPitch)
{
    std::vector<std::uint64_t> args = {reinterpret_cast<std::uintptr_t>(destination), subresource, rowPitch,
                                       depthPitch};
    if (box != nullptr)
        for (UINT value : {box->left, box->top, box->front, box->right, box->bottom, box->back})
            args.push_back(value);
    Record("UpdateSubresource", std::move(args));
    UINT width, height, depth;
    if (destination == nullptr || data == nullptr ||
        !destination->GetLevelSize(subresource, &width, &height, &depth))
        return;
    D3D11_BOX region;
    if (box != nullptr)
        region = *box;
    else
    {
        region.right = width;
        region.bottom = height;
        region.back = depth;
    }
    if (region.right > width || region.bottom > height || region.back > depth ||
        region.left >= region.right || region.top >= region.bottom || region.front >= region.back)
        return;
    UINT blockRowBytes = 0, blockRows = 0;
    GetD3D11LevelLayout(destination->Desc().Format, 4, 4, &blockRowBytes, &blockRows);
    // Same test as in CopySubresourceRegion: one row for 4 x 4 texels means a block format.
    const UINT block = blockRows == 1 ? 4 : 1;
    const UINT pitch = destination->RowPitch(subresource), rows = destination->Rows(subresource);
    const UINT pixelBytes = block == 4 ? blockRowBytes : pitch / width;
    const size_t rowBytes =
        static_cast<size_t>((region.right - region.left + block - 1) / block) * pixelBytes;
    std::vector<std::uint8_t>& to = *destination->Memory(subresource);
    const std::uint8_t* from = static_cast<const std::uint8_t*>(data);
    // The caller's data begins at the near corner of the box, so left, top and front are added to
    // the target offset alone. For a block format a source row is a row of blocks: a box from top
    // 4 to bottom 12 reads rows 0 and 1 and writes block rows 1 and 2.
    for (UINT slice = 0; slice < region.back - region.front; ++slice)
        for (UINT row = 0; row < (region.bottom - region.top + block - 1) / block; ++row)
        {
            const size_t toAt =
                (static_cast<size_t>(region.front + slice) * rows + region.top / block + row) * pitch +
                static_cast<size_t>(region.left / block) * pixelBytes;
            if (toAt + rowBytes <= to.size())
                std::memcpy(to.data() + toAt,
                            from + static_cast<size_t>(slice) * depthPitch +
                                static_cast<size_t>(row) * rowPitch,
                            rowBytes);
        }
}

// Shared body of the six stage setters. The stage numbers are 0 for VS, 1 PS, 2 GS, 3 HS, 4 DS and
// 5 CS, and GetConstantBuffer takes the same ones. A null array unbinds the whole range. Slots
// from kConstantBufferSlots on appear in the log's count but are not bound.
void ID3D11DeviceContext::SetConstantBuffers(const char* name, int stage, UINT start, UINT count,
                                             ID3D11Buffer* const* buffers)
{
    std::vector<std::uint64_t> args = {start, count};
    for (UINT i = 0; i < count && buffers != nullptr; ++i)
        args.push_back(reinterpret_cast<std::uintptr_t>(buffers[i]));
    Record(name, std::move(args));
    for (UINT i = 0; i < count && start + i < kConstantBufferSlots; ++i)
    {
        ID3D11Buffer* buffer = buffers != nullptr ? buffers[i] : nullptr;
        // The new reference comes first, so that binding a buffer again to the slot that holds its
        // last reference does not destroy it.
        if (buffer != nullptr)
            buffer->AddRef();
        if (m_ConstantBuffers[stage][start + i] != nullptr)
            m_ConstantBuffers[stage][start + i]->Release();
        m_ConstantBuffers[stage][start + i] = buffer;
    }
}

void ID3D11DeviceContext::VSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("VSSetConstantBuffers", 0, start, count, buffers);
}
void ID3D11DeviceContext::PSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("PSSetConstantBuffers", 1, start, count, buffers);
}
void ID3D11DeviceContext::GSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("GSSetConstantBuffers", 2, start, count, buffers);
}
void ID3D11DeviceContext::HSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("HSSetConstantBuffers", 3, start, count, buffers);
}
void ID3D11DeviceContext::DSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("DSSetConstantBuffers", 4, start, count, buffers);
}
void ID3D11DeviceContext::CSSetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers)
{
    SetConstantBuffers("CSSetConstantBuffers", 5, start, count, buffers);
}

// Keeps the state object only. The log says whether a blend factor was given, not its value, and
// the sample mask goes nowhere but the log.
void ID3D11DeviceContext::OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask)
{
    Record("OMSetBlendState",
           {reinterpret_cast<std::uintptr_t>(state), factor != nullptr ? 1u : 0u, sampleMask});
    Rebind(m_BlendState, state);
}

void ID3D11DeviceContext::OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef)
{
    Record("OMSetDepthStencilState", {reinterpret_cast<std::uintptr_t>(state), stencilRef});
    Rebind(m_DepthStencilState, state);
    m_StencilRef = stencilRef;
}

void ID3D11DeviceContext::RSSetState(ID3D11RasterizerState* state)
{
    Record("RSSetState", {reinterpret_cast<std::uintptr_t>(state)});
    Rebind(m_RasterizerState, state);
}

// Returns a borrowed pointer without adding a reference, unlike OMGetRenderTargets. Null means
// either an empty slot or a stage or slot out of range.
ID3D11Buffer* ID3D11DeviceContext::GetConstantBuffer(int stage, UINT slot) const
{
    if (stage < 0 || stage >= 6 || slot >= kConstantBufferSlots)
        return nullptr;
    return m_ConstantBuffers[stage][slot];
}

// Drops the references held for the states, the constant buffers of all stages and the output
// targets. ClearState and the destructor both call it, so each slot is set to null after its
// release; otherwise the second run would release the same object again.
void ID3D11DeviceContext::Unbind()
{
    Rebind(m_BlendState, static_cast<ID3D11BlendState*>(nullptr));
    Rebind(m_DepthStencilState, static_cast<ID3D11DepthStencilState*>(nullptr));
    Rebind(m_RasterizerState, static_cast<ID3D11RasterizerState*>(nullptr));
    for (auto& stage : m_ConstantBuffers)
        for (ID3D11Buffer*& buffer : stage)
            if (buffer != nullptr)
            {
                buffer->Release();
                buffer = nullptr;
            }
    UnbindTargets();
}

// Releases the unordered access views bound beside the render targets too, so a plain
// OMSetRenderTargets also unbinds those. The lists and the depth pointer are emptied, which makes
// a repeated call harmless.
void ID3D11DeviceContext::UnbindTargets()
{
    for (ID3D11View* view : m_UnorderedAccessViews)
        if (view != nullptr)
            view->Release();
    m_UnorderedAccessViews.clear();
    for (ID3D11RenderTargetView* view : m_Targets)
        if (view != nullptr)
            view->Release();
    m_Targets.clear();
    if (m_Depth != nullptr)
        m_Depth->Release();
    m_Depth = nullptr;
}

void ID3D11DeviceContext::OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                             ID3D11DepthStencilView* depth)
{
    // The entry holds the count, the first view and the depth view; further views are bound but
    // not logged.
    Record("OMSetRenderTargets",
           {count, reinterpret_cast<std::uintptr_t>(count > 0 && views != nullptr ? views[0] : nullptr),
            reinterpret_cast<std::uintptr_t>(depth)});
    // Take the new references before dropping the old ones: rebinding the same view must
    // not free it on the way.
    std::vector<ID3D11RenderTargetView*> targets;
    for (UINT i = 0; i < count && views != nullptr; ++i)
    {
        if (views[i] != nullptr)
            views[i]->AddRef();
        // Null entries are kept so that an index in the list remains the number of the target
        // slot.
        targets.push_back(views[i]);
    }
    if (depth != nullptr)
        depth->AddRef();
    // Binding targets leaves the states and constant buffers bound.
    UnbindTargets();
    m_Targets = targets;
    m_Depth = depth;
}

void ID3D11DeviceContext::OMSetRenderTargetsAndUnorderedAccessViews(
    UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth, UINT uavStart,
    UINT uavCount, ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts)
{
    std::vector<std::uint64_t> args = {count, reinterpret_cast<std::uintptr_t>(depth), uavStart, uavCount};
    for (UINT i = 0; i < uavCount && uavs != nullptr; ++i)
        args.push_back(reinterpret_cast<std::uintptr_t>(uavs[i]));
    (void)initialCounts;
    // Recording is switched off around the inner call, so that the log shows one combined entry
    // and no OMSetRenderTargets entry besides it.
    const bool recording = m_Recording;
    m_Recording = false;
    // This empties m_UnorderedAccessViews as well, so the new list has to be stored after it.
    OMSetRenderTargets(count, views, depth);
    m_Recording = recording;
    Record("OMSetRenderTargetsAndUnorderedAccessViews", std::move(args));
    // The list is padded with nulls up to uavStart, so that an index equals a slot number. One
    // view at uavStart 2 gives null, null, view.
    std::vector<ID3D11View*> bound(uavStart, nullptr);
    for (UINT i = 0; i < uavCount && uavs != nullptr; ++i)
    {
        if (uavs[i] != nullptr)
            uavs[i]->AddRef();
        bound.push_back(uavs[i]);
    }
    m_UnorderedAccessViews = bound;
}

// Each view handed out carries a new reference, which the caller has to release. Asked-for slots
// beyond the bound targets are set to null, so the caller's array is filled completely.
void ID3D11DeviceContext::OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views,
                                             ID3D11DepthStencilView** depth)
{
    for (UINT i = 0; i < count && views != nullptr; ++i)
    {
        views[i] = i < m_Targets.size() ? m_Targets[i] : nullptr;
        if (views[i] != nullptr)
            views[i]->AddRef();
    }
    if (depth != nullptr)
    {
        *depth = m_Depth;
        if (m_Depth != nullptr)
            m_Depth->AddRef();
    }
}

// Logs the count but only the first viewport's position and size, and keeps that viewport alone.
// The logged numbers lose their fraction, so 0.5 becomes 0; m_Viewport keeps the exact floats.
void ID3D11DeviceContext::RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports)
{
    std::vector<std::uint64_t> args = {count};
    if (count > 0 && viewports != nullptr)
        for (float value :
             {viewports[0].TopLeftX, viewports[0].TopLeftY, viewports[0].Width, viewports[0].Height})
            args.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    Record("RSSetViewports", std::move(args));
    if (count > 0 && viewports != nullptr)
        m_Viewport = viewports[0];
}

// Notes the clear as a colour and a counter on the texture as a whole, whichever mip or slice the
// view selects. ResolveSubresource and the texture form of CopyResource carry that colour on to
// their destination.
void ID3D11DeviceContext::ClearRenderTargetView(ID3D11RenderTargetView* view, const float color[4])
{
    Record("ClearRenderTargetView", {reinterpret_cast<std::uintptr_t>(view)});
    if (view == nullptr || color == nullptr)
        return;
    ID3D11Texture2D* texture = view->GetResource();
    std::memcpy(texture->clearColor, color, sizeof(texture->clearColor));
    ++texture->clearCount;
}

void ID3D11DeviceContext::ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource,
                                             ID3D11Resource* source, UINT sourceSubresource,
                                             DXGI_FORMAT format)
{
    Record("ResolveSubresource", {reinterpret_cast<std::uintptr_t>(destination), destinationSubresource,
                                  reinterpret_cast<std::uintptr_t>(source), sourceSubresource, format});
    // The driver ignores a resolve whose arguments do not fit (the debug layer reports it):
    // a multisampled source into a single-sampled destination of the same size.
    if (destination == nullptr || source == nullptr)
        return;
    const D3D11_TEXTURE2D_DESC& to = destination->Desc();
    const D3D11_TEXTURE2D_DESC& from = source->Desc();
    // The subresource limit is slices times mips: 2 slices with 3 mips allow 0 to 5. The format
    // named by the caller is compared with the destination, which may be typeless while the
    // resolve itself names a typed format.
    if (from.SampleDesc.Count <= 1 || to.SampleDesc.Count != 1 || to.Width != from.Width ||
        to.Height != from.Height || destinationSubresource >= to.ArraySize * to.MipLevels ||
        sourceSubresource >= from.ArraySize * from.MipLevels || !FormatsCompatible(to.Format, format))
        return;
    std::memcpy(destination->clearColor, source->clearColor, sizeof(source->clearColor));
    // The counters move only for a resolve that passed the checks, while the log also holds the
    // ignored ones. Comparing the two shows whether a call took effect.
    ++destination->resolveCount;
    ++m_Resolves;
}

void ID3D11DeviceContext::End(ID3D11Query* query)
{
    if (query != nullptr)
        query->ended = true;
}

// Models a result that arrives late. Until End has been called the query is an invalid call; after
// that each poll uses up one of pendingPolls and returns S_FALSE. With pendingPolls at 2, the
// third call is the first to return S_OK.
HRESULT ID3D11DeviceContext::GetData(ID3D11Query* query, void* data, UINT size, UINT)
{
    if (query == nullptr || !query->ended)
        return DXGI_ERROR_INVALID_CALL;
    if (query->pendingPolls > 0)
    {
        --query->pendingPolls;
        return S_FALSE;
    }
    // The result is optional: without a buffer the call still tells through its return value
    // whether the query is ready.
    if (data != nullptr && size >= 1)
        *static_cast<std::uint8_t*>(data) = 1;
    return S_OK;
}

namespace
{
std::uint64_t Ptr(const void* object)
{
    return reinterpret_cast<std::uintptr_t>(object);
}
} // namespace

// Only logged; no reference is taken. Each buffer adds three values in the order address, stride,
// offset, so buffer i starts at argument 2 + 3 * i. Missing stride or offset arrays are logged as
// zeros.
void ID3D11DeviceContext::IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers,
                                             const UINT* strides, const UINT* offsets)
{
    std::vector<std::uint64_t> args = {start, count};
    for (UINT i = 0; i < count && buffers != nullptr; ++i)
    {
        args.push_back(Ptr(buffers[i]));
        args.push_back(strides != nullptr ? strides[i] : 0);
        args.push_back(offsets != nullptr ? offsets[i] : 0);
    }
    Record("IASetVertexBuffers", std::move(args));
}

void ID3D11DeviceContext::IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset)
{
    Record("IASetIndexBuffer", {Ptr(buffer), format, offset});
}

void ID3D11DeviceContext::IASetInputLayout(ID3D11InputLayout* layout)
{
    Record("IASetInputLayout", {Ptr(layout)});
}

void ID3D11DeviceContext::IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology)
{
    Record("IASetPrimitiveTopology", {topology});
}

// The log entry is the whole effect of a draw. No pixels are produced and no bound state is looked
// at, and the same holds for the other draw calls and for Dispatch.
void ID3D11DeviceContext::Draw(UINT vertexCount, UINT startVertex)
{
    Record("Draw", {vertexCount, startVertex});
}

void ID3D11DeviceContext::DrawIndexed(UINT indexCount, UINT startIndex, std::int32_t baseVertex)
{
    // The base vertex may be negative. Going through a signed 64-bit value keeps the sign, so -1
    // is logged with all 64 bits set and casts back to -1.
    Record("DrawIndexed",
           {indexCount, startIndex, static_cast<std::uint64_t>(static_cast<std::int64_t>(baseVertex))});
}

void ID3D11DeviceContext::DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex,
                                        UINT startInstance)
{
    Record("DrawInstanced", {vertexCount, instanceCount, startVertex, startInstance});
}

// The shader setters log the shader and the number of class instances; the instances themselves
// are ignored. The context keeps no reference, so setting a shader does not keep it alive.
void ID3D11DeviceContext::VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("VSSetShader", {Ptr(shader), count});
}
void ID3D11DeviceContext::PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("PSSetShader", {Ptr(shader), count});
}
void ID3D11DeviceContext::GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("GSSetShader", {Ptr(shader), count});
}
void ID3D11DeviceContext::HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("HSSetShader", {Ptr(shader), count});
}
void ID3D11DeviceContext::DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("DSSetShader", {Ptr(shader), count});
}

namespace
{
// Builds the log arguments shared by the shader resource setters of all stages: start, count, then
// one address per view, so view i is argument 2 + i. With a null array the list ends after the
// count, which still tells how many slots were meant.
std::vector<std::uint64_t> ViewArgs(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    std::vector<std::uint64_t> args = {start, count};
    for (UINT i = 0; i < count && views != nullptr; ++i)
        args.push_back(Ptr(views[i]));
    return args;
}
} // namespace

void ID3D11DeviceContext::VSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("VSSetShaderResources", ViewArgs(start, count, views));
}
void ID3D11DeviceContext::PSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("PSSetShaderResources", ViewArgs(start, count, views));
}
void ID3D11DeviceContext::GSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("GSSetShaderResources", ViewArgs(start, count, views));
}
void ID3D11DeviceContext::HSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("HSSetShaderResources", ViewArgs(start, count, views));
}
void ID3D11DeviceContext::DSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("DSSetShaderResources", ViewArgs(start, count, views));
}

namespace
{
// Same argument layout as ViewArgs, for the sampler setters.
std::vector<std::uint64_t> SamplerArgs(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    std::vector<std::uint64_t> args = {start, count};
    for (UINT i = 0; i < count && samplers != nullptr; ++i)
        args.push_back(Ptr(samplers[i]));
    return args;
}
} // namespace

void ID3D11DeviceContext::VSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("VSSetSamplers", SamplerArgs(start, count, samplers));
}
void ID3D11DeviceContext::PSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("PSSetSamplers", SamplerArgs(start, count, samplers));
}
void ID3D11DeviceContext::GSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("GSSetSamplers", SamplerArgs(start, count, samplers));
}
void ID3D11DeviceContext::HSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("HSSetSamplers", SamplerArgs(start, count, samplers));
}
void ID3D11DeviceContext::DSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("DSSetSamplers", SamplerArgs(start, count, samplers));
}

// Logs the count and the first rectangle only. The edges are signed and widened as in DrawIndexed,
// so a negative edge can be read back. The context keeps no rectangle.
void ID3D11DeviceContext::RSSetScissorRects(UINT count, const D3D11_RECT* rects)
{
    std::vector<std::uint64_t> args = {count};
    if (count > 0 && rects != nullptr)
        for (std::int32_t value : {rects[0].left, rects[0].top, rects[0].right, rects[0].bottom})
            args.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    Record("RSSetScissorRects", std::move(args));
}

void ID3D11DeviceContext::ClearDepthStencilView(ID3D11DepthStencilView* view, UINT flags, float depth,
                                                std::uint8_t stencil)
{
    std::uint32_t depthBits;
    // The depth is logged as its bit pattern, because converting it to an integer would turn 0.5
    // into 0. A depth of 1.0 appears as 0x3F800000.
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    Record("ClearDepthStencilView", {Ptr(view), flags, depthBits, stencil});
}

void ID3D11DeviceContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    Record("CopyResource", {Ptr(destination), Ptr(source)});
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    std::memcpy(destination->clearColor, source->clearColor, sizeof(source->clearColor));
}

void ID3D11DeviceContext::CopyResource(ID3D11Buffer* destination, ID3D11Buffer* source)
{
    Record("CopyResource", {Ptr(destination), Ptr(source)});
    // Buffers must be of equal size; a copy that does not fit changes nothing.
    if (destination == nullptr || source == nullptr || destination == source ||
        destination->memory.size() != source->memory.size())
        return;
    destination->memory = source->memory;
}

// Writes bytes into a default-usage buffer. The box is read along one axis only, with left and
// right as byte offsets: left 16 and right 48 copy the first 32 bytes of data to offset 16.
// Without a box the whole buffer is written, so data must be that long.
void ID3D11DeviceContext::UpdateSubresource(ID3D11Buffer* destination, UINT subresource, const D3D11_BOX* box,
                                            const void* data, UINT rowPitch, UINT depthPitch)
{
    Record("UpdateSubresource", {Ptr(destination), subresource, rowPitch, depthPitch});
    if (destination == nullptr || data == nullptr || subresource != 0 ||
        destination->Desc().Usage != D3D11_USAGE_DEFAULT)
        return;
    const size_t from = box != nullptr ? box->left : 0;
    const size_t to = box != nullptr ? box->right : destination->memory.size();
    // A range that is empty or ends past the buffer is refused as a whole, not cut to fit.
    if (from >= to || to > destination->memory.size())
        return;
    std::memcpy(destination->memory.data() + from, data, to - from);
}

void ID3D11DeviceContext::CSSetShader(ID3D11ComputeShader* shader, ID3D11ClassInstance* const*, UINT count)
{
    Record("CSSetShader", {Ptr(shader), count});
}

// These slots are separate from the views bound beside the render targets, so a change of targets
// leaves them alone. A null array unbinds the range, and slots from 8 on are logged but not bound.
// The initial counts are ignored.
void ID3D11DeviceContext::CSSetUnorderedAccessViews(UINT start, UINT count,
                                                    ID3D11UnorderedAccessView* const* views, const UINT*)
{
    std::vector<std::uint64_t> args = {start, count};
    for (UINT i = 0; i < count && views != nullptr; ++i)
        args.push_back(Ptr(views[i]));
    Record("CSSetUnorderedAccessViews", std::move(args));
    for (UINT i = 0; i < count && start + i < 8; ++i)
    {
        ID3D11View* view = views != nullptr ? views[i] : nullptr;
        // The new reference is taken before the old one is released, as in SetConstantBuffers, in
        // case both are the same view.
        if (view != nullptr)
            view->AddRef();
        if (m_ComputeUnorderedAccessViews[start + i] != nullptr)
            m_ComputeUnorderedAccessViews[start + i]->Release();
        m_ComputeUnorderedAccessViews[start + i] = view;
    }
}

// Logs the request and checks the flags of the resource and the pool, but stores no mapping. Of
// the regions and ranges only the first of each goes into the log. The number of arguments
// therefore varies: coordinates are absent without a region, and the last two values without a
// range.
HRESULT ID3D11DeviceContext::UpdateTileMappings(ID3D11Resource* resource, UINT regionCount,
                                                const D3D11_TILED_RESOURCE_COORDINATE* coordinates,
                                                const D3D11_TILE_REGION_SIZE* sizes, ID3D11Buffer* pool,
                                                UINT rangeCount, const UINT* rangeFlags,
                                                const UINT* poolOffsets, const UINT* rangeTileCounts,
                                                UINT flags)
{
    std::vector<std::uint64_t> args = {Ptr(resource), regionCount, Ptr(pool), rangeCount, flags};
    if (regionCount > 0 && coordinates != nullptr)
        for (UINT value : {coordinates[0].X, coordinates[0].Y, coordinates[0].Z, coordinates[0].Subresource})
            args.push_back(value);
    if (rangeCount > 0)
    {
        args.push_back(rangeFlags != nullptr ? rangeFlags[0] : 0);
        args.push_back(poolOffsets != nullptr ? poolOffsets[0] : 0);
    }
    (void)sizes;
    (void)rangeTileCounts;
    Record("UpdateTileMappings", std::move(args));
    // A call without a pool is accepted. A pool that is given must have been created with the tile
    // pool flag, and the resource with the tiled flag.
    if (resource == nullptr || (resource->Desc().MiscFlags & D3D11_RESOURCE_MISC_TILED) == 0 ||
        (pool != nullptr && (pool->Desc().MiscFlags & D3D11_RESOURCE_MISC_TILE_POOL) == 0))
        return E_INVALIDARG;
    return S_OK;
}

// The size must be a multiple of the 64 KiB tile and not below the present one: a pool of 65536
// bytes can go to 131072 but not back.
HRESULT ID3D11DeviceContext::ResizeTilePool(ID3D11Buffer* pool, std::uint64_t bytes)
{
    Record("ResizeTilePool", {Ptr(pool), bytes});
    if (pool == nullptr || (pool->Desc().MiscFlags & D3D11_RESOURCE_MISC_TILE_POOL) == 0 ||
        bytes % 65536 != 0 || bytes < pool->memory.size())
        return E_INVALIDARG;
    // Added bytes are zero. Growth may move the storage, so pointers taken into it before are no
    // longer valid.
    pool->memory.resize(static_cast<size_t>(bytes));
    return S_OK;
}

// Only logged. The entry holds the address of the source data and not its contents, so the bytes
// cannot be recovered from the log later.
void ID3D11DeviceContext::UpdateTiles(ID3D11Resource* resource,
                                      const D3D11_TILED_RESOURCE_COORDINATE* coordinate,
                                      const D3D11_TILE_REGION_SIZE*, const void* data, UINT flags)
{
    std::vector<std::uint64_t> args = {Ptr(resource), Ptr(data), flags};
    if (coordinate != nullptr)
        for (UINT value : {coordinate->X, coordinate->Y, coordinate->Z, coordinate->Subresource})
            args.push_back(value);
    Record("UpdateTiles", std::move(args));
}

void ID3D11DeviceContext::CSSetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)
{
    Record("CSSetShaderResources", ViewArgs(start, count, views));
}

void ID3D11DeviceContext::CSSetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers)
{
    Record("CSSetSamplers", SamplerArgs(start, count, samplers));
}

void ID3D11DeviceContext::CopyStructureCount(ID3D11Buffer* destination, UINT offset,
                                             ID3D11UnorderedAccessView* source)
{
    Record("CopyStructureCount", {Ptr(destination), offset, Ptr(source)});
}

// Only logged, with an address and an offset per buffer after the count, so buffer i starts at
// argument 1 + 2 * i. A missing offset array is logged as zeros.
void ID3D11DeviceContext::SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets)
{
    std::vector<std::uint64_t> args = {count};
    for (UINT i = 0; i < count && buffers != nullptr; ++i)
    {
        args.push_back(Ptr(buffers[i]));
        args.push_back(offsets != nullptr ? offsets[i] : 0);
    }
    Record("SOSetTargets", std::move(args));
}

void ID3D11DeviceContext::Dispatch(UINT x, UINT y, UINT z)
{
    Record("Dispatch", {x, y, z});
}

void ID3D11DeviceContext::DrawInstancedIndirect(ID3D11Buffer* arguments, UINT offset)
{
    Record("DrawInstancedIndirect", {Ptr(arguments), offset});
}

void ID3D11DeviceContext::GenerateMips(ID3D11ShaderResourceView* view)
{
    Record("GenerateMips", {Ptr(view)});
}

// Drops the graphics bindings and resets the viewport. It makes no log entry of its own and leaves
// the earlier entries in place.
void ID3D11DeviceContext::ClearState()
{
    Unbind();
    m_Viewport = D3D11_VIEWPORT();
}

// ---- device

ID3D11Device::ID3D11Device(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL level, UINT flags)
    : m_Adapter(adapter), m_Context(new ID3D11DeviceContext()), m_FeatureLevel(level), m_Flags(flags)
{
    // The device holds one reference on its adapter in either case: an added one on the caller's,
    // or the first one on an adapter it makes itself. The destructor can therefore release it
    // without asking where it came from.
    if (m_Adapter != nullptr)
        m_Adapter->AddRef();
    else
        m_Adapter = new IDXGIAdapter(0);
}

ID3D11Device::~ID3D11Device()
{
    // Only the device's own reference goes. A context that a caller obtained through
    // GetImmediateContext lives on until that caller releases it.
    m_Context->Release();
    m_Adapter->Release();
}

bool ID3D11Device::Implements(InterfaceId id) const
{
    return id == IID_ID3D11Device || id == IID_ID3D11Device1 || id == IID_ID3D11Device2;
}

// The DXGI device is a separate object, made anew for each query and sharing only the adapter. Two
// queries therefore give different pointers, and the caller owns the one reference of each. All
// other identifiers go to the base class.
HRESULT ID3D11Device::QueryInterface(InterfaceId id, void** object)
{
    if (id == IID_IDXGIDevice && object != nullptr)
    {
        *object = new IDXGIDevice(m_Adapter);
        return S_OK;
    }
    return DXGIObject::QueryInterface(id, object);
}

// Sets the output to null first, then lets a queued result decide, and only then checks the
// descriptor. A failure after the two pointer checks therefore leaves the caller with a null
// texture.
HRESULT ID3D11Device::CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const void*,
                                      ID3D11Texture2D** texture)
{
    if (desc == nullptr || texture == nullptr)
        return E_INVALIDARG;
    *texture = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateTexture2D", &injected))
        return injected;
    UINT levels = 0;
    // The variable levels is reused: the layout call only tests whether the format has a size, and
    // the multisample query then sets it to 0 or 1. A quality must be below it, so 0 is the only
    // one accepted. A full mip chain has to be given as a number, since a MipLevels of 0 is
    // refused, and multisampled textures have exactly one mip.
    if (desc->Width == 0 || desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 ||
        desc->ArraySize == 0 || desc->MipLevels == 0 ||
        !GetD3D11LevelLayout(desc->Format, 1, 1, &levels, &levels) ||
        FAILED(CheckMultisampleQualityLevels(desc->Format, desc->SampleDesc.Count, &levels)) || levels == 0 ||
        desc->SampleDesc.Quality >= levels || (desc->SampleDesc.Count > 1 && desc->MipLevels != 1))
        return E_INVALIDARG;
    *texture = new ID3D11Texture2D(*desc);
    return S_OK;
}

// Makes a volume of at most 2048 texels per side. It follows the same order as CreateTexture2D:
// null output, queued result, descriptor check.
HRESULT ID3D11Device::CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const void*,
                                      ID3D11Texture3D** texture)
{
    if (desc == nullptr || texture == nullptr)
        return E_INVALIDARG;
    *texture = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateTexture3D", &injected))
        return injected;
    UINT rowBytes = 0, rows = 0;
    if (desc->Width == 0 || desc->Height == 0 || desc->Depth == 0 || desc->Width > 2048 ||
        desc->Height > 2048 || desc->Depth > 2048 || desc->MipLevels == 0 ||
        !GetD3D11LevelLayout(desc->Format, 1, 1, &rowBytes, &rows))
        return E_INVALIDARG;
    // A volume is stored as the description of one slice plus a depth. That lets GetLevelSize,
    // Memory and the copy methods serve both kinds of texture with one piece of code.
    D3D11_TEXTURE2D_DESC plane;
    plane.Width = desc->Width;
    plane.Height = desc->Height;
    plane.MipLevels = desc->MipLevels;
    plane.Format = desc->Format;
    plane.SampleDesc.Count = 1;
    plane.Usage = desc->Usage;
    plane.BindFlags = desc->BindFlags;
    plane.CPUAccessFlags = desc->CPUAccessFlags;
    plane.MiscFlags = desc->MiscFlags;
    *texture = new ID3D11Texture3D(plane, desc->Depth, true);
    return S_OK;
}

// Shared body of the four texture view creators. The bind flag says which kind of view is wanted
// and must be among the texture's own flags. Without a descriptor the view gets a dimension that
// follows from the sample count and array size, and covers all slices and mips. A descriptor from
// the caller goes through the same checks as the derived one.
HRESULT ID3D11Device::CreateView(ID3D11Resource* resource, const D3D11_VIEW_DESC_2D* desc, UINT bindFlag,
                                 ID3D11View** view)
{
    if (resource == nullptr || view == nullptr)
        return E_INVALIDARG;
    *view = nullptr;
    const D3D11_TEXTURE2D_DESC& texture = resource->Desc();
    if ((texture.BindFlags & bindFlag) == 0)
        return E_INVALIDARG;
    D3D11_VIEW_DESC_2D viewDesc;
    if (desc != nullptr)
        viewDesc = *desc;
    else
    {
        const bool multisampled = texture.SampleDesc.Count > 1;
        viewDesc.ViewDimension =
            texture.ArraySize > 1
                ? (multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY : D3D11_RTV_DIMENSION_TEXTURE2DARRAY)
                : (multisampled ? D3D11_RTV_DIMENSION_TEXTURE2DMS : D3D11_RTV_DIMENSION_TEXTURE2D);
        viewDesc.ArraySize = texture.ArraySize;
        viewDesc.MipLevels = texture.MipLevels;
    }
    // An unknown format in the descriptor means the texture's own format. It has to be filled in
    // before the checks, which compare formats.
    if (viewDesc.Format == DXGI_FORMAT_UNKNOWN)
        viewDesc.Format = texture.Format;
    const bool multisampled = texture.SampleDesc.Count > 1;
    const bool depthView = bindFlag == D3D11_BIND_DEPTH_STENCIL;
    // Depth views need D24_UNORM_S8_UINT, and other views must not have it. Multisampling must
    // match the texture. A plain dimension needs a single slice; a cube needs a shader view, 6
    // slices and the cube flag. The 3D dimension goes with shader and target views of a volume and
    // with nothing else. Array views must stay inside the texture: first slice 4 with 3 slices of
    // a 6-slice texture ends at 7 and is refused.
    if (!FormatsCompatible(texture.Format, viewDesc.Format) ||
        (depthView != (viewDesc.Format == DXGI_FORMAT_D24_UNORM_S8_UINT)) ||
        IsMultisampled(viewDesc.ViewDimension) != multisampled ||
        (!IsArray(viewDesc.ViewDimension) && texture.ArraySize != 1 && viewDesc.ViewDimension != 0 &&
         viewDesc.ViewDimension != D3D11_SRV_DIMENSION_TEXTURECUBE) ||
        (viewDesc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURECUBE &&
         (bindFlag != D3D11_BIND_SHADER_RESOURCE || texture.ArraySize != 6 ||
          (texture.MiscFlags & D3D11_RESOURCE_MISC_TEXTURECUBE) == 0)) ||
        ((viewDesc.ViewDimension == D3D11_SRV_DIMENSION_TEXTURE3D) !=
         (resource->IsVolume() &&
          (bindFlag == D3D11_BIND_SHADER_RESOURCE || bindFlag == D3D11_BIND_RENDER_TARGET))) ||
        viewDesc.ViewDimension == D3D11_RTV_DIMENSION_UNKNOWN ||
        (IsArray(viewDesc.ViewDimension) &&
         (viewDesc.ArraySize == 0 || viewDesc.FirstArraySlice + viewDesc.ArraySize > texture.ArraySize)) ||
        viewDesc.MostDetailedMip >= texture.MipLevels)
        return E_INVALIDARG;
    *view = new ID3D11View(resource, viewDesc);
    return S_OK;
}

HRESULT ID3D11Device::CreateRenderTargetView(ID3D11Resource* resource,
                                             const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                             ID3D11RenderTargetView** view)
{
    return CreateView(resource, desc, D3D11_BIND_RENDER_TARGET, view);
}

HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Resource* resource,
                                               const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view)
{
    // Shader reads of multisampled textures need feature level 10.0.
    if (resource != nullptr && resource->Desc().SampleDesc.Count > 1 &&
        m_FeatureLevel < D3D_FEATURE_LEVEL_10_0)
        return E_INVALIDARG;
    return CreateView(resource, desc, D3D11_BIND_SHADER_RESOURCE, view);
}

HRESULT ID3D11Device::CreateUnorderedAccessView(ID3D11Resource* resource, const D3D11_VIEW_DESC_2D* desc,
                                                ID3D11UnorderedAccessView** view)
{
    // The output is cleared here because the feature level check returns before CreateView, which
    // would otherwise do it.
    if (view != nullptr)
        *view = nullptr;
    if (m_FeatureLevel < D3D_FEATURE_LEVEL_11_0)
        return E_INVALIDARG;
    return CreateView(resource, desc, D3D11_BIND_UNORDERED_ACCESS, view);
}

HRESULT ID3D11Device::CreateDepthStencilView(ID3D11Resource* resource,
                                             const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                             ID3D11DepthStencilView** view)
{
    return CreateView(resource, desc, D3D11_BIND_DEPTH_STENCIL, view);
}

HRESULT ID3D11Device::CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query)
{
    // The comparison uses the order of the enumeration: kinds after D3D11_QUERY_TIMESTAMP_DISJOINT
    // are refused.
    if (desc == nullptr || query == nullptr || desc->Query > D3D11_QUERY_TIMESTAMP_DISJOINT)
        return E_INVALIDARG;
    // Kinds from D3D11_QUERY_TIMESTAMP on depend on the support flag. Their refusal is E_FAIL, so
    // a caller can tell a missing capability from a bad argument.
    if (desc->Query >= D3D11_QUERY_TIMESTAMP && !FeatureSupport().timestampQueries)
    {
        *query = nullptr;
        return E_FAIL;
    }
    *query = new ID3D11Query(*desc);
    return S_OK;
}

// Separates an unusable format, which fails, from an unsupported sample count, which succeeds with
// 0 levels. Callers have to look at both, as CreateTexture2D does. With the limit at 4, counts 1,
// 2 and 4 give one quality level, while 3 and 8 give none.
HRESULT ID3D11Device::CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount, UINT* levels)
{
    if (levels == nullptr)
        return E_INVALIDARG;
    *levels = 0;
    UINT rowBytes = 0, rows = 0;
    if (!GetD3D11LevelLayout(format, 1, 1, &rowBytes, &rows))
        return E_INVALIDARG;
    // Formats outside the plain colour and depth ones are never multisampled.
    if (GetDXGIFormatBytesPerPixel(format) == 0 && sampleCount != 1)
        return S_OK;
    if ((sampleCount == 1 || sampleCount == 2 || sampleCount == 4 || sampleCount == 8) &&
        sampleCount <= gMaxSampleCount.load())
        *levels = 1;
    return S_OK;
}

HRESULT ID3D11Device::CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initialData,
                                   ID3D11Buffer** buffer)
{
    if (buffer != nullptr)
        *buffer = nullptr;
    HRESULT injected;
    // The queued result is taken before the arguments are looked at, so even an invalid call uses
    // one up.
    if (TakeD3D11NextResult("CreateBuffer", &injected))
        return injected;
    // A constant buffer holds at most 65536 bytes in steps of 16, so 112 passes and 100 does not.
    // A dynamic buffer needs CPU write access. An immutable one needs its data now, because it
    // cannot be written later. Indirect arguments need room for at least 12 bytes, and a
    // structured buffer needs a stride.
    if (desc == nullptr || buffer == nullptr || desc->ByteWidth == 0 ||
        ((desc->BindFlags & D3D11_BIND_CONSTANT_BUFFER) != 0 &&
         (desc->ByteWidth > 65536 || desc->ByteWidth % 16 != 0)) ||
        (desc->Usage == D3D11_USAGE_DYNAMIC && (desc->CPUAccessFlags & D3D11_CPU_ACCESS_WRITE) == 0) ||
        (desc->Usage == D3D11_USAGE_IMMUTABLE &&
         (initialData == nullptr || initialData->pSysMem == nullptr)) ||
        ((desc->MiscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) != 0 && desc->ByteWidth < 12) ||
        ((desc->MiscFlags & D3D11_RESOURCE_MISC_BUFFER_STRUCTURED) != 0 && desc->StructureByteStride == 0))
        return E_INVALIDARG;
    ID3D11Buffer* created = new ID3D11Buffer(*desc);
    // Reads ByteWidth bytes, so the caller's data must be at least that long. The new buffer's
    // memory has to be that long already when its constructor returns.
    if (initialData != nullptr && initialData->pSysMem != nullptr)
        std::memcpy(created->memory.data(), initialData->pSysMem, desc->ByteWidth);
    *buffer = created;
    return S_OK;
}

namespace
{
// Shared body of the five state creators; the entry point name selects the queue of forced
// results. Each success makes a new object, even for a descriptor seen before, so equal states
// cannot be recognised by comparing pointers.
template <class Object, class Desc>
HRESULT CreateState(const char* entryPoint, const Desc* desc, Object** state)
{
    if (state != nullptr)
        *state = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult(entryPoint, &injected))
        return injected;
    if (desc == nullptr || state == nullptr)
        return E_INVALIDARG;
    *state = new Object(*desc);
    return S_OK;
}
} // namespace

namespace
{
// A DXBC container whose size field and checksum match its bytes.
bool IsValidContainer(const void* bytecode, size_t size)
{
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(bytecode);
    // The tag is at byte 0, the checksum at 4, the total size at 24 and the chunk count, which
    // FindChunk reads, at 28. The minimum of 32 bytes covers all of these fields.
    if (bytes == nullptr || size < 32 || std::memcmp(bytes, "DXBC", 4) != 0)
        return false;
    std::uint32_t total;
    // Copied out byte by byte because the caller's pointer need not be aligned for a 32-bit read.
    std::memcpy(&total, bytes + 24, 4);
    if (total != size)
        return false;
    std::uint8_t checksum[16];
    // The checksum covers everything behind itself, from byte 20 to the end. Bytecode that is
    // changed in place needs a new checksum before it is accepted again.
    ComputeDXBCChecksum(bytes + 20, size - 20, checksum);
    return std::memcmp(checksum, bytes + 4, 16) == 0;
}

// Shared body of the shader creators. The queued result comes first, then the container check. The
// program inside is not examined, so bytecode for another stage is not noticed here.
template <class Shader>
HRESULT CreateShader(const char* entryPoint, const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                     Shader** shader)
{
    if (shader != nullptr)
        *shader = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult(entryPoint, &injected))
        return injected;
    // Class linkage is not supported, so any linkage object is refused.
    if (shader == nullptr || linkage != nullptr || !IsValidContainer(bytecode, size))
        return E_INVALIDARG;
    *shader = new Shader(bytecode, size);
    return S_OK;
}
} // namespace

namespace
{
// The payload of the first chunk of that FourCC inside the container, with its size.
const std::uint8_t* FindChunk(const std::uint8_t* bytes, size_t size, const char* fourCC,
                              std::uint32_t* payloadSize)
{
    ByteCursor offsets(bytes, size);
    offsets.Seek(28);
    const std::uint64_t count = offsets.U32LE();
    // The count is held in 64 bits so that count * 4 cannot wrap. An offset table longer than the
    // rest of the container means there is nothing to search.
    if (!offsets.Ok() || count * 4 > offsets.Remaining())
        return nullptr;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // Each chunk is read with a cursor of its own, so a bad offset spoils only that chunk and
        // the search goes on with the next.
        ByteCursor chunk(bytes, size);
        chunk.Seek(offsets.U32LE());
        const std::uint8_t* chunkFourCC = chunk.Bytes(4);
        const std::uint32_t chunkSize = chunk.U32LE();
        const std::uint8_t* payload = chunk.Bytes(chunkSize);
        // The payload is read last, and the code relies on a cursor that has failed staying
        // failed. Testing the payload alone then also covers the tag and size read before it.
        if (payload != nullptr && std::memcmp(chunkFourCC, fourCC, 4) == 0)
        {
            *payloadSize = chunkSize;
            return payload;
        }
    }
    return nullptr;
}

// Compares semantic names without regard to case, so Position matches POSITION. The casts to
// unsigned char are needed because std::tolower is undefined for negative values other than EOF.
bool SameName(const char* a, const std::string& b)
{
    if (std::strlen(a) != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

// Checks that the elements supply what the shader's input signature asks for. Each declared input,
// apart from system values, needs an element with the same name and semantic index. Elements the
// shader does not use are allowed. The signature has to come in a complete container with a
// matching checksum.
HRESULT ID3D11Device::CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                        const void* signature, size_t size, ID3D11InputLayout** layout)
{
    if (layout != nullptr)
        *layout = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateInputLayout", &injected))
        return injected;
    if (layout == nullptr || (count > 0 && elements == nullptr) || count > 32 ||
        !IsValidContainer(signature, size))
        return E_INVALIDARG;
    std::vector<ID3D11InputLayout::Element> kept;
    for (UINT i = 0; i < count; ++i)
    {
        if (elements[i].SemanticName == nullptr || GetDXGIFormatBytesPerPixel(elements[i].Format) == 0)
            return E_INVALIDARG;
        kept.push_back({elements[i].SemanticName, elements[i]});
        // The name was copied into the kept element just above. The caller's string may be gone
        // after this call, so the pointer to it is removed.
        kept.back().desc.SemanticName = nullptr;
    }
    const std::uint8_t* bytes = static_cast<const std::uint8_t*>(signature);
    std::uint32_t payloadSize = 0;
    // Record size and position of the name offset in the ISGN form; the ISG1 form below replaces
    // both.
    size_t stride = 24, nameAt = 0;
    const std::uint8_t* payload = FindChunk(bytes, size, "ISGN", &payloadSize);
    if (payload == nullptr)
    {
        // The newer signature: a stream word before each element, 32 bytes each.
        payload = FindChunk(bytes, size, "ISG1", &payloadSize);
        stride = 32;
        nameAt = 4;
    }
    if (payload == nullptr || payloadSize < 8)
        return E_INVALIDARG;
    // The payload starts with the number of records and one more 32-bit word, which is skipped.
    // The records follow directly.
    ByteCursor table(payload, payloadSize);
    const std::uint64_t declared = table.U32LE();
    table.Skip(4);
    // Checking the whole table once, with a 64-bit product that cannot wrap, means that every
    // record in the loop is complete.
    if (declared * stride > table.Remaining())
        return E_INVALIDARG;
    for (std::uint64_t i = 0; i < declared; ++i)
    {
        // A cursor per record lets the loop read just the first fields: the table itself always
        // moves on by the full stride.
        ByteCursor element(table.Bytes(stride), stride);
        element.Skip(nameAt);
        const std::uint32_t nameOffset = element.U32LE();
        const std::uint32_t semanticIndex = element.U32LE();
        if (!element.Ok() || nameOffset >= payloadSize)
            return E_INVALIDARG;
        // Name offsets count from the start of the chunk's payload, not from the record.
        const char* name = reinterpret_cast<const char*>(payload + nameOffset);
        // The search for the terminator stops at the end of the payload, so a length equal to the
        // remaining bytes means that none was found.
        const size_t nameLength = strnlen(name, payloadSize - nameOffset);
        if (nameLength == payloadSize - nameOffset)
            return E_INVALIDARG; // not terminated inside the chunk
        const std::string semantic(name, nameLength);
        if (semantic.size() >= 3 && std::tolower(static_cast<unsigned char>(semantic[0])) == 's' &&
            std::tolower(static_cast<unsigned char>(semantic[1])) == 'v' && semantic[2] == '_')
            continue; // system values come from the pipeline, not from an element
        bool named = false;
        // The index is stored apart from the name: an input written as TEXCOORD1 needs an element
        // named TEXCOORD with index 1. An element named TEXCOORD1 with index 0 does not match it.
        for (const ID3D11InputLayout::Element& candidate : kept)
            named = named || (candidate.desc.SemanticIndex == semanticIndex &&
                              SameName(semantic.c_str(), candidate.semanticName));
        if (!named)
            return E_INVALIDARG;
    }
    *layout = new ID3D11InputLayout(std::move(kept));
    return S_OK;
}

HRESULT ID3D11Device::CreateVertexShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                         ID3D11VertexShader** shader)
{
    return CreateShader("CreateVertexShader", bytecode, size, linkage, shader);
}

HRESULT ID3D11Device::CreatePixelShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                        ID3D11PixelShader** shader)
{
    return CreateShader("CreatePixelShader", bytecode, size, linkage, shader);
}

HRESULT ID3D11Device::CreateGeometryShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                           ID3D11GeometryShader** shader)
{
    return CreateShader("CreateGeometryShader", bytecode, size, linkage, shader);
}

HRESULT ID3D11Device::CreateHullShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                       ID3D11HullShader** shader)
{
    return CreateShader("CreateHullShader", bytecode, size, linkage, shader);
}

HRESULT ID3D11Device::CreateDomainShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                         ID3D11DomainShader** shader)
{
    return CreateShader("CreateDomainShader", bytecode, size, linkage, shader);
}

// Works out how a tiled texture divides into 64 KiB tiles. Mips that are at least one tile wide
// and high get tiles of their own, and the smaller ones share a single tile. A 1024 x 1024 texture
// of 4-byte texels with 11 mips has 128 x 128 tiles: 64 + 16 + 4 + 1 = 85 for four mips, plus 1
// for the other seven, makes 86. For a null or untiled resource the outputs stay untouched.
void ID3D11Device::GetResourceTiling(ID3D11Resource* resource, UINT* tileCount, D3D11_PACKED_MIP_DESC* packed,
                                     D3D11_TILE_SHAPE* shape, UINT* subresourceCount, UINT firstSubresource,
                                     D3D11_SUBRESOURCE_TILING* tilings)
{
    if (resource == nullptr || (resource->Desc().MiscFlags & D3D11_RESOURCE_MISC_TILED) == 0)
        return;
    const D3D11_TEXTURE2D_DESC& desc = resource->Desc();
    // 64 KiB of texels (4 x 4 blocks for block formats), as square as the size allows.
    UINT blockRowBytes = 0, blockRows = 0;
    GetD3D11LevelLayout(desc.Format, 4, 4, &blockRowBytes, &blockRows);
    const bool block = blockRows == 1;
    // The bytes of one unit. For a plain format the layout call above returned a row of four
    // texels, hence the division by 4.
    const UINT bytesPer = block ? blockRowBytes : std::max(1u, blockRowBytes / 4);
    const UINT units = 65536 / std::max(1u, bytesPer);
    UINT width = 1;
    // Finds the smallest power of two whose square reaches the unit count. Units of 4 bytes give
    // 16384 per tile and a shape of 128 x 128. BC1 blocks give 8192, so 128 x 64 blocks, which the
    // scaling below turns into 512 x 256 texels.
    while (width * width < units)
        width *= 2;
    UINT height = units / width;
    if (block)
    {
        width *= 4;
        height *= 4;
    }
    D3D11_TILE_SHAPE tileShape{width, height, 1};
    UINT standard = 0, tiles = 0;
    for (UINT mip = 0; mip < desc.MipLevels; ++mip)
    {
        const UINT w = std::max(desc.Width >> mip, 1u), h = std::max(desc.Height >> mip, 1u);
        // Mips only get smaller, so the first one below a tile in either direction ends the
        // standard mips.
        if (w < width || h < height)
            break;
        ++standard;
        tiles += ((w + width - 1) / width) * ((h + height - 1) / height);
    }
    if (tileCount != nullptr)
        *tileCount = tiles + (standard < desc.MipLevels ? 1u : 0u);
    if (packed != nullptr)
    {
        packed->NumStandardMips = static_cast<std::uint8_t>(standard);
        packed->NumPackedMips = static_cast<std::uint8_t>(desc.MipLevels - standard);
        packed->NumTilesForPackedMips = standard < desc.MipLevels ? 1 : 0;
        // The shared tile comes after all the standard ones, so its index equals their number.
        packed->StartTileIndexInOverallResource = tiles;
    }
    if (shape != nullptr)
        *shape = tileShape;
    // Fills at most one entry, however much room the caller offers, and writes the count back as
    // 1. A first subresource out of range leaves the count and the entry as they were. Sides round
    // up, so a mip 200 texels wide with tiles of 128 takes 2 tiles.
    if (subresourceCount != nullptr && tilings != nullptr && *subresourceCount > 0 &&
        firstSubresource < desc.MipLevels)
    {
        const UINT w = std::max(desc.Width >> firstSubresource, 1u),
                   h = std::max(desc.Height >> firstSubresource, 1u);
        tilings[0].WidthInTiles = (w + width - 1) / width;
        tilings[0].HeightInTiles = static_cast<std::uint16_t>((h + height - 1) / height);
        tilings[0].DepthInTiles = 1;
        *subresourceCount = 1;
    }
}

// Creates the geometry shader as CreateShader does and then attaches the stream output description
// to it. Entries and strides are copied, so the caller's arrays are needed only during the call.
HRESULT ID3D11Device::CreateGeometryShaderWithStreamOutput(const void* bytecode, size_t size,
                                                           const D3D11_SO_DECLARATION_ENTRY* entries,
                                                           UINT entryCount, const UINT* strides,
                                                           UINT strideCount, UINT rasterizedStream,
                                                           ID3D11ClassLinkage* linkage,
                                                           ID3D11GeometryShader** shader)
{
    if (shader != nullptr)
        *shader = nullptr;
    // These checks come before CreateShader takes a queued result, so a bad declaration leaves the
    // queue as it was. The rasterized stream is either 0 or none, and none needs feature level
    // 11.0.
    if (entries == nullptr || entryCount == 0 || strides == nullptr || strideCount == 0 ||
        (rasterizedStream != 0 && rasterizedStream != D3D11_SO_NO_RASTERIZED_STREAM) ||
        (rasterizedStream == D3D11_SO_NO_RASTERIZED_STREAM && m_FeatureLevel < D3D_FEATURE_LEVEL_11_0))
        return E_INVALIDARG;
    const HRESULT result =
        CreateShader("CreateGeometryShaderWithStreamOutput", bytecode, size, linkage, shader);
    // On failure the shader pointer is null, so the lines below must not be reached.
    if (FAILED(result))
        return result;
    for (UINT i = 0; i < entryCount; ++i)
    {
        D3D11StreamOutputEntry entry;
        // A null name is stored as an empty string, because std::string cannot be assigned from a
        // null pointer.
        entry.semanticName = entries[i].SemanticName != nullptr ? entries[i].SemanticName : "";
        entry.semanticIndex = entries[i].SemanticIndex;
        entry.startComponent = entries[i].StartComponent;
        entry.componentCount = entries[i].ComponentCount;
        (*shader)->streamOutput.push_back(entry);
    }
    (*shader)->strides.assign(strides, strides + strideCount);
    (*shader)->rasterizedStream = rasterizedStream;
    return S_OK;
}

HRESULT ID3D11Device::CreateComputeShader(const void* bytecode, size_t size, ID3D11ClassLinkage* linkage,
                                          ID3D11ComputeShader** shader)
{
    // Refused below feature level 11.0 before CreateShader runs, so the output is cleared here and
    // no queued result is used up.
    if (m_FeatureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        if (shader != nullptr)
            *shader = nullptr;
        return E_INVALIDARG;
    }
    return CreateShader("CreateComputeShader", bytecode, size, linkage, shader);
}

namespace
{
// Shared body of the buffer view creators. Unlike CreateView for textures it has no default, so a
// descriptor with at least one element is required.
HRESULT CreateBufferView(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC* desc, UINT bindFlag,
                         ID3D11View** view)
{
    if (view == nullptr)
        return E_INVALIDARG;
    *view = nullptr;
    if (buffer == nullptr || desc == nullptr || (buffer->Desc().BindFlags & bindFlag) == 0 ||
        desc->NumElements == 0)
        return E_INVALIDARG;
    // A raw view counts in units of 4 bytes and needs a buffer that was created to allow it. Any
    // other view counts in the buffer's structure stride, so a buffer without one is refused.
    const bool raw = (desc->Flags & 1) != 0;
    const UINT stride = raw ? 4 : buffer->Desc().StructureByteStride;
    // The sum is made in 64 bits so that a large first element cannot wrap round to a small one. A
    // buffer of 256 bytes with stride 16 has 16 elements: first 12 with 4 elements fits, with 5 it
    // does not. The stride is tested first because it is the divisor.
    if (stride == 0 ||
        static_cast<std::uint64_t>(desc->FirstElement) + desc->NumElements >
            buffer->Desc().ByteWidth / stride ||
        (raw && ((buffer->Desc().MiscFlags & D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS) == 0)))
        return E_INVALIDARG;
    *view = new ID3D11View(buffer, *desc);
    return S_OK;
}
} // namespace

HRESULT ID3D11Device::CreateShaderResourceView(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC* desc,
                                               ID3D11ShaderResourceView** view)
{
    return CreateBufferView(buffer, desc, D3D11_BIND_SHADER_RESOURCE, view);
}

HRESULT ID3D11Device::CreateUnorderedAccessView(ID3D11Buffer* buffer, const D3D11_BUFFER_VIEW_DESC* desc,
                                                ID3D11UnorderedAccessView** view)
{
    // Same level rule as for texture views, with the output cleared before the early return.
    if (m_FeatureLevel < D3D_FEATURE_LEVEL_11_0)
    {
        if (view != nullptr)
            *view = nullptr;
        return E_INVALIDARG;
    }
    return CreateBufferView(buffer, desc, D3D11_BIND_UNORDERED_ACCESS, view);
}

HRESULT ID3D11Device::CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state)
{
    // This form of the call has no logic operations; CreateBlendState1 is the way to ask for them.
    // The refusal comes before a queued result is taken.
    if (desc != nullptr && desc->RenderTarget[0].LogicOpEnable != 0)
    {
        if (state != nullptr)
            *state = nullptr;
        return E_INVALIDARG;
    }
    return CreateState("CreateBlendState", desc, state);
}

HRESULT ID3D11Device::CreateBlendState1(const D3D11_BLEND_DESC1* desc, ID3D11BlendState1** state)
{
    // A logic operation needs the support flag and cannot be combined with blending on the same
    // target.
    if (desc != nullptr && desc->RenderTarget[0].LogicOpEnable != 0 &&
        (!FeatureSupport().logicOps || desc->RenderTarget[0].BlendEnable != 0))
    {
        if (state != nullptr)
            *state = nullptr;
        return E_INVALIDARG;
    }
    return CreateState("CreateBlendState1", desc, state);
}

HRESULT ID3D11Device::CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                              ID3D11DepthStencilState** state)
{
    return CreateState("CreateDepthStencilState", desc, state);
}

HRESULT ID3D11Device::CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state)
{
    return CreateState("CreateRasterizerState", desc, state);
}

HRESULT ID3D11Device::CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state)
{
    return CreateState("CreateSamplerState", desc, state);
}

// Answers two kinds of query. The size must equal that of the structure belonging to the feature,
// because the answer is written over the caller's memory as that structure.
HRESULT ID3D11Device::CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size)
{
    if (data == nullptr)
        return E_INVALIDARG;
    // One snapshot serves the whole call, so the failure flag and the values reported come from
    // the same setting.
    const D3D11FeatureSupport support = FeatureSupport();
    if (feature == D3D11_FEATURE_D3D11_OPTIONS && size == sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS))
    {
        // The forced failure applies only to a well-formed query; a wrong feature or size still
        // gives E_INVALIDARG.
        if (support.queryFails)
            return E_FAIL;
        D3D11_FEATURE_DATA_D3D11_OPTIONS options;
        options.OutputMergerLogicOp = support.logicOps ? 1 : 0;
        *static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS*>(data) = options;
        return S_OK;
    }
    if (feature == D3D11_FEATURE_D3D11_OPTIONS1 && size == sizeof(D3D11_FEATURE_DATA_D3D11_OPTIONS1))
    {
        if (support.queryFails)
            return E_FAIL;
        D3D11_FEATURE_DATA_D3D11_OPTIONS1 options;
        options.TiledResourcesTier = support.tiledResourcesTier;
        *static_cast<D3D11_FEATURE_DATA_D3D11_OPTIONS1*>(data) = options;
        return S_OK;
    }
    return E_INVALIDARG;
}

// Hands out the single context made with the device, with a new reference that the caller
// releases. All callers share its bindings and its call log.
void ID3D11Device::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context == nullptr)
        return;
    m_Context->AddRef();
    *context = m_Context;
}

// Makes a swap chain buffer as an ordinary texture. Going through CreateTexture2D means that the
// same limits and the same queued results apply. After a failure the buffer is set to null.
HRESULT ID3D11Device::CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer)
{
    D3D11_TEXTURE2D_DESC texture;
    texture.Width = desc.width;
    texture.Height = desc.height;
    texture.ArraySize = desc.arraySize;
    texture.Format = desc.format;
    texture.SampleDesc.Count = desc.sampleCount;
    texture.BindFlags = D3D11_BIND_RENDER_TARGET;
    // Without this flag CreateShaderResourceView would refuse the buffer, since CreateView
    // compares the bind flags.
    if ((desc.usage & DXGI_USAGE_SHADER_INPUT) != 0)
        texture.BindFlags |= D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture2D* created = nullptr;
    const HRESULT result = CreateTexture2D(&texture, nullptr, &created);
    *buffer = created;
    return result;
}

// ---- DXGI device

IDXGIDevice::IDXGIDevice(IDXGIAdapter* adapter) : m_Adapter(adapter)
{
    // With its own reference on the adapter, this object stays usable after the Direct3D device it
    // came from is gone.
    m_Adapter->AddRef();
}

IDXGIDevice::~IDXGIDevice()
{
    m_Adapter->Release();
}

bool IDXGIDevice::Implements(InterfaceId id) const
{
    return id == IID_IDXGIObject || id == IID_IDXGIDevice;
}

// The parent of a DXGI device is its adapter, so the adapter decides which identifiers are
// answered.
HRESULT IDXGIDevice::GetParent(InterfaceId id, void** parent)
{
    return m_Adapter->QueryInterface(id, parent);
}

HRESULT IDXGIDevice::GetAdapter(IDXGIAdapter** adapter)
{
    return m_Adapter->QueryInterface(IID_IDXGIAdapter, reinterpret_cast<void**>(adapter));
}

// ---- creation

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, win32::HMODULE software,
                          UINT flags, const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount,
                          UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* grantedLevel,
                          ID3D11DeviceContext** context)
{
    // Both outputs are cleared first, so each early return below leaves null pointers behind.
    if (device != nullptr)
        *device = nullptr;
    if (context != nullptr)
        *context = nullptr;
    // Each comparison of two conditions requires that both hold or neither does. An adapter goes
    // with the unknown driver type and with no other, and a software module goes with the software
    // type and with no other. A count of levels without a list is refused as well.
    if (sdkVersion != D3D11_SDK_VERSION || (adapter != nullptr) != (driverType == D3D_DRIVER_TYPE_UNKNOWN) ||
        (driverType == D3D_DRIVER_TYPE_SOFTWARE) != (software != nullptr) ||
        (featureLevels == nullptr && featureLevelCount != 0))
        return E_INVALIDARG;
    // These types are valid but not provided. Testing them after the arguments means that a
    // malformed request still gives E_INVALIDARG.
    if (driverType == D3D_DRIVER_TYPE_REFERENCE || driverType == D3D_DRIVER_TYPE_SOFTWARE ||
        driverType == D3D_DRIVER_TYPE_NULL)
        return E_NOTIMPL;
    const bool hardware = driverType == D3D_DRIVER_TYPE_UNKNOWN || driverType == D3D_DRIVER_TYPE_HARDWARE;
    // WARP passes this point, so a test can make hardware creation fail and still have the
    // fallback succeed.
    if (hardware && FAILED(gHardwareCreationResult.load()))
        return gHardwareCreationResult.load();
    static const D3D_FEATURE_LEVEL kDefault[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                 D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,
                                                 D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};
    // Without a list from the caller the levels are tried from 11.0 down to 9.1, so 11.0 is
    // granted.
    if (featureLevels == nullptr)
    {
        featureLevels = kDefault;
        featureLevelCount = 6;
    }
    // The first entry between 9.1 and 11.0 wins, so the caller's order decides and not the highest
    // level. A list of 11.1, 10.0, 11.0 grants 10.0. If no entry is in that range the call fails.
    const D3D_FEATURE_LEVEL* granted = nullptr;
    for (UINT i = 0; i < featureLevelCount && granted == nullptr; ++i)
        if (featureLevels[i] >= D3D_FEATURE_LEVEL_9_1 && featureLevels[i] <= D3D_FEATURE_LEVEL_11_0)
            granted = &featureLevels[i];
    if (granted == nullptr)
        return E_INVALIDARG;
    if (grantedLevel != nullptr)
        *grantedLevel = *granted;
    if (device == nullptr)
        return S_FALSE; // only the level was asked for
    IDXGIAdapter* used = adapter;
    if (driverType == D3D_DRIVER_TYPE_WARP)
        used = new IDXGIAdapter(-1);
    ID3D11Device* created = new ID3D11Device(used, *granted, flags);
    // The device has added its own reference, so the one from new is dropped here. Otherwise the
    // adapter would never be freed.
    if (driverType == D3D_DRIVER_TYPE_WARP)
        used->Release();
    *device = created;
    // The context has a reference of its own, to be released apart from the device. A caller that
    // passes no device pointer does not get here and receives no context either.
    if (context != nullptr)
        created->GetImmediateContext(context);
    return S_OK;
}

// Stays in force until it is set again, unlike the queued results below, which are used up one by
// one.
void SetD3D11HardwareCreationResultForTests(HRESULT result)
{
    gHardwareCreationResult.store(result);
}

namespace
{
// Guards gNextResults, which any creating or mapping call may change.
std::mutex gNextResultMutex;
// Results waiting for each entry point name, oldest first.
std::map<std::string, std::deque<HRESULT>> gNextResults;
} // namespace

// Queues one result. Two results queued for CreateBuffer are returned by the next two CreateBuffer
// calls in the same order, after which the calls work normally again. The name must be the one
// that the method passes to TakeD3D11NextResult.
void SetD3D11NextResultForTests(const std::string& entryPoint, HRESULT result)
{
    std::lock_guard<std::mutex> lock(gNextResultMutex);
    gNextResults[entryPoint].push_back(result);
}

// Drops all results not yet taken. As the queues are global, leftovers of one test would otherwise
// reach the calls of the next.
void ClearD3D11NextResultsForTests()
{
    std::lock_guard<std::mutex> lock(gNextResultMutex);
    gNextResults.clear();
}

// Takes the oldest result queued for the name. The caller returns it at once, even a success code,
// in which case nothing has been created. When the return value is false the output is not
// written, so it must not be read.
bool TakeD3D11NextResult(const char* entryPoint, HRESULT* result)
{
    std::lock_guard<std::mutex> lock(gNextResultMutex);
    // Leaves early in the usual case, before the lookup has to build a std::string from the name.
    if (gNextResults.empty())
        return false;
    auto found = gNextResults.find(entryPoint);
    // A queue that has been used up stays in the map, so finding the name is not enough.
    if (found == gNextResults.end() || found->second.empty())
        return false;
    *result = found->second.front();
    found->second.pop_front();
    return true;
}

// Replaces the whole set, so flags that a test does not mention take the values in its structure
// and not those set before.
void SetD3D11FeatureSupportForTests(const D3D11FeatureSupport& support)
{
    std::lock_guard<std::mutex> lock(gFeatureSupportMutex);
    gFeatureSupport = support;
}

// The limit need not be a valid sample count itself: with 6, counts 1, 2 and 4 are accepted. A
// value of 0 becomes 1.
void SetMaxSampleCountForTests(UINT samples)
{
    gMaxSampleCount.store(samples < 1 ? 1 : samples);
}

UINT GetMaxSampleCount()
{
    return gMaxSampleCount.load();
}

void RegisterD3D11Module()
{
    // The null entry ends the list. The table is static, so its address stays valid after this
    // function returns.
    static const win32::BuiltinExport kExports[] = {
        {"D3D11CreateDevice", reinterpret_cast<void*>(&D3D11CreateDevice)},
        {nullptr, nullptr},
    };
    win32::RegisterBuiltinModule("d3d11.dll", kExports);
}
} // namespace d3d
