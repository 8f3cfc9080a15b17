#include "Runtime/GfxDevice/D3D9DeviceResetCallbacks.h"

// Constant-initialised: registrations from other start-up code never run before it.
CallbackArray D3D9DeviceResetCallbacks;
