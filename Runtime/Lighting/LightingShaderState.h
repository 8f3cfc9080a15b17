#pragma once
// What the lights and the render settings write for the passes drawn after them: the keyword
// set of the global shader pass context (light-type and fog keywords), and the graphics
// device's built-in shader values addressed by name.

#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"

ShaderKeywordSet& GetGlobalPassKeywords();

// Writes the built-in vector of that name into the device's block of built-in values;
// nothing without a device or when the name is not a built-in vector.
void SetDeviceBuiltinVector(const char* name, const Vector4f& value);
// The same for a name whose slot is kept (the per-object and per-light calls).
void SetDeviceBuiltinVector(const BuiltinParamName& name, const Vector4f& value);
// The stored built-in vector of that name, or zero without a device or such a name.
Vector4f GetDeviceBuiltinVector(const char* name);
