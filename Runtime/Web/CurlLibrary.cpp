#include "Runtime/Web/CurlLibrary.h"

#include "Platform/Win32/Module.h"
#include "Runtime/Foundation/Log/LogAssert.h"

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
    const std::string library = name != nullptr ? name : "";
    win32::HMODULE module = win32::LoadLibraryA(library.c_str());
    if (module == nullptr)
    {
        error = "libcurl could not be loaded: " + library + " was not found or is not a loadable library";
        return false;
    }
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
