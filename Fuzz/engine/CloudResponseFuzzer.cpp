// Bytes from the network and from archived event files of the cloud services: an answer's
// header text (with, after the first zero byte, an error text) parsed into a status code and
// headers, and every line read as an archived event with its flags prefix.

#include "Runtime/Network/CloudEventHandler.h"
#include "Runtime/Network/CloudWebRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string text = input.substr(0, zero);
    const std::string error = zero != std::string::npos ? input.substr(zero + 1) : std::string();
    int code = 0;
    CloudHeaderMap headers;
    CloudWebRequest::ParseResponse(text, zero != std::string::npos ? error.c_str() : nullptr, code, headers);

    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        unsigned flags = 0;
        std::string event;
        ParseArchivedEventFlags(text.substr(start, end - start), flags, event);
        start = end + 1;
    }
    return 0;
}
