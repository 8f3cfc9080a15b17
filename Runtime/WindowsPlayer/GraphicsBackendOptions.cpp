#include "Runtime/WindowsPlayer/GraphicsBackendOptions.h"

int gD3DAdapterIndex = 0;
int gD3DGpuIndex = -1;
