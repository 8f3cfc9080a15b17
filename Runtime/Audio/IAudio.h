#pragma once
// Moved to Runtime/Foundation/Interfaces/IAudio.h.
#include "Runtime/Foundation/Interfaces/IAudio.h"
