// Property names recovered from stored hashes and from script strings.

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Textures/ScriptingPropertyName.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ShaderLab::FastPropertyName;

namespace
{
class PropertyNameRecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializePropertyNameTable(nullptr); }
    void TearDown() override { CleanupPropertyNameTable(nullptr); }
};

// A managed string as the runtime lays it out: the object header (two pointers), the length
// as a 32-bit count of units, then the units.
class ManagedStringImage
{
public:
    explicit ManagedStringImage(const std::u16string& units)
        : m_Bytes(2 * sizeof(void*) + sizeof(int32_t) + (units.size() + 1) * sizeof(char16_t) + 16)
    {
        const int32_t length = int32_t(units.size());
        std::memcpy(Base() + 2 * sizeof(void*), &length, sizeof(length));
        std::memcpy(Base() + 2 * sizeof(void*) + sizeof(int32_t), units.data(),
                    units.size() * sizeof(char16_t));
    }
    ICallString AsArgument()
    {
        ICallString argument;
        argument.str = reinterpret_cast<MonoString*>(Base());
        return argument;
    }

private:
    // Objects of the runtime are pointer-aligned.
    char* Base()
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(m_Bytes.data());
        return m_Bytes.data() + ((alignof(void*) - address % alignof(void*)) % alignof(void*));
    }
    std::vector<char> m_Bytes;
};

int32_t NameIDFromHash(uint32_t hash)
{
    FastPropertyName name;
    name.index = 12345; // InitByNameHash always starts from -1
    name.InitByNameHash(hash);
    return name.index;
}

TEST(PropertyNameRecoveryBeforeStartup, HashesAndScriptTextsGiveMinusOne)
{
    // The table is built once in a process: after an earlier test built it, this test needs a
    // process of its own (as CTest runs it).
    if (IsPropertyNameTableInitialized())
        GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test built the name table";
    EXPECT_EQ(NameIDFromHash(CRC32OfStringLow28Bits("_Color")), -1);
    const char16_t text[] = u"_Color";
    EXPECT_EQ(PropertyNameToIDFromUTF16(text, 6), -1);
}

TEST_F(PropertyNameRecoveryTest, HashGivesTheIDOfTheNameWithThatHash)
{
    const int color = PropertyNameToID("_Color");
    const int mainTex = PropertyNameToID("_MainTex");
    EXPECT_EQ(NameIDFromHash(CRC32OfString("_Color") & 0x0FFFFFFFu), color);
    EXPECT_EQ(NameIDFromHash(CRC32OfStringLow28Bits("_MainTex")), mainTex);
    // Built-in names are in the map as well. (Interned here: the table of an earlier test, not
    // this one, took the names the engine's static objects queued before start-up.)
    const int white = PropertyNameToID("white");
    EXPECT_EQ(NameIDFromHash(CRC32OfStringLow28Bits("white")), white);
    // The full 32-bit CRC is not the stored hash; a hash nobody has stays -1.
    const uint32_t full = CRC32OfString("_Color");
    if ((full & 0xF0000000u) != 0)
    {
        EXPECT_EQ(NameIDFromHash(full), -1);
    }
    EXPECT_EQ(NameIDFromHash(CRC32OfStringLow28Bits("_NeverInterned")), -1);
}

TEST_F(PropertyNameRecoveryTest, ScriptTextsOfEveryPathGiveTheIDThatInitGives)
{
    struct Case
    {
        const char* what;
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"short ASCII", u"_Glossiness", "_Glossiness"},
        {"255 ASCII units (local buffer)", std::u16string(255, u'a'), std::string(255, 'a')},
        {"256 ASCII units (converted)", std::u16string(256, u'b'), std::string(256, 'b')},
        {"a unit above 127", u"_Farbe\u00e4", "_Farbe\xc3\xa4"},
        {"a surrogate pair", u"_Tex\U0001F600", "_Tex\xf0\x9f\x98\x80"},
        {"empty", u"", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        FastPropertyName expected;
        expected.Init(test.utf8.c_str());
        ASSERT_NE(expected.index, -1);
        EXPECT_EQ(PropertyNameToIDFromUTF16(test.units.data(), test.units.size()), expected.index);
        EXPECT_STREQ(expected.GetName(), test.utf8.c_str());
    }
    EXPECT_EQ(PropertyNameToIDFromUTF16(nullptr, 3), -1);
}

TEST_F(PropertyNameRecoveryTest, ScriptStringArgumentsGiveTheIDThatInitGives)
{
    struct Case
    {
        const char* what;
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"255 ASCII units", std::u16string(255, u'c'), std::string(255, 'c')},
        {"256 ASCII units", std::u16string(256, u'd'), std::string(256, 'd')},
        {"a unit above 127", u"_Tint\u00e9", "_Tint\xc3\xa9"},
        {"a unit of 128 in a short text", u"\u0080x", "\xc2\x80x"},
        {"a built-in name", u"white", "white"},
        {"empty", u"", ""},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        FastPropertyName expected;
        expected.Init(test.utf8.c_str());
        ASSERT_NE(expected.index, -1);
        ManagedStringImage managed(test.units);
        EXPECT_EQ(ScriptingStringToPropertyName(managed.AsArgument()).index, expected.index);
    }
    EXPECT_EQ(ScriptingStringToPropertyName(ICallString()).index, -1) << "a null string";
}

TEST(PropertyNameRecoveryBeforeStartup, ScriptStringArgumentsGiveMinusOne)
{
    // The table is built once in a process: after an earlier test built it, this test needs a
    // process of its own (as CTest runs it).
    if (IsPropertyNameTableInitialized())
        GTEST_SKIP() << "needs a process of its own (as CTest runs it): an earlier test built the name table";
    ManagedStringImage managed(u"_Color");
    EXPECT_EQ(ScriptingStringToPropertyName(managed.AsArgument()).index, -1);
}

TEST_F(PropertyNameRecoveryTest, NamesOfExistingIDsReadOnAnotherThreadWhileTheListGrows)
{
    const int first = PropertyNameToID("_ReadWhileGrowing");
    FastPropertyName firstName;
    firstName.index = first;
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread reader(
        [&]
        {
            while (!done.load())
                if (std::string(firstName.GetName()) != "_ReadWhileGrowing")
                    mismatches.fetch_add(1);
        });
    // Several chunks of the name list.
    std::vector<int> ids;
    for (int i = 0; i < 5000; ++i)
        ids.push_back(PropertyNameToID(("_Grow" + std::to_string(i)).c_str()));
    done.store(true);
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    for (int i = 0; i < 5000; i += 997)
    {
        FastPropertyName name;
        name.index = ids[size_t(i)];
        EXPECT_EQ(std::string(name.GetName()), "_Grow" + std::to_string(i));
    }
    FastPropertyName past;
    past.index = ids.back() + 1;
    EXPECT_STREQ(past.GetName(), "<noninit>");
}
} // namespace
