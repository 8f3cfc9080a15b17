// Response header bytes from the network: the header-block parser of web requests, and the
// request-header checks scripts' names and values go through.

#include "Runtime/Web/WebRequest.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HeaderMap headers;
    ParseHeaderBlock(reinterpret_cast<const char*>(data), size, headers);
    for (const auto& entry : headers.GetMap())
    {
        IsValidHeaderName(entry.first);
        IsValidHeaderValue(entry.second, false);
        IsValidHeaderValue(entry.second, true);
        IsReservedRequestHeader(entry.first);
    }
    const std::string whole(reinterpret_cast<const char*>(data), size);
    IsValidHeaderValue(whole, false);
    return 0;
}
