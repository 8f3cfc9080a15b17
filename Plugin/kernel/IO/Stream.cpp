/*
 * Supplies the shared stream operations that can be built from a concrete stream's Read, Write and
 * capability queries. The single-byte calls are one-byte transfers, and the copies loop over a
 * 4096-byte stack buffer. Both copies move the two streams as they go and do not restore their
 * positions on failure.
 */
#include "Plugin/kernel/IO/Stream.h"

#include <algorithm>

#include "Plugin/kernel/Logger/Log.h"

namespace nbprv
{
namespace
{
constexpr uint32_t kCopyChunkSize = 4096;
}

int32_t BaseStream::ReadByte()
{
    if (!CanRead())
        return -1;
    uint8_t value = 0;
    return Read(&value, 1) == 1 ? static_cast<int32_t>(value) : -1;
}

uint32_t BaseStream::WriteByte(uint8_t value)
{
    if (!CanWrite())
        return 0;
    return Write(&value, 1);
}

bool BaseStream::CopyTo(std::shared_ptr<IStream> destination)
{
    uint8_t buffer[kCopyChunkSize];
    for (;;)
    {
        // The default IsEOF compares position with length, both 0 by default, so a stream without
        // them must override it or nothing is copied.
        if (IsEOF())
            return true;
        const uint32_t read = Read(buffer, kCopyChunkSize);
        // Read gives 0 for the end and for a failure alike, and either one ends the copy with
        // true.
        if (read == 0)
            return true;
        if (!destination || destination->Write(buffer, read) < read)
        {
            LogError(__FILE__, __LINE__, "nbprv::BaseStream::CopyTo", 0, "Failed to write to %s stream.",
                     destination ? destination->GetName() : "");
            return false;
        }
    }
}

bool BaseStream::CopyFragmentTo(std::shared_ptr<IStream> destination, uint32_t count)
{
    uint8_t buffer[kCopyChunkSize];
    uint32_t bytesLeft = count;
    while (bytesLeft > 0)
    {
        // Never asks for more than is left, so the source stops right after the fragment: 10000
        // bytes go as 4096, 4096 and 1808 when reads are full. Short reads just add rounds.
        const uint32_t read = Read(buffer, std::min(kCopyChunkSize, bytesLeft));
        if (read == 0)
        {
            LogError(__FILE__, __LINE__, "nbprv::BaseStream::CopyFragmentTo", 0,
                     "Failed to read from %s stream.", GetName());
            return false;
        }
        if (!destination || destination->Write(buffer, read) != read)
        {
            LogError(__FILE__, __LINE__, "nbprv::BaseStream::CopyFragmentTo", 0,
                     "Failed to write to %s stream.", destination ? destination->GetName() : "");
            return false;
        }
        bytesLeft -= read;
    }
    return true;
}
} // namespace nbprv
