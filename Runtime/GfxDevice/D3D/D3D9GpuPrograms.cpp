/*
 * Assembles Direct3D 9 shader text into native shaders and feeds them their constants.
 * ApplyGpuProgram walks a packed block of values in parameter order and hands each one to the
 * vector or matrix setter; float data lands in the stage's constant cache, while integer and
 * boolean data goes straight to the device. The cache holds float registers back until Flush, so
 * Flush has to run after the constants are set and before the draw that needs them. When the
 * device's registers can no longer be relied on, Invalidate makes the cache send even equal values
 * again.
 */
#include "Runtime/GfxDevice/D3D/D3D9GpuPrograms.h"

#include "Platform/D3DX/D3DX9.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D9.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>

using namespace d3d;

void ShaderConstantCacheD3D9::SetConstants(int reg, const float* values, int count)
{
    if (values == nullptr || count <= 0 || reg < 0 || reg >= kRegisterCount)
        return;
    if (count > kRegisterCount - reg)
        count = kRegisterCount - reg;
    float* cached = &m_Values[reg * 4];
    // The skip needs a flag of exactly 1: the device holds the cached value and nothing is queued.
    // After Invalidate the flag is 0, so an equal value is still sent.
    if (count == 1 && m_Flags[reg] == 1 && std::memcmp(cached, values, 16) == 0)
        return;
    std::memcpy(cached, values, static_cast<size_t>(count) * 16);
    // Flush reads m_Values when it runs, so registers that are all queued already need just the
    // copy above; another range would send them twice.
    bool allQueued = true;
    for (int i = 0; i < count; ++i)
        allQueued = allQueued && (m_Flags[reg + i] & 2) != 0;
    if (allQueued)
        return;
    for (int i = 0; i < count; ++i)
        m_Flags[reg + i] = 3;
    // Growing the last range merges neighbouring writes into one device call: registers 4 and 5
    // followed by register 6 give (4, 7).
    if (!m_Ranges.empty() && m_Ranges.back().second == reg)
        m_Ranges.back().second += count;
    else
        m_Ranges.emplace_back(reg, reg + count);
}

void ShaderConstantCacheD3D9::Flush(IDirect3DDevice9* device, bool pixel)
{
    for (const std::pair<int, int>& range : m_Ranges)
    {
        const int first = range.first;
        const int end = range.second > kRegisterCount ? kRegisterCount : range.second;
        if (device != nullptr && end > first)
        {
            const std::uint32_t count = static_cast<std::uint32_t>(end - first);
            if (pixel)
                device->SetPixelShaderConstantF(static_cast<std::uint32_t>(first), &m_Values[first * 4],
                                                count);
            else
                device->SetVertexShaderConstantF(static_cast<std::uint32_t>(first), &m_Values[first * 4],
                                                 count);
        }
        // The value 1 drops the queued bit and keeps the known bit, which lets the next equal
        // single write be skipped.
        for (int i = first; i < end; ++i)
            m_Flags[i] = 1;
    }
    m_Ranges.clear();
}

void ShaderConstantCacheD3D9::Invalidate()
{
    std::memset(m_Flags, 0, sizeof(m_Flags));
}

std::int32_t TruncateToInt32(float value)
{
    // NaN is unequal to itself. It must be caught first, because both range checks below are false
    // for it and the cast would be undefined.
    if (value != value)
        return 0;
    // As a float this literal rounds to 2147483648, so the test catches the first value that does
    // not fit; the next float below, 2147483520, converts exactly.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

void SetD3D9VectorConstant(bool pixel, const GpuProgramParameters::ValueParameter& param,
                           const float vector[4])
{
    if (param.type == 0)
    {
        if (GfxDeviceD3D9* device = GetGfxDeviceD3D9())
            device->GetConstantCache(pixel).SetConstants(param.index, vector, 1);
        return;
    }
    IDirect3DDevice9* native = GetD3DDevice();
    if (native == nullptr || param.index < 0)
        return;
    std::int32_t integers[4];
    for (int i = 0; i < 4; ++i)
        integers[i] = TruncateToInt32(vector[i]);
    const std::uint32_t reg = static_cast<std::uint32_t>(param.index);
    // One integer register takes all four components, while one boolean register reads just
    // integers[0]; 0.5 has been truncated to 0 by then and sets false.
    if (param.type == 1)
        pixel ? native->SetPixelShaderConstantI(reg, integers, 1)
              : native->SetVertexShaderConstantI(reg, integers, 1);
    else
        pixel ? native->SetPixelShaderConstantB(reg, integers, 1)
              : native->SetVertexShaderConstantB(reg, integers, 1);
}

void SetD3D9MatrixConstant(bool pixel, const GpuProgramParameters::ValueParameter& param,
                           const float matrix[16])
{
    // Each register receives a row, but the input is laid out by columns: a translation in
    // matrix[12] to matrix[14] moves to indices 3, 7 and 11, the w components of the first three
    // registers.
    float transposed[16];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            transposed[row * 4 + column] = matrix[column * 4 + row];
    const int registers = param.rows > 4 ? 4 : (param.rows < 1 ? 1 : param.rows);
    if (GfxDeviceD3D9* device = GetGfxDeviceD3D9())
        device->GetConstantCache(pixel).SetConstants(param.index, transposed, registers);
}

// A failure does not throw: it sets m_Failed and leaves m_Shader null, so the object exists either
// way.
GpuProgramD3D9::GpuProgramD3D9(int stage, const std::string& text)
{
    m_Type = stage;
    const bool pixel = stage == kShaderFragment;
    const char* model3 = pixel ? "ps_3_0" : "vs_3_0";
    const bool isModel3 = text.compare(0, 6, model3) == 0;
    // A model-3 program on a model-2 adapter is skipped quietly.
    if (isModel3 && GetGraphicsCaps().shaderCaps < 30)
    {
        m_Failed = 1;
        return;
    }
    m_Level = isModel3 ? 2 : 0;
    d3dx::ID3DXBuffer* code = nullptr;
    d3dx::ID3DXBuffer* errors = nullptr;
    const d3dx::HRESULT assembled =
        d3dx::D3DXAssembleShader(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, nullptr,
                                 d3dx::D3DXSHADER_SKIPVALIDATION, &code, &errors);
    if (assembled != d3dx::D3D_OK || code == nullptr)
    {
        if (errors != nullptr && errors->GetBufferSize() != 0)
        {
            const std::string message = std::string("Shader error, D3D9 shader assembly failed with: ") +
                                        static_cast<const char*>(errors->GetBufferPointer()) +
                                        "\nShader Assembly: " + text;
            ErrorString(message.c_str());
        }
        if (errors != nullptr)
            errors->Release();
        if (code != nullptr)
            code->Release();
        m_Failed = 1;
        return;
    }
    if (errors != nullptr)
        errors->Release();
    IDirect3DDevice9* device = GetD3DDevice();
    // The tokens point into the code buffer, so that buffer can be released only after the create
    // call.
    const std::uint32_t* tokens = static_cast<const std::uint32_t*>(code->GetBufferPointer());
    // Starting from a failure code sends a null device down the same error path as a refused
    // shader.
    HRESULT result = D3DERR_INVALIDCALL;
    if (device != nullptr)
    {
        if (pixel)
        {
            IDirect3DPixelShader9* shader = nullptr;
            result = device->CreatePixelShader(tokens, &shader);
            m_Shader = shader;
        }
        else
        {
            IDirect3DVertexShader9* shader = nullptr;
            result = device->CreateVertexShader(tokens, &shader);
            m_Shader = shader;
        }
    }
    code->Release();
    if (FAILED(result) || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        printf_console("D3D shader create error for shader %s\n", text.c_str());
        m_Failed = 1;
    }
}

GpuProgramD3D9::~GpuProgramD3D9()
{
    if (m_Shader != nullptr)
        m_Shader->Release();
}

const uint8_t* GpuProgramD3D9::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    GfxDeviceD3D9* device = GetGfxDeviceD3D9();
    if (values == nullptr)
        return values;
    const bool pixel = m_Type == kShaderFragment;
    const uint8_t* end = values + params.GetValuesSize();
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.isMatrix || param.rows != 1 || param.arraySize > 1)
        {
            // A matrix entry is a 4-byte float count followed by the floats, 4 + 64 = 68 bytes for
            // a count of 16.
            if (values + 68 > end)
                break;
            std::int32_t count = 0;
            std::memcpy(&count, values, 4);
            float matrix[16];
            std::memcpy(matrix, values + 4, 64);
            SetD3D9MatrixConstant(pixel, param, matrix);
            // The 64-bit sum cannot overflow for a huge count. A negative count steps over the
            // count word alone, and the comparison below stops at the end of the block.
            const std::int64_t advance = 4 + 4 * static_cast<std::int64_t>(count < 0 ? 0 : count);
            values = advance >= end - values ? end : values + advance;
            continue;
        }
        if (values + 16 > end)
            break;
        float vector[4];
        std::memcpy(vector, values, 16);
        values += 16;
        SetD3D9VectorConstant(pixel, param, vector);
    }
    // The loop may have stopped early on a short block; the texture entries begin right after the
    // value block regardless.
    values = end;
    // Vertex programs bind textures only where the adapter reads textures in vertex shaders.
    const size_t textureBytes = 12 * params.GetTextureParams().size();
    if (device != nullptr && (pixel || GetD3D9Caps().vertexTextures))
        return ApplyGpuProgramTextures(values, *device, static_cast<ShaderType>(m_Type), params);
    return values + textureBytes;
}
