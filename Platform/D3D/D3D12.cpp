/*
 * Models the Direct3D 12 runtime on the CPU: resources own byte vectors, fences are plain
 * counters, and a queue runs the copies of its command lists at once inside ExecuteCommandLists.
 * D3D12CreateDevice is the way in; the device then creates queues, resources, fences and command
 * signatures, handing each out through QueryInterface. Feature support, the debug layer flag and
 * the hold on fences are shared by the whole process, so a change reaches code using any device.
 * The debug layer is the exception: it is read once, when a device is created, and must be enabled
 * before that.
 */
#include "Platform/D3D/D3D12.h"

#include <atomic>

namespace d3d
{
namespace
{
// Set by EnableDebugLayer: devices created afterwards carry an info queue.
std::atomic<bool> gDebugLayer{false};
// Plain data without a lock, read by both D3D12CreateDevice and CheckFeatureSupport, so it is to
// be set while no other thread is asking about features.
D3D12FeatureSupport gD3D12Features;
std::atomic<std::uint64_t> gNextGpuAddress{0x100000000ull};

// Passes a new object to the caller. QueryInterface takes the caller's reference and Release drops
// the one from creation, so an object that lacks the requested interface is destroyed here instead
// of leaking.
template <class T> HRESULT HandOut(T* created, InterfaceId id, void** object)
{
    const HRESULT result = created->QueryInterface(id, object);
    created->Release();
    return result;
}
} // namespace

// Replaces the whole set at once. Devices keep no copy, so ones that already exist answer their
// next CheckFeatureSupport from the new values.
void SetD3D12FeatureSupportForTests(const D3D12FeatureSupport& support)
{
    gD3D12Features = support;
}

// The reference is to the live global, so what it shows changes with the next
// SetD3D12FeatureSupportForTests.
const D3D12FeatureSupport& GetD3D12FeatureSupport()
{
    return gD3D12Features;
}

// Narrows the name to ASCII one UTF-16 unit at a time: each unit from 0x80 up becomes '?', so a
// character stored as a surrogate pair turns into two of them. A null name sets an empty one.
HRESULT ID3D12Object::SetName(const char16_t* name)
{
    std::string text;
    for (; name != nullptr && *name != 0; ++name)
        text.push_back(*name < 0x80 ? static_cast<char>(*name) : '?');
    SetDebugName(text.data(), static_cast<UINT>(text.size()));
    return S_OK;
}

// Sorts formats by ranges of their numeric DXGI value, so the ranges depend on that numbering. The
// byte count is for one block, not one pixel: plain formats use 1x1 blocks, block-compressed ones
// 4x4, and the packed 4:2:2 ones 2x1, where 4 bytes cover two pixels.
bool GetD3D12FormatBlock(DXGI_FORMAT format, UINT* bytes, UINT* blockWidth, UINT* blockHeight)
{
    UINT size = 0, width = 1, height = 1;
    const UINT f = static_cast<UINT>(format);
    if (f >= 1 && f <= 4)
        size = 16;
    else if (f >= 5 && f <= 8)
        size = 12;
    else if (f >= 9 && f <= 22)
        size = 8;
    else if ((f >= 23 && f <= 47) || (f >= 87 && f <= 93))
        size = 4;
    else if ((f >= 48 && f <= 59) || f == 85 || f == 86 || f == 115)
        size = 2;
    else if (f >= 60 && f <= 65)
        size = 1;
    else if (f >= 70 && f <= 72)
        size = 8, width = height = 4;
    else if (f >= 73 && f <= 78)
        size = 16, width = height = 4;
    else if (f == static_cast<UINT>(DXGI_FORMAT_YUY2) || f == static_cast<UINT>(DXGI_FORMAT_G8R8_G8B8_UNORM))
        size = 4, width = 2;
    // A size of 0 means that no range matched. The outputs are left untouched then, so callers
    // must test the result before using them.
    if (size == 0)
        return false;
    // Each output is optional; CreateCommittedResource passes three nulls just to ask whether the
    // format is known.
    if (bytes != nullptr)
        *bytes = size;
    if (blockWidth != nullptr)
        *blockWidth = width;
    if (blockHeight != nullptr)
        *blockHeight = height;
    return true;
}

namespace
{
// The size of mip `mip` of an extent (at least 1).
UINT MipExtent(std::uint64_t size, UINT mip)
{
    // Shifting a 64-bit value by 64 or more is undefined, so such mips skip the shift and fall to
    // the minimum of 1 below.
    const std::uint64_t level = mip < 64 ? size >> mip : 0;
    return level > 0 ? static_cast<UINT>(level) : 1u;
}

// Width, height and depth of a texture subresource; false outside the texture.
bool SubresourceExtent(const D3D12_RESOURCE_DESC& desc, UINT subresource, UINT* width, UINT* height,
                       UINT* depth)
{
    if (desc.Dimension < D3D12_RESOURCE_DIMENSION_TEXTURE1D || desc.MipLevels == 0)
        return false;
    const bool volume = desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // The depth of a volume is not an array: its slices belong to one subresource and shrink with
    // the mip, whereas array slices each have their own mip chain.
    const UINT slices = volume ? 1u : desc.DepthOrArraySize;
    if (subresource >= static_cast<UINT>(desc.MipLevels) * slices)
        return false;
    // Subresources run through all mips of one slice before the next. With 3 mips and 2 slices,
    // index 4 is mip 1 of slice 1, so a width of 256 gives 128.
    const UINT mip = subresource % desc.MipLevels;
    *width = MipExtent(desc.Width, mip);
    *height = MipExtent(desc.Height, mip);
    *depth = volume ? MipExtent(desc.DepthOrArraySize, mip) : 1u;
    return true;
}

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment)
{
    // Division instead of a bit mask lets this work for any nonzero alignment, not just powers of
    // two. For example, 400 aligned to 256 becomes 512.
    return (value + alignment - 1) / alignment * alignment;
}
} // namespace

// Only buffers get a GPU address and memory up front. Texture memory is allocated per subresource
// on first use, in SubresourceMemory.
ID3D12Resource::ID3D12Resource(const D3D12_RESOURCE_DESC& desc, UINT heapType)
    : m_Desc(desc), m_HeapType(heapType)
{
    if (desc.Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        // 64 KiB apart, as buffers are placed.
        const std::uint64_t span = (desc.Width + 0xFFFFu) & ~std::uint64_t(0xFFFFu);
        // The atomic add returns the old value, so buffers created on several threads get ranges
        // that do not overlap. A width of 65537 reserves 131072 bytes, and an empty buffer still
        // takes 64 KiB so that its address stays unique.
        m_GpuAddress = gNextGpuAddress.fetch_add(span == 0 ? 0x10000u : span);
        m_Memory.assign(static_cast<std::size_t>(desc.Width), 0);
    }
}

UINT ID3D12Resource::GetSubresourceCount() const
{
    if (m_Desc.Dimension < D3D12_RESOURCE_DIMENSION_TEXTURE1D)
        return 0;
    const UINT slices = m_Desc.Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D ? 1u : m_Desc.DepthOrArraySize;
    return static_cast<UINT>(m_Desc.MipLevels) * slices;
}

// Gives the tightly packed layout used for the resource's own memory, counted in blocks: a 10x10
// texture with 4x4 blocks of 8 bytes has 3 rows of 24 bytes. GetCopyableFootprints pads its rows,
// so a copy between the two must step each side by its own pitch.
bool ID3D12Resource::GetSubresourceLayout(UINT subresource, UINT* rowBytes, UINT* rows, UINT* depth) const
{
    UINT width = 0, height = 0, slices = 0, bytes = 0, blockWidth = 1, blockHeight = 1;
    if (!SubresourceExtent(m_Desc, subresource, &width, &height, &slices) ||
        !GetD3D12FormatBlock(m_Desc.Format, &bytes, &blockWidth, &blockHeight))
        return false;
    *rowBytes = (width + blockWidth - 1) / blockWidth * bytes;
    *rows = (height + blockHeight - 1) / blockHeight;
    *depth = slices;
    return true;
}

// Returns the bytes of one texture subresource, zero-filled on first access. The table is sized
// for all subresources in one go, so later calls do not move the vectors and references handed out
// earlier stay valid.
std::vector<std::uint8_t>& ID3D12Resource::SubresourceMemory(UINT subresource)
{
    // Shared by all resources as the answer to a bad index, a buffer or an unknown format. It is
    // cleared before each return, so bytes a caller put in it do not show up in the next failed
    // lookup.
    static std::vector<std::uint8_t> none;
    UINT rowBytes = 0, rows = 0, depth = 0;
    if (!GetSubresourceLayout(subresource, &rowBytes, &rows, &depth))
    {
        none.clear();
        return none;
    }
    if (m_Subresources.size() < GetSubresourceCount())
        m_Subresources.resize(GetSubresourceCount());
    std::vector<std::uint8_t>& memory = m_Subresources[subresource];
    if (memory.empty())
        memory.assign(static_cast<std::size_t>(rowBytes) * rows * depth, 0);
    return memory;
}

// Lays out subresources one after another in a linear buffer, starting at baseOffset. Each output
// array is optional, but one that is given must have room for count entries.
void ID3D12Device::GetCopyableFootprints(const D3D12_RESOURCE_DESC* desc, UINT first, UINT count,
                                         std::uint64_t baseOffset,
                                         D3D12_PLACED_SUBRESOURCE_FOOTPRINT* layouts, UINT* numRows,
                                         std::uint64_t* rowSizes, std::uint64_t* totalBytes)
{
    std::uint64_t offset = baseOffset;
    std::uint64_t end = baseOffset;
    // Once false this stays false: both branches below test it, so the first bad subresource
    // blanks its own entry and all later ones, while the entries before it keep their values.
    bool valid = desc != nullptr;
    for (UINT i = 0; i < count; ++i)
    {
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT layout;
        UINT rows = 0;
        std::uint64_t rowSize = 0;
        UINT width = 0, height = 0, depth = 0, bytes = 0, blockWidth = 1, blockHeight = 1;
        // A buffer has just subresource 0, treated as a single row of bytes. Asking for more than
        // one makes the second entry, and with it the total, invalid.
        if (valid && desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER && first + i == 0)
        {
            layout.Offset = offset;
            layout.Footprint.Width = static_cast<UINT>(desc->Width);
            layout.Footprint.Height = layout.Footprint.Depth = 1;
            layout.Footprint.RowPitch =
                static_cast<UINT>(AlignUp(desc->Width, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT));
            rows = 1;
            rowSize = desc->Width;
            end = offset + desc->Width;
        }
        else if (valid && SubresourceExtent(*desc, first + i, &width, &height, &depth) &&
                 GetD3D12FormatBlock(desc->Format, &bytes, &blockWidth, &blockHeight))
        {
            // Placement is aligned before the offset is stored, so any gap lies in front of this
            // subresource and counts towards the total.
            offset = AlignUp(offset, D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT);
            rowSize = std::uint64_t((width + blockWidth - 1) / blockWidth) * bytes;
            rows = (height + blockHeight - 1) / blockHeight;
            const std::uint64_t pitch = AlignUp(rowSize, D3D12_TEXTURE_DATA_PITCH_ALIGNMENT);
            layout.Offset = offset;
            layout.Footprint.Format = desc->Format;
            // The footprint covers whole blocks: with 4x4 blocks, a mip 10 texels wide is reported
            // as 12.
            layout.Footprint.Width = (width + blockWidth - 1) / blockWidth * blockWidth;
            layout.Footprint.Height = rows * blockHeight;
            layout.Footprint.Depth = depth;
            layout.Footprint.RowPitch = static_cast<UINT>(pitch);
            // The last row of the last slice ends at its real data, without pitch padding. A
            // 100x100 texture of 4 bytes per pixel has rows of 400 bytes; with a 256-byte pitch
            // alignment the pitch is 512, so it ends at 99 * 512 + 400 = 51088.
            end = offset + pitch * rows * (depth - 1) + pitch * (rows - 1) + rowSize;
            // The next subresource starts after the full padded size, 51200 in that example, and
            // not at the trimmed end.
            offset = offset + pitch * rows * depth;
        }
        else
            valid = false;
        if (layouts != nullptr)
            layouts[i] = valid ? layout : D3D12_PLACED_SUBRESOURCE_FOOTPRINT();
        if (numRows != nullptr)
            numRows[i] = valid ? rows : 0;
        if (rowSizes != nullptr)
            rowSizes[i] = valid ? rowSize : 0;
    }
    // The total is measured from baseOffset, not from zero. All bits set marks failure, so it must
    // be checked before it is used as an allocation size.
    if (totalBytes != nullptr)
        *totalBytes = valid ? end - baseOffset : ~std::uint64_t(0);
}

bool ID3D12CommandSignature::Implements(InterfaceId id) const
{
    return id == IID_ID3D12CommandSignature;
}

// The root signature is ignored. The out pointer is cleared before anything can fail, so a caller
// who ignores the result finds null and not a stale pointer.
HRESULT ID3D12Device::CreateCommandSignature(const D3D12_COMMAND_SIGNATURE_DESC* desc, ID3D12RootSignature*,
                                             InterfaceId id, void** signature)
{
    if (signature != nullptr)
        *signature = nullptr;
    HRESULT injected;
    // A result queued under this call's name is returned in place of doing the work, and it takes
    // effect even before the arguments are checked.
    if (TakeD3D11NextResult("CreateCommandSignature", &injected))
        return injected;
    if (desc == nullptr || signature == nullptr || desc->ByteStride == 0 ||
        (desc->NumArgumentDescs > 0 && desc->pArgumentDescs == nullptr))
        return E_INVALIDARG;
    // Only the argument types are copied, into the signature's own vector, so the caller's
    // description is not needed after the call.
    std::vector<D3D12_INDIRECT_ARGUMENT_TYPE> arguments;
    for (UINT i = 0; i < desc->NumArgumentDescs; ++i)
        arguments.push_back(desc->pArgumentDescs[i].Type);
    return HandOut(new ID3D12CommandSignature(desc->ByteStride, std::move(arguments)), id, signature);
}

// Gives direct access to the buffer's own bytes, so writes are visible at once, without waiting
// for Unmap. Textures and buffers on the default heap are refused, and the read range is ignored.
HRESULT ID3D12Resource::Map(UINT subresource, const D3D12_RANGE*, void** data)
{
    if (data != nullptr)
        *data = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("Map", &injected))
        return injected;
    if (subresource != 0 || m_Desc.Dimension != D3D12_RESOURCE_DIMENSION_BUFFER ||
        m_HeapType == D3D12_HEAP_TYPE_DEFAULT)
        return E_INVALIDARG;
    // Maps may nest; each successful one, even with a null data pointer, needs its own Unmap.
    ++m_Maps;
    if (data != nullptr)
        *data = m_Memory.data();
    return S_OK;
}

// Records which bytes the caller says it wrote; no data moves here. A null range stands for the
// whole buffer, while an empty range is stored as given. Without an open map the call records
// nothing.
void ID3D12Resource::Unmap(UINT subresource, const D3D12_RANGE* writtenRange)
{
    if (subresource != 0 || m_Maps == 0)
        return;
    --m_Maps;
    if (writtenRange != nullptr)
        m_WrittenRanges.push_back(*writtenRange);
    else
        m_WrittenRanges.push_back(D3D12_RANGE{0, m_Memory.size()});
}

bool ID3D12Resource::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Resource;
}

bool ID3D12Fence::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Fence;
}

namespace
{
// While set, Signal notes the value but does not complete it, which imitates a GPU that is still
// busy. Clearing it completes nothing by itself: a held fence moves on at its next Signal or
// CompleteForTests.
std::atomic<bool> gFencesHeld{false};
}

void SetD3D12FencesHeldForTests(bool held)
{
    gFencesHeld.store(held);
}

ID3D12Fence::~ID3D12Fence() = default;

HRESULT ID3D12Fence::Signal(std::uint64_t value)
{
    // The requested value is kept apart from the completed one, so the two differ while fences are
    // held.
    m_Signalled = value;
    if (!gFencesHeld.load())
    {
        // The value must be stored before the events are set, because SetReachedEvents compares
        // the waiters with m_Value.
        m_Value = value;
        SetReachedEvents();
    }
    return S_OK;
}

void ID3D12Fence::CompleteForTests(std::uint64_t value)
{
    m_Value = value;
    SetReachedEvents();
}

// Sets the event at once if the value has already been reached, since no later signal might come
// to do it. Otherwise the handle is stored, so it must stay open until the fence gets there.
// Requests with a null event are counted too.
HRESULT ID3D12Fence::SetEventOnCompletion(std::uint64_t value, win32::Handle event)
{
    ++m_EventRequests;
    if (event == nullptr)
        return E_INVALIDARG;
    if (m_Value >= value)
        win32::SetEvent(event);
    else
        m_Waiters.push_back({value, event});
    return S_OK;
}

void ID3D12Fence::SetReachedEvents()
{
    // The index moves on only when nothing was erased, because erasing shifts the next waiter into
    // slot i. Each waiter is removed as its event is set, so it fires once per request.
    for (std::size_t i = 0; i < m_Waiters.size();)
    {
        if (m_Waiters[i].value <= m_Value)
        {
            win32::SetEvent(m_Waiters[i].event);
            m_Waiters.erase(m_Waiters.begin() + static_cast<std::ptrdiff_t>(i));
        }
        else
            ++i;
    }
}

bool ID3D12InfoQueue::Implements(InterfaceId id) const
{
    return id == IID_ID3D12InfoQueue;
}

// Each call adds its own list, so filters from separate calls stay distinguishable.
HRESULT ID3D12InfoQueue::AddStorageFilterEntries(const std::vector<UINT>& denyIds)
{
    m_Filters.push_back(denyIds);
    return S_OK;
}

bool ID3D12Debug::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Debug;
}

// The flag outlives this object, and nothing here turns it off again. Devices that already exist
// gain no info queue from it.
void ID3D12Debug::EnableDebugLayer()
{
    gDebugLayer.store(true);
}

// ---- command queue

ID3D12CommandQueue::ID3D12CommandQueue(ID3D12Device* device, const D3D12_COMMAND_QUEUE_DESC& desc)
    : m_Device(device), m_Desc(desc)
{
    // The queue keeps its device alive, so GetSwapChainAdapter works even after the caller has
    // released the device.
    m_Device->AddRef();
}

ID3D12CommandQueue::~ID3D12CommandQueue()
{
    m_Device->Release();
}

bool ID3D12CommandQueue::Implements(InterfaceId id) const
{
    return id == IID_ID3D12CommandQueue;
}

HRESULT ID3D12CommandQueue::Signal(ID3D12Fence* fence, std::uint64_t value)
{
    if (fence == nullptr)
        return E_INVALIDARG;
    return fence->Signal(value);
}

HRESULT ID3D12CommandQueue::Wait(ID3D12Fence* fence, std::uint64_t value)
{
    // Nothing else signals our fences, so a wait for a value never reached would hang.
    if (fence == nullptr || fence->GetCompletedValue() < value)
        return E_INVALIDARG;
    return S_OK;
}

void ID3D12CommandQueue::ExecuteCommandLists(UINT count, ID3D12GraphicsCommandList* const* lists)
{
    // All lists are checked before any runs, so one null or open list rejects the whole batch: no
    // copies are made, no execution is recorded, and the misuse count rises by one.
    std::vector<ID3D12GraphicsCommandList*> executed;
    for (UINT i = 0; i < count; ++i)
    {
        if (lists == nullptr || lists[i] == nullptr || !lists[i]->IsClosed())
        {
            ++m_Misuses;
            return;
        }
        executed.push_back(lists[i]);
    }
    // Copies run in submission order, so a later list sees what an earlier one wrote. They are
    // finished before this returns, and so before any Signal that follows on the same thread.
    for (ID3D12GraphicsCommandList* list : executed)
        list->RunCopies();
    m_Executions.push_back(std::move(executed));
}

// Builds a 2D render target from the swap chain's description. The buffer goes out with its
// creation reference, which the caller must release.
HRESULT ID3D12CommandQueue::CreateSwapChainBuffer(const SwapChainBufferDesc& desc, DXGIObject** buffer)
{
    D3D12_RESOURCE_DESC resource;
    resource.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    resource.Width = desc.width;
    resource.Height = desc.height;
    resource.DepthOrArraySize = static_cast<std::uint16_t>(desc.arraySize);
    resource.Format = desc.format;
    resource.SampleDesc.Count = desc.sampleCount;
    resource.Flags = D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    *buffer = new ID3D12Resource(resource);
    return S_OK;
}

IDXGIAdapter* ID3D12CommandQueue::GetSwapChainAdapter()
{
    return m_Device->GetAdapter();
}

// ---- device

ID3D12Device::ID3D12Device(IDXGIAdapter* adapter, bool debugLayer) : m_Adapter(adapter)
{
    // Either way the device ends up with one reference to an adapter, its own or the caller's, so
    // m_Adapter is not null and the destructor can release it unconditionally.
    if (m_Adapter != nullptr)
        m_Adapter->AddRef();
    else
        m_Adapter = new IDXGIAdapter(0);
    if (debugLayer)
        m_InfoQueue = new ID3D12InfoQueue();
}

ID3D12Device::~ID3D12Device()
{
    if (m_InfoQueue != nullptr)
        m_InfoQueue->Release();
    m_Adapter->Release();
}

bool ID3D12Device::Implements(InterfaceId id) const
{
    return id == IID_ID3D12Device;
}

// The info queue is a separate object reached through the device, so it is answered here and
// everything else goes to the base class. It exists only if the debug layer was on at creation;
// without it the caller gets E_NOINTERFACE.
HRESULT ID3D12Device::QueryInterface(InterfaceId id, void** object)
{
    if (id == IID_ID3D12InfoQueue)
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (m_InfoQueue == nullptr)
            return E_NOINTERFACE;
        m_InfoQueue->AddRef();
        *object = m_InfoQueue;
        return S_OK;
    }
    return DXGIObject::QueryInterface(id, object);
}

HRESULT ID3D12Device::CreateCommandQueue(const D3D12_COMMAND_QUEUE_DESC* desc, InterfaceId id, void** queue)
{
    // Bundles are recorded into other lists and not submitted to a queue, hence the refusal inside
    // the accepted range. A node mask of 0 or 1 means the single node.
    if (desc == nullptr || queue == nullptr || desc->Type > D3D12_COMMAND_LIST_TYPE_COPY ||
        desc->Type == D3D12_COMMAND_LIST_TYPE_BUNDLE || desc->NodeMask > 1)
        return E_INVALIDARG;
    ID3D12CommandQueue* created = new ID3D12CommandQueue(this, *desc);
    const HRESULT result = created->QueryInterface(id, queue);
    created->Release();
    return result;
}

// Each query demands the exact size of its structure before touching the data, then returns any
// configured failure, leaving the structure unchanged.
HRESULT ID3D12Device::CheckFeatureSupport(D3D12_FEATURE feature, void* data, UINT size)
{
    if (data == nullptr)
        return E_INVALIDARG;
    if (feature == D3D12_FEATURE_D3D12_OPTIONS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_D3D12_OPTIONS))
            return E_INVALIDARG;
        if (FAILED(gD3D12Features.optionsResult))
            return gD3D12Features.optionsResult;
        D3D12_FEATURE_DATA_D3D12_OPTIONS* options = static_cast<D3D12_FEATURE_DATA_D3D12_OPTIONS*>(data);
        *options = D3D12_FEATURE_DATA_D3D12_OPTIONS();
        options->ResourceBindingTier = gD3D12Features.resourceBindingTier;
        options->OutputMergerLogicOp = gD3D12Features.logicOps ? 1 : 0;
        options->TiledResourcesTier = 1;
        options->ResourceHeapTier = 1;
        options->MaxGPUVirtualAddressBitsPerResource = 40;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_FEATURE_LEVELS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_FEATURE_LEVELS))
            return E_INVALIDARG;
        // Unlike the FAILED tests of the other queries, this returns any code other than S_OK, so
        // a configured success code such as S_FALSE also ends the query with nothing filled in.
        if (gD3D12Features.featureLevelsResult != S_OK)
            return gD3D12Features.featureLevelsResult;
        D3D12_FEATURE_DATA_FEATURE_LEVELS* levels = static_cast<D3D12_FEATURE_DATA_FEATURE_LEVELS*>(data);
        if (levels->NumFeatureLevels == 0 || levels->pFeatureLevelsRequested == nullptr)
            return E_INVALIDARG;
        // Picks the highest requested level that does not exceed the configured maximum, in
        // whatever order they are listed: asked for 11_0, 12_0 and 11_1 with a maximum of 11_1, it
        // gives 11_1. If none fits, the answer is 0 and still S_OK.
        D3D_FEATURE_LEVEL best = static_cast<D3D_FEATURE_LEVEL>(0);
        for (UINT i = 0; i < levels->NumFeatureLevels; ++i)
        {
            const D3D_FEATURE_LEVEL level = levels->pFeatureLevelsRequested[i];
            if (level <= gD3D12Features.maxFeatureLevel && level > best)
                best = level;
        }
        levels->MaxSupportedFeatureLevel = best;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_ARCHITECTURE)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_ARCHITECTURE))
            return E_INVALIDARG;
        if (FAILED(gD3D12Features.architectureResult))
            return gD3D12Features.architectureResult;
        D3D12_FEATURE_DATA_ARCHITECTURE* architecture = static_cast<D3D12_FEATURE_DATA_ARCHITECTURE*>(data);
        // NodeIndex is an input; the caller must set it to 0 before the call.
        if (architecture->NodeIndex != 0)
            return E_INVALIDARG;
        architecture->TileBasedRenderer = gD3D12Features.tileBasedRenderer ? 1 : 0;
        architecture->UMA = gD3D12Features.uma ? 1 : 0;
        architecture->CacheCoherentUMA = gD3D12Features.cacheCoherentUMA ? 1 : 0;
        return S_OK;
    }
    if (feature == D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS)
    {
        if (size != sizeof(D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS))
            return E_INVALIDARG;
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS* query =
            static_cast<D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS*>(data);
        const UINT samples = query->SampleCount;
        // An unsupported format or sample count is not an error: the call succeeds with 0 quality
        // levels, so callers must look at the count and not just the result.
        query->NumQualityLevels = GetDXGIFormatBytesPerPixel(query->Format) != 0 &&
                                          (samples == 1 || samples == 2 || samples == 4 || samples == 8) &&
                                          samples <= GetMaxSampleCount()
                                      ? 1
                                      : 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

// The step differs by heap type, so descriptor offsets must be computed with the size for their
// own heap. A value outside the enumeration gives 0.
UINT ID3D12Device::GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type) const
{
    switch (type)
    {
    case D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV:
        return 32;
    case D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER:
        return 16;
    case D3D12_DESCRIPTOR_HEAP_TYPE_RTV:
    case D3D12_DESCRIPTOR_HEAP_TYPE_DSV:
        return 8;
    }
    return 0;
}

// Validates the description and creates the resource. The heap type is stored with it, because Map
// later decides by it; the heap flags and initial state are ignored.
HRESULT ID3D12Device::CreateCommittedResource(const D3D12_HEAP_PROPERTIES* heap, UINT,
                                              const D3D12_RESOURCE_DESC* desc, D3D12_RESOURCE_STATES,
                                              const D3D12_CLEAR_VALUE* clearValue, InterfaceId id,
                                              void** resource)
{
    if (heap == nullptr || desc == nullptr || resource == nullptr)
        return E_INVALIDARG;
    *resource = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateCommittedResource", &injected))
        return injected;
    if (desc->Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
    {
        // A buffer is described as one row of untyped bytes, so height, depth, mips and samples
        // must all be 1 and the format unknown. Upload buffers may not allow unordered access.
        if (desc->Width == 0 || desc->Width > kD3D12MaxBufferBytes || desc->Height != 1 ||
            desc->DepthOrArraySize != 1 || desc->MipLevels != 1 || desc->Format != DXGI_FORMAT_UNKNOWN ||
            desc->SampleDesc.Count != 1 || desc->Layout != D3D12_TEXTURE_LAYOUT_ROW_MAJOR ||
            clearValue != nullptr ||
            (heap->Type == D3D12_HEAP_TYPE_UPLOAD &&
             (desc->Flags & D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS) != 0))
            return E_INVALIDARG;
        return HandOut(new ID3D12Resource(*desc, heap->Type), id, resource);
    }
    // Clear values and multisampling are accepted only for textures that can be bound as a render
    // target or depth buffer.
    const bool target =
        (desc->Flags & (D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL)) !=
        0;
    const bool volume = desc->Dimension == D3D12_RESOURCE_DIMENSION_TEXTURE3D;
    // Only 2D and 3D textures pass; 1D ones are refused. For a volume, DepthOrArraySize is the
    // depth, which has its own limit of 2048, and multisampling is not allowed.
    if ((desc->Dimension != D3D12_RESOURCE_DIMENSION_TEXTURE2D && !volume) || desc->Width == 0 ||
        desc->Height == 0 || desc->Width > 16384 || desc->Height > 16384 || desc->DepthOrArraySize == 0 ||
        (volume && (desc->DepthOrArraySize > 2048 || desc->SampleDesc.Count != 1)) || desc->MipLevels > 15 ||
        !GetD3D12FormatBlock(desc->Format, nullptr, nullptr, nullptr) || desc->SampleDesc.Count == 0 ||
        (desc->SampleDesc.Count > 1 && !target) || (clearValue != nullptr && !target))
        return E_INVALIDARG;
    return HandOut(new ID3D12Resource(*desc, heap->Type), id, resource);
}

HRESULT ID3D12Device::CreateFence(std::uint64_t initialValue, UINT, InterfaceId id, void** fence)
{
    HRESULT injected;
    if (TakeD3D11NextResult("CreateFence", &injected))
        return injected;
    return HandOut(new ID3D12Fence(initialValue), id, fence);
}

// ---- exports

HRESULT D3D12CreateDevice(IDXGIAdapter* adapter, D3D_FEATURE_LEVEL minimumLevel, InterfaceId id,
                          void** device)
{
    // The level checks come before the null test, so a caller that only probes with a null device
    // pointer still learns whether its level is supported.
    if (minimumLevel < D3D_FEATURE_LEVEL_11_0)
        return E_INVALIDARG;
    if (minimumLevel > gD3D12Features.maxFeatureLevel)
        return DXGI_ERROR_NOT_CURRENTLY_AVAILABLE;
    if (device == nullptr)
        return S_FALSE; // only whether a device could be made was asked
    *device = nullptr;
    ID3D12Device* created = new ID3D12Device(adapter, gDebugLayer.load());
    const HRESULT result = created->QueryInterface(id, device);
    created->Release();
    return result;
}

// Each call makes a new object, but all of them act on the same global flag, so the caller may
// release it right after enabling the layer.
HRESULT D3D12GetDebugInterface(InterfaceId id, void** debug)
{
    ID3D12Debug* created = new ID3D12Debug();
    const HRESULT result = created->QueryInterface(id, debug);
    created->Release();
    return result;
}

void RegisterD3D12Module()
{
    // The table is static, so it stays valid after this returns, and the null pair is its last
    // entry. The casts to void* drop the signatures, so the compiler will not notice if an export
    // stops matching the type its callers expect.
    static const win32::BuiltinExport kExports[] = {
        {"D3D12CreateDevice", reinterpret_cast<void*>(&D3D12CreateDevice)},
        {"D3D12GetDebugInterface", reinterpret_cast<void*>(&D3D12GetDebugInterface)},
        {"D3D12SerializeRootSignature", reinterpret_cast<void*>(&D3D12SerializeRootSignature)},
        {nullptr, nullptr},
    };
    win32::RegisterBuiltinModule("d3d12.dll", kExports);
}
} // namespace d3d
