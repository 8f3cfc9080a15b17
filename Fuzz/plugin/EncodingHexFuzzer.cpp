// Feeds arbitrary, unterminated text to the hexadecimal decoder: no read may pass the given
// length, the result has length / 2 bytes, and the bytes survive a round trip through the
// encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Plugin/kernel/Utilities/Encoding.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    const char* input = text.empty() ? "" : text.data();

    const nb::string bytes = Util::FromHexString(input, size);
    Check(bytes.size() == size / 2);
    const nb::string hex = Util::ToHexString(bytes.data(), bytes.size());
    Check(hex.size() == bytes.size() * 2);
    Check(Util::FromHexString(hex) == bytes);

    // The input as bytes: encoding and decoding give them back.
    const nb::string encoded = Util::ToHexString(data, size);
    Check(Util::FromHexString(encoded) == nb::string(text.begin(), text.end()));
    return 0;
}
