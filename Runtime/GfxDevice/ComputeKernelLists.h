#pragma once
// What an engine compute kernel keeps of its program's resources, and the parameter lists
// its caller hands to the device beside them. The device's ResolveComputeProgramResources
// fills them from the linked program's reflection; name ids are shader property ids.

#include <cstdint>
#include <vector>

// One value parameter of a compute program: a plain uniform, or a member of a constant
// buffer (its location is then the byte offset in the buffer). Type: 0 float, 1 int, 2 bool,
// 3 unsigned (the reflection's kinds).
struct ComputeProgramParameter
{
    int32_t nameId = -1;
    int32_t location = -1;
    int32_t type = 0;
    int32_t arraySize = 1;
    int32_t rows = 1;
    int32_t columns = 1;
};

// A constant buffer the kernel declares, with its members once they are known.
struct ComputeConstantBufferInfo
{
    int32_t nameId = -1;
    int32_t size = 0;
    std::vector<ComputeProgramParameter> members;
};

struct ComputeKernelLists
{
    struct ConstantBufferBinding
    {
        int32_t nameId = -1;
        int32_t binding = -1;
    };
    struct TextureBinding
    {
        int32_t nameId = -1;
        int32_t unit = -1;
    };
    // Kind 0 to 3 a built-in sampler object, 4 none.
    struct SamplerEntry
    {
        int32_t kind = 4;
        int32_t slot = 0;
    };
    struct StorageBufferBinding
    {
        int32_t nameId = -1;
        int32_t binding = -1;
        int32_t counterBinding = -1;
        int32_t counterOffset = -1;
    };
    struct RandomWriteBinding
    {
        int32_t nameId = -1;
        int32_t binding = -1;
    };

    std::vector<ConstantBufferBinding> constantBuffers;
    std::vector<TextureBinding> textures;
    std::vector<SamplerEntry> samplers; // parallel to textures
    std::vector<StorageBufferBinding> storageBuffers;
    std::vector<RandomWriteBinding> randomWrites;
};
