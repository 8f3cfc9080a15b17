#pragma once
// Device choices the Direct3D back ends read when they create their device; the command
// line's "adapter" and "gpu" options write them before that.

// Adapter of the Direct3D 9, 11 and 12 devices (0: the default adapter).
extern int gD3DAdapterIndex;
// GPU of the Direct3D 11 and 12 devices (-1: the back end's choice).
extern int gD3DGpuIndex;
