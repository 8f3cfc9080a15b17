#pragma once
// Moved to Runtime/Foundation/Interfaces/IPhysics2D.h.
#include "Runtime/Foundation/Interfaces/IPhysics.h"
#include "Runtime/Foundation/Interfaces/IPhysics2D.h"
