#pragma once
// Binding a pass's programs on a device that is not the threaded client: a device that
// cannot sit behind the client binds from the property data itself (SetShadersMainThread);
// a threadable one gets each stage's parameter values prepared into a buffer first
// (SetShadersThreadable), so the same call can travel through the command stream.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
namespace ShaderLab
{
class PropertySheet;
}

namespace GraphicsHelper
{
// Per stage (ShaderType index, null where the pass has no program): the program and its
// parameters.
void SetShaders(GfxDevice& device, GpuProgram* const programs[kShaderTypeCount],
                GpuProgramParameters* const params[kShaderTypeCount],
                const ShaderLab::PropertySheet* properties);
} // namespace GraphicsHelper

// The shared body of SetShadersMainThread on the Direct3D and OpenGL devices, which bind
// through SetShadersThreadable: logs the misuse and binds nothing.
void ReportSetShadersMainThreadOnThreadableDevice();
