#include "Platform/Win32/Module.h"
#include "Platform/Win32/Window.h"

#include <cerrno>
#include <gtest/gtest.h>

using namespace win32;

namespace
{
int AnswerFortyTwo()
{
    return 42;
}
const BuiltinExport kTestExports[] = {{"AnswerFortyTwo", reinterpret_cast<void*>(&AnswerFortyTwo)},
                                      {nullptr, nullptr}};
} // namespace

TEST(ModuleTest, BuiltinModulesAreFoundByNameInAnyCaseAndExportTheirTable)
{
    RegisterBuiltinModule("zelvatest.dll", kTestExports);
    EXPECT_EQ(GetModuleHandleA("zelvatest.dll"), nullptr); // registered, not loaded yet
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
    EXPECT_EQ(GetLastError(), static_cast<uint32_t>(ENOEXEC));
}

TEST(ModuleTest, ASharedLibraryLoadedTwiceIsOneModuleUntilItsLastFree)
{
    HMODULE first = LoadLibraryA("libm.so.6");
    HMODULE second = LoadLibraryA("libm.so.6");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(FreeLibrary(second));
    // One reference is left: the module still answers its exports.
    auto cosine = reinterpret_cast<double (*)(double)>(GetProcAddress(first, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(FreeLibrary(first));
    HMODULE again = LoadLibraryA("libm.so.6");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(FreeLibrary(again));
}
