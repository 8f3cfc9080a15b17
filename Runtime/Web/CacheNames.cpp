#include "Runtime/Web/CacheNames.h"

#include "Platform/Win32/Crypt.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Log/LogAssert.h"

#include <cstdint>
#include <cstdio>
#include <limits>

std::string GenerateHash(const unsigned char* data, size_t length)
{
    std::string result;
    win32::HCRYPTPROV provider = nullptr;
    win32::HCRYPTHASH hash = nullptr;
    if (!win32::CryptAcquireContextA(&provider, nullptr, nullptr, win32::PROV_RSA_FULL,
                                     win32::CRYPT_VERIFYCONTEXT))
    {
        printf_console("GenerateHash: failed to acquire context, err=%x", win32::GetLastError());
        return result;
    }
    if (!win32::CryptCreateHash(provider, win32::CALG_SHA1, nullptr, 0, &hash))
    {
        printf_console("GenerateHash: failed to create hasher, err=%x", win32::GetLastError());
        win32::CryptReleaseContext(provider, 0);
        return result;
    }
    // The hash call takes 32-bit lengths: longer inputs go in pieces.
    bool hashed = true;
    do
    {
        const size_t piece = std::min<size_t>(length, std::numeric_limits<uint32_t>::max());
        hashed = win32::CryptHashData(hash, data, uint32_t(piece), 0);
        data += piece;
        length -= piece;
    } while (hashed && length > 0);
    uint8_t digest[20];
    uint32_t digestLength = sizeof(digest);
    if (!hashed)
        printf_console("GenerateHash: failed to hash data, err=%x", win32::GetLastError());
    else if (!win32::CryptGetHashParam(hash, win32::HP_HASHVAL, digest, &digestLength, 0) ||
             digestLength != 20)
        printf_console("GenerateHash: failed to get hash value, err=%x", win32::GetLastError());
    else
    {
        char hex[41];
        for (int i = 0; i < 20; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        result.assign(hex, 40);
    }
    win32::CryptDestroyHash(hash);
    win32::CryptReleaseContext(provider, 0);
    return result;
}
