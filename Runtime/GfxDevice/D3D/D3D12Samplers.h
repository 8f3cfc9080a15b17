#pragma once
// Samplers of the Direct3D 12 back end: one CPU-only sampler descriptor per distinct setting,
// shared by reference count in a process-wide `SamplerCache`; a texture's
// `D3D12SamplerState` remembers its settings and the shared descriptor they map to, and
// resolves the descriptor again only after a setting changed.

#include "Platform/D3D/D3D12.h"
#include "Runtime/GfxDevice/D3D/D3D12Descriptors.h"

#include <cstdint>

// Hashed and compared as two 32-bit words: the bias, then the four bytes.
struct SamplerKey
{
    float mipBias = 0.0f;
    std::uint8_t filter = 0; // 0 point, 1 bilinear, 2 trilinear
    std::uint8_t wrap = 0;   // 0 repeat, 1 clamp
    std::uint8_t anisotropy = 0;
    std::uint8_t flags = 0; // bit 1 comparison sampler; bit 0 only part of the identity
    bool operator==(const SamplerKey& other) const;
};
static_assert(sizeof(SamplerKey) == 8, "two words");
enum
{
    kSamplerFlagComparison = 1 << 1,
};

// The native description of a key.
d3d::D3D12_SAMPLER_DESC BuildSamplerDesc(const SamplerKey& key);

class D3D12SamplerState
{
public:
    D3D12SamplerState() = default;
    // Changed values mark the state dirty; equal ones do not (the bias compared as a float).
    void Set(int filter, int wrap, int anisotropy, float bias, bool flag0);
    // The comparison (shadow-map) bit, set by the owner of a depth texture.
    void SetComparison(bool on);
    // The descriptor of the current settings (resolved again only when dirty).
    d3d::D3D12_CPU_DESCRIPTOR_HANDLE GetDescriptor();
    void Release();
    bool IsDirty() const { return (m_Flags & 1) != 0; }
    const SamplerKey& GetKey() const { return m_Key; }

private:
    SamplerKey m_Key;
    SamplerKey m_ResolvedKey;
    D3D12DescriptorAllocator::Descriptor m_Descriptor;
    std::uint8_t m_Flags = 1;
};

class SamplerCache
{
public:
    static void Init();
    static void Shutdown();
    static bool IsInitialized();
    static D3D12DescriptorAllocator::Descriptor Acquire(const SamplerKey& key);
    static void Release(const SamplerKey& key, D3D12DescriptorAllocator::Descriptor& descriptor);
    // 0 point clamp, 1 bilinear clamp, 2 point repeat, 3 bilinear repeat; null otherwise.
    static D3D12SamplerState* GetBuiltinSampler(int index);
    // The descriptor of the all-zero key (point, repeat): what unset sampler slots hold.
    static d3d::D3D12_CPU_DESCRIPTOR_HANDLE GetDefaultDescriptor();
    static std::size_t GetEntryCount();
    static int GetReferenceCount(const SamplerKey& key);
    static D3D12DescriptorAllocator* GetAllocator();
};
