#pragma once
// Incremental MD5 message digest (RFC 1321): feed bytes in any number of pieces, finish, then
// read the 16 digest bytes as bytes, upper-case hexadecimal or Base64.
#include <cstdint>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class Md5
{
public:
    Md5() { Reset(); }

    // RFC 1321 initial chaining words, bit count 0, block zeroed.
    void Reset();
    // Appends length bytes; the block is transformed each time it holds 64 bytes.
    void Update(const char* data, unsigned length);
    // Pads, appends the bit count and stores the digest. Does not reset: start a new message
    // with Reset.
    void Finish();

    // The 16 digest bytes, valid after Finish.
    const unsigned char* GetDigest() const { return m_Digest; }
    // 32 upper-case hexadecimal digits.
    nb::string ToHexString() const;
    // 24 characters of standard Base64, the last two "=".
    nb::string ToBase64String() const;

private:
    void Transform();

    // Message length in bits, low word first.
    uint32_t m_Count[2];
    uint32_t m_State[4];
    unsigned char m_Block[64];
    unsigned char m_Digest[16];
};
} // namespace nbprv
