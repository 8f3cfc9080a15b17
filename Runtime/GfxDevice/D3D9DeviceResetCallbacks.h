#pragma once
// Functions that the Direct3D 9 device calls first, in registration order, when it releases
// its resources for a device reset (at most 32; the 33rd is refused with a logged error).
// Modules whose device objects must be rebuilt after a reset register here at their
// initialisation. Main thread only.

#include "Runtime/Objects/Modules/CallbackArray.h"

extern CallbackArray D3D9DeviceResetCallbacks;
