// The core/ES device's program operations: creating GLSL programs from pass texts and binding
// a pass's programs with their prepared values.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

GpuProgram* GfxDeviceGLES::CreateGpuProgram(const std::string& source, CreateGpuProgramOutput& output)
{
    // The cache folder is made on first use, once program binaries are known to be available.
    if (GetGraphicsCaps().gles.programBinary && GetGLESProgramCacheFolder().empty())
        PrepareGLESProgramCacheFolder();
    GpuProgramTarget target = GetCurrentGpuProgramTarget();
    target.renderer = m_Renderer;
    return CreateGpuProgramFromSource(source, output, target,
                                      [this](GpuProgramSourceKind kind, int, const std::string& text,
                                             CreateGpuProgramOutput& out) -> GpuProgram*
                                      {
                                          if (kind != kGpuSourceGLCore)
                                              return nullptr;
                                          return new GlslGpuProgramGLES(*this, text, out);
                                      });
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         uint8_t* const paramsBuffer[kShaderTypeCount])
{
    // A program without values (no uniforms but the built-in matrices, say) has no values
    // buffer, and is made current all the same: skipping it would leave the previous program
    // drawing.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (programs[stage] != nullptr && params[stage] != nullptr &&
            (paramsBuffer[stage] != nullptr || params[stage]->GetValuesSize() <= 0))
            programs[stage]->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
}
