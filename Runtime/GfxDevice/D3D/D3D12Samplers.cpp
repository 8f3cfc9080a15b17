/*
 * Shares sampler descriptors between sampler states with identical settings. A state collects its
 * settings in a key and marks itself dirty on a change; GetDescriptor then swaps the old reference
 * for one to the entry of the new key. The cache behind it counts references per key, creates the
 * sampler on the first acquire and frees the slot with the last release. Init must run before
 * descriptors are requested, and each successful Acquire needs one Release with the same key.
 */
#include "Runtime/GfxDevice/D3D/D3D12Samplers.h"

#include "Runtime/Foundation/Containers/DenseHashMap.h"
#include "Runtime/FoundationHash/MurmurHash.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"

#include <cfloat>
#include <cstring>

using namespace d3d;

// Compares bits, in step with the hash over the same bytes. Biases of 0.0 and -0.0 therefore make
// different keys.
bool SamplerKey::operator==(const SamplerKey& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

D3D12_SAMPLER_DESC BuildSamplerDesc(const SamplerKey& key)
{
    D3D12_SAMPLER_DESC desc;
    // Comparison wins over anisotropy: a comparison key with anisotropy 8 still gets a point or
    // bilinear filter. There, filter values 1 and 2 both mean linear within a level and point
    // between levels.
    if ((key.flags & kSamplerFlagComparison) != 0)
        desc.Filter = key.filter == 0 ? D3D12_FILTER_COMPARISON_MIN_MAG_MIP_POINT
                                      : D3D12_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT;
    else if (key.anisotropy > 1)
        desc.Filter = D3D12_FILTER_ANISOTROPIC;
    else
        desc.Filter = key.filter == 0   ? D3D12_FILTER_MIN_MAG_MIP_POINT
                      : key.filter == 1 ? D3D12_FILTER_MIN_MAG_LINEAR_MIP_POINT
                                        : D3D12_FILTER_MIN_MAG_MIP_LINEAR;
    const D3D12_TEXTURE_ADDRESS_MODE address =
        key.wrap == 1 ? D3D12_TEXTURE_ADDRESS_MODE_CLAMP : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    desc.AddressU = desc.AddressV = desc.AddressW = address;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    desc.ComparisonFunc = D3D12_COMPARISON_FUNC_LESS;
    // The open range leaves the sampler out of the choice of mips; the bound view's levels set the
    // limits.
    desc.MinLOD = -FLT_MAX;
    desc.MaxLOD = FLT_MAX;
    return desc;
}

namespace
{
struct SamplerKeyHash
{
    std::size_t operator()(const SamplerKey& key) const
    {
        std::uint32_t hash = 0;
        MurmurHash3_x86_32(&key, sizeof(key), 0xdeadbeefu, &hash);
        return hash;
    }
};
struct SamplerEntry
{
    D3D12DescriptorAllocator::Descriptor descriptor;
    int references = 0;
};

// Repeats one word over the bias and over the four bytes that start at filter, so the second copy
// covers the fields next to it as well.
SamplerKey WordsKey(std::uint32_t word)
{
    SamplerKey key;
    std::memcpy(&key.mipBias, &word, 4);
    std::memcpy(&key.filter, &word, 4);
    return key;
}

struct SamplerCacheData
{
    dense_hash_map<SamplerKey, SamplerEntry, SamplerKeyHash> map{MemLabelId(kMemGfxDevice)};
    D3D12DescriptorAllocator allocator{D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, D3D12_DESCRIPTOR_HEAP_FLAG_NONE};
    D3D12DescriptorAllocator::Descriptor defaultDescriptor;
    D3D12SamplerState builtins[4];
    SamplerCacheData()
    {
        // The map marks free and erased slots with these two keys, so no real sampler may equal
        // them. As a bias, the first word is about -1.7e38 and the second a NaN. The empty key
        // must be set before the first insert, the deleted key before the first erase.
        map.set_empty_key(WordsKey(0xFEFEFEFEu));
        map.set_deleted_key(WordsKey(0xFFFFFFFFu));
    }
};
SamplerCacheData* gCache = nullptr;
} // namespace

void D3D12SamplerState::Set(int filter, int wrap, int anisotropy, float bias, bool flag0)
{
    // Writing an equal value leaves the dirty bit alone, so repeating the same Set causes no new
    // cache lookup.
    auto update = [this](auto& field, auto value)
    {
        if (field != value)
        {
            field = value;
            m_Flags |= 1;
        }
    };
    update(m_Key.filter, static_cast<std::uint8_t>(filter));
    update(m_Key.wrap, static_cast<std::uint8_t>(wrap));
    update(m_Key.anisotropy, static_cast<std::uint8_t>(anisotropy));
    update(m_Key.mipBias, bias);
    // Replaces bit 0 alone; the other flag bits keep their values.
    update(m_Key.flags, static_cast<std::uint8_t>((m_Key.flags & ~1u) | (flag0 ? 1u : 0u)));
}

void D3D12SamplerState::SetComparison(bool on)
{
    const std::uint8_t flags = static_cast<std::uint8_t>(on ? (m_Key.flags | kSamplerFlagComparison)
                                                            : (m_Key.flags & ~kSamplerFlagComparison));
    if (flags != m_Key.flags)
    {
        m_Key.flags = flags;
        m_Flags |= 1;
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE D3D12SamplerState::GetDescriptor()
{
    if ((m_Flags & 1) != 0)
    {
        // The old reference was taken under m_ResolvedKey, while m_Key already holds the new
        // settings. Releasing under m_Key would miss the old entry or drop a reference that
        // belongs to another state.
        if (m_Descriptor.block != nullptr)
            SamplerCache::Release(m_ResolvedKey, m_Descriptor);
        m_Descriptor = SamplerCache::Acquire(m_Key);
        m_ResolvedKey = m_Key;
        m_Flags &= ~1u;
    }
    return m_Descriptor.handle;
}

void D3D12SamplerState::Release()
{
    if (m_Descriptor.block != nullptr)
        SamplerCache::Release(m_ResolvedKey, m_Descriptor);
    // The dirty bit makes a later GetDescriptor acquire again instead of returning the emptied
    // descriptor.
    m_Flags |= 1;
}

void SamplerCache::Init()
{
    if (gCache != nullptr)
        return;
    gCache = new SamplerCacheData();
    // gCache has to be assigned first, as Acquire returns an empty descriptor without it. This
    // reference is held until Shutdown and keeps the default entry alive.
    gCache->defaultDescriptor = Acquire(SamplerKey());
    // Index 0 is point clamp, 1 bilinear clamp, 2 point wrap and 3 bilinear wrap. Set allocates no
    // descriptor; the first GetDescriptor on each state does.
    const int settings[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}}; // filter, wrap
    for (int i = 0; i < 4; ++i)
        gCache->builtins[i].Set(settings[i][0], settings[i][1], 0, 0.0f, false);
}

void SamplerCache::Shutdown()
{
    if (gCache == nullptr)
        return;
    // These releases need the map and the allocator, so they come before the cache is deleted and
    // gCache cleared.
    for (D3D12SamplerState& state : gCache->builtins)
        state.Release();
    Release(SamplerKey(), gCache->defaultDescriptor);
    delete gCache;
    gCache = nullptr;
}

bool SamplerCache::IsInitialized()
{
    return gCache != nullptr;
}

D3D12DescriptorAllocator::Descriptor SamplerCache::Acquire(const SamplerKey& key)
{
    if (gCache == nullptr)
        return D3D12DescriptorAllocator::Descriptor();
    auto found = gCache->map.find(key);
    if (found != gCache->map.end())
    {
        ++found->second.references;
        return found->second.descriptor;
    }
    SamplerEntry entry;
    entry.descriptor = gCache->allocator.Allocate();
    // A failed allocation is not cached, so the next request for this key tries again.
    if (entry.descriptor.block == nullptr)
        return entry.descriptor;
    const D3D12_SAMPLER_DESC desc = BuildSamplerDesc(key);
    if (ID3D12Device* device = GetD3D12Device())
        device->CreateSampler(&desc, entry.descriptor.handle);
    entry.references = 1;
    gCache->map.resize_delta(1);
    gCache->map.insert(std::make_pair(key, entry));
    return entry.descriptor;
}

// With two states on one key, the first release lowers the count from 2 to 1 and the second frees
// the slot and erases the entry. The caller's descriptor is emptied in each case, even for an
// unknown key or after Shutdown.
void SamplerCache::Release(const SamplerKey& key, D3D12DescriptorAllocator::Descriptor& descriptor)
{
    if (gCache != nullptr)
    {
        auto found = gCache->map.find(key);
        if (found != gCache->map.end())
        {
            if (found->second.references <= 1)
            {
                // Free uses the descriptor stored in the entry, so it has to come before the
                // erase.
                gCache->allocator.Free(found->second.descriptor);
                gCache->map.erase(found);
            }
            else
                --found->second.references;
        }
    }
    descriptor = D3D12DescriptorAllocator::Descriptor();
}

D3D12SamplerState* SamplerCache::GetBuiltinSampler(int index)
{
    return gCache != nullptr && index >= 0 && index < 4 ? &gCache->builtins[index] : nullptr;
}

// Adds no reference: callers must not release this handle, and it is valid only until Shutdown.
D3D12_CPU_DESCRIPTOR_HANDLE SamplerCache::GetDefaultDescriptor()
{
    return gCache != nullptr ? gCache->defaultDescriptor.handle : D3D12_CPU_DESCRIPTOR_HANDLE();
}

std::size_t SamplerCache::GetEntryCount()
{
    return gCache != nullptr ? gCache->map.size() : 0;
}

// A result of 0 means the key is not cached, since a stored entry has at least one reference.
int SamplerCache::GetReferenceCount(const SamplerKey& key)
{
    if (gCache == nullptr)
        return 0;
    auto found = gCache->map.find(key);
    return found != gCache->map.end() ? found->second.references : 0;
}

D3D12DescriptorAllocator* SamplerCache::GetAllocator()
{
    return gCache != nullptr ? &gCache->allocator : nullptr;
}
