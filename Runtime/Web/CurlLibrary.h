#pragma once
// libcurl as the downloads reach it: opened by name when the first transfer needs it, not at
// the player's start (a game that downloads nothing never maps it and its dependencies), and
// called through a table of the functions the downloads use. The header gives the types and
// constants only; nothing links the library.
//
// GetCurl loads once for the whole process and is safe from any thread (the first caller
// loads, the others wait for it); the library stays loaded until the process ends.

#include <curl/curl.h>

#include <string>

// The functions of libcurl the downloads call, each resolved by its exported name.
struct CurlFunctions
{
    CURLcode (*GlobalInit)(long flags);
    void (*GlobalCleanup)();
    CURL* (*EasyInit)();
    CURLcode (*EasySetopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*EasyPerform)(CURL* handle);
    void (*EasyReset)(CURL* handle);
    CURLcode (*EasyGetinfo)(CURL* handle, CURLINFO info, ...);
    void (*EasyCleanup)(CURL* handle);
    const char* (*EasyStrerror)(CURLcode code);
    curl_slist* (*SlistAppend)(curl_slist* list, const char* text);
    void (*SlistFreeAll)(curl_slist* list);
    // The URL parser, so that what the downloads compare of an address is what libcurl
    // itself connects to.
    CURLU* (*UrlNew)();
    CURLUcode (*UrlSet)(CURLU* url, CURLUPart part, const char* text, unsigned int flags);
    CURLUcode (*UrlGet)(const CURLU* url, CURLUPart part, char** text, unsigned int flags);
    void (*UrlCleanup)(CURLU* url);
    void (*Free)(void* memory);
};

// The library GetCurl opens: the soname of libcurl's 4th interface.
extern const char* const kCurlLibraryName;

// Opens the shared library `name` and fills `functions` with every entry of the table. On
// success the library stays loaded for the rest of the process. On failure (the library is
// not found, or lacks one of the functions) it is closed again, `functions` is left as it was
// and `error` says "libcurl could not be loaded" with the name and what went wrong.
bool LoadCurlFunctions(const char* name, CurlFunctions& functions, std::string& error);

// The process's libcurl, loaded from kCurlLibraryName on the first call; null when it could
// not be loaded (the reason is logged once and GetCurlLoadError gives it). Any thread.
const CurlFunctions* GetCurl();
// Why GetCurl answers null (the load is made first when no call made it yet); empty when the
// library loaded.
const std::string& GetCurlLoadError();

// "scheme://host:port" of a URL as libcurl reads it (the scheme and host in lower case, the
// port given or the scheme's default); empty when libcurl cannot read the URL.
std::string UrlOrigin(const CurlFunctions& api, const std::string& url);
// The absolute URL a location (absolute or relative) names when met at `base`, as libcurl
// resolves a redirect; empty when libcurl cannot read it.
std::string ResolveUrl(const CurlFunctions& api, const std::string& base, const std::string& location);
// Headers that carry the script's credentials (Authorization, Proxy-Authorization, Cookie, in
// any case): after a redirect they go only to the origin of the script's own URL.
bool IsCredentialHeader(const std::string& name);
