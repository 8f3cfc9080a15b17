// The Direct3D 9 device's render-surface resolve and the sample counts its render targets
// can have.

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Formats.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/WindowsPlayer/Display/ScreenManager.h"

using namespace d3d;

int GetSupportedSampleCountD3D9(int samples, D3DFORMAT format)
{
    IDirect3D9* object = GetD3D9Object();
    const ScreenManager* screen = GetScreenManagerPtr();
    const std::int32_t windowed =
        screen != nullptr && const_cast<ScreenManager*>(screen)->IsFullScreen() ? 0 : 1;
    for (int count = samples; count >= 1; --count)
    {
        const std::uint32_t type = SampleCountToD3D(count);
        if (type == D3DMULTISAMPLE_NONE)
            return 1; // one sample always works
        if (object != nullptr &&
            SUCCEEDED(object->CheckDeviceMultiSampleType(GetD3D9AdapterIndex(), GetD3D9DeviceType(), format,
                                                         windowed, type, nullptr)))
            return count;
    }
    return 0;
}

void GfxDeviceD3D9::ResolveColorSurface(RenderSurfaceHandle sourceHandle,
                                        RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceD3D9* source = static_cast<RenderSurfaceD3D9*>(sourceHandle.object);
    RenderSurfaceD3D9* destination = static_cast<RenderSurfaceD3D9*>(destinationHandle.object);
    const auto fail = [](const char* message) { DebugStringToFile(message, 0, "", 0, 512); };
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
        return fail("RenderTexture: Resolving non-color surfaces.");
    if (source->surface == nullptr || destination->surface == nullptr)
        return fail("RenderTexture: Resolving NULL surfaces.");
    if (source->dim != destination->dim)
        return fail("RenderTexture: Resolving surfaces of different types.");
    if (source->format != destination->format)
        return fail("RenderTexture: Resolving surfaces of different formats.");
    if (source->width != destination->width || source->height != destination->height)
        return fail("RenderTexture: Resolving surfaces of different sizes.");
    if (IDirect3DDevice9* device = GetD3DDevice())
        device->StretchRect(source->surface, nullptr, destination->surface, nullptr, D3DTEXF_NONE);
}
