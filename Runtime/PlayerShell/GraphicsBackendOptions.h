#pragma once
// Device choices read from the command line before the graphics device is created: the
// device selection of the "force-..." options, which ParseGfxDeviceCommandLine writes and the
// device creation reads once, and the Direct3D adapter and GPU ("adapter", "gpu"), which the
// command line's parse writes and the display record's switches carry to the back ends.

struct GfxDeviceSelection
{
    // A renderer type chosen by an option; only 0-20 count as forced (-1: none).
    int forcedRenderer = -1;
    // 0 direct device, 1 threaded client with worker, 2 client without worker, 3 automatic.
    int threadingRequest = 3;
    // The API level of the OpenGL core/ES device (0: unset, 13 at creation): 1 ES 2.0,
    // 2 ES 3.0, 3 ES 3.1, 4 ES 3.1 AEP, 5 legacy desktop, 6-13 core 3.2 to 4.5.
    int openGLLevel = 0;
    // Create the Direct3D 9 device with the reference device type.
    bool d3d9Reference = false;
    // Adapter of the Direct3D 9, 11 and 12 devices (0: the default adapter).
    int adapterIndex = 0;
    // GPU of the Direct3D 11 and 12 devices (-1: the back end's choice).
    int gpuIndex = -1;
};

// Reads the "force-gfx-direct/st/mt", "force-d3d9/11/12", "force-glcore...",
// "force-gles...", "force-opengl" and "force-d3d9-ref" options; among several the one
// tested last wins. Starts from the initial selection (the adapter and GPU included).
void ParseGfxDeviceCommandLine();
GfxDeviceSelection& GetGfxDeviceSelection();

// What the device choice asks of the machine; the player installs the system's answers at
// start-up (without them: one processor, memory unknown).
struct GfxDeviceMachineQueries
{
    int (*processorCount)() = nullptr;
    int (*systemMemoryMB)() = nullptr;
};
void SetGfxDeviceMachineQueries(const GfxDeviceMachineQueries& queries);
int GetGfxDeviceProcessorCount();
int GetGfxDeviceSystemMemoryMB();
