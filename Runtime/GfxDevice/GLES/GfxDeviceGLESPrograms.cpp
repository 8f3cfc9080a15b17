// The core/ES device's program operations: creating GLSL programs from pass texts and binding
// a pass's programs with their prepared values.

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/GLESProgramCache.h"
#include "Runtime/GfxDevice/GLES/GLSLProgramGLES.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>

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

void GfxDeviceGLES::ApplyShaderPropertyList(const ShaderPropertyList& list)
{
    if (list.entries == nullptr || list.values == nullptr)
        return;
    // The value of an entry, when all of its bytes lie inside the list's buffer.
    const auto valueAt = [&list](const ShaderPropertyListEntry& entry, size_t size) -> const uint8_t*
    {
        if (entry.valueOffset > list.valueSize || size > list.valueSize - entry.valueOffset)
            return nullptr;
        return list.values + entry.valueOffset;
    };
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GlslGpuProgramGLES* program = m_PassPrograms[stage];
        const GpuProgramParameters* params = m_PassParams[stage];
        if (program == nullptr || params == nullptr || program->GetGLProgram() == 0)
            continue;
        for (int i = 0; i < list.count; ++i)
        {
            const ShaderPropertyListEntry& entry = list.entries[i];
            if (entry.textureDimension != 0)
            {
                const GpuProgramParameters::TextureParameter* parameter =
                    params->FindTextureParam(entry.nameId, TextureDimension(entry.textureDimension));
                const uint8_t* value = valueAt(entry, sizeof(TextureID));
                if (parameter == nullptr || value == nullptr)
                    continue;
                GfxTextureParam binding;
                binding.nameIndex = parameter->bindIndex;
                binding.samplerUnit = parameter->samplerIndex;
                std::memcpy(&binding.textureID, value, sizeof(TextureID));
                SetTextures(ShaderType(stage), 1, &binding);
                continue;
            }
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* parameter =
                params->FindParam(entry.nameId, &constantBuffer);
            if (parameter == nullptr || constantBuffer >= 0 || parameter->arraySize > 1)
                continue;
            if (entry.kind == kShaderPropertyMatrix)
            {
                const uint8_t* value = valueAt(entry, sizeof(float) * 16);
                if (value == nullptr || !parameter->isMatrix || parameter->rows != 4 ||
                    parameter->columns != 4)
                    continue;
                float matrix[16];
                std::memcpy(matrix, value, sizeof(matrix));
                GLESUniformCache::SetMatrix4(m_Api, parameter->index, matrix);
            }
            else if (entry.kind == kShaderPropertyVector)
            {
                const size_t size = entry.columnCount == 4 ? sizeof(float) * 4 : sizeof(float);
                const uint8_t* value = valueAt(entry, size);
                if (value == nullptr || parameter->isMatrix || parameter->columns <= 0)
                    continue;
                float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                std::memcpy(vector, value, size);
                program->GetUniformCache().SetVector(m_Api, parameter->index, parameter->type,
                                                     parameter->columns, vector);
            }
        }
    }
}
