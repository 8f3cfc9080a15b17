/*
 * Replaces the engine's current graphics device with a fake for as long as an object lives, and
 * keeps what passes through it in public lists that a test reads back. Program code travels as
 * plain text: creation stores it behind the handle, resolving looks it up in a table the test
 * fills beforehand, and uniform sets, dispatches and destructions log the same text, so programs
 * are told apart by their code. The device and the capability override both change global state in
 * the constructor and put it back in the destructor, so overlapping ones must end in the reverse
 * order of their creation.
 */
#pragma once
// Shared set-up of the compute tests: a device that records the compute calls the engine
// makes (and, posing as an OpenGL-family device, reflects programs the way such a device
// does), the graphics capabilities they depend on, and a log recorder.

#include "Runtime/Foundation/Tests/CapturedLogLines.h"
#include "Runtime/GfxDevice/ComputeKernelLists.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace computetest
{
// What a program's reflection gives on the recording device, keyed by the code text.
struct ComputeTestReflection
{
    // Appended to the caller's list as they stand, with no check for names already there.
    std::vector<ComputeProgramParameter> uniforms;
    // Merged into the caller's list by nameId, so kernels that share a buffer list it once.
    std::vector<ComputeConstantBufferInfo> constantBuffers;
    // Replaces the kernel's own binding list instead of adding to it.
    std::vector<ComputeKernelLists::ConstantBufferBinding> cbBindings;
};

// The object a program handle points to on this device. The device owns it, from creation until it
// is destroyed or the device goes away.
struct ComputeTestProgram
{
    std::string code;
};

class ComputeRecordingDevice : public GfxDevice
{
public:
    // One constant buffer update. The bytes and bind points are copies, so the record stays valid
    // when the caller reuses its memory.
    struct Upload
    {
        uint32_t dirtyMask;
        std::vector<uint8_t> data;
        std::vector<int> bindPoints;
    };
    // One resource binding call. The three output lists have equal length, and the same index in
    // each describes the same output.
    struct Resources
    {
        std::vector<TextureID> textures;
        std::vector<int> textureDimensions;
        std::vector<uint32_t> samplers;
        std::vector<ComputeBufferID> inputs;
        std::vector<int> inputCounters;
        std::vector<ComputeBufferID> outputBuffers;
        std::vector<TextureID> outputTextures;
        std::vector<uint32_t> outputBindPoints;
    };
    // One uniform write, with the code text of the program it was aimed at. The text is copied, so
    // the record outlives the program.
    struct UniformSet
    {
        std::string program;
        int32_t nameId;
        std::vector<uint8_t> bytes;
    };

    explicit ComputeRecordingDevice(GfxDeviceRenderer renderer)
    {
        m_Renderer = renderer;
        // Keeps the device that was current, so that the destructor can reinstate it.
        m_Previous = SetGfxDevice(this);
    }
    // Frees the programs nobody destroyed, then puts the earlier device back. Handles to those
    // programs must not be used afterwards.
    ~ComputeRecordingDevice() override
    {
        for (ComputeTestProgram* program : live)
            delete program;
        SetGfxDevice(m_Previous);
    }

    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override
    {
        createdBuffers.push_back(buffer);
    }
    void DestroyComputeBuffer(ComputeBufferID buffer) override { destroyedBuffers.push_back(buffer); }
    void SetComputeBufferData(ComputeBufferID buffer, const void*, size_t size) override
    {
        setDataSizes.push_back(size);
    }
    // Only the size is logged. The destination memory is left untouched, so a test can't expect
    // data back from here.
    void GetComputeBufferData(ComputeBufferID buffer, void*, size_t size) override
    {
        getDataSizes.push_back(size);
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset) override
    {
        copyCounts.push_back(offset);
    }

    // Empty code and the text "fail" give back a default handle and record nothing, which lets a
    // test provoke a creation failure. The length comes from codeSize, so the code needs no
    // terminating zero.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override
    {
        ComputeProgramHandle handle;
        const std::string text(reinterpret_cast<const char*>(code), codeSize);
        if (text.empty() || text == "fail")
            return handle;
        live.push_back(new ComputeTestProgram{text});
        handle.object = live.back();
        return handle;
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        // An empty handle is ignored and leaves no entry in destroyedPrograms.
        if (program.object == nullptr)
            return;
        auto* made = static_cast<ComputeTestProgram*>(program.object);
        // The text has to be logged before the delete below frees it.
        destroyedPrograms.push_back(made->code);
        // Takes the program off the live list, otherwise the device's destructor would delete it a
        // second time.
        for (size_t i = 0; i < live.size(); ++i)
            if (live[i] == made)
                live.erase(live.begin() + std::ptrdiff_t(i));
        delete made;
        // Clearing the caller's handle makes a second destroy through it do nothing. Other copies
        // of the handle are not cleared.
        program.object = nullptr;
    }
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelLists& kernel,
                                        std::vector<ComputeProgramParameter>* valueParams,
                                        std::vector<ComputeConstantBufferInfo>* constantBuffers,
                                        bool preserveExisting) override
    {
        // Counted before the early returns, so calls for an empty handle or for code without a
        // reflection count too.
        ++resolveCalls;
        auto* made = static_cast<ComputeTestProgram*>(program.object);
        if (made == nullptr)
            return;
        auto found = reflections.find(made->code);
        if (found == reflections.end())
            return;
        const ComputeTestReflection& reflection = found->second;
        if (valueParams != nullptr)
            valueParams->insert(valueParams->end(), reflection.uniforms.begin(), reflection.uniforms.end());
        if (constantBuffers != nullptr)
            for (const ComputeConstantBufferInfo& info : reflection.constantBuffers)
            {
                // The first entry with a given nameId wins. If two kernels both reflect a buffer
                // with nameId 7, the second finds it known and the list keeps one entry, with the
                // first kernel's details.
                bool known = false;
                for (const ComputeConstantBufferInfo& existing : *constantBuffers)
                    known = known || existing.nameId == info.nameId;
                if (!known)
                    constantBuffers->push_back(info);
            }
        kernel.constantBuffers = reflection.cbBindings;
    }
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes,
                                      ConstantBufferHandle* out) override
    {
        // Holds the sizes of the latest call only, whereas the destroyed count adds up over all
        // calls.
        createdConstantBufferSizes.assign(sizes, sizes + count);
        // The address of a token serves as a non-null handle, and its value is never read. Each
        // call starts again at token 0, so handles from two calls can be equal.
        for (unsigned i = 0; i < count; ++i)
            out[i].object = &m_ConstantBufferTokens[i];
    }
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override
    {
        destroyedConstantBufferCount += count;
        for (unsigned i = 0; i < count; ++i)
            buffers[i].object = nullptr;
    }
    void SetComputeUniform(ComputeProgramHandle program, const ComputeProgramParameter& parameter,
                           size_t count, const void* data) override
    {
        // Here count is a number of bytes, not of elements. The program must be a live one,
        // because its code text is read for the record.
        const auto* bytes = static_cast<const uint8_t*>(data);
        uniformSets.push_back({static_cast<ComputeTestProgram*>(program.object)->code, parameter.nameId,
                               std::vector<uint8_t>(bytes, bytes + count)});
    }
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle*, uint32_t dirtyMask,
                                      size_t dataSize, const uint8_t* data, const uint32_t*, const uint32_t*,
                                      const int* bindPoints) override
    {
        // Here count is the number of bind points, while dataSize alone gives the length of the
        // data.
        uploads.push_back({dirtyMask, std::vector<uint8_t>(data, data + dataSize),
                           std::vector<int>(bindPoints, bindPoints + count)});
    }
    void UpdateComputeResources(unsigned textureCount, const TextureID* textures,
                                const TextureDimension* textureDimensions, const int*, unsigned samplerCount,
                                const unsigned* samplers, unsigned inputCount, const ComputeBufferID* inputs,
                                const int*, const int* inputCounters, unsigned outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures,
                                const TextureDimension*, const uint32_t* outputBindPoints,
                                const uint32_t*) override
    {
        Resources r;
        r.textures.assign(textures, textures + textureCount);
        for (unsigned i = 0; i < textureCount; ++i)
            r.textureDimensions.push_back(int(textureDimensions[i]));
        r.samplers.assign(samplers, samplers + samplerCount);
        r.inputs.assign(inputs, inputs + inputCount);
        r.inputCounters.assign(inputCounters, inputCounters + inputCount);
        r.outputBuffers.assign(outputBuffers, outputBuffers + outputCount);
        r.outputTextures.assign(outputTextures, outputTextures + outputCount);
        r.outputBindPoints.assign(outputBindPoints, outputBindPoints + outputCount);
        resources.push_back(r);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, unsigned x, unsigned y, unsigned z) override
    {
        // Unlike a uniform write, a dispatch accepts an empty handle and logs it as "<null>", so a
        // test can see that it happened.
        dispatched.push_back(program.object != nullptr
                                 ? static_cast<ComputeTestProgram*>(program.object)->code
                                 : std::string("<null>"));
    }

    // To be filled by the test before the engine resolves a program. Code without an entry
    // resolves to nothing and leaves the caller's lists unchanged.
    std::map<std::string, ComputeTestReflection> reflections;
    std::vector<ComputeTestProgram*> live;
    std::vector<std::string> destroyedPrograms;
    std::vector<ComputeBufferID> createdBuffers, destroyedBuffers;
    std::vector<size_t> setDataSizes, getDataSizes;
    std::vector<uint32_t> copyCounts;
    std::vector<uint32_t> createdConstantBufferSizes;
    unsigned destroyedConstantBufferCount = 0;
    int resolveCalls = 0;
    std::vector<UniformSet> uniformSets;
    std::vector<Upload> uploads;
    std::vector<Resources> resources;
    std::vector<std::string> dispatched;

private:
    GfxDevice* m_Previous = nullptr;
    // One token per buffer in a call, so a single call may ask for sixteen at most.
    int m_ConstantBufferTokens[16] = {};
};

// The capabilities the compute code reads, restored afterwards.
struct ComputeTestCaps
{
    // The old values are read in the initialiser list, before the body overwrites them.
    ComputeTestCaps(bool compute, int glLevel)
        : savedCompute(GetGraphicsCaps().supportsComputeShaders), savedLevel(GetGraphicsCaps().glLevel)
    {
        GetGraphicsCaps().supportsComputeShaders = compute;
        GetGraphicsCaps().glLevel = glLevel;
    }
    ~ComputeTestCaps()
    {
        GetGraphicsCaps().supportsComputeShaders = savedCompute;
        GetGraphicsCaps().glLevel = savedLevel;
    }
    bool savedCompute;
    int savedLevel;
};

// Records every logged message while alive.
struct ComputeTestLog
{
    std::vector<std::string> Messages() const { return capture.Lines(); }
    bool Contains(const std::string& text) const { return capture.Has(text); }

    logcapture::ScopedCapture capture;
};
} // namespace computetest
