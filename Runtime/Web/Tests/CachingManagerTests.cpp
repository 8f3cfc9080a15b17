// Cleaning named caches: a script's name is one folder name below the cache root; anything
// that would reach outside the root is refused with one error line and deletes nothing.

#include "Runtime/Web/CacheNames.h"
#include "Runtime/Web/CachingManager.h"

#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Tests/CapturedLogLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(CachingManager, CleanNamedCacheDeletesOnlyBelowTheCacheRoot)
{
    const fs::path low = fs::temp_directory_path() / ("zelva-clean-named-test-" + std::to_string(getpid()));
    fs::remove_all(low);
    static std::string s_Low;
    s_Low = low.string();
    DataPathQueries queries;
    queries.companyAndProductNames = [](std::string& company, std::string& product)
    {
        company = "Co";
        product = "Clean";
        return true;
    };
    queries.userLocalLowFolder = [] { return s_Low; };
    SetDataPathQueries(queries);
    const fs::path root = GetCacheRoot();
    ASSERT_EQ(root, low / "Zelva/VorArozaz/Cache");
    // Folders a name with ".." would reach: beside the root, and above the low folder.
    const fs::path beside = root.parent_path() / "victim";
    const fs::path above = low / "victim";
    for (const fs::path& folder : {root / "Mine", root / "Other", beside, above})
    {
        fs::create_directories(folder);
        std::ofstream(folder / "keep") << "x";
    }

    struct Case
    {
        const char* name;
        std::string cacheName;
    };
    const Case refused[] = {
        {"parent of the root", ".."},
        {"beside the root", "../victim"},
        {"above the low folder", "../../../victim"},
        {"climbing through a cache", "Mine/../../victim"},
        {"backslashes", "..\\victim"},
        {"absolute", beside.string()},
        {"the root by another name", "."},
        {"NUL inside", std::string("Mine\0/../../victim", 18)},
    };
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.name);
        logcapture::ScopedCapture log;
        EXPECT_FALSE(GetCachingManager().CleanNamedCache(c.cacheName));
        EXPECT_EQ(log.Count("is not a cache name (one folder name, without \"/\", \"\\\", \"..\" or NUL): "
                            "nothing is deleted"),
                  1);
        EXPECT_EQ(log.Size(), 1u);
        for (const fs::path& folder : {root / "Mine", root / "Other", beside, above})
            EXPECT_TRUE(fs::exists(folder / "keep")) << folder;
    }

    // A single folder name cleans that cache alone; the empty name cleans the whole root.
    EXPECT_TRUE(GetCachingManager().CleanNamedCache("Mine"));
    EXPECT_FALSE(fs::exists(root / "Mine"));
    EXPECT_TRUE(fs::exists(root / "Other" / "keep"));
    EXPECT_TRUE(GetCachingManager().CleanNamedCache(""));
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(fs::exists(beside / "keep"));
    EXPECT_TRUE(fs::exists(above / "keep"));

    SetDataPathQueries(DataPathQueries());
    fs::remove_all(low);
}
