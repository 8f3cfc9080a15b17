#pragma once
// Direct3D 11 rendering to further monitors: each display the player shell lists can be
// activated once; it gets a borderless popup window covering its monitor, a swap chain of
// its own with colour and depth surfaces, and is presented (without vertical sync) before
// the main window. Activation lasts until the device goes.

#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/GfxDisplaySettings.h"

#include <vector>

struct SecondaryDisplayD3D11
{
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    win32::HWND window = nullptr; // null: not active
    d3d::IDXGISwapChain* swapChain = nullptr;
    RenderColorSurfaceD3D11* colorSurface = nullptr; // wraps buffer 0 of the swap chain
    RenderDepthSurfaceD3D11* depthSurface = nullptr;
};

// What activation reads of the shell's display: where and how large it is, whether a
// monitor matched it and whether it is excluded from extra rendering.
struct SecondaryDisplayPlacement
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool hasMonitor = false;
    bool excluded = false;
};

// The placement of the shell's display `displayIndex` from its record in the display list
// (rendering size, monitor position, whether the monitor enumeration found it). False when
// the shell lists no such display.
bool GetSecondaryDisplayPlacement(int displayIndex, SecondaryDisplayPlacement* placement);

// The adapter owning the output with the running number `displayIndex` across all
// adapters (one reference for the caller), its description in `outputDesc`; null when the
// adapters run out first.
d3d::IDXGIAdapter* FindAdapterForDisplay(int displayIndex, d3d::DXGI_OUTPUT_DESC* outputDesc);

// Activates records[displayIndex] for the placement, its swap chain made with the display
// record's samples and colour space; false (and the record left inactive) when the display
// is excluded, has no monitor, is active already, or any creation fails.
bool ActivateSecondaryDisplay(std::vector<SecondaryDisplayD3D11>& records, int displayIndex,
                              const SecondaryDisplayPlacement& placement, GfxDisplaySettings settings);
// Binds an active display's colour and depth surfaces and sets its viewport; false for an
// inactive display (the render targets are left alone).
bool SetSecondaryDisplayTarget(std::vector<SecondaryDisplayD3D11>& records, GfxDevice& device,
                               int displayIndex);
// Presents every active display with interval 0, then rebinds the main window's eye 0.
void PresentSecondaryDisplays(std::vector<SecondaryDisplayD3D11>& records);
void DestroySecondaryDisplays(std::vector<SecondaryDisplayD3D11>& records);
