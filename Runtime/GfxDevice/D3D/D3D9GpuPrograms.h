#pragma once
// Direct3D 9 programs and their constants. A program is assembled from its shader assembly
// text by the D3DX kit and created as a native vertex or pixel shader; constants pass
// through a cache per stage that sends only changed float4 registers, in contiguous ranges,
// once before each draw.

#include "Platform/D3D/D3D9.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ShaderConstantCacheD3D9
{
public:
    enum
    {
        kRegisterCount = 256
    };
    // Queues `count` registers from `reg` (values: 4 floats each); an unchanged single
    // register already on the device is not queued; registers outside 0..255 are dropped.
    void SetConstants(int reg, const float* values, int count);
    // Sends the queued ranges (vertex or pixel constants) and marks their registers known.
    void Flush(d3d::IDirect3DDevice9* device, bool pixel);
    // Every register unknown to the device; the queued ranges stay.
    void Invalidate();
    const std::vector<std::pair<int, int>>& GetQueuedRanges() const { return m_Ranges; }

private:
    std::uint8_t m_Flags[kRegisterCount] = {}; // bit 0 known to the device, bit 1 queued
    float m_Values[kRegisterCount * 4] = {};
    std::vector<std::pair<int, int>> m_Ranges; // (first, end)
};

// Truncates toward zero; NaN gives 0 and values beyond the 32-bit range saturate.
std::int32_t TruncateToInt32(float value);

// A vector value of a parameter: floats into the stage's constant cache, integer and boolean
// registers (truncated) straight to the device; a matrix transposed into the cache.
void SetD3D9VectorConstant(bool pixel, const GpuProgramParameters::ValueParameter& param,
                           const float vector[4]);
void SetD3D9MatrixConstant(bool pixel, const GpuProgramParameters::ValueParameter& param,
                           const float matrix[16]);

class GpuProgramD3D9 : public GpuProgram
{
public:
    ~GpuProgramD3D9() override;
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;
    // 2 for shader model 3.0 text, else 0.
    int GetLevel() const { return m_Level; }
    d3d::D3D9Shader* GetNativeShader() const { return m_Shader; }

protected:
    GpuProgramD3D9(int stage, const std::string& text);

    int m_Level = 0;
    d3d::D3D9Shader* m_Shader = nullptr; // owned
};

class VertexProgramD3D9 final : public GpuProgramD3D9
{
public:
    explicit VertexProgramD3D9(const std::string& text) : GpuProgramD3D9(kShaderVertex, text) {}
};

class PixelProgramD3D9 final : public GpuProgramD3D9
{
public:
    explicit PixelProgramD3D9(const std::string& text) : GpuProgramD3D9(kShaderFragment, text) {}
};
