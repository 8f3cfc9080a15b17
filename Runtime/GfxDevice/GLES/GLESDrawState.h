#pragma once
// What the core/ES device keeps for its draws besides the shadow state: the constant buffers
// registered by programs (a CPU copy and a GL uniform buffer each, uploaded only when a value
// changed) and what the current program asks of every draw (its built-in matrices and the
// input topology of its geometry stage).

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GLESApi;

class GLESConstantBufferSet
{
public:
    struct Entry
    {
        uint32_t key = 0; // name id in the low 16 bits, size in bytes in the high 16 bits
        std::vector<uint8_t> data;
        uint32_t buffer = 0;
        int bindingPoint = -1;
        bool dirty = true;
    };

    static uint32_t MakeKey(int nameId, int size) { return uint32_t(nameId & 0xFFFF) | uint32_t(size) << 16; }

    // A zeroed buffer of `size` bytes under the name, unless one of that name and size exists.
    void Register(GLESApi& api, int nameId, int size);
    // The entry's index, -1 when absent; a binding point of 0 or more is stored in the entry.
    int Find(int nameId, int bindingPoint, int size);
    int FindByKey(uint32_t key) const;
    // Copies the bytes into the CPU copy and marks it dirty only when they differ; writes
    // outside the buffer are cut to it.
    void SetBytes(int index, size_t offset, const void* data, size_t byteCount);
    // Uploads every dirty entry whole, binds every entry that has a binding point, and
    // leaves all clean.
    void Commit(GLESApi& api);
    // Frees the copies and deletes the GL buffers.
    void Clear(GLESApi& api);
    // Drops every entry without GL calls (the context's objects are gone).
    void Forget() { m_Entries.clear(); }

    size_t GetCount() const { return m_Entries.size(); }
    const Entry& GetEntry(int index) const { return m_Entries[size_t(index)]; }

private:
    std::vector<Entry> m_Entries;
};

// The primitives `count` indices (or vertices) of the topology make: 0 for topologies
// without a primitive count.
int GetGLESPrimitiveCount(int topology, int count);

// What the program that draws next needs from each draw.
struct GLESDrawProgramInfo
{
    BuiltinInstanceMatrixBindings matrices;
    // The geometry stage's input topology, -1 without a geometry stage.
    int geometryInput = -1;
    // Per random-write slot (storage-buffer binding), the atomic counter the program declares
    // for the buffer there: its counter-buffer binding and byte offset, -1 none.
    struct RandomWriteCounter
    {
        int slot = -1;
        int offset = -1;
    };
    static constexpr int kRandomWriteSlots = 8;
    RandomWriteCounter randomWriteCounters[kRandomWriteSlots];
};
