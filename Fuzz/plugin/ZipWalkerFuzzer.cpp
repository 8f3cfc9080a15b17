// Walks arbitrary bytes as a zip archive, over a memory stream and over the entry lister. The
// walk must end (every next header lies after the previous one), each entry's data offset lies
// past its own header, and the two walks agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Plugin/kernel/IO/MemoryStream.h"
#include "Plugin/kernel/IO/Zip.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Compression.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SilenceKernelLog();
    if (size > (1u << 20))
        return 0;
    std::shared_ptr<IStream> stream =
        MemoryStream::Create(data, static_cast<uint32_t>(size), false, false, "zip");

    std::vector<zip_entry_t> entries;
    std::shared_ptr<zip_entry_t> entry;
    uint32_t header = 0;
    int code = ZipFirstEntry(stream, entry);
    while (code == 0 && entry)
    {
        // A header takes at least 30 bytes, so a walk longer than that is going round in circles.
        Check(entries.size() <= size / 30);
        Check(entry->offset >= header + 30 + entry->name.size());
        Check(stream->GetPosition() <= size);
        entries.push_back(*entry);
        header = entry->offset + entry->compressedSize;
        code = ZipNextEntry(stream, entry);
    }
    Check(code == 0 || code == -1 || code == -2 || code == -3);
    Check(!(code != 0 && entry));

    std::vector<ZipEntry> listed;
    const bool listedOk = Util::ListZipEntries(
        MemoryStream::Create(data, static_cast<uint32_t>(size), false, false, "zip"), listed);
    Check(listedOk == (code == 0));
    Check(listed.size() == entries.size());
    for (size_t i = 0; i < listed.size(); ++i)
    {
        Check(listed[i].name == entries[i].name);
        Check(listed[i].offset == entries[i].offset);
        Check(listed[i].compressed == (entries[i].method != 0));
    }
    return 0;
}
