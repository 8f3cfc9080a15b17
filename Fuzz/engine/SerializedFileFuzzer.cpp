// Opens arbitrary bytes as a serialized file held in memory (the first byte picks the base
// offset and the built-in-resources option) and queries every table the reader kept. Every
// count and range of the metadata is checked against what remains of the metadata block
// and the region, so no read may leave either.
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint32_t baseOffset = data[0] & 0x07;
    const uint32_t options = (data[0] & 0x08) != 0 ? kSerializedFileIsBuiltinResources : 0;
    // A copy of exactly the input, so a read past its end is a reported overflow.
    std::vector<uint8_t> bytes(data + 1, data + size);
    SerializedFile* file = new SerializedFile();
    const int32_t result = file->InitWithReader(new MemoryCacheReader(bytes.data(), bytes.size()),
                                                "fuzz.assets", nullptr, options, baseOffset);
    if (result != 0 && result != 1 && result != -1)
        abort();
    if (result == 0)
    {
        for (const SerializedFile::ObjectInfo& info : file->GetObjects())
        {
            // Every accepted object lies inside the region.
            if (uint64_t(baseOffset) + info.byteStart + info.byteSize > bytes.size())
                abort();
            // Tables out of order only make binary searches miss; both look-ups agree.
            int classID = 0, label = 0;
            LocalSerializedObjectIdentifier script;
            if (file->GetProduceData(info.localIdentifierInFile, classID, script, label) !=
                file->HasObject(info.localIdentifierInFile))
                abort();
        }
        std::vector<int64_t> listed;
        file->ListObjects(listed);
        (void)file->GetHighestLocalID();
        for (const FileIdentifier& external : file->GetExternalRefs())
            (void)external.pathName.size();
    }
    file->Release();
    return 0;
}
