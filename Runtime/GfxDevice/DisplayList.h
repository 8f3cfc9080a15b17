#pragma once
// Display lists: the recorded commands of one pass set-up, replayed in place of applying
// the pass again. The device client records them (BeginRecording / EndRecording) into its
// growable recording stream; a list keeps a copy of that stream up to and including its
// end command, the patch entries that say where property values live in the recorded
// data, and the shader-stage and stencil state the recording left behind. Each replay
// brings the patched values up to date from the pass's property sheet and the device's
// built-in values. The sheets belong to the shaders layer above: the device reads them
// through the reader that layer installs (DisplayListSheetReader). Main thread.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <atomic>
#include <cstdint>
#include <vector>

class BuiltinShaderParamValues;
class GfxDeviceClient;
namespace ShaderLab
{
class PropertySheet;
class ShaderPassContext;
} // namespace ShaderLab

// How the device reads a pass's property sheet for the patch values of its display lists.
// The shaders layer installs its reader when it creates the global property sheet (the
// sheet the player's pass contexts hand the device), at start-up before any pass is
// applied; without a reader every value of a sheet counts as missing.
struct DisplayListSheetReader
{
    // The byte offset of the name's value in the sheet's section for a patch kind (float,
    // vector, matrix, buffer); -1 when the section lacks the name.
    int (*findOffset)(const ShaderLab::PropertySheet& sheet, GpuProgramParamPatches::Kind kind,
                      int nameId) = nullptr;
    // The `size` bytes at `offset` of the sheet's value storage; null when they lie outside it.
    const void* (*valueBytes)(const ShaderLab::PropertySheet& sheet, int offset,
                              std::uint32_t size) = nullptr;
    // The effective texture ID of the texture environment whose record lies at `offset`;
    // false when no texture record of the sheet lies there or it has no environment.
    bool (*textureAt)(const ShaderLab::PropertySheet& sheet, int offset, TextureID& textureID) = nullptr;
};
// Installs the reader (main thread; an empty reader removes it).
void SetDisplayListSheetReader(const DisplayListSheetReader& reader);
const DisplayListSheetReader& GetDisplayListSheetReader();

// Bytes a patch value of each kind occupies, in the recorded data and in the stream:
// float 4, vector 16, matrix 64, texture binding 12, buffer id 4.
std::uint32_t GetDisplayListPatchValueSize(int kind);

// The current value of one patch entry, written to `out` (GetDisplayListPatchValueSize
// bytes). Built-in names (top two bits set) read the built-in values; otherwise a
// non-negative source is a byte offset in the sheet's storage and a negative one looks the
// name up in the kind's section. Missing values (no sheet, name absent, offset outside
// the storage, no sheet reader installed) are 0, a zero vector, the identity matrix, a zero
// binding or buffer id.
void ComputeDisplayListPatchValue(int kind, const GpuProgramParamPatches::Entry& entry,
                                  const ShaderLab::PropertySheet* sheet,
                                  const BuiltinShaderParamValues& builtins, std::uint8_t* out);

class GfxDisplayList
{
public:
    // The recorded bytes are copied; the reference count starts at 1 (the caller's).
    GfxDisplayList(GfxDeviceClient* client, const void* data, std::uint32_t size,
                   const GpuProgramParamPatches& patches, bool shadersSet,
                   const bool stageActive[kShaderTypeCount], int stencilRef);
    virtual ~GfxDisplayList();
    // Replays the list with the context's property values: through the client's current
    // stream while it serializes, else at once on the calling thread.
    virtual void Call(const ShaderLab::ShaderPassContext& context);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; the list is deleted when none is left.
    void Release();
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // Lists whose replays this list's recording contains: the reference each of those
    // replays took now belongs to this list and is dropped with it.
    void AdoptCalledLists(std::vector<GfxDisplayList*>&& lists) { m_CalledLists = std::move(lists); }

    std::uint8_t* GetData() { return m_Data.data(); }
    const std::uint8_t* GetData() const { return m_Data.data(); }
    std::uint32_t GetSize() const { return std::uint32_t(m_Data.size()); }
    const GpuProgramParamPatches& GetPatches() const { return m_Patches; }
    bool GetShadersSet() const { return m_ShadersSet; }
    int GetStencilRef() const { return m_StencilRef; }

    // Stores one patch value at the entry's place in the recorded data (ignored when the
    // place lies outside it).
    void StorePatchValue(int kind, const GpuProgramParamPatches::Entry& entry, const void* value);

private:
    GfxDisplayList(const GfxDisplayList&) = delete;
    GfxDisplayList& operator=(const GfxDisplayList&) = delete;

    std::atomic<std::int32_t> m_RefCount{1};
    GfxDeviceClient* m_Client;
    dynamic_array<std::uint8_t> m_Data;
    GpuProgramParamPatches m_Patches;
    std::vector<GfxDisplayList*> m_CalledLists;
    bool m_ShadersSet;
    bool m_StageActive[kShaderTypeCount];
    int m_StencilRef;
};
