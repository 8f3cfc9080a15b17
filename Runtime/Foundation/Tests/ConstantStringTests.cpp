/*
 * Checks ConstantString and the buffer of common texts it draws on. A text found in that buffer is
 * held as a pointer into it, with no allocation and no count, while other text lives in a counted
 * block that copies share. The fixture runs each of its tests twice, with and without the look-up
 * table, because look-ups must give the same answers either way. Allocation counts taken before
 * and after a step show whether it shared, copied or freed a block.
 */
#include "Runtime/Foundation/Strings/ConstantString.h"

#include "Runtime/Foundation/Memory/BaseAllocator.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Live allocations of the allocator that serves kMemString, with the small blocks it
// passes to the bucket allocator.
size_t StringAllocations()
{
    MemoryManager& manager = GetMemoryManager();
    // The bucket allocator can be absent, and then counts as zero.
    BaseAllocator* bucket = manager.GetBucketAllocator();
    return manager.GetAllocator(kMemString)->GetAllocationCount() +
           (bucket != nullptr ? bucket->GetAllocationCount() : 0);
}

class ConstantStringTest : public ::testing::TestWithParam<bool>
{
protected:
    // Runs each test with the look-up table built (as after start-up) and without it.
    void SetUp() override
    {
        // The memory manager is shared by the process and stays up between tests, so it is
        // initialized at most once.
        if (!GetMemoryManager().IsInitialized())
            GetMemoryManager().InitializeAllocators();
        if (GetParam())
            InitializeCommonStringTable();
        else
            CleanupCommonStringTable();
    }
    // Leaves no table behind, whichever way the test ran.
    void TearDown() override { CleanupCommonStringTable(); }
};
} // namespace

// Offsets are stored in files in place of the texts, so a text must never move. Each starts just
// after the previous one's zero byte: "Vector4f" at 1006 takes 9 bytes, which puts the next at
// 1015.
TEST(CommonStringBuffer, OffsetsAreTheFileFormats)
{
    struct Case
    {
        uint32_t offset;
        const char* text;
    } cases[] = {{0, "AABB"},
                 {55, "Base"},
                 {222, "int"},
                 {427, "m_Name"},
                 {633, "PPtr<Object>"},
                 {840, "string"},
                 {1006, "Vector4f"},
                 {1015, "m_ScriptingClassIdentifier"},
                 {1042, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(c.text, GetCommonStringAtOffset(c.offset)) << c.offset;
    // The size itself is the first offset outside the buffer and gives null, as does a far larger
    // one.
    EXPECT_EQ(nullptr, GetCommonStringAtOffset(kCommonStringBufferSize));
    EXPECT_EQ(nullptr, GetCommonStringAtOffset(0x7FFFFFFFu));

    // 99 named texts plus the empty one, every one followed by its zero byte.
    const char* buffer = GetCommonStringBuffer();
    int texts = 0;
    for (int i = 0; i < kCommonStringBufferSize; ++i)
        texts += buffer[i] == '\0';
    EXPECT_EQ(100, texts);
    EXPECT_EQ('\0', buffer[kCommonStringBufferSize - 1]);
}

// Each step shifts the hash left by four and adds the next byte: "AB" gives 0x410 + 0x42 = 0x452.
TEST(CommonStringBuffer, ElfHashTakesBytesAsSigned)
{
    EXPECT_EQ(0u, CommonStringHash(""));
    EXPECT_EQ(0x41u, CommonStringHash("A"));
    EXPECT_EQ((0x41u << 4) + 0x42u, CommonStringHash("AB"));
    // 0x80 is -128: (0 << 4) + (-128) wraps, then the top nibble is folded and cleared.
    uint32_t h = 0xFFFFFF80u;
    // The top nibble F folds in as 0xF0, giving 0xFFFFFF70, and clearing it leaves 0x0FFFFF70. An
    // unsigned byte would give 0x80 instead.
    h ^= (h & 0xF0000000u) >> 24;
    h &= ~0xF0000000u;
    EXPECT_EQ(h, CommonStringHash("\x80"));
}

TEST_P(ConstantStringTest, LookUpFindsExactlyTheBufferTexts)
{
    const char* buffer = GetCommonStringBuffer();
    // Steps from text to text over each zero byte, and ends with the empty text at the end of the
    // buffer.
    for (const char* text = buffer; text < buffer + kCommonStringBufferSize; text += std::strlen(text) + 1)
    {
        // The copy matters: a pointer into the buffer is returned without a search, so looking up
        // text itself would prove nothing.
        std::string copy(text);
        EXPECT_EQ(text, FindCommonString(copy.c_str())) << copy;
    }
    EXPECT_EQ(nullptr, FindCommonString(nullptr));
    // The match is exact: other case, a shortened text and an unlisted name all find nothing.
    EXPECT_EQ(nullptr, FindCommonString("m_name"));
    EXPECT_EQ(nullptr, FindCommonString("m_Nam"));
    EXPECT_EQ(nullptr, FindCommonString("PPtr<Mesh>"));
    // A pointer into the buffer, even into the middle of a text, is returned unchanged.
    EXPECT_EQ(buffer + 429, FindCommonString(buffer + 429));
}

// Constructing, copying and assigning a common name must leave the allocation count as it was.
TEST_P(ConstantStringTest, CommonNameTakesBufferPointerWithoutAllocating)
{
    const size_t before = StringAllocations();
    ConstantString name("m_Name", kMemString);
    ConstantString copy(name);
    ConstantString base;
    base.assign("Base", kMemString);
    EXPECT_EQ(StringAllocations(), before);
    EXPECT_EQ(GetCommonStringBuffer() + 427, name.c_str());
    EXPECT_EQ(name.c_str(), copy.c_str());
    // A text in the buffer has no owner, so its count reads 0 and releasing it frees nothing.
    EXPECT_EQ(0u, copy.GetRefCount());
    EXPECT_TRUE(name == "m_Name");
    EXPECT_TRUE(name == GetCommonStringBuffer() + 427);
    EXPECT_FALSE(name == base);
    // Two buffer pointers compare by address: a suffix inside the buffer is another text.
    EXPECT_FALSE(base == GetCommonStringBuffer() + 56); // "ase"
}

// Other text gets one block, which copies share by raising its count.
TEST_P(ConstantStringTest, UncommonTextIsOneSharedBlock)
{
    ConstantString a("MyCustomBehaviour", kMemString);
    ASSERT_NE(nullptr, a.c_str());
    EXPECT_FALSE(IsCommonString(a.c_str()));
    uint32_t header;
    // The four bytes before the text hold the label's identifier in the upper half and the count
    // in the lower half. The block, and not the text, is aligned to 16 bytes.
    std::memcpy(&header, a.c_str() - 4, sizeof(header));
    EXPECT_EQ((static_cast<uint32_t>(kMemStringId) << 16) | 1u, header);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a.c_str() - 4) % 16);
    EXPECT_EQ(kMemStringId, a.GetLabel().identifier);

    const size_t beforeCopy = StringAllocations();
    ConstantString b;
    b = a;
    EXPECT_EQ(beforeCopy, StringAllocations());
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(2u, a.GetRefCount());
    EXPECT_TRUE(b == "MyCustomBehaviour");
    EXPECT_TRUE(b == std::string("MyCustomBehaviour").c_str());

    const size_t beforeRelease = StringAllocations();
    // Giving up one of two holders lowers the count to 1 and clears a, but the block stays for b.
    a.Release();
    EXPECT_EQ(nullptr, a.c_str());
    EXPECT_EQ(1u, b.GetRefCount());
    EXPECT_EQ(beforeRelease, StringAllocations());
    b.Release();
    // The last holder's release frees the block.
    EXPECT_LT(StringAllocations(), beforeRelease);
    b.Release(); // releasing a null string does nothing
    EXPECT_EQ(nullptr, b.c_str());
}

// Null and empty are different values: a null string equals a null pointer but not "", and an
// empty one the reverse.
TEST_P(ConstantStringTest, NullEmptyAndReset)
{
    ConstantString none;
    EXPECT_EQ(nullptr, none.c_str());
    EXPECT_TRUE(none == static_cast<const char*>(nullptr));
    EXPECT_FALSE(none == "");
    none.assign(static_cast<const char*>(nullptr), kMemString);
    EXPECT_EQ(nullptr, none.c_str());

    ConstantString s("Some uncommon text", kMemString);
    // Unlike Release(), which leaves null, this leaves the string pointing at the buffer's empty
    // text. Constructing from "" gives that same pointer.
    s.ReleaseAndReset();
    EXPECT_EQ(GetCommonStringBuffer() + kCommonStringEmptyOffset, s.c_str());
    EXPECT_STREQ("", s.c_str());
    EXPECT_TRUE(s == "");
    EXPECT_FALSE(s == static_cast<const char*>(nullptr));

    ConstantString empty("", kMemString);
    EXPECT_EQ(s.c_str(), empty.c_str());
}

TEST_P(ConstantStringTest, FullCountMakesOwnCopyWithSameLabel)
{
    // 65,535 holders fill the 16-bit count; the next share must not carry into the label.
    ConstantString origin("Shared by very many holders", kMemString);
    // With kCountMask at 65535, these 65534 holders and origin itself fill the count exactly.
    std::unique_ptr<ConstantString[]> holders(new ConstantString[ConstantString::kCountMask - 1]);
    for (int i = 0; i < ConstantString::kCountMask - 1; ++i)
        holders[i] = origin;
    ASSERT_EQ(static_cast<uint32_t>(ConstantString::kCountMask), origin.GetRefCount());
    EXPECT_EQ(kMemStringId, origin.GetLabel().identifier);

    // One more share would overflow 0xFFFF into the label's bits, so the copy gets its own block
    // with a count of 1, and origin's count stays full.
    ConstantString extra(origin);
    EXPECT_NE(origin.c_str(), extra.c_str());
    EXPECT_TRUE(extra == "Shared by very many holders");
    EXPECT_EQ(1u, extra.GetRefCount());
    EXPECT_EQ(kMemStringId, extra.GetLabel().identifier);
    EXPECT_EQ(static_cast<uint32_t>(ConstantString::kCountMask), origin.GetRefCount());
    EXPECT_EQ(kMemStringId, origin.GetLabel().identifier);

    // Releasing every holder frees the shared block exactly once, under its own label.
    holders.reset();
    // All the other holders are gone, so the count is back to 1, with the label bits untouched by
    // 65534 decrements.
    EXPECT_EQ(1u, origin.GetRefCount());
    EXPECT_EQ(kMemStringId, origin.GetLabel().identifier);
    origin.Release();
    extra.Release();
}

// The parameter is what SetUp reads: true builds the table, false removes it.
INSTANTIATE_TEST_SUITE_P(TableBuiltOrNot, ConstantStringTest, ::testing::Bool());
