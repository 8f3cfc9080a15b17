// The run-time side of ComputeShader: device programs and constant buffers of the running
// variant, per-kernel binding tables filled by name, and dispatch.
//
// The tables hold 16 constant buffers per variant and 16 entries per resource list of a
// kernel; the asset format has no limit of its own. A variant over either limit, or with a
// constant buffer over kMaxConstantBufferSize bytes, gets no kernels and an error, so no
// table is ever written past its end.

#include "Runtime/Shaders/ComputeShader.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
// Decides in CreateGPUPrograms whether the stored constant buffers are dropped before the programs
// are resolved.
bool IsComputeOpenGLFamily(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

// The entry of `previous` that an entry named `name` at `index` came from: the same index
// when the name still matches there, else the first of that name; null when none.
const ComputeShaderResource* FindComputeResourceOrigin(const std::vector<ComputeShaderResource>& previous,
                                                       size_t index, int32_t name)
{
    // Trying the same index first keeps entries of one name apart: with names {7, 7}, index 1
    // gives the second entry, where a search by name alone would give the first.
    if (index < previous.size() && previous[index].name.index == name)
        return &previous[index];
    // Reached when the lists no longer line up, for instance when an entry was put in front: names
    // {5, 9} turned into {3, 5, 9} find 5 at old index 0 and 9 at old index 1.
    for (const ComputeShaderResource& entry : previous)
        if (entry.name.index == name)
            return &entry;
    return nullptr;
}

// Builds one entry of a refreshed list. Name and bind point come from the device; the other fields
// are carried over from the old entry, or keep their defaults when the name is new.
ComputeShaderResource ComputeResourceFrom(const std::vector<ComputeShaderResource>& previous, size_t index,
                                          int32_t name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    if (const ComputeShaderResource* origin = FindComputeResourceOrigin(previous, index, name))
        resource = *origin;
    // Needed for an entry without an origin; for a copied one the name already matches.
    resource.name.index = name;
    resource.bindPoint = bindPoint;
    return resource;
}

// The device's form of a kernel's resource lists, and back.
ComputeKernelLists ComputeKernelListsOf(const ComputeShaderKernel& kernel)
{
    ComputeKernelLists lists;
    for (const ComputeShaderResource& cb : kernel.cbs)
        lists.constantBuffers.push_back({cb.name.index, cb.bindPoint});
    for (const ComputeShaderResource& texture : kernel.textures)
        lists.textures.push_back({texture.name.index, texture.bindPoint});
    for (const ComputeShaderBuiltinSampler& sampler : kernel.builtinSamplers)
        lists.samplers.push_back({sampler.sampler, sampler.bindPoint});
    // Inputs are the only list that hands its counter to the device form. The counter of an output
    // is not passed on, so it survives only through the origin lookup on the way back.
    for (const ComputeShaderResource& input : kernel.inBuffers)
        lists.storageBuffers.push_back(
            {input.name.index, input.bindPoint, input.counter.bindpoint, input.counter.offset});
    for (const ComputeShaderResource& output : kernel.outBuffers)
        lists.randomWrites.push_back({output.name.index, output.bindPoint});
    return lists;
}

// Writes the lists back after the device has resolved them. Order is kept, because the binding
// tables and the setters address entries by their index in these lists.
void StoreComputeKernelLists(const ComputeKernelLists& lists, ComputeShaderKernel& kernel)
{
    // The new lists are built apart from the old ones, since ComputeResourceFrom still searches
    // the kernel's lists while they grow. They replace the old ones only at the end.
    std::vector<ComputeShaderResource> cbs, textures, inBuffers, outBuffers;
    for (size_t i = 0; i < lists.constantBuffers.size(); ++i)
        cbs.push_back(ComputeResourceFrom(kernel.cbs, i, lists.constantBuffers[i].nameId,
                                          lists.constantBuffers[i].binding));
    for (size_t i = 0; i < lists.textures.size(); ++i)
        textures.push_back(
            ComputeResourceFrom(kernel.textures, i, lists.textures[i].nameId, lists.textures[i].unit));
    for (size_t i = 0; i < lists.storageBuffers.size(); ++i)
    {
        const ComputeKernelLists::StorageBufferBinding& binding = lists.storageBuffers[i];
        ComputeShaderResource input =
            ComputeResourceFrom(kernel.inBuffers, i, binding.nameId, binding.binding);
        // Overwrites the counter copied from the old entry, because the device form carries its
        // own values for inputs.
        input.counter.bindpoint = binding.counterBinding;
        input.counter.offset = binding.counterOffset;
        inBuffers.push_back(input);
    }
    for (size_t i = 0; i < lists.randomWrites.size(); ++i)
        outBuffers.push_back(ComputeResourceFrom(kernel.outBuffers, i, lists.randomWrites[i].nameId,
                                                 lists.randomWrites[i].binding));
    // Samplers can be cleared in place: kind and slot both come from the device form, so nothing
    // has to be looked up in the old entries.
    kernel.builtinSamplers.clear();
    for (const ComputeKernelLists::SamplerEntry& sampler : lists.samplers)
        kernel.builtinSamplers.push_back({sampler.kind, sampler.slot});
    kernel.cbs = std::move(cbs);
    kernel.textures = std::move(textures);
    kernel.inBuffers = std::move(inBuffers);
    kernel.outBuffers = std::move(outBuffers);
}

std::vector<ComputeConstantBufferInfo>
ComputeConstantBufferInfosOf(const std::vector<ComputeShaderCB>& buffers)
{
    std::vector<ComputeConstantBufferInfo> infos;
    for (const ComputeShaderCB& buffer : buffers)
    {
        ComputeConstantBufferInfo info;
        info.nameId = buffer.name.index;
        info.size = buffer.byteSize;
        // The members are filled by position, so the order must match ComputeProgramParameter. The
        // byte offset of a parameter travels as the member's location, and
        // ComputeConstantBuffersFrom reads it back from there.
        for (const ComputeShaderParam& param : buffer.params)
            info.members.push_back({param.name.index, param.offset, param.type, param.arraySize,
                                    param.rowCount, param.colCount});
        infos.push_back(std::move(info));
    }
    return infos;
}

// Inverse of ComputeConstantBufferInfosOf. Buffer order is kept, which matters because a buffer's
// index selects its dirty bit, its shadow offset and its slot in cbBindPoints.
std::vector<ComputeShaderCB> ComputeConstantBuffersFrom(const std::vector<ComputeConstantBufferInfo>& infos)
{
    std::vector<ComputeShaderCB> buffers;
    for (const ComputeConstantBufferInfo& info : infos)
    {
        ComputeShaderCB buffer;
        buffer.name.index = info.nameId;
        buffer.byteSize = info.size;
        for (const ComputeProgramParameter& member : info.members)
        {
            ComputeShaderParam param;
            param.name.index = member.nameId;
            param.type = member.type;
            param.offset = member.location;
            param.arraySize = member.arraySize;
            param.rowCount = member.rows;
            param.colCount = member.columns;
            buffer.params.push_back(param);
        }
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// Why the variant cannot be held by the tables, or null when it can.
std::string ComputeVariantLimitProblem(const ComputeShaderVariant& variant)
{
    // The limits are inclusive: 16 buffers pass and 17 are refused. The same holds for the size
    // and list checks below.
    if (variant.constantBuffers.size() > ComputeShader::kMaxConstantBuffers)
        return Format("%u constant buffers (at most %d)", unsigned(variant.constantBuffers.size()),
                      int(ComputeShader::kMaxConstantBuffers));
    for (const ComputeShaderCB& buffer : variant.constantBuffers)
        if (buffer.byteSize > ComputeShader::kMaxConstantBufferSize)
            return Format("a constant buffer of %d bytes (at most %d)", buffer.byteSize,
                          int(ComputeShader::kMaxConstantBufferSize));
    const size_t limit = ComputeShader::kMaxKernelResources;
    // Each list is checked by itself, so a kernel with 16 textures and 16 input buffers still
    // fits. The number of kernels has no limit here, as their states live in a vector.
    for (const ComputeShaderKernel& kernel : variant.kernels)
        if (kernel.cbs.size() > limit || kernel.textures.size() > limit ||
            kernel.builtinSamplers.size() > limit || kernel.inBuffers.size() > limit ||
            kernel.outBuffers.size() > limit)
            return Format("kernel '%s' with more than %d entries in a resource list", kernel.name.GetName(),
                          int(limit));
    // An empty text means that the variant fits; CreateGPUPrograms tests for it with empty().
    return std::string();
}
} // namespace

ComputeShaderKernelState::ComputeShaderKernelState()
{
    for (int i = 0; i < int(kTableSize); ++i)
    {
        // -1 marks a constant buffer the kernel does not bind. Zero could not serve, since it is a
        // valid bind point, and DispatchComputeShader tests for >= 0.
        cbBindPoints[i] = -1;
        textureBindPoints[i] = 0;
        textureIDs[i] = 0;
        textureDimensions[i] = kTexDim2D;
        samplers[i] = 0;
        inBindPoints[i] = 0;
        inBufferIDs[i] = 0;
        outBindPoints[i] = 0;
        outBufferIDs[i] = 0;
        outTextureIDs[i] = 0;
        outTextureDimensions[i] = kTexDim2D;
    }
}

// The order matters. The programs and buffer handles must be destroyed while the tables still hold
// them, and the tables must be emptied before new ones are made, because CreateGPUPrograms
// overwrites m_CBData without deleting it and leaves the members as they are when it returns
// early.
void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    DestroyGPUPrograms();
    FreeKernelStates();
    CreateGPUPrograms();
}

void ComputeShader::MainThreadCleanup()
{
    DestroyGPUPrograms();
    Super::MainThreadCleanup();
}

const ComputeShaderKernelState* ComputeShader::GetKernelState(int kernelIndex) const
{
    // The cast covers both ends of the range with one test: -1 becomes 4294967295, which is not
    // below the kernel count, so the result is null.
    return unsigned(kernelIndex) < unsigned(m_KernelCount) ? &m_KernelStates[kernelIndex] : nullptr;
}

// Builds in two stages. Programs are created and resolved into local states first, and the members
// are touched only once the resolved lists are known to fit. Then the per-kernel tables, the
// shadow copy and the device's constant buffers are made from the variant.
void ComputeShader::CreateGPUPrograms()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Taken by reference on purpose: the resolved lists are written back into the variant, and the
    // setters later look names up in those same lists.
    ComputeShaderVariant& variant = FindVariant(kRunningDeviceRenderer, 0);
    const bool openGL = IsComputeOpenGLFamily(device.GetRenderer());
    // On these devices the list starts empty, so it ends up holding just the buffers that
    // resolving the programs reports.
    if (openGL)
        variant.constantBuffers.clear();

    // The stored lists must fit the tables before anything is made for them.
    std::string problem = ComputeVariantLimitProblem(variant);

    // With a problem already found the count is 0, so no program is created and the cleanup loop
    // further down has nothing to destroy.
    const size_t kernelCount = problem.empty() ? variant.kernels.size() : 0;
    std::vector<ComputeShaderKernelState> states(kernelCount);
    std::vector<ComputeConstantBufferInfo> constantBuffers =
        ComputeConstantBufferInfosOf(variant.constantBuffers);
    for (size_t k = 0; k < kernelCount; ++k)
    {
        ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = states[k];
        state.program = device.CreateComputeProgram(kernel.code.data(), kernel.code.size());
        ComputeKernelLists lists = ComputeKernelListsOf(kernel);
        // All kernels share the one constantBuffers list, so a buffer's index means the same for
        // the whole variant and not just for one kernel.
        device.ResolveComputeProgramResources(state.program, lists, &state.uniforms, &constantBuffers,
                                              variant.resourcesResolved);
        StoreComputeKernelLists(lists, kernel);
    }
    variant.constantBuffers = ComputeConstantBuffersFrom(constantBuffers);

    // The device's reflection may have grown the lists past the tables.
    if (problem.empty())
        problem = ComputeVariantLimitProblem(variant);
    if (!problem.empty())
    {
        // The programs belong only to the local states at this point, so they have to be destroyed
        // here or their handles would be lost on return.
        for (size_t k = 0; k < kernelCount; ++k)
            device.DestroyComputeProgram(states[k].program);
        ErrorStringObject(
            Format("Compute shader '%s' has %s and gets no kernels", GetName(), problem.c_str()).c_str(),
            GetInstanceID());
        return;
    }

    // From here on each list size is known to be within the tables, which is what lets the loops
    // below write by index without further checks.
    m_KernelStates = std::move(states);
    m_KernelCount = int32_t(kernelCount);
    for (size_t k = 0; k < kernelCount; ++k)
    {
        const ComputeShaderKernel& kernel = variant.kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        // The table is indexed by the buffer's place in the variant, not in the kernel's list. If
        // the kernel binds only the variant's buffer 2, at bind point 0, then cbBindPoints[2] is 0
        // and the other slots stay -1.
        for (const ComputeShaderResource& cb : kernel.cbs)
            for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
                if (variant.constantBuffers[i].name == cb.name)
                {
                    state.cbBindPoints[i] = cb.bindPoint;
                    break;
                }
        // Slot j of the tables matches entry j of the kernel's list. The setters find a name in
        // the list and write the slot of the same index, so neither side may be reordered alone.
        state.textureCount = uint32_t(kernel.textures.size());
        for (size_t j = 0; j < kernel.textures.size(); ++j)
        {
            state.textureBindPoints[j] = kernel.textures[j].bindPoint;
            state.textureIDs[j] = 0;
            state.textureDimensions[j] = kTexDim2D;
        }
        state.samplerCount = uint32_t(kernel.builtinSamplers.size());
        // Packs two values into one word, sampler in the upper 16 bits and bind point in the
        // lower: sampler 2 at bind point 3 gives 0x00020003. The bind point must fit into 16 bits
        // to keep the halves apart.
        for (size_t j = 0; j < kernel.builtinSamplers.size(); ++j)
            state.samplers[j] = (uint32_t(kernel.builtinSamplers[j].sampler) << 16) |
                                uint32_t(kernel.builtinSamplers[j].bindPoint);
        state.inCount = uint32_t(kernel.inBuffers.size());
        for (size_t j = 0; j < kernel.inBuffers.size(); ++j)
        {
            state.inBindPoints[j] = kernel.inBuffers[j].bindPoint;
            state.inCounters[j] = kernel.inBuffers[j].counter;
            state.inBufferIDs[j] = 0;
        }
        state.outCount = uint32_t(kernel.outBuffers.size());
        for (size_t j = 0; j < kernel.outBuffers.size(); ++j)
        {
            state.outBindPoints[j] = uint32_t(kernel.outBuffers[j].bindPoint);
            state.outCounters[j] = kernel.outBuffers[j].counter;
            state.outBufferIDs[j] = 0;
            state.outTextureIDs[j] = 0;
            state.outTextureDimensions[j] = kTexDim2D;
        }
    }

    // The shadow copy: the buffers end to end, no padding. A negative size holds nothing.
    m_CBDirtyMask = 0;
    // The limit check keeps this at 16 or less, so the fixed arrays hold it and each buffer has a
    // bit of its own in the 32-bit dirty mask.
    m_CBCount = unsigned(variant.constantBuffers.size());
    uint32_t total = 0;
    for (unsigned i = 0; i < m_CBCount; ++i)
    {
        const int32_t size = variant.constantBuffers[i].byteSize;
        // Sizes 64, -1 and 32 are stored as 64, 0 and 32, giving offsets 0, 64 and 64 and a total
        // of 96.
        m_CBSizes[i] = size > 0 ? uint32_t(size) : 0u;
        m_CBOffsets[i] = total;
        total += m_CBSizes[i];
    }
    m_CBTotalSize = int32_t(total);
    // The trailing parentheses zero the memory, so a parameter that was never set reads as 0. With
    // a total of 0 the pointer stays null.
    m_CBData = total != 0 ? new uint8_t[total]() : nullptr;
    device.CreateComputeConstantBuffers(m_CBCount, m_CBSizes, m_CBHandles);
}

// Releases what the device holds but leaves the kernel count, the tables and the shadow copy
// alone; FreeKernelStates resets those. Without a device it does nothing.
void ComputeShader::DestroyGPUPrograms()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int k = 0; k < m_KernelCount; ++k)
    {
        device.DestroyComputeProgram(m_KernelStates[k].program);
        // The uniforms describe the program just destroyed, and SetValueParam would otherwise go
        // on using them with it.
        m_KernelStates[k].uniforms.clear();
    }
    // The buffers the handles were made for (the variant may have changed since).
    device.DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
}

// Drops host memory only. The program and buffer handles are forgotten here, so DestroyGPUPrograms
// has to run first. Calling it on an empty object is harmless, as deleting a null pointer does
// nothing.
void ComputeShader::FreeKernelStates()
{
    m_KernelStates.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory to be given back as
    // well.
    m_KernelStates.shrink_to_fit();
    m_KernelCount = 0;
    delete[] m_CBData;
    m_CBData = nullptr;
    m_CBTotalSize = 0;
    m_CBDirtyMask = 0;
    m_CBCount = 0;
    for (ConstantBufferHandle& handle : m_CBHandles)
        handle = ConstantBufferHandle();
}

// Gives the kernel whose lists name the slots of the tables, or null when the two do not fit
// together. A setter that gets a kernel can index its texture, input and output lists up to the
// counts in the state.
const ComputeShaderKernel* ComputeShader::BuiltKernel(unsigned kernelIndex)
{
    if (kernelIndex >= unsigned(m_KernelCount))
        return nullptr;
    const ComputeShaderKernelState& state = m_KernelStates[kernelIndex];
    const ComputeShaderVariant& variant = FindVariant(kRunningDeviceRenderer, 0);
    if (kernelIndex >= variant.kernels.size())
        return nullptr;
    const ComputeShaderKernel& kernel = variant.kernels[kernelIndex];
    // The lists the tables were made from (a changed device may pick another variant).
    if (kernel.textures.size() < state.textureCount || kernel.inBuffers.size() < state.inCount ||
        kernel.outBuffers.size() < state.outCount)
        return nullptr;
    return &kernel;
}

// Gives the index of the first kernel with that name, or -1. Passed on to a setter or to the
// dispatch as unsigned, -1 turns into a huge index and is rejected by their range checks.
int ComputeShader::FindKernel(ShaderLab::FastPropertyName name)
{
    const ComputeShaderVariant& variant = FindVariant(kRunningDeviceRenderer, 0);
    for (size_t k = 0; k < variant.kernels.size(); ++k)
        if (variant.kernels[k].name == name)
            return int(k);
    return -1;
}

// Looks for the name in the constant buffers first and ends at the first match, storing the value
// in the shadow copy until a dispatch hands it over. Only a name found in no constant buffer is
// tried as a plain uniform of the programs.
void ComputeShader::SetValueParam(ShaderLab::FastPropertyName name, size_t byteCount, const void* data)
{
    const ComputeShaderVariant& variant = FindVariant(kRunningDeviceRenderer, 0);
    for (size_t i = 0; i < variant.constantBuffers.size(); ++i)
        for (const ComputeShaderParam& param : variant.constantBuffers[i].params)
        {
            if (param.name != name)
                continue;
            // Only buffers the tables were made for hold values; the end is computed in 64
            // bits, and a negative offset or size keeps nothing.
            if (i >= m_CBCount || data == nullptr)
                return;
            const int64_t size = variant.constantBuffers[i].byteSize;
            const int64_t offset = param.offset;
            // A value is kept whole or not at all. In a 64-byte buffer, 16 bytes at offset 48 end
            // at 64 and are stored, while 20 bytes would end at 68 and are dropped. The last test
            // uses the size the shadow copy was built with, which may differ from the variant's
            // present one.
            if (offset < 0 || size < 0 || offset >= size || offset + int64_t(byteCount) > size ||
                offset + int64_t(byteCount) > int64_t(m_CBSizes[i]))
                return;
            m_CBDirtyMask |= 1u << i;
            std::memcpy(m_CBData + m_CBOffsets[i] + size_t(offset), data, byteCount);
            return;
        }

    if (data == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Uniforms belong to a program, so the value is set in each kernel that has the name. It goes
    // straight to the device, without shadow copy or dirty bit.
    for (int k = 0; k < m_KernelCount; ++k)
        for (const ComputeProgramParameter& uniform : m_KernelStates[k].uniforms)
            if (uniform.nameId == name.index)
                device.SetComputeUniform(m_KernelStates[k].program, uniform, byteCount, data);
}

// Records the texture for the next dispatches of this kernel; nothing is sent to the device yet.
// The name is looked up among both the sampled textures and the outputs, and an unknown name
// changes nothing.
void ComputeShader::SetTextureParam(unsigned kernelIndex, ShaderLab::FastPropertyName name, TextureID texture,
                                    TextureDimension dimension)
{
    const ComputeShaderKernel* kernel = BuiltKernel(kernelIndex);
    if (kernel == nullptr)
        return;
    ComputeShaderKernelState& state = m_KernelStates[kernelIndex];
    // There is no break, so a texture listed more than once under the same name is set in each of
    // its slots. Among the outputs only the first match is taken.
    for (uint32_t j = 0; j < state.textureCount; ++j)
        if (kernel->textures[j].name == name)
        {
            state.textureIDs[j] = texture;
            state.textureDimensions[j] = dimension;
        }
    for (uint32_t j = 0; j < state.outCount; ++j)
        if (kernel->outBuffers[j].name == name)
        {
            state.outTextureIDs[j] = texture;
            // An output slot can hold a buffer or a texture, and this bit in its bind point tells
            // which. SetBufferParam clears it again, so the last setter called decides.
            state.outBindPoints[j] |= ComputeShaderKernelState::kOutputIsTextureBit;
            state.outTextureDimensions[j] = dimension;
            break;
        }
}

void ComputeShader::SetBufferParam(unsigned kernelIndex, ShaderLab::FastPropertyName name,
                                   ComputeBufferID buffer)
{
    const ComputeShaderKernel* kernel = BuiltKernel(kernelIndex);
    if (kernel == nullptr)
        return;
    ComputeShaderKernelState& state = m_KernelStates[kernelIndex];
    for (uint32_t j = 0; j < state.inCount; ++j)
        if (kernel->inBuffers[j].name == name)
        {
            state.inBufferIDs[j] = buffer;
            break;
        }
    for (uint32_t j = 0; j < state.outCount; ++j)
        if (kernel->outBuffers[j].name == name)
        {
            state.outBufferIDs[j] = buffer;
            // Clears just the flag and keeps the bind point. The texture ID from an earlier
            // SetTextureParam stays in its table, so the flag is what marks the slot as a buffer.
            state.outBindPoints[j] &= ~uint32_t(ComputeShaderKernelState::kOutputIsTextureBit);
            break;
        }
}

// Hands the recorded state to the device in order: constant buffers, then resources, then the
// dispatch itself. A missing capability is reported as an error, whereas a bad kernel index or a
// missing device returns silently.
void ComputeShader::DispatchComputeShader(unsigned kernelIndex, unsigned threadGroupsX,
                                          unsigned threadGroupsY, unsigned threadGroupsZ)
{
    if (!GetGraphicsCaps().supportsComputeShaders)
    {
        ErrorString("Platform does not support compute shaders");
        return;
    }
    if (kernelIndex >= unsigned(m_KernelCount) || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    ComputeShaderKernelState& state = m_KernelStates[kernelIndex];
    device.UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_CBDirtyMask, size_t(m_CBTotalSize),
                                        m_CBData, m_CBSizes, m_CBOffsets, state.cbBindPoints);

    // The device takes the counters' bind points as lists of their own.
    int inCounterBindPoints[ComputeShaderKernelState::kTableSize];
    uint32_t outCounterBindPoints[ComputeShaderKernelState::kTableSize];
    // Copies the whole table and not just the used entries, so the local arrays hold no
    // uninitialised values; the counts passed below say how many entries are in use.
    for (int j = 0; j < int(ComputeShaderKernelState::kTableSize); ++j)
    {
        inCounterBindPoints[j] = state.inCounters[j].bindpoint;
        outCounterBindPoints[j] = uint32_t(state.outCounters[j].bindpoint);
    }
    device.UpdateComputeResources(state.textureCount, state.textureIDs, state.textureDimensions,
                                  state.textureBindPoints, state.samplerCount, state.samplers, state.inCount,
                                  state.inBufferIDs, state.inBindPoints, inCounterBindPoints, state.outCount,
                                  state.outBufferIDs, state.outTextureIDs, state.outTextureDimensions,
                                  state.outBindPoints, outCounterBindPoints);
    device.DispatchComputeProgram(state.program, threadGroupsX, threadGroupsY, threadGroupsZ);

    // Only buffers this kernel binds are marked as up to date. With mask 101 in binary and a
    // kernel that binds just buffer 0, 100 remains, so buffer 2 is still dirty when a kernel that
    // binds it is dispatched.
    for (unsigned i = 0; i < m_CBCount; ++i)
        if (state.cbBindPoints[i] >= 0)
            m_CBDirtyMask &= ~(1u << i);
}
