#pragma once
// The shader programs of the Direct3D 12 device. A program text is the stage letter, a
// profile, a separator, "root12:", eight letters giving the four resource counts (views,
// constant buffers, samplers, random-write views), a separator and the bytecode, each byte
// two letters 'a' to 'p'. A text that does not parse gives a program without bytecode whose
// draws are skipped. Applied before a draw, a program writes its values into the device's
// constant-buffer shadows and binds its textures.

#include "Runtime/GfxDevice/D3D/D3D12DrawState.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class GpuProgramD3D12 : public GpuProgram, public D3D12ShaderProgram
{
public:
    // Profile classes.
    enum
    {
        kProfileLevel91 = 0,
        kProfileLevel93 = 2,
        kProfile40 = 4,
        kProfile50 = 6,
    };
    GpuProgramD3D12(int stage, const std::string& text);
    const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) override;

    int GetProfileClass() const { return m_ProfileClass; }
    bool Parsed() const { return m_Parsed; }
    const std::vector<std::uint8_t>& GetBytecode() const { return m_Bytecode; }

private:
    bool Parse(const std::string& text);
    void CheckBindingLimits() const;

    int m_ProfileClass = 0;
    bool m_Parsed = false;
    std::vector<std::uint8_t> m_Bytecode;
};

// The program of a stage (1 vertex ... 5 domain); never null.
GpuProgramD3D12* CreateGpuProgramD3D12(int stage, const std::string& text);
