#pragma once
// Tables the Direct3D 9 back end shares: the text of a result code for log lines, the size
// and stencil bits of a format, and sample counts in the interface's terms.

#include "Platform/D3D/D3D9.h"

// The text of a result code; codes outside the table are formatted as
// "unknown error, code 0x%X" into one buffer that the next such code overwrites (the
// device's thread only).
const char* GetD3D9ErrorText(d3d::HRESULT code);
// Bits per pixel of a format; an unknown format is logged and counts as 32.
int GetD3D9FormatBits(d3d::D3DFORMAT format);
// Stencil bits of a depth format (0 for the others).
int GetD3D9StencilBits(d3d::D3DFORMAT format);
// 0 and 1 give no multisampling, 2 to 16 that many samples; other counts are logged and give
// none.
std::uint32_t SampleCountToD3D(int count);

// The primitive type and primitive count of a draw of `count` indices (vertices when not
// indexed) of an engine topology; 0 primitives for a value that is no topology. Quad ranges
// arrive as triangle-list indices (six per quad), so they draw count / 3 triangles.
struct D3D9Primitives
{
    d3d::D3DPRIMITIVETYPE type;
    std::uint32_t count;
};
D3D9Primitives GetD3D9Primitives(int topology, std::uint32_t count);

// The engine's blend factors 0 to 10, blend operations 0 to 35 (those Direct3D 9 lacks
// add), compare functions 0 to 8, stencil operations 0 to 7.
extern const d3d::D3DBLEND kBlendModeD3D9[11];
extern const d3d::D3DBLENDOP kBlendOpD3D9[36];
extern const d3d::D3DCMPFUNC kCmpFuncD3D9[9];
extern const d3d::D3DSTENCILOP kStencilOpD3D9[8];
// Cull off, front, back in the unflipped order; the device swaps the last two with the face
// flip.
extern const d3d::D3DCULL kCullModeD3D9[3];
// The engine's colour mask (red 8, green 4, blue 2, alpha 1) as D3DRS_COLORWRITEENABLE bits.
std::uint32_t ColorMaskToD3D9(std::uint32_t engineMask);
// Wrap modes 0 repeat, 1 clamp; filters 0 point, 1 bilinear, 2 trilinear (min/mag, mip).
extern const d3d::D3DTEXTUREADDRESS kTexAddressD3D9[2];
extern const d3d::D3DTEXTUREFILTERTYPE kMinMagFilterD3D9[3];
extern const d3d::D3DTEXTUREFILTERTYPE kMipFilterD3D9[3];

// One texture-format entry: the engine format it serves, the native texture format and the
// engine format the pixels are converted into before upload (0: copied unconverted).
struct D3D9TextureFormatEntry
{
    int sourceFormat;
    d3d::D3DFORMAT nativeFormat;
    int uploadLayout;
};
constexpr int kD3D9TextureFormatEntryCount = 22; // formats 0 to 21 have their own entry
// The entry for an engine texture format: rules for alpha (A8, else A8L8), DXT (decompressed
// unless the adapter has all three), formats 34 to 36, and the A8R8G8B8 fall-back for
// anything unsupported or outside the table (and when `forceFallback`).
const D3D9TextureFormatEntry& GetUploadFormatD3D9(int format, bool forceFallback);
// The native format of entry 0 to 21 (D3DFMT_UNKNOWN for others and for entries without one).
d3d::D3DFORMAT GetD3D9TextureFormat(int index);
// The native format of a render-texture format; D3DFMT_UNKNOWN for the formats this back
// end does not render (7 and 9, the defaults, and 17 onwards).
d3d::D3DFORMAT GetD3D9RenderTextureFormat(int format);
