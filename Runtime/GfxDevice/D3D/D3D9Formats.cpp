/*
 * Translates between the engine's enumerations and Direct3D 9 values, and measures or names the
 * native ones. Most of the work is done by constant tables indexed directly with an engine value,
 * so the row order is a contract with the engine enumerations: a row inserted or moved changes the
 * meaning of those after it. Upload formats are the exception to plain lookup. GetUploadFormatD3D9
 * also consults the device and graphics capabilities, so its answer for one format can differ
 * between machines.
 */
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"

#include <cstdio>

using namespace d3d;

namespace
{
struct ErrorText
{
    HRESULT code;
    const char* text;
};

// Searched in this order.
const ErrorText kErrorTexts[] = {
    {D3DOK_NOAUTOGEN, "no mipmap autogen"},
    {D3DERR_WRONGTEXTUREFORMAT, "wrong texture format"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "unsupported color op"},
    {D3DERR_UNSUPPORTEDCOLORARG, "unsupported color arg"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "unsupported alpha op"},
    {D3DERR_UNSUPPORTEDALPHAARG, "unsupported alpha arg"},
    {D3DERR_TOOMANYOPERATIONS, "too many texture operations"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "conflicting texture filters"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "unsupported factor value"},
    {D3DERR_CONFLICTINGRENDERSTATE, "conflicting render states"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "unsupported texture filter"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "conflicting texture palettes"},
    {D3DERR_DRIVERINTERNALERROR, "internal driver error"},
    {D3DERR_NOTFOUND, "requested item not found"},
    {D3DERR_MOREDATA, "more data than fits into buffer"},
    {D3DERR_DEVICELOST, "device lost"},
    {D3DERR_DEVICENOTRESET, "device not reset"},
    {D3DERR_NOTAVAILABLE, "queried technique not available"},
    {D3DERR_OUTOFVIDEOMEMORY, "out of VRAM"},
    {D3DERR_INVALIDDEVICE, "invalid device"},
    {D3DERR_INVALIDCALL, "invalid call"},
    {D3DERR_DRIVERINVALIDCALL, "driver invalid call"},
    {D3DERR_WASSTILLDRAWING, "was still drawing"},
    {S_OK, "S_OK"},
    {E_FAIL, "E_FAIL"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {E_OUTOFMEMORY, "out of memory"},
};

// Shared by every unlisted code: a returned pointer into it shows the newest unknown code, so a
// caller that keeps the text must copy it.
char gUnknownErrorText[64];
} // namespace

// Listed codes return string literals, which stay valid for the whole run; other codes are
// formatted into the shared buffer. The result is never null, so it can go straight into a log
// format.
const char* GetD3D9ErrorText(HRESULT code)
{
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    std::snprintf(gUnknownErrorText, sizeof(gUnknownErrorText), "unknown error, code 0x%X",
                  static_cast<unsigned>(code));
    return gUnknownErrorText;
}

// Bits per texel, not bytes. Block-compressed formats give their average: a DXT1 block stores 4x4
// texels in 8 bytes, so 64 / 16 = 4, and the 16-byte DXT3 and DXT5 blocks give 8. Padding counts
// too, which is why D24X8 and X8R8G8B8 are 32.
int GetD3D9FormatBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_UNKNOWN:
    case D3DFMT_NULL:
        return 0;
    case D3DFMT_DXT1:
        return 4;
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_L16:
    case D3DFMT_R16F:
    case D3DFMT_DF16:
        return 16;
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INTZ:
        return 32;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
        return 64;
    case D3DFMT_A32B32G32R32F:
        return 128;
    default:
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unknown D3D format %x", static_cast<unsigned>(format));
        ErrorString(message);
        return 32;
    }
    }
}

// Zero covers both depth formats without stencil, such as D16 and D24X8, and everything that is
// not a depth format.
int GetD3D9StencilBits(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_D15S1:
        return 1;
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_D24S8:
    case D3DFMT_INTZ:
        return 8;
    default:
        return 0;
    }
}

std::uint32_t SampleCountToD3D(int count)
{
    // One sample must not be passed through as a number: the native value 1 is
    // D3DMULTISAMPLE_NONMASKABLE, a different mode. From 2 to 16 the native value equals the
    // sample count, so a cast is enough.
    if (count == 0 || count == 1)
        return D3DMULTISAMPLE_NONE;
    if (count >= 2 && count <= 16)
        return static_cast<std::uint32_t>(count);
    ErrorString("Unknown sample count");
    return D3DMULTISAMPLE_NONE;
}

// Turns a vertex or index count into the primitive count that Direct3D 9 draws take. Leftover
// vertices are dropped by the division: 8 in a triangle list give 2 triangles, 5 in a line list
// give 2 lines.
D3D9Primitives GetD3D9Primitives(int topology, std::uint32_t count)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
    // Quads are drawn as a triangle list, so the count has to be that of the triangles' indices: 6
    // for one quad gives 2 primitives.
    case kPrimitiveQuads:
        return {D3DPT_TRIANGLELIST, count / 3};
    case kPrimitiveTriangleStrip:
        // A strip of 5 vertices has 3 triangles. The count is unsigned, so without the test 1 - 2
        // would wrap to 4294967295 primitives.
        return {D3DPT_TRIANGLESTRIP, count >= 2 ? count - 2 : 0};
    case kPrimitiveLines:
        return {D3DPT_LINELIST, count / 2};
    case kPrimitiveLineStrip:
        return {D3DPT_LINESTRIP, count >= 1 ? count - 1 : 0};
    case kPrimitivePoints:
        return {D3DPT_POINTLIST, count};
    default:
        // An unknown topology yields a valid type with nothing to draw.
        return {D3DPT_TRIANGLELIST, 0};
    }
}

const D3DBLEND kBlendModeD3D9[11] = {
    D3DBLEND_ZERO,         D3DBLEND_ONE,         D3DBLEND_DESTCOLOR,   D3DBLEND_SRCCOLOR,
    D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA,    D3DBLEND_INVSRCCOLOR, D3DBLEND_DESTALPHA,
    D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA,
};

const D3DBLENDOP kBlendOpD3D9[36] = {
    D3DBLENDOP_ADD,
    D3DBLENDOP_SUBTRACT,
    D3DBLENDOP_REVSUBTRACT,
    D3DBLENDOP_MIN,
    D3DBLENDOP_MAX,
    // The logical and advanced operations: Direct3D 9 has none of them.
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
    D3DBLENDOP_ADD,
};

// Slots 0 and 8 both pass every fragment.
const D3DCMPFUNC kCmpFuncD3D9[9] = {
    D3DCMP_ALWAYS,  D3DCMP_NEVER,    D3DCMP_LESS,         D3DCMP_EQUAL,  D3DCMP_LESSEQUAL,
    D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_ALWAYS,
};

// Slots 3 and 4 clamp at the ends of the stencil range, while 6 and 7 wrap around.
const D3DSTENCILOP kStencilOpD3D9[8] = {
    D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,   D3DSTENCILOP_REPLACE, D3DSTENCILOP_INCRSAT,
    D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT, D3DSTENCILOP_INCR,    D3DSTENCILOP_DECR,
};

const D3DCULL kCullModeD3D9[3] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};

// The two masks run in opposite bit order: the engine keeps red in bit 3 and alpha in bit 0,
// Direct3D 9 red in bit 0 and alpha in bit 3. Red with green is 12 on the engine side and becomes
// 1 | 2 = 3.
std::uint32_t ColorMaskToD3D9(std::uint32_t engineMask)
{
    std::uint32_t mask = 0;
    if ((engineMask & 8) != 0)
        mask |= D3DCOLORWRITEENABLE_RED;
    if ((engineMask & 4) != 0)
        mask |= D3DCOLORWRITEENABLE_GREEN;
    if ((engineMask & 2) != 0)
        mask |= D3DCOLORWRITEENABLE_BLUE;
    if ((engineMask & 1) != 0)
        mask |= D3DCOLORWRITEENABLE_ALPHA;
    return mask;
}

const D3DTEXTUREADDRESS kTexAddressD3D9[2] = {D3DTADDRESS_WRAP, D3DTADDRESS_CLAMP};
const D3DTEXTUREFILTERTYPE kMinMagFilterD3D9[3] = {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
// Read with the same index as the table above: modes 1 and 2 both filter linearly inside a level,
// and only mode 2 also blends between mip levels.
const D3DTEXTUREFILTERTYPE kMipFilterD3D9[3] = {D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_LINEAR};

namespace
{
// Entries 0 to 21 by format, then the alpha-luminance fall-back and formats 34, 35 and 36.
const D3D9TextureFormatEntry kTextureFormats[kD3D9TextureFormatEntryCount + 4] = {
    {0, D3DFMT_UNKNOWN, 0},
    {1, D3DFMT_A8, kTexFormatAlpha8},
    {2, D3DFMT_A4R4G4B4, kTexFormatARGB4444},
    {3, D3DFMT_X8R8G8B8, kTexFormatBGRA32},
    {4, D3DFMT_A8R8G8B8, kTexFormatBGRA32},
    {5, D3DFMT_A8R8G8B8, kTexFormatBGRA32},
    {6, D3DFMT_A32B32G32R32F, 0},
    {7, D3DFMT_R5G6B5, kTexFormatRGB565},
    {8, D3DFMT_X8R8G8B8, kTexFormatBGRA32},
    {9, D3DFMT_L16, 0},
    {10, D3DFMT_DXT1, 0},
    {11, D3DFMT_DXT3, 0},
    {12, D3DFMT_DXT5, 0},
    {13, D3DFMT_A4R4G4B4, kTexFormatARGB4444},
    {14, D3DFMT_UNKNOWN, 0},
    {15, D3DFMT_R16F, 0},
    {16, D3DFMT_G16R16F, 0},
    {17, D3DFMT_A16B16G16R16F, 0},
    {18, D3DFMT_R32F, 0},
    {19, D3DFMT_G32R32F, 0},
    {20, D3DFMT_A32B32G32R32F, 0},
    {21, D3DFMT_G8R8_G8B8, 0},
    {kTexFormatAlpha8, D3DFMT_A8L8, kTexFormatR16},
    {kTexFormatETC_RGB4, D3DFMT_X8R8G8B8, kTexFormatBGRA32},
    {kTexFormatATC_RGB4, D3DFMT_X8R8G8B8, kTexFormatBGRA32},
    {kTexFormatATC_RGBA8, D3DFMT_A8R8G8B8, kTexFormatBGRA32},
};
// First row after those indexed by format. GetUploadFormatD3D9 reaches the next three by offset
// (+1, +2, +3), so their order in the table must stay as it is.
const int kAlphaLuminanceEntry = kD3D9TextureFormatEntryCount;
const int kFallbackEntry = kTexFormatARGB32;

// D3DFMT_UNKNOWN marks a render-texture format without a native counterpart here. The length is
// repeated as a literal in GetD3D9RenderTextureFormat, and both must change together.
const D3DFORMAT kRenderTextureFormats[22] = {
    D3DFMT_A8R8G8B8,    D3DFMT_R32F,     D3DFMT_A16B16G16R16F, D3DFMT_D16,
    D3DFMT_R5G6B5,      D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5,      D3DFMT_UNKNOWN,
    D3DFMT_A2R10G10B10, D3DFMT_UNKNOWN,  D3DFMT_A16B16G16R16,  D3DFMT_A32B32G32R32F,
    D3DFMT_G32R32F,     D3DFMT_G16R16F,  D3DFMT_R32F,          D3DFMT_R16F,
    D3DFMT_L8,          D3DFMT_UNKNOWN,  D3DFMT_UNKNOWN,       D3DFMT_UNKNOWN,
    D3DFMT_UNKNOWN,     D3DFMT_UNKNOWN,
};
} // namespace

// Special cases are settled first, then the capability flag of the format decides, and whatever
// remains gets the fall-back row. The reference points into the constant table and never expires.
const D3D9TextureFormatEntry& GetUploadFormatD3D9(int format, bool forceFallback)
{
    const D3D9CapsSection& section = GetD3D9Caps();
    const D3D9TextureFormatEntry& fallback = kTextureFormats[kFallbackEntry];
    if (forceFallback)
        return fallback;
    if (format == kTexFormatAlpha8)
    {
        if (section.a8 && section.textureFormats[kTexFormatAlpha8])
            return kTextureFormats[kTexFormatAlpha8];
        // Without usable A8 textures, alpha goes into the A8L8 row if the device has that format.
        return section.a8l8 ? kTextureFormats[kAlphaLuminanceEntry] : fallback;
    }
    // Supported DXT formats are not accepted here; they still have to pass the per-format flag
    // below.
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5 && !GetGraphicsCaps().hasDXTCompression)
        return fallback;
    if (format == kTexFormatETC_RGB4)
        return kTextureFormats[kAlphaLuminanceEntry + 1];
    // The alpha variant takes the A8R8G8B8 row, the other one X8R8G8B8, whose top byte is ignored.
    if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        return kTextureFormats[HasAlphaTextureFormat(format) ? kAlphaLuminanceEntry + 3
                                                             : kAlphaLuminanceEntry + 2];
    // The range test must come first, since the format indexes both the flags and the table.
    if (format >= 0 && format < kD3D9TextureFormatEntryCount && section.textureFormats[format])
        return kTextureFormats[format];
    return fallback;
}

// Ignores capabilities, unlike GetUploadFormatD3D9. D3DFMT_UNKNOWN comes back for an index out of
// range and also for rows such as 0 and 14 that hold no native format.
D3DFORMAT GetD3D9TextureFormat(int index)
{
    if (index < 0 || index >= kD3D9TextureFormatEntryCount)
        return D3DFMT_UNKNOWN;
    return kTextureFormats[index].nativeFormat;
}

D3DFORMAT GetD3D9RenderTextureFormat(int format)
{
    if (format < 0 || format >= 22)
        return D3DFMT_UNKNOWN;
    return kRenderTextureFormats[format];
}
