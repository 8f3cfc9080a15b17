#pragma once
// Class IDs: the numbers written into serialized files for the class of each object.

#include <cstdint>

typedef int32_t ClassIDType;

// -1 is no class.
constexpr ClassIDType kUndefinedClassID = -1;
