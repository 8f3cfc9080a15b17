#pragma once
// Moved to Runtime/Foundation/Interfaces/ITextModule.h.
#include "Runtime/Foundation/Interfaces/ITextModule.h"
