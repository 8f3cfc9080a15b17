/*
 * Keeps the records behind the engine's texture ids and binds textures and samplers to the
 * Direct3D 11 context. Registration takes a record from the process-wide pool (a render texture
 * reuses the one its id has), fills it and stores its address in TextureIdMap; later calls reach
 * it through FindTextureRecordD3D11. SetTexture turns the record's settings into a shared sampler
 * through GetSampler and binds it beside the view. Samplers and the table of bound ones belong to
 * one TexturesD3D11, while records are shared by the process. A record's held references must be
 * released before it returns to the pool.
 */
#include "Runtime/GfxDevice/D3D/D3D11Textures.h"

#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D11SwapChain.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GraphicsCaps/GraphicsCaps.h"

#include <cstring>
#include <new>

using namespace d3d;

namespace
{
// Null before Create and again after Destroy, so Get can tell when it has to make the pool.
TextureRecordPool* gPool = nullptr;
StartupCallbackRegistrar gPoolRegistrar(TextureRecordPool::Create, TextureRecordPool::Destroy, 0);

// Feature-level indices: 2 is level 9.3, 3 level 10.0.
const int kLevel9_3 = 2;
const int kLevel10_0 = 3;
// A stored bias that marks a depth texture to be sampled without comparison.
const float kNoCompareBias = -1337.0f;
// A requested bias that stands for "no bias".
const float kIgnoredBias = 1337.0f;

// Declared here because DeleteTexture calls it ahead of its definition further down.
void ReleaseHeld(TextureRecordD3D11& record);

// The link shares its byte with the record's first member, the texture pointer, so it is
// meaningful only while the record is free, and writing it damages a record in use.
std::uint8_t& FreeLink(TextureRecordD3D11& record)
{
    return *reinterpret_cast<std::uint8_t*>(&record);
}
} // namespace

// ---- Record pool ----

TextureRecordPool::~TextureRecordPool()
{
    // Frees memory only: records are trivially destructible, and references still held by live
    // records are not released here. The next pointer has to be read before its block is deleted.
    for (Block* block = m_First; block != nullptr;)
    {
        Block* next = block->next;
        ::operator delete(block, std::align_val_t(16));
        block = next;
    }
}

TextureRecordPool::Block* TextureRecordPool::NewBlock()
{
    // The alignment given here must match the one in the destructor's operator delete.
    Block* block = static_cast<Block*>(::operator new(sizeof(Block), std::align_val_t(16)));
    std::memset(static_cast<void*>(block), 0, sizeof(Block));
    // Each record links to its successor: record 0 holds 1, record 253 holds 254. Record 254 holds
    // 255, which is no valid index, but it is not followed because freeCount is 0 by then. With
    // 255 records, indices and the count all fit in a byte.
    for (int i = 0; i < kRecordsPerBlock; ++i)
        FreeLink(block->records[i]) = static_cast<std::uint8_t>(i + 1);
    block->next = nullptr;
    block->firstFree = 0;
    block->freeCount = kRecordsPerBlock;
    // Appends at the tail, so m_First stays the oldest block and existing blocks keep their place.
    Block** link = &m_First;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = block;
    return block;
}

TextureRecordD3D11* TextureRecordPool::Allocate()
{
    // Tries the block that served the last request first; the list is walked only when that one is
    // full, and a new block is made only when all are.
    Block* block = m_LastAllocated;
    if (block == nullptr || block->freeCount == 0)
    {
        block = m_First;
        while (block != nullptr && block->freeCount == 0)
            block = block->next;
        if (block == nullptr)
            block = NewBlock();
    }
    m_LastAllocated = block;
    TextureRecordD3D11* record = &block->records[block->firstFree];
    // The link must be read before the constructor below overwrites it. In a new block the first
    // call returns record 0, leaving firstFree at 1 and freeCount at 254.
    block->firstFree = FreeLink(*record);
    --block->freeCount;
    new (record) TextureRecordD3D11();
    return record;
}

// Puts the record at the head of its block's free list, so it is the next one that block hands
// out. The D3D objects are not released here, and a record must be freed once only, since a second
// call would link it twice. Null and pointers outside every block are ignored.
void TextureRecordPool::Free(TextureRecordD3D11* record)
{
    if (record == nullptr)
        return;
    auto contains = [record](const Block* block)
    { return block != nullptr && record >= block->records && record < block->records + kRecordsPerBlock; };
    // Guesses the block of the previous free before searching the whole list.
    Block* block = contains(m_LastFreed) ? m_LastFreed : nullptr;
    for (Block* candidate = m_First; block == nullptr && candidate != nullptr; candidate = candidate->next)
        if (contains(candidate))
            block = candidate;
    if (block == nullptr)
        return;
    m_LastFreed = block;
    FreeLink(*record) = block->firstFree;
    // The index is at most 254, so the cast loses nothing.
    block->firstFree = static_cast<std::uint8_t>(record - block->records);
    ++block->freeCount;
}

size_t TextureRecordPool::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_First; block != nullptr; block = block->next)
        ++count;
    return count;
}

TextureRecordPool& TextureRecordPool::Get()
{
    if (gPool == nullptr)
        Create();
    return *gPool;
}

void TextureRecordPool::Create(void*)
{
    // The check lets the start-up callback run after Get has already made the pool, without
    // replacing it and losing its records.
    if (gPool == nullptr)
        gPool = new TextureRecordPool();
}

void TextureRecordPool::Destroy(void*)
{
    delete gPool;
    gPool = nullptr;
}

HRESULT CreateD3D11StagingTexture(int width, int height, int mips, DXGI_FORMAT format, unsigned cpuAccess,
                                  ID3D11Texture2D** texture)
{
    *texture = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr)
        return E_FAIL;
    D3D11_TEXTURE2D_DESC desc;
    desc.Width = static_cast<UINT>(width);
    desc.Height = static_cast<UINT>(height);
    desc.MipLevels = static_cast<UINT>(mips);
    desc.Format = format;
    desc.SampleDesc.Count = 1;
    // Staging usage is what allows the CPU to map the texture; it cannot be bound to a shader
    // stage.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = cpuAccess;
    return device->CreateTexture2D(&desc, nullptr, texture);
}

TextureRecordD3D11* FindTextureRecordD3D11(TextureID texture)
{
    TextureIdMap* map = TextureIdMap::Get();
    // The map stores the record's address as an integer, written by the Register methods, so this
    // cast must match theirs.
    return map != nullptr ? reinterpret_cast<TextureRecordD3D11*>(map->QueryNativeTexture(texture)) : nullptr;
}

// ---- Textures and samplers ----

TexturesD3D11::TexturesD3D11()
{
    InvalidateState();
}

void TexturesD3D11::InvalidateState()
{
    // Null in every slot makes the next SetTexture bind its sampler again. Needed whenever the
    // context's samplers may have changed without going through SetTexture.
    std::memset(m_BoundSamplers, 0, sizeof(m_BoundSamplers));
}

void TexturesD3D11::ClearTextureResources()
{
    for (auto& entry : m_Samplers)
        if (entry.second != nullptr)
            entry.second->Release();
    m_Samplers.clear();
    for (auto& entry : m_Staging)
        if (entry.second != nullptr)
            entry.second->Release();
    m_Staging.clear();
    // DestroyComputeBuffer erases the entry it is given, which would invalidate a range loop's
    // iterator, so the first entry is taken until none is left.
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(m_ComputeBuffers.begin()->first);
    for (auto& entry : m_TilePools)
        if (entry.second.pool != nullptr)
            entry.second.pool->Release();
    m_TilePools.clear();
    // The table still points at released samplers; a new sampler created at the same address would
    // otherwise be taken for one already bound.
    InvalidateState();
}

// Returns the cached sampler for the key, or creates it on first use. The cache keeps the
// reference, so callers must not release the result.
ID3D11SamplerState* TexturesD3D11::GetSampler(const D3D11SamplerKey& key)
{
    auto found = m_Samplers.find(key);
    if (found != m_Samplers.end())
        return found->second;
    const int level = GetGraphicsCaps().d3d11FeatureLevel;
    static const std::uint32_t kPlain[3] = {D3D11_FILTER_MIN_MAG_MIP_POINT,
                                            D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT,
                                            D3D11_FILTER_MIN_MAG_MIP_LINEAR};
    static const std::uint32_t kCompare[3] = {D3D11_FILTER_COMPARISON_MIN_MAG_MIP_POINT,
                                              D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT,
                                              D3D11_FILTER_COMPARISON_MIN_MAG_LINEAR_MIP_POINT};
    // Filter values above 2 are treated as trilinear, which also keeps the table index in range.
    const int filter = key.filter < 3 ? key.filter : 2;
    D3D11_SAMPLER_DESC desc;
    // Depth comparison takes precedence over anisotropy. A plain key with anisotropy 4 becomes
    // anisotropic from level index 2 on; at index 1 it falls back to the table entry of its
    // filter.
    if ((key.flags & kD3D11SamplerDepthCompare) != 0)
        desc.Filter = kCompare[filter];
    else if (key.anisotropy > 1 && level >= kLevel9_3)
        desc.Filter = D3D11_FILTER_ANISOTROPIC;
    else
        desc.Filter = kPlain[filter];
    desc.AddressU = desc.AddressV = desc.AddressW =
        key.wrap == 0 ? D3D11_TEXTURE_ADDRESS_WRAP : D3D11_TEXTURE_ADDRESS_CLAMP;
    desc.MipLODBias = key.mipBias;
    desc.MaxAnisotropy = key.anisotropy;
    desc.ComparisonFunc = level < kLevel10_0 ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_LESS;
    // The full float range leaves the mip level unclamped.
    desc.MinLOD = -3.402823466e38f;
    desc.MaxLOD = 3.402823466e38f;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11Device* device = GetD3D11Device();
    if (device == nullptr || FAILED(device->CreateSamplerState(&desc, &sampler)))
        sampler = nullptr;
    SetD3D11DebugName(sampler, Format("SamplerState-%d-%d", key.filter, key.wrap));
    // A failure is stored as null too, so the same key is not tried again until
    // ClearTextureResources empties the cache.
    m_Samplers.emplace(key, sampler);
    return sampler;
}

ID3D11SamplerState* TexturesD3D11::GetBlitSampler(int kind)
{
    // The other fields keep their defaults, so kind 1 yields the key of filter 1, wrap 1 and
    // shares its sampler with any texture of those settings.
    D3D11SamplerKey key;
    key.filter = kind == 1 || kind == 3 ? 1 : 0;
    key.wrap = kind == 0 || kind == 1 ? 1 : 0;
    return GetSampler(key);
}

bool TexturesD3D11::SetTexture(int stage, int viewSlot, int samplerSlot, TextureID texture)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
        return false;
    const D3D11ActiveTargets& active = GetD3D11ActiveTargets();
    // A texture cannot be read while it is being drawn to, so the current colour target 0 is
    // refused; a record with an unordered access view is let through.
    if (active.colorCount > 0 && active.color[0] != nullptr && active.color[0]->textureID == texture &&
        record->unorderedAccessView == nullptr)
        return false;
    ID3D11SamplerState* sampler;
    // The bias is a marker here, not a real offset: the new key drops it and the comparison flag,
    // so the shader reads stored depth values through a plain bilinear clamp sampler.
    if (record->sampler.mipBias == kNoCompareBias && (record->sampler.flags & kD3D11SamplerDepthCompare) != 0)
    {
        D3D11SamplerKey bilinearClamp;
        bilinearClamp.filter = 1;
        bilinearClamp.wrap = 1;
        sampler = GetSampler(bilinearClamp);
    }
    else
        sampler = GetSampler(record->sampler);
    ID3D11DeviceContext* context = GetD3D11Context();
    // A negative samplerSlot passes, as it asks for the view alone. With no context or a slot out
    // of range nothing is bound, and the result tells only whether the stage was valid.
    if (context == nullptr || stage < 1 || stage > 5 || viewSlot < 0 || viewSlot >= 32 || samplerSlot >= 32)
        return stage >= 1 && stage <= 5;
    const UINT view = static_cast<UINT>(viewSlot);
    ID3D11ShaderResourceView* views[1] = {record->view};
    switch (stage)
    {
    case 1:
        context->VSSetShaderResources(view, 1, views);
        break;
    case 2:
        context->PSSetShaderResources(view, 1, views);
        break;
    case 3:
        context->GSSetShaderResources(view, 1, views);
        break;
    case 4:
        context->HSSetShaderResources(view, 1, views);
        break;
    default:
        context->DSSetShaderResources(view, 1, views);
        break;
    }
    // The view is set on every call, the sampler only when it differs from the recorded one.
    // Stages count from 1, so row 0 of the table stays unused.
    if (samplerSlot >= 0 && m_BoundSamplers[stage][samplerSlot] != sampler)
    {
        m_BoundSamplers[stage][samplerSlot] = sampler;
        const UINT slot = static_cast<UINT>(samplerSlot);
        switch (stage)
        {
        case 1:
            context->VSSetSamplers(slot, 1, &sampler);
            break;
        case 2:
            context->PSSetSamplers(slot, 1, &sampler);
            break;
        case 3:
            context->GSSetSamplers(slot, 1, &sampler);
            break;
        case 4:
            context->HSSetSamplers(slot, 1, &sampler);
            break;
        default:
            context->DSSetSamplers(slot, 1, &sampler);
            break;
        }
    }
    return true;
}

void TexturesD3D11::SetTextureParams(TextureID texture, int filter, int wrap, int anisotropy, float mipBias,
                                     bool hasMips)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
        return;
    record->sampler.filter = static_cast<std::uint8_t>(filter);
    record->sampler.wrap = static_cast<std::uint8_t>(wrap);
    record->sampler.anisotropy = static_cast<std::uint8_t>(anisotropy);
    // Only the positive marker is replaced; -1337 is stored as it is and acts later in SetTexture.
    record->sampler.mipBias = mipBias == kIgnoredBias ? 0.0f : mipBias;
    // Changes the mip bit alone, so the depth comparison bit set by RegisterRenderTexture
    // survives.
    if (hasMips)
        record->sampler.flags |= kD3D11SamplerHasMips;
    else
        record->sampler.flags &= static_cast<std::uint8_t>(~kD3D11SamplerHasMips);
}

void TexturesD3D11::DeleteTexture(TextureID texture)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
        return;
    RemoveTilePool(texture);
    // Must come before Free, which overwrites the first byte of the texture pointer. The id is
    // removed last, since the lookup needs it and it must not go on leading to a freed record.
    ReleaseHeld(*record);
    TextureRecordPool::Get().Free(record);
    TextureIdMap::Get()->RemoveTexture(texture);
}

namespace
{
// A plug-in's view and its texture, each with one reference the record holds until the
// texture is deleted (the plug-in may release its own at any time).
void HoldNativeView(TextureRecordD3D11& record, ID3D11ShaderResourceView* view)
{
    record.view = view;
    record.texture = view != nullptr ? view->GetResource() : nullptr;
    if (record.view != nullptr)
        record.view->AddRef();
    if (record.texture != nullptr)
        record.texture->AddRef();
    record.ownsObjects = true;
}

// Gives back the references of uploaded and plug-in textures and does nothing for render textures.
// Clearing the pointers and the flag makes a second call harmless.
void ReleaseHeld(TextureRecordD3D11& record)
{
    if (!record.ownsObjects)
        return;
    if (record.unorderedAccessView != nullptr)
        record.unorderedAccessView->Release();
    if (record.view != nullptr)
        record.view->Release();
    if (record.texture != nullptr)
        record.texture->Release();
    record.unorderedAccessView = nullptr;
    record.view = nullptr;
    record.texture = nullptr;
    record.ownsObjects = false;
}
} // namespace

void TexturesD3D11::RegisterNativeTexture(TextureID texture, ID3D11ShaderResourceView* view)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return;
    TextureRecordD3D11* record = TextureRecordPool::Get().Allocate();
    HoldNativeView(*record, view);
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
}

void TexturesD3D11::UpdateNativeTexture(TextureID texture, ID3D11ShaderResourceView* view)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
    {
        RegisterNativeTexture(texture, view);
        return;
    }
    // The record stays in place, so the id map needs no update and the sampler settings are kept.
    ReleaseHeld(*record);
    HoldNativeView(*record, view);
}

void TexturesD3D11::RegisterRenderTexture(TextureID texture, ID3D11Resource* resource,
                                          ID3D11ShaderResourceView* view, ID3D11View* unorderedAccessView,
                                          bool isDepth)
{
    TextureIdMap* map = TextureIdMap::Get();
    if (map == nullptr)
        return;
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
        record = TextureRecordPool::Get().Allocate();
    // No references are added, and ownsObjects is false to match: the surface must keep these
    // objects alive until the texture is unregistered.
    record->texture = resource;
    record->view = view;
    record->unorderedAccessView = unorderedAccessView;
    record->ownsObjects = false;
    if (isDepth)
        record->sampler.flags |= kD3D11SamplerDepthCompare;
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
}

void TexturesD3D11::UnregisterRenderTexture(TextureID texture)
{
    TextureRecordD3D11* record = FindTextureRecordD3D11(texture);
    if (record == nullptr)
        return;
    // ReleaseHeld is not called, because the objects belong to the surface.
    TextureRecordPool::Get().Free(record);
    TextureIdMap::Get()->RemoveTexture(texture);
}

TextureRecordD3D11* TexturesD3D11::RegisterUploadedTexture(TextureID texture, ID3D11Resource* resource,
                                                           ID3D11ShaderResourceView* view)
{
    TextureIdMap* map = TextureIdMap::Get();
    // On null nothing has been taken over, so the caller still owns its references.
    if (map == nullptr)
        return nullptr;
    TextureRecordD3D11* record = TextureRecordPool::Get().Allocate();
    record->texture = resource;
    record->view = view;
    // No AddRef here: the caller's references become the record's, and DeleteTexture releases
    // them.
    record->ownsObjects = true;
    map->UpdateTexture(texture, reinterpret_cast<intptr_t>(record));
    return record;
}
