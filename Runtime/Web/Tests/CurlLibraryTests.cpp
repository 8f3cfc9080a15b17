// The loader of libcurl: the table filled from the real library, and the two ways a load
// fails (no such library; a library without curl's functions), each with the error text a
// download then reports. The downloads' own tests run every transfer through the loaded copy.

#include "Runtime/Web/CurlLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
bool EveryEntrySet(const CurlFunctions& f)
{
    return f.GlobalInit != nullptr && f.GlobalCleanup != nullptr && f.EasyInit != nullptr &&
           f.EasySetopt != nullptr && f.EasyPerform != nullptr && f.EasyReset != nullptr &&
           f.EasyGetinfo != nullptr && f.EasyCleanup != nullptr && f.SlistAppend != nullptr &&
           f.SlistFreeAll != nullptr && f.UrlNew != nullptr && f.UrlSet != nullptr && f.UrlGet != nullptr &&
           f.UrlCleanup != nullptr && f.Free != nullptr;
}
} // namespace

TEST(CurlLibrary, LoadFillsTheTableOrSaysWhyNot)
{
    struct Case
    {
        const char* name;
        const char* library;
        bool loads;
        const char* error;
    };
    const Case cases[] = {
        {"the player's libcurl", kCurlLibraryName, true, ""},
        {"no such library", "libcurl-not-installed.so.4", false,
         "libcurl could not be loaded: the library libcurl-not-installed.so.4 was not found; web requests "
         "and "
         "downloads are off"},
        // A library that loads but is not libcurl: the first function looked up is missing.
        {"another library", "libm.so.6", false,
         "libcurl could not be loaded: libm.so.6 has no function curl_global_init"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CurlFunctions functions{};
        std::string error;
        EXPECT_EQ(LoadCurlFunctions(c.library, functions, error), c.loads);
        EXPECT_EQ(error, c.error);
        if (c.loads)
        {
            EXPECT_TRUE(EveryEntrySet(functions));
        }
        else
        {
            // A failed load leaves the table untouched.
            const CurlFunctions empty{};
            EXPECT_EQ(std::memcmp(&functions, &empty, sizeof(functions)), 0);
        }
    }
}
