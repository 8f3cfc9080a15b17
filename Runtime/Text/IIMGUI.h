#pragma once
// Moved to Runtime/Foundation/Interfaces/IIMGUI.h.
#include "Runtime/Foundation/Interfaces/IIMGUI.h"
