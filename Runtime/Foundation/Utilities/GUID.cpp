#include "Runtime/Foundation/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

int GUID::Init()
{
    // The 16 bytes laid out as the system generator's GUIDs are: a 32-bit field, two 16-bit
    // fields and eight bytes, little-endian in memory.
    uint8_t bytes[16] = {};
    size_t got = 0;
    int status = 0;
    while (got < sizeof(bytes))
    {
        const ssize_t n = getrandom(bytes + got, sizeof(bytes) - got, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            status = errno != 0 ? errno : EIO;
            std::memset(bytes, 0, sizeof(bytes));
            break;
        }
        got += static_cast<size_t>(n);
    }
    if (status == 0)
    {
        bytes[7] =
            static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40); // version 4 (high nibble of the third field)
        bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    }
    for (int w = 0; w < 4; ++w)
        data[w] = uint32_t(bytes[4 * w]) | uint32_t(bytes[4 * w + 1]) << 8 |
                  uint32_t(bytes[4 * w + 2]) << 16 | uint32_t(bytes[4 * w + 3]) << 24;
    return status;
}

void GUIDToChars(const GUID& guid, char out[32])
{
    static const char kHexDigits[] = "0123456789abcdef";
    for (int w = 0; w < 4; ++w)
        for (int n = 0; n < 8; ++n)
            out[8 * w + n] = kHexDigits[(guid.data[w] >> (4 * n)) & 15];
}

std::string GUIDToString(const GUID& guid)
{
    char text[32];
    GUIDToChars(guid, text);
    return std::string(text, sizeof(text));
}
