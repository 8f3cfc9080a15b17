/*
 * Replays the recorded commands of a pass set-up with current property values. While the client
 * serializes, Call writes a command carrying the list and the sheet. Otherwise it computes each
 * patch value, stores it in the list's own recorded bytes and passes the list to the worker, if
 * there is one. On both paths the client then receives the stencil reference and, if the recording
 * set shaders, the active stages. Sheet values are read through one reader shared by the lists, so
 * it has to be installed before a replay needs them.
 */
#include "Runtime/GfxDevice/DisplayList.h"

#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Memory/MemLabels.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPassContext.h"

#include <cstring>

// An unknown kind has size 0, so StorePatchValue copies nothing for it.
std::uint32_t GetDisplayListPatchValueSize(int kind)
{
    switch (kind)
    {
    case GpuProgramParamPatches::kFloat:
        return 4;
    case GpuProgramParamPatches::kVector:
        return 16;
    case GpuProgramParamPatches::kMatrix:
        return 64;
    case GpuProgramParamPatches::kTexture:
        return sizeof(GfxTextureParam);
    case GpuProgramParamPatches::kBuffer:
        return 4;
    default:
        return 0;
    }
}

namespace
{
DisplayListSheetReader g_SheetReader;

// The sheet's bytes for an entry of a kind: at its source offset, else under its name in
// the kind's section; null when absent or when no reader is installed.
const void* FindSheetValue(const ShaderLab::PropertySheet* sheet, GpuProgramParamPatches::Kind kind,
                           const GpuProgramParamPatches::Entry& entry, std::uint32_t size)
{
    // Both functions are required, even for an entry whose source offset is already known and
    // needs no lookup.
    if (sheet == nullptr || g_SheetReader.findOffset == nullptr || g_SheetReader.valueBytes == nullptr)
        return nullptr;
    // A failed lookup gives -1, which is passed on unchecked: valueBytes has to answer null for an
    // offset outside the storage.
    const int offset =
        entry.source >= 0 ? entry.source : g_SheetReader.findOffset(*sheet, kind, entry.nameId);
    return g_SheetReader.valueBytes(*sheet, offset, size);
}
} // namespace

void SetDisplayListSheetReader(const DisplayListSheetReader& reader)
{
    g_SheetReader = reader;
}

const DisplayListSheetReader& GetDisplayListSheetReader()
{
    return g_SheetReader;
}

void ComputeDisplayListPatchValue(int kind, const GpuProgramParamPatches::Entry& entry,
                                  const ShaderLab::PropertySheet* sheet,
                                  const BuiltinShaderParamValues& builtins, std::uint8_t* out)
{
    typedef GpuProgramParamPatches Patches;
    ShaderLab::FastPropertyName name;
    name.index = entry.nameId;
    // Except for buffers, this settles where the value comes from: a built-in name whose slot is
    // out of range keeps the default and is not looked up in the sheet.
    const bool builtin = name.IsBuiltin();
    const int slot = name.BuiltinIndex();
    switch (kind)
    {
    case Patches::kFloat:
    case Patches::kVector:
    {
        const std::uint32_t size = GetDisplayListPatchValueSize(kind);
        // Floats and vectors share this path. A float uses only the first 4 bytes, so a built-in
        // float is the first component of its vector.
        Vector4f value;
        if (builtin)
        {
            if (slot < kBuiltinVectorParamCount)
                value = builtins.GetVectorParam(slot);
        }
        else if (const void* found = FindSheetValue(sheet, Patches::Kind(kind), entry, size))
            std::memcpy(&value, found, size);
        std::memcpy(out, &value, size);
        return;
    }
    case Patches::kMatrix:
    {
        Matrix4x4f value; // identity when nothing supplies it
        if (builtin)
        {
            if (slot < kBuiltinMatrixParamCount)
                value = builtins.GetMatrixParam(slot);
        }
        else if (const void* found = FindSheetValue(sheet, Patches::kMatrix, entry, 64))
            std::memcpy(value.m_Data, found, 64);
        std::memcpy(out, value.m_Data, 64);
        return;
    }
    case Patches::kTexture:
    {
        // The binding stays all zero unless a texture is found; the name index and sampler unit
        // are filled in only then.
        GfxTextureParam binding;
        binding.nameIndex = 0;
        binding.samplerUnit = 0;
        binding.textureID = 0;
        bool found = false;
        if (builtin)
        {
            if (slot < kBuiltinTexEnvParamCount)
            {
                found = true;
                // The fourth word of a built-in texture environment is taken as its texture ID.
                binding.textureID = builtins.GetTexEnvParam(slot).words[3];
            }
        }
        else if (entry.source >= 0 && sheet != nullptr && g_SheetReader.textureAt != nullptr)
        {
            // A texture patch designates the environment at its offset; one found by name
            // only at replay has no binding.
            TextureID textureID = 0;
            if (g_SheetReader.textureAt(*sheet, entry.source, textureID))
            {
                found = true;
                binding.textureID = textureID;
            }
        }
        if (found)
        {
            binding.nameIndex = entry.extra0;
            binding.samplerUnit = entry.extra1;
        }
        std::memcpy(out, &binding, sizeof(binding));
        return;
    }
    case Patches::kBuffer:
    {
        // Buffers have no built-in values: only the offset or the name counts.
        std::uint32_t value = 0;
        if (const void* found = FindSheetValue(sheet, Patches::kBuffer, entry, 4))
            std::memcpy(&value, found, 4);
        std::memcpy(out, &value, 4);
        return;
    }
    default:
        return;
    }
}

GfxDisplayList::GfxDisplayList(GfxDeviceClient* client, const void* data, std::uint32_t size,
                               const GpuProgramParamPatches& patches, bool shadersSet,
                               const bool stageActive[kShaderTypeCount], int stencilRef)
    : m_Client(client), m_Data(kMemGfxDevice), m_Patches(patches), m_ShadersSet(shadersSet),
      m_StencilRef(stencilRef)
{
    // The bytes need no initial value because the copy below overwrites all of them.
    m_Data.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Data.data(), data, size);
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        m_StageActive[stage] = stageActive[stage];
}

GfxDisplayList::~GfxDisplayList()
{
    // Dropping these references can delete the called lists too, and through them the lists they
    // call in turn.
    for (GfxDisplayList* called : m_CalledLists)
        called->Release();
}

void GfxDisplayList::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes what other threads did with the list before their release
    // visible to the deletion.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete_internal(this, kMemGfxDevice);
}

void GfxDisplayList::StorePatchValue(int kind, const GpuProgramParamPatches::Entry& entry, const void* value)
{
    // The offset is compared with the size first, so the unsigned subtraction cannot wrap. With
    // 100 recorded bytes, a matrix at offset 36 just fits, while one at 40 has only 60 bytes left
    // and is ignored.
    const std::uint32_t size = GetDisplayListPatchValueSize(kind);
    if (value == nullptr || entry.offset < 0 || std::uint32_t(entry.offset) > m_Data.size() ||
        m_Data.size() - std::uint32_t(entry.offset) < size)
        return;
    std::memcpy(m_Data.data() + entry.offset, value, size);
}

void GfxDisplayList::Call(const ShaderLab::ShaderPassContext& context)
{
    GfxDeviceClient& client = *m_Client;
    const ShaderLab::PropertySheet* sheet = context.properties;
    if (client.IsSerializing())
    {
        // The reference travels with the command; the worker drops it at the list's end.
        AddRef();
        // The recorded bytes are not patched on this path; the sheet goes along with the call.
        client.WriteDisplayListCall(*this, sheet);
    }
    else
    {
        const BuiltinShaderParamValues& builtins = client.GetBuiltinParamValues();
        // Large enough for the largest kind, the 64-byte matrix.
        std::uint8_t value[64];
        for (int kind = 0; kind < GpuProgramParamPatches::kKindCount; ++kind)
            for (const GpuProgramParamPatches::Entry& entry : m_Patches.lists[kind])
            {
                ComputeDisplayListPatchValue(kind, entry, sheet, builtins, value);
                StorePatchValue(kind, entry, value);
            }
        // The worker is handed the list only after the patch loop, since it must find the new
        // values in the recorded data.
        if (GfxDeviceWorker* worker = client.GetWorker())
            worker->CallDisplayList(*this);
    }
    // If the recording set no shaders, the client's active stages are left as they are; the
    // stencil reference is set in either case.
    if (m_ShadersSet)
        client.SetActiveShaderStages(m_StageActive);
    client.SetStencilRefOnly(m_StencilRef);
}
