#include "Platform/Win32/Crypt.h"

#include "Platform/Win32/Window.h"
#include "Runtime/FoundationHash/MD5.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace win32
{
struct CryptProvider
{
};

struct CryptHash
{
    std::uint32_t algorithm;
    std::uint64_t length; // bytes hashed so far
    std::uint32_t state[5];
    std::uint8_t block[64];
    std::uint32_t blockUsed;
    bool finished;
    std::uint8_t digest[20];
    MD5Context md5; // CALG_MD5: the engine's MD5
};

namespace
{
// The live handles: a handle that is not in these sets fails with EBADF instead of being
// used, so a stale or made-up handle never touches memory.
std::mutex s_Lock;
std::unordered_set<const void*> s_Providers;
std::unordered_set<const void*> s_Hashes;

// The injected failure of the next call of one kind (tests): kind + 1, 0 for none.
std::atomic<int> s_FaultCall{0};
std::atomic<std::uint32_t> s_FaultError{0};

bool Fail(std::uint32_t error)
{
    SetLastError(error);
    return false;
}

bool TakeFault(CryptCallForTests call)
{
    int expected = int(call) + 1;
    if (!s_FaultCall.compare_exchange_strong(expected, 0))
        return false;
    SetLastError(s_FaultError.load());
    return true;
}

bool IsLive(const std::unordered_set<const void*>& set, const void* handle)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return handle != nullptr && set.count(handle) != 0;
}

inline std::uint32_t Rotl(std::uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

void Sha1Block(std::uint32_t h[5], const std::uint8_t* p)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 |
               std::uint32_t(p[4 * i + 2]) << 8 | std::uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i)
    {
        std::uint32_t f, k;
        if (i < 20)
            f = (b & c) | (~b & d), k = 0x5A827999u;
        else if (i < 40)
            f = b ^ c ^ d, k = 0x6ED9EBA1u;
        else if (i < 60)
            f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
        else
            f = b ^ c ^ d, k = 0xCA62C1D6u;
        const std::uint32_t t = Rotl(a, 5) + f + e + k + w[i];
        e = d, d = c, c = Rotl(b, 30), b = a, a = t;
    }
    h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
}

std::uint32_t DigestSize(const CryptHash& hash)
{
    return hash.algorithm == CALG_SHA1 ? 20u : 16u;
}

void ProcessBlock(CryptHash& hash)
{
    Sha1Block(hash.state, hash.block);
    hash.blockUsed = 0;
}

void Append(CryptHash& hash, const std::uint8_t* data, std::size_t length)
{
    while (length > 0)
    {
        const std::size_t take = std::min<std::size_t>(length, 64 - hash.blockUsed);
        std::memcpy(hash.block + hash.blockUsed, data, take);
        hash.blockUsed += std::uint32_t(take);
        data += take;
        length -= take;
        if (hash.blockUsed == 64)
            ProcessBlock(hash);
    }
}

// SHA-1 pads the message (a one bit, zeros, the big-endian bit length); MD5 finishes in
// the engine's MD5. Both write the digest.
void Finish(CryptHash& hash)
{
    if (hash.algorithm == CALG_MD5)
    {
        MD5Final(&hash.md5, hash.digest);
        hash.finished = true;
        return;
    }
    const std::uint64_t bits = hash.length * 8u;
    const std::uint8_t one = 0x80;
    Append(hash, &one, 1);
    const std::uint8_t zero = 0;
    while (hash.blockUsed != 56)
        Append(hash, &zero, 1);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i)
        lengthBytes[i] = std::uint8_t(bits >> (8 * (7 - i)));
    Append(hash, lengthBytes, 8);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            hash.digest[4 * i + j] = std::uint8_t(hash.state[i] >> (8 * (3 - j)));
    hash.finished = true;
}

bool CopyOut(const void* value, std::uint32_t size, std::uint8_t* buffer, std::uint32_t* length)
{
    if (buffer == nullptr)
    {
        *length = size;
        return true;
    }
    if (*length < size)
    {
        *length = size;
        return Fail(ENOMEM);
    }
    std::memcpy(buffer, value, size);
    *length = size;
    return true;
}
} // namespace

bool CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName,
                          std::uint32_t providerType, std::uint32_t flags)
{
    if (provider == nullptr)
        return Fail(EINVAL);
    *provider = nullptr;
    if (TakeFault(kCryptAcquireContextCall))
        return false;
    if (container != nullptr || providerName != nullptr || providerType != PROV_RSA_FULL ||
        flags != CRYPT_VERIFYCONTEXT)
        return Fail(EINVAL);
    CryptProvider* created = new (std::nothrow) CryptProvider();
    if (created == nullptr)
        return Fail(ENOMEM);
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Providers.insert(created);
    *provider = created;
    return true;
}

bool CryptReleaseContext(HCRYPTPROV provider, std::uint32_t flags)
{
    if (flags != 0)
        return Fail(EINVAL);
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        if (provider == nullptr || s_Providers.erase(provider) == 0)
            return Fail(EBADF);
    }
    delete provider;
    return true;
}

bool CryptCreateHash(HCRYPTPROV provider, std::uint32_t algorithm, void* key, std::uint32_t flags,
                     HCRYPTHASH* hash)
{
    if (hash == nullptr)
        return Fail(EINVAL);
    *hash = nullptr;
    if (TakeFault(kCryptCreateHashCall))
        return false;
    if (!IsLive(s_Providers, provider))
        return Fail(EBADF);
    if ((algorithm != CALG_MD5 && algorithm != CALG_SHA1) || key != nullptr || flags != 0)
        return Fail(EINVAL);
    CryptHash* created = new (std::nothrow) CryptHash();
    if (created == nullptr)
        return Fail(ENOMEM);
    created->algorithm = algorithm;
    const std::uint32_t sha1[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::memcpy(created->state, sha1, sizeof(sha1));
    MD5Init(&created->md5);
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Hashes.insert(created);
    *hash = created;
    return true;
}

bool CryptHashData(HCRYPTHASH hash, const std::uint8_t* data, std::uint32_t length, std::uint32_t flags)
{
    if (TakeFault(kCryptHashDataCall))
        return false;
    if (!IsLive(s_Hashes, hash))
        return Fail(EBADF);
    if (flags != 0 || (data == nullptr && length != 0))
        return Fail(EINVAL);
    if (hash->finished)
        return Fail(EPERM);
    hash->length += length;
    if (hash->algorithm == CALG_MD5)
        MD5Update(&hash->md5, data, length);
    else
        Append(*hash, data, length);
    return true;
}

bool CryptGetHashParam(HCRYPTHASH hash, std::uint32_t parameter, std::uint8_t* buffer, std::uint32_t* length,
                       std::uint32_t flags)
{
    if (TakeFault(kCryptGetHashParamCall))
        return false;
    if (!IsLive(s_Hashes, hash))
        return Fail(EBADF);
    if (length == nullptr || flags != 0)
        return Fail(EINVAL);
    switch (parameter)
    {
    case HP_ALGID:
        return CopyOut(&hash->algorithm, 4, buffer, length);
    case HP_HASHSIZE:
    {
        const std::uint32_t size = DigestSize(*hash);
        return CopyOut(&size, 4, buffer, length);
    }
    case HP_HASHVAL:
    {
        const std::uint32_t size = DigestSize(*hash);
        if (buffer == nullptr || *length < size)
        {
            *length = size;
            return buffer == nullptr ? true : Fail(ENOMEM);
        }
        if (!hash->finished)
            Finish(*hash);
        return CopyOut(hash->digest, size, buffer, length);
    }
    default:
        return Fail(EINVAL);
    }
}

void FailNextCryptCallForTests(CryptCallForTests call, std::uint32_t error)
{
    s_FaultError = error;
    s_FaultCall = int(call) + 1;
}

bool CryptDestroyHash(HCRYPTHASH hash)
{
    {
        std::lock_guard<std::mutex> lock(s_Lock);
        if (hash == nullptr || s_Hashes.erase(hash) == 0)
            return Fail(EBADF);
    }
    delete hash;
    return true;
}
} // namespace win32
