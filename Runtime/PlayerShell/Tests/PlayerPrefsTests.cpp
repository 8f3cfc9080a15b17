/*
 * Checks how player preferences are named, stored in the file-based registry, read back and
 * deleted, also with damaged data and with several processes. The fixture gives each test a
 * private store folder and supplies company and product names through TestNames, which together
 * decide the registry key in use. Tests write through PlayerPrefs or place raw values with PutRaw,
 * then read through the other side to pin down the stored form. Raw and PutRaw always use the key
 * of "Test Company" and "Test Game", whatever names are set at the moment.
 */
#include "Platform/Win32/Registry.h"
#include "Platform/Win32/Tests/ConcurrentJobs.h"
#include "Runtime/PlayerShell/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
bool gHaveNames = true;
std::string gPrefsTestCompany = "Test Company";
std::string gPrefsTestProduct = "Test Game";
// The names are filled in even when the answer is false, so the test without player settings
// proves that the return value decides and not a blank name.
bool TestNames(std::string& company, std::string& product)
{
    company = gPrefsTestCompany;
    product = gPrefsTestProduct;
    return gHaveNames;
}

class PlayerPrefsTest : public ::testing::Test
{
protected:
    // The store is the default one of a private XDG_CONFIG_HOME (inherited by forked players).
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zelva-prefs-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        const char* config = std::getenv("XDG_CONFIG_HOME");
        m_HadConfig = config != nullptr;
        m_SavedConfig = m_HadConfig ? config : "";
        // The variable must name the new folder before the store folder is worked out below.
        setenv("XDG_CONFIG_HOME", m_Folder.c_str(), 1);
        registry::SetStoreFolder(std::string());
        // Stops the test before its first write if the store is not in the private folder.
        // Otherwise the tests would change and delete the preferences of the person running them.
        ASSERT_EQ(registry::GetStoreFolder(), m_Folder + "/zelva-registry");
        gHaveNames = true;
        gPrefsTestCompany = "Test Company";
        gPrefsTestProduct = "Test Game";
        SetPlayerPrefsNamesFunction(TestNames);
    }
    void TearDown() override
    {
        SetPlayerPrefsNamesFunction(nullptr);
        registry::SetStoreFolder(std::string());
        // An unset variable is not the same as one that is set, so the two cases are restored
        // differently.
        if (m_HadConfig)
            setenv("XDG_CONFIG_HOME", m_SavedConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // Runs last, when nothing points at the folder any more.
        std::system(("rm -rf '" + m_Folder + "'").c_str());
    }
    static bool Raw(const std::string& name, uint32_t& type, std::vector<uint8_t>& data)
    {
        return registry::QueryValue(registry::kCurrentUser, "Software\\Test Company\\Test Game", name, type,
                                    data);
    }
    static void PutRaw(const std::string& name, uint32_t type, std::vector<uint8_t> data)
    {
        ASSERT_TRUE(registry::SetValue(registry::kCurrentUser, "Software\\Test Company\\Test Game", name,
                                       type, data.data(), data.size()));
    }
    std::string m_Folder;
    bool m_HadConfig = false;
    std::string m_SavedConfig;
};

// A player that sets its own preference to 1..rounds. Nobody else writes it, so before each
// write it must still hold the number set last; anything else is a lost write.
int SetOwnPreference(const std::string& key, int rounds)
{
    int problems = 0;
    for (int i = 1; i <= rounds; ++i)
    {
        // In the first round the preference does not exist yet and the default 0 equals i - 1.
        // From then on the read must give what this process wrote one round earlier.
        if (PlayerPrefs::GetInt(key, 0) != i - 1)
            ++problems;
        if (!PlayerPrefs::SetInt(key, i))
            ++problems;
    }
    return problems;
}

TEST(PlayerPrefsNames, ValueNamesHashTheKeysSignedBytes)
{
    // The name is the key, "_h" and the hash in decimal. For "a" the hash is (5381 * 33) ^ 0x61,
    // that is 177573 ^ 97 = 177604.
    EXPECT_EQ(PlayerPrefs::GetValueName("a"), "a_h177604");
    // 0xC3 enters the hash sign-extended: (5381 * 33) ^ 0xFFFFFFC3.
    EXPECT_EQ(PlayerPrefs::HashKey("\xC3"), (5381u * 33u) ^ 0xFFFFFFC3u);
    // With no bytes to mix in, the start value comes out unchanged.
    EXPECT_EQ(PlayerPrefs::HashKey(""), 5381u);
    // The bytes stop at the first zero byte.
    EXPECT_EQ(PlayerPrefs::GetValueName(std::string("a\0b", 3)), "a_h177604");
}

TEST_F(PlayerPrefsTest, ValuesAreStoredInTheRegistryTypesAndReadBack)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", -1280));
    ASSERT_TRUE(PlayerPrefs::SetFloat("volume", 1.5f));
    ASSERT_TRUE(PlayerPrefs::SetString("name", "h\xC3\xA9llo"));
    ASSERT_TRUE(PlayerPrefs::SetString("empty", ""));

    uint32_t type;
    std::vector<uint8_t> data;
    ASSERT_TRUE(Raw(PlayerPrefs::GetValueName("Screenmanager Resolution Width"), type, data));
    EXPECT_EQ(type, registry::kRegDword);
    // -1280 is 0xFFFFFB00, stored with the lowest byte first.
    EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 0xFB, 0xFF, 0xFF}));
    ASSERT_TRUE(Raw(PlayerPrefs::GetValueName("volume"), type, data));
    EXPECT_EQ(type, registry::kRegDword);
    // A float is widened to a double and stored as eight bytes under the DWORD type. 1.5 is
    // 0x3FF8000000000000. The size of eight is what tells it from an int of the same type.
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    ASSERT_TRUE(Raw(PlayerPrefs::GetValueName("empty"), type, data));
    EXPECT_EQ(type, registry::kRegBinary);
    // A string is stored as binary with its terminator, so an empty one still has one byte.
    EXPECT_EQ(data, std::vector<uint8_t>{0});

    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 7), -1280);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 0.0f), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetString("name", "x"), "h\xC3\xA9llo");
    EXPECT_EQ(PlayerPrefs::GetString("empty", "x"), "");
    // The wrong kind gives the default: an int is no float, a float no int, neither a string.
    EXPECT_EQ(PlayerPrefs::GetFloat("Screenmanager Resolution Width", 2.5f), 2.5f);
    EXPECT_EQ(PlayerPrefs::GetInt("volume", 3), 3);
    EXPECT_EQ(PlayerPrefs::GetString("volume", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", 9), 9);
}

TEST_F(PlayerPrefsTest, ReadsAcceptTheStoredFormsTheTableAllows)
{
    struct Case
    {
        const char* key;
        uint32_t type;
        std::vector<uint8_t> data;
        int expectedInt;
        float expectedFloat;
        const char* expectedString;
    };
    // -1, -1.0f and "-" are the defaults passed to the getters, so they mark a form that the
    // getter refuses. Four bytes read as an int and eight as a float, for both DWORD and binary.
    // Binary data also reads as a string up to its first zero byte or its end: "bin4" gives the
    // one character 5, and "bin8" begins with zero and gives an empty text. A text value with
    // bytes outside ASCII is refused.
    const std::vector<Case> cases = {
        {"bin4", registry::kRegBinary, {5, 0, 0, 0}, 5, -1.0f, "\x05"},
        {"bin8", registry::kRegBinary, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, -1, 1.5f, ""},
        {"dword8", registry::kRegDword, {0, 0, 0, 0, 0, 0, 0x04, 0x40}, -1, 2.5f, "-"},
        {"dword3", registry::kRegDword, {1, 2, 3}, -1, -1.0f, "-"},
        {"sz", registry::kRegSz, {'a', 'b', 0}, -1, -1.0f, "ab"},
        {"sz-non-ascii", registry::kRegSz, {'a', 0xC3, 0xA9, 0}, -1, -1.0f, "-"},
        {"bin-no-zero", registry::kRegBinary, {'x', 'y'}, -1, -1.0f, "xy"},
        {"qword", registry::kRegQword, {1, 0, 0, 0}, -1, -1.0f, "-"},
    };
    for (const Case& c : cases)
        PutRaw(PlayerPrefs::GetValueName(c.key), c.type, c.data);
    for (const Case& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.expectedInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.0f), c.expectedFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "-"), c.expectedString) << c.key;
        // The key exists even when no getter accepts its form, as with "dword3" and "qword".
        EXPECT_TRUE(PlayerPrefs::HasKey(c.key)) << c.key;
    }
}

TEST_F(PlayerPrefsTest, LegacyBareNamesAreReadAndDeletedButNeverWritten)
{
    // A value under the plain key, without the hash suffix.
    PutRaw("old", registry::kRegBinary, {'o', 'l', 'd', 0});
    EXPECT_TRUE(PlayerPrefs::HasKey("old"));
    EXPECT_EQ(PlayerPrefs::GetString("old", ""), "old");
    // A hashed value wins over the bare one once written.
    ASSERT_TRUE(PlayerPrefs::SetString("old", "new"));
    EXPECT_EQ(PlayerPrefs::GetString("old", ""), "new");
    PlayerPrefs::DeleteKey("old");
    EXPECT_FALSE(PlayerPrefs::HasKey("old"));
    uint32_t type;
    std::vector<uint8_t> data;
    // DeleteKey must remove both forms. If the bare value stayed, the deleted preference would
    // come back with its old text.
    EXPECT_FALSE(Raw("old", type, data));

    ASSERT_TRUE(PlayerPrefs::SetInt("k", 1));
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    EXPECT_FALSE(registry::KeyExists(registry::kCurrentUser, "Software\\Test Company\\Test Game"));
    // With both names set DeleteAll removes the game's key and leaves the company's key above it.
    EXPECT_TRUE(registry::KeyExists(registry::kCurrentUser, "Software\\Test Company"));
}

TEST_F(PlayerPrefsTest, WithoutPlayerSettingsNothingIsStoredAndReadsGiveTheDefault)
{
    gHaveNames = false;
    EXPECT_EQ(PlayerPrefs::GetKeyPath(), "");
    EXPECT_FALSE(PlayerPrefs::SetInt("a", 1));
    EXPECT_FALSE(PlayerPrefs::SetFloat("a", 1.0f));
    EXPECT_FALSE(PlayerPrefs::SetString("a", "x"));
    EXPECT_EQ(PlayerPrefs::GetInt("a", 4), 4);
    EXPECT_EQ(PlayerPrefs::GetString("a", "d"), "d");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    // Must return quietly although there is no key path to work on.
    PlayerPrefs::DeleteAll(); // no key: nothing happens
}

TEST_F(PlayerPrefsTest, TwoPlayersOfOneGameSettingPreferencesAtOnceKeepBoth)
{
    const int rounds = 100;
    ASSERT_TRUE(PlayerPrefs::SetString("name", "kept"));
    // Both jobs write different values under the same registry key. A write that put back an
    // outdated copy of the whole key would undo the other player's last change.
    std::function<int()> quality = [&] { return SetOwnPreference("ZelvaGraphicsQuality", rounds); };
    std::function<int()> width = [&] { return SetOwnPreference("Screenmanager Resolution Width", rounds); };
    EXPECT_EQ(zelva_test::RunJobsAtOnce(zelva_test::JobsIn::kProcesses, {quality, width}),
              (std::vector<int>{0, 0}));
    EXPECT_EQ(PlayerPrefs::GetInt("ZelvaGraphicsQuality", -1), rounds);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", -1), rounds);
    // Neither job touches this value, so it shows whether the many rewrites keep unrelated
    // entries.
    EXPECT_EQ(PlayerPrefs::GetString("name", ""), "kept");
}

// Every path below the test's private store folder, the store folder itself included.
std::vector<std::string> PrefsTestListTree(const std::string& folder)
{
    std::vector<std::string> paths;
    std::string command = "find '" + folder + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return paths;
    char line[4096];
    while (std::fgets(line, sizeof(line), pipe) != nullptr)
    {
        std::string path = line;
        // fgets leaves the line end on the path, which would spoil the comparison with the store
        // folder.
        if (!path.empty() && path.back() == '\n')
            path.pop_back();
        paths.push_back(path);
    }
    pclose(pipe);
    return paths;
}

TEST_F(PlayerPrefsTest, DeleteAllWithAnEmptyNameRemovesOnlyTheValuesOfThatKey)
{
    // Two games of one company.
    gPrefsTestProduct = "Other Game";
    // Values of two sibling games, different for each, so that the loop below can tell whether a
    // deletion reached the wrong one.
    ASSERT_TRUE(PlayerPrefs::SetInt("score", 11));
    ASSERT_TRUE(PlayerPrefs::SetString("name", "other"));
    gPrefsTestProduct = "Test Game";
    ASSERT_TRUE(PlayerPrefs::SetInt("score", 22));

    struct Case
    {
        const char* company;
        const char* product;
        const char* keyPath;
    };
    // An empty name or a lone "/" adds no level to the path, so the key becomes the company's key
    // or even "Software" itself, with the keys of both games below it. Deleting that key as a
    // whole would take every game with it.
    const Case cases[] = {
        {"Test Company", "", "Software\\Test Company"},
        {"", "Test Company", "Software\\Test Company"},
        {"", "", "Software"},
        {"Test Company", "/", "Software\\Test Company"},
    };
    for (const Case& c : cases)
    {
        gPrefsTestCompany = c.company;
        gPrefsTestProduct = c.product;
        ASSERT_TRUE(PlayerPrefs::SetInt("own", 1)) << c.keyPath;
        uint32_t type;
        std::vector<uint8_t> data;
        // Confirms that the value really lies in the parent key. Without this the deletion could
        // pass by working on some other path.
        ASSERT_TRUE(registry::QueryValue(registry::kCurrentUser, c.keyPath, PlayerPrefs::GetValueName("own"),
                                         type, data))
            << c.keyPath;
        PlayerPrefs::DeleteAll();
        EXPECT_FALSE(PlayerPrefs::HasKey("own")) << c.keyPath;

        // The other games below that key keep every value.
        gPrefsTestCompany = "Test Company";
        gPrefsTestProduct = "Other Game";
        // The names were switched back to each game in turn, because the getters follow the
        // current names.
        EXPECT_EQ(PlayerPrefs::GetInt("score", -1), 11) << c.keyPath;
        EXPECT_EQ(PlayerPrefs::GetString("name", ""), "other") << c.keyPath;
        gPrefsTestProduct = "Test Game";
        EXPECT_EQ(PlayerPrefs::GetInt("score", -1), 22) << c.keyPath;
    }

    // With both names set the game's own key goes with everything below it, the sibling stays.
    PlayerPrefs::DeleteAll();
    EXPECT_FALSE(PlayerPrefs::HasKey("score"));
    EXPECT_FALSE(registry::KeyExists(registry::kCurrentUser, "Software\\Test Company\\Test Game"));
    gPrefsTestProduct = "Other Game";
    EXPECT_EQ(PlayerPrefs::GetInt("score", -1), 11);
}

TEST_F(PlayerPrefsTest, HostileKeysAndNamesStayInsideTheStore)
{
    std::string highBytes;
    // Every byte value from 0x80 to 0xFF once, which covers the bytes that are negative where char
    // is signed.
    for (int c = 0x80; c <= 0xFF; ++c)
        highBytes.push_back(char(c));
    // Separators, parent folder names, a very long key and one with a zero byte inside: each would
    // cause trouble if it were used as a file name without change.
    const std::vector<std::string> keys = {
        "", std::string(100000, 'k'), highBytes, "a/b", "a\\b", "..", "../../outside", std::string("x\0y", 3),
    };
    struct Names
    {
        const char* company;
        const char* product;
    };
    const Names names[] = {
        {"Test Company", "Test Game"}, {"../..", ".."}, {"a/../b", "c/.."}, {"..\\..", "p"}};
    for (const Names& n : names)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&n - names) << ": " << n.company);
        gPrefsTestCompany = n.company;
        gPrefsTestProduct = n.product;
        int i = 0;
        for (const std::string& key : keys)
        {
            ++i;
            // Each key gets its own number and all are written before any is read. Two keys that
            // fell together would make the earlier one return the later number.
            ASSERT_TRUE(PlayerPrefs::SetInt(key, i)) << n.company << " " << i;
        }
        i = 0;
        for (const std::string& key : keys)
        {
            ++i;
            EXPECT_EQ(PlayerPrefs::GetInt(key, -1), i) << n.company << " " << i;
        }
        uint32_t type;
        std::vector<uint8_t> data;
        EXPECT_TRUE(registry::QueryValue(registry::kCurrentUser, PlayerPrefs::GetKeyPath(),
                                         PlayerPrefs::GetValueName(highBytes), type, data));
    }
    // Every path created in the private folder must begin with the store folder; the private
    // folder itself is the one exception.
    const std::string store = registry::GetStoreFolder();
    for (const std::string& path : PrefsTestListTree(m_Folder))
        EXPECT_TRUE(path == m_Folder || path.compare(0, store.size(), store) == 0) << path;
}

TEST_F(PlayerPrefsTest, ValuesOfTheWrongTypeOrSizeGiveTheDefaultAndLeaveTheOthers)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("kept", 5));
    struct Case
    {
        uint32_t type;
        std::vector<uint8_t> data;
    };
    // Each row overwrites the same value "odd" with a type or a size that at least one getter has
    // to refuse, among them empty data, sizes next to the valid ones and a type number that does
    // not exist.
    const Case cases[] = {
        {registry::kRegDword, {}},
        {registry::kRegDword, {1, 2, 3, 4, 5}},
        {registry::kRegBinary, std::vector<uint8_t>(7, 0xFF)},
        {registry::kRegMultiSz, {'a', 0, 0}},
        {0xFFFFFFFFu, {1, 2, 3, 4}},
        {registry::kRegSz, {0xFF}},
        {registry::kRegBinary, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        PutRaw(PlayerPrefs::GetValueName("odd"), c.type, c.data);
        const bool intSized = c.data.size() == 4 && c.type == registry::kRegDword;
        if (!intSized)
            EXPECT_EQ(PlayerPrefs::GetInt("odd", -3), -3) << c.type << "/" << c.data.size();
        EXPECT_EQ(PlayerPrefs::GetFloat("odd", -3.0f), -3.0f) << c.type << "/" << c.data.size();
        // Binary data that is not empty does read as a string, as the row with seven bytes would,
        // so those rows are left out here.
        if (c.type != registry::kRegBinary || c.data.empty())
            EXPECT_EQ(PlayerPrefs::GetString("odd", "d"), "d") << c.type << "/" << c.data.size();
        // A bad neighbour in the same key must not affect a good value.
        EXPECT_EQ(PlayerPrefs::GetInt("kept", 0), 5);
    }
}

TEST_F(PlayerPrefsTest, ATruncatedOrGarbledStoreFileGivesDefaultsWithoutACrash)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("first", 1));
    // Long enough that cutting 100 bytes off the file ends inside this text.
    ASSERT_TRUE(PlayerPrefs::SetString("second", std::string(300, 's')));
    // All values of one key share this file, so damage to it can affect every preference of the
    // game.
    const std::string file =
        registry::GetKeyFolder(registry::kCurrentUser, PlayerPrefs::GetKeyPath()) + "/.values";
    // Kept in memory so that each kind of damage starts from the intact bytes and not from the
    // previous damage.
    std::vector<char> original;
    {
        FILE* in = std::fopen(file.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        char buffer[4096];
        size_t count;
        while ((count = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
            original.insert(original.end(), buffer, buffer + count);
        std::fclose(in);
    }
    auto writeFile = [&](const std::vector<char>& bytes)
    {
        FILE* out = std::fopen(file.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    };
    // Cut inside the second value: the first one is still whole.
    writeFile(std::vector<char>(original.begin(), original.end() - 100));
    EXPECT_EQ(PlayerPrefs::GetInt("first", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetString("second", "d"), "d");
    // Huge lengths right after the header, then a file of noise.
    std::vector<char> garbled(original.begin(), original.begin() + 8);
    // After the eight kept bytes every length reads as all ones. Such a length must be checked
    // against the bytes that are left before it is used.
    garbled.insert(garbled.end(), 64, char(0xFF));
    writeFile(garbled);
    EXPECT_EQ(PlayerPrefs::GetInt("first", -1), -1);
    writeFile(std::vector<char>(40, 'Z'));
    EXPECT_EQ(PlayerPrefs::GetInt("first", -1), -1);
    EXPECT_FALSE(PlayerPrefs::HasKey("second"));
    // A write over a damaged file stores again.
    ASSERT_TRUE(PlayerPrefs::SetInt("first", 3));
    EXPECT_EQ(PlayerPrefs::GetInt("first", -1), 3);
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartOfThePlayer)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", 800));
    ASSERT_TRUE(PlayerPrefs::SetFloat("volume", 0.25f));
    ASSERT_TRUE(PlayerPrefs::SetString("name", "kept"));
    // A new process reads them from the store.
    std::function<int()> nextRun = []
    {
        return PlayerPrefs::GetInt("Screenmanager Resolution Width", 0) == 800 &&
                       PlayerPrefs::GetFloat("volume", 0.0f) == 0.25f &&
                       PlayerPrefs::GetString("name", "") == "kept"
                   ? 0
                   : 1;
    };
    EXPECT_EQ(zelva_test::RunJobsAtOnce(zelva_test::JobsIn::kProcesses, {nextRun}), std::vector<int>{0});
}
} // namespace
