#pragma once
// Moved to Runtime/Foundation/Interfaces/IAnimation.h.
#include "Runtime/Foundation/Interfaces/IAnimation.h"
