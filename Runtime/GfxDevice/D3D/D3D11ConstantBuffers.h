#pragma once
// The constant buffers of the Direct3D 11 device: one CPU shadow copy and one dynamic native
// buffer per distinct (name, size), shared by every program that declares a buffer of that
// name and size. Values are written into the shadow copies only when they change; dirty
// buffers are uploaded once before a draw (discarding the old contents) and bound to the slot
// each stage's current program expects, skipping binds already in place.

#include "Platform/D3D/D3D11.h"
#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;

#include <cstdint>
#include <functional>

// Shader types: 0 unused, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain.
enum
{
    kD3D11ShaderTypeCount = 6,
    kD3D11ConstantBufferSlots = 16,
};

class ConstantBuffersD3D11
{
public:
    struct ConstantBuffer
    {
        int bindIndex[kD3D11ShaderTypeCount];
        std::uint32_t stageMask;
        bool dirty;
        std::uint8_t* data;
        d3d::ID3D11Buffer* buffer;
    };

    ConstantBuffersD3D11() = default;
    ConstantBuffersD3D11(const ConstantBuffersD3D11&) = delete;
    ConstantBuffersD3D11& operator=(const ConstantBuffersD3D11&) = delete;
    virtual ~ConstantBuffersD3D11();

    // The key of a buffer: name identifier in the low 16 bits, size in bytes in the high 16.
    static std::uint32_t MakeKey(int nameId, int size)
    {
        return (static_cast<std::uint32_t>(nameId) & 0xffffu) | (static_cast<std::uint32_t>(size) << 16);
    }
    // Makes the buffer of that name and size unless it exists: a zeroed shadow copy, no binds,
    // dirty, and a native dynamic constant buffer named "ConstantBuffer-%d-%d". A failed
    // creation keeps the record with no native buffer: it is never mapped or bound.
    void SetCBInfo(int nameId, int size);
    // The buffer's index, -1 when none has that name and size; a bind slot of 0 or more
    // makes it the buffer's slot for that shader type.
    int FindAndBindCB(int nameId, int shaderType, int bindIndex, int size);
    // Every buffer leaves the shader type (each program binds its own buffers afterwards).
    void ResetBinds(int shaderType);
    // Writes into the shadow copy when the bytes differ; -1 (no buffer) writes nothing.
    void SetCBConstant(int index, int offset, const void* data, int size);
    void SetBuiltinCBConstant(std::uint32_t key, int offset, const void* data, int size);
    // Uploads the dirty buffers in use and binds them where they are not bound yet.
    void UpdateBuffers();
    // Forgets what the context has bound, so every buffer in use is bound again.
    void InvalidateBinds();
    // Frees every shadow copy and releases every native buffer.
    void Clear();

    size_t GetCount() const { return m_Buffers.size(); }
    const ConstantBuffer& GetBuffer(size_t index) const { return m_Buffers[index]; }
    int FindBuffer(std::uint32_t key) const;

private:
    // The shadow copy's size, from the key.
    static int SizeOf(std::uint32_t key) { return static_cast<int>(key >> 16); }
    bool WriteBytes(ConstantBuffer& buffer, int bufferSize, int offset, const void* data, int size);

    dynamic_array<std::uint32_t> m_Keys{kMemGfxDevice};
    dynamic_array<ConstantBuffer> m_Buffers{kMemGfxDevice};
    d3d::ID3D11Buffer* m_Bound[kD3D11ShaderTypeCount][kD3D11ConstantBufferSlots] = {};
};

// Writes one constant buffer's values from the packed parameter stream (matrices: a count,
// then 64 bytes, advancing past count and floats; vectors: 16 bytes, truncated to integers for
// integer parameters, column count x 4 bytes written) and returns the advanced cursor.
// `streamEnd` bounds the reads: a parameter that does not fit ends the walk there.
const std::uint8_t*
ApplyProgramConstantBuffers(ConstantBuffersD3D11& buffers,
                            const std::vector<GpuProgramParameters::ValueParameter>& params,
                            const std::uint8_t* cursor, const std::uint8_t* streamEnd, int bufferIndex);
// The same walk for any destination: `write` receives (offset, bytes, size) per parameter.
using ProgramConstantWriter = std::function<void(int offset, const void* data, int size)>;
const std::uint8_t*
WriteProgramConstantValues(const std::vector<GpuProgramParameters::ValueParameter>& params,
                           const std::uint8_t* cursor, const std::uint8_t* streamEnd,
                           const ProgramConstantWriter& write);
// Walks a shader property list over the stages' programs (null parameters: no program):
// texture entries bind through the device's SetTextures; vector entries (four values with
// four components, else the first and three zeros; truncated for integer parameters) and
// matrix entries (64 bytes) go to `write` with the stage, the parameter's constant buffer,
// its offset and the bytes (column count x 4 for vectors). Values outside the list's value
// bytes are skipped.
using PropertyConstantWriter = std::function<void(
    int stage, const GpuProgramParameters::ConstantBuffer& buffer, int offset, const void* data, int size)>;
void ApplyD3DShaderPropertyList(const ShaderPropertyList& list,
                                const GpuProgramParameters* const params[kShaderTypeCount], GfxDevice& device,
                                const PropertyConstantWriter& write);
// A vector value for one stage's program: binds the program's constant buffer and writes
// column count x 4 bytes (integers for base type 1).
void SetStageVectorParam(ConstantBuffersD3D11& buffers, int shaderType, int baseType, int offset,
                         const float value[4], int columns, const GpuProgramParameters& params,
                         int constantBufferIndex);
