/*
 * Answers the Direct3D 9 interfaces in memory: calls are checked and recorded, and nothing is
 * rasterised. Direct3DCreate9 makes the D3D9Object, which reports adapters, modes and formats from
 * the shared adapter description; its CreateDevice validates the presentation parameters and
 * builds a D3D9DeviceImpl, which owns the implicit swap chain and creates the resources. The
 * device, its swap chains, buffers, textures and surfaces hold the same D3D9DeviceShared, which
 * carries the loss state, injected failures and the count that Reset waits on. A lost device has
 * to pass through the not-reset state before Reset can make it operational again.
 */
#include "Platform/D3D/D3D9.h"

#include "Platform/Win32/Module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace d3d
{
// What a device and the resources it made share, so that a resource released after its
// device stays safe: the loss state, the count of default-pool resources a reset waits for,
// and the additional swap chains.
struct D3D9DeviceShared
{
    // The device moves from kOperational to kLost by LoseDeviceForTests, on to kNotReset by
    // EndDeviceLossForTests, and back to kOperational by a successful Reset. A Reset that fails on
    // its parameters, on live resources or on an injected answer also ends in kNotReset, even when
    // the device was operational before.
    enum State
    {
        kOperational,
        kLost,
        kNotReset,
    };
    std::atomic<int> state{kOperational};
    // Counts default-pool buffers and textures, surfaces made with `counted` set, and additional
    // swap chains. Each adds one in its constructor and takes one away in its destructor, so Reset
    // can demand 0. Back buffers, the automatic depth buffer and texture level surfaces stay out
    // of it.
    std::atomic<int> liveResources{0};
    // Answers tests asked for, per call kind; S_OK means none.
    std::array<HRESULT, static_cast<size_t>(D3D9Call::kCount)> injected{};
    // Kept here and not only in the surface, so the device can still report the area after the
    // surface that was locked has been released.
    win32::Rect lastSurfaceLock{};

    // The injected answer for the call, consumed.
    HRESULT TakeInjected(D3D9Call call)
    {
        // A reference, so that storing S_OK clears the slot itself. An injected answer therefore
        // hits one call: after FailNextForTests(kLock, error), the first buffer or texture lock
        // returns the error and the second runs normally. Callers act on the result only when
        // FAILED, so an injected success code is used up without effect.
        HRESULT& slot = injected[static_cast<size_t>(call)];
        const HRESULT result = slot;
        slot = S_OK;
        return result;
    }
};

// The bytes start at zero and live as long as the buffer, in whichever pool it was asked for; the
// pool decides only whether the buffer counts towards the reset. The body reads m_Shared and not
// `shared`, which has been moved from by then.
D3D9Buffer::D3D9Buffer(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t size, std::uint32_t usage,
                       D3DPOOL pool)
    : m_Shared(std::move(shared)), m_Bytes(size, 0), m_Usage(usage), m_Pool(pool)
{
    if (m_Pool == D3DPOOL_DEFAULT)
        ++m_Shared->liveResources;
}

D3D9Buffer::~D3D9Buffer()
{
    if (m_Pool == D3DPOOL_DEFAULT)
        --m_Shared->liveResources;
}

// Checks run from the cheapest to the most specific, and nothing in the buffer changes until all
// have passed, so a refused lock leaves the previous flags, offset and count in place. `*data` is
// cleared first, so a failing call with a valid pointer hands back null.
HRESULT D3D9Buffer::Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags)
{
    if (data == nullptr)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    // The kLock slot is shared with texture levels, so an injected failure goes to whichever of
    // the two is locked next. A null `data` returns before this line and leaves the injection
    // waiting.
    const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kLock);
    if (FAILED(injected))
        return injected;
    // One lock at a time: a second Lock before Unlock is refused, even for a range that doesn't
    // overlap the first.
    if (m_Locked)
        return D3DERR_INVALIDCALL;
    // Discard and no-overwrite are promises about a buffer that is refilled while in use, so they
    // are accepted only with D3DUSAGE_DYNAMIC, and not both at once, since one gives up the old
    // contents and the other keeps them.
    const bool dynamic = (m_Usage & D3DUSAGE_DYNAMIC) != 0;
    if ((flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) != 0 && !dynamic)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_DISCARD) != 0 && (flags & D3DLOCK_NOOVERWRITE) != 0)
        return D3DERR_INVALIDCALL;
    // The sum is made in 64 bits so that it can't wrap. With a 256-byte buffer, offset 0xFFFFFFF0
    // and size 0x20 give 0x100000010 and are refused, where a 32-bit sum would give 0x10 and pass.
    // A size of 0 checks the offset alone, and an offset equal to the buffer size is still
    // accepted.
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + (size == 0 ? 0 : size);
    if (offset > m_Bytes.size() || end > m_Bytes.size())
        return D3DERR_INVALIDCALL;
    // The whole buffer is overwritten, not just the locked range. Code that discards and then
    // relies on bytes it wrote earlier reads 0xCD instead of getting the old data by luck.
    if ((flags & D3DLOCK_DISCARD) != 0)
        std::fill(m_Bytes.begin(), m_Bytes.end(), 0xCD); // the old contents are gone
    m_Locked = true;
    m_LastLockFlags = flags;
    m_LastLockOffset = offset;
    ++m_LockCount;
    *data = m_Bytes.data() + offset;
    return S_OK;
}

// The injected answer is taken before the lock state is looked at, and when it is a failure the
// buffer stays locked, so a later Unlock can still succeed.
HRESULT D3D9Buffer::Unlock()
{
    const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kUnlock);
    if (FAILED(injected))
        return injected;
    if (!m_Locked)
        return D3DERR_INVALIDCALL;
    m_Locked = false;
    return S_OK;
}

namespace
{
// The formats stored as 4 x 4 blocks. Sizes, pitches and lock rectangles of these are counted in
// blocks, so a format added here also needs its block size in TexturePixelBytes.
bool IsBlockFormat(D3DFORMAT format)
{
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5;
}
// Bytes per pixel (per 4 x 4 block for the compressed formats); 0 for unknown formats.
std::uint32_t TexturePixelBytes(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_DXT1:
        return 8;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return 16;
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_G8R8_G8B8:
    case D3DFMT_D16:
    case D3DFMT_DF16:
        return 2;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INTZ:
    case D3DFMT_D24S8:
        return 4;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_G32R32F:
        return 8;
    case D3DFMT_A32B32G32R32F:
        return 16;
    default:
        return 0;
    }
}
// Halves the size once per level and stops at 1. A size of 20 gives 20, 10, 5, 2, 1 and then stays
// at 1. Shifting a 32-bit value by 32 or more is undefined in C++, hence the test on the level
// before the shift.
std::uint32_t LevelSize(std::uint32_t size, std::uint32_t level)
{
    const std::uint32_t value = level < 32 ? size >> level : 0;
    return value == 0 ? 1 : value;
}
} // namespace

IDirect3DBaseTexture9::IDirect3DBaseTexture9(std::shared_ptr<D3D9DeviceShared> shared, D3DRESOURCETYPE type,
                                             std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                             std::uint32_t levels, D3DFORMAT format, D3DPOOL pool,
                                             std::uint32_t usage)
    : m_Usage(usage), m_Shared(std::move(shared)), m_Type(type), m_Width(width), m_Height(height),
      m_Depth(depth), m_Levels(levels), m_Format(format), m_Pool(pool)
{
    // Memory is laid out face by face, with all levels of one face together, so a level is found
    // at face * levels + level. In a cube with 3 levels, face 2 level 1 is entry 7 of 18.
    // LockLevel, UnlockLevel and MakeLevelSurface use the same formula and must change together
    // with this loop.
    const std::uint32_t faces = type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    const std::uint32_t bytes = TexturePixelBytes(format);
    for (std::uint32_t face = 0; face < faces; ++face)
        for (std::uint32_t level = 0; level < levels; ++level)
        {
            // The product is taken in 64 bits because a large volume exceeds 32: 2048 x 2048 x
            // 2048 pixels of 4 bytes are 34,359,738,368 bytes.
            std::uint64_t w = GetWidth(level), h = GetHeight(level);
            if (IsBlockFormat(format))
            {
                // Rounds up to whole blocks, so the smallest levels still take one. A 10 x 10 DXT1
                // level is 3 x 3 blocks of 8 bytes, 72 in all, and a 1 x 1 level is one block of
                // 8.
                w = (w + 3) / 4;
                h = (h + 3) / 4;
            }
            m_Memory.emplace_back(static_cast<size_t>(w * h * GetDepth(level) * bytes), 0);
        }
    // One lock flag for each entry of m_Memory under the same index, so separate levels and faces
    // can be locked at the same time.
    m_Locked.assign(m_Memory.size(), false);
    if (m_Pool == D3DPOOL_DEFAULT)
        ++m_Shared->liveResources;
}

// Gives up the reference the texture keeps on each level surface it has made. A surface the caller
// still holds outlives the texture, and can, because it has its own share of the device state.
IDirect3DBaseTexture9::~IDirect3DBaseTexture9()
{
    for (IDirect3DSurface9* surface : m_LevelSurfaces)
        if (surface != nullptr)
            surface->Release();
    if (m_Pool == D3DPOOL_DEFAULT)
        --m_Shared->liveResources;
}

std::uint32_t IDirect3DBaseTexture9::GetWidth(std::uint32_t level) const
{
    return LevelSize(m_Width, level);
}
std::uint32_t IDirect3DBaseTexture9::GetHeight(std::uint32_t level) const
{
    return LevelSize(m_Height, level);
}
std::uint32_t IDirect3DBaseTexture9::GetDepth(std::uint32_t level) const
{
    return LevelSize(m_Depth, level);
}

// Returns the stored bytes of one level, or null when it doesn't exist. The pointer refers to the
// texture's own memory, so it shows later writes and dies with the texture.
const std::vector<std::uint8_t>* IDirect3DBaseTexture9::GetLevelBytesForTests(std::uint32_t face,
                                                                              std::uint32_t level) const
{
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    // The level needs its own test, because a level that is too high can still give an index
    // inside the array. With 3 levels, face 0 level 3 would be entry 3, which is face 1 level 0.
    return level < m_Levels && index < m_Memory.size() ? &m_Memory[index] : nullptr;
}

// The common path of LockRect on flat and cube textures and of LockBox on volumes. It expects
// `bits` and `rowPitch` to be valid, which the callers ensure by testing their `locked` pointer,
// while `slicePitch` and `rect` may be null. The pitches are written only on success; `*bits` is
// null after a failure.
HRESULT IDirect3DBaseTexture9::LockLevel(std::uint32_t face, std::uint32_t level, std::int32_t* rowPitch,
                                         std::int32_t* slicePitch, void** bits, const win32::Rect* rect)
{
    *bits = nullptr;
    const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kLock);
    if (FAILED(injected))
        return injected;
    const std::uint32_t faces = m_Type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    if (face >= faces || level >= m_Levels)
        return D3DERR_INVALIDCALL;
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    // The flag is per level and not per rectangle, so two rectangles of one level can't be locked
    // together.
    if (m_Locked[index])
        return D3DERR_INVALIDCALL;
    const bool blocks = IsBlockFormat(m_Format);
    const std::uint32_t width = GetWidth(level), height = GetHeight(level);
    const std::uint32_t bytes = TexturePixelBytes(m_Format);
    // The distance between rows, or between rows of blocks for a compressed format. It belongs to
    // the whole level, whatever rectangle is locked. A DXT1 level 10 pixels wide is 3 blocks of 8
    // bytes, so 24.
    const std::uint32_t pitch = (blocks ? (width + 3) / 4 : width) * bytes;
    const std::uint32_t rows = blocks ? (height + 3) / 4 : height;
    std::uint8_t* base = m_Memory[index].data();
    if (rect != nullptr)
    {
        // The signs are tested before the casts to unsigned, which would turn a negative edge into
        // a huge number. Empty and inverted rectangles are refused here too.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<std::uint32_t>(rect->right) > width ||
            static_cast<std::uint32_t>(rect->bottom) > height)
            return D3DERR_INVALIDCALL;
        // A rectangle in a compressed level has to begin on a block corner, since the pointer can
        // only name a whole block. The right and bottom edges aren't held to this.
        if (blocks && (rect->left % 4 != 0 || rect->top % 4 != 0))
            return D3DERR_INVALIDCALL;
        const std::uint32_t x = blocks ? rect->left / 4 : rect->left;
        const std::uint32_t y = blocks ? rect->top / 4 : rect->top;
        // Moves from the start of the level to the first pixel or block asked for. In a 64-wide
        // DXT5 level the pitch is 256; left 8 and top 4 become block column 2 and row 1, giving
        // 256 + 32 = 288 bytes.
        base += static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
    }
    *rowPitch = static_cast<std::int32_t>(pitch);
    if (slicePitch != nullptr)
        *slicePitch = static_cast<std::int32_t>(pitch * rows);
    *bits = base;
    m_Locked[index] = true;
    ++m_LockCount;
    return S_OK;
}

// Clears the flag that LockLevel set. A level that isn't locked or doesn't exist is refused.
// Unlike Unlock on a buffer, it takes no injected answer.
HRESULT IDirect3DBaseTexture9::UnlockLevel(std::uint32_t face, std::uint32_t level)
{
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    if (level >= m_Levels || index >= m_Locked.size() || !m_Locked[index])
        return D3DERR_INVALIDCALL;
    m_Locked[index] = false;
    return S_OK;
}

namespace
{
// Declared ahead of its definition further down because MakeLevelSurface needs it. Both stand in
// the unnamed namespace of the same source, so they are one function.
D3DSURFACE_DESC MakeSurfaceDesc(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                std::uint32_t usage, std::uint32_t samples, std::uint32_t quality);
} // namespace

// Hands out a surface for one level and keeps it, so asking twice for the same level gives the
// same pointer. Colour, depth and other state recorded on the surface therefore persist between
// calls. Volume textures have no level surfaces and are refused.
HRESULT IDirect3DBaseTexture9::MakeLevelSurface(std::uint32_t face, std::uint32_t level,
                                                IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const std::uint32_t faces = m_Type == D3DRTYPE_CUBETEXTURE ? 6 : 1;
    if (face >= faces || level >= m_Levels || m_Type == D3DRTYPE_VOLUMETEXTURE)
        return D3DERR_INVALIDCALL;
    const size_t index = static_cast<size_t>(face) * m_Levels + level;
    // The list is sized on first use, so a texture whose surfaces are never asked for carries
    // none. It has one entry for each level of each face and is never resized again, since
    // m_Memory keeps its size.
    if (m_LevelSurfaces.size() < m_Memory.size())
        m_LevelSurfaces.resize(m_Memory.size(), nullptr);
    if (m_LevelSurfaces[index] != nullptr)
    {
        m_LevelSurfaces[index]->AddRef();
        *surface = m_LevelSurfaces[index];
        return S_OK;
    }
    // Only the two usages that SetRenderTarget and SetDepthStencilSurface test are passed on. A
    // level of a plain texture gets usage 0 and can't be bound as a target.
    const std::uint32_t usage = m_Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL);
    IDirect3DSurface9* made = new IDirect3DSurface9(
        m_Shared, MakeSurfaceDesc(GetWidth(level), GetHeight(level), m_Format, usage, D3DMULTISAMPLE_NONE, 0),
        false);
    // Record which part of the texture this surface shows, since the description holds only its
    // size, format and usage.
    made->m_Face = static_cast<int>(face);
    made->m_Level = static_cast<int>(level);
    made->AddRef(); // the texture's own reference
    m_LevelSurfaces[index] = made;
    *surface = made;
    return S_OK;
}

// A flat texture is face 0 without a slice pitch. The lock flags have no name here because they
// are ignored: a discard leaves a texture's bytes as they were, unlike in a buffer.
HRESULT IDirect3DTexture9::LockRect(std::uint32_t level, D3DLOCKED_RECT* locked, const win32::Rect* rect,
                                    std::uint32_t)
{
    if (locked == nullptr)
        return D3DERR_INVALIDCALL;
    return LockLevel(0, level, &locked->Pitch, nullptr, &locked->pBits, rect);
}

// The face value goes on as a plain number. LockLevel refuses one of 6 or more.
HRESULT IDirect3DCubeTexture9::LockRect(D3DCUBEMAP_FACES face, std::uint32_t level, D3DLOCKED_RECT* locked,
                                        const win32::Rect* rect, std::uint32_t)
{
    if (locked == nullptr)
        return D3DERR_INVALIDCALL;
    return LockLevel(face, level, &locked->Pitch, nullptr, &locked->pBits, rect);
}

HRESULT IDirect3DVolumeTexture9::LockBox(std::uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box,
                                         std::uint32_t)
{
    if (locked == nullptr || box != nullptr)
        return D3DERR_INVALIDCALL; // whole levels only
    return LockLevel(0, level, &locked->RowPitch, &locked->SlicePitch, &locked->pBits, nullptr);
}

// Byte size of one vertex element. 0 means the type isn't supported; CreateVertexDeclaration
// refuses such an element, so the sizes StreamsHold adds up are not 0.
std::uint32_t GetD3D9DeclTypeSize(std::uint8_t type)
{
    switch (type)
    {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_FLOAT16_2:
        return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_FLOAT16_4:
        return 8;
    case D3DDECLTYPE_FLOAT3:
        return 12;
    case D3DDECLTYPE_FLOAT4:
        return 16;
    default:
        return 0;
    }
}

namespace
{
// One Direct3D 9 adapter per monitor, in the order of the shared description.
bool FindMonitor(std::uint32_t adapter, MonitorDesc* monitor, AdapterDesc* owner)
{
    // The description is asked for again on each call, so the results are copied out: `adapters`
    // is gone when the function returns.
    const std::vector<AdapterDesc> adapters = GetAdapters();
    std::uint32_t index = 0;
    for (const AdapterDesc& desc : adapters)
        for (const MonitorDesc& output : desc.monitors)
            if (index++ == adapter)
            {
                if (monitor != nullptr)
                    *monitor = output;
                if (owner != nullptr)
                    *owner = desc;
                return true;
            }
    return false;
}

std::uint32_t CountMonitors()
{
    std::uint32_t count = 0;
    for (const AdapterDesc& desc : GetAdapters())
        count += static_cast<std::uint32_t>(desc.monitors.size());
    return count;
}

// The one link between the bit depth in the shared description and the Direct3D 9 format. A depth
// outside the list gives D3DFMT_UNKNOWN, which matches no display format, so such a mode can't
// satisfy a full-screen request.
D3DFORMAT FormatForDepth(std::uint32_t bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 32:
        return D3DFMT_X8R8G8B8;
    case 30:
        return D3DFMT_A2R10G10B10;
    case 16:
        return D3DFMT_R5G6B5;
    case 15:
        return D3DFMT_X1R5G5B5;
    default:
        return D3DFMT_UNKNOWN;
    }
}

D3DDISPLAYMODE ToDisplayMode(const DisplayModeDesc& mode)
{
    D3DDISPLAYMODE result;
    result.Width = mode.width;
    result.Height = mode.height;
    // Whole hertz, rounded down: 60000 / 1001 becomes 59. A full-screen request for exactly 60
    // then doesn't match that mode, while one of 0 accepts any rate. A zero denominator gives 0
    // instead of dividing by it.
    result.RefreshRate = mode.refreshDenominator != 0 ? mode.refreshNumerator / mode.refreshDenominator : 0;
    result.Format = FormatForDepth(mode.bitsPerPixel);
    return result;
}

// The formats a display can run in. They are the ones FormatForDepth can produce; the formats with
// alpha exist only as back buffers.
bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_X1R5G5B5 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_A2R10G10B10;
}

// The display format a full-screen back buffer of this format runs on.
D3DFORMAT DisplayFormatOfBackBuffer(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
        return D3DFMT_X1R5G5B5;
    case D3DFMT_R5G6B5:
        return D3DFMT_R5G6B5;
    case D3DFMT_A2R10G10B10:
        return D3DFMT_A2R10G10B10;
    default:
        return D3DFMT_UNKNOWN;
    }
}

// There is no ten-bit format in this list. On a 30-bit desktop, a windowed request that leaves its
// format open becomes A2R10G10B10 and is refused; the caller has to name another format.
bool IsWindowedBackBufferFormat(D3DFORMAT format)
{
    return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 ||
           format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5;
}

// The formats for depth surfaces. INTZ and DF16 are absent because they are granted only as depth
// textures, in CheckDeviceFormat.
bool IsDepthFormat(D3DFORMAT format)
{
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D24S8 || format == D3DFMT_D32 ||
           format == D3DFMT_D16_LOCKABLE;
}

// Used both for answering format questions and for creating targets, so what is granted for a
// render target surface can also be made by CreateRenderTarget.
bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_G32R32F:
    case D3DFMT_A32B32G32R32F:
    case D3DFMT_L8:
    case D3DFMT_NULL: // colourless targets beside a depth buffer
        return true;
    default:
        return false;
    }
}

bool IsTextureFormat(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A8L8:
    case D3DFMT_L16:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
    case D3DFMT_G8R8_G8B8:
        return true;
    default:
        // Whatever can be rendered to can also be sampled, so the list above names only the
        // formats that can't be render targets.
        return IsRenderTargetFormat(format);
    }
}

bool IsValidInterval(std::uint32_t interval, bool windowed)
{
    if (interval == D3DPRESENT_INTERVAL_DEFAULT || interval == D3DPRESENT_INTERVAL_ONE ||
        interval == D3DPRESENT_INTERVAL_IMMEDIATE)
        return true;
    // Waiting for more than one vertical blank is a full-screen presentation.
    return !windowed && (interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
                         interval == D3DPRESENT_INTERVAL_FOUR);
}

// Reports the number of quality levels, 0 when the type isn't available; a valid quality is below
// that number. The nonmaskable type has 4 levels, so qualities 0 to 3 pass and 4 fails. The types
// 2, 4 and 8 have one level, so only quality 0 passes, and they need a colour or depth target
// format. `qualityLevels` may be null.
HRESULT CheckMultiSample(D3DFORMAT format, std::uint32_t type, std::uint32_t* qualityLevels)
{
    std::uint32_t levels = 0;
    if (type == D3DMULTISAMPLE_NONE)
        levels = 1;
    else if (type == D3DMULTISAMPLE_NONMASKABLE)
        levels = 4;
    else if ((type == 2 || type == 4 || type == 8) && (IsRenderTargetFormat(format) || IsDepthFormat(format)))
        levels = 1;
    if (qualityLevels != nullptr)
        *qualityLevels = levels;
    return levels != 0 ? S_OK : D3DERR_NOTAVAILABLE;
}

// The single set of test controls. As a local static it is built on first use, so it's ready even
// when called while other globals are still being set up.
D3D9TestControls& Controls()
{
    static D3D9TestControls controls;
    return controls;
}

// The hardware type is served at all times, the reference type only when a test has switched it
// on. Other types are refused by the callers with D3DERR_NOTAVAILABLE.
bool IsServedType(D3DDEVTYPE type)
{
    return type == D3DDEVTYPE_HAL || (type == D3DDEVTYPE_REF && Controls().referenceAvailable);
}

bool Listed(const std::vector<D3DFORMAT>& formats, D3DFORMAT format)
{
    for (D3DFORMAT listed : formats)
        if (listed == format)
            return true;
    return false;
}

// Builds the capabilities anew on each call, so a change to the test controls shows in the next
// query, even on a device that already exists. CreateShader takes its version limits from here.
D3DCAPS9 MakeCaps(std::uint32_t adapter, D3DDEVTYPE type)
{
    D3DCAPS9 caps{};
    caps.DeviceType = type;
    caps.AdapterOrdinal = adapter;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                                 D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                                 D3DPRESENT_INTERVAL_FOUR;
    caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    // CheckTexture has its own size limits and doesn't read these fields. A change here, or one
    // made through `adjustCaps`, alters what is reported but not which sizes can be created.
    caps.MaxTextureWidth = 8192;
    caps.MaxTextureHeight = 8192;
    caps.MaxSimultaneousTextures = 8;
    caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    caps.NumSimultaneousRTs = 4;
    caps.Caps2 = D3DCAPS2_CANAUTOGENMIPMAP;
    caps.TextureCaps = D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP;
    caps.RasterCaps = D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_ANISOTROPY;
    caps.MaxAnisotropy = 16;
    caps.DeclTypes = D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    caps.SrcBlendCaps = D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_DESTCOLOR;
    caps.DestBlendCaps = D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_DESTCOLOR;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_BLENDOP | D3DPMISCCAPS_SEPARATEALPHABLEND |
                             D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS | D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING;
    caps.StencilCaps = D3DSTENCILCAPS_TWOSIDED;
    // Runs last, so a test's changes override the values above.
    if (Controls().adjustCaps != nullptr)
        Controls().adjustCaps(caps);
    return caps;
}

// Checks presentation parameters for an adapter and fills in what they leave to the
// device (one back buffer when 0, the display format and the window's client size in a
// window). `window` is the window presented to (the device window or the focus window).
HRESULT ValidatePresentParameters(std::uint32_t adapter, const D3DPRESENT_PARAMETERS& in, win32::HWND window,
                                  D3DPRESENT_PARAMETERS& out)
{
    // `out` begins as a copy and the gaps are filled in there, so `in` stays as the caller gave
    // it. The callers copy `out` back only on success.
    out = in;
    MonitorDesc monitor;
    if (!FindMonitor(adapter, &monitor, nullptr))
        return D3DERR_INVALIDCALL;
    if (window == nullptr || !win32::IsWindow(window))
        return D3DERR_INVALIDCALL;
    if (in.SwapEffect < D3DSWAPEFFECT_DISCARD || in.SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    if (in.BackBufferCount > 3)
        return D3DERR_INVALIDCALL;
    // After this there is at least one back buffer. BindDefaultTargets relies on it when it takes
    // the first one without testing for null.
    if (out.BackBufferCount == 0)
        out.BackBufferCount = 1;
    const bool windowed = in.Windowed != 0;
    const D3DDISPLAYMODE desktop = ToDisplayMode(monitor.currentMode);
    if (windowed)
    {
        // A window shares the desktop's refresh rate, so asking for one is an error and isn't just
        // ignored.
        if (in.FullScreen_RefreshRateInHz != 0)
            return D3DERR_INVALIDCALL;
        if (out.BackBufferFormat == D3DFMT_UNKNOWN)
            out.BackBufferFormat = desktop.Format;
        if (!IsWindowedBackBufferFormat(out.BackBufferFormat))
            return D3DERR_INVALIDCALL;
        if (out.BackBufferWidth == 0 || out.BackBufferHeight == 0)
        {
            win32::Rect client{};
            win32::GetClientRect(window, &client);
            // Width and height are filled in separately: width 640 and height 0 over an 800 x 600
            // client area give 640 x 600. An empty client area, as a minimised window may have,
            // gives 1 and not 0, so the surfaces still have a size.
            if (out.BackBufferWidth == 0)
                out.BackBufferWidth = static_cast<std::uint32_t>(std::max(1, client.right - client.left));
            if (out.BackBufferHeight == 0)
                out.BackBufferHeight = static_cast<std::uint32_t>(std::max(1, client.bottom - client.top));
        }
    }
    else
    {
        // Full screen leaves nothing open: format, width and height must be given, and one of the
        // monitor's modes has to match them. A8R8G8B8 at 1024 x 768 needs a 32-bit mode of that
        // size.
        const D3DFORMAT displayFormat = DisplayFormatOfBackBuffer(in.BackBufferFormat);
        if (displayFormat == D3DFMT_UNKNOWN || in.BackBufferWidth == 0 || in.BackBufferHeight == 0)
            return D3DERR_INVALIDCALL;
        bool found = false;
        for (const DisplayModeDesc& desc : monitor.modes)
        {
            const D3DDISPLAYMODE mode = ToDisplayMode(desc);
            if (mode.Format == displayFormat && mode.Width == in.BackBufferWidth &&
                mode.Height == in.BackBufferHeight &&
                (in.FullScreen_RefreshRateInHz == 0 || in.FullScreen_RefreshRateInHz == mode.RefreshRate))
                found = true;
        }
        if (!found)
            return D3DERR_INVALIDCALL;
    }
    // The limit is tested on what the caller asked for, in a window as well as full screen; sizes
    // taken from the client area aren't measured against it.
    if (in.BackBufferWidth > 16384 || in.BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    if (!IsValidInterval(in.PresentationInterval, windowed))
        return D3DERR_INVALIDCALL;
    if (in.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        std::uint32_t levels = 0;
        // Multisampled buffers need the discard effect. The test uses out.BackBufferFormat because
        // the format in `in` may have been left open, and it must follow the code that fills the
        // format in.
        if (in.SwapEffect != D3DSWAPEFFECT_DISCARD ||
            FAILED(CheckMultiSample(out.BackBufferFormat, in.MultiSampleType, &levels)) ||
            in.MultiSampleQuality >= levels)
            return D3DERR_INVALIDCALL;
    }
    else if (in.MultiSampleQuality != 0)
        return D3DERR_INVALIDCALL;
    if (in.EnableAutoDepthStencil != 0 && !IsDepthFormat(in.AutoDepthStencilFormat))
        return D3DERR_INVALIDCALL;
    return S_OK;
}

D3DSURFACE_DESC MakeSurfaceDesc(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                std::uint32_t usage, std::uint32_t samples, std::uint32_t quality)
{
    D3DSURFACE_DESC desc{};
    desc.Format = format;
    desc.Type = D3DRTYPE_SURFACE;
    desc.Usage = usage;
    // Describes a default-pool surface. CreateOffscreenPlainSurface changes the pool afterwards.
    desc.Pool = D3DPOOL_DEFAULT;
    desc.MultiSampleType = samples;
    desc.MultiSampleQuality = quality;
    desc.Width = width;
    desc.Height = height;
    return desc;
}

// Null means the whole surface and passes. Left and top are tested for sign first, and the right
// and bottom edges lie beyond them, so the casts to unsigned see only positive numbers. The right
// and bottom edges are exclusive: 0 to 640 fits a width of 640.
bool RectInside(const win32::Rect* rect, const D3DSURFACE_DESC& desc)
{
    if (rect == nullptr)
        return true;
    return rect->left >= 0 && rect->top >= 0 && rect->left < rect->right && rect->top < rect->bottom &&
           static_cast<std::uint32_t>(rect->right) <= desc.Width &&
           static_cast<std::uint32_t>(rect->bottom) <= desc.Height;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing. Setters that rebind a slot add the new reference before calling this.
template <typename T> void SafeRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}
} // namespace

// `counted` is false for surfaces whose owner answers for them in a reset: back buffers, the
// automatic depth buffer and texture levels. It is also false for system-memory surfaces, which a
// reset doesn't concern.
IDirect3DSurface9::IDirect3DSurface9(std::shared_ptr<D3D9DeviceShared> shared, const D3DSURFACE_DESC& desc,
                                     bool counted)
    : m_Shared(std::move(shared)), m_Desc(desc), m_Counted(counted)
{
    if (m_Counted)
        m_Shared->liveResources.fetch_add(1);
}

IDirect3DSurface9::~IDirect3DSurface9()
{
    if (m_Counted)
        m_Shared->liveResources.fetch_sub(1);
}

// Only surfaces with memory of their own can be locked, which here means those from
// CreateOffscreenPlainSurface; render targets and depth surfaces carry just their last colour or
// depth. The outputs are cleared before the checks. The flags are ignored, and an injected kLock
// failure doesn't apply here.
HRESULT IDirect3DSurface9::LockRect(D3DLOCKED_RECT* locked, const win32::Rect* rect, std::uint32_t)
{
    if (locked == nullptr)
        return D3DERR_INVALIDCALL;
    locked->pBits = nullptr;
    locked->Pitch = 0;
    if (m_Memory.empty() || m_Locked)
        return D3DERR_INVALIDCALL;
    const win32::Rect whole{0, 0, static_cast<std::int32_t>(m_Desc.Width),
                            static_cast<std::int32_t>(m_Desc.Height)};
    const win32::Rect area = rect != nullptr ? *rect : whole;
    if (area.left < 0 || area.top < 0 || area.right <= area.left || area.bottom <= area.top ||
        area.right > whole.right || area.bottom > whole.bottom)
        return D3DERR_INVALIDCALL;
    // Both sizes are worked out from the memory instead of the format. A 4 x 2 surface of 4-byte
    // pixels has 32 bytes, so the pitch is 16 and a pixel 4; left 1 and top 1 start at byte 20.
    // Height and width aren't 0 here, since a surface with memory was created with both above 0.
    const std::uint32_t pitch = static_cast<std::uint32_t>(m_Memory.size() / m_Desc.Height);
    const std::uint32_t pixelBytes = pitch / m_Desc.Width;
    locked->Pitch = static_cast<std::int32_t>(pitch);
    locked->pBits =
        m_Memory.data() + static_cast<size_t>(area.top) * pitch + static_cast<size_t>(area.left) * pixelBytes;
    m_Locked = true;
    m_LastLock = area;
    // The area is stored even when the caller gave no rectangle; it is then the whole surface.
    // Refused locks leave the last area unchanged.
    m_Shared->lastSurfaceLock = area;
    return S_OK;
}

HRESULT IDirect3DSurface9::UnlockRect()
{
    if (!m_Locked)
        return D3DERR_INVALIDCALL;
    m_Locked = false;
    return S_OK;
}

HRESULT IDirect3DSurface9::GetDesc(D3DSURFACE_DESC* desc) const
{
    if (desc == nullptr)
        return D3DERR_INVALIDCALL;
    *desc = m_Desc;
    return S_OK;
}

// Keeps the back buffers and counts presentations; nothing is copied to a window. The device
// rebuilds its implicit chain in place during Reset, so a pointer from GetSwapChain stays valid
// across it. The chain owns one reference on each back buffer.
class D3D9SwapChainImpl final : public IDirect3DSwapChain9
{
public:
    // An implicit swap chain belongs to its device; an additional one counts as a
    // default-pool resource until its last release.
    D3D9SwapChainImpl(std::shared_ptr<D3D9DeviceShared> shared, const D3DPRESENT_PARAMETERS& parameters,
                      bool additional)
        : m_Shared(std::move(shared)), m_Additional(additional)
    {
        // Rebuild also serves the constructor; there its first step finds no buffers to drop.
        Rebuild(parameters);
        if (m_Additional)
            m_Shared->liveResources.fetch_add(1);
    }
    ~D3D9SwapChainImpl() override
    {
        DropBackBuffers();
        if (m_Additional)
            m_Shared->liveResources.fetch_sub(1);
    }

    void Rebuild(const D3DPRESENT_PARAMETERS& parameters)
    {
        // The old buffers go before the new ones are made. A buffer that someone else still holds
        // would live on outside the chain, so Reset checks BackBuffersReferenced before it calls
        // this.
        DropBackBuffers();
        m_Parameters = parameters;
        for (std::uint32_t i = 0; i < parameters.BackBufferCount; ++i)
            m_BackBuffers.push_back(new IDirect3DSurface9(
                m_Shared,
                MakeSurfaceDesc(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                parameters.BackBufferFormat, D3DUSAGE_RENDERTARGET,
                                parameters.MultiSampleType, parameters.MultiSampleQuality),
                false));
    }
    // Whether anything outside the swap chain still holds one of its back buffers.
    bool BackBuffersReferenced() const
    {
        // A count of 1 is the chain's own reference. The device's render target binding adds
        // another, so the device has to drop its targets before it asks.
        for (IDirect3DSurface9* surface : m_BackBuffers)
            if (surface->GetReferenceCount() > 1)
                return true;
        return false;
    }
    // Adds no reference. The pointer lasts until the next Rebuild or the end of the chain, so a
    // caller that keeps it must call AddRef.
    IDirect3DSurface9* PeekBackBuffer() const { return m_BackBuffers.empty() ? nullptr : m_BackBuffers[0]; }

    HRESULT Present(const win32::Rect* sourceRect, const win32::Rect* destRect,
                    win32::HWND destWindowOverride, const void*, std::uint32_t) override
    {
        // Lost and not-reset both give D3DERR_DEVICELOST here; TestCooperativeLevel is the call
        // that tells them apart. It comes first, so a lost device reports the loss even when the
        // arguments are wrong as well.
        if (m_Shared->state.load() != D3D9DeviceShared::kOperational)
            return D3DERR_DEVICELOST;
        if (m_BackBuffers.empty())
            return D3DERR_INVALIDCALL;
        const D3DSURFACE_DESC& desc = m_BackBuffers[0]->m_Desc;
        // Rectangles need a copy swap effect.
        if ((sourceRect != nullptr || destRect != nullptr) && m_Parameters.SwapEffect != D3DSWAPEFFECT_COPY)
            return D3DERR_INVALIDCALL;
        // Only the source rectangle is measured against the back buffer. The destination rectangle
        // refers to the window.
        if (!RectInside(sourceRect, desc))
            return D3DERR_INVALIDCALL;
        const win32::HWND window =
            destWindowOverride != nullptr ? destWindowOverride : m_Parameters.hDeviceWindow;
        // A null window is accepted, since a device made with only a focus window keeps a null
        // hDeviceWindow in its parameters. One that is given has to exist.
        if (window != nullptr && !win32::IsWindow(window))
            return D3DERR_INVALIDCALL;
        ++m_PresentCount;
        return S_OK;
    }
    HRESULT GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || type != D3DBACKBUFFER_TYPE_MONO || index >= m_BackBuffers.size())
            return D3DERR_INVALIDCALL;
        *surface = m_BackBuffers[index];
        (*surface)->AddRef();
        return S_OK;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = m_Parameters;
        return S_OK;
    }
    std::uint64_t GetPresentCountForTests() const override { return m_PresentCount; }

private:
    void DropBackBuffers()
    {
        for (IDirect3DSurface9*& surface : m_BackBuffers)
            SafeRelease(surface);
        m_BackBuffers.clear();
    }

    std::shared_ptr<D3D9DeviceShared> m_Shared;
    bool m_Additional;
    D3DPRESENT_PARAMETERS m_Parameters{};
    std::vector<IDirect3DSurface9*> m_BackBuffers;
    std::uint64_t m_PresentCount = 0;
};

// What the device's queries share with it: the poll record and the live count (outside an
// anonymous namespace: the device, which the header names, holds one).
struct D3D9QueryRecord
{
    // The numbers of the queries polled, in order and with repeats, so a test can see which query
    // was asked and how often.
    std::vector<int> polled;
    // Copied into a query by Issue. A change affects queries issued afterwards and not those
    // already waiting.
    int pollsBeforeDone = 0;
    // Only ever rises, which gives each query of a device its own number, starting at 1, even
    // after others are released.
    int created = 0;
    int live = 0;
};

class D3D9QueryImpl final : public IDirect3DQuery9
{
public:
    // The number is taken from m_Record, so m_Record has to be declared before m_Number: members
    // are initialised in the order of their declaration, not of this list.
    D3D9QueryImpl(D3DQUERYTYPE type, std::shared_ptr<D3D9QueryRecord> record)
        : m_Type(type), m_Record(std::move(record)), m_Number(++m_Record->created)
    {
        ++m_Record->live;
    }
    ~D3D9QueryImpl() override { --m_Record->live; }
    D3DQUERYTYPE GetType() const override { return m_Type; }
    HRESULT Issue(std::uint32_t flags) override
    {
        // D3DISSUE_END suits every query type that can be created; D3DISSUE_BEGIN only the
        // occlusion query, which measures a span. Issuing again restarts the countdown.
        if (flags != D3DISSUE_END && !(flags == D3DISSUE_BEGIN && m_Type == D3DQUERYTYPE_OCCLUSION))
            return D3DERR_INVALIDCALL;
        m_Issued = true;
        m_PollsLeft = m_Record->pollsBeforeDone;
        return S_OK;
    }
    HRESULT GetData(void* data, std::uint32_t size, std::uint32_t) override
    {
        // Needs an issued query, and a buffer and a size that agree. Null with size 0 is a plain
        // poll for completion, and a pointer with size 0 is refused.
        if (!m_Issued || (data == nullptr) != (size == 0))
            return D3DERR_INVALIDCALL;
        // Recorded before the answer is known, so polls that find the query unfinished appear too.
        // With pollsBeforeDone at 2, the results are S_FALSE, S_FALSE and then S_OK, and the
        // record gets three entries.
        m_Record->polled.push_back(m_Number);
        if (m_PollsLeft > 0)
        {
            --m_PollsLeft;
            return S_FALSE;
        }
        // The result is zero for the other types, so an occlusion query reports no visible pixels.
        // A finished event query reports 1, if the buffer has room for it.
        if (data != nullptr)
            std::memset(data, 0, size);
        if (data != nullptr && size >= 4 && m_Type == D3DQUERYTYPE_EVENT)
            *static_cast<std::int32_t*>(data) = 1;
        return S_OK;
    }

private:
    D3DQUERYTYPE m_Type;
    std::shared_ptr<D3D9QueryRecord> m_Record;
    int m_Number;
    bool m_Issued = false;
    int m_PollsLeft = 0;
};

// Checks calls and records their effect. It holds a reference on everything bound to it, and on
// the object that made it. Its methods return errors without changing the bindings, apart from
// Reset, which drops the targets before it knows whether it will succeed.
class D3D9DeviceImpl final : public IDirect3DDevice9
{
public:
    D3D9DeviceImpl(IDirect3D9* object, std::uint32_t adapter, win32::HWND focusWindow, std::uint32_t flags,
                   const D3DPRESENT_PARAMETERS& parameters)
        : m_Shared(std::make_shared<D3D9DeviceShared>()), m_Object(object), m_Adapter(adapter),
          m_FocusWindow(focusWindow), m_Flags(flags)
    {
        // The device keeps its creator alive, because CheckTexture, GetDisplayMode and GetDirect3D
        // go back to it.
        m_Object->AddRef();
        m_RenderStates.fill(0);
        // Depth testing starts enabled only when a depth buffer is created along with the device.
        // Reset applies the same rule again.
        m_RenderStates[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil != 0 ? D3DZB_TRUE : D3DZB_FALSE;
        m_RenderStates[D3DRS_ZWRITEENABLE] = 1;
        m_RenderStates[D3DRS_CULLMODE] = 3; // counter-clockwise
        // The swap chain has to exist before BindDefaultTargets, which binds its first back
        // buffer.
        m_SwapChain = new D3D9SwapChainImpl(m_Shared, parameters, false);
        BindDefaultTargets(parameters);
    }
    ~D3D9DeviceImpl() override
    {
        // Bindings and targets are released before the swap chain, so the back buffer loses the
        // device's reference first. The creator goes last. Objects that the caller still holds
        // live on with their share of the common state.
        DropBindings();
        DropTargets();
        SafeRelease(m_SwapChain);
        SafeRelease(m_Object);
    }

    HRESULT TestCooperativeLevel() override
    {
        switch (m_Shared->state.load())
        {
        case D3D9DeviceShared::kLost:
            return D3DERR_DEVICELOST;
        case D3D9DeviceShared::kNotReset:
            return D3DERR_DEVICENOTRESET;
        default:
            return S_OK;
        }
    }

    // Brings the device back with new parameters. It succeeds only when no counted default-pool
    // resource is alive and nobody else holds a back buffer. From a valid call outside a scene,
    // the device leaves either operational with fresh targets or not reset with none.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        // Comes before the injected answer is taken, so an injection isn't used up while the
        // device is lost.
        if (m_Shared->state.load() == D3D9DeviceShared::kLost)
            return D3DERR_DEVICELOST;
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kReset);
        if (FAILED(injected))
        {
            // An injected failure leaves the device as a real one would: not reset, so the caller
            // has to try again.
            m_Shared->state.store(D3D9DeviceShared::kNotReset);
            return injected;
        }
        if (m_InScene)
            return D3DERR_INVALIDCALL;
        // The device lets go of its own references first; whatever still holds a
        // default-pool resource now blocks the reset.
        DropTargets();
        // The result is built apart from the caller's structure, which is written only once the
        // reset is certain to succeed.
        D3DPRESENT_PARAMETERS effective{};
        const win32::HWND window =
            parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : m_FocusWindow;
        HRESULT result = ValidatePresentParameters(m_Adapter, *parameters, window, effective);
        // Back buffers aren't in the live count, so they need the second test. It works only after
        // DropTargets, since the device's own binding would show as a foreign reference.
        if (SUCCEEDED(result) &&
            (m_Shared->liveResources.load() != 0 || m_SwapChain->BackBuffersReferenced()))
            result = D3DERR_INVALIDCALL;
        if (FAILED(result))
        {
            m_Shared->state.store(D3D9DeviceShared::kNotReset);
            return result;
        }
        m_SwapChain->Rebuild(effective);
        *parameters = effective;
        // Of the render states, only this one is set again; the others keep the values they had
        // before the reset.
        m_RenderStates[D3DRS_ZENABLE] = effective.EnableAutoDepthStencil != 0 ? D3DZB_TRUE : D3DZB_FALSE;
        // Must follow Rebuild, because it binds the new first back buffer and sizes the automatic
        // depth surface from the effective parameters.
        BindDefaultTargets(effective);
        m_Shared->state.store(D3D9DeviceShared::kOperational);
        ++m_ResetCount;
        return S_OK;
    }

    HRESULT Present(const win32::Rect* sourceRect, const win32::Rect* destRect,
                    win32::HWND destWindowOverride, const void* dirtyRegion) override
    {
        // A frame has to be closed with EndScene before it can be presented. Presenting through
        // the swap chain itself doesn't pass this test.
        if (m_InScene)
            return D3DERR_INVALIDCALL;
        return m_SwapChain->Present(sourceRect, destRect, destWindowOverride, dirtyRegion, 0);
    }

    HRESULT GetDirect3D(IDirect3D9** object) override
    {
        if (object == nullptr)
            return D3DERR_INVALIDCALL;
        *object = m_Object;
        m_Object->AddRef();
        return S_OK;
    }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override
    {
        if (caps == nullptr)
            return D3DERR_INVALIDCALL;
        *caps = MakeCaps(m_Adapter, D3DDEVTYPE_HAL);
        return S_OK;
    }
    HRESULT GetDisplayMode(std::uint32_t swapChain, D3DDISPLAYMODE* mode) override
    {
        if (swapChain >= GetNumberOfSwapChains())
            return D3DERR_INVALIDCALL;
        return m_Object->GetAdapterDisplayMode(m_Adapter, mode);
    }
    HRESULT GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override
    {
        if (swapChain != 0)
            return D3DERR_INVALIDCALL;
        return m_SwapChain->GetBackBuffer(index, type, surface);
    }
    HRESULT GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) override
    {
        if (swapChain == nullptr || index != 0)
            return D3DERR_INVALIDCALL;
        *swapChain = m_SwapChain;
        m_SwapChain->AddRef();
        return S_OK;
    }
    // Additional swap chains aren't counted or reachable by index. The caller that made one holds
    // the only way to it.
    std::uint32_t GetNumberOfSwapChains() override { return 1; }

    // Makes a chain that belongs to the caller alone. It counts as a default-pool resource, so it
    // has to be released before a Reset.
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                      IDirect3DSwapChain9** swapChain) override
    {
        if (parameters == nullptr || swapChain == nullptr)
            return D3DERR_INVALIDCALL;
        *swapChain = nullptr;
        if (m_Shared->state.load() != D3D9DeviceShared::kOperational)
            return D3DERR_DEVICELOST;
        // Additional swap chains present into windows.
        if (parameters->Windowed == 0 || parameters->EnableAutoDepthStencil != 0)
            return D3DERR_INVALIDCALL;
        D3DPRESENT_PARAMETERS effective{};
        const HRESULT result =
            ValidatePresentParameters(m_Adapter, *parameters, parameters->hDeviceWindow, effective);
        if (FAILED(result))
            return result;
        *parameters = effective;
        *swapChain = new D3D9SwapChainImpl(m_Shared, effective, true);
        return S_OK;
    }

    HRESULT CreateRenderTarget(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                               std::uint32_t multiSample, std::uint32_t quality, std::int32_t,
                               IDirect3DSurface9** surface, void*) override
    {
        return CreateSurface(width, height, format, multiSample, quality, D3DUSAGE_RENDERTARGET, surface);
    }
    HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                      std::uint32_t multiSample, std::uint32_t quality, std::int32_t,
                                      IDirect3DSurface9** surface, void*) override
    {
        return CreateSurface(width, height, format, multiSample, quality, D3DUSAGE_DEPTHSTENCIL, surface);
    }

    // Target 0 can be replaced but not removed, while 1 to 3 accept null to unbind. The surface
    // must have been made for rendering.
    HRESULT SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) override
    {
        if (index >= m_RenderTargets.size() || (index == 0 && surface == nullptr))
            return D3DERR_INVALIDCALL;
        if (surface != nullptr && (surface->m_Desc.Usage & D3DUSAGE_RENDERTARGET) == 0)
            return D3DERR_INVALIDCALL;
        // The new reference comes before the old one is dropped. When the same surface is bound
        // again and the device holds its last reference, the other order would destroy it before
        // it is stored.
        if (surface != nullptr)
            surface->AddRef();
        SafeRelease(m_RenderTargets[index]);
        m_RenderTargets[index] = surface;
        // Changing target 0 sets the viewport to the whole new surface, so a caller that wants a
        // smaller one must set it afterwards. `surface` can't be null here, since null for index 0
        // was refused above.
        if (index == 0)
            m_Viewport = D3DVIEWPORT9{0, 0, surface->m_Desc.Width, surface->m_Desc.Height, 0.0f, 1.0f};
        return S_OK;
    }
    HRESULT GetRenderTarget(std::uint32_t index, IDirect3DSurface9** surface) override
    {
        if (surface == nullptr || index >= m_RenderTargets.size())
            return D3DERR_INVALIDCALL;
        *surface = m_RenderTargets[index];
        // An empty slot leaves null in `*surface` and returns D3DERR_NOTFOUND, so callers can tell
        // it from a bad index.
        if (*surface == nullptr)
            return D3DERR_NOTFOUND;
        (*surface)->AddRef();
        return S_OK;
    }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override
    {
        if (surface != nullptr && (surface->m_Desc.Usage & D3DUSAGE_DEPTHSTENCIL) == 0)
            return D3DERR_INVALIDCALL;
        if (surface != nullptr)
            surface->AddRef();
        SafeRelease(m_DepthStencil);
        m_DepthStencil = surface;
        return S_OK;
    }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = m_DepthStencil;
        if (*surface == nullptr)
            return D3DERR_NOTFOUND;
        (*surface)->AddRef();
        return S_OK;
    }

    // Checks the copy as a device would and then carries over the one colour that stands for a
    // surface's contents. The rectangles are checked but not applied: copying a small part still
    // gives the destination the source's colour as a whole.
    HRESULT StretchRect(IDirect3DSurface9* source, const win32::Rect* sourceRect, IDirect3DSurface9* dest,
                        const win32::Rect* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        if (source == nullptr || dest == nullptr || source == dest || filter > D3DTEXF_LINEAR)
            return D3DERR_INVALIDCALL;
        // The usages are combined so that one test refuses a depth surface on either side.
        if (((source->m_Desc.Usage | dest->m_Desc.Usage) & D3DUSAGE_DEPTHSTENCIL) != 0)
            return D3DERR_INVALIDCALL;
        if ((dest->m_Desc.Usage & D3DUSAGE_RENDERTARGET) == 0 ||
            dest->m_Desc.MultiSampleType != D3DMULTISAMPLE_NONE)
            return D3DERR_INVALIDCALL;
        if (!RectInside(sourceRect, source->m_Desc) || !RectInside(destRect, dest->m_Desc))
            return D3DERR_INVALIDCALL;
        // A multisampled source is resolved: only the whole surface, without stretching.
        if (source->m_Desc.MultiSampleType != D3DMULTISAMPLE_NONE &&
            (source->m_Desc.Width != dest->m_Desc.Width || source->m_Desc.Height != dest->m_Desc.Height ||
             sourceRect != nullptr || destRect != nullptr))
            return D3DERR_INVALIDCALL;
        dest->m_Color = source->m_Color;
        return S_OK;
    }

    HRESULT BeginScene() override
    {
        if (m_InScene)
            return D3DERR_INVALIDCALL;
        m_InScene = true;
        return S_OK;
    }
    HRESULT EndScene() override
    {
        if (!m_InScene)
            return D3DERR_INVALIDCALL;
        m_InScene = false;
        return S_OK;
    }

    // Records the clear on the bound surfaces. All checks come before the first write, so a
    // refused clear changes neither the surfaces nor the last flags.
    HRESULT Clear(std::uint32_t count, const win32::Rect* rects, std::uint32_t flags, std::uint32_t color,
                  float z, std::uint32_t stencil) override
    {
        // The count and the rectangles must be given together or not at all. They play no further
        // part, and the recorded colour, depth and stencil stand for the whole surface.
        if ((count != 0) != (rects != nullptr) || flags == 0 ||
            (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0)
            return D3DERR_INVALIDCALL;
        if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0 && m_DepthStencil == nullptr)
            return D3DERR_INVALIDCALL;
        if (z < 0.0f || z > 1.0f)
            return D3DERR_INVALIDCALL;
        // Clearing stencil needs a depth format that has it.
        const D3DFORMAT depthFormat =
            m_DepthStencil != nullptr ? m_DepthStencil->m_Desc.Format : D3DFMT_UNKNOWN;
        if ((flags & D3DCLEAR_STENCIL) != 0 && depthFormat != D3DFMT_D24S8 && depthFormat != D3DFMT_D15S1 &&
            depthFormat != D3DFMT_D24X4S4 && depthFormat != D3DFMT_INTZ)
            return D3DERR_INVALIDCALL;
        m_LastClearFlags = flags;
        // One clear sets the colour of every bound target, not just target 0.
        if ((flags & D3DCLEAR_TARGET) != 0)
            for (IDirect3DSurface9* target : m_RenderTargets)
                if (target != nullptr)
                    target->m_Color = color;
        if ((flags & D3DCLEAR_ZBUFFER) != 0)
            m_DepthStencil->m_Depth = z;
        if ((flags & D3DCLEAR_STENCIL) != 0)
            m_DepthStencil->m_Stencil = stencil;
        return S_OK;
    }

    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override
    {
        if (viewport == nullptr || m_RenderTargets[0] == nullptr)
            return D3DERR_INVALIDCALL;
        const D3DSURFACE_DESC& desc = m_RenderTargets[0]->m_Desc;
        // Added in 64 bits, so a huge X can't wrap round and pass: X 4294967295 with width 2 is
        // 4294967297 and not 1.
        if (viewport->X + static_cast<std::uint64_t>(viewport->Width) > desc.Width ||
            viewport->Y + static_cast<std::uint64_t>(viewport->Height) > desc.Height)
            return D3DERR_INVALIDCALL;
        m_Viewport = *viewport;
        return S_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override
    {
        if (viewport == nullptr)
            return D3DERR_INVALIDCALL;
        *viewport = m_Viewport;
        return S_OK;
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) override
    {
        if (state >= kD3D9RenderStateCount)
            return D3DERR_INVALIDCALL;
        m_RenderStates[state] = value;
        // Each accepted call is recorded, even when the value doesn't change, so a test can spot
        // redundant calls.
        m_RenderStateCalls.push_back({state, value});
        return S_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, std::uint32_t* value) override
    {
        if (state >= kD3D9RenderStateCount || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_RenderStates[state];
        return S_OK;
    }
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override
    {
        // A null `query` asks only whether the type is supported: the result is S_OK and nothing
        // is created or counted.
        if (type < D3DQUERYTYPE_EVENT || type > D3DQUERYTYPE_TIMESTAMPFREQ)
            return D3DERR_NOTAVAILABLE;
        if (query != nullptr)
            *query = new D3D9QueryImpl(type, m_Queries);
        return S_OK;
    }
    HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer, void*) override
    {
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        // Taken after the pointer test and before the other arguments are checked, so a call with
        // a length of 0 uses up the injection as well. Vertex and index buffers share this slot.
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateBuffer);
        if (FAILED(injected))
            return injected;
        if (length == 0 || !ValidBufferPool(usage, pool))
            return D3DERR_INVALIDCALL;
        *buffer = new IDirect3DVertexBuffer9(m_Shared, length, usage, pool);
        return S_OK;
    }
    HRESULT CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, void*) override
    {
        if (buffer == nullptr)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateBuffer);
        if (FAILED(injected))
            return injected;
        if (length == 0 || !ValidBufferPool(usage, pool) ||
            (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
            return D3DERR_INVALIDCALL;
        *buffer = new IDirect3DIndexBuffer9(m_Shared, length, usage, pool, format);
        return S_OK;
    }
    HRESULT SetStreamSource(std::uint32_t stream, IDirect3DVertexBuffer9* buffer, std::uint32_t offset,
                            std::uint32_t stride) override
    {
        if (stream >= m_Streams.size())
            return D3DERR_INVALIDCALL;
        Stream& slot = m_Streams[stream];
        if (buffer != nullptr)
            buffer->AddRef();
        SafeRelease(slot.buffer);
        // Buffer, offset and stride are replaced together. None of them is checked against the
        // buffer's size here; StreamsHold does that when a draw knows how many vertices it needs.
        slot = {buffer, offset, stride};
        return S_OK;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        if (buffer != nullptr)
            buffer->AddRef();
        SafeRelease(m_Indices);
        m_Indices = buffer;
        return S_OK;
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                          std::uint32_t primitiveCount) override
    {
        const std::uint64_t vertices = VerticesFor(type, primitiveCount);
        // Refuses a draw outside a scene, one with no primitives or an unknown type, and one that
        // would read past a stream. The sum is in 64 bits, so a start near the top of the 32-bit
        // range can't wrap to a small number.
        if (vertices == 0 || !m_InScene || !StreamsHold(static_cast<std::uint64_t>(startVertex) + vertices))
            return D3DERR_INVALIDCALL;
        // The fields are: not indexed, type, base vertex and lowest vertex 0, the vertex count,
        // the start vertex and the primitive count. Indexed draws put the start index in the place
        // of the start vertex.
        m_Draws.push_back(
            {false, type, 0, 0, static_cast<std::uint32_t>(vertices), startVertex, primitiveCount});
        return S_OK;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex, std::uint32_t minVertex,
                                 std::uint32_t vertexCount, std::uint32_t startIndex,
                                 std::uint32_t primitiveCount) override
    {
        const std::uint64_t indices = VerticesFor(type, primitiveCount);
        if (indices == 0 || !m_InScene || m_Indices == nullptr)
            return D3DERR_INVALIDCALL;
        const std::uint32_t indexBytes = m_Indices->GetFormat() == D3DFMT_INDEX32 ? 4 : 2;
        // Establishes that all the indices lie inside the buffer, which the pointer below and the
        // loop depend on. With 16-bit indices, start 6 and 12 indices need (6 + 12) * 2 = 36
        // bytes.
        if ((static_cast<std::uint64_t>(startIndex) + indices) * indexBytes > m_Indices->GetSize())
            return D3DERR_INVALIDCALL;
        // Every index the draw reads must name a vertex inside the streams.
        const std::uint8_t* bytes = m_Indices->GetBytesForTests().data() + startIndex * indexBytes;
        // Starts from the range the caller declares, and the loop raises it to the largest index
        // found. A draw that declares fewer vertices than its indices use is therefore measured by
        // the indices. Signed 64 bits let the negative base vertex below work.
        std::int64_t highest = static_cast<std::int64_t>(minVertex) + vertexCount - 1;
        for (std::uint64_t i = 0; i < indices; ++i)
        {
            std::uint32_t index = 0;
            // Copies 2 or 4 bytes into a zeroed 32-bit value. For 16-bit indices the upper half
            // stays 0, which gives the right number on a little-endian machine.
            std::memcpy(&index, bytes + i * indexBytes, indexBytes);
            highest = std::max<std::int64_t>(highest, static_cast<std::int64_t>(index));
        }
        // One past the highest vertex read. Base 10 with highest index 3 gives 14, so the streams
        // must hold 14 vertices. StreamsHold needs at least 1, which the test for `end <= 0`
        // ensures.
        const std::int64_t end = static_cast<std::int64_t>(baseVertex) + highest + 1;
        if (end <= 0 || static_cast<std::int64_t>(baseVertex) + minVertex < 0 ||
            !StreamsHold(static_cast<std::uint64_t>(end)))
            return D3DERR_INVALIDCALL;
        m_Draws.push_back({true, type, baseVertex, minVertex, vertexCount, startIndex, primitiveCount});
        return S_OK;
    }
    const std::vector<D3D9RecordedDraw>& GetDrawsForTests() const override { return m_Draws; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertices,
                            std::uint32_t stride) override
    {
        const std::uint64_t count = VerticesFor(type, primitiveCount);
        if (count == 0 || vertices == nullptr || stride == 0 || !m_InScene)
            return D3DERR_INVALIDCALL;
        // The caller's vertices aren't read or kept; only the shape of the draw is recorded. The
        // bound streams aren't consulted either.
        m_Draws.push_back({false, type, 0, 0, static_cast<std::uint32_t>(count), 0, primitiveCount});
        return S_OK;
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override
    {
        if (elements == nullptr || declaration == nullptr)
            return D3DERR_INVALIDCALL;
        *declaration = nullptr;
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateDeclaration);
        if (FAILED(injected))
            return injected;
        std::vector<D3DVERTEXELEMENT9> list;
        // Looks at 64 entries at most, end marker included, so up to 63 elements are accepted. The
        // caller gives no length, and the marker is what ends the list. A list holding only the
        // marker makes an empty declaration.
        for (int i = 0; i < 64; ++i)
        {
            const D3DVERTEXELEMENT9& element = elements[i];
            if (element.Stream == 0xFF)
            {
                if (element.Type != D3DDECLTYPE_UNUSED)
                    return D3DERR_INVALIDCALL;
                *declaration = new IDirect3DVertexDeclaration9(std::move(list));
                return S_OK;
            }
            // The last usages of the standard numbering are the three after COLOR, hence the
            // bound. A type of size 0 is one GetD3D9DeclTypeSize doesn't know.
            if (element.Stream >= m_Streams.size() || GetD3D9DeclTypeSize(element.Type) == 0 ||
                element.Usage > D3DDECLUSAGE_COLOR + 3)
                return D3DERR_INVALIDCALL;
            list.push_back(element);
        }
        return D3DERR_INVALIDCALL; // no end marker within the limit
    }
    // Null removes the declaration. Draws are then measured by the stride of each bound stream
    // instead of by the elements.
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override
    {
        if (declaration != nullptr)
            declaration->AddRef();
        SafeRelease(m_Declaration);
        m_Declaration = declaration;
        return S_OK;
    }
    IDirect3DVertexDeclaration9* GetVertexDeclarationForTests() const override { return m_Declaration; }
    HRESULT CreateVertexShader(const std::uint32_t* tokens, IDirect3DVertexShader9** shader) override
    {
        return CreateShader(tokens, false, shader);
    }
    HRESULT CreatePixelShader(const std::uint32_t* tokens, IDirect3DPixelShader9** shader) override
    {
        return CreateShader(tokens, true, shader);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override { return Bind(m_VertexShader, shader); }
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override { return Bind(m_PixelShader, shader); }
    IDirect3DVertexShader9* GetVertexShaderForTests() const override { return m_VertexShader; }
    IDirect3DPixelShader9* GetPixelShaderForTests() const override { return m_PixelShader; }
    HRESULT SetVertexShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count) override
    {
        return SetFloats(0, start, values, count);
    }
    HRESULT SetPixelShaderConstantF(std::uint32_t start, const float* values, std::uint32_t count) override
    {
        return SetFloats(1, start, values, count);
    }
    HRESULT SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* values,
                                     std::uint32_t count) override
    {
        return SetInts(0, start, values, count, false);
    }
    HRESULT SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* values,
                                    std::uint32_t count) override
    {
        return SetInts(1, start, values, count, false);
    }
    HRESULT SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* values,
                                     std::uint32_t count) override
    {
        return SetInts(0, start, values, count, true);
    }
    HRESULT SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* values,
                                    std::uint32_t count) override
    {
        return SetInts(1, start, values, count, true);
    }
    // Points into the device's own registers, four floats for each, so the values change with the
    // next set. Stage 0 is the vertex stage, and any other number selects the pixel stage.
    const float* GetShaderConstantFForTests(int stage, std::uint32_t index) const override
    {
        return index < 256 ? &m_Floats[stage != 0][index * 4] : nullptr;
    }
    std::int32_t GetShaderConstantBForTests(int stage, std::uint32_t index) const override
    {
        return index < 16 ? m_Bools[stage != 0][index] : 0;
    }
    const D3D9ConstantCalls& GetConstantCallsForTests() const override { return m_ConstantCalls; }
    // Sets the answer for the next call of that kind. A second injection before that call replaces
    // the first, since there is one slot per kind.
    void FailNextForTests(D3D9Call call, HRESULT result) override
    {
        m_Shared->injected[static_cast<size_t>(call)] = result;
    }
    // Makes the one kind of surface that has real memory. It serves as the destination of
    // GetRenderTargetData and can then be locked for reading. Only the system-memory pool and the
    // formats that FillPixels can write are accepted.
    HRESULT CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DSurface9** surface, void*) override
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateSurface);
        if (FAILED(injected))
            return injected;
        const std::uint32_t bytes = ReadablePixelBytes(format);
        if (width == 0 || height == 0 || width > 16384 || height > 16384 || bytes == 0 ||
            pool != D3DPOOL_SYSTEMMEM)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc = MakeSurfaceDesc(width, height, format, 0, D3DMULTISAMPLE_NONE, 0);
        desc.Pool = D3DPOOL_SYSTEMMEM;
        IDirect3DSurface9* made = new IDirect3DSurface9(m_Shared, desc, false);
        // The rows follow one another without padding, which LockRect relies on when it derives
        // the pitch from the memory size.
        made->m_Memory.assign(static_cast<size_t>(width) * height * bytes, 0);
        *surface = made;
        return S_OK;
    }
    // Fills the destination with the target's recorded colour, turned into the destination's
    // format, in place of a real copy. Size and format have to match, and a multisampled target
    // has to be resolved with StretchRect first.
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override
    {
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kGetRenderTargetData);
        if (FAILED(injected))
            return injected;
        // Empty memory marks a surface that can't be read back into. A locked destination is
        // refused, so its bytes don't change under the caller's pointer.
        if (renderTarget == nullptr || destination == nullptr || destination->m_Memory.empty() ||
            destination->m_Locked)
            return D3DERR_INVALIDCALL;
        const D3DSURFACE_DESC& source = renderTarget->m_Desc;
        const D3DSURFACE_DESC& target = destination->m_Desc;
        if ((source.Usage & D3DUSAGE_RENDERTARGET) == 0 || source.MultiSampleType != D3DMULTISAMPLE_NONE ||
            source.Width != target.Width || source.Height != target.Height || source.Format != target.Format)
            return D3DERR_INVALIDCALL;
        FillPixels(destination->m_Memory, target.Format, renderTarget->m_Color);
        return S_OK;
    }
    win32::Rect GetLastSurfaceLockForTests() const override { return m_Shared->lastSurfaceLock; }
    HRESULT CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                          std::uint32_t usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture,
                          void*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        // CheckTexture also takes the injected failure, and gets the level count as asked for.
        // ChainLevels turns that count into the real one only after the checks have passed.
        const HRESULT check = CheckTexture(width, height, 1, levels, format, pool, D3DRTYPE_TEXTURE, usage);
        if (FAILED(check))
            return check;
        *texture = new IDirect3DTexture9(m_Shared, width, height, ChainLevels(width, height, 1, levels),
                                         format, pool, usage);
        return S_OK;
    }
    HRESULT CreateCubeTexture(std::uint32_t size, std::uint32_t levels, std::uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture, void*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        // A cube has square faces, so the one size serves as width and height.
        const HRESULT check = CheckTexture(size, size, 1, levels, format, pool, D3DRTYPE_CUBETEXTURE, usage);
        if (FAILED(check))
            return check;
        *texture = new IDirect3DCubeTexture9(m_Shared, size, ChainLevels(size, size, 1, levels), format, pool,
                                             usage);
        return S_OK;
    }
    HRESULT CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                std::uint32_t levels, std::uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture, void*) override
    {
        if (texture == nullptr)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        const HRESULT check =
            CheckTexture(width, height, depth, levels, format, pool, D3DRTYPE_VOLUMETEXTURE, usage);
        if (FAILED(check))
            return check;
        *texture = new IDirect3DVolumeTexture9(
            m_Shared, width, height, depth, ChainLevels(width, height, depth, levels), format, pool, usage);
        return S_OK;
    }
    HRESULT SetTexture(std::uint32_t sampler, IDirect3DBaseTexture9* texture) override
    {
        // The slot and not the sampler number indexes the arrays, here and in the sampler state
        // calls, because the vertex samplers are numbered far above the pixel ones.
        const int slot = SamplerSlot(sampler);
        if (slot < 0)
            return D3DERR_INVALIDCALL;
        if (texture != nullptr)
            texture->AddRef();
        SafeRelease(m_Textures[static_cast<size_t>(slot)]);
        m_Textures[static_cast<size_t>(slot)] = texture;
        return S_OK;
    }
    IDirect3DBaseTexture9* GetTextureForTests(std::uint32_t sampler) const override
    {
        const int slot = SamplerSlot(sampler);
        return slot < 0 ? nullptr : m_Textures[static_cast<size_t>(slot)];
    }
    HRESULT SetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t value) override
    {
        const int slot = SamplerSlot(sampler);
        if (slot < 0 || type >= kD3D9SamplerStateCount)
            return D3DERR_INVALIDCALL;
        m_SamplerStates[static_cast<size_t>(slot)][type] = value;
        ++m_SamplerStateCalls;
        return S_OK;
    }
    HRESULT GetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t* value) override
    {
        const int slot = SamplerSlot(sampler);
        if (slot < 0 || type >= kD3D9SamplerStateCount || value == nullptr)
            return D3DERR_INVALIDCALL;
        *value = m_SamplerStates[static_cast<size_t>(slot)][type];
        return S_OK;
    }
    HRESULT SetScissorRect(const win32::Rect* rect) override
    {
        // An empty rectangle is allowed, an inverted one isn't. The rectangle isn't compared with
        // the render target.
        if (rect == nullptr || rect->right < rect->left || rect->bottom < rect->top)
            return D3DERR_INVALIDCALL;
        m_Scissor = *rect;
        return S_OK;
    }
    HRESULT GetScissorRect(win32::Rect* rect) override
    {
        if (rect == nullptr)
            return D3DERR_INVALIDCALL;
        *rect = m_Scissor;
        return S_OK;
    }
    const std::vector<D3D9RecordedCall>& GetRenderStateCallsForTests() const override
    {
        return m_RenderStateCalls;
    }
    // Clears the render state calls, the polled queries and the last clear flags. The recorded
    // draws, the constant counts and the query numbering go on.
    void ClearCallRecordsForTests() override
    {
        m_RenderStateCalls.clear();
        m_Queries->polled.clear();
        m_LastClearFlags = 0;
    }
    std::uint32_t GetLastClearFlagsForTests() const override { return m_LastClearFlags; }
    const std::vector<int>& GetPolledQueriesForTests() const override { return m_Queries->polled; }
    int GetLiveQueryCountForTests() const override { return m_Queries->live; }
    void SetQueryPollsBeforeDoneForTests(int polls) override { m_Queries->pollsBeforeDone = polls; }

    void LoseDeviceForTests() override { m_Shared->state.store(D3D9DeviceShared::kLost); }
    void EndDeviceLossForTests() override
    {
        // The exchange happens only when the state is kLost, so ending a loss that never began
        // doesn't push an operational device into kNotReset.
        int expected = D3D9DeviceShared::kLost;
        m_Shared->state.compare_exchange_strong(expected, D3D9DeviceShared::kNotReset);
    }
    std::uint32_t GetBehaviorFlagsForTests() const override { return m_Flags; }
    std::uint64_t GetResetCountForTests() const override { return m_ResetCount; }
    int GetLiveResourceCountForTests() const override { return m_Shared->liveResources.load(); }

private:
    // The shared path for colour and depth surfaces; `usage` decides which list of formats
    // applies. The surfaces are counted, so they have to be released before a Reset, even one that
    // was bound as a target.
    HRESULT CreateSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                          std::uint32_t multiSample, std::uint32_t quality, std::uint32_t usage,
                          IDirect3DSurface9** surface)
    {
        if (surface == nullptr)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        if (width == 0 || height == 0 || width > 16384 || height > 16384)
            return D3DERR_INVALIDCALL;
        const bool depth = usage == D3DUSAGE_DEPTHSTENCIL;
        if (depth ? !IsDepthFormat(format) : !IsRenderTargetFormat(format))
            return D3DERR_INVALIDCALL;
        std::uint32_t levels = 0;
        if (FAILED(CheckMultiSample(format, multiSample, &levels)) || quality >= levels)
            return D3DERR_INVALIDCALL;
        *surface = new IDirect3DSurface9(
            m_Shared, MakeSurfaceDesc(width, height, format, usage, multiSample, quality), true);
        return S_OK;
    }

    // Gives the device its targets after creation and after a reset: the first back buffer as
    // target 0, a viewport over all of it and, if asked for, a depth surface of the same size and
    // multisampling.
    void BindDefaultTargets(const D3DPRESENT_PARAMETERS& parameters)
    {
        DropTargets();
        m_RenderTargets[0] = m_SwapChain->PeekBackBuffer();
        // PeekBackBuffer adds no reference, so the binding takes its own here, which DropTargets
        // gives back. The depth surface below needs none, because the reference it is created with
        // becomes the device's.
        m_RenderTargets[0]->AddRef();
        m_Viewport = D3DVIEWPORT9{0, 0, parameters.BackBufferWidth, parameters.BackBufferHeight, 0.0f, 1.0f};
        if (parameters.EnableAutoDepthStencil != 0)
            m_DepthStencil = new IDirect3DSurface9(
                m_Shared,
                MakeSurfaceDesc(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                parameters.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                                parameters.MultiSampleType, parameters.MultiSampleQuality),
                false);
    }
    // Kept apart from DropTargets because Reset drops only the targets. The destructor calls both.
    void DropBindings()
    {
        for (Stream& stream : m_Streams)
            SafeRelease(stream.buffer);
        SafeRelease(m_Indices);
        SafeRelease(m_Declaration);
        SafeRelease(m_VertexShader);
        SafeRelease(m_PixelShader);
        for (IDirect3DBaseTexture9*& texture : m_Textures)
            SafeRelease(texture);
    }
    void DropTargets()
    {
        for (IDirect3DSurface9*& target : m_RenderTargets)
            SafeRelease(target);
        SafeRelease(m_DepthStencil);
    }

    std::shared_ptr<D3D9DeviceShared> m_Shared;
    IDirect3D9* m_Object;
    std::uint32_t m_Adapter;
    win32::HWND m_FocusWindow;
    std::uint32_t m_Flags;
    D3D9SwapChainImpl* m_SwapChain = nullptr;
    std::array<IDirect3DSurface9*, 4> m_RenderTargets{};
    IDirect3DSurface9* m_DepthStencil = nullptr;
    // Indexed directly by the state number, which the setter and getter first check against the
    // size.
    std::array<std::uint32_t, kD3D9RenderStateCount> m_RenderStates{};
    std::vector<D3D9RecordedCall> m_RenderStateCalls;
    struct Stream
    {
        IDirect3DVertexBuffer9* buffer = nullptr;
        std::uint32_t offset = 0;
        std::uint32_t stride = 0;
    };
    std::array<Stream, 16> m_Streams{};
    IDirect3DIndexBuffer9* m_Indices = nullptr;
    IDirect3DVertexDeclaration9* m_Declaration = nullptr;
    std::vector<D3D9RecordedDraw> m_Draws;

    IDirect3DVertexShader9* m_VertexShader = nullptr;
    IDirect3DPixelShader9* m_PixelShader = nullptr;
    // The first index is the stage, 0 for vertex and 1 for pixel. Each has 256 registers of 4
    // floats, hence 1024. The integer array holds 16 registers of 4 values, and the boolean array
    // 16 single values.
    std::array<std::array<float, 1024>, 2> m_Floats{};
    std::array<std::array<std::int32_t, 64>, 2> m_Ints{};
    std::array<std::array<std::int32_t, 16>, 2> m_Bools{};
    D3D9ConstantCalls m_ConstantCalls;

    template <class Shader> static HRESULT Bind(Shader*& slot, Shader* shader)
    {
        if (shader != nullptr)
            shader->AddRef();
        SafeRelease(slot);
        slot = shader;
        return S_OK;
    }
    HRESULT SetFloats(int stage, std::uint32_t start, const float* values, std::uint32_t count)
    {
        // The order matters: the subtraction can't wrap once `start` is known to be below 256. A
        // start of 250 leaves room for 6 registers, so a count of 7 is refused.
        if (values == nullptr || start >= 256 || count > 256 - start)
            return D3DERR_INVALIDCALL;
        // A register is 4 floats, 16 bytes, so register `start` begins at float start * 4.
        std::memcpy(&m_Floats[stage][start * 4], values, count * 16);
        ++m_ConstantCalls.floatCalls[stage];
        m_ConstantCalls.floatRegisters[stage] += static_cast<int>(count);
        return S_OK;
    }
    HRESULT SetInts(int stage, std::uint32_t start, const std::int32_t* values, std::uint32_t count,
                    bool bools)
    {
        // The same two-step range test as in SetFloats, for 16 registers.
        if (values == nullptr || start >= 16 || count > 16 - start)
            return D3DERR_INVALIDCALL;
        if (bools)
        {
            // A boolean takes one 32-bit value per register and an integer constant four, so the
            // copies differ in both stride and size.
            std::memcpy(&m_Bools[stage][start], values, count * 4);
            ++m_ConstantCalls.boolCalls[stage];
        }
        else
        {
            std::memcpy(&m_Ints[stage][start * 4], values, count * 16);
            ++m_ConstantCalls.intCalls[stage];
        }
        return S_OK;
    }
    // Checks the version token and walks the instructions to copy the byte code into the shader.
    // The walk is needed because the caller gives no length: only the end token tells where the
    // code stops. The instructions themselves aren't checked.
    template <class Shader> HRESULT CreateShader(const std::uint32_t* tokens, bool pixel, Shader** shader)
    {
        if (shader == nullptr)
            return D3DERR_INVALIDCALL;
        *shader = nullptr;
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateShader);
        if (FAILED(injected))
            return injected;
        if (tokens == nullptr)
            return D3DERR_INVALIDCALL;
        const std::uint32_t version = tokens[0];
        // The upper half of the version token names the stage and the lower half the model, so
        // 0xFFFF0300 is pixel shader 3.0 and 0xFFFE0200 vertex shader 2.0. Code for the other
        // stage is refused.
        const std::uint32_t stageBits = pixel ? 0xFFFF0000u : 0xFFFE0000u;
        const std::uint32_t model = version & 0xFFFFu;
        const D3DCAPS9 caps = MakeCaps(m_Adapter, D3DDEVTYPE_HAL);
        // The limit comes from the reported capabilities. A test that lowers PixelShaderVersion to
        // 2.0 through `adjustCaps` makes 3.0 pixel shaders fail here as well.
        const std::uint32_t supported =
            (pixel ? caps.PixelShaderVersion : caps.VertexShaderVersion) & 0xFFFFu;
        if ((version & 0xFFFF0000u) != stageBits || (model != 0x0200 && model != 0x0300) || model > supported)
            return D3DERR_INVALIDCALL;
        // Walk the instructions (their length field counts the tokens after them) to the end
        // token, within a bound.
        std::vector<std::uint32_t> stream{version};
        size_t at = 1;
        for (;;)
        {
            // Tested between instructions: code that hasn't ended after 65536 tokens is refused.
            if (at > (1u << 16))
                return D3DERR_INVALIDCALL;
            const std::uint32_t token = tokens[at];
            stream.push_back(token);
            if (token == 0x0000FFFFu)
                break;
            // A comment, with 0xFFFE in its lower half, keeps its length in the upper half; an
            // instruction keeps it in bits 24 to 27. The token 0x02000001 has two tokens after it,
            // so the walk moves on by 3.
            const std::uint32_t length = (token & 0xFFFFu) == 0xFFFEu ? token >> 16 : (token >> 24) & 0xFu;
            for (std::uint32_t i = 1; i <= length; ++i)
            {
                // Comments are exempt because they hold arbitrary data, which may happen to equal
                // the end token.
                if (tokens[at + i] == 0x0000FFFFu && (token & 0xFFFFu) != 0xFFFEu)
                    return D3DERR_INVALIDCALL; // the end token inside an instruction
                stream.push_back(tokens[at + i]);
            }
            at += 1 + length;
        }
        *shader = new Shader(std::move(stream));
        return S_OK;
    }

    // Twenty slots, 16 for pixel and 4 for vertex samplers, reached through SamplerSlot. The
    // sampler states below use the same slots.
    std::array<IDirect3DBaseTexture9*, 20> m_Textures{};
    std::array<std::array<std::uint32_t, kD3D9SamplerStateCount>, 20> m_SamplerStates{};
    int m_SamplerStateCalls = 0;

    // Pixel samplers 0 to 15 are slots 0 to 15, the four vertex samplers 16 to 19.
    static int SamplerSlot(std::uint32_t sampler)
    {
        if (sampler < 16)
            return static_cast<int>(sampler);
        // The vertex samplers begin at 257 in Direct3D 9, so 257 is slot 16 and 260 slot 19.
        // Number 256, between the two groups, gives -1 like any other unknown sampler.
        if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4)
            return static_cast<int>(16 + sampler - D3DVERTEXTEXTURESAMPLER0);
        return -1;
    }
    // Works out how many levels are stored. The full chain halves the largest side down to 1: 256
    // x 64 gives 256, 128, 64, 32, 16, 8, 4, 2, 1, which is 9 levels. A request of 0 means the
    // full chain, and one beyond it is cut to it, so no level repeats the 1 x 1 size.
    static std::uint32_t ChainLevels(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                     std::uint32_t levels)
    {
        std::uint32_t full = 1;
        for (std::uint32_t size = std::max(std::max(width, height), depth); size > 1; size /= 2)
            ++full;
        return levels == 0 || levels > full ? full : levels;
    }
    // The common test for the three kinds of texture, and the place where an injected
    // kCreateTexture failure is taken. Bad arguments give D3DERR_INVALIDCALL, and a format refused
    // by the format check gives D3DERR_NOTAVAILABLE.
    HRESULT CheckTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth, std::uint32_t levels,
                         D3DFORMAT format, D3DPOOL pool, D3DRESOURCETYPE type, std::uint32_t usage)
    {
        const HRESULT injected = m_Shared->TakeInjected(D3D9Call::kCreateTexture);
        if (FAILED(injected))
            return injected;
        const std::uint32_t limit = type == D3DRTYPE_VOLUMETEXTURE ? 2048 : 8192;
        // More than 16 levels are refused, while a smaller count that still exceeds the chain
        // passes here and is cut by ChainLevels.
        if (width == 0 || height == 0 || depth == 0 || width > limit || height > limit || depth > limit ||
            levels > 16 || pool > D3DPOOL_SYSTEMMEM || TexturePixelBytes(format) == 0)
            return D3DERR_INVALIDCALL;
        // Asks the creating object, so the lists of refused and granted formats in the test
        // controls apply to creation too. Only the two target usages are passed, as the other
        // flags play no part in that answer.
        if (FAILED(m_Object->CheckDeviceFormat(m_Adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                               usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL), type,
                                               format)))
            return D3DERR_NOTAVAILABLE;
        return S_OK;
    }

    // The formats that can be read back. It sizes the memory of off-screen surfaces and the step
    // in FillPixels, so a new format needs an entry here and a case there.
    static std::uint32_t ReadablePixelBytes(D3DFORMAT format)
    {
        switch (format)
        {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            return 4;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return 2;
        case D3DFMT_A16B16G16R16F:
            return 8;
        case D3DFMT_A32B32G32R32F:
            return 16;
        default:
            return 0;
        }
    }
    // Half of a value in 0..1 (exact for 0 and 1; others to the nearest lower half).
    static std::uint16_t UnitToHalf(float value)
    {
        if (value <= 0.0f)
            return 0;
        if (value >= 1.0f)
            return 0x3C00;
        int exponent = 0;
        // frexp gives a mantissa from 0.5 up to 1, while a half stores one from 1 up to 2, so the
        // mantissa is doubled and the exponent lowered by 1 before the bias of 15 is added. For
        // 0.5 the exponent is 0, biased 14 and the fraction 0, giving 0x3800.
        const float mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent
        const int biased = exponent - 1 + 15;
        // Values too small for a normal half become 0. The channels passed in don't get there: the
        // smallest above zero is 1/255, whose biased exponent is 7.
        if (biased <= 0)
            return 0;
        // The cast drops the rest, which is what rounds down. For 128/255 the fraction is 4.01,
        // stored as 4, and the result is 0x3804.
        const std::uint32_t fraction = static_cast<std::uint32_t>((mantissa * 2.0f - 1.0f) * 1024.0f);
        return static_cast<std::uint16_t>((biased << 10) | (fraction & 0x3FF));
    }
    // Every pixel of `memory` set to the colour 0xAARRGGBB in the format.
    static void FillPixels(std::vector<std::uint8_t>& memory, D3DFORMAT format, std::uint32_t color)
    {
        const std::uint32_t a = color >> 24, r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF,
                            b = color & 0xFF;
        std::uint8_t pixel[16] = {};
        std::uint32_t bytes = ReadablePixelBytes(format);
        switch (format)
        {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
            std::memcpy(pixel, &color, 4);
            break;
        case D3DFMT_R5G6B5:
        {
            // Each channel keeps its upper bits: 5 of red, 6 of green, 5 of blue. The colour
            // 0xFFFF8040 gives 31, 32 and 8, packed as 0xFC08.
            const std::uint16_t packed =
                static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            std::memcpy(pixel, &packed, 2);
            break;
        }
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        {
            // Alpha becomes a single bit, set from 128 upwards; the same bit is written for the
            // format without alpha. The colour 0xFFFF8040 gives 31, 16 and 8 with the top bit set,
            // which is 0xFE08.
            const std::uint16_t packed = static_cast<std::uint16_t>(
                (a >= 128 ? 0x8000 : 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            std::memcpy(pixel, &packed, 2);
            break;
        }
        case D3DFMT_A16B16G16R16F:
        {
            // The float formats store red first, whereas the 32-bit formats hold blue in their
            // lowest byte, so the channels are listed here in the order of memory.
            const std::uint16_t halves[4] = {UnitToHalf(r / 255.0f), UnitToHalf(g / 255.0f),
                                             UnitToHalf(b / 255.0f), UnitToHalf(a / 255.0f)};
            std::memcpy(pixel, halves, 8);
            break;
        }
        case D3DFMT_A32B32G32R32F:
        {
            const float floats[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
            std::memcpy(pixel, floats, 16);
            break;
        }
        default:
            bytes = 0;
        }
        // Writes whole pixels only. The test on `bytes` also keeps an unknown format from looping
        // forever with a step of 0.
        for (size_t at = 0; bytes != 0 && at + bytes <= memory.size(); at += bytes)
            std::memcpy(memory.data() + at, pixel, bytes);
    }

    static bool ValidBufferPool(std::uint32_t usage, D3DPOOL pool)
    {
        // Dynamic buffers live in the default pool only.
        return pool <= D3DPOOL_SYSTEMMEM && !((usage & D3DUSAGE_DYNAMIC) != 0 && pool == D3DPOOL_MANAGED);
    }
    // The number of vertices, or indices, that a draw reads. Ten triangles need 30 as a list and
    // 12 as a strip or fan. 0 stands for an empty draw or an unknown type, and the callers refuse
    // both. The 64-bit result holds a list of 2,000,000,000 triangles, whose 6,000,000,000
    // vertices exceed 32 bits.
    static std::uint64_t VerticesFor(D3DPRIMITIVETYPE type, std::uint32_t primitives)
    {
        if (primitives == 0)
            return 0;
        switch (type)
        {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return std::uint64_t(primitives) * 2;
        case D3DPT_LINESTRIP:
            return std::uint64_t(primitives) + 1;
        case D3DPT_TRIANGLELIST:
            return std::uint64_t(primitives) * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return std::uint64_t(primitives) + 2;
        default:
            return 0;
        }
    }
    // Whether `vertexCount` vertices fit in every stream the declaration reads (every bound
    // stream with a stride when there is no declaration); false when none is bound.
    bool StreamsHold(std::uint64_t vertexCount) const
    {
        bool any = false;
        for (size_t i = 0; i < m_Streams.size(); ++i)
        {
            const Stream& stream = m_Streams[i];
            // `needed` is how many bytes of the last vertex are read. Without a declaration that
            // is the full stride; with one it is the end of the furthest element in this stream.
            std::uint32_t needed = stream.stride;
            if (m_Declaration != nullptr)
            {
                needed = 0;
                for (const D3DVERTEXELEMENT9& element : m_Declaration->GetElements())
                    if (element.Stream == i)
                        needed = std::max(needed, element.Offset + GetD3D9DeclTypeSize(element.Type));
                // The declaration reads nothing from this stream, so it doesn't matter what is
                // bound there. The reverse case, a stream that is read but not bound, fails the
                // draw.
                if (needed == 0)
                    continue;
                if (stream.buffer == nullptr)
                    return false;
            }
            if (stream.buffer == nullptr || needed == 0)
                continue;
            any = true;
            // The last vertex counts only up to its last element, so a buffer may end before the
            // full stride. Offset 16, stride 32, 24 bytes read and 4 vertices need 16 + 96 + 24 =
            // 136 bytes, not 144.
            const std::uint64_t bytes =
                stream.offset + (vertexCount - 1) * std::uint64_t(stream.stride) + needed;
            if (bytes > stream.buffer->GetSize())
                return false;
        }
        return any;
    }
    std::uint32_t m_LastClearFlags = 0;
    std::shared_ptr<D3D9QueryRecord> m_Queries = std::make_shared<D3D9QueryRecord>();
    win32::Rect m_Scissor{};
    D3DVIEWPORT9 m_Viewport{};
    bool m_InScene = false;
    std::uint64_t m_ResetCount = 0;
};

namespace
{
// Answers questions about adapters and formats and creates devices. It has no state of its own:
// answers come from the adapter description and the test controls at the time of the call, so two
// objects give the same answers.
class D3D9Object final : public IDirect3D9
{
public:
    std::uint32_t GetAdapterCount() override { return CountMonitors(); }

    HRESULT GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t,
                                 D3DADAPTER_IDENTIFIER9* identifier) override
    {
        MonitorDesc monitor;
        AdapterDesc owner;
        if (identifier == nullptr || !FindMonitor(adapter, &monitor, &owner))
            return D3DERR_INVALIDCALL;
        // Cleared first, so the fields not set below are zero. snprintf cuts a text that is too
        // long and still ends it with a zero byte.
        std::memset(identifier, 0, sizeof(*identifier));
        std::snprintf(identifier->Driver, sizeof(identifier->Driver), "%s", "zelva_d3d9");
        std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                      owner.description.c_str());
        std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "%s",
                      monitor.deviceName.c_str());
        identifier->VendorId = owner.vendorID;
        identifier->DeviceId = owner.deviceID;
        const D3D9TestControls& controls = Controls();
        // Applied last, over the values of the real adapter. The description is replaced only if
        // one is given, and the device number isn't overridden.
        if (controls.overrideIdentifier)
        {
            identifier->VendorId = controls.vendorId;
            identifier->DriverVersion = controls.driverVersion;
            if (controls.description != nullptr)
                std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                              controls.description);
        }
        return S_OK;
    }

    // Counts the modes whose bit depth stands for this format. EnumAdapterModes filters in the
    // same way, so indices from 0 up to this count are valid there; a change to one filter must be
    // made in both. An unknown adapter gives 0.
    std::uint32_t GetAdapterModeCount(std::uint32_t adapter, D3DFORMAT format) override
    {
        MonitorDesc monitor;
        if (!FindMonitor(adapter, &monitor, nullptr))
            return 0;
        std::uint32_t count = 0;
        for (const DisplayModeDesc& mode : monitor.modes)
            if (FormatForDepth(mode.bitsPerPixel) == format)
                ++count;
        return count;
    }

    HRESULT EnumAdapterModes(std::uint32_t adapter, D3DFORMAT format, std::uint32_t index,
                             D3DDISPLAYMODE* displayMode) override
    {
        MonitorDesc monitor;
        if (displayMode == nullptr || !FindMonitor(adapter, &monitor, nullptr))
            return D3DERR_INVALIDCALL;
        std::uint32_t found = 0;
        for (const DisplayModeDesc& mode : monitor.modes)
            if (FormatForDepth(mode.bitsPerPixel) == format && found++ == index)
            {
                *displayMode = ToDisplayMode(mode);
                return S_OK;
            }
        return D3DERR_INVALIDCALL;
    }

    HRESULT GetAdapterDisplayMode(std::uint32_t adapter, D3DDISPLAYMODE* mode) override
    {
        MonitorDesc monitor;
        if (mode == nullptr || !FindMonitor(adapter, &monitor, nullptr))
            return D3DERR_INVALIDCALL;
        *mode = ToDisplayMode(monitor.currentMode);
        return S_OK;
    }

    HRESULT CheckDeviceType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backBufferFormat, std::int32_t windowed) override
    {
        MonitorDesc monitor;
        if (!FindMonitor(adapter, &monitor, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // A window needs the adapter format to equal the desktop's current one. Full screen may
        // switch, so there the back buffer has to fit the format and the monitor needs at least
        // one mode in it.
        if (windowed != 0)
        {
            // A window presents on the desktop's format, converting the back buffer.
            const bool onDesktop = FormatForDepth(monitor.currentMode.bitsPerPixel) == adapterFormat;
            return onDesktop && IsWindowedBackBufferFormat(backBufferFormat) ? S_OK : D3DERR_NOTAVAILABLE;
        }
        if (DisplayFormatOfBackBuffer(backBufferFormat) != adapterFormat)
            return D3DERR_NOTAVAILABLE;
        return GetAdapterModeCount(adapter, adapterFormat) != 0 ? S_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormat(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                              std::uint32_t usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override
    {
        if (!FindMonitor(adapter, nullptr, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // Refused is looked at before granted, so a format in both lists is refused. Both come
        // before the usage and resource type are considered, so a granted format passes for any
        // use.
        if (Listed(Controls().refusedFormats, checkFormat))
            return D3DERR_NOTAVAILABLE;
        if (Listed(Controls().grantedFormats, checkFormat))
            return S_OK;
        if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0)
        {
            // Depth formats that a shader can sample. They are valid as textures only, so a plain
            // depth surface in one of them is refused. Cube and volume textures can't hold depth
            // at all.
            const bool depthTexture = checkFormat == D3DFMT_INTZ || checkFormat == D3DFMT_DF16;
            if (resourceType == D3DRTYPE_SURFACE)
                return IsDepthFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
            return resourceType == D3DRTYPE_TEXTURE &&
                           (depthTexture || checkFormat == D3DFMT_D16 || checkFormat == D3DFMT_D24X8 ||
                            checkFormat == D3DFMT_D24S8)
                       ? S_OK
                       : D3DERR_NOTAVAILABLE;
        }
        if ((usage & D3DUSAGE_RENDERTARGET) != 0)
            return IsRenderTargetFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
        if (resourceType == D3DRTYPE_SURFACE || resourceType == D3DRTYPE_TEXTURE ||
            resourceType == D3DRTYPE_CUBETEXTURE || resourceType == D3DRTYPE_VOLUMETEXTURE)
            return IsTextureFormat(checkFormat) ? S_OK : D3DERR_NOTAVAILABLE;
        return D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                       std::int32_t, std::uint32_t multiSampleType,
                                       std::uint32_t* qualityLevels) override
    {
        // Cleared before the other checks, so a caller that ignores the result finds 0 levels and
        // not an old value.
        if (qualityLevels != nullptr)
            *qualityLevels = 0;
        if (!FindMonitor(adapter, nullptr, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type))
            return D3DERR_NOTAVAILABLE;
        return CheckMultiSample(surfaceFormat, multiSampleType, qualityLevels);
    }

    HRESULT CheckDepthStencilMatch(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override
    {
        if (!FindMonitor(adapter, nullptr, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // Any colour target goes with any depth format; the two are checked separately and not
        // against each other.
        return IsRenderTargetFormat(renderTargetFormat) && IsDepthFormat(depthStencilFormat)
                   ? S_OK
                   : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(std::uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (caps == nullptr || !FindMonitor(adapter, nullptr, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type))
            return D3DERR_NOTAVAILABLE;
        *caps = MakeCaps(adapter, type);
        return S_OK;
    }

    HMONITOR GetAdapterMonitor(std::uint32_t adapter) override
    {
        // Adapters count monitors across the shared description in order, as the monitor
        // handles do.
        if (!FindMonitor(adapter, nullptr, nullptr))
            return nullptr;
        // The 1 is added so that adapter 0 doesn't get a null handle, which stands for failure.
        return reinterpret_cast<HMONITOR>(static_cast<std::uintptr_t>(adapter) + 1);
    }

    HRESULT CreateDevice(std::uint32_t adapter, D3DDEVTYPE type, win32::HWND focusWindow, std::uint32_t flags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (parameters == nullptr || !FindMonitor(adapter, nullptr, nullptr))
            return D3DERR_INVALIDCALL;
        if (!IsServedType(type))
            return D3DERR_NOTAVAILABLE;
        // Picks out the three vertex processing flags, of which exactly one has to be set. None,
        // or two together, matches none of the comparisons below. Other flags are kept and can be
        // read back from the device.
        const std::uint32_t processing =
            flags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                     D3DCREATE_MIXED_VERTEXPROCESSING);
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        // The device window takes precedence and the focus window fills in for it. With neither,
        // the validation refuses the null window.
        const win32::HWND window =
            parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        // Filled in separately, so the caller's structure changes only when the device is made. It
        // then shows the size, format and buffer count in use.
        D3DPRESENT_PARAMETERS effective{};
        const HRESULT result = ValidatePresentParameters(adapter, *parameters, window, effective);
        if (FAILED(result))
            return result;
        *parameters = effective;
        *device = new D3D9DeviceImpl(this, adapter, focusWindow != nullptr ? focusWindow : window, flags,
                                     effective);
        return S_OK;
    }
};

// Gives the export table a function with this exact signature to point to, and runs the same
// version test as a direct call.
IDirect3D9* ExportedDirect3DCreate9(std::uint32_t sdkVersion)
{
    return Direct3DCreate9(sdkVersion);
}

// The pair of nulls marks the end of the table, so new exports go before it.
const win32::BuiltinExport kD3D9Exports[] = {
    {"Direct3DCreate9", reinterpret_cast<void*>(&ExportedDirect3DCreate9)},
    {nullptr, nullptr},
};

// The library is there from the start, as it is on a machine with the runtime installed.
[[maybe_unused]] const bool kRegisteredAtStart = (RegisterD3D9Module(), true);
} // namespace

// The same name is written out again in RegisterD3D9Module; the two must stay equal for a lookup
// by this constant to find the module.
const char kD3D9LibraryName[] = "d3d9.dll";

D3D9TestControls& GetD3D9TestControls()
{
    return Controls();
}

// Puts back the default controls by assigning a fresh set. References from GetD3D9TestControls
// stay valid, since the object itself remains. Failures injected into a device aren't part of it
// and stay in place.
void ResetD3D9TestControls()
{
    Controls() = D3D9TestControls();
}

// Refuses a caller built for another SDK version with null. Otherwise the caller owns the new
// object, and each call makes a separate one.
IDirect3D9* Direct3DCreate9(std::uint32_t sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    return new D3D9Object();
}

// Runs during start-up through kRegisteredAtStart, which is declared after the export table so
// that the table is ready by then.
void RegisterD3D9Module()
{
    win32::RegisterBuiltinModule("d3d9.dll", kD3D9Exports);
}
} // namespace d3d
