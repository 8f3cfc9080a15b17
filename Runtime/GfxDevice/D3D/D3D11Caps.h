#pragma once
// The capability record of the Direct3D 11 device: filled from the native device right
// after it exists and before the device object is made. Almost everything follows from the
// feature-level index (0 = 9.1 ... 5 = 11.0).

#include "Platform/D3D/D3D11.h"

#include <cstdint>
#include <functional>
#include <string>

struct GraphicsCaps;

// The PCI vendor's name, "Unknown (ID=%x)" for identifiers outside the table.
std::string GetD3DVendorString(std::uint32_t vendorID);
// The feature-level index of a granted level (0 for levels outside 9.1 ... 11.0).
int GetD3D11FeatureLevelIndexOf(d3d::D3D_FEATURE_LEVEL level);
// "Direct3D 11.0 [level %i.%i]" with the level's two hexadecimal digits.
std::string GetD3D11VersionString(d3d::D3D_FEATURE_LEVEL level);
// Video memory in MB: the dedicated amount, else half the shared system memory; at least 128.
int GetD3D11VideoMemoryMB(std::uint64_t dedicatedBytes, std::uint64_t sharedBytes);
// The render-texture format flags of a feature-level index (the depth and shadow flags
// with them) and the multisampling masks: bit (1 << samples) as `sampleMask` answers for each
// linear, sRGB and depth format; depth format 0 gets every bit.
void FillD3DFormatCaps(GraphicsCaps& caps, int levelIndex,
                       const std::function<std::uint32_t(d3d::DXGI_FORMAT)>& sampleMask);
// The DXGI formats of a render-texture format (linear or sRGB variant) and of a depth format.
d3d::DXGI_FORMAT GetD3D11RenderTextureFormat(int format, bool sRGB);
d3d::DXGI_FORMAT GetD3D11DepthFormat(int depthFormat);

// Renderer (the description in UTF-8, at most 1023 bytes), vendor string and identifiers
// from an adapter description; the two driver texts emptied.
void FillD3DAdapterStrings(GraphicsCaps& caps, const d3d::DXGI_ADAPTER_DESC& desc);

// Fills `caps` from the device, device 1 and factory 2 of InitializeD3D11 and logs the
// "Direct3D:" block. Failed queries leave their capability false or 0.
void FillCapsD3D11(GraphicsCaps& caps);
