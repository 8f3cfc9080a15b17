#pragma once
// Our in-memory Direct3D 9: the object that describes the machine's adapters (one Direct3D 9
// adapter per monitor of the shared adapter description, in order), the device with its
// implicit and additional swap chains, surfaces, render state and scene bracket, and the
// device-loss cycle. Nothing is drawn: surfaces keep a size, a format and one colour (the
// last Clear or the colour a StretchRect copied in), which is what the back end's
// creation, reset and present paths need to be checked. The values of the enumerations are
// the interface's own, since stored settings and logs carry them.
//
// "d3d9.dll" is registered as a built-in module exporting "Direct3DCreate9" when the
// program starts (RegisterD3D9Module registers it again after a test removed it).

#include "Platform/D3D/D3DCommon.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace d3d
{
using D3DFORMAT = std::uint32_t;
constexpr D3DFORMAT MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)) << 24);
}
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
constexpr D3DFORMAT D3DFMT_R3G3B2 = 27;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A8R3G3B2 = 29;
constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
constexpr D3DFORMAT D3DFMT_A2B10G10R10 = 31;
constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
constexpr D3DFORMAT D3DFMT_G16R16 = 34;
constexpr D3DFORMAT D3DFMT_A2R10G10B10 = 35;
constexpr D3DFORMAT D3DFMT_A16B16G16R16 = 36;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_A8L8 = 51;
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_L16 = 81;
constexpr D3DFORMAT D3DFMT_R16F = 111;
constexpr D3DFORMAT D3DFMT_G16R16F = 112;
constexpr D3DFORMAT D3DFMT_A16B16G16R16F = 113;
constexpr D3DFORMAT D3DFMT_R32F = 114;
constexpr D3DFORMAT D3DFMT_G32R32F = 115;
constexpr D3DFORMAT D3DFMT_A32B32G32R32F = 116;
constexpr D3DFORMAT D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1');
constexpr D3DFORMAT D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3');
constexpr D3DFORMAT D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');
constexpr D3DFORMAT D3DFMT_G8R8_G8B8 = MakeFourCC('G', 'R', 'G', 'B');
constexpr D3DFORMAT D3DFMT_INTZ = MakeFourCC('I', 'N', 'T', 'Z');
constexpr D3DFORMAT D3DFMT_DF16 = MakeFourCC('D', 'F', '1', '6');
constexpr D3DFORMAT D3DFMT_NULL = MakeFourCC('N', 'U', 'L', 'L');

// Result codes of the interface: facility 0x876.
constexpr HRESULT MakeD3DResult(std::uint32_t code)
{
    return static_cast<HRESULT>(0x88760000u | code);
}
constexpr HRESULT D3DOK_NOAUTOGEN = static_cast<HRESULT>(0x0876086Fu);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DResult(2072);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeD3DResult(2073);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeD3DResult(2074);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeD3DResult(2075);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeD3DResult(2076);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeD3DResult(2077);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeD3DResult(2078);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeD3DResult(2079);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DResult(2081);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeD3DResult(2082);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeD3DResult(2086);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DResult(2087);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DResult(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DResult(2151);
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DResult(2152);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DResult(2153);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DResult(2154);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DResult(380);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DResult(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DResult(2156);
constexpr HRESULT D3DERR_DRIVERINVALIDCALL = MakeD3DResult(2157);
constexpr HRESULT D3DERR_WASSTILLDRAWING = MakeD3DResult(540);

constexpr std::uint32_t D3D_SDK_VERSION = 32;

enum D3DDEVTYPE : std::uint32_t
{
    D3DDEVTYPE_HAL = 1,
    D3DDEVTYPE_REF = 2,
    D3DDEVTYPE_SW = 3,
};

// Sample counts: the number of samples (2 to 16); 0 none; 1 the non-maskable kind whose
// quality level selects the mode.
enum D3DMULTISAMPLE_TYPE : std::uint32_t
{
    D3DMULTISAMPLE_NONE = 0,
    D3DMULTISAMPLE_NONMASKABLE = 1,
};

enum D3DSWAPEFFECT : std::uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
    D3DSWAPEFFECT_FLIP = 2,
    D3DSWAPEFFECT_COPY = 3,
};

enum D3DRESOURCETYPE : std::uint32_t
{
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
};

enum D3DPOOL : std::uint32_t
{
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
};

enum D3DTEXTUREFILTERTYPE : std::uint32_t
{
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DBACKBUFFER_TYPE : std::uint32_t
{
    D3DBACKBUFFER_TYPE_MONO = 0,
};

enum D3DQUERYTYPE : std::uint32_t
{
    D3DQUERYTYPE_EVENT = 8,
    D3DQUERYTYPE_OCCLUSION = 9,
    D3DQUERYTYPE_TIMESTAMP = 10,
    D3DQUERYTYPE_TIMESTAMPDISJOINT = 11,
    D3DQUERYTYPE_TIMESTAMPFREQ = 12,
};

constexpr std::uint32_t D3DUSAGE_RENDERTARGET = 0x1;
constexpr std::uint32_t D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr std::uint32_t D3DUSAGE_AUTOGENMIPMAP = 0x400;

constexpr std::uint32_t D3DPRESENT_INTERVAL_DEFAULT = 0x0;
constexpr std::uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;
constexpr std::uint32_t D3DPRESENT_INTERVAL_TWO = 0x2;
constexpr std::uint32_t D3DPRESENT_INTERVAL_THREE = 0x4;
constexpr std::uint32_t D3DPRESENT_INTERVAL_FOUR = 0x8;
constexpr std::uint32_t D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

constexpr std::uint32_t D3DCREATE_FPU_PRESERVE = 0x2;
constexpr std::uint32_t D3DCREATE_MULTITHREADED = 0x4;
constexpr std::uint32_t D3DCREATE_PUREDEVICE = 0x10;
constexpr std::uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr std::uint32_t D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr std::uint32_t D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

constexpr std::uint32_t D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;

constexpr std::uint32_t D3DCLEAR_TARGET = 0x1;
constexpr std::uint32_t D3DCLEAR_ZBUFFER = 0x2;
constexpr std::uint32_t D3DCLEAR_STENCIL = 0x4;

constexpr std::uint32_t D3DVS_VERSION(std::uint32_t major, std::uint32_t minor)
{
    return 0xFFFE0000u | (major << 8) | minor;
}
constexpr std::uint32_t D3DPS_VERSION(std::uint32_t major, std::uint32_t minor)
{
    return 0xFFFF0000u | (major << 8) | minor;
}

// Render states the back end sets (the interface's numbers); any state number below
// kD3D9RenderStateCount is kept.
enum D3DRENDERSTATETYPE : std::uint32_t
{
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_POINTSIZE = 154,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_COLORWRITEENABLE1 = 190,
    D3DRS_COLORWRITEENABLE2 = 191,
    D3DRS_COLORWRITEENABLE3 = 192,
    D3DRS_SRGBWRITEENABLE = 194,
    D3DRS_DEPTHBIAS = 195,
    D3DRS_SEPARATEALPHABLENDENABLE = 206,
    D3DRS_SRCBLENDALPHA = 207,
    D3DRS_DESTBLENDALPHA = 208,
    D3DRS_BLENDOPALPHA = 209,
};
constexpr std::uint32_t D3DFILL_WIREFRAME = 2;
constexpr std::uint32_t D3DFILL_SOLID = 3;
constexpr std::uint32_t D3DPMISCCAPS_INDEPENDENTWRITEMASKS = 0x4000;
constexpr std::uint32_t D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
constexpr std::uint32_t D3DPRASTERCAPS_DEPTHBIAS = 0x4000000;
constexpr std::uint32_t D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS = 0x2000000;
constexpr std::uint32_t D3DISSUE_END = 0x1;
constexpr std::uint32_t D3DISSUE_BEGIN = 0x2;
constexpr std::uint32_t D3DGETDATA_FLUSH = 0x1;
constexpr std::uint32_t kD3D9RenderStateCount = 256;
constexpr std::uint32_t D3DZB_FALSE = 0;
constexpr std::uint32_t D3DZB_TRUE = 1;

struct D3DDISPLAYMODE
{
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS
{
    std::uint32_t BackBufferWidth;
    std::uint32_t BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    std::uint32_t BackBufferCount;
    std::uint32_t MultiSampleType; // D3DMULTISAMPLE_TYPE
    std::uint32_t MultiSampleQuality;
    std::uint32_t SwapEffect; // D3DSWAPEFFECT
    win32::HWND hDeviceWindow;
    std::int32_t Windowed; // BOOL
    std::int32_t EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    std::uint32_t Flags;
    std::uint32_t FullScreen_RefreshRateInHz;
    std::uint32_t PresentationInterval;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    std::int64_t DriverVersion;
    std::uint32_t VendorId;
    std::uint32_t DeviceId;
    std::uint32_t SubSysId;
    std::uint32_t Revision;
    std::uint8_t DeviceIdentifier[16];
    std::uint32_t WHQLLevel;
};

// The capabilities the back end reads; the in-memory adapter reports a shader model 3
// device with hardware transform and every presentation interval.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    std::uint32_t AdapterOrdinal;
    std::uint32_t Caps;
    std::uint32_t Caps2;
    std::uint32_t PresentationIntervals;
    std::uint32_t DevCaps;
    std::uint32_t MaxTextureWidth;
    std::uint32_t MaxTextureHeight;
    std::uint32_t MaxSimultaneousTextures;
    std::uint32_t VertexShaderVersion;
    std::uint32_t PixelShaderVersion;
    std::uint32_t NumSimultaneousRTs;
    std::uint32_t TextureCaps;
    std::uint32_t RasterCaps;
    std::uint32_t MaxAnisotropy;
    std::uint32_t DeclTypes;
    std::uint32_t SrcBlendCaps;
    std::uint32_t DestBlendCaps;
    std::uint32_t PrimitiveMiscCaps;
    std::uint32_t StencilCaps;
    std::uint32_t TextureFilterCaps;
};

constexpr std::uint32_t D3DPTEXTURECAPS_POW2 = 0x2;
constexpr std::uint32_t D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
constexpr std::uint32_t D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr std::uint32_t D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
constexpr std::uint32_t D3DPTEXTURECAPS_MIPMAP = 0x4000;
constexpr std::uint32_t D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr std::uint32_t D3DPRASTERCAPS_ANISOTROPY = 0x20000;
constexpr std::uint32_t D3DDTCAPS_FLOAT16_2 = 0x100;
constexpr std::uint32_t D3DDTCAPS_FLOAT16_4 = 0x200;
constexpr std::uint32_t D3DPBLENDCAPS_SRCCOLOR = 0x4;
constexpr std::uint32_t D3DPBLENDCAPS_DESTCOLOR = 0x40;
constexpr std::uint32_t D3DPMISCCAPS_BLENDOP = 0x800;
constexpr std::uint32_t D3DPMISCCAPS_SEPARATEALPHABLEND = 0x20000;
constexpr std::uint32_t D3DPMISCCAPS_MRTINDEPENDENTBITDEPTHS = 0x40000;
constexpr std::uint32_t D3DPMISCCAPS_MRTPOSTPIXELSHADERBLENDING = 0x80000;
constexpr std::uint32_t D3DSTENCILCAPS_TWOSIDED = 0x100;
constexpr std::uint32_t D3DCAPS2_CANAUTOGENMIPMAP = 0x40000000;

enum D3DPRIMITIVETYPE : std::uint32_t
{
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DBLEND : std::uint32_t
{
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
};

enum D3DBLENDOP : std::uint32_t
{
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};

enum D3DCMPFUNC : std::uint32_t
{
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};

enum D3DSTENCILOP : std::uint32_t
{
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};

enum D3DCULL : std::uint32_t
{
    D3DCULL_NONE = 1,
    D3DCULL_CW = 2,
    D3DCULL_CCW = 3,
};

enum D3DTEXTUREADDRESS : std::uint32_t
{
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
};

constexpr std::uint32_t D3DCOLORWRITEENABLE_RED = 0x1;
constexpr std::uint32_t D3DCOLORWRITEENABLE_GREEN = 0x2;
constexpr std::uint32_t D3DCOLORWRITEENABLE_BLUE = 0x4;
constexpr std::uint32_t D3DCOLORWRITEENABLE_ALPHA = 0x8;

// Usage bits of CheckDeviceFormat that ask about a way of reading or writing a format.
constexpr std::uint32_t D3DUSAGE_QUERY_SRGBREAD = 0x10000;
constexpr std::uint32_t D3DUSAGE_QUERY_SRGBWRITE = 0x40000;
constexpr std::uint32_t D3DUSAGE_QUERY_VERTEXTEXTURE = 0x100000;
constexpr D3DFORMAT D3DFMT_RESZ = MakeFourCC('R', 'E', 'S', 'Z');

struct D3DSURFACE_DESC
{
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    std::uint32_t Usage;
    D3DPOOL Pool;
    std::uint32_t MultiSampleType;
    std::uint32_t MultiSampleQuality;
    std::uint32_t Width;
    std::uint32_t Height;
};

struct D3DVIEWPORT9
{
    std::uint32_t X;
    std::uint32_t Y;
    std::uint32_t Width;
    std::uint32_t Height;
    float MinZ;
    float MaxZ;
};

class IDirect3DDevice9;
class IDirect3DSurface9;
struct D3D9DeviceShared;

struct D3DLOCKED_RECT
{
    std::int32_t Pitch;
    void* pBits;
};

constexpr std::uint32_t D3DUSAGE_WRITEONLY = 0x8;
constexpr std::uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr std::uint32_t D3DLOCK_READONLY = 0x10;
constexpr std::uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr std::uint32_t D3DLOCK_NOOVERWRITE = 0x1000;
constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_INDEX32 = 102;

// Calls whose next answer a test can replace with a failure (FailNextForTests).
enum class D3D9Call
{
    kCreateBuffer,
    kLock,
    kUnlock,
    kCreateTexture,
    kCreateSurface,
    kCreateShader,
    kCreateDeclaration,
    kGetRenderTargetData,
    kReset,
    kCount
};

// A vertex or index buffer: its bytes, usage and pool. Lock checks the range against the
// size and the flags against the usage (DISCARD and NOOVERWRITE only on dynamic buffers).
class D3D9Buffer : public Unknown
{
public:
    ~D3D9Buffer() override;
    HRESULT Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags);
    HRESULT Unlock();
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_Bytes.size()); }
    std::uint32_t GetUsage() const { return m_Usage; }
    D3DPOOL GetPool() const { return m_Pool; }
    const std::vector<std::uint8_t>& GetBytesForTests() const { return m_Bytes; }
    std::uint32_t GetLastLockFlagsForTests() const { return m_LastLockFlags; }
    std::uint32_t GetLastLockOffsetForTests() const { return m_LastLockOffset; }
    int GetLockCountForTests() const { return m_LockCount; }
    bool IsLocked() const { return m_Locked; }

protected:
    D3D9Buffer(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t size, std::uint32_t usage,
               D3DPOOL pool);

private:
    std::shared_ptr<D3D9DeviceShared> m_Shared;
    std::vector<std::uint8_t> m_Bytes;
    std::uint32_t m_Usage;
    D3DPOOL m_Pool;
    bool m_Locked = false;
    std::uint32_t m_LastLockFlags = 0;
    std::uint32_t m_LastLockOffset = 0;
    int m_LockCount = 0;
};

class IDirect3DVertexBuffer9 final : public D3D9Buffer
{
public:
    IDirect3DVertexBuffer9(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t size, std::uint32_t usage,
                           D3DPOOL pool)
        : D3D9Buffer(std::move(shared), size, usage, pool)
    {
    }
};

class IDirect3DIndexBuffer9 final : public D3D9Buffer
{
public:
    IDirect3DIndexBuffer9(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t size, std::uint32_t usage,
                          D3DPOOL pool, D3DFORMAT format)
        : D3D9Buffer(std::move(shared), size, usage, pool), m_Format(format)
    {
    }
    D3DFORMAT GetFormat() const { return m_Format; }

private:
    D3DFORMAT m_Format;
};

// One element of a vertex declaration; the list ends with D3DDECL_END (stream 0xFF).
struct D3DVERTEXELEMENT9
{
    std::uint16_t Stream;
    std::uint16_t Offset;
    std::uint8_t Type;
    std::uint8_t Method;
    std::uint8_t Usage;
    std::uint8_t UsageIndex;
};
constexpr D3DVERTEXELEMENT9 D3DDECL_END()
{
    return {0xFF, 0, 17, 0, 0, 0};
}
enum D3DDECLTYPE : std::uint8_t
{
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLUSAGE : std::uint8_t
{
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_COLOR = 10,
};
// Bytes of one element of a declaration type (0 for UNUSED and unknown types).
std::uint32_t GetD3D9DeclTypeSize(std::uint8_t type);

class IDirect3DVertexDeclaration9 final : public Unknown
{
public:
    explicit IDirect3DVertexDeclaration9(std::vector<D3DVERTEXELEMENT9> elements)
        : m_Elements(std::move(elements))
    {
    }
    // The elements without the end marker.
    const std::vector<D3DVERTEXELEMENT9>& GetElements() const { return m_Elements; }

private:
    std::vector<D3DVERTEXELEMENT9> m_Elements;
};

struct D3DLOCKED_BOX
{
    std::int32_t RowPitch;
    std::int32_t SlicePitch;
    void* pBits;
};
struct D3DBOX
{
    std::uint32_t Left, Top, Right, Bottom, Front, Back;
};
enum D3DCUBEMAP_FACES : std::uint32_t
{
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};
enum D3DSAMPLERSTATETYPE : std::uint32_t
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8,
    D3DSAMP_MAXANISOTROPY = 10,
    D3DSAMP_SRGBTEXTURE = 11,
};
constexpr std::uint32_t kD3D9SamplerStateCount = 14;
constexpr std::uint32_t D3DTEXF_ANISOTROPIC_VALUE = 3;
constexpr std::uint32_t D3DVERTEXTEXTURESAMPLER0 = 257;
constexpr std::uint32_t D3DPTEXTURECAPS_MIPVOLUMEMAP = 0x8000;
constexpr std::uint32_t D3DPTEXTURECAPS_MIPCUBEMAP = 0x10000;
constexpr std::uint32_t D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;

// A 2D, cube or volume texture: the memory of every level (and face), which LockRect and
// LockBox hand out. Compressed formats keep 4 x 4 blocks, their pitch a row of blocks.
class IDirect3DBaseTexture9 : public Unknown
{
public:
    ~IDirect3DBaseTexture9() override;
    D3DRESOURCETYPE GetType() const { return m_Type; }
    std::uint32_t GetLevelCount() const { return m_Levels; }
    D3DFORMAT GetFormat() const { return m_Format; }
    std::uint32_t GetWidth(std::uint32_t level) const;
    std::uint32_t GetHeight(std::uint32_t level) const;
    std::uint32_t GetDepth(std::uint32_t level) const;
    // The bytes of a level of a face (face 0 for 2D and volume textures).
    const std::vector<std::uint8_t>* GetLevelBytesForTests(std::uint32_t face, std::uint32_t level) const;
    std::uint32_t GetUsage() const { return m_Usage; }
    int GetLockCountForTests() const { return m_LockCount; }

protected:
    IDirect3DBaseTexture9(std::shared_ptr<D3D9DeviceShared> shared, D3DRESOURCETYPE type, std::uint32_t width,
                          std::uint32_t height, std::uint32_t depth, std::uint32_t levels, D3DFORMAT format,
                          D3DPOOL pool, std::uint32_t usage);
    HRESULT LockLevel(std::uint32_t face, std::uint32_t level, std::int32_t* rowPitch,
                      std::int32_t* slicePitch, void** bits, const win32::Rect* rect);
    HRESULT UnlockLevel(std::uint32_t face, std::uint32_t level);
    // A new surface object for a level of a face (render-target and depth textures).
    HRESULT MakeLevelSurface(std::uint32_t face, std::uint32_t level, IDirect3DSurface9** surface);

private:
    std::uint32_t m_Usage = 0;
    std::shared_ptr<D3D9DeviceShared> m_Shared;
    D3DRESOURCETYPE m_Type;
    std::uint32_t m_Width, m_Height, m_Depth, m_Levels;
    D3DFORMAT m_Format;
    D3DPOOL m_Pool;
    std::vector<std::vector<std::uint8_t>> m_Memory; // per face, then level
    std::vector<IDirect3DSurface9*> m_LevelSurfaces; // made on first request, one reference kept
    std::vector<bool> m_Locked;
    int m_LockCount = 0;
};

class IDirect3DTexture9 final : public IDirect3DBaseTexture9
{
public:
    IDirect3DTexture9(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t width, std::uint32_t height,
                      std::uint32_t levels, D3DFORMAT format, D3DPOOL pool, std::uint32_t usage)
        : IDirect3DBaseTexture9(std::move(shared), D3DRTYPE_TEXTURE, width, height, 1, levels, format, pool,
                                usage)
    {
    }
    HRESULT LockRect(std::uint32_t level, D3DLOCKED_RECT* locked, const win32::Rect* rect,
                     std::uint32_t flags);
    HRESULT UnlockRect(std::uint32_t level) { return UnlockLevel(0, level); }
    HRESULT GetSurfaceLevel(std::uint32_t level, IDirect3DSurface9** surface)
    {
        return MakeLevelSurface(0, level, surface);
    }
};

class IDirect3DCubeTexture9 final : public IDirect3DBaseTexture9
{
public:
    IDirect3DCubeTexture9(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t size, std::uint32_t levels,
                          D3DFORMAT format, D3DPOOL pool, std::uint32_t usage)
        : IDirect3DBaseTexture9(std::move(shared), D3DRTYPE_CUBETEXTURE, size, size, 1, levels, format, pool,
                                usage)
    {
    }
    HRESULT LockRect(D3DCUBEMAP_FACES face, std::uint32_t level, D3DLOCKED_RECT* locked,
                     const win32::Rect* rect, std::uint32_t flags);
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, std::uint32_t level) { return UnlockLevel(face, level); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, std::uint32_t level, IDirect3DSurface9** surface)
    {
        return MakeLevelSurface(face, level, surface);
    }
};

class IDirect3DVolumeTexture9 final : public IDirect3DBaseTexture9
{
public:
    IDirect3DVolumeTexture9(std::shared_ptr<D3D9DeviceShared> shared, std::uint32_t width,
                            std::uint32_t height, std::uint32_t depth, std::uint32_t levels, D3DFORMAT format,
                            D3DPOOL pool, std::uint32_t usage)
        : IDirect3DBaseTexture9(std::move(shared), D3DRTYPE_VOLUMETEXTURE, width, height, depth, levels,
                                format, pool, usage)
    {
    }
    HRESULT LockBox(std::uint32_t level, D3DLOCKED_BOX* locked, const D3DBOX* box, std::uint32_t flags);
    HRESULT UnlockBox(std::uint32_t level) { return UnlockLevel(0, level); }
};

// A vertex or pixel shader: the token stream it was created from.
class D3D9Shader : public Unknown
{
public:
    explicit D3D9Shader(std::vector<std::uint32_t> tokens) : m_Tokens(std::move(tokens)) {}
    const std::vector<std::uint32_t>& GetTokens() const { return m_Tokens; }

private:
    std::vector<std::uint32_t> m_Tokens;
};
class IDirect3DVertexShader9 final : public D3D9Shader
{
public:
    using D3D9Shader::D3D9Shader;
};
class IDirect3DPixelShader9 final : public D3D9Shader
{
public:
    using D3D9Shader::D3D9Shader;
};

// Shader-constant calls as the device counted them.
struct D3D9ConstantCalls
{
    int floatCalls[2] = {}; // vertex, pixel
    int floatRegisters[2] = {};
    int intCalls[2] = {};
    int boolCalls[2] = {};
};

// A draw as the device recorded it.
struct D3D9RecordedDraw
{
    bool indexed;
    std::uint32_t type; // D3DPRIMITIVETYPE
    std::int32_t baseVertex;
    std::uint32_t minVertex;
    std::uint32_t vertexCount;
    std::uint32_t start; // first index (indexed) or first vertex
    std::uint32_t primitiveCount;
};

// A surface: a back buffer, a render target or a depth-stencil surface.
class IDirect3DBaseTexture9;
class IDirect3DSurface9 : public Unknown
{
public:
    ~IDirect3DSurface9() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) const;
    // The colour the surface holds (colour surfaces; the packed value of the last Clear or
    // the source colour of the last StretchRect into it), and the depth and stencil values of
    // a depth surface.
    std::uint32_t GetColorForTests() const { return m_Color; }
    float GetDepthForTests() const { return m_Depth; }
    // System-memory surfaces only: rows top first, Pitch bytes apart; the rectangle must lie
    // inside the surface.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const win32::Rect* rect, std::uint32_t flags);
    HRESULT UnlockRect();
    const win32::Rect& GetLastLockRectForTests() const { return m_LastLock; }
    // For a surface of a texture: the cube face (0 for 2D textures) and the level.
    int GetFaceForTests() const { return m_Face; }
    int GetLevelForTests() const { return m_Level; }

private:
    friend class D3D9DeviceImpl;
    friend class D3D9SwapChainImpl;
    friend class IDirect3DBaseTexture9;
    IDirect3DSurface9(std::shared_ptr<D3D9DeviceShared> shared, const D3DSURFACE_DESC& desc, bool counted);
    std::shared_ptr<D3D9DeviceShared> m_Shared;
    D3DSURFACE_DESC m_Desc;
    bool m_Counted; // a default-pool resource that must be released before a reset
    std::uint32_t m_Color = 0;
    float m_Depth = 1.0f;
    std::uint32_t m_Stencil = 0;
    std::vector<std::uint8_t> m_Memory; // system-memory surfaces
    int m_Face = -1;
    int m_Level = -1;
    bool m_Locked = false;
    win32::Rect m_LastLock{};
};

class IDirect3DSwapChain9 : public Unknown
{
public:
    // Shows the back buffer in the swap chain's window. D3DERR_DEVICELOST while the
    // device is lost.
    virtual HRESULT Present(const win32::Rect* sourceRect, const win32::Rect* destRect,
                            win32::HWND destWindowOverride, const void* dirtyRegion, std::uint32_t flags) = 0;
    virtual HRESULT GetBackBuffer(std::uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual std::uint64_t GetPresentCountForTests() const = 0;
};

class IDirect3DQuery9 : public Unknown
{
public:
    virtual D3DQUERYTYPE GetType() const = 0;
    // D3DISSUE_END for an event query; D3DERR_INVALIDCALL for other flags.
    virtual HRESULT Issue(std::uint32_t flags) = 0;
    // S_FALSE until the issued event completes (after the device's configured number of
    // polls), then S_OK; D3DERR_INVALIDCALL before an Issue.
    virtual HRESULT GetData(void* data, std::uint32_t size, std::uint32_t flags) = 0;
};

// A render-state or scissor call as the device recorded it.
struct D3D9RecordedCall
{
    std::uint32_t state; // the render state
    std::uint32_t value;
    bool operator==(const D3D9RecordedCall& other) const
    {
        return state == other.state && value == other.value;
    }
};

class IDirect3D9;

class IDirect3DDevice9 : public Unknown
{
public:
    // D3D_OK when usable, D3DERR_DEVICELOST while lost, D3DERR_DEVICENOTRESET once the loss
    // is over and a Reset is due (also after a failed Reset).
    virtual HRESULT TestCooperativeLevel() = 0;
    // Checks the parameters as CreateDevice does and that every default-pool resource
    // (render targets, depth surfaces, additional swap chains, outside references to the
    // back buffers) was released; then rebuilds the back buffers with the new size and
    // format. A zero size in a window takes the window's client size. The device's render
    // target becomes the new back buffer and the depth surface none.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const win32::Rect* sourceRect, const win32::Rect* destRect,
                            win32::HWND destWindowOverride, const void* dirtyRegion) = 0;
    virtual HRESULT GetDirect3D(IDirect3D9** object) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetDisplayMode(std::uint32_t swapChain, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT GetBackBuffer(std::uint32_t swapChain, std::uint32_t index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetSwapChain(std::uint32_t index, IDirect3DSwapChain9** swapChain) = 0;
    virtual std::uint32_t GetNumberOfSwapChains() = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                              IDirect3DSwapChain9** swapChain) = 0;
    virtual HRESULT CreateRenderTarget(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                       std::uint32_t multiSample, std::uint32_t multiSampleQuality,
                                       std::int32_t lockable, IDirect3DSurface9** surface,
                                       void* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                              std::uint32_t multiSample, std::uint32_t multiSampleQuality,
                                              std::int32_t discard, IDirect3DSurface9** surface,
                                              void* sharedHandle) = 0;
    virtual HRESULT SetRenderTarget(std::uint32_t index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(std::uint32_t index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const win32::Rect* sourceRect,
                                IDirect3DSurface9* dest, const win32::Rect* destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Colour is 0xAARRGGBB.
    virtual HRESULT Clear(std::uint32_t count, const win32::Rect* rects, std::uint32_t flags,
                          std::uint32_t color, float z, std::uint32_t stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, std::uint32_t value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, std::uint32_t* value) = 0;
    // With a null result pointer only tells whether the query type is supported.
    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;
    virtual HRESULT CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                       D3DPOOL pool, IDirect3DVertexBuffer9** buffer, void* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, D3DFORMAT format,
                                      D3DPOOL pool, IDirect3DIndexBuffer9** buffer, void* sharedHandle) = 0;
    virtual HRESULT SetStreamSource(std::uint32_t stream, IDirect3DVertexBuffer9* buffer,
                                    std::uint32_t offset, std::uint32_t stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    // Both refuse (D3DERR_INVALIDCALL) a draw that would read past a bound buffer: the
    // vertices of every stream with a stride and, indexed, the index range and the vertices
    // its indices name.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, std::uint32_t startVertex,
                                  std::uint32_t primitiveCount) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, std::int32_t baseVertex,
                                         std::uint32_t minVertex, std::uint32_t vertexCount,
                                         std::uint32_t startIndex, std::uint32_t primitiveCount) = 0;
    virtual const std::vector<D3D9RecordedDraw>& GetDrawsForTests() const = 0;
    // A draw from caller memory (recorded like the others; no stream is read).
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, std::uint32_t primitiveCount, const void* vertices,
                                    std::uint32_t stride) = 0;
    // Checks every element (a known type, stream below 16, no element past the end marker
    // missing): D3DERR_INVALIDCALL without the end marker or with a bad element.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual IDirect3DVertexDeclaration9* GetVertexDeclarationForTests() const = 0;
    // Check the token stream: the stage's version token (2.0 or 3.0, up to the adapter's
    // version) first, instruction lengths inside the stream and the end token last;
    // D3DERR_INVALIDCALL otherwise.
    virtual HRESULT CreateVertexShader(const std::uint32_t* tokens, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT CreatePixelShader(const std::uint32_t* tokens, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual IDirect3DVertexShader9* GetVertexShaderForTests() const = 0;
    virtual IDirect3DPixelShader9* GetPixelShaderForTests() const = 0;
    // 256 float registers per stage, 16 integer and 16 boolean ones.
    virtual HRESULT SetVertexShaderConstantF(std::uint32_t start, const float* values,
                                             std::uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantF(std::uint32_t start, const float* values,
                                            std::uint32_t count) = 0;
    virtual HRESULT SetVertexShaderConstantI(std::uint32_t start, const std::int32_t* values,
                                             std::uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantI(std::uint32_t start, const std::int32_t* values,
                                            std::uint32_t count) = 0;
    virtual HRESULT SetVertexShaderConstantB(std::uint32_t start, const std::int32_t* values,
                                             std::uint32_t count) = 0;
    virtual HRESULT SetPixelShaderConstantB(std::uint32_t start, const std::int32_t* values,
                                            std::uint32_t count) = 0;
    // Stage 0 vertex, 1 pixel: the float4 register, the integer and boolean registers.
    virtual const float* GetShaderConstantFForTests(int stage, std::uint32_t index) const = 0;
    virtual std::int32_t GetShaderConstantBForTests(int stage, std::uint32_t index) const = 0;
    virtual const D3D9ConstantCalls& GetConstantCallsForTests() const = 0;
    // The next call of that kind answers `result` instead of doing its work.
    virtual void FailNextForTests(D3D9Call call, HRESULT result) = 0;
    // A system-memory surface of a readable format (32-, 16-bit colour and the two float
    // formats).
    virtual HRESULT CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, D3DFORMAT format,
                                                D3DPOOL pool, IDirect3DSurface9** surface,
                                                void* sharedHandle) = 0;
    // Copies a single-sampled render target into a system-memory surface of the same size
    // and format: every pixel receives the target's colour in that format.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    // The rectangle of the last LockRect on any of the device's surfaces.
    virtual win32::Rect GetLastSurfaceLockForTests() const = 0;
    // Levels 0 make the whole chain; formats must pass CheckDeviceFormat for the resource.
    virtual HRESULT CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                  std::uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, void* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(std::uint32_t size, std::uint32_t levels, std::uint32_t usage,
                                      D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** texture,
                                      void* sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(std::uint32_t width, std::uint32_t height, std::uint32_t depth,
                                        std::uint32_t levels, std::uint32_t usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                        void* sharedHandle) = 0;
    // Samplers 0 to 15 and D3DVERTEXTEXTURESAMPLER0 to +3.
    virtual HRESULT SetTexture(std::uint32_t sampler, IDirect3DBaseTexture9* texture) = 0;
    virtual IDirect3DBaseTexture9* GetTextureForTests(std::uint32_t sampler) const = 0;
    virtual HRESULT SetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type, std::uint32_t value) = 0;
    virtual HRESULT GetSamplerState(std::uint32_t sampler, D3DSAMPLERSTATETYPE type,
                                    std::uint32_t* value) = 0;
    virtual HRESULT SetScissorRect(const win32::Rect* rect) = 0;
    virtual HRESULT GetScissorRect(win32::Rect* rect) = 0;

    // Test records: every SetRenderState call in order, the flags of the last Clear, and
    // which event queries (numbered from 1 in creation order) were polled, in order.
    virtual const std::vector<D3D9RecordedCall>& GetRenderStateCallsForTests() const = 0;
    virtual void ClearCallRecordsForTests() = 0;
    virtual std::uint32_t GetLastClearFlagsForTests() const = 0;
    virtual const std::vector<int>& GetPolledQueriesForTests() const = 0;
    virtual int GetLiveQueryCountForTests() const = 0;
    // An issued event query completes after this many polls answered S_FALSE (0 at first).
    virtual void SetQueryPollsBeforeDoneForTests(int polls) = 0;

    // Test controls: the device is lost (as when another program took the display) until
    // EndDeviceLossForTests, after which it waits for a Reset.
    virtual void LoseDeviceForTests() = 0;
    virtual void EndDeviceLossForTests() = 0;
    virtual std::uint32_t GetBehaviorFlagsForTests() const = 0;
    virtual std::uint64_t GetResetCountForTests() const = 0;
    // Default-pool resources alive (render targets, depth surfaces, additional swap chains).
    virtual int GetLiveResourceCountForTests() const = 0;
};

class IDirect3D9 : public Unknown
{
public:
    virtual std::uint32_t GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                         D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Modes of one adapter format: the monitor's modes whose colour depth gives that format
    // (32 bits X8R8G8B8, 30 A2R10G10B10, 16 R5G6B5, 15 X1R5G5B5).
    virtual std::uint32_t GetAdapterModeCount(std::uint32_t adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(std::uint32_t adapter, D3DFORMAT format, std::uint32_t mode,
                                     D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetAdapterDisplayMode(std::uint32_t adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat, std::int32_t windowed) = 0;
    virtual HRESULT CheckDeviceFormat(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                      std::uint32_t usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(std::uint32_t adapter, D3DDEVTYPE type,
                                               D3DFORMAT surfaceFormat, std::int32_t windowed,
                                               std::uint32_t multiSampleType,
                                               std::uint32_t* qualityLevels) = 0;
    virtual HRESULT CheckDepthStencilMatch(std::uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT GetDeviceCaps(std::uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HMONITOR GetAdapterMonitor(std::uint32_t adapter) = 0;
    virtual HRESULT CreateDevice(std::uint32_t adapter, D3DDEVTYPE type, win32::HWND focusWindow,
                                 std::uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice9** device) = 0;
};

// What the in-memory adapters answer beyond their defaults, for tests of the capability
// probe; ResetD3D9TestControls restores the defaults (every adapter the same shader model 3
// device, the reference type refused).
struct D3D9TestControls
{
    // The reference device type is served like the hardware one.
    bool referenceAvailable = false;
    // Replaces the adapter identifier's vendor, driver version and description.
    bool overrideIdentifier = false;
    std::uint32_t vendorId = 0;
    std::int64_t driverVersion = 0;
    const char* description = nullptr;
    // Applied to the capabilities every adapter reports.
    void (*adjustCaps)(D3DCAPS9& caps) = nullptr;
    // CheckDeviceFormat refuses these for every usage and grants these for every usage.
    std::vector<D3DFORMAT> refusedFormats;
    std::vector<D3DFORMAT> grantedFormats;
};
D3D9TestControls& GetD3D9TestControls();
void ResetD3D9TestControls();

// The library's export: null unless the version is D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(std::uint32_t sdkVersion);
typedef IDirect3D9* (*Direct3DCreate9Function)(std::uint32_t sdkVersion);

// The library name the layer registers, "d3d9.dll".
extern const char kD3D9LibraryName[];
// Registers "d3d9.dll" with its export (again); done once at start-up already.
void RegisterD3D9Module();
} // namespace d3d
