#pragma once
// Moved to Runtime/Foundation/Interfaces/IUmbra.h.
#include "Runtime/Foundation/Interfaces/IUmbra.h"
