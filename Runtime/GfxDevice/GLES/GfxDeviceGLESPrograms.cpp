// The core/ES device's program operations: creating GLSL programs from pass texts and binding
// a pass's programs with their prepared values.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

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

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (m_PassPrograms[stage] == program)
        {
            m_PassPrograms[stage] = nullptr;
            m_PassParams[stage] = nullptr;
        }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         uint8_t* const paramsBuffer[kShaderTypeCount])
{
    // A program without values (no uniforms but the built-in matrices, say) has no values
    // buffer, and is made current all the same: skipping it would leave the previous program
    // drawing.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        m_PassPrograms[stage] = nullptr;
        m_PassParams[stage] = nullptr;
        if (programs[stage] != nullptr && params[stage] != nullptr &&
            (paramsBuffer[stage] != nullptr || params[stage]->GetValuesSize() <= 0))
        {
            programs[stage]->ApplyGpuProgram(*params[stage], paramsBuffer[stage]);
            m_PassPrograms[stage] = static_cast<GlslGpuProgramGLES*>(programs[stage]);
            m_PassParams[stage] = params[stage];
        }
    }
}

void GfxDeviceGLES::SetMaterialProperties(const MaterialPropertyBlock& block)
{
    const float* values = block.GetBufferBegin();
    const size_t valueCount = size_t(block.GetBufferEnd() - values);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GlslGpuProgramGLES* program = m_PassPrograms[stage];
        const GpuProgramParameters* params = m_PassParams[stage];
        if (program == nullptr || params == nullptr || program->GetGLProgram() == 0)
            continue;
        for (const MaterialPropertyBlock::Property* p = block.GetPropertiesBegin();
             p != block.GetPropertiesEnd(); ++p)
        {
            if (p->texDim != 0)
                continue;
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* parameter =
                params->FindParam(p->name.index, &constantBuffer);
            if (parameter == nullptr || constantBuffer >= 0 || parameter->arraySize > 1)
                continue;
            const bool blockMatrix = p->rows > 1;
            const size_t size = blockMatrix ? 16 : 4;
            if (p->offset > valueCount || size > valueCount - p->offset)
                continue;
            if (parameter->isMatrix && blockMatrix && parameter->rows == 4 && parameter->columns == 4)
                GLESUniformCache::SetMatrix4(m_Api, parameter->index, values + p->offset);
            else if (!parameter->isMatrix && !blockMatrix && parameter->columns > 0)
                program->GetUniformCache().SetVector(m_Api, parameter->index, parameter->type,
                                                     parameter->columns, values + p->offset);
        }
    }
}
