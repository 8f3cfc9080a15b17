/*
 * Keeps a CPU copy of each shader constant buffer next to its D3D11 buffer, and defers both upload
 * and binding to one pass before drawing. Buffers are registered with SetCBInfo, assigned to
 * stages and slots with FindAndBindCB, filled through the constant setters, and sent by
 * UpdateBuffers, which skips unchanged data and bindings already in place. The free functions at
 * the end decode parameter streams and property lists into such writes, converting values for
 * integer parameters on the way.
 */
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdio>
#include <cstring>

using namespace d3d;

ConstantBuffersD3D11::~ConstantBuffersD3D11()
{
    Clear();
}

// Linear search whose result indexes both m_Keys and m_Buffers. The two vectors grow and are
// cleared together, so an index stays valid until Clear.
int ConstantBuffersD3D11::FindBuffer(std::uint32_t key) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return static_cast<int>(i);
    return -1;
}

// Name and size together form the key, so the same name with two sizes gives two separate buffers.
// Registering a known pair again changes nothing and keeps its data. If D3D creation fails the
// record is still added: constants can be written to the CPU copy, but UpdateBuffers passes over
// it.
void ConstantBuffersD3D11::SetCBInfo(int nameId, int size)
{
    const std::uint32_t key = MakeKey(nameId, size);
    if (FindBuffer(key) >= 0)
        return;
    ConstantBuffer record;
    for (int& slot : record.bindIndex)
        slot = -1;
    record.stageMask = 0;
    // Starting dirty makes the first UpdateBuffers send the zeroed copy, as a new D3D buffer has
    // undefined contents.
    record.dirty = true;
    // The size is read back from the key because the write checks and the upload use SizeOf as
    // well. Allocation, bounds and copy length therefore agree.
    const int bytes = SizeOf(key);
    record.data = static_cast<std::uint8_t*>(
        malloc_internal(bytes > 0 ? bytes : 1, 16, kMemGfxDevice, 0, __FILE__, __LINE__));
    std::memset(record.data, 0, bytes > 0 ? bytes : 1);
    record.buffer = nullptr;
    D3D11_BUFFER_DESC desc;
    desc.ByteWidth = static_cast<UINT>(bytes);
    desc.Usage = D3D11_USAGE_DYNAMIC;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
    if (ID3D11Device* device = GetD3D11Device())
        if (FAILED(device->CreateBuffer(&desc, nullptr, &record.buffer)))
            record.buffer = nullptr;
    if (record.buffer != nullptr)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "ConstantBuffer-%d-%d", nameId, size);
        SetD3D11DebugName(record.buffer, name);
    }
    m_Buffers.push_back(record);
    m_Keys.push_back(key);
}

// Only notes the slot for a stage; the D3D call follows in UpdateBuffers. The index is returned
// even when the stage or slot is rejected, so constants can be written without a binding. An
// unregistered buffer gives -1, which SetCBConstant ignores.
int ConstantBuffersD3D11::FindAndBindCB(int nameId, int shaderType, int bindIndex, int size)
{
    const int index = FindBuffer(MakeKey(nameId, size));
    if (index >= 0 && bindIndex >= 0 && shaderType > 0 && shaderType < kD3D11ShaderTypeCount)
    {
        m_Buffers[index].bindIndex[shaderType] = bindIndex;
        m_Buffers[index].stageMask |= 1u << shaderType;
    }
    return index;
}

// Forgets the slots wanted by one stage, so that buffers of its previous program are no longer
// bound. What is really on the context, in m_Bound, stays recorded; the same buffer returning to
// the same slot costs no D3D call.
void ConstantBuffersD3D11::ResetBinds(int shaderType)
{
    if (shaderType <= 0 || shaderType >= kD3D11ShaderTypeCount)
        return;
    for (ConstantBuffer& buffer : m_Buffers)
    {
        buffer.bindIndex[shaderType] = -1;
        buffer.stageMask &= ~(1u << shaderType);
    }
}

// Returns true only if bytes changed, and only then marks the buffer for upload. The range test
// subtracts instead of adding so it cannot overflow: in a 64-byte buffer, 16 bytes at offset 56
// exceed the 8 remaining and are refused.
bool ConstantBuffersD3D11::WriteBytes(ConstantBuffer& buffer, int bufferSize, int offset, const void* data,
                                      int size)
{
    // A parameter that does not lie inside the buffer writes nothing.
    if (offset < 0 || size <= 0 || offset > bufferSize || size > bufferSize - offset)
        return false;
    std::uint8_t* target = buffer.data + offset;
    if (std::memcmp(target, data, static_cast<size_t>(size)) == 0)
        return false;
    std::memcpy(target, data, static_cast<size_t>(size));
    buffer.dirty = true;
    return true;
}

void ConstantBuffersD3D11::SetCBConstant(int index, int offset, const void* data, int size)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Buffers.size())
        return;
    // Four bytes compare as one word, anything else byte-wise: the same outcome.
    WriteBytes(m_Buffers[index], SizeOf(m_Keys[index]), offset, data, size);
}

void ConstantBuffersD3D11::SetBuiltinCBConstant(std::uint32_t key, int offset, const void* data, int size)
{
    const int index = FindBuffer(key);
    if (index >= 0)
        WriteBytes(m_Buffers[index], SizeOf(key), offset, data, size);
}

// Must run after the constants and bindings are set and before the draw that uses them.
void ConstantBuffersD3D11::UpdateBuffers()
{
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr)
        return;
    for (size_t i = 0; i < m_Buffers.size(); ++i)
    {
        ConstantBuffer& record = m_Buffers[i];
        // A buffer no stage uses keeps its dirty flag, so its data is sent once a stage asks for
        // it.
        if (record.stageMask == 0 || record.buffer == nullptr)
            continue;
        const int size = SizeOf(m_Keys[i]);
        if (record.dirty)
        {
            D3D11_MAPPED_SUBRESOURCE mapped;
            // Discard drops the old contents, so the whole copy is written even if one constant
            // changed. The buffer object stays the same, which leaves existing bindings valid.
            const HRESULT result = context->Map(record.buffer, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
            if (FAILED(result))
                printf_console("d3d11: failed to lock constant buffer %p of size %i [0x%X].\n",
                               static_cast<void*>(record.buffer), size, static_cast<unsigned>(result));
            else
            {
                std::memcpy(mapped.pData, record.data, static_cast<size_t>(size));
                context->Unmap(record.buffer, 0);
            }
        }
        for (int type = 1; type < kD3D11ShaderTypeCount; ++type)
        {
            const int slot = record.bindIndex[type];
            // The slot range also protects the indexing of m_Bound, which is why it is tested
            // before the comparison.
            if (slot < 0 || slot >= kD3D11ConstantBufferSlots || m_Bound[type][slot] == record.buffer)
                continue;
            ID3D11Buffer* const buffers[1] = {record.buffer};
            switch (type)
            {
            case 1:
                context->VSSetConstantBuffers(static_cast<UINT>(slot), 1, buffers);
                break;
            case 2:
                context->PSSetConstantBuffers(static_cast<UINT>(slot), 1, buffers);
                break;
            case 3:
                context->GSSetConstantBuffers(static_cast<UINT>(slot), 1, buffers);
                break;
            case 4:
                context->HSSetConstantBuffers(static_cast<UINT>(slot), 1, buffers);
                break;
            default:
                context->DSSetConstantBuffers(static_cast<UINT>(slot), 1, buffers);
                break;
            }
            m_Bound[type][slot] = record.buffer;
        }
        record.dirty = false;
    }
}

// Needed whenever the context's constant buffers were changed elsewhere; the next UpdateBuffers
// then binds everything again.
void ConstantBuffersD3D11::InvalidateBinds()
{
    std::memset(m_Bound, 0, sizeof(m_Bound));
}

void ConstantBuffersD3D11::Clear()
{
    // Without this, a new buffer allocated at a released one's address would look already bound
    // and be skipped.
    InvalidateBinds();
    for (ConstantBuffer& record : m_Buffers)
    {
        free_alloc_internal(record.data, kMemGfxDevice);
        SafeRelease(&record.buffer);
    }
    m_Buffers.clear();
    m_Keys.clear();
}

namespace
{
// Integer parameters (base type 1) receive the values truncated toward zero.
void ConvertToIntegers(int baseType, float values[4])
{
    if (baseType != 1)
        return;
    for (int i = 0; i < 4; ++i)
    {
        const float v = values[i];
        const std::int32_t truncated = v != v                ? 0
                                       : v >= 2147483647.0f  ? 2147483647
                                       : v <= -2147483648.0f ? INT32_MIN
                                                             : static_cast<std::int32_t>(v);
        std::memcpy(&values[i], &truncated, 4);
    }
}
} // namespace

const std::uint8_t*
WriteProgramConstantValues(const std::vector<GpuProgramParameters::ValueParameter>& params,
                           const std::uint8_t* cursor, const std::uint8_t* streamEnd,
                           const ProgramConstantWriter& write)
{
    for (const GpuProgramParameters::ValueParameter& param : params)
    {
        if (param.isMatrix)
        {
            if (streamEnd - cursor < 4)
                return streamEnd;
            std::uint32_t count;
            std::memcpy(&count, cursor, 4);
            const std::uint64_t available = static_cast<std::uint64_t>(streamEnd - cursor - 4);
            // The 64-bit product matters: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
            // and pass the test.
            if (available < 64 || std::uint64_t(count) * 4 > available)
                return streamEnd;
            write(param.index, cursor + 4, 64);
            // A matrix takes its count word plus count floats, so a count of 16 advances 68 bytes.
            cursor += 4 + count * 4;
        }
        else
        {
            if (streamEnd - cursor < 16)
                return streamEnd;
            float values[4];
            std::memcpy(values, cursor, 16);
            ConvertToIntegers(param.type, values);
            // The stream always holds four floats, but only the declared columns are written.
            // Three columns write 12 bytes and leave the next constant, which may share the
            // register, untouched.
            const int columns = param.columns > 4 ? 4 : param.columns;
            write(param.index, values, columns * 4);
            cursor += 16;
        }
    }
    return cursor;
}

const std::uint8_t*
ApplyProgramConstantBuffers(ConstantBuffersD3D11& buffers,
                            const std::vector<GpuProgramParameters::ValueParameter>& params,
                            const std::uint8_t* cursor, const std::uint8_t* streamEnd, int bufferIndex)
{
    return WriteProgramConstantValues(params, cursor, streamEnd,
                                      [&buffers, bufferIndex](int offset, const void* data, int size)
                                      { buffers.SetCBConstant(bufferIndex, offset, data, size); });
}

// Besides writing the value, this assigns the buffer to the stage at its declared slot. A buffer
// never registered through SetCBInfo gives index -1 and the write is dropped.
void SetStageVectorParam(ConstantBuffersD3D11& buffers, int shaderType, int baseType, int offset,
                         const float value[4], int columns, const GpuProgramParameters& params,
                         int constantBufferIndex)
{
    const std::vector<GpuProgramParameters::ConstantBuffer>& declared = params.GetConstantBuffers();
    if (constantBufferIndex < 0 || static_cast<size_t>(constantBufferIndex) >= declared.size())
        return;
    const GpuProgramParameters::ConstantBuffer& cb = declared[static_cast<size_t>(constantBufferIndex)];
    const int index = buffers.FindAndBindCB(cb.nameId, shaderType, cb.bindIndex, cb.size);
    float values[4] = {value[0], value[1], value[2], value[3]};
    ConvertToIntegers(baseType, values);
    buffers.SetCBConstant(index, offset, values, (columns > 4 ? 4 : columns) * 4);
}

// Offers each entry to every stage that has parameters, since several stages may declare the same
// name. Textures go straight to the device, while vectors and matrices go through write.
void ApplyD3DShaderPropertyList(const ShaderPropertyList& list,
                                const GpuProgramParameters* const params[kShaderTypeCount], GfxDevice& device,
                                const PropertyConstantWriter& write)
{
    if (list.entries == nullptr)
        return;
    auto valueAt = [&list](const ShaderPropertyListEntry& entry, size_t size) -> const uint8_t*
    {
        // Null means the value does not lie fully inside the block. With valueSize 64 and offset
        // 60 only 4 bytes remain, so a 16-byte vector is refused while a single float is accepted.
        if (list.values == nullptr || entry.valueOffset > list.valueSize ||
            size > list.valueSize - entry.valueOffset)
            return nullptr;
        return list.values + entry.valueOffset;
    };
    for (int i = 0; i < list.count; ++i)
    {
        const ShaderPropertyListEntry& entry = list.entries[i];
        for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        {
            if (params[stage] == nullptr)
                continue;
            const GpuProgramParameters& programParams = *params[stage];
            if (entry.textureDimension != 0)
            {
                const GpuProgramParameters::TextureParameter* parameter =
                    programParams.FindTextureParam(entry.nameId, TextureDimension(entry.textureDimension));
                const uint8_t* value = valueAt(entry, sizeof(TextureID));
                if (parameter == nullptr || value == nullptr)
                    continue;
                GfxTextureParam binding;
                binding.nameIndex = parameter->bindIndex;
                binding.samplerUnit = parameter->samplerIndex;
                // Values are copied out because their offsets in the byte block need not be
                // aligned for the type.
                std::memcpy(&binding.textureID, value, sizeof(TextureID));
                device.SetTextures(ShaderType(stage), 1, &binding);
                continue;
            }
            int constantBuffer = -1;
            const GpuProgramParameters::ValueParameter* parameter =
                programParams.FindParam(entry.nameId, &constantBuffer);
            if (parameter == nullptr || constantBuffer < 0 ||
                constantBuffer >= static_cast<int>(programParams.GetConstantBuffers().size()))
                continue;
            const GpuProgramParameters::ConstantBuffer& buffer =
                programParams.GetConstantBuffers()[constantBuffer];
            if (entry.kind == kShaderPropertyVector)
            {
                const uint8_t* value = valueAt(entry, entry.columnCount == 4 ? 16 : 4);
                if (value == nullptr)
                    continue;
                float vector[4] = {0, 0, 0, 0};
                // Anything but four columns is read as one float, with the rest zero. The amount
                // written follows the shader's declaration instead: a single 0.5 sent to a
                // four-column parameter writes 0.5, 0, 0, 0.
                std::memcpy(vector, value, entry.columnCount == 4 ? 16 : 4);
                ConvertToIntegers(parameter->type, vector);
                write(stage, buffer, parameter->index, vector,
                      (parameter->columns > 4 ? 4 : parameter->columns) * 4);
            }
            else if (entry.kind == kShaderPropertyMatrix)
            {
                const uint8_t* value = valueAt(entry, 64);
                if (value != nullptr)
                    write(stage, buffer, parameter->index, value, 64);
            }
        }
    }
}
