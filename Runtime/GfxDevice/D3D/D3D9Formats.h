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
