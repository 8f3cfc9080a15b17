#pragma once
// The Direct3D 9 capability probe: FillCapsD3D9 fills the process-wide capability record
// from the adapter before the device is created, keeps a Direct3D 9 section that the rest of
// the back end reads, and applies the vendor workarounds.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"

#include <cstdint>

struct GraphicsCaps;

struct D3D9CapsSection
{
    d3d::D3DCAPS9 caps{};
    bool textureFormats[kD3D9TextureFormatEntryCount] = {};
    bool a8 = false;
    bool l8 = false;
    bool a8l8 = false;
    bool l16 = false;
    bool df16 = false;
    bool intz = false;
    bool nullFormat = false;
    bool resz = false;
    bool slowINTZ = false;
    // What the engine's shared record has no field for.
    bool halfTexelOffset = false;
    bool vertexTextures = false;
    bool twoSidedStencil = false;
    bool mrtIndependentBitDepths = false;
    bool depthStencilTexture = false; // the second depth flag: "INTZ"
    bool fullscreenAABroken = false;  // full-screen antialiasing is dropped at creation/reset
};

D3D9CapsSection& GetD3D9Caps();

// Fills `caps` and the Direct3D 9 section from the object of InitializeD3D9 and logs the
// "Direct3D:" block; failed queries leave their capability false or 0.
void FillCapsD3D9(GraphicsCaps& caps);
// Clears the slow-INTZ flag, then: NVIDIA before pixel shader 3.0 loses render to cube maps,
// shadows and depth render textures, and full-screen antialiasing up to driver
// 6.14.10.9147; ATI with "RESZ" gets the slow-INTZ flag; less than 32 MB of video memory is
// logged and counts as 32.
void ApplyVendorWorkaroundsD3D9(GraphicsCaps& caps, std::uint32_t vendorId, std::int64_t driverVersion);

// The player shell's video-memory detection for a monitor (it also names its method); the
// player installs it at start-up. Without it the probe reports 64 MB "(via fallback)".
typedef int (*D3D9VideoMemoryQuery)(d3d::HMONITOR monitor, const char** method);
void SetD3D9VideoMemoryQuery(D3D9VideoMemoryQuery query);
