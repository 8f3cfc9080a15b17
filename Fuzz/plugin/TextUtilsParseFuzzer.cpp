// Feeds arbitrary, unterminated text to every ParseValue form and ParseHex: no read may pass
// the given length, and a failed parse must leave its output untouched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

namespace
{
template <typename T> void ParseKeeps(const char* data, size_t size, T sentinel)
{
    T out = sentinel;
    if (!Util::ParseValue(data, size, out))
        Check(out == sentinel);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    LogDisableOutputs(LogOutput::All);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // An exactly sized, unterminated copy, so any read past the end is caught.
    std::vector<char> copy(bytes, bytes + size);
    const char* data = copy.data();

    ParseKeeps<bool>(data, size, true);
    ParseKeeps<int>(data, size, 12345);
    ParseKeeps<long long>(data, size, 1234567890123LL);
    ParseKeeps<float>(data, size, 2.5f);
    ParseKeeps<double>(data, size, 3.25);

    nb::string text;
    Check(Util::ParseValue(data, size, text) && text.size() == size);
    nb::wstring wide;
    Check(Util::ParseValue(data, size, wide) && wide.size() <= size);

    uint32_t hex32 = 7;
    if (!Util::ParseHex(data, size, hex32))
        Check(hex32 == 7);
    uint64_t hex64 = 7;
    if (!Util::ParseHex(data, size, hex64))
        Check(hex64 == 7);
    return 0;
}
