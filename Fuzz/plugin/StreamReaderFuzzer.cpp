// Feeds arbitrary bytes to the typed stream reader over a memory stream: strings with a 32-bit
// or a compact length prefix, fixed-width values and skips, chosen by the data itself. No read
// may pass the data, a string never holds more than the stream had left, and every count
// matches how far the stream moved.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/StreamReader.h"
#include "Plugin/kernel/IO/StreamWrapper.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size == 0 || size > (1u << 20))
        return 0;

    // The first byte picks the stream: a view of the bytes, or the same behind a wrapper that
    // cannot seek (Skip then reads through).
    const uint8_t mode = data[0];
    const auto length = static_cast<uint32_t>(size - 1);
    std::shared_ptr<IStream> memory = MemoryStream::Create(data + 1, length, false, false, "fuzz");
    std::shared_ptr<IStream> stream = memory;
    if (mode & 1)
        stream = StreamWrapper::Create(memory, true, false, false);
    auto reader = StreamReader::Create(stream, false);
    Check(static_cast<bool>(reader));

    for (int step = 0; step < 256 && !reader->IsEOF(); ++step)
    {
        const uint32_t before = memory->GetPosition();
        const uint32_t left = length - before;
        uint8_t op = 0;
        if (reader->Read(op) != 1)
            break;
        const uint32_t start = memory->GetPosition();
        uint32_t consumed = 0;
        nb::string text;
        switch (op % 5)
        {
        case 0:
            consumed = reader->Read(text);
            Check(text.size() <= left);
            // A cut length leaves the text empty; otherwise the count is the prefix and the text.
            Check(consumed < 4 ? text.empty() : consumed == 4 + text.size());
            break;
        case 1:
            consumed = reader->ReadMBString(text);
            Check(text.size() <= left);
            Check(consumed >= text.size() && consumed - text.size() <= 5);
            break;
        case 2:
        {
            uint64_t value = 0;
            consumed = reader->Read(value);
            Check(consumed <= 8);
            break;
        }
        case 3:
            consumed = reader->Skip(op);
            break;
        default:
            text = reader->ReadToEnd();
            consumed = static_cast<uint32_t>(text.size());
            break;
        }
        Check(memory->GetPosition() <= length);
        Check(memory->GetPosition() - start == consumed);
    }
    return 0;
}
