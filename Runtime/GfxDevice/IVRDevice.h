#pragma once
// Moved to Runtime/Foundation/Interfaces/IVRDevice.h.
#include "Runtime/Foundation/Interfaces/IVRDevice.h"
