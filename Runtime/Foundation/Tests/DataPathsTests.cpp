/*
 * Checks how the data, cache and preference folders are named and made, and how a streamed
 * resource is compared and stored. Path tests work in scratch folders, so the folders they make
 * are real and their permissions can be read. The paths depend on queries installed for the whole
 * process: a test sets them, changes the answers through shared statics and puts the empty queries
 * back at the end. The resource tests write an object, check its type tree and bytes, and read it
 * back.
 */
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Files/StreamedResource.h"
#include "Runtime/Serialization/Tests/TypeTreeTestSupport.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Owns a new, uniquely named folder and removes it with everything in it when the test leaves the
// scope, also after a failed ASSERT.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a local array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/zelva_datapaths_XXXXXX";
        m_Path = mkdtemp(pattern);
    }
    ~ScratchFolder()
    {
        std::string command = "rm -rf '" + m_Path + "'";
        if (system(command.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << m_Path;
    }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

// The current scheme turns each dot, slash or byte outside ASCII into an underscore. The earlier
// one replaces the character after such a one instead: "a.b" becomes "a._", and "x..y" becomes
// "x.__". Both must stay as they are, since existing folders carry these names.
TEST(DataPaths, CompanyAndProductNamesAreMadeSafeForFolders)
{
    const struct
    {
        const char* name;
        const char* current;
        const char* earlier;
    } cases[] = {
        {"a.b", "a_b", "a._"},
        {"Zelva Samples 2", "Zelva Samples 2", "Zelva Samples 2"},
        {"", "", ""},
        {".", "_", "."},
        {"a/b", "a_b", "a/_"},
        {"x..y", "x__y", "x.__"},
        {"\xC3\xA9t\xC3\xA9", "__t__", "\xC3__\xC3_"}, // the bytes of UTF-8 are negative
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(MakeFolderNameSafe(c.name), c.current) << c.name;
        EXPECT_EQ(MakeFolderNameSafeEarlierScheme(c.name), c.earlier) << c.name;
    }
}

// The folder is made on request. If one named by the earlier scheme exists, it is returned
// instead, so a user's files are still found.
TEST(DataPaths, TheApplicationFolderIsMadeAndAnEarlierNamedOneKept)
{
    ScratchFolder base;
    const std::string current = base.Path() + "/a_b/My Game";
    EXPECT_EQ(GetApplicationFolderUnder(base.Path(), "a.b", "My Game"), current);
    EXPECT_TRUE(DirectoryExists(current));
    // Private to the user, as the preferences are: the company's folder and the game's.
    for (const std::string& made : {base.Path() + "/a_b", current})
    {
        struct stat info = {};
        ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
        // The mask leaves the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }

    // A folder named by the earlier scheme is still used where it exists.
    ScratchFolder older;
    const std::string earlier = older.Path() + "/a._/My Game";
    // Made before the call, so that the look-up finds it.
    ASSERT_TRUE(CreateDirectoryRecursive(earlier));
    EXPECT_EQ(GetApplicationFolderUnder(older.Path(), "a.b", "My Game"), earlier);
    // Choosing the earlier folder must not also make the current one.
    EXPECT_FALSE(DirectoryExists(older.Path() + "/a_b"));

    // No base gives an empty path instead of a folder relative to the working directory.
    EXPECT_EQ(GetApplicationFolderUnder("", "a.b", "My Game"), "");
    // A file in the way: the folder cannot be made.
    const std::string file = base.Path() + "/plain";
    FILE* handle = fopen(file.c_str(), "w");
    ASSERT_NE(handle, nullptr);
    fclose(handle);
    EXPECT_EQ(GetApplicationFolderUnder(file, "a.b", "My Game"), "");
}

// Holds the answers the queries give. The lambdas capture nothing and read these statics when
// called, so the test can change an answer after installing them.
struct StandInFolders
{
    static std::string& Data()
    {
        static std::string folder;
        return folder;
    }
    static std::string& LocalLow()
    {
        static std::string folder;
        return folder;
    }
    static std::string& Temp()
    {
        static std::string folder;
        return folder;
    }
    static bool& HaveSettings()
    {
        static bool have = true;
        return have;
    }
};

TEST(DataPaths, PathsComeFromTheInstalledQueries)
{
    // Default queries have nothing to call, so the paths are empty. The streaming assets path is
    // still joined to the empty data path, which leaves the bare folder name.
    SetDataPathQueries(DataPathQueries());
    EXPECT_EQ(GetDataPath(), "");
    EXPECT_EQ(GetStreamingAssetsPath(), "StreamingAssets");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_EQ(GetTemporaryCachePath(), "");

    ScratchFolder localLow;
    ScratchFolder temp;
    StandInFolders::Data() = "/games/run_Data";
    StandInFolders::LocalLow() = localLow.Path();
    StandInFolders::Temp() = temp.Path();
    StandInFolders::HaveSettings() = true;
    DataPathQueries queries;
    queries.dataFolder = [] { return StandInFolders::Data(); };
    queries.userLocalLowFolder = [] { return StandInFolders::LocalLow(); };
    queries.userTempFolder = [] { return StandInFolders::Temp(); };
    // The return value says whether the names can be used; false means there are no settings, even
    // though both strings have been filled.
    queries.companyAndProductNames = [](std::string& company, std::string& product)
    {
        company = "Zelva.Labs";
        product = "Demo";
        return StandInFolders::HaveSettings();
    };
    SetDataPathQueries(queries);

    EXPECT_EQ(GetDataPath(), "/games/run_Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/run_Data/StreamingAssets");
    // The dot in the company name becomes an underscore, as in MakeFolderNameSafe, and asking for
    // the path also makes the folder.
    EXPECT_EQ(GetPersistentDataPath(), localLow.Path() + "/Zelva_Labs/Demo");
    EXPECT_TRUE(DirectoryExists(localLow.Path() + "/Zelva_Labs/Demo"));
    EXPECT_EQ(GetTemporaryCachePath(), temp.Path() + "/Zelva_Labs/Demo");
    EXPECT_TRUE(DirectoryExists(temp.Path() + "/Zelva_Labs/Demo"));

    // No base folder, or no settings to name the folder: no path (and nothing made).
    StandInFolders::Temp() = "";
    EXPECT_EQ(GetTemporaryCachePath(), "");
    // The local folder is still set here, so the missing settings alone must be what empties the
    // path.
    StandInFolders::HaveSettings() = false;
    EXPECT_EQ(GetPersistentDataPath(), "");
    // The statics outlive this test, and so would the queries, so the empty ones go back in.
    SetDataPathQueries(DataPathQueries());
}

// Each unequal row differs from base in one field, so a comparison that skipped a field would fail
// on that row. Both operators are checked because they must stay opposites.
TEST(StreamedResource, EqualWhenPathOffsetAndSizeAreEqual)
{
    const StreamedResource base{"archive:/a.resS", 16, 64};
    const struct
    {
        StreamedResource other;
        bool equal;
    } cases[] = {
        {{"archive:/a.resS", 16, 64}, true},
        {{"archive:/b.resS", 16, 64}, false},
        {{"archive:/a.resS", 17, 64}, false},
        {{"archive:/a.resS", 16, 65}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << (&c - cases));
        EXPECT_EQ(base == c.other, c.equal)
            << c.other.m_Source << " " << c.other.m_Offset << " " << c.other.m_Size;
        EXPECT_EQ(base != c.other, !c.equal);
    }
}

// The field order is part of the stored format: data written in one order cannot be read as raw
// bytes in another.
TEST(StreamedResource, StoresSourceOffsetAndSizeInThatOrder)
{
    StreamedResource resource{"abcde", 0x1122334455667788ull, 0x0102030405060708ull};
    const TypeTree tree = typetreetest::BuildTree(resource);
    const TypeTree::Nodes& nodes = tree.GetNodes();
    // The root, the string (its array, size and characters), then the two 64-bit numbers.
    ASSERT_EQ(nodes.size(), 7u);
    const struct
    {
        size_t node;
        const char* type;
        const char* name;
    } fields[] = {{0, "StreamedResource", "Base"},
                  {1, "string", "m_Source"},
                  {5, "UInt64", "m_Offset"},
                  {6, "UInt64", "m_Size"}};
    for (const auto& f : fields)
    {
        // Nodes 2 to 4 belong to the string's array, which is why the first number is node 5.
        const TypeTreeIterator it(&tree, f.node);
        EXPECT_STREQ(it.Type(), f.type) << f.node;
        EXPECT_STREQ(it.Name(), f.name) << f.node;
    }
    EXPECT_EQ(nodes[5].m_ByteSize, 8);
    EXPECT_EQ(nodes[6].m_ByteSize, 8);

    // Length, the five characters padded to four bytes, then both numbers.
    const std::vector<uint8_t> bytes = typetreetest::WriteStreamed(resource);
    // The length takes 4 bytes and "abcde" takes 5 plus 3 of padding, so the offset starts at 12,
    // the size at 20, and the total is 28.
    ASSERT_EQ(bytes.size(), 4u + 8u + 8u + 8u);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 9), "abcde");
    // The numbers are stored with the low byte first: 0x88 ends the offset's constant and 0x08 the
    // size's.
    EXPECT_EQ(bytes[12], 0x88);
    EXPECT_EQ(bytes[20], 0x08);

    StreamedResource read;
    // Reads with the tree as the description of the bytes, so the tree and the writer have to
    // agree for the values to come back equal.
    ASSERT_TRUE(typetreetest::SafeRead(tree, bytes, read));
    EXPECT_EQ(read, resource);
}
} // namespace
