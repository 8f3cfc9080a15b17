// Feeds arbitrary bytes to the compressed-stream decoder, into a memory stream (decoded in
// place) and into a stream without a memory buffer (decoded block by block). Both must agree;
// a success yields exactly the size the header promised; every input also compresses and
// decompresses back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Compression.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

namespace
{
// A growable stream without a memory buffer.
class PlainStream : public BaseStream
{
public:
    uint32_t Write(const void* buffer, uint32_t count) override
    {
        if (m_Position + count > m_Data.size())
            m_Data.resize(m_Position + count);
        if (count > 0)
            std::memcpy(m_Data.data() + m_Position, buffer, count);
        m_Position += count;
        return count;
    }
    bool Seek(int32_t offset, SeekOrigin origin) override
    {
        if (origin != SeekOrigin::Begin || offset < 0 || static_cast<uint32_t>(offset) > m_Data.size())
            return false;
        m_Position = static_cast<uint32_t>(offset);
        return true;
    }
    uint32_t GetPosition() override { return m_Position; }
    bool CanWrite() override { return true; }
    bool CanSeek() override { return true; }
    uint32_t GetLength() override { return static_cast<uint32_t>(m_Data.size()); }
    bool HasLength() override { return true; }

    std::string m_Data;
    uint32_t m_Position = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size > (1u << 20))
        return 0;
    const auto length = static_cast<uint32_t>(size);

    // The header's promised size, to bound the memory a decode may take.
    uint32_t promised = 0;
    if (size >= 12)
        std::memcpy(&promised, data + 8, 4);
    const bool signed_ = size >= 4 && std::memcmp(data, "\x55\x5E\xAA\xC0", 4) == 0;
    if (signed_ && promised > (64u << 20))
        return 0;

    auto memory = MemoryStream::Create();
    const bool inPlace =
        Util::DecompressStream(MemoryStream::Create(data, length, false, false, "fuzz"), memory);
    auto plain = std::make_shared<PlainStream>();
    const bool blockwise =
        Util::DecompressStream(MemoryStream::Create(data, length, false, false, "fuzz"), plain);
    Check(inPlace == blockwise);
    if (inPlace)
    {
        const auto* decoded = static_cast<const char*>(memory->GetBuffer());
        Check(plain->m_Data.size() == memory->GetLength());
        Check(memory->GetLength() == 0 ||
              std::memcmp(decoded, plain->m_Data.data(), memory->GetLength()) == 0);
        if (signed_)
            Check(memory->GetLength() == promised);
        else
            Check(memory->GetLength() == length);
    }

    auto compressed = Util::Compress(MemoryStream::Create(data, length, false, true, "fuzz"));
    Check(static_cast<bool>(compressed));
    auto restored = Util::Decompress(compressed);
    Check(static_cast<bool>(restored));
    Check(restored->GetLength() == length);
    Check(length == 0 || std::memcmp(restored->GetBuffer(), data, length) == 0);
    return 0;
}
