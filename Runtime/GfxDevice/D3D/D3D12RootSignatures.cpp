/*
 * Turns the per-stage resource counts of a program into a Direct3D 12 root signature and keeps the
 * result for later requests with the same counts. The byte-wise comparisons make a layout usable
 * as the map key. On a miss, GetOrCreate collects descriptor ranges, groups them into tables,
 * notes which root parameter each table became, then serializes and creates the signature. The
 * cache owns the records, so the pointers it returns stay valid until Destroy.
 */
#include "Runtime/GfxDevice/D3D/D3D12RootSignatures.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/GfxDevice/D3D/D3D12Context.h"

#include <cstring>
#include <vector>

using namespace d3d;

// The struct is sixteen single bytes without padding, so memcmp sees nothing but counts and yields
// the strict order std::map needs.
bool ShaderResourceLayout::operator<(const ShaderResourceLayout& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) < 0;
}

bool ShaderResourceLayout::operator==(const ShaderResourceLayout& other) const
{
    return std::memcmp(this, &other, sizeof(*this)) == 0;
}

namespace
{
// Indexed by stage in the order of the layout's arrays; a different order here would hide tables
// from the stage that reads them.
const D3D12_SHADER_VISIBILITY kStageVisibility[kD3D12StageCount] = {
    D3D12_SHADER_VISIBILITY_VERTEX, D3D12_SHADER_VISIBILITY_PIXEL, D3D12_SHADER_VISIBILITY_GEOMETRY,
    D3D12_SHADER_VISIBILITY_HULL, D3D12_SHADER_VISIBILITY_DOMAIN};

// Each range starts at register 0 of space 0. Stage-specific visibility is what lets two stages
// both declare such a range without overlap.
D3D12_DESCRIPTOR_RANGE Range(D3D12_DESCRIPTOR_RANGE_TYPE type, UINT count, UINT offset)
{
    D3D12_DESCRIPTOR_RANGE range;
    range.RangeType = type;
    range.NumDescriptors = count;
    range.BaseShaderRegister = 0;
    range.RegisterSpace = 0;
    range.OffsetInDescriptorsFromTableStart = offset;
    return range;
}
} // namespace

const RootSignatureInfo* RootSignatureCache::GetOrCreate(const ShaderResourceLayout& layout)
{
    auto found = m_Records.find(layout);
    if (found != m_Records.end())
        return found->second;

    // Counts the tables added below. RandomWriteCount masks out bit 7, so a layout with just the
    // all-stages bit gets no random-write table.
    int parameterCount = layout.RandomWriteCount() != 0 ? 1 : 0;
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
        parameterCount += (layout.shaderResources[stage] != 0 || layout.constantBuffers[stage] != 0 ? 1 : 0) +
                          (layout.samplers[stage] != 0 ? 1 : 0);
    // At most 11 parameters and 22 ranges: small enough to reserve once.
    std::vector<D3D12_DESCRIPTOR_RANGE> ranges;
    // The root parameters keep raw pointers into this vector, so it must not reallocate while
    // tables are added. Two per parameter suffice: a view table has at most two ranges, the other
    // tables have one.
    ranges.reserve(static_cast<std::size_t>(parameterCount) * 2);
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    parameters.reserve(static_cast<std::size_t>(parameterCount));

    RootSignatureInfo* info = new RootSignatureInfo();
    info->layout = layout;
    // Stages without a table keep 0xFF, which cannot collide with a real parameter index, since
    // those end at 10.
    std::memset(info->viewTables, kD3D12NoRootParameter, sizeof(info->viewTables));
    std::memset(info->samplerTables, kD3D12NoRootParameter, sizeof(info->samplerTables));

    const bool allStages = (layout.randomWrites & kShaderResourceLayoutAllStages) != 0;
    // Call this after pushing the table's ranges: everything from firstRange to the end of the
    // vector becomes the table. The result is its root parameter index. One vertex constant
    // buffer, two pixel textures and one pixel sampler give viewTables[0] = 0, viewTables[1] = 1
    // and samplerTables[1] = 2.
    auto addTable = [&](std::size_t firstRange, D3D12_SHADER_VISIBILITY visibility)
    {
        D3D12_ROOT_PARAMETER parameter;
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
        parameter.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(ranges.size() - firstRange);
        parameter.DescriptorTable.pDescriptorRanges = ranges.data() + firstRange;
        parameter.ShaderVisibility = visibility;
        parameters.push_back(parameter);
        return static_cast<std::uint8_t>(parameters.size() - 1);
    };
    for (int stage = 0; stage < kD3D12StageCount; ++stage)
    {
        const D3D12_SHADER_VISIBILITY visibility =
            allStages ? D3D12_SHADER_VISIBILITY_ALL : kStageVisibility[stage];
        const UINT views = layout.shaderResources[stage];
        const UINT buffers = layout.constantBuffers[stage];
        if (views != 0 || buffers != 0)
        {
            // Buffers follow the views within one table: with 3 views and 2 buffers, the views
            // take slots 0 to 2 and the buffers slots 3 and 4. Descriptors have to be written in
            // that order.
            const std::size_t first = ranges.size();
            if (views != 0)
                ranges.push_back(Range(D3D12_DESCRIPTOR_RANGE_TYPE_SRV, views, 0));
            if (buffers != 0)
                ranges.push_back(Range(D3D12_DESCRIPTOR_RANGE_TYPE_CBV, buffers, views));
            info->viewTables[stage] = addTable(first, visibility);
        }
        if (layout.samplers[stage] != 0)
        {
            // Samplers need their own table because Direct3D 12 does not allow them beside other
            // descriptor types. As the table's sole range, the append offset resolves to 0.
            const std::size_t first = ranges.size();
            ranges.push_back(Range(D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER, layout.samplers[stage],
                                   D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND));
            info->samplerTables[stage] = addTable(first, visibility);
        }
    }
    if (layout.RandomWriteCount() != 0)
    {
        const std::size_t first = ranges.size();
        ranges.push_back(Range(D3D12_DESCRIPTOR_RANGE_TYPE_UAV, static_cast<UINT>(layout.RandomWriteCount()),
                               D3D12_DESCRIPTOR_RANGE_OFFSET_APPEND));
        info->randomWriteTable = addTable(first, D3D12_SHADER_VISIBILITY_ALL);
    }

    D3D12_ROOT_SIGNATURE_DESC desc;
    desc.NumParameters = static_cast<UINT>(parameters.size());
    desc.pParameters = parameters.empty() ? nullptr : parameters.data();
    desc.NumStaticSamplers = 0;
    desc.pStaticSamplers = nullptr;
    // A pipeline that uses an input layout needs this flag in its root signature.
    desc.Flags = D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;

    ID3DBlob* blob = nullptr;
    ID3DBlob* errors = nullptr;
    PFN_D3D12_SERIALIZE_ROOT_SIGNATURE serialize = GetD3D12SerializeRootSignature();
    ID3D12Device* device = GetD3D12Device();
    // A missing serializer becomes E_FAIL and so takes the same logging path as a failed call.
    const HRESULT serialized =
        serialize != nullptr ? serialize(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &errors) : E_FAIL;
    if (FAILED(serialized) || blob == nullptr)
        printf_console("d3d12: could not serialize a root signature [%x]%s%s\n",
                       static_cast<unsigned>(serialized), errors != nullptr ? ": " : "",
                       errors != nullptr ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    else if (device == nullptr)
        printf_console("d3d12: could not create a root signature: no device\n");
    else
    {
        const HRESULT created = device->CreateRootSignature(0, blob->GetBufferPointer(),
                                                            blob->GetBufferSize(), IID_ID3D12RootSignature,
                                                            reinterpret_cast<void**>(&info->rootSignature));
        if (FAILED(created))
        {
            info->rootSignature = nullptr;
            printf_console("d3d12: could not create a root signature [%x]\n", static_cast<unsigned>(created));
        }
    }
    // The logged error text points into the errors blob, so the blobs are released only after the
    // message is printed.
    SafeRelease(&blob);
    SafeRelease(&errors);
    // Failed records are stored too, so the next lookup of this layout returns early instead of
    // serializing again.
    m_Records.emplace(layout, info);
    return info;
}

// Invalidates the RootSignatureInfo pointers handed out so far. Clearing the map lets the
// destructor run this again after an explicit call without deleting twice.
void RootSignatureCache::Destroy()
{
    for (auto& entry : m_Records)
    {
        SafeRelease(&entry.second->rootSignature);
        delete entry.second;
    }
    m_Records.clear();
}
