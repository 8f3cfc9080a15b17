#pragma once
// The shader programs of the Direct3D 11 device, one class per stage. Each takes its program
// text (stage letter, profile tag, bytecode as letters), creates the native shader and, when
// applied before a draw, binds the program's constant buffers for its stage and writes their
// values from the packed parameter stream, then binds its textures.

#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11Bytecode.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <string>

class GpuProgramD3D11 : public GpuProgram
{
public:
    ~GpuProgramD3D11() override;
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;
    // 0 level 9.1 or no known tag, 2 level 9.3, 4 "dx11" or 4.0, 6 5.0.
    int GetBytecodeLevel() const { return m_BytecodeLevel; }
    d3d::ID3D11DeviceChild* GetNativeShader() const { return m_Shader; }
    // Vertex programs only: the interned input signature input layouts are made against.
    const D3D11InputSignature* GetInputSignature() const { return m_InputSignature; }

protected:
    explicit GpuProgramD3D11(int stage) { m_Type = stage; }
    // Decodes the text and creates the native shader; on failure logs the stage's error line
    // and marks the program unsupported.
    void Create(const std::string& text);

    std::uint8_t m_BytecodeLevel = 0;
    d3d::ID3D11DeviceChild* m_Shader = nullptr;
    const D3D11InputSignature* m_InputSignature = nullptr;
};

class VertexProgramD3D11 : public GpuProgramD3D11
{
public:
    explicit VertexProgramD3D11(const std::string& text);
};
class PixelProgramD3D11 : public GpuProgramD3D11
{
public:
    explicit PixelProgramD3D11(const std::string& text);
};
class GeometryProgramD3D11 : public GpuProgramD3D11
{
public:
    explicit GeometryProgramD3D11(const std::string& text);
};
class HullProgramD3D11 : public GpuProgramD3D11
{
public:
    explicit HullProgramD3D11(const std::string& text);
};
class DomainProgramD3D11 : public GpuProgramD3D11
{
public:
    explicit DomainProgramD3D11(const std::string& text);
};

// The program class of a stage (1 vertex ... 5 domain); null for other stages.
GpuProgramD3D11* CreateGpuProgramD3D11(int stage, const std::string& text);
