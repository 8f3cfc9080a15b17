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
    if (m_PassProgram == program)
    {
        m_PassProgram = nullptr;
        m_PassParams = nullptr;
    }
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                         const GpuProgramParameters* const params[kShaderTypeCount],
                                         uint8_t* const paramsBuffer[kShaderTypeCount])
{
    // A combined program links every stage of the pass into one GL program, so the vertex
    // slot's program draws the whole pass. The fragment slot carries the same text (the pass
    // needs a program there to count as supported) and is not applied: making it current as
    // well would switch programs and send the pass's values and matrices a second time on
    // every draw.
    m_PassProgram = nullptr;
    m_PassParams = nullptr;
    GpuProgram* vertex = programs[kShaderVertex];
    const GpuProgramParameters* vertexParams = params[kShaderVertex];
    if (vertex == nullptr || vertex->GetType() != kGLSLProgramType || vertexParams == nullptr)
        return;
    // A program without values (no uniforms but the built-in matrices, say) has no values
    // buffer, and is made current all the same: skipping it would leave the previous program
    // drawing.
    if (paramsBuffer[kShaderVertex] == nullptr && vertexParams->GetValuesSize() > 0)
        return;
    vertex->ApplyGpuProgram(*vertexParams, paramsBuffer[kShaderVertex]);
    m_PassProgram = static_cast<GlslGpuProgramGLES*>(vertex);
    m_PassParams = vertexParams;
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
    GlslGpuProgramGLES* program = m_PassProgram;
    const GpuProgramParameters* params = m_PassParams;
    if (program == nullptr || params == nullptr || program->GetGLProgram() == 0)
        return;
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
            SetTextures(kShaderFragment, 1, &binding);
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
            if (value == nullptr || !parameter->isMatrix || parameter->rows != 4 || parameter->columns != 4)
                continue;
            float matrix[16];
            std::memcpy(matrix, value, sizeof(matrix));
            program->GetUniformCache().SetMatrix4(m_Api, parameter->index, matrix);
        }
        else if (entry.kind == kShaderPropertyVector)
        {
            const size_t size = entry.columnCount == 4 ? sizeof(float) * 4 : sizeof(float);
            const uint8_t* value = valueAt(entry, size);
            if (value == nullptr || parameter->isMatrix || parameter->columns <= 0)
                continue;
            float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            std::memcpy(vector, value, size);
            program->GetUniformCache().SetVector(m_Api, parameter->index, parameter->type, parameter->columns,
                                                 vector);
        }
    }
}
