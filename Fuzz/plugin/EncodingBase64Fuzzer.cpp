// Feeds arbitrary, unterminated text to the Base64 decoder: no read may pass the given length,
// a result is never larger than three bytes per four characters, and whatever decodes is
// re-encoded to a text that decodes to the same bytes. HTML escaping of the same bytes must
// stay in bounds too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Utilities/Encoding.h"
#include "Plugin/kernel/Utilities/StringUtils.h"
#include "Fuzz/plugin/FuzzSupport.h"

using namespace nbprv;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Decoding errors are logged; keep the log off the disk while fuzzing.
    LogDisableOutputs(LogOutput::All);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A heap copy of exactly size bytes, so that any read past the end is caught.
    std::vector<char> text(data, data + size);
    const char* input = text.empty() ? "" : text.data();

    const std::vector<uint8_t> decoded = Util::Base64Decode(input, size);
    Check(decoded.size() <= size / 4 * 3);
    if (!decoded.empty())
    {
        const nb::string again = Util::ToBase64(decoded.data(), decoded.size());
        const std::vector<uint8_t> twice = Util::Base64Decode(again.data(), again.size());
        Check(twice == decoded);
    }
    const nb::string viaString = Util::FromBase64(input, size);
    // An empty vector's data may be null, which memcmp must not see even for no bytes.
    Check(viaString.size() == decoded.size() &&
          (decoded.empty() || std::memcmp(viaString.data(), decoded.data(), decoded.size()) == 0));

    const nb::string escaped = Util::HtmlEscape(input, size);
    Check(escaped.size() >= (size == 0 ? 0 : 1));
    return 0;
}
