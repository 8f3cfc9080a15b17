/*
 * Turns a program text into Direct3D 12 bytecode and resource counts, and later feeds the
 * program's parameter values to the device. Construction parses once: Parse fills the counts and
 * m_Bytecode, the constructor then publishes a pointer into that vector, and CheckBindingLimits
 * reports counts beyond the device's binding tier. ApplyGpuProgram walks one packed value stream
 * with a moving cursor, constants first, then textures, then compute-buffer ids, so whoever fills
 * the stream must keep that order.
 */
#include "Runtime/GfxDevice/D3D/D3D12GpuPrograms.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D12.h"

#include <cstdio>
#include <cstring>

namespace
{
// Ties a profile's spelling, without the stage letter, to its class. In the table "s_4_0" has to
// follow the two level names it is a prefix of; placed first it would match "s_4_0_level_9_1" and
// leave Parse in the middle of the name.
struct ProgramProfile
{
    const char* name;
    int profileClass;
};
// Compared in this order, each as a prefix of its own length.
const ProgramProfile kProgramProfiles[] = {{"s_4_0_level_9_1", GpuProgramD3D12::kProfileLevel91},
                                           {"s_4_0_level_9_3", GpuProgramD3D12::kProfileLevel93},
                                           {"s_dx11", GpuProgramD3D12::kProfile40},
                                           {"s_4_0", GpuProgramD3D12::kProfile40},
                                           {"s_5_0", GpuProgramD3D12::kProfile50}};

// The length is checked by subtraction after position <= size, so a position past the end answers
// false instead of wrapping or throwing.
bool TextHas(const std::string& text, std::size_t position, const char* what)
{
    const std::size_t length = std::strlen(what);
    return position <= text.size() && text.size() - position >= length &&
           text.compare(position, length, what) == 0;
}

// The first letter is the high half: 'b', 'c' gives (1 << 4) + 2 = 18.
std::uint8_t LetterPair(char high, char low)
{
    return static_cast<std::uint8_t>(((high - 'a') << 4) + (low - 'a'));
}
} // namespace

GpuProgramD3D12::GpuProgramD3D12(int stage, const std::string& text)
{
    m_Type = stage;
    bytecode.pShaderBytecode = nullptr;
    bytecode.BytecodeLength = 0;
    m_Parsed = Parse(text);
    // Taken only now that m_Bytecode has its final size: growing the vector later would leave this
    // pointer dangling. An empty vector keeps the null record set above.
    if (!m_Bytecode.empty())
    {
        bytecode.pShaderBytecode = m_Bytecode.data();
        bytecode.BytecodeLength = m_Bytecode.size();
    }
    if (m_Parsed)
        CheckBindingLimits();
}

bool GpuProgramD3D12::Parse(const std::string& text)
{
    // In "vs_4_0 root12:" the name is matched from 1, past the stage letter, which puts position
    // at 1 + 5 + 1 = 7, on the 'r'. The count letters then fill 14 to 21, the separator is 22 and
    // the bytecode starts at 23.
    std::size_t position = 0;
    bool known = false;
    for (const ProgramProfile& profile : kProgramProfiles)
        if (TextHas(text, 1, profile.name))
        {
            m_ProfileClass = profile.profileClass;
            position = 1 + std::strlen(profile.name) + 1; // and the separator
            known = true;
            break;
        }
    if (!known || !TextHas(text, position, "root12:"))
        return false;
    position += 7;
    // The four counts: eight letters; a text that ends early leaves the rest zero.
    std::uint8_t counts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && position + 1 < text.size(); ++i, position += 2)
        counts[i] = LetterPair(text[position], text[position + 1]);
    // At least one character, the separator, has to remain after the letters. Failing here leaves
    // the count members untouched, though m_ProfileClass is already set.
    if (position + 1 > text.size())
        return false;
    shaderResourceCount = counts[0];
    constantBufferCount = counts[1];
    samplerCount = counts[2];
    randomWriteCount = counts[3];
    position += 1; // the separator
    if (position < text.size())
        m_Bytecode.reserve((text.size() - position) / 2);
    // Anything below 'a' (as a signed character, so every byte above 0x7F too) is skipped
    // on its own: line breaks and spaces may stand between the pairs.
    while (position < text.size())
    {
        const signed char first = static_cast<signed char>(text[position]);
        if (first < 'a')
        {
            ++position;
            continue;
        }
        if (position + 1 >= text.size())
            break; // a lone last letter carries no whole byte
        m_Bytecode.push_back(LetterPair(text[position], text[position + 1]));
        position += 2;
    }
    return true;
}

void GpuProgramD3D12::CheckBindingLimits() const
{
    char message[128];
    message[0] = 0;
    const std::uint32_t tier = GetD3D12ResourceBindingTier();
    // The first limit exceeded is the one reported, and the program is kept either way.
    if (tier == 1)
    {
        if (constantBufferCount > 14)
            std::snprintf(message, sizeof(message),
                          "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: %d.",
                          constantBufferCount);
        else if (shaderResourceCount > 128)
            std::snprintf(message, sizeof(message),
                          "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: %d.",
                          shaderResourceCount);
        else if (samplerCount > 16)
            std::snprintf(
                message, sizeof(message),
                "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: %d.",
                samplerCount);
    }
    else if (tier == 2 && constantBufferCount > 14)
    {
        std::snprintf(message, sizeof(message),
                      "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: %d.",
                      constantBufferCount);
    }
    if (message[0] != 0)
        ErrorString(message);
}

const uint8_t* GpuProgramD3D12::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    // The cast yields null when the current device is not the Direct3D 12 one; the cursor is then
    // handed back unmoved.
    GfxDeviceD3D12* device = dynamic_cast<GfxDeviceD3D12*>(&GetRealGfxDevice());
    if (device == nullptr || values == nullptr)
        return values;
    const uint8_t* end = values + params.GetValuesSize();
    const std::vector<GpuProgramParameters::ConstantBuffer>& declared = params.GetConstantBuffers();
    constantBuffers.resize(declared.size());
    for (std::size_t i = 0; i < declared.size(); ++i)
    {
        const GpuProgramParameters::ConstantBuffer& cb = declared[i];
        constantBuffers[i].nameID = cb.nameId;
        constantBuffers[i].size = static_cast<std::uint32_t>(cb.size < 0 ? 0 : cb.size);
        constantBuffers[i].bindSlot = cb.bindIndex;
        D3D12ConstantBufferShadow* shadow = device->SetConstantBufferInfo(cb.nameId, cb.size);
        values = WriteProgramConstantValues(cb.valueParams, values, end,
                                            [device, shadow](int offset, const void* data, int size) {
                                                device->WriteConstantBufferShadow(shadow, offset, data, size);
                                            });
    }
    values = ApplyGpuProgramTextures(values, *device, static_cast<ShaderType>(m_Type), params);
    // Buffer parameters: one 32-bit compute-buffer id each, bound at the parameter's index.
    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
    {
        // With fewer than four bytes left the remaining buffers are not bound, and the cursor goes
        // to the end.
        if (end - values < 4)
            return end;
        std::int32_t id;
        std::memcpy(&id, values, 4);
        values += 4;
        device->SetComputeBufferForStage(static_cast<ShaderType>(m_Type), buffer.bindIndex, id);
    }
    return values;
}

GpuProgramD3D12* CreateGpuProgramD3D12(int stage, const std::string& text)
{
    return new GpuProgramD3D12(stage, text);
}
