#pragma once
// The cryptography service's digest calls: a provider context, hash objects fed in pieces
// and the digest read back. Linux has no such service; the digests (MD5, SHA-1) are our
// own code. Every call answers false on failure and sets the thread's last error
// (win32::SetLastError, errno values): EINVAL for a bad argument or an unsupported
// provider, algorithm or parameter, EBADF for a handle that is not a live context or hash,
// EBUSY when a context still has hashes, ENOMEM when a buffer is too small (the needed
// size is stored), EPERM when data is added to a hash whose value was already read.

#include <cstdint>

namespace win32
{
typedef struct CryptProvider* HCRYPTPROV;
typedef struct CryptHash* HCRYPTHASH;

// Provider types and flags.
constexpr std::uint32_t PROV_RSA_FULL = 1;
constexpr std::uint32_t CRYPT_VERIFYCONTEXT = 0xF0000000u;
// Algorithm identifiers.
constexpr std::uint32_t CALG_MD5 = 0x8003;
constexpr std::uint32_t CALG_SHA1 = 0x8004;
// Hash parameters.
constexpr std::uint32_t HP_ALGID = 1;
constexpr std::uint32_t HP_HASHVAL = 2;
constexpr std::uint32_t HP_HASHSIZE = 4;

// Only verify-only contexts of the full RSA provider exist: no key container, no provider
// name, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT.
bool CryptAcquireContextA(HCRYPTPROV* provider, const char* container, const char* providerName,
                          std::uint32_t providerType, std::uint32_t flags);
bool CryptReleaseContext(HCRYPTPROV provider, std::uint32_t flags);

// A hash of CALG_MD5 or CALG_SHA1 (no key, flags 0).
bool CryptCreateHash(HCRYPTPROV provider, std::uint32_t algorithm, void* key, std::uint32_t flags,
                     HCRYPTHASH* hash);
// Adds bytes; may be called any number of times until the value is read.
bool CryptHashData(HCRYPTHASH hash, const std::uint8_t* data, std::uint32_t length, std::uint32_t flags);
// HP_HASHVAL: the digest (finishes the hash; later reads give the same value); HP_HASHSIZE
// and HP_ALGID: a 4-byte value. A null buffer asks for the size only.
bool CryptGetHashParam(HCRYPTHASH hash, std::uint32_t parameter, std::uint8_t* buffer, std::uint32_t* length,
                       std::uint32_t flags);
bool CryptDestroyHash(HCRYPTHASH hash);

// Tests make the next call of one kind fail with the given last error (once), to reach the
// callers' failure paths.
enum CryptCallForTests
{
    kCryptAcquireContextCall,
    kCryptCreateHashCall,
    kCryptHashDataCall,
    kCryptGetHashParamCall,
};
void FailNextCryptCallForTests(CryptCallForTests call, std::uint32_t error);
} // namespace win32
