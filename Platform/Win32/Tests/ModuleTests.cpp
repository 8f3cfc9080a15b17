/*
 * Checks that the same load, look-up and free calls serve both function tables registered under a
 * DLL name and the system's shared libraries. Exports are cast to their real signature and called,
 * which proves more than a non-null pointer. Failures are compared with errno values, and the last
 * error is cleared first so that an older one cannot pass for the new. The last test makes loads
 * fail with damaged files in a scratch folder and checks the text describing each failure.
 */
#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace win32;

namespace
{
int AnswerFortyTwo()
{
    return 42;
}
// The table is passed on without a count; the pair of nulls marks its end.
const BuiltinExport kTestExports[] = {{"AnswerFortyTwo", reinterpret_cast<void*>(&AnswerFortyTwo)},
                                      {nullptr, nullptr}};
} // namespace

TEST(ModuleTest, BuiltinModulesAreFoundByNameInAnyCaseAndExportTheirTable)
{
    RegisterBuiltinModule("zelvatest.dll", kTestExports);
    EXPECT_EQ(GetModuleHandleA("zelvatest.dll"), nullptr); // registered, not loaded yet
    // The wide call with mixed case must reach the entry registered in lower case.
    HMODULE module = LoadLibraryW(L"ZelvaTest.DLL");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetModuleHandleA("ZELVATEST.dll"), module);
    auto function = reinterpret_cast<int (*)()>(GetProcAddress(module, "AnswerFortyTwo"));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(), 42);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "answerfortytwo"), nullptr); // export names keep their case
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("zelvatest.dll"), nullptr);

    UnregisterBuiltinModule("zelvatest.dll");
    SetLastError(0);
    // The name that loaded above is not found now, so the registered table was its only source.
    EXPECT_EQ(LoadLibraryA("zelvatest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
}

TEST(ModuleTest, OtherNamesAreSharedLibraries)
{
    HMODULE math = LoadLibraryA("libm.so.6");
    ASSERT_NE(math, nullptr);
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(math, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(math));

    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L"no-such-library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOENT));
    EXPECT_FALSE(FreeLibrary(nullptr));
    // An existing file that is no library.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("/proc/self/status"), nullptr);
    // ENOEXEC rather than ENOENT: the caller can tell a file that is no library from one that is
    // absent.
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOEXEC));
}

TEST(ModuleTest, ASharedLibraryLoadedTwiceIsOneModuleUntilItsLastFree)
{
    HMODULE first = LoadLibraryA("libm.so.6");
    HMODULE second = LoadLibraryA("libm.so.6");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    // Two loads took two references; this gives back one of them.
    EXPECT_TRUE(FreeLibrary(second));
    // One reference is left: the module still answers its exports.
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(first, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(first));
    // Both references are gone by now, and the library can still be loaded afresh. The new handle
    // is not compared with the old one.
    HMODULE again = LoadLibraryA("libm.so.6");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(FreeLibrary(again));
}

namespace
{
// A folder of the test's own, under TMPDIR (the current folder when it is unset).
std::string MakeScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != 0 ? base : ".") + "/zelva-module-test-XXXXXX";
    // mkdtemp writes the final name over the X's in place, so pattern holds the real path
    // afterwards. An empty string reports failure.
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A file that cannot be opened reads as an empty string, so callers check the size.
std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before anyone loads it.
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

// A library the player opens by name, missing or broken as a copied machine may have it: each
// failure names the file at fault, why, and Debian's package to install.
TEST(ModuleTest, AFailedLoadNamesTheFileWhyAndThePackage)
{
    const std::string folder = MakeScratchFolder();
    ASSERT_FALSE(folder.empty());
    // The system's GLEW, found through the loader's own search.
    HMODULE system = LoadLibraryA("libGLEW.so.2.2");
    ASSERT_NE(system, nullptr) << "the test needs Debian's libglew2.2";
    FreeLibrary(system);
    const std::string real = ReadWhole("/usr/lib/x86_64-linux-gnu/libGLEW.so.2.2");
    // Makes sure that the cut to 4096 bytes below really drops part of the library.
    ASSERT_GT(real.size(), 8192u);
    std::string otherArchitecture = real;
    otherArchitecture[4] = 1; // ELFCLASS32: a 32-bit library
    struct Case
    {
        const char* name;
        // Only selects what to create; the bytes written come from content, which is empty for the
        // "empty" case.
        const char* bytes; // null: no file; "dir": a folder
        std::string content;
        // Start and end are compared separately: the text after the opening bracket is left
        // unchecked.
        std::string expectedStart;
        std::string expectedEnd;
    };
    const std::string path = folder + "/libGLEW.so.2.2";
    const Case cases[] = {
        {"missing", nullptr, "", "the library libGLEW.so.2.2 was not found",
         ": install Debian's package libglew2.2"},
        {"empty", "", "",
         "the library libGLEW.so.2.2 at " + path + " is damaged or not a library of this machine (",
         ": install Debian's package libglew2.2 again"},
        {"truncated", "", real.substr(0, 4096),
         "the library libGLEW.so.2.2 at " + path + " is damaged or not a library of this machine (",
         ": install Debian's package libglew2.2 again"},
        {"another architecture", "", otherArchitecture,
         "the library libGLEW.so.2.2 at " + path + " is damaged or not a library of this machine (",
         ": install Debian's package libglew2.2 again"},
        {"a folder", "dir", "",
         "the library libGLEW.so.2.2 at " + path + " is damaged or not a library of this machine (",
         ": install Debian's package libglew2.2 again"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, be it a file or a folder; in the first round there is
        // nothing to remove.
        std::filesystem::remove_all(path);
        if (c.bytes != nullptr && std::string(c.bytes) == "dir")
            std::filesystem::create_directory(path);
        else if (c.bytes != nullptr)
            WriteWhole(path, c.content);
        ASSERT_EQ(LoadLibraryA(path.c_str()), nullptr);
        const std::string text = DescribeLibraryLoadFailure(path.c_str());
        // Searching backwards from position 0 can match only at 0, so this tests how the text
        // starts.
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
        // Without this check a shorter text would make the unsigned subtraction below wrap round.
        ASSERT_GE(text.size(), c.expectedEnd.size());
        EXPECT_EQ(text.substr(text.size() - c.expectedEnd.size()), c.expectedEnd) << text;
    }
    // A name of no known package: the file alone.
    ASSERT_EQ(LoadLibraryA("libzelva-no-such.so.3"), nullptr);
    EXPECT_EQ(DescribeLibraryLoadFailure("libzelva-no-such.so.3"),
              "the library libzelva-no-such.so.3 was not found");
    // The package is found from a full path as well, not just from a bare file name.
    EXPECT_STREQ(DebianPackageOfLibrary("/usr/lib/x86_64-linux-gnu/libcurl.so.4"), "libcurl4");
    EXPECT_EQ(DebianPackageOfLibrary("libm.so.6"), nullptr);
    std::filesystem::remove_all(folder);
}
