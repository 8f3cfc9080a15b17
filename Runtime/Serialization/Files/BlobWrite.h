#pragma once
// Lays a structure graph out as one relocatable blob: every pointer is an OffsetPtr, a
// signed offset from the offset field to its target, so the whole blob can be copied,
// written out or read back in one piece. A BlobWrite writes for the running process's
// layout (target -2) or for another target's:
//   target -2 (this x86-64 build): 64-bit offset field, pointer size 8, no debug pointer (a
//       heap offset may not fit 32 bits, so the layout of targets 19, 24 and 25 is used);
//   targets 19, 24, 25: 64-bit offset field, pointer size 8;
//   every other target: 32-bit offset field, pointer size 4.
// Types written into blobs give their size and alignment in a layout (BlobSize(pointer
// size), kBlobAlignment); basic values use their own size.

#include "Runtime/Foundation/Containers/dynamic_array.h"
#include "Runtime/Foundation/Utilities/SwapEndianBytes.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <type_traits>

// A self-relative pointer of the running process's blobs: 0 is null.
template <typename T> class OffsetPtr
{
public:
    typedef T value_type;
    OffsetPtr() : m_Offset(0) {}
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    // Integer arithmetic on addresses: the target is usually another allocation, which
    // pointer arithmetic may not reach.
    T* Get() const
    {
        return IsNull() ? nullptr
                        : reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(&m_Offset) +
                                               static_cast<uintptr_t>(m_Offset));
    }
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0
                                     : static_cast<int64_t>(reinterpret_cast<uintptr_t>(target) -
                                                            reinterpret_cast<uintptr_t>(&m_Offset));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    static constexpr size_t kBlobAlignment = 4;
    static size_t BlobSize(size_t pointerSize) { return pointerSize; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferOffsetPtr(*this);
    }

private:
    int64_t m_Offset;
};

// Where a written pointer and its pointee lie, for de-duplication; 0xFFFFF marks none.
struct ReduceCopyData
{
    enum
    {
        kNoData = 0xFFFFF
    };
    size_t ptrPosition = kNoData;
    size_t dataStart = kNoData;
    size_t blobSize = kNoData;
};

class BlobWrite : public TransferBase
{
public:
    typedef dynamic_array<uint8_t, 16> container;
    enum
    {
        kRunningProcessTarget = -2
    };

    BlobWrite(container& output, uint32_t flags, int32_t targetPlatform);

    bool IsWriting() const { return true; }
    bool IsWritingPPtr() const { return true; }
    bool IsSerializingForGameRelease() const { return true; }
    bool IsWritingGameReleaseData() const { return true; }
    bool ConvertEndianess() const { return m_Swap; }
    bool NeedsInstanceIDRemapping() const { return (m_Flags & kReadWriteFromSerializedFile) != 0; }
    int32_t GetBuildingTargetPlatform() const { return m_Target; }
    bool IsBuildingTargetPlatform(int platform) const
    {
        return platform == -1 ? m_Target >= 1 : m_Target == platform;
    }
    // This build keeps no debug pointer after an offset (see the header comment).
    bool HasOffsetPtrWithDebugPtr() const { return false; }
    bool Use64BitOffsetPtr() const { return m_Use64BitOffsets; }
    bool AllowDataLayoutValidation() const { return PointerSize() == 8; }
    size_t PointerSize() const { return m_Use64BitOffsets ? 8 : 4; }
    void SetReduceCopy(bool reduce) { m_ReduceCopy = reduce; }

    static size_t AlignAddress(size_t address, size_t alignment)
    {
        return (address + alignment - 1) & ~(alignment - 1);
    }
    size_t GetActiveOffset() const { return m_Context.back().offset + m_Context.back().advance; }
    uint8_t* GetActiveBlobPtr() { return m_Output.data() + GetActiveOffset(); }

    void Push(size_t size, const void* source, size_t alignment);
    void TransferPtrImpl(bool hasData, ReduceCopyData* out, size_t alignment);
    void ReduceCopyImpl(const ReduceCopyData& data, size_t alignment);
    void WritePtrValueAtLocation(size_t offset, uint64_t value);
    void ValidateSerializedLayout(const void*, const char*) {}

    // Types without a blob layout of their own (plain records such as float4) keep the running
    // process's size and alignment.
    template <typename T> static size_t BlobSizeOf(size_t pointerSize)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else if constexpr (requires(size_t p) { T::BlobSize(p); })
            return T::BlobSize(pointerSize);
        else
            return sizeof(T);
    }
    template <typename T> static constexpr size_t BlobAlignmentOf()
    {
        if constexpr (std::is_arithmetic_v<T>)
            return sizeof(T);
        else if constexpr (requires { T::kBlobAlignment; })
            return T::kBlobAlignment;
        else
            return alignof(T);
    }

    template <typename T> void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        constexpr size_t alignment = BlobAlignmentOf<T>();
        const bool pushed = m_PushNext || m_Context.empty();
        if (pushed)
            Push(AlignAddress(BlobSizeOf<T>(PointerSize()), alignment), &data, alignment);
        m_Context.back().advance = AlignAddress(m_Context.back().advance, alignment);
        SerializeTraits<T>::Transfer(data, *this);
        if (pushed)
            m_Context.pop_back();
    }

    template <typename T> void TransferBasicData(T& data)
    {
        T value = data;
        if (m_Swap)
            SwapEndianBytes(value);
        EnsureRoom(GetActiveOffset() + sizeof(T));
        std::memcpy(GetActiveBlobPtr(), &value, sizeof(T));
        m_Context.back().advance += sizeof(T);
    }

    template <typename T> void TransferOffsetPtr(OffsetPtr<T>& pointer)
    {
        constexpr size_t alignment = BlobAlignmentOf<T>();
        ReduceCopyData reduce;
        TransferPtrImpl(!pointer.IsNull(), &reduce, alignment);
        if (pointer.IsNull())
            return;
        Transfer(*pointer.Get(), "data");
        ReduceCopyImpl(reduce, alignment);
    }

    // An array of `count` elements: the offset field refers to the first, and the elements
    // follow one another in one block after what is already written, each `alignment`-aligned.
    // A null pointer or a count of 0 writes a null offset and nothing else.
    template <typename T> void TransferOffsetPtrArray(OffsetPtr<T>& pointer, uint32_t count, size_t alignment)
    {
        const bool hasData = count != 0 && !pointer.IsNull();
        TransferPtrImpl(hasData, nullptr, alignment);
        if (!hasData)
            return;
        const size_t stride = AlignAddress(BlobSizeOf<T>(PointerSize()), alignment);
        Push(stride * count, pointer.Get(), alignment);
        const size_t block = m_Context.size() - 1;
        for (uint32_t i = 0; i < count; ++i)
        {
            m_Context[block].advance = stride * i;
            SerializeTraits<T>::Transfer(pointer.Get()[i], *this);
        }
        m_Context.pop_back();
    }

private:
    struct Context
    {
        size_t offset;
        size_t advance;
        const void* source;
        size_t size;
    };
    void EnsureRoom(size_t size);

    container& m_Output;
    int32_t m_Target;
    bool m_PushNext;
    bool m_ReduceCopy;
    bool m_Use64BitOffsets;
    bool m_Swap;
    std::deque<Context> m_Context;
};
