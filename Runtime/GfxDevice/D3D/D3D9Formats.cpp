#include "Runtime/GfxDevice/D3D/D3D9Formats.h"

#include "Runtime/Foundation/Log/LogAssert.h"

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

char gUnknownErrorText[64];
} // namespace

const char* GetD3D9ErrorText(HRESULT code)
{
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    std::snprintf(gUnknownErrorText, sizeof(gUnknownErrorText), "unknown error, code 0x%X",
                  static_cast<unsigned>(code));
    return gUnknownErrorText;
}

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
    if (count == 0 || count == 1)
        return D3DMULTISAMPLE_NONE;
    if (count >= 2 && count <= 16)
        return static_cast<std::uint32_t>(count);
    ErrorString("Unknown sample count");
    return D3DMULTISAMPLE_NONE;
}
