// Feeds arbitrary bytes to the compact length-prefix decoders, directly and through a stream
// reader: no read may pass the data, an invalid first byte decodes as 0, and every valid value
// re-encodes to a prefix that decodes to the same value.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Encoding.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

namespace
{
// A read-only stream over the fuzzer's bytes.
class BytesStream : public BaseStream
{
public:
    BytesStream(const uint8_t* data, size_t size) : m_Data(data, data + size) {}
    uint32_t Read(void* buffer, uint32_t count) override
    {
        const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(m_Data.size()) - m_Position);
        if (n > 0)
            std::memcpy(buffer, m_Data.data() + m_Position, n);
        m_Position += n;
        return n;
    }
    uint32_t GetPosition() override { return m_Position; }
    uint32_t GetLength() override { return static_cast<uint32_t>(m_Data.size()); }
    bool CanRead() override { return m_Position < m_Data.size(); }
    const char* GetName() override { return "fuzz"; }

private:
    std::vector<uint8_t> m_Data;
    uint32_t m_Position = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogDisableOutputs(LogOutput::All);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);

    const unsigned int length = Util::GetMBSizeLength(bytes[0]);
    Check(length >= 1 && length <= 6);
    if (length <= size)
    {
        uint32_t value = 1;
        const unsigned int consumed = Util::DecodeMBSize(value, length, bytes.data());
        if (length == 6)
        {
            Check(consumed == 0 && value == 0);
        }
        else
        {
            Check(consumed == length);
            unsigned char encoded[5];
            const unsigned int encodedLength = Util::EncodeMBSize(value, encoded, length);
            uint32_t again = 0;
            Check(Util::DecodeMBSize(again, encoded) == encodedLength && again == value);
        }
    }

    // Through a reader: sizes, then strings with a compact prefix, until the data ends.
    auto reader = StreamReader::Create(std::make_shared<BytesStream>(data, size), false);
    uint32_t value = 0;
    const unsigned int read = Util::ReadMBSize(value, reader);
    Check(read <= std::min<size_t>(size, 5));
    auto strings = StreamReader::Create(std::make_shared<BytesStream>(data, size), false);
    for (int i = 0; i < 64 && !strings->IsEOF(); ++i)
    {
        nb::string text;
        const uint32_t consumed = strings->ReadMBString(text);
        Check(consumed <= size);
        Check(text.size() <= size);
        if (consumed == 0)
            break;
    }
    return 0;
}
