#pragma once
// Device programs and their parameter descriptions. GpuProgram is the base of every
// device's program class; GpuProgramParameters describes the values, textures and buffers
// a program reads and packs them into the value buffer that binding a program consumes.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <vector>

class BuiltinShaderParamValues;
class ChannelAssigns;
class GpuProgramParameters;

class GpuProgram
{
public:
    virtual ~GpuProgram() = default;
    // Binds the program with its packed values; returns the position after its values.
    virtual const uint8_t* ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) = 0;
    bool IsSupported() const { return !m_Failed; }
    int GetType() const { return m_Type; }

protected:
    int32_t m_Type = -1;  // the device class sets it (ShaderType numbers, 6 combined GLSL)
    uint8_t m_Failed = 0; // set when the device failed to compile the text
    uint8_t m_Status = 0;
    void* m_Reserved = nullptr;
};

class GpuProgramParameters
{
public:
    struct ValueParameter
    {
        int32_t nameId = -1;
        int32_t index = 0;
        int32_t arraySize = 1;
        int32_t type = 0;
        uint8_t rows = 1;
        uint8_t columns = 1;
        uint8_t isMatrix = 0;
    };
    struct TextureParameter
    {
        int32_t nameId = -1;
        int32_t bindIndex = 0;
        int32_t samplerIndex = 0;
        TextureDimension dim = kTexDim2D;
    };
    struct BufferParameter
    {
        int32_t nameId = -1;
        int32_t bindIndex = 0;
    };
    enum Status
    {
        kStatusNew = 0,
        kStatusChanged = 1,
        kStatusReady = 2
    };

    // Each add grows the packed size: 16 per value, 68 per matrix, 12 per texture, 4 per
    // buffer parameter.
    void AddValueParam(int index, int type, int columns, int nameId);
    void AddMatrixParam(int index, int type, int nameId, int rows, int columns);
    void AddTextureParam(int index, int samplerIndex, int nameId, TextureDimension dimension);
    void AddBufferParam(int index, int nameId);
    // Sorts the value parameters by name id (the packed order) and marks the set ready.
    void MakeReady();
    bool IsReady() const { return m_Status == kStatusReady; }
    int GetValuesSize() const { return m_ValuesSize; }
    const std::vector<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<BufferParameter>& GetBufferParams() const { return m_BufferParams; }

    // Writes the packed values into `buffer` (GetValuesSize bytes) and returns the end of
    // the written data: each value (16 bytes; a matrix the word 16 and its 64 bytes), then
    // a 12-byte binding per texture, then a buffer id per buffer. Built-in vectors and
    // matrices come from the device's built-in values; other names have no source here
    // (the material property sheets are not built) and are written as zero.
    uint8_t* PrepareValues(const BuiltinShaderParamValues& builtins, uint8_t* buffer) const;

private:
    std::vector<ValueParameter> m_ValueParams;
    std::vector<TextureParameter> m_TextureParams;
    std::vector<BufferParameter> m_BufferParams;
    int m_ValuesSize = 0;
    Status m_Status = kStatusNew;
};

// What program creation fills: the parameters and the channel bindings, made on request
// and deleted with the output.
struct CreateGpuProgramOutput
{
    CreateGpuProgramOutput() = default;
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;
    ~CreateGpuProgramOutput();
    GpuProgramParameters& CreateParams();
    GpuProgramParameters* params = nullptr;
    ChannelAssigns* channelAssigns = nullptr;
};
