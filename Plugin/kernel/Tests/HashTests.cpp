/*
 * Checks an incremental SHA-1 class and two xxHash wrappers against known digests, a stateless
 * SHA-1 function and the xxHash library called directly. The main method is to feed the same bytes
 * whole and in pieces of several sizes, since the way input is split must not change the result.
 * SHA-1 is finished before its digest is read, whereas the xxHash wrappers can be read midway and
 * then fed more.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plugin/kernel/IO/Hash.h"
#include "Plugin/kernel/Utilities/Encoding.h"

namespace
{
std::string Sha1Hex(const std::string& text)
{
    nbprv::Sha1 sha1;
    sha1.Update(text.data(), static_cast<uint32_t>(text.size()));
    sha1.Finish();
    return sha1.ToHexString();
}

// Gives the same bytes on each run, so a failing length can be repeated. The top byte of x is used
// because the low bits of such a generator follow very short cycles; the lowest one just
// alternates.
std::string PatternBytes(size_t length)
{
    std::string bytes(length, '\0');
    uint32_t x = 987654321;
    for (char& c : bytes)
    {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

// SHA-1 works on 64-byte blocks, so these sizes fall just below, on and just above a block, with
// single bytes and a piece spanning several blocks as extremes.
const size_t kPieces[] = {1, 63, 64, 65, 200};

TEST(Sha1Test, MatchesPublishedVectorsInUpperCase)
{
    // The lengths sit around the padding limits. Padding needs one marker byte and an eight-byte
    // length, so 55 bytes still fit one block (55 + 1 + 8 = 64) and 56 need a second. 119 and 120
    // repeat this one block later.
    const struct
    {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"a", "86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"message digest", "C12252CEDA8BE8994D5FA0290A47231C1D16AAE3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(55, 'a'), "C1C8BBDC22796E28C0E15163D20899B65621D65A"},
        {std::string(56, 'a'), "C2DB330F6083854C99D4B5BFB6E8F29F201BE699"},
        {std::string(63, 'a'), "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5"},
        {std::string(64, 'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D"},
        {std::string(65, 'a'), "11655326C708D70319BE2610E8A57D9A5B959D3B"},
        {std::string(119, 'a'), "EE971065AAA017E0632A8CA6C77BB3BF8B1DFC56"},
        {std::string(120, 'a'), "F34C1488385346A55709BA056DDD08280DD4C6D6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha1Hex(c.input), c.digest) << "length " << c.input.size();
}

TEST(Sha1Test, EmptyMessageAfterConstructionWithBytesAndBase64)
{
    nbprv::Sha1 sha1;
    // No Update call comes first, so the constructor alone must leave a usable starting state.
    sha1.Finish();
    EXPECT_EQ(sha1.ToHexString(), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    // The first and last of the 20 bytes match the ends of the hex text, which fixes the byte
    // order.
    EXPECT_EQ(sha1.GetDigest()[0], 0xDA);
    EXPECT_EQ(sha1.GetDigest()[19], 0x09);

    nbprv::Sha1 abc;
    abc.Update("abc", 3);
    abc.Finish();
    EXPECT_EQ(abc.ToBase64String(), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

TEST(Sha1Test, PiecesGiveTheOneShotDigestAndAgreeWithTheStatelessDigest)
{
    // Every length up to three blocks, so each tail length and padding case is crossed.
    const std::string data = PatternBytes(200);
    // The end is included, so the empty message and the full 200 bytes are both tried.
    for (size_t length = 0; length <= data.size(); ++length)
    {
        unsigned char expected[20];
        nbprv::Util::Sha1(expected, data.data(), static_cast<unsigned>(length));
        const std::string expectedHex = nbprv::Util::ToHexString(expected, 20);
        // Asserted so that the first wrong length stops the test instead of flooding the output.
        ASSERT_EQ(Sha1Hex(data.substr(0, length)), expectedHex) << "length " << length;
        for (const size_t piece : kPieces)
        {
            nbprv::Sha1 sha1;
            // The last piece is cut to what remains: 200 bytes in pieces of 65 go in as 65, 65, 65
            // and 5. Length 0 makes no Update call.
            for (size_t offset = 0; offset < length; offset += piece)
                sha1.Update(data.data() + offset, static_cast<uint32_t>(std::min(piece, length - offset)));
            sha1.Finish();
            ASSERT_EQ(sha1.ToHexString(), expectedHex) << "length " << length << " in pieces of " << piece;
        }
    }
}

TEST(Sha1Test, MillionBytesAndReset)
{
    const std::string chunk(1000, 'a');
    nbprv::Sha1 sha1;
    // Reset must drop both the buffered bytes and the length counted so far, or these four bytes
    // would change the digest below.
    sha1.Update("junk", 4);
    sha1.Reset();
    // 1000 chunks of 1000 bytes make the million. As 1000 is not a multiple of 64, most chunks end
    // inside a block.
    for (int i = 0; i < 1000; ++i)
        sha1.Update(chunk.data(), static_cast<uint32_t>(chunk.size()));
    sha1.Finish();
    EXPECT_EQ(sha1.ToHexString(), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

TEST(XXHashTest, LibraryGivesThePublishedEmptyInputHashes)
{
    // The wrappers' seeds are the published hashes of no bytes with seed 0.
    EXPECT_EQ(XXH32(nullptr, 0, 0), nbprv::XXHash32::kSeed);
    EXPECT_EQ(XXH64(nullptr, 0, 0), nbprv::XXHash64::kSeed);
    // The decimal form of 0x02CC5D05, the seed that the next test writes out.
    EXPECT_EQ(nbprv::XXHash32::kSeed, 46947589u);
}

TEST(XXHashTest, WrappersHashWithTheirSeedsInOneOrSeveralPieces)
{
    const std::string data = PatternBytes(1000);
    // 31, 32 and 33 lie around the 32-byte stripe of XXH64, below which the library takes its
    // short-input path.
    for (const size_t length : {size_t{0}, size_t{3}, size_t{31}, size_t{32}, size_t{33}, size_t{1000}})
    {
        // The seeds are written as literals, so a changed kSeed constant makes the comparison
        // fail.
        const uint32_t expected32 = XXH32(data.data(), length, 0x02CC5D05u);
        const uint64_t expected64 = XXH64(data.data(), length, 0xEF46DB3751D8E999ull);
        for (const size_t piece : kPieces)
        {
            nbprv::XXHash32 h32;
            nbprv::XXHash64 h64;
            for (size_t offset = 0; offset < length; offset += piece)
            {
                const uint32_t n = static_cast<uint32_t>(std::min(piece, length - offset));
                // Zero is the library's success code.
                EXPECT_EQ(h32.Update(data.data() + offset, n), 0);
                EXPECT_EQ(h64.Update(data.data() + offset, n), 0);
            }
            EXPECT_EQ(h32.Digest(), expected32) << "length " << length << " in pieces of " << piece;
            EXPECT_EQ(h64.Digest(), expected64) << "length " << length << " in pieces of " << piece;
        }
        // The seed matters: seed 0 gives another hash.
        if (length > 0)
        {
            EXPECT_NE(expected32, XXH32(data.data(), length, 0));
            EXPECT_NE(expected64, XXH64(data.data(), length, 0));
        }
    }
}

TEST(XXHashTest, DigestCanBeFollowedByMoreUpdates)
{
    nbprv::XXHash64 h64;
    nbprv::XXHash32 h32;
    h64.Update("hello ", 6);
    h32.Update("hello ", 6);
    // Reading the digest must not close or alter the state: the next five bytes continue the first
    // six, and the result equals one hash over all eleven.
    EXPECT_EQ(h64.Digest(), XXH64("hello ", 6, nbprv::XXHash64::kSeed));
    EXPECT_EQ(h32.Digest(), XXH32("hello ", 6, nbprv::XXHash32::kSeed));
    h64.Update("world", 5);
    h32.Update("world", 5);
    EXPECT_EQ(h64.Digest(), XXH64("hello world", 11, nbprv::XXHash64::kSeed));
    EXPECT_EQ(h32.Digest(), XXH32("hello world", 11, nbprv::XXHash32::kSeed));
}
} // namespace
