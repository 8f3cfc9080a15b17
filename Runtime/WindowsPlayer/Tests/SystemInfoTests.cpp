/*
 * Checks the registry readers and the machine queries behind the system information. The fixture
 * points the registry store at a fresh temporary folder, so the tests that write values start
 * empty and leave nothing behind. They store raw bytes with Put, often encoded by Wide, and read
 * them back through the typed getters, whose default value marks a refusal. The plain tests cover
 * text conversion and lookups, or check only the form of answers that differ between machines.
 */
#include "Platform/Win32/Registry.h"
#include "Runtime/WindowsPlayer/Platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class SystemInfoRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zelva-sysinfo-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        registry::SetStoreFolder(m_Folder);
    }
    void TearDown() override
    {
        // The store folder is reset before the directory is deleted, so the store no longer names
        // a path that is gone.
        registry::SetStoreFolder(std::string());
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    // Stores the bytes as given, with no check that they fit the type, which lets a test write
    // mismatched values. A failed assertion leaves only this helper, not the calling test.
    static void Put(registry::Root root, const char* name, uint32_t type, std::vector<uint8_t> data)
    {
        ASSERT_TRUE(registry::SetValue(root, "Software\\T", name, type, data.data(), data.size()));
    }
    // Encodes UTF-16 with the low byte first, as the registry holds text: "x" with its terminator
    // becomes 78 00 00 00.
    static std::vector<uint8_t> Wide(const std::u16string& text, bool terminator)
    {
        std::vector<uint8_t> bytes;
        for (char16_t c : text)
            bytes.push_back(uint8_t(c)), bytes.push_back(uint8_t(c >> 8));
        if (terminator)
            bytes.push_back(0), bytes.push_back(0);
        return bytes;
    }
    std::string m_Folder;
};

TEST_F(SystemInfoRegistryTest, DWordsNeedFourBytesOfADWordOrBinaryType)
{
    Put(registry::kCurrentUser, "dword", registry::kRegDword, {1, 0, 0, 0});
    Put(registry::kCurrentUser, "binary4", registry::kRegBinary, {2, 0, 0, 0});
    Put(registry::kCurrentUser, "dword8", registry::kRegDword, {3, 0, 0, 0, 0, 0, 0, 0});
    Put(registry::kCurrentUser, "qword", registry::kRegQword, {4, 0, 0, 0});
    // This value exists under the local machine root alone, so reading 5 shows that the getter
    // looks beyond the current user.
    Put(registry::kLocalMachine, "machine", registry::kRegDword, {5, 0, 0, 0});
    struct Case
    {
        const char* name;
        uint32_t expected;
    };
    // 99 is the default and stands for a refusal. Eight bytes are not cut down to the 3 they start
    // with, and four bytes under the QWORD type are refused for their type.
    for (const Case& c : std::vector<Case>{
             {"dword", 1}, {"binary4", 2}, {"dword8", 99}, {"qword", 99}, {"machine", 5}, {"none", 99}})
        EXPECT_EQ(GetRegistryDWord("Software\\T", c.name, 99, false), c.expected) << c.name;
}

TEST_F(SystemInfoRegistryTest, StringsDropTheirTerminatorAndExpandEnvironmentReferences)
{
    setenv("ZELVA_TEST_FOLDER", "/data", 1);
    Put(registry::kCurrentUser, "one", registry::kRegSz, Wide(u"x", true));
    Put(registry::kCurrentUser, "expand", registry::kRegExpandSz,
        Wide(u"%ZELVA_TEST_FOLDER%/a %UNSET_ZELVA_NAME%", true));
    Put(registry::kCurrentUser, "dword", registry::kRegDword, {1, 0, 0, 0});
    Put(registry::kClassesRoot, "classes", registry::kRegSz, Wide(u"c", true));
    EXPECT_EQ(GetRegistryString("Software\\T", "one", "-", false), "x");
    // A reference to an unset variable stays in the text, percent signs included.
    EXPECT_EQ(GetRegistryString("Software\\T", "expand", "-", false), "/data/a %UNSET_ZELVA_NAME%");
    // A value of another type gives the default instead of its bytes read as text.
    EXPECT_EQ(GetRegistryString("Software\\T", "dword", "-", false), "-");
    EXPECT_EQ(GetRegistryString("Software\\T", "classes", "-", false), "c");
    // What SetRegistryString stores (no terminator) reads back whole.
    ASSERT_TRUE(SetRegistryString("Software\\T", "set", "h\xC3\xA9llo", false));
    EXPECT_EQ(GetRegistryString("Software\\T", "set", "-", false), "h\xC3\xA9llo");
}

TEST_F(SystemInfoRegistryTest, TheRegistryDeviceIdIsCreatedOnceAndKept)
{
    const std::string first = systeminfo::GetRegistryDeviceId();
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(first.size(), 38u);
    EXPECT_EQ(first.front(), '{');
    EXPECT_EQ(first.back(), '}');
    EXPECT_NE(first, "{00000000-0000-0000-0000-000000000000}");
    // The store was empty at the first call, so that call had to create the ID; an equal second
    // answer shows it was saved rather than generated again.
    EXPECT_EQ(systeminfo::GetRegistryDeviceId(), first);
}

TEST(SystemInfo, ProcessorNamesAreTidiedAndLanguagesMapped)
{
    // Leading spaces go and inner runs shrink to one space, but a run at the end also leaves one.
    // Text of nothing but spaces counts as leading and becomes empty.
    EXPECT_EQ(systeminfo::TidyProcessorName("  Some  CPU   @ 3GHz  "), "Some CPU @ 3GHz ");
    EXPECT_EQ(systeminfo::TidyProcessorName(""), "");
    EXPECT_EQ(systeminfo::TidyProcessorName("   "), "");
    struct Case
    {
        const char* code;
        int number;
    };
    // Region, encoding and modifier do not disturb the match, as "pt_BR" and "sr@latin" show. 42
    // is the answer for codes without a number of their own, including "C" and the empty code.
    for (const Case& c : std::vector<Case>{{"en_US.UTF-8", 10},
                                           {"de", 15},
                                           {"pt_BR", 28},
                                           {"sr@latin", 31},
                                           {"rm_CH", 42},
                                           {"sq", 42},
                                           {"C", 42},
                                           {"", 42}})
        EXPECT_EQ(systeminfo::GetLanguageNumberForCode(c.code), c.number) << c.code;
}

TEST(SystemInfo, WideTextConvertsToUTF8OrToNothing)
{
    std::string out = "old";
    // The length counts UTF-16 units, not bytes: 5 units give 6 bytes here, because the accented
    // letter takes two in UTF-8.
    WideToMultiByte(u"h\u00e9llo", 5, out);
    EXPECT_EQ(out, "h\xC3\xA9llo");
    WideToMultiByte(u"hello", 2, out);
    EXPECT_EQ(out, "he");
    WideToMultiByte(u"hello", 0, out);
    EXPECT_EQ(out, "");
    out = "old";
    // For code page 1252 the output is emptied, so a caller never sees the old text as a result.
    WideToMultiByte(u"hello", 5, out, 1252);
    EXPECT_EQ(out, "");
}

TEST(SystemInfo, MachineAnswersHaveTheirForms)
{
    EXPECT_GE(systeminfo::GetProcessorCount(), 1);
    const int cores = systeminfo::GetPhysicalCoreCount();
    EXPECT_GE(cores, 1);
    EXPECT_LE(cores, 64);
    EXPECT_GT(systeminfo::GetSystemMemorySizeMB(), 0);
    EXPECT_GT(systeminfo::GetOSVersionNumber(), 0);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(systeminfo::GetOperatingSystem().rfind("Linux ", 0), 0u);
    const std::string id = systeminfo::GetDeviceUniqueIdentifier();
    ASSERT_EQ(id.size(), 40u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(systeminfo::GetDeviceModel().find(" MB)"), std::string::npos);
    EXPECT_FALSE(systeminfo::GetDeviceName().empty());
    // The user's local data folder follows the XDG rule, without a trailing separator.
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_DATA_HOME is ignored in favour of HOME, and with neither usable the expected
    // folder is empty.
    const std::string expected = data != nullptr && data[0] == '/'    ? std::string(data)
                                 : home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/share"
                                                                      : std::string();
    EXPECT_EQ(GetUserLocalLowFolder(), expected);
}
} // namespace
