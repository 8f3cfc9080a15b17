#include "Runtime/WindowsPlayer/Install/PlayerWiring.h"

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLCapsGL.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceGL.h"
#include "Runtime/Meshes/PooledDynamicGeometryBuffer.h"
#include "Runtime/WindowsPlayer/Display/D3DDisplayBackEnd.h"
#include "Runtime/WindowsPlayer/Display/ScreenManagerWin.h"
#include "Runtime/WindowsPlayer/Platform/VideoMemory.h"

#include <cstdint>
#include <string>

void InstallGfxDeviceCreators()
{
    // The Direct3D back ends: their libraries, the display set-up's hooks and the device
    // creators the device layer picks from.
    InstallD3DDisplayBackEnd();
    // The OpenGL core/ES device serves the renderer types of its ES 2.0, ES 3.x and core levels.
    for (int renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        SetGfxDeviceCreator(renderer, [](bool, int level)
                            { return CreateGfxDeviceGLES(level, DisplaySettingsForNewDevice()); });
    // The legacy desktop OpenGL device ("-force-opengl"), with the machine's video-memory and
    // display-driver detection for the primary monitor's adapter.
    GLMachineQueries machine;
    machine.videoMemoryMB = [](const char** method)
    { return GetVideoMemoryMB(d3d::GetPrimaryMonitor(), method); };
    machine.displayDriverInfo = [](std::string& name, uint64_t& version)
    {
        std::uint32_t parts[2] = {};
        if (!GetDisplayDriverInfo(nullptr, &name, parts))
            return false;
        version = uint64_t(parts[0]) << 32 | parts[1];
        return true;
    };
    SetGLMachineQueries(machine);
    SetGfxDeviceCreator(kGfxRendererOpenGL,
                        [](bool, int) { return CreateGfxDeviceGL(DisplaySettingsForNewDevice()); });
    // Every device's per-frame geometry goes through the pooled dynamic geometry buffer.
    SetDynamicVBOFactory(&PooledDynamicGeometryBuffer::Create);
}
