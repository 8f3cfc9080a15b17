// The recording objects of our Direct3D 12: descriptor heaps, root signatures and their
// blobs, pipeline states, command allocators and lists, and the device's entry points that
// create them or write descriptors.
#include "Platform/D3D/D3D12.h"
#include "Runtime/FoundationHash/ByteCursor.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace d3d
{
namespace
{
// Takes over the one reference that `created` is born with and ends it on both paths. On success
// the caller is left with the reference that QueryInterface added. When the id isn't implemented,
// the Release here is the last one and the object is destroyed, so a failed create call leaks
// nothing.
template <class T> HRESULT HandOutObject(T* created, InterfaceId id, void** object)
{
    // The object already exists when the out pointer is checked, so it has to be released before
    // the error goes back. The create functions pass their pointer on unchecked and rely on this
    // test.
    if (object == nullptr)
    {
        created->Release();
        return E_INVALIDARG;
    }
    const HRESULT result = created->QueryInterface(id, object);
    created->Release();
    return result;
}

// Gives the IEEE bit pattern, not the rounded value, so that a float survives exactly in a call's
// integer argument list. 1.0f becomes 0x3f800000, and the upper 32 bits are zero. A reader of the
// record must compare against bits too.
std::uint64_t Bits(float value)
{
    std::uint32_t bits;
    // memcpy reads the representation without breaking the aliasing rules, as a pointer cast
    // would.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A null pointer becomes 0 in the record. The number only identifies the object: recording it
// takes no reference.
std::uint64_t Address(const void* pointer)
{
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The live heaps by CPU start, so that a handle finds its descriptor.
struct HeapRegistry
{
    std::mutex mutex;
    std::map<std::size_t, ID3D12DescriptorHeap*> heaps;
};
// The function-local static is built on first use, under the language's thread-safe
// initialisation, so a heap created during another file's static initialisation already finds a
// working registry.
HeapRegistry& Registry()
{
    static HeapRegistry registry;
    return registry;
}
// Heaps get disjoint address ranges (with a gap), on the CPU and the GPU side.
std::atomic<std::size_t> gNextCpuDescriptor{0x10000000u};
// Starts far above the CPU counter, so the two handles of one heap have different values. It
// advances just for shader-visible heaps, while the CPU counter advances for each heap.
std::atomic<std::uint64_t> gNextGpuDescriptor{0x7000000000ull};

// Put writes the low byte first, so a serialized blob begins with the characters R, T, S, G in
// that order. CreateRootSignature tests this word before it believes any count that follows.
constexpr std::uint32_t kRootSignatureMagic = 0x47535452u; // "RTSG"

// Appends the value as four bytes, lowest first, whatever the host's byte order. This must stay
// the mirror of the U32LE reads in CreateRootSignature: 0x01020304 is stored as 04 03 02 01.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Halves the size once per mip level and stops at 1, as a mip chain does: 256 at mip 2 gives 64,
// and 5 at mip 3 gives 0, which is raised to 1.
UINT MipSize(std::uint64_t size, UINT mip)
{
    // Shifting a 64-bit value by 64 or more is undefined, hence the test before the shift.
    const std::uint64_t level = mip < 64 ? size >> mip : 0;
    return level > 0 ? static_cast<UINT>(level) : 1u;
}

// Returns E_INVALIDARG in each case, so that a caller can report and leave in one statement. The
// blob holds the text with its terminating zero, and the caller owns it. A null errorBlob just
// drops the message.
HRESULT ErrorBlob(ID3DBlob** errorBlob, const char* text)
{
    if (errorBlob != nullptr)
        *errorBlob = new ID3DBlob(std::vector<std::uint8_t>(text, text + std::strlen(text) + 1));
    return E_INVALIDARG;
}
} // namespace

// ---- descriptor heaps

ID3D12DescriptorHeap::ID3D12DescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC& desc, UINT increment)
    : m_Desc(desc), m_Increment(increment)
{
    m_Descriptors.resize(desc.NumDescriptors);
    // The extra 0x10000 bytes are the gap between neighbours. Four descriptors at an increment of
    // 32 take 0x80 + 0x10000 = 0x10080, so a heap at 0x10000000 is followed by one at 0x10010080.
    // A handle that runs a little past its heap lands in the gap rather than in another heap's
    // first descriptor.
    const std::size_t span = std::size_t(desc.NumDescriptors) * increment + 0x10000u;
    // fetch_add reserves the range in one step, so heaps created on several threads still get
    // separate addresses.
    m_CpuStart = gNextCpuDescriptor.fetch_add(span);
    // Without the shader-visible flag no GPU range is reserved, and m_GpuStart keeps its initial
    // value.
    if ((desc.Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0)
        m_GpuStart = gNextGpuDescriptor.fetch_add(span);
    HeapRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Registered last, once the descriptors and both start addresses are set, because from here on
    // FindD3D12Descriptor can reach the heap from another thread.
    registry.heaps[m_CpuStart] = this;
}

// Takes the heap out of the map before its storage goes. A stale handle then falls to the next
// lower heap, if there is one, with an offset past that heap's end, and At answers nullptr.
ID3D12DescriptorHeap::~ID3D12DescriptorHeap()
{
    HeapRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.heaps.erase(m_CpuStart);
}

// Turns a byte offset from the heap's start into a descriptor. With an increment of 32, offset 96
// is descriptor 3, while offset 100 is refused because it points into the middle of one. The
// result points into m_Descriptors, so it's good only while the heap lives.
D3D12DescriptorContent* ID3D12DescriptorHeap::At(std::size_t offset)
{
    // The zero test must come first, since the remainder and the division that follow would divide
    // by it.
    if (m_Increment == 0 || offset % m_Increment != 0 || offset / m_Increment >= m_Descriptors.size())
        return nullptr;
    return &m_Descriptors[offset / m_Increment];
}

bool ID3D12DescriptorHeap::Implements(InterfaceId id) const
{
    return id == IID_ID3D12DescriptorHeap;
}

D3D12_CPU_DESCRIPTOR_HANDLE ID3D12DescriptorHeap::GetCPUDescriptorHandleForHeapStart() const
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    handle.ptr = m_CpuStart;
    return handle;
}

D3D12_GPU_DESCRIPTOR_HANDLE ID3D12DescriptorHeap::GetGPUDescriptorHandleForHeapStart() const
{
    D3D12_GPU_DESCRIPTOR_HANDLE handle;
    handle.ptr = m_GpuStart;
    return handle;
}

// Resolves a handle that is just a number. The map is ordered by start address, so the owner can
// only be the last heap that starts at or below the handle. With heaps at 0x10000000 and
// 0x10010080, the handle 0x10000040 gives the first heap and offset 0x40. Returns nullptr for an
// unknown address, a handle in a gap or a heap of another type.
D3D12DescriptorContent* FindD3D12Descriptor(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                            D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    HeapRegistry& registry = Registry();
    // Held until return, so the heap can't leave the registry between the search and the call to
    // At. It doesn't cover the caller's later use of the pointer.
    std::lock_guard<std::mutex> lock(registry.mutex);
    // upper_bound finds the first heap that starts above the handle. If that is the first entry,
    // or the map is empty, no heap starts at or below the handle, and stepping back would leave
    // the map. A zero handle ends here.
    auto found = registry.heaps.upper_bound(handle.ptr);
    if (found == registry.heaps.begin())
        return nullptr;
    --found;
    ID3D12DescriptorHeap* heap = found->second;
    const D3D12_DESCRIPTOR_HEAP_DESC desc = heap->GetDesc();
    if (desc.Type != type)
        return nullptr;
    // At makes the upper bound check: the map knows where a heap starts but not where it ends.
    return heap->At(handle.ptr - found->first);
}

// ---- root signatures

bool ID3DBlob::Implements(InterfaceId id) const
{
    return id == IID_ID3DBlob;
}

bool ID3D12RootSignature::Implements(InterfaceId id) const
{
    return id == IID_ID3D12RootSignature;
}

// Writes a private format of little-endian 32-bit words that CreateRootSignature reads back. The
// header has 4 words, a parameter 2 and a range 5, so one parameter with two ranges takes 16 + 8 +
// 40 = 64 bytes. A change to the order or number of words has to be made in both functions.
HRESULT D3D12SerializeRootSignature(const D3D12_ROOT_SIGNATURE_DESC* rootSignature, UINT version,
                                    ID3DBlob** blob, ID3DBlob** errorBlob)
{
    // Both outputs are cleared before anything can fail, so a caller that releases them after an
    // error finds null and not an old pointer.
    if (blob != nullptr)
        *blob = nullptr;
    if (errorBlob != nullptr)
        *errorBlob = nullptr;
    HRESULT injected;
    // A prepared result for this name wins over the argument checks. `injected` has no value of
    // its own and is read only when the call returns true.
    if (TakeD3D11NextResult("D3D12SerializeRootSignature", &injected))
        return injected;
    if (rootSignature == nullptr || blob == nullptr)
        return E_INVALIDARG;
    if (version != D3D_ROOT_SIGNATURE_VERSION_1)
        return ErrorBlob(errorBlob, "unsupported root signature version");
    if (rootSignature->NumStaticSamplers != 0)
        return ErrorBlob(errorBlob, "static samplers are not supported");
    if (rootSignature->NumParameters != 0 && rootSignature->pParameters == nullptr)
        return ErrorBlob(errorBlob, "parameters missing");
    std::vector<std::uint8_t> bytes;
    Put(bytes, kRootSignatureMagic);
    Put(bytes, version);
    Put(bytes, rootSignature->Flags);
    Put(bytes, rootSignature->NumParameters);
    for (UINT i = 0; i < rootSignature->NumParameters; ++i)
    {
        const D3D12_ROOT_PARAMETER& parameter = rootSignature->pParameters[i];
        // The range pointer is tested here because the loop below dereferences it without a
        // further check. An empty table is refused as well, so each parameter written has at least
        // one range.
        if (parameter.ParameterType != D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE ||
            parameter.DescriptorTable.NumDescriptorRanges == 0 ||
            parameter.DescriptorTable.pDescriptorRanges == nullptr)
            return ErrorBlob(errorBlob, "only descriptor tables with ranges are supported");
        Put(bytes, parameter.ShaderVisibility);
        Put(bytes, parameter.DescriptorTable.NumDescriptorRanges);
        for (UINT r = 0; r < parameter.DescriptorTable.NumDescriptorRanges; ++r)
        {
            const D3D12_DESCRIPTOR_RANGE& range = parameter.DescriptorTable.pDescriptorRanges[r];
            Put(bytes, range.RangeType);
            Put(bytes, range.NumDescriptors);
            Put(bytes, range.BaseShaderRegister);
            Put(bytes, range.RegisterSpace);
            Put(bytes, range.OffsetInDescriptorsFromTableStart);
        }
    }
    *blob = new ID3DBlob(std::move(bytes));
    return S_OK;
}

// Parses the blob without trusting its counts: each count is compared with the bytes that remain
// before anything is sized by it, and each enum value is range-checked before its cast. The layout
// becomes an object only when the whole blob has been read, so a bad blob leaves nothing to undo.
HRESULT ID3D12Device::CreateRootSignature(UINT nodeMask, const void* blob, std::size_t size, InterfaceId id,
                                          void** signature)
{
    if (signature != nullptr)
        *signature = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateRootSignature", &injected))
        return injected;
    // Node mask 0 and 1 both mean the single node; a higher bit would name a node that this device
    // doesn't have.
    if (blob == nullptr || nodeMask > 1)
        return E_INVALIDARG;
    ByteCursor reader(blob, size);
    const std::uint32_t magic = reader.U32LE();
    const std::uint32_t version = reader.U32LE();
    const std::uint32_t flags = reader.U32LE();
    const std::uint32_t count = reader.U32LE();
    // A parameter takes at least 8 bytes, its visibility and its range count, so a larger count
    // can't be true. With 48 bytes after the header the limit is 6. Dividing the remainder, and
    // not multiplying the count, keeps a huge count from overflowing, and the test keeps resize
    // from allocating for it.
    if (!reader.Ok() || magic != kRootSignatureMagic || version != D3D_ROOT_SIGNATURE_VERSION_1 ||
        count > reader.Remaining() / 8)
        return E_INVALIDARG;
    D3D12RootSignatureLayout layout;
    layout.flags = flags;
    layout.parameters.resize(count);
    for (D3D12RootParameterLayout& parameter : layout.parameters)
    {
        const std::uint32_t visibility = reader.U32LE();
        const std::uint32_t ranges = reader.U32LE();
        // The same bound for ranges, at 20 bytes each: 40 bytes left allow at most 2.
        if (!reader.Ok() || visibility > D3D12_SHADER_VISIBILITY_PIXEL || ranges > reader.Remaining() / 20)
            return E_INVALIDARG;
        parameter.visibility = static_cast<D3D12_SHADER_VISIBILITY>(visibility);
        parameter.ranges.resize(ranges);
        for (D3D12_DESCRIPTOR_RANGE& range : parameter.ranges)
        {
            const std::uint32_t type = reader.U32LE();
            range.NumDescriptors = reader.U32LE();
            range.BaseShaderRegister = reader.U32LE();
            range.RegisterSpace = reader.U32LE();
            range.OffsetInDescriptorsFromTableStart = reader.U32LE();
            // One test after the five reads is enough, because the values aren't used before it
            // and the layout is thrown away on failure.
            if (!reader.Ok() || type > D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER)
                return E_INVALIDARG;
            range.RangeType = static_cast<D3D12_DESCRIPTOR_RANGE_TYPE>(type);
        }
    }
    // The blob must be used up exactly. Bytes left over mean that its size and its counts
    // disagree.
    if (reader.Remaining() != 0)
        return E_INVALIDARG;
    return HandOutObject(new ID3D12RootSignature(std::move(layout)), id, signature);
}

// ---- pipeline states

ID3D12PipelineState::ID3D12PipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* graphics,
                                         const D3D12_COMPUTE_PIPELINE_STATE_DESC* compute)
    : m_Compute(compute != nullptr)
{
    if (graphics != nullptr)
        m_Graphics = *graphics;
    if (compute != nullptr)
        m_ComputeDesc = *compute;
    ID3D12RootSignature* signature = m_Compute ? m_ComputeDesc.pRootSignature : m_Graphics.pRootSignature;
    if (signature != nullptr)
        signature->AddRef();
}

ID3D12PipelineState::~ID3D12PipelineState()
{
    // Has to pick the signature by the same rule as the constructor, or the AddRef and the Release
    // would reach different objects.
    ID3D12RootSignature* signature = m_Compute ? m_ComputeDesc.pRootSignature : m_Graphics.pRootSignature;
    if (signature != nullptr)
        signature->Release();
}

bool ID3D12PipelineState::Implements(InterfaceId id) const
{
    return id == IID_ID3D12PipelineState;
}

HRESULT ID3D12Device::CreateGraphicsPipelineState(const D3D12_GRAPHICS_PIPELINE_STATE_DESC* desc,
                                                  InterfaceId id, void** state)
{
    if (state != nullptr)
        *state = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateGraphicsPipelineState", &injected))
        return injected;
    // The vertex shader is the one stage that must be present. The limit of 8 targets matches the
    // number of format slots that the loop below walks.
    if (desc == nullptr || desc->pRootSignature == nullptr || desc->VS.pShaderBytecode == nullptr ||
        desc->NumRenderTargets > 8 || desc->SampleDesc.Count == 0)
        return E_INVALIDARG;
    // The slots in use must be exactly the first NumRenderTargets. With 2 targets, slots 0 and 1
    // need a format and slots 2 to 7 must be DXGI_FORMAT_UNKNOWN; both a missing format and a
    // stray one are refused.
    for (UINT i = 0; i < 8; ++i)
        if ((i < desc->NumRenderTargets) != (desc->RTVFormats[i] != DXGI_FORMAT_UNKNOWN))
            return E_INVALIDARG;
    return HandOutObject(new ID3D12PipelineState(desc, nullptr), id, state);
}

HRESULT ID3D12Device::CreateComputePipelineState(const D3D12_COMPUTE_PIPELINE_STATE_DESC* desc,
                                                 InterfaceId id, void** state)
{
    if (state != nullptr)
        *state = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateComputePipelineState", &injected))
        return injected;
    if (desc == nullptr || desc->pRootSignature == nullptr || desc->CS.pShaderBytecode == nullptr)
        return E_INVALIDARG;
    return HandOutObject(new ID3D12PipelineState(nullptr, desc), id, state);
}

// ---- command allocators and lists

bool ID3D12CommandAllocator::Implements(InterfaceId id) const
{
    return id == IID_ID3D12CommandAllocator;
}

// The list shares ownership of its allocator, so the caller may release its own reference while
// the list is still in use. `allocator` must not be null, which CreateCommandList checks.
ID3D12GraphicsCommandList::ID3D12GraphicsCommandList(ID3D12CommandAllocator* allocator)
    : m_Allocator(allocator)
{
    m_Allocator->AddRef();
}

ID3D12GraphicsCommandList::~ID3D12GraphicsCommandList()
{
    // Copies that were recorded but never run still hold references on their resources, and these
    // must be given back here.
    DropCopies();
    m_Allocator->Release();
}

bool ID3D12GraphicsCommandList::Implements(InterfaceId id) const
{
    return id == IID_ID3D12GraphicsCommandList;
}

// Ends recording. From here until Reset, Record counts each call as a misuse instead of storing
// it, and AddCopy ignores its copy. Closing twice is a misuse too and changes nothing else.
HRESULT ID3D12GraphicsCommandList::Close()
{
    if (m_Closed)
    {
        ++m_Misuses;
        return E_FAIL;
    }
    m_Closed = true;
    return S_OK;
}

// Opens a closed list again and empties it. A list that is still open, or a null allocator, counts
// as a misuse and leaves the recording as it was. The pipeline state argument is ignored, so no
// SetPipelineState record comes from it.
HRESULT ID3D12GraphicsCommandList::Reset(ID3D12CommandAllocator* allocator, ID3D12PipelineState*)
{
    if (!m_Closed || allocator == nullptr)
    {
        ++m_Misuses;
        return E_FAIL;
    }
    // The new reference is taken before the old one is dropped. When the same allocator is passed
    // again and the list holds its last reference, the other order would destroy it in between.
    allocator->AddRef();
    m_Allocator->Release();
    m_Allocator = allocator;
    m_Closed = false;
    m_Calls.clear();
    // Copies that never ran are discarded along with the calls that recorded them, and their
    // resources are released.
    DropCopies();
    return S_OK;
}

// The single way into m_Calls, and so the place where a closed list is enforced for the recording
// methods. The arguments are plain 64-bit numbers whose meaning is fixed by position, so a reader
// depends on the order each method uses.
void ID3D12GraphicsCommandList::Record(const char* name, std::vector<std::uint64_t> args)
{
    if (m_Closed)
    {
        ++m_Misuses;
        return;
    }
    m_Calls.push_back({name, std::move(args)});
}

// Counts records, not API calls. ResourceBarrier and IASetVertexBuffers add one record per
// element, so a single call with three barriers counts as 3.
std::size_t ID3D12GraphicsCommandList::CountCalls(const std::string& name) const
{
    std::size_t count = 0;
    for (const D3D12Call& call : m_Calls)
        count += call.name == name ? 1 : 0;
    return count;
}

void ID3D12GraphicsCommandList::ResourceBarrier(UINT count, const D3D12_RESOURCE_BARRIER* barriers)
{
    // One record per barrier: resource, subresource, before, after.
    for (UINT i = 0; i < count && barriers != nullptr; ++i)
        Record("ResourceBarrier",
               {Address(barriers[i].Transition.pResource), barriers[i].Transition.Subresource,
                barriers[i].Transition.StateBefore, barriers[i].Transition.StateAfter});
}

void ID3D12GraphicsCommandList::SetGraphicsRootSignature(ID3D12RootSignature* signature)
{
    Record("SetGraphicsRootSignature", {Address(signature)});
}

void ID3D12GraphicsCommandList::SetComputeRootSignature(ID3D12RootSignature* signature)
{
    Record("SetComputeRootSignature", {Address(signature)});
}

void ID3D12GraphicsCommandList::SetPipelineState(ID3D12PipelineState* state)
{
    Record("SetPipelineState", {Address(state)});
}

void ID3D12GraphicsCommandList::SetDescriptorHeaps(UINT count, ID3D12DescriptorHeap* const* heaps)
{
    // The count comes first and is recorded as passed, even when the array is null and no
    // addresses follow it.
    std::vector<std::uint64_t> args{count};
    for (UINT i = 0; i < count && heaps != nullptr; ++i)
        args.push_back(Address(heaps[i]));
    Record("SetDescriptorHeaps", std::move(args));
}

void ID3D12GraphicsCommandList::SetGraphicsRootDescriptorTable(UINT parameter,
                                                               D3D12_GPU_DESCRIPTOR_HANDLE table)
{
    Record("SetGraphicsRootDescriptorTable", {parameter, table.ptr});
}

void ID3D12GraphicsCommandList::SetComputeRootDescriptorTable(UINT parameter,
                                                              D3D12_GPU_DESCRIPTOR_HANDLE table)
{
    Record("SetComputeRootDescriptorTable", {parameter, table.ptr});
}

// Six values per viewport follow the count, so viewport i starts at argument 1 + 6 * i. The width
// of viewport 1 is argument 9.
void ID3D12GraphicsCommandList::RSSetViewports(UINT count, const D3D12_VIEWPORT* viewports)
{
    std::vector<std::uint64_t> args{count};
    for (UINT i = 0; i < count && viewports != nullptr; ++i)
        args.insert(args.end(),
                    {Bits(viewports[i].TopLeftX), Bits(viewports[i].TopLeftY), Bits(viewports[i].Width),
                     Bits(viewports[i].Height), Bits(viewports[i].MinDepth), Bits(viewports[i].MaxDepth)});
    Record("RSSetViewports", std::move(args));
}

// Four values per rectangle follow the count, so rectangle i starts at argument 1 + 4 * i. The
// coordinates are signed and are sign-extended: a left edge of -1 is recorded as
// 0xffffffffffffffff.
void ID3D12GraphicsCommandList::RSSetScissorRects(UINT count, const D3D12_RECT* rects)
{
    std::vector<std::uint64_t> args{count};
    for (UINT i = 0; i < count && rects != nullptr; ++i)
        args.insert(args.end(),
                    {static_cast<std::uint64_t>(rects[i].left), static_cast<std::uint64_t>(rects[i].top),
                     static_cast<std::uint64_t>(rects[i].right),
                     static_cast<std::uint64_t>(rects[i].bottom)});
    Record("RSSetScissorRects", std::move(args));
}

void ID3D12GraphicsCommandList::OMSetStencilRef(UINT reference)
{
    Record("OMSetStencilRef", {reference});
}

void ID3D12GraphicsCommandList::OMSetRenderTargets(UINT count, const D3D12_CPU_DESCRIPTOR_HANDLE* targets,
                                                   bool singleRange,
                                                   const D3D12_CPU_DESCRIPTOR_HANDLE* depthStencil)
{
    // The record has four arguments for any count: the count, the handle of the first target, the
    // range flag and the depth handle. A null pointer is recorded as handle 0.
    Record("OMSetRenderTargets", {count, targets != nullptr ? targets->ptr : 0, singleRange ? 1u : 0u,
                                  depthStencil != nullptr ? depthStencil->ptr : 0});
}

// `color` must point to four floats, as it's read without a null test. The record has 6 arguments,
// or 10 when a rectangle is given; then the first rectangle's edges follow the count.
void ID3D12GraphicsCommandList::ClearRenderTargetView(D3D12_CPU_DESCRIPTOR_HANDLE target,
                                                      const float color[4], UINT rectCount,
                                                      const D3D12_RECT* rects)
{
    std::vector<std::uint64_t> args{target.ptr,     Bits(color[0]), Bits(color[1]),
                                    Bits(color[2]), Bits(color[3]), rectCount};
    if (rectCount > 0 && rects != nullptr)
        args.insert(args.end(),
                    {static_cast<std::uint64_t>(rects[0].left), static_cast<std::uint64_t>(rects[0].top),
                     static_cast<std::uint64_t>(rects[0].right),
                     static_cast<std::uint64_t>(rects[0].bottom)});
    Record("ClearRenderTargetView", std::move(args));
}

void ID3D12GraphicsCommandList::ClearDepthStencilView(D3D12_CPU_DESCRIPTOR_HANDLE target, UINT flags,
                                                      float depth, std::uint8_t stencil, UINT rectCount,
                                                      const D3D12_RECT*)
{
    Record("ClearDepthStencilView", {target.ptr, flags, Bits(depth), stencil, rectCount});
}

void ID3D12GraphicsCommandList::IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology)
{
    Record("IASetPrimitiveTopology", {topology});
}

void ID3D12GraphicsCommandList::IASetVertexBuffers(UINT startSlot, UINT count,
                                                   const D3D12_VERTEX_BUFFER_VIEW* views)
{
    // One record per view, each with its own slot: two views from start slot 3 give records for
    // slots 3 and 4. A null array records nothing.
    for (UINT i = 0; i < count && views != nullptr; ++i)
        Record("IASetVertexBuffers",
               {startSlot + i, views[i].BufferLocation, views[i].SizeInBytes, views[i].StrideInBytes});
}

void ID3D12GraphicsCommandList::IASetIndexBuffer(const D3D12_INDEX_BUFFER_VIEW* view)
{
    // An empty argument list marks a call that unbinds the index buffer, which keeps it distinct
    // from a view whose fields are all zero.
    if (view == nullptr)
        Record("IASetIndexBuffer", {});
    else
        Record("IASetIndexBuffer", {view->BufferLocation, view->SizeInBytes, view->Format});
}

void ID3D12GraphicsCommandList::DrawInstanced(UINT vertices, UINT instances, UINT firstVertex,
                                              UINT firstInstance)
{
    Record("DrawInstanced", {vertices, instances, firstVertex, firstInstance});
}

void ID3D12GraphicsCommandList::DrawIndexedInstanced(UINT indices, UINT instances, UINT firstIndex,
                                                     std::int32_t baseVertex, UINT firstInstance)
{
    // baseVertex may be negative and is sign-extended, so -4 is stored as 0xfffffffffffffffc. Cast
    // the argument back to a signed type to read it.
    Record("DrawIndexedInstanced",
           {indices, instances, firstIndex, static_cast<std::uint64_t>(baseVertex), firstInstance});
}

void ID3D12GraphicsCommandList::Dispatch(UINT x, UINT y, UINT z)
{
    Record("Dispatch", {x, y, z});
}

// Queues a copy for RunCopies and keeps both resources alive until then, since the caller may
// release them after recording. A closed list is ignored without counting, because the Record call
// before it has already counted the misuse. A copy with a null resource stays in the record but
// isn't queued.
void ID3D12GraphicsCommandList::AddCopy(const PendingCopy& copy)
{
    if (m_Closed || copy.destination.pResource == nullptr || copy.source.pResource == nullptr)
        return;
    copy.destination.pResource->AddRef();
    copy.source.pResource->AddRef();
    m_Copies.push_back(copy);
}

// Gives back the two references that AddCopy took for each entry. Clearing the list in the same
// call ensures that no entry is released twice, although the destructor, Reset and RunCopies all
// come through here.
void ID3D12GraphicsCommandList::DropCopies()
{
    for (PendingCopy& copy : m_Copies)
    {
        copy.destination.pResource->Release();
        copy.source.pResource->Release();
    }
    m_Copies.clear();
}

// Leaves two traces: a record for inspection and a pending copy that moves the bytes later. No
// data changes while recording.
void ID3D12GraphicsCommandList::CopyBufferRegion(ID3D12Resource* destination, std::uint64_t destinationOffset,
                                                 ID3D12Resource* source, std::uint64_t sourceOffset,
                                                 std::uint64_t bytes)
{
    Record("CopyBufferRegion",
           {Address(destination), destinationOffset, Address(source), sourceOffset, bytes});
    PendingCopy copy;
    copy.kind = kCopyBufferRegion;
    copy.destination.pResource = destination;
    // A buffer copy has no footprint; the Offset field just carries the byte offset to RunCopies,
    // which reads it from the same place.
    copy.destination.PlacedFootprint.Offset = destinationOffset;
    copy.source.pResource = source;
    copy.source.PlacedFootprint.Offset = sourceOffset;
    copy.bytes = bytes;
    AddCopy(copy);
}

void ID3D12GraphicsCommandList::CopyResource(ID3D12Resource* destination, ID3D12Resource* source)
{
    Record("CopyResource", {Address(destination), Address(source)});
    PendingCopy copy;
    copy.kind = kCopyResource;
    copy.destination.pResource = destination;
    copy.source.pResource = source;
    AddCopy(copy);
}

void ID3D12GraphicsCommandList::ResolveSubresource(ID3D12Resource* destination, UINT destinationSubresource,
                                                   ID3D12Resource* source, UINT sourceSubresource,
                                                   DXGI_FORMAT format)
{
    Record("ResolveSubresource",
           {Address(destination), destinationSubresource, Address(source), sourceSubresource, format});
    PendingCopy copy;
    copy.kind = kCopyResolve;
    copy.destination.pResource = destination;
    copy.destination.SubresourceIndex = destinationSubresource;
    copy.source.pResource = source;
    copy.source.SubresourceIndex = sourceSubresource;
    AddCopy(copy);
}

void ID3D12GraphicsCommandList::CopyTextureRegion(const D3D12_TEXTURE_COPY_LOCATION* destination, UINT x,
                                                  UINT y, UINT z, const D3D12_TEXTURE_COPY_LOCATION* source,
                                                  const D3D12_BOX* box)
{
    // Refused before Record, since both locations are dereferenced to build the arguments. Such a
    // call leaves no record, only a misuse.
    if (destination == nullptr || source == nullptr)
    {
        ++m_Misuses;
        return;
    }
    // One argument slot serves both kinds of location: a byte offset for a placed footprint, a
    // subresource index otherwise. The type recorded just before it tells which one it is.
    auto where = [](const D3D12_TEXTURE_COPY_LOCATION& location) -> std::uint64_t
    {
        return location.Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT ? location.PlacedFootprint.Offset
                                                                         : location.SubresourceIndex;
    };
    // Fills all six box arguments when no box is given. The record thus has 15 arguments either
    // way, with the box at positions 9 to 14.
    const std::uint64_t none = 0xffffffffu;
    Record("CopyTextureRegion", {Address(destination->pResource), destination->Type, where(*destination), x,
                                 y, z, Address(source->pResource), source->Type, where(*source),
                                 box ? box->left : none, box ? box->top : none, box ? box->front : none,
                                 box ? box->right : none, box ? box->bottom : none, box ? box->back : none});
    PendingCopy copy;
    copy.kind = kCopyTextureRegion;
    copy.destination = *destination;
    copy.source = *source;
    copy.x = x;
    copy.y = y;
    copy.z = z;
    copy.hasBox = box != nullptr;
    // The box is copied by value because the caller's pointer needs to last only for this call,
    // while the copy runs later.
    if (box != nullptr)
        copy.box = *box;
    AddCopy(copy);
}

void ID3D12GraphicsCommandList::ExecuteIndirect(ID3D12CommandSignature* signature, UINT maxCommands,
                                                ID3D12Resource* arguments, std::uint64_t argumentsOffset,
                                                ID3D12Resource* countBuffer, std::uint64_t countOffset)
{
    // Unlike a null location in CopyTextureRegion, this is counted and recorded all the same, with
    // 0 for the null address. Nothing is queued for RunCopies.
    if (signature == nullptr || arguments == nullptr)
        ++m_Misuses;
    Record("ExecuteIndirect", {Address(signature), maxCommands, Address(arguments), argumentsOffset,
                               Address(countBuffer), countOffset});
}

namespace
{
// One side of a texture copy as rows of storage units: the memory, its row pitch and rows
// per slice, and its extent in pixels.
struct CopySide
{
    // Borrowed from the resource's own vector, so it holds only while that vector isn't resized.
    // CopyRegion fills and uses it within one call.
    std::uint8_t* memory = nullptr;
    // Bytes from `memory` to the end of the storage, not the size of the whole resource; for a
    // placed footprint the part before the offset is already taken off.
    std::size_t size = 0;
    std::uint64_t pitch = 0;
    std::uint64_t rowsPerSlice = 0;
    UINT width = 0, height = 0, depth = 0;
};

// Brings both kinds of location to one form, so that CopyRegion needs a single addressing formula.
// A placed footprint takes its layout from the caller's description of a buffer, a subresource
// from the resource itself. Returns false when the location doesn't fit the resource or the format
// has no known block size.
bool DescribeSide(const D3D12_TEXTURE_COPY_LOCATION& location, CopySide* side, DXGI_FORMAT* format)
{
    ID3D12Resource* resource = location.pResource;
    UINT bytes = 0, blockWidth = 1, blockHeight = 1;
    if (location.Type == D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT)
    {
        const D3D12_SUBRESOURCE_FOOTPRINT& footprint = location.PlacedFootprint.Footprint;
        std::vector<std::uint8_t>& memory = resource->Memory();
        // The offset test must hold before the subtraction below, which would wrap for an offset
        // past the end. An offset equal to the size passes and leaves a side of 0 bytes.
        if (resource->GetDesc().Dimension != D3D12_RESOURCE_DIMENSION_BUFFER ||
            location.PlacedFootprint.Offset > memory.size() ||
            !GetD3D12FormatBlock(footprint.Format, &bytes, &blockWidth, &blockHeight))
            return false;
        side->memory = memory.data() + location.PlacedFootprint.Offset;
        side->size = memory.size() - static_cast<std::size_t>(location.PlacedFootprint.Offset);
        side->pitch = footprint.RowPitch;
        // Rows are counted in blocks and rounded up: a height of 10 with blocks 4 pixels high
        // gives (10 + 3) / 4 = 3 rows.
        side->rowsPerSlice = (footprint.Height + blockHeight - 1) / blockHeight;
        side->width = footprint.Width;
        side->height = footprint.Height;
        side->depth = footprint.Depth;
        *format = footprint.Format;
        return true;
    }
    UINT rowBytes = 0, rows = 0, depth = 0;
    if (!resource->GetSubresourceLayout(location.SubresourceIndex, &rowBytes, &rows, &depth))
        return false;
    std::vector<std::uint8_t>& memory = resource->SubresourceMemory(location.SubresourceIndex);
    const D3D12_RESOURCE_DESC desc = resource->GetDesc();
    // Subresources are numbered mip by mip within each array slice. With 10 mip levels,
    // subresource 12 is mip 2 of slice 1, so a width of 256 becomes 64 there.
    const UINT mip = location.SubresourceIndex % desc.MipLevels;
    side->memory = memory.data();
    side->size = memory.size();
    side->pitch = rowBytes;
    side->rowsPerSlice = rows;
    side->width = MipSize(desc.Width, mip);
    side->height = MipSize(desc.Height, mip);
    side->depth = depth;
    *format = desc.Format;
    return true;
}

// Copies the box of the source into the destination at (x, y, z), clipped to both sides;
// positions and sizes are in pixels, rounded to whole storage units of the source format.
void CopyRegion(const D3D12_TEXTURE_COPY_LOCATION& destination, UINT x, UINT y, UINT z,
                const D3D12_TEXTURE_COPY_LOCATION& source, const D3D12_BOX* box)
{
    CopySide to, from;
    DXGI_FORMAT toFormat = DXGI_FORMAT_UNKNOWN, fromFormat = DXGI_FORMAT_UNKNOWN;
    UINT bytes = 0, blockWidth = 1, blockHeight = 1;
    // The block size comes from the source and is used to address both sides. No pixels are
    // converted, so the two formats have to agree in block dimensions and bytes per block.
    if (!DescribeSide(destination, &to, &toFormat) || !DescribeSide(source, &from, &fromFormat) ||
        !GetD3D12FormatBlock(fromFormat, &bytes, &blockWidth, &blockHeight))
        return;
    D3D12_BOX region;
    if (box != nullptr)
        region = *box;
    else
    {
        region.right = from.width;
        region.bottom = from.height;
        region.back = from.depth;
    }
    region.right = std::min(region.right, from.width);
    region.bottom = std::min(region.bottom, from.height);
    region.back = std::min(region.back, from.depth);
    // Must stand between the clipping above and the subtractions below. These are unsigned, so an
    // empty or reversed box, or a position outside the destination, would otherwise wrap to a huge
    // extent.
    if (region.left >= region.right || region.top >= region.bottom || region.front >= region.back ||
        x >= to.width || y >= to.height || z >= to.depth)
        return;
    // Takes the smaller of what the box has left and what the destination has room for. A box from
    // 48 to 80 on a source 64 wide was cut to 64, leaving 16; at x = 24 in a destination 32 wide
    // just 8 pixels fit, so the width is 8.
    const UINT width = std::min(region.right - region.left, to.width - x);
    const UINT height = std::min(region.bottom - region.top, to.height - y);
    const UINT depth = std::min(region.back - region.front, to.depth - z);
    // Whole blocks, rounded up. A width of 8 in 4x4 blocks of 8 bytes is 2 blocks, or 16 bytes; a
    // width of 9 would be 3 blocks, or 24 bytes.
    const std::uint64_t rowBytes = std::uint64_t((width + blockWidth - 1) / blockWidth) * bytes;
    const UINT rows = (height + blockHeight - 1) / blockHeight;
    for (UINT slice = 0; slice < depth; ++slice)
        for (UINT row = 0; row < rows; ++row)
        {
            // Slice, row and column offsets in bytes. With a pitch of 256, 16 rows per slice and
            // 4x4 blocks of 8 bytes, front 1, top 8 and left 48 give 4096 + 512 + 96 = 4704 for
            // the first row. Both pitches are 64-bit, so the products are computed in 64 bits.
            const std::uint64_t fromAt = (region.front + slice) * from.pitch * from.rowsPerSlice +
                                         (region.top / blockHeight + row) * from.pitch +
                                         std::uint64_t(region.left / blockWidth) * bytes;
            const std::uint64_t toAt = (z + slice) * to.pitch * to.rowsPerSlice +
                                       (y / blockHeight + row) * to.pitch +
                                       std::uint64_t(x / blockWidth) * bytes;
            // The extents come from descriptions, and a footprint can claim more rows than its
            // buffer holds. Such a row is skipped on its own, and the rows that do fit are still
            // copied.
            if (fromAt + rowBytes > from.size || toAt + rowBytes > to.size)
                continue;
            // memmove, because source and destination can be the same resource with overlapping
            // rows.
            std::memmove(to.memory + toAt, from.memory + fromAt, static_cast<std::size_t>(rowBytes));
        }
}

// Copies as much as both sides hold. With 64 bytes asked for, 10 left in the destination and 50 in
// the source, it copies 10. An offset at or past the end copies nothing, and that early return
// also keeps the subtractions below from wrapping. The two vectors may be the same one, hence
// memmove.
void CopyBytes(std::vector<std::uint8_t>& to, std::uint64_t toOffset, const std::vector<std::uint8_t>& from,
               std::uint64_t fromOffset, std::uint64_t bytes)
{
    if (toOffset >= to.size() || fromOffset >= from.size())
        return;
    bytes = std::min({bytes, to.size() - toOffset, from.size() - fromOffset});
    std::memmove(to.data() + toOffset, from.data() + fromOffset, static_cast<std::size_t>(bytes));
}
} // namespace

// Carries out the queued copies in the order they were recorded, so a later copy sees the result
// of an earlier one. The queue is empty afterwards, while m_Calls is left untouched and can still
// be inspected.
void ID3D12GraphicsCommandList::RunCopies()
{
    for (const PendingCopy& copy : m_Copies)
    {
        ID3D12Resource* to = copy.destination.pResource;
        ID3D12Resource* from = copy.source.pResource;
        switch (copy.kind)
        {
        case kCopyBufferRegion:
            CopyBytes(to->Memory(), copy.destination.PlacedFootprint.Offset, from->Memory(),
                      copy.source.PlacedFootprint.Offset, copy.bytes);
            break;
        case kCopyResource:
            // The destination decides how both resources are treated. A buffer is one run of
            // bytes; a texture is copied subresource by subresource, up to the smaller of the two
            // counts. CopyBytes cuts each piece to the smaller side.
            if (to->GetDesc().Dimension == D3D12_RESOURCE_DIMENSION_BUFFER)
                CopyBytes(to->Memory(), 0, from->Memory(), 0, from->Memory().size());
            else
                for (UINT i = 0; i < to->GetSubresourceCount() && i < from->GetSubresourceCount(); ++i)
                    CopyBytes(to->SubresourceMemory(i), 0, from->SubresourceMemory(i), 0,
                              from->SubresourceMemory(i).size());
            break;
        case kCopyResolve:
            // One sample stands for all: the resolve is a copy of the subresource.
            CopyBytes(to->SubresourceMemory(copy.destination.SubresourceIndex), 0,
                      from->SubresourceMemory(copy.source.SubresourceIndex), 0,
                      from->SubresourceMemory(copy.source.SubresourceIndex).size());
            break;
        case kCopyTextureRegion:
            CopyRegion(copy.destination, copy.x, copy.y, copy.z, copy.source,
                       copy.hasBox ? &copy.box : nullptr);
            break;
        }
    }
    // The GPU is done with them: the references go (a swap chain can resize again).
    DropCopies();
}

// ---- device entry points

HRESULT ID3D12Device::CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE type, InterfaceId id, void** allocator)
{
    if (allocator != nullptr)
        *allocator = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateCommandAllocator", &injected))
        return injected;
    // Direct is the one list type accepted, here and in CreateCommandList.
    if (type != D3D12_COMMAND_LIST_TYPE_DIRECT)
        return E_INVALIDARG;
    return HandOutObject(new ID3D12CommandAllocator(), id, allocator);
}

// The initial pipeline state is accepted but ignored, as it is in Reset. The allocator is tested
// here because the list's constructor calls AddRef on it straight away.
HRESULT ID3D12Device::CreateCommandList(UINT nodeMask, D3D12_COMMAND_LIST_TYPE type,
                                        ID3D12CommandAllocator* allocator, ID3D12PipelineState*,
                                        InterfaceId id, void** list)
{
    if (list != nullptr)
        *list = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateCommandList", &injected))
        return injected;
    if (nodeMask > 1 || type != D3D12_COMMAND_LIST_TYPE_DIRECT || allocator == nullptr)
        return E_INVALIDARG;
    return HandOutObject(new ID3D12GraphicsCommandList(allocator), id, list);
}

HRESULT ID3D12Device::CreateDescriptorHeap(const D3D12_DESCRIPTOR_HEAP_DESC* desc, InterfaceId id,
                                           void** heap)
{
    if (heap != nullptr)
        *heap = nullptr;
    HRESULT injected;
    if (TakeD3D11NextResult("CreateDescriptorHeap", &injected))
        return injected;
    // Sampler heaps hold up to 2048 descriptors, the other types up to 1000000. A shader-visible
    // heap must be of the CBV/SRV/UAV or sampler type: the comparison relies on RTV and DSV being
    // the last two values of the enum.
    if (desc == nullptr || desc->NumDescriptors == 0 || desc->Type > D3D12_DESCRIPTOR_HEAP_TYPE_DSV ||
        desc->NumDescriptors > (desc->Type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER ? 2048u : 1000000u) ||
        ((desc->Flags & D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE) != 0 &&
         desc->Type >= D3D12_DESCRIPTOR_HEAP_TYPE_RTV))
        return E_INVALIDARG;
    return HandOutObject(new ID3D12DescriptorHeap(*desc, GetDescriptorHandleIncrementSize(desc->Type)), id,
                         heap);
}

// Wraps the lookup so that a handle which resolves to nothing, or to a heap of the wrong type, is
// counted on the device. Despite its name it also resolves the source handles in
// CopyDescriptorsSimple.
D3D12DescriptorContent* ID3D12Device::Destination(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                                  D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    D3D12DescriptorContent* content = FindD3D12Descriptor(handle, type);
    if (content == nullptr)
        ++m_Misuses;
    return content;
}

// The common first half of the view functions. The descriptor is reset as a whole before the kind
// and resource are set, so nothing of an earlier view, such as its hasDesc or counter, survives
// when a slot is reused. The caller then fills in its own description; nullptr means there's
// nothing to fill.
D3D12DescriptorContent* ID3D12Device::Write(D3D12_CPU_DESCRIPTOR_HANDLE handle,
                                            D3D12_DESCRIPTOR_HEAP_TYPE type, D3D12DescriptorKind kind,
                                            ID3D12Resource* resource)
{
    D3D12DescriptorContent* content = Destination(handle, type);
    if (content != nullptr)
    {
        *content = D3D12DescriptorContent();
        content->kind = kind;
        content->resource = resource;
    }
    return content;
}

void ID3D12Device::CreateSampler(const D3D12_SAMPLER_DESC* desc, D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER, kD3D12DescriptorSampler, nullptr);
    // With a null description the slot still becomes a sampler, with the default contents that
    // Write left in it. The other view functions behave the same way for their own kinds.
    if (content != nullptr && desc != nullptr)
        content->sampler = *desc;
}

void ID3D12Device::CreateConstantBufferView(const D3D12_CONSTANT_BUFFER_VIEW_DESC* desc,
                                            D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    // Passes no resource, since a constant buffer view names its memory by an address inside the
    // description.
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD3D12DescriptorConstantBuffer, nullptr);
    if (content != nullptr && desc != nullptr)
        content->constantBuffer = *desc;
}

void ID3D12Device::CreateShaderResourceView(ID3D12Resource* resource,
                                            const D3D12_SHADER_RESOURCE_VIEW_DESC* desc,
                                            D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD3D12DescriptorShaderResource, resource);
    if (content != nullptr && desc != nullptr)
    {
        content->shaderResource = *desc;
        // Tells an explicit description from a null one, for which Direct3D derives a default view
        // from the resource. Without the flag, a default description couldn't be told from one
        // that was never given.
        content->hasDesc = true;
    }
}

void ID3D12Device::CreateUnorderedAccessView(ID3D12Resource* resource, ID3D12Resource* counter,
                                             const D3D12_UNORDERED_ACCESS_VIEW_DESC* desc,
                                             D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kD3D12DescriptorUnorderedAccess, resource);
    if (content == nullptr)
        return;
    // Stored before the description is looked at, so the counter is kept even when `desc` is null.
    content->counter = counter;
    if (desc != nullptr)
    {
        content->unorderedAccess = *desc;
        content->hasDesc = true;
    }
}

void ID3D12Device::CreateRenderTargetView(ID3D12Resource* resource, const D3D12_RENDER_TARGET_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kD3D12DescriptorRenderTarget, resource);
    if (content != nullptr && desc != nullptr)
        content->renderTarget = *desc;
}

void ID3D12Device::CreateDepthStencilView(ID3D12Resource* resource, const D3D12_DEPTH_STENCIL_VIEW_DESC* desc,
                                          D3D12_CPU_DESCRIPTOR_HANDLE destination)
{
    D3D12DescriptorContent* content =
        Write(destination, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, kD3D12DescriptorDepthStencil, resource);
    if (content != nullptr && desc != nullptr)
        content->depthStencil = *desc;
}

// Copies slot by slot with a fresh lookup for each, so a range that runs out of its heap loses
// just the slots outside it. Both heaps must be of the given type, which also sets the step
// between handles.
void ID3D12Device::CopyDescriptorsSimple(UINT count, D3D12_CPU_DESCRIPTOR_HANDLE destination,
                                         D3D12_CPU_DESCRIPTOR_HANDLE source, D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    const UINT increment = GetDescriptorHandleIncrementSize(type);
    for (UINT i = 0; i < count; ++i)
    {
        // The index is widened before the multiplication, so the offset is computed in the
        // handle's own width. With an increment of 32, slot 3 lies 96 bytes after the start.
        D3D12_CPU_DESCRIPTOR_HANDLE to{destination.ptr + std::size_t(i) * increment};
        D3D12_CPU_DESCRIPTOR_HANDLE from{source.ptr + std::size_t(i) * increment};
        D3D12DescriptorContent* target = Destination(to, type);
        // Looked up even when the target has failed, so one slot with two bad handles counts as
        // two misuses.
        D3D12DescriptorContent* origin = Destination(from, type);
        if (target != nullptr && origin != nullptr)
            *target = *origin;
    }
}
} // namespace d3d
