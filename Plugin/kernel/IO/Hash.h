#pragma once
// Incremental digests: SHA-1 (checksums of downloads, fed chunk by chunk while they are read)
// and thin wrappers over the xxHash library's 32- and 64-bit streaming hashes.
#include <cstdint>

#define XXH_STATIC_LINKING_ONLY // the streaming states are held by value
#include <xxhash.h>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class Sha1
{
public:
    Sha1() { Reset(); }

    // Initial chaining values, byte count 0, block zeroed.
    void Reset();
    // Hashes length more bytes; whole 64-byte blocks are processed at once and only the
    // unfinished tail is kept.
    void Update(const void* data, uint32_t length);
    // Pads, appends the message length and stores the digest. Does not reset: start a new
    // message with Reset.
    void Finish();

    // The 20 digest bytes, valid after Finish.
    const uint8_t* GetDigest() const { return m_Digest; }
    // 40 upper-case hexadecimal digits.
    nb::string ToHexString() const;
    // 28 characters of standard Base64.
    nb::string ToBase64String() const;

private:
    uint32_t m_CountHigh;
    uint32_t m_CountLow;
    uint32_t m_State[5];
    uint8_t m_Block[64];
    uint8_t m_Digest[20];
};

class XXHash32
{
public:
    static constexpr uint32_t kSeed = 0x02CC5D05; // 46947589
    XXHash32();

    // The library's update result: 0 on success.
    int Update(const void* data, uint32_t length);
    // The hash of all bytes so far, also kept as the last digest; more updates may follow.
    uint32_t Digest();

private:
    uint32_t m_Digest = 0;
    XXH32_state_t m_State;
};

class XXHash64
{
public:
    static constexpr uint64_t kSeed = 0xEF46DB3751D8E999ull;
    XXHash64();

    int Update(const void* data, uint32_t length);
    uint64_t Digest();

private:
    uint64_t m_Digest = 0;
    XXH64_state_t m_State;
};
} // namespace nbprv
