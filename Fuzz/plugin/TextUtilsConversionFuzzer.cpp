// Feeds arbitrary bytes to the UTF-8, UTF-16 and Windows-1250 conversions and checks that every
// result is valid UTF-8 and that valid input survives a round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

namespace
{
bool IsPrefix(const nb::string& prefix, const char* data, size_t size)
{
    // An empty input's data may be null, which memcmp must not see even for no bytes.
    return prefix.empty() || (prefix.size() <= size && std::memcmp(prefix.data(), data, prefix.size()) == 0);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Conversion errors are logged; keep the log quiet and off the disk while fuzzing.
    LogDisableOutputs(LogOutput::All);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // An exactly sized copy, so any read past the end is caught.
    std::vector<char> copy(bytes, bytes + size);
    const char* data = copy.data();

    const nb::wstring wide = Util::ToWideString(data, size);
    const nb::string back = Util::ToString(wide);
    Check(Util::IsValidUtf8(back.data(), back.size()));
    Check(IsPrefix(back, data, size));
    if (Util::IsValidUtf8(data, size))
        Check(back.size() == size);

    const nb::string upper = Util::ToUpper(data, size);
    Check(Util::IsValidUtf8(upper.data(), upper.size()));
    Check(upper.size() == back.size());
    Check(Util::ToLower(data, size).size() == back.size());

    const nb::string legacy = Util::Cp1250ToString(data, size);
    Check(Util::IsValidUtf8(legacy.data(), legacy.size()));
    Check(Util::Cp1250ToWideString(data, size).size() == size);

    std::vector<uint32_t> points;
    Util::ToCodePoints(nb::string(data, size), points);
    nb::string encoded;
    Util::FromCodePoints(points, encoded);
    Check(encoded == back);

    // The same bytes read as UTF-16 units.
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    const nb::string fromWide = Util::ToString(units.data(), units.size());
    Check(Util::IsValidUtf8(fromWide.data(), fromWide.size()));
    const nb::wstring again = Util::ToWideString(fromWide);
    Check(again.size() <= units.size() && std::equal(again.begin(), again.end(), units.begin()));
    Check(Util::ToUpper(units.data(), units.size()).size() == units.size());
    Check(Util::ToNarrowString(units.data(), units.size()).size() == units.size());
    return 0;
}
