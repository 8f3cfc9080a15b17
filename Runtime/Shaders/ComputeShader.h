#pragma once
// ComputeShader (class 72): an asset of precompiled compute programs, one variant per target
// renderer (and OpenGL level), and the run-time side that turns the running device's variant
// into device programs and constant buffers, keeps per-kernel binding tables that scripts
// fill by name, and dispatches kernels. Values set by name go into a CPU copy of every
// constant buffer and reach the device at dispatch, only for buffers that changed.

#include "Runtime/GfxDevice/ComputeKernelLists.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Objects/BaseClasses/NamedObject.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A property name serialized as a record holding its text, aligned to 4 after it. Reading
// interns the text; writing writes FastPropertyName::GetName ("<noninit>" for an unset name).
struct ComputeShaderNameField
{
    ShaderLab::FastPropertyName& name;
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        std::string text;
        if (!transfer.IsReading())
            text = name.GetName();
        transfer.Transfer(text, "name");
        transfer.Align();
        if (transfer.IsReading())
            name.Init(text.c_str());
    }
};

// Transfers a property name field through its text record.
template <class TransferFunction>
void TransferComputeShaderName(TransferFunction& transfer, ShaderLab::FastPropertyName& name,
                               const char* field)
{
    ComputeShaderNameField record{name};
    transfer.Transfer(record, field);
}

struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;
    static const char* GetTypeString() { return "ComputeBufferCounter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(bindpoint, "bindpoint");
        transfer.Transfer(offset, "offset");
    }
};

struct ComputeShaderResource
{
    ShaderLab::FastPropertyName name;
    // A second name, kept and serialized but never looked up.
    ShaderLab::FastPropertyName generatedName;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
    static const char* GetTypeString() { return "ComputeShaderResource"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferComputeShaderName(transfer, name, "name");
        TransferComputeShaderName(transfer, generatedName, "generatedName");
        transfer.Transfer(bindPoint, "bindPoint");
        transfer.Transfer(counter, "counter");
    }
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;
    static const char* GetTypeString() { return "ComputeShaderBuiltinSampler"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sampler, "sampler");
        transfer.Transfer(bindPoint, "bindPoint");
    }
};

// A value inside a constant buffer: type 0 float, 1 integer (others go to the device as
// they are); it holds arraySize x rowCount x colCount elements at the byte offset.
struct ComputeShaderParam
{
    ShaderLab::FastPropertyName name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
    static const char* GetTypeString() { return "ComputeShaderParam"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferComputeShaderName(transfer, name, "name");
        transfer.Transfer(type, "type");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(arraySize, "arraySize");
        transfer.Transfer(rowCount, "rowCount");
        transfer.Transfer(colCount, "colCount");
    }
};

struct ComputeShaderCB
{
    ShaderLab::FastPropertyName name;
    int32_t byteSize = 0;
    std::vector<ComputeShaderParam> params;
    static const char* GetTypeString() { return "ComputeShaderCB"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferComputeShaderName(transfer, name, "name");
        transfer.Transfer(byteSize, "byteSize");
        transfer.Transfer(params, "params");
    }
};

struct ComputeShaderKernel
{
    ShaderLab::FastPropertyName name;
    std::vector<ComputeShaderResource> cbs;
    std::vector<ComputeShaderResource> textures;
    std::vector<ComputeShaderBuiltinSampler> builtinSamplers;
    std::vector<ComputeShaderResource> inBuffers;
    std::vector<ComputeShaderResource> outBuffers;
    // The program in the target renderer's compiled form, handed to the device unchanged.
    std::vector<uint8_t> code;
    static const char* GetTypeString() { return "ComputeShaderKernel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferComputeShaderName(transfer, name, "name");
        transfer.Transfer(cbs, "cbs");
        transfer.Transfer(textures, "textures");
        transfer.Transfer(builtinSamplers, "builtinSamplers");
        transfer.Transfer(inBuffers, "inBuffers");
        transfer.Transfer(outBuffers, "outBuffers");
        transfer.Transfer(code, "code", kHideInEditorMask);
        transfer.Align();
    }
};

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    // The OpenGL level for renderers 8, 11 and 17 (1-4 embedded, 6-13 desktop core), else 0.
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    // Shared by all kernels; the index here is the constant-buffer index of the tables.
    std::vector<ComputeShaderCB> constantBuffers;
    // False: an OpenGL-family device rebuilds the kernels' resource lists from the program.
    bool resourcesResolved = false;
    static const char* GetTypeString() { return "ComputeShaderVariant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(targetRenderer, "targetRenderer");
        transfer.Transfer(targetLevel, "targetLevel");
        transfer.Transfer(kernels, "kernels");
        transfer.Transfer(constantBuffers, "constantBuffers");
        transfer.Transfer(resourcesResolved, "resourcesResolved");
        transfer.Align();
        // A stored byte other than 0 or 1 reads as true, through its bytes: a bool holding it
        // must not be loaded.
        if (transfer.IsReading())
        {
            uint8_t stored = 0;
            std::memcpy(&stored, &resourcesResolved, 1);
            resourcesResolved = stored != 0;
        }
    }
};

// The binding tables of one kernel of the running variant. Entry j of a resource table
// belongs to entry j of the kernel's list of that kind; the counts are those lists' lengths.
struct ComputeShaderKernelState
{
    enum
    {
        kTableSize = 16,
        // Set in an output's bind point while a texture, not a buffer, is bound there.
        kOutputIsTextureBit = 0x80000000u
    };
    ComputeProgramHandle program;
    // Indexed by constant-buffer index: the kernel's bind point, -1 when it does not use it.
    int32_t cbBindPoints[kTableSize];
    uint32_t textureCount = 0;
    int32_t textureBindPoints[kTableSize];
    TextureID textureIDs[kTableSize];
    TextureDimension textureDimensions[kTableSize];
    // (sampler << 16) | bindPoint of each built-in sampler.
    uint32_t samplerCount = 0;
    uint32_t samplers[kTableSize];
    uint32_t inCount = 0;
    int32_t inBindPoints[kTableSize];
    ComputeBufferCounter inCounters[kTableSize];
    ComputeBufferID inBufferIDs[kTableSize];
    uint32_t outCount = 0;
    uint32_t outBindPoints[kTableSize];
    ComputeBufferCounter outCounters[kTableSize];
    ComputeBufferID outBufferIDs[kTableSize];
    TextureID outTextureIDs[kTableSize];
    TextureDimension outTextureDimensions[kTableSize];
    // Values the device keeps as per-program uniforms instead of constant-buffer members.
    std::vector<ComputeProgramParameter> uniforms;

    ComputeShaderKernelState();
};

class ComputeShader : public NamedObject
{
    ZELVA_DECLARE_OBJECT_CLASS(ComputeShader, "ComputeShader", NamedObject, 72, false, false)
public:
    enum
    {
        kMaxConstantBuffers = 16,
        kMaxKernelResources = 16,
        // The largest constant buffer a variant may declare, in bytes (what the devices take).
        kMaxConstantBufferSize = 65536,
        // Renderer value that asks FindVariant for the running device's variant.
        kRunningDeviceRenderer = kGfxRendererCount
    };

    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    // Frees the tables and the variants; no device call.
    ~ComputeShader() override;

    // Releases the device objects (the tables stay).
    void MainThreadCleanup() override;
    // Rebuilds the run-time state: programs destroyed, tables freed, programs created.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The variant for (renderer, level); kRunningDeviceRenderer picks the running device's
    // and, on the OpenGL family, the nearest lower level of the same family when there is
    // no exact match. Without a match an empty variant is appended and returned.
    ComputeShaderVariant& FindVariant(int renderer, int level);
    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }

    // Index of the first kernel of the running variant with that name, -1 when none.
    int FindKernel(ShaderLab::FastPropertyName name);
    // Copies byteCount bytes to the first constant-buffer value of that name; a value that
    // does not fit inside its buffer is dropped whole. A name that is no buffer member is set
    // on every kernel program's uniform of that name.
    void SetValueParam(ShaderLab::FastPropertyName name, size_t byteCount, const void* data);
    void SetTextureParam(unsigned kernelIndex, ShaderLab::FastPropertyName name, TextureID texture,
                         TextureDimension dimension);
    void SetBufferParam(unsigned kernelIndex, ShaderLab::FastPropertyName name, ComputeBufferID buffer);
    // Uploads the dirty constant buffers the kernel binds, binds its resources and runs it.
    void DispatchComputeShader(unsigned kernelIndex, unsigned threadGroupsX, unsigned threadGroupsY,
                               unsigned threadGroupsZ);

    void CreateGPUPrograms();
    void DestroyGPUPrograms();
    void FreeKernelStates();

    // The run-time tables.
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeShaderKernelState* GetKernelState(int kernelIndex) const;
    unsigned GetConstantBufferCount() const { return m_CBCount; }
    uint32_t GetConstantBufferDirtyMask() const { return m_CBDirtyMask; }
    int32_t GetConstantBufferTotalSize() const { return m_CBTotalSize; }
    const uint8_t* GetConstantBufferData() const { return m_CBData; }
    uint32_t GetConstantBufferOffset(unsigned index) const
    {
        return index < m_CBCount ? m_CBOffsets[index] : 0;
    }
    uint32_t GetConstantBufferSize(unsigned index) const { return index < m_CBCount ? m_CBSizes[index] : 0; }
    ConstantBufferHandle GetConstantBufferHandle(unsigned index) const
    {
        return index < kMaxConstantBuffers ? m_CBHandles[index] : ConstantBufferHandle();
    }

    ZELVA_DECLARE_OBJECT_SERIALIZE()
    // The named-object fields, then "variants". Nothing to remap: no object references.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Kernel k of the running variant when the tables hold it, else null.
    const ComputeShaderKernel* BuiltKernel(unsigned kernelIndex);

    std::vector<ComputeShaderVariant> m_Variants;

    // One per kernel of the running variant (a vector: the array form would carry a count
    // cookie that the heap checkers of the fuzz builds track apart from the engine heap).
    std::vector<ComputeShaderKernelState> m_KernelStates;
    int32_t m_KernelCount = 0;
    uint8_t* m_CBData = nullptr;
    int32_t m_CBTotalSize = 0;
    uint32_t m_CBDirtyMask = 0;
    // The constant buffers the tables and the device objects were made for.
    unsigned m_CBCount = 0;
    uint32_t m_CBOffsets[kMaxConstantBuffers] = {};
    uint32_t m_CBSizes[kMaxConstantBuffers] = {};
    ConstantBufferHandle m_CBHandles[kMaxConstantBuffers];
};
