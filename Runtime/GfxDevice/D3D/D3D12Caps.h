#pragma once
// The capability record of the Direct3D 12 device, filled right after the native objects
// exist and before the device object is made. It follows the Direct3D 11 fill: the same
// vendor table and format tables, with every level from 11.0 up keeping the limits of 11.0.

#include "Platform/D3D/D3D12.h"

#include <string>

struct GraphicsCaps;

// 11.0 -> 5, 11.1 -> 6, 12.0 -> 7, 12.1 -> 8; any other level 5.
int GetD3D12FeatureLevelIndexOf(d3d::D3D_FEATURE_LEVEL level);
// "Direct3D 12 [level %i.%i]" with the level's two hexadecimal digits.
std::string GetD3D12VersionString(d3d::D3D_FEATURE_LEVEL level);
// Dedicated video memory in MB; 1048576 when the adapter reports none.
float GetD3D12VideoMemoryMB(std::uint64_t dedicatedBytes);

// Fills `caps` from the device, adapter and factory of InitializeD3D12 and logs the
// "Direct3D:" block. Failed queries leave their capability false or 0.
void FillCapsD3D12(GraphicsCaps& caps);
