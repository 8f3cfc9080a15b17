// Feeds arbitrary paths to the path helpers: nothing reads outside the text, normalising a
// colon-free result is idempotent and leaves no "." or ".." component behind when relative.
#include "Runtime/Foundation/Files/PathNameUtility.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path(reinterpret_cast<const char*>(data), size);
    const size_t nul = path.find('\0');
    if (nul != std::string::npos)
        path.resize(nul);
    const std::string half = path.substr(0, path.size() / 2), rest = path.substr(path.size() / 2);

    const std::string stripped = StripPathVolume(path);
    if (stripped.size() > path.size())
        abort();
    const std::string relative = NormalizePath(path, true);
    // A second ":" is a volume again on the next pass; without one, normalising is stable.
    if (relative.find(':') == std::string::npos && NormalizePath(relative, true) != relative)
        abort();
    for (const std::string& piece : SplitStringByChar(relative.data(), relative.size(), '/'))
        if (piece == "." || piece == "..")
            abort();
    NormalizePath(path, false);
    JoinPath(half, rest);
    JoinPathWindows(half, rest);
    GetPathExtension(path);
    RemovePathExtension(path);
    DeleteLastPathNameComponent(path);
    DeleteLastPathNameComponent(path, "\\/");
    RemoveLeadingSlash(path);
    IsUnderPath(path, half);
    const char* skipped = SkipPathPrefix(path.c_str(), half.c_str(), half.size(), size % 2 == 0);
    if (skipped < path.c_str() || skipped > path.c_str() + path.size())
        abort();
    const char* after = AfterLastSlash(path.c_str(), path.size());
    if (after < path.c_str() || after > path.c_str() + path.size())
        abort();
    return 0;
}
