#include "Runtime/GfxDevice/GpuProgram.h"

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <algorithm>
#include <cstring>

void GpuProgramParameters::AddValueParam(int index, int type, int columns, int nameId)
{
    ValueParameter p;
    p.nameId = nameId;
    p.index = index;
    p.type = type;
    p.columns = uint8_t(columns);
    m_ValueParams.push_back(p);
    m_ValuesSize += 16;
    m_Status = kStatusChanged;
}

void GpuProgramParameters::AddMatrixParam(int index, int type, int nameId, int rows, int columns)
{
    ValueParameter p;
    p.nameId = nameId;
    p.index = index;
    p.type = type;
    p.rows = uint8_t(rows);
    p.columns = uint8_t(columns);
    p.isMatrix = 1;
    m_ValueParams.push_back(p);
    m_ValuesSize += 68;
    m_Status = kStatusChanged;
}

void GpuProgramParameters::AddTextureParam(int index, int samplerIndex, int nameId,
                                           TextureDimension dimension)
{
    m_TextureParams.push_back({nameId, index, samplerIndex, dimension});
    m_ValuesSize += 12;
    m_Status = kStatusChanged;
}

void GpuProgramParameters::AddBufferParam(int index, int nameId)
{
    m_BufferParams.push_back({nameId, index});
    m_ValuesSize += 4;
    m_Status = kStatusChanged;
}

void GpuProgramParameters::MakeReady()
{
    if (m_Status == kStatusChanged)
        std::stable_sort(m_ValueParams.begin(), m_ValueParams.end(),
                         [](const ValueParameter& a, const ValueParameter& b)
                         { return a.nameId < b.nameId; });
    m_Status = kStatusReady;
}

uint8_t* GpuProgramParameters::PrepareValues(const BuiltinShaderParamValues& builtins, uint8_t* buffer) const
{
    typedef ShaderLab::FastPropertyName Name;
    for (const ValueParameter& p : m_ValueParams)
    {
        Name name;
        name.index = p.nameId;
        if (p.isMatrix || p.arraySize > 1)
        {
            const int32_t count = 16;
            Matrix4x4f value;
            std::memset(value.m_Data, 0, sizeof(value.m_Data));
            if (name.IsBuiltinMatrix() && name.BuiltinIndex() < kBuiltinMatrixParamCount)
                value = builtins.GetMatrixParam(name.BuiltinIndex());
            std::memcpy(buffer, &count, 4);
            std::memcpy(buffer + 4, value.m_Data, 64);
            buffer += 68;
            continue;
        }
        Vector4f value;
        if (name.IsBuiltinVector() && name.BuiltinIndex() < kBuiltinVectorParamCount)
            value = builtins.GetVectorParam(name.BuiltinIndex());
        if (p.columns == 1)
            value = Vector4f(value.x, 0.0f, 0.0f, 0.0f);
        std::memcpy(buffer, &value, 16);
        buffer += 16;
    }
    for (const TextureParameter& t : m_TextureParams)
    {
        GfxTextureParam binding;
        binding.nameIndex = t.nameId;
        binding.samplerUnit = t.samplerIndex;
        Name name;
        name.index = t.nameId;
        if (name.IsBuiltinTexEnv() && name.BuiltinIndex() < kBuiltinTexEnvParamCount)
            binding.textureID = builtins.GetTexEnvParam(name.BuiltinIndex()).words[3];
        std::memcpy(buffer, &binding, sizeof(binding));
        buffer += sizeof(binding);
    }
    for (size_t i = 0; i < m_BufferParams.size(); ++i)
    {
        const ComputeBufferID none = 0;
        std::memcpy(buffer, &none, 4);
        buffer += 4;
    }
    return buffer;
}

CreateGpuProgramOutput::~CreateGpuProgramOutput()
{
    delete params;
    delete channelAssigns;
}

GpuProgramParameters& CreateGpuProgramOutput::CreateParams()
{
    if (params == nullptr)
        params = new GpuProgramParameters();
    return *params;
}
