/*
 * Builds the blob by appending: a block is reserved at the aligned end of the output, and a
 * context stack tracks where the next field goes. A pointer field is written before its pointee,
 * so its offset is a prediction of where the next Push will land. With copy reduction on, a
 * finished pointee that repeats earlier bytes is cut off again and its pointer redirected.
 */
#include "Runtime/Serialization/Files/BlobWrite.h"

BlobWrite::BlobWrite(container& output, uint32_t flags, int32_t targetPlatform)
    : m_Output(output), m_Target(targetPlatform), m_PushNext(true), m_ReduceCopy(false),
      m_Use64BitOffsets(targetPlatform == kRunningProcessTarget || targetPlatform == 19 ||
                        targetPlatform == 24 || targetPlatform == 25),
      m_Swap((flags & kSwapEndianess) != 0)
{
    m_Flags = flags;
}

void BlobWrite::EnsureRoom(size_t size)
{
    if (m_Output.size() < size)
        m_Output.resize_initialized(size, 0);
}

void BlobWrite::Push(size_t size, const void* source, size_t alignment)
{
    const size_t offset = AlignAddress(m_Output.size(), alignment);
    // Nested members then write into this block until a pointer with data sets the flag again.
    m_Context.push_back(Context{offset, 0, source, size});
    EnsureRoom(offset + size);
    m_PushNext = false;
}

void BlobWrite::TransferPtrImpl(bool hasData, ReduceCopyData* out, size_t alignment)
{
    m_PushNext = hasData;
    // Push recomputes this address from the output's size, so the field's own room must already be
    // reserved. With size 20, alignment 8 and the field at 8, the target is 24 and 16 is stored.
    const size_t target = AlignAddress(m_Output.size(), alignment);
    const size_t active = GetActiveOffset();
    WritePtrValueAtLocation(active, hasData ? static_cast<uint64_t>(int64_t(target) - int64_t(active)) : 0);
    if (out != nullptr)
    {
        if (hasData)
            *out = ReduceCopyData{active, target, m_Output.size()};
        else
            *out = ReduceCopyData{};
    }
    m_Context.back().advance += PointerSize();
}

void BlobWrite::WritePtrValueAtLocation(size_t offset, uint64_t value)
{
    const size_t width = m_Use64BitOffsets ? 8 : 4;
    EnsureRoom(offset + width);
    uint8_t bytes[8];
    for (size_t i = 0; i < width; ++i)
    {
        // Little-endian, or big-endian when swapping.
        const size_t shift = 8 * (m_Swap ? width - 1 - i : i);
        bytes[i] = uint8_t(value >> shift);
    }
    std::memcpy(m_Output.data() + offset, bytes, width);
}

void BlobWrite::ReduceCopyImpl(const ReduceCopyData& data, size_t alignment)
{
    if (!m_ReduceCopy || data.ptrPosition == size_t(ReduceCopyData::kNoData) || data.dataStart == 0 ||
        data.dataStart >= m_Output.size())
        return;
    // The pointee runs to the blob's end, including whatever it points to itself.
    const size_t length = m_Output.size() - data.dataStart;
    const uint8_t* pointee = m_Output.data() + data.dataStart;
    for (size_t candidate = 0; candidate < data.dataStart; candidate += alignment)
    {
        // A candidate may run into the pointee's own bytes; memcmp reads both ranges only.
        if (std::memcmp(m_Output.data() + candidate, pointee, length) != 0)
            continue;
        // Backward offsets are negative: candidate 16 for a field at 40 stores -24, whose low four
        // bytes suffice in a 32-bit field.
        WritePtrValueAtLocation(data.ptrPosition,
                                static_cast<uint64_t>(int64_t(candidate) - int64_t(data.ptrPosition)));
        if (data.blobSize > m_Output.size())
            m_Output.resize_initialized(data.blobSize, 0);
        else
            m_Output.resize_uninitialized(data.blobSize);
        return;
    }
}
