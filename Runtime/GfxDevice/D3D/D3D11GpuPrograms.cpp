/*
 * Turns program text into a native Direct3D 11 shader at construction and replays a packed
 * parameter stream at draw time. Each stage class hands its stage number to the base constructor
 * and then runs the shared creation code, which picks the native call from that number. A failed
 * creation still leaves an object, with flags set and no native shader. Applying a program moves a
 * read cursor through the stream and returns it, so the order of constant buffers, textures and
 * buffer parameters here must match the order in which the stream was packed.
 */
#include "Runtime/GfxDevice/D3D/D3D11GpuPrograms.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11ConstantBuffers.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstdio>

using namespace d3d;

GpuProgramD3D11::~GpuProgramD3D11()
{
    SafeRelease(&m_Shader);
}

void GpuProgramD3D11::Create(const std::string& text)
{
    dynamic_array<std::uint8_t> bytecode(kMemTempAlloc);
    // The parser fills `bytecode` and returns the level in one call, so the data pointer and size
    // may be read only after it.
    m_BytecodeLevel = static_cast<std::uint8_t>(ParseD3DShaderBytecode(text, bytecode));
    ID3D11Device* device = GetD3D11Device();
    // Starting from a failure code sends a missing device down the same error path as a rejected
    // shader.
    HRESULT result = E_FAIL;
    const void* bytes = bytecode.data();
    const size_t size = bytecode.size();
    if (device != nullptr)
    {
        switch (m_Type)
        {
        case kShaderVertex:
        {
            // The leading `::` is needed because the member getter of the same name hides the free
            // function here.
            m_InputSignature = ::GetInputSignature(bytecode.data(), size);
            // The create call needs a pointer of the exact shader type, so each case uses a typed
            // local and then stores it as the common base pointer.
            ID3D11VertexShader* shader = nullptr;
            result = device->CreateVertexShader(bytes, size, nullptr, &shader);
            m_Shader = shader;
            break;
        }
        case kShaderFragment:
        {
            ID3D11PixelShader* shader = nullptr;
            result = device->CreatePixelShader(bytes, size, nullptr, &shader);
            m_Shader = shader;
            break;
        }
        case kShaderGeometry:
        {
            ID3D11GeometryShader* shader = nullptr;
            result = device->CreateGeometryShader(bytes, size, nullptr, &shader);
            m_Shader = shader;
            break;
        }
        case kShaderHull:
        {
            ID3D11HullShader* shader = nullptr;
            result = device->CreateHullShader(bytes, size, nullptr, &shader);
            m_Shader = shader;
            break;
        }
        // Every stage value not listed above ends here; among the classes in this file that is
        // only the domain stage.
        default:
        {
            ID3D11DomainShader* shader = nullptr;
            result = device->CreateDomainShader(bytes, size, nullptr, &shader);
            m_Shader = shader;
            break;
        }
        }
    }
    if (FAILED(result) || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        m_Failed = 1;
        m_Status = 1;
        if (m_Type == kShaderVertex || m_Type == kShaderFragment)
            printf_console("D3D shader create error for shader [0x%08x] %s\n", static_cast<unsigned>(result),
                           text.c_str());
        else
            printf_console("D3D shader create error for shader %s\n", text.c_str());
        return;
    }
    // Indexed by stage number, with an unused entry for 0. The number printed is the length of the
    // program text, not of the bytecode: a vertex program of 1200 letters is named "VS-1200".
    static const char* const kNames[] = {"", "VS-%d", "PS-%d", "GS-%d", "HS-%d", "DS-%d"};
    char name[32];
    std::snprintf(name, sizeof(name), kNames[m_Type], static_cast<int>(text.size()));
    SetD3D11DebugName(m_Shader, name);
}

// Returns the position just past this program's data, where the caller can go on reading. With
// another kind of device or a null stream, nothing is bound and the pointer comes back unchanged.
const uint8_t* GpuProgramD3D11::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values)
{
    GfxDeviceD3D11* device = dynamic_cast<GfxDeviceD3D11*>(&GetRealGfxDevice());
    if (device == nullptr || values == nullptr)
        return values;
    ConstantBuffersD3D11& buffers = device->GetConstantBuffers();
    const int stage = m_Type;
    // Must come before the loop, which adds this program's own binds for the stage.
    buffers.ResetBinds(stage);
    // The packed stream of this program ends after its declared values.
    const uint8_t* end = values + params.GetValuesSize();
    for (const GpuProgramParameters::ConstantBuffer& cb : params.GetConstantBuffers())
    {
        // The index found here tells the value writer which constant buffer to fill, so binding
        // comes before writing. Each pass also moves `values` to the start of the next buffer's
        // data.
        const int index = buffers.FindAndBindCB(cb.nameId, stage, cb.bindIndex, cb.size);
        values = ApplyProgramConstantBuffers(buffers, cb.valueParams, values, end, index);
    }
    values = ApplyGpuProgramTextures(values, *device, static_cast<ShaderType>(stage), params);
    // Buffer parameters: one 32-bit identifier each (compute buffers are not bound by this
    // device yet).
    values += 4 * params.GetBufferParams().size();
    return values;
}

// Create switches on m_Type, so it runs in the constructor body, after the base constructor has
// stored the stage. The other four stage classes rely on the same order.
VertexProgramD3D11::VertexProgramD3D11(const std::string& text) : GpuProgramD3D11(kShaderVertex)
{
    Create(text);
}
PixelProgramD3D11::PixelProgramD3D11(const std::string& text) : GpuProgramD3D11(kShaderFragment)
{
    Create(text);
}
GeometryProgramD3D11::GeometryProgramD3D11(const std::string& text) : GpuProgramD3D11(kShaderGeometry)
{
    Create(text);
}
HullProgramD3D11::HullProgramD3D11(const std::string& text) : GpuProgramD3D11(kShaderHull)
{
    Create(text);
}
DomainProgramD3D11::DomainProgramD3D11(const std::string& text) : GpuProgramD3D11(kShaderDomain)
{
    Create(text);
}

// The caller owns the returned object. Null means only an unknown stage; a program whose shader
// could not be created is still returned, with its failure flag set.
GpuProgramD3D11* CreateGpuProgramD3D11(int stage, const std::string& text)
{
    switch (stage)
    {
    case kShaderVertex:
        return new VertexProgramD3D11(text);
    case kShaderFragment:
        return new PixelProgramD3D11(text);
    case kShaderGeometry:
        return new GeometryProgramD3D11(text);
    case kShaderHull:
        return new HullProgramD3D11(text);
    case kShaderDomain:
        return new DomainProgramD3D11(text);
    default:
        return nullptr;
    }
}
