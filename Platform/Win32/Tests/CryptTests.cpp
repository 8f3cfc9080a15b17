/*
 * Checks the hashing calls against known SHA-1 and MD5 digests, then their rules on call order,
 * buffer sizes and handles. A digest takes a fixed path: acquire a context, create a hash, feed it
 * data, read the value, then destroy the hash and release the context. Reading the value closes
 * the hash for further data. Failures show as a false result, with an errno value from
 * GetLastError telling a bad argument from a dead or foreign handle.
 */
#include "Platform/Win32/Crypt.h"
#include "Platform/Win32/Window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

using namespace win32;

namespace
{
// Gives two lower-case digits per byte, the form of the expected strings. The buffer has room for
// the two digits and the terminator.
std::string Hex(const std::uint8_t* bytes, std::uint32_t length)
{
    std::string text;
    char digits[3];
    for (std::uint32_t i = 0; i < length; ++i)
    {
        // The width of 2 keeps leading zeros: the byte 6 becomes "06", without which the digest
        // would come out short.
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// Hashes the text fed in pieces of at most `piece` bytes (0: in one call).
std::string Digest(std::uint32_t algorithm, const std::string& text, std::size_t piece = 0)
{
    HCRYPTPROV provider = nullptr;
    HCRYPTHASH hash = nullptr;
    // EXPECT is used here because the ASSERT macros return without a value, which a function
    // returning a string does not allow.
    EXPECT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptCreateHash(provider, algorithm, nullptr, 0, &hash));
    const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(text.data());
    // One more than the size makes the loop run once with the whole text: for "abc" the piece is 4
    // and min() passes 3 bytes. An empty text makes no CryptHashData call at all, so its digest is
    // that of a hash never fed.
    if (piece == 0)
        piece = text.size() + 1;
    for (std::size_t at = 0; at < text.size(); at += piece)
        EXPECT_TRUE(CryptHashData(hash, data + at, std::uint32_t(std::min(piece, text.size() - at)), 0));
    // Room for the longer of the two digests, 20 bytes of SHA-1. MD5 sets the length to 16, so Hex
    // gives 32 digits and leaves the rest of the buffer out.
    std::uint8_t value[20] = {};
    std::uint32_t length = sizeof(value);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, value, &length, 0));
    EXPECT_TRUE(CryptDestroyHash(hash));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    return Hex(value, length);
}
} // namespace

TEST(Crypt, KnownDigests)
{
    struct Case
    {
        std::uint32_t algorithm;
        std::string text;
        const char* digest;
    };
    // A million bytes are exactly 15625 blocks of 64, so the padding falls into a block of its
    // own.
    const std::string million(1000000, 'a');
    // These are 56 bytes. The padding needs a marker byte and an 8-byte length, which no longer
    // fit into the first 64-byte block, so a second one must be processed.
    const std::string twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const Case cases[] = {
        {CALG_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {CALG_SHA1, twoBlocks, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {CALG_SHA1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {CALG_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {CALG_MD5, "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
        {CALG_MD5, million, "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const Case& c : cases)
    {
        // Cut to 20 characters so that a failure does not print the million letters.
        SCOPED_TRACE(c.text.substr(0, 20));
        EXPECT_EQ(Digest(c.algorithm, c.text), c.digest);
        // The same bytes over several calls, with pieces that straddle the 64-byte blocks.
        for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u})
        {
            // Only the pieces of 1 and 7 bytes are left out for the long text; 63 and up still run
            // and cross block borders.
            if (c.text.size() > 100000 && piece < 63)
                continue; // a million one-byte calls only slow the run down
            EXPECT_EQ(Digest(c.algorithm, c.text, piece), c.digest) << "piece " << piece;
        }
    }
}

TEST(Crypt, ParametersAndRepeatedReads)
{
    HCRYPTPROV provider = nullptr;
    HCRYPTHASH hash = nullptr;
    ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA1, nullptr, 0, &hash));
    // The length is both input and output: it states the 4 bytes of room in value. Both reads
    // below come before any data and leave the hash open.
    std::uint32_t value = 0, length = 4;
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<std::uint8_t*>(&value), &length, 0));
    EXPECT_EQ(value, 20u);
    EXPECT_TRUE(CryptGetHashParam(hash, HP_ALGID, reinterpret_cast<std::uint8_t*>(&value), &length, 0));
    EXPECT_EQ(value, CALG_SHA1);
    // A size query, then a buffer that is too small: the needed size comes back.
    length = 0;
    // A null buffer asks for the size only and counts as success.
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, nullptr, &length, 0));
    EXPECT_EQ(length, 20u);
    std::uint8_t digest[20];
    length = 10;
    // Ten bytes cannot hold a SHA-1 value. The call fails, yet it sets the length to 20, so a
    // caller can make room and try again.
    EXPECT_FALSE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(GetLastError(), std::uint32_t(ENOMEM));
    EXPECT_EQ(length, 20u);
    // The hash is still open for data after the failed read.
    ASSERT_TRUE(CryptHashData(hash, reinterpret_cast<const std::uint8_t*>("abc"), 3, 0));
    length = 20;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(Hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // The second read must return the finished value again; padding the state once more would give
    // another digest.
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    EXPECT_EQ(Hex(digest, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Data after the value was read is refused.
    EXPECT_FALSE(CryptHashData(hash, digest, 1, 0));
    EXPECT_EQ(GetLastError(), std::uint32_t(EPERM));
    // A hash outlives its context.
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0));
    // Releasing the context did not end the hash, so it still has to be destroyed on its own.
    EXPECT_TRUE(CryptDestroyHash(hash));
}

TEST(Crypt, BadArgumentsAndInvalidHandlesFail)
{
    HCRYPTPROV provider = nullptr;
    HCRYPTHASH hash = nullptr;
    SetLastError(0);
    EXPECT_FALSE(CryptAcquireContextA(&provider, nullptr, nullptr, 24, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), std::uint32_t(EINVAL));
    // A named key container without CRYPT_VERIFYCONTEXT is refused, and after both failed calls
    // the output handle is still null.
    EXPECT_FALSE(CryptAcquireContextA(&provider, "container", nullptr, PROV_RSA_FULL, 0));
    EXPECT_EQ(provider, nullptr);

    // The address of a real variable is neither null nor misaligned memory of its own making, so a
    // check for null alone would let it through as a handle.
    int notAHandle = 0;
    const HCRYPTPROV bogusProvider = reinterpret_cast<HCRYPTPROV>(&notAHandle);
    const HCRYPTHASH bogusHash = reinterpret_cast<HCRYPTHASH>(&notAHandle);
    std::uint8_t digest[20];
    std::uint32_t length = sizeof(digest);
    struct Call
    {
        const char* name;
        bool result;
    };
    // The calls run while the array is filled, in the order written. The loop makes no further
    // calls into the layer, so the error read after it belongs to the last entry, the release.
    const Call calls[] = {
        {"create on bogus context", CryptCreateHash(bogusProvider, CALG_SHA1, nullptr, 0, &hash)},
        {"create on null context", CryptCreateHash(nullptr, CALG_SHA1, nullptr, 0, &hash)},
        {"hash bogus", CryptHashData(bogusHash, digest, 1, 0)},
        {"hash null", CryptHashData(nullptr, digest, 1, 0)},
        {"value of bogus", CryptGetHashParam(bogusHash, HP_HASHVAL, digest, &length, 0)},
        {"destroy bogus", CryptDestroyHash(bogusHash)},
        {"release bogus", CryptReleaseContext(bogusProvider, 0)},
    };
    for (const Call& call : calls)
        EXPECT_FALSE(call.result) << call.name;
    EXPECT_EQ(GetLastError(), std::uint32_t(EBADF));

    ASSERT_TRUE(CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    // The context is valid here, so the refusal is about the algorithm and gives EINVAL, not the
    // EBADF of a bad handle.
    EXPECT_FALSE(CryptCreateHash(provider, 0x800c /* SHA-256 */, nullptr, 0, &hash));
    EXPECT_EQ(GetLastError(), std::uint32_t(EINVAL));
    ASSERT_TRUE(CryptCreateHash(provider, CALG_MD5, nullptr, 0, &hash));
    // Handles are dead after their release: a second release or use fails cleanly.
    EXPECT_TRUE(CryptDestroyHash(hash));
    // The variable still holds the old value, because CryptDestroyHash takes the handle itself and
    // not its address. The same goes for the provider below.
    EXPECT_FALSE(CryptDestroyHash(hash));
    EXPECT_FALSE(CryptHashData(hash, digest, 1, 0));
    EXPECT_EQ(GetLastError(), std::uint32_t(EBADF));
    EXPECT_TRUE(CryptReleaseContext(provider, 0));
    EXPECT_FALSE(CryptReleaseContext(provider, 0));
    EXPECT_FALSE(CryptCreateHash(provider, CALG_SHA1, nullptr, 0, &hash));
    EXPECT_EQ(GetLastError(), std::uint32_t(EBADF));
}
