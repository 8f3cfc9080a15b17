/*
 * Opens libcurl at run time and adds a few URL and header helpers. The first call of GetCurl or
 * GetCurlLoadError runs the load inside TheCurl, whose static result, good or bad, serves the
 * whole process. UrlOrigin and ResolveUrl take the function table as a parameter, so a caller
 * first needs a filled one, such as a non-null answer from GetCurl. Both leave the parsing to
 * libcurl and report failure as an empty string.
 */
#include "Runtime/Web/CurlLibrary.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Strings/StringUtility.h"

#include <cctype>

const char* const kCurlLibraryName = "libcurl.so.4";

namespace
{
struct LoadedCurl
{
    CurlFunctions functions{};
    bool loaded = false;
    std::string error;
};

// Made by the first GetCurl; a function's static is initialised once even when several
// threads arrive together.
const LoadedCurl& TheCurl()
{
    // A failed load is kept too: later calls do not try again, and the error is logged just this
    // once.
    static const LoadedCurl s_Curl = []
    {
        LoadedCurl curl;
        curl.loaded = LoadCurlFunctions(kCurlLibraryName, curl.functions, curl.error);
        if (!curl.loaded)
            ErrorString(curl.error.c_str());
        return curl;
    }();
    return s_Curl;
}
} // namespace

bool LoadCurlFunctions(const char* name, CurlFunctions& functions, std::string& error)
{
    // A std::string may not be built from a null pointer, so null becomes an empty name.
    const std::string library = name != nullptr ? name : "";
    win32::HMODULE module = win32::LoadLibraryA(library.c_str());
    if (module == nullptr)
    {
        error = "libcurl could not be loaded: " + win32::DescribeLibraryLoadFailure(library.c_str()) +
                "; web requests and downloads are off";
        return false;
    }
    // Filled apart from `functions` and copied over only when complete, which keeps the caller's
    // table untouched on failure. A new member of CurlFunctions needs its own lookup below, or it
    // stays null.
    CurlFunctions table{};
    std::string missing;
    win32::GetProcAddressInto(module, "curl_global_init", table.GlobalInit, missing);
    win32::GetProcAddressInto(module, "curl_global_cleanup", table.GlobalCleanup, missing);
    win32::GetProcAddressInto(module, "curl_easy_init", table.EasyInit, missing);
    win32::GetProcAddressInto(module, "curl_easy_setopt", table.EasySetopt, missing);
    win32::GetProcAddressInto(module, "curl_easy_perform", table.EasyPerform, missing);
    win32::GetProcAddressInto(module, "curl_easy_reset", table.EasyReset, missing);
    win32::GetProcAddressInto(module, "curl_easy_getinfo", table.EasyGetinfo, missing);
    win32::GetProcAddressInto(module, "curl_easy_cleanup", table.EasyCleanup, missing);
    win32::GetProcAddressInto(module, "curl_easy_strerror", table.EasyStrerror, missing);
    win32::GetProcAddressInto(module, "curl_slist_append", table.SlistAppend, missing);
    win32::GetProcAddressInto(module, "curl_slist_free_all", table.SlistFreeAll, missing);
    // A libcurl with the same soname but too old to have the URL parser is refused because of
    // these lookups.
    win32::GetProcAddressInto(module, "curl_url", table.UrlNew, missing);
    win32::GetProcAddressInto(module, "curl_url_set", table.UrlSet, missing);
    win32::GetProcAddressInto(module, "curl_url_get", table.UrlGet, missing);
    win32::GetProcAddressInto(module, "curl_url_cleanup", table.UrlCleanup, missing);
    win32::GetProcAddressInto(module, "curl_free", table.Free, missing);
    if (!missing.empty())
    {
        win32::FreeLibrary(module);
        error = "libcurl could not be loaded: " + library + " has no function " + missing;
        return false;
    }
    // The module handle is dropped without FreeLibrary, since the copied pointers are valid only
    // while the library stays mapped.
    functions = table;
    return true;
}

const CurlFunctions* GetCurl()
{
    const LoadedCurl& curl = TheCurl();
    return curl.loaded ? &curl.functions : nullptr;
}

const std::string& GetCurlLoadError()
{
    return TheCurl().error;
}

std::string UrlOrigin(const CurlFunctions& api, const std::string& url)
{
    CURLU* parsed = api.UrlNew();
    if (parsed == nullptr)
        return std::string();
    std::string origin;
    if (api.UrlSet(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK)
    {
        const CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
        const char* const separators[] = {"", "://", ":"};
        for (size_t i = 0; i < 3; ++i)
        {
            char* text = nullptr;
            // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none: scheme
            // "HTTPS" and host "Host" alone give "https", "://host" and ":443".
            if (api.UrlGet(parsed, parts[i], &text, CURLU_DEFAULT_PORT) != CURLUE_OK || text == nullptr)
            {
                // A partial origin must not get out. Two unreadable URLs both give an empty
                // string, so a caller has to test for empty before comparing.
                origin.clear();
                break;
            }
            origin += separators[i];
            // The cast matters: tolower is undefined for the negative values a plain char can
            // hold.
            for (const char* c = text; *c != '\0'; ++c)
                origin += char(std::tolower(static_cast<unsigned char>(*c)));
            // The text was allocated by libcurl, so it goes back through libcurl's own free.
            api.Free(text);
        }
    }
    api.UrlCleanup(parsed);
    return origin;
}

std::string ResolveUrl(const CurlFunctions& api, const std::string& base, const std::string& location)
{
    CURLU* parsed = api.UrlNew();
    if (parsed == nullptr)
        return std::string();
    std::string resolved;
    char* text = nullptr;
    // The order matters: setting a URL on a handle that already holds one makes libcurl resolve a
    // relative text against it. From the path "/a/b" the location "c" leads to "/a/c", and "/c" to
    // "/c".
    if (api.UrlSet(parsed, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        // With the flags libcurl's own redirect uses: a space or a byte a URL may not hold is
        // encoded, not refused, so the engine judges the URL libcurl goes to.
        api.UrlSet(parsed, CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) ==
            CURLUE_OK &&
        api.UrlGet(parsed, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr)
        resolved = text;
    // Still null when one of the steps above failed before giving out a text.
    if (text != nullptr)
        api.Free(text);
    api.UrlCleanup(parsed);
    return resolved;
}

// Expects the bare header name: "cookie" matches, "Cookie:" with its colon does not.
bool IsCredentialHeader(const std::string& name)
{
    return StrICmp(name.c_str(), "Authorization") == 0 || StrICmp(name.c_str(), "Proxy-Authorization") == 0 ||
           StrICmp(name.c_str(), "Cookie") == 0;
}
