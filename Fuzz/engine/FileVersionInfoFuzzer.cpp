// Feeds arbitrary bytes as a PE image to the version-resource reader, and as a version block
// to its value queries.
#include "Runtime/PlayerShell/Platform/FileVersionInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the input's end is caught.
    std::vector<uint8_t> image(data, data + size);
    FileVersionInfo info;
    info.LoadFromImage(image.data(), image.size());
    char text[200];
    const bool company = info.GetCompanyName(text, sizeof(text));
    if (company != info.IsValid() || std::strlen(text) > sizeof(text) - 2)
        abort();
    info.GetProductName(text, sizeof(text));
    info.GetFileDescription(text, sizeof(text));
    if (!info.IsValid())
    {
        const FileVersionInfo::Version zero{};
        if (info.GetFileVersion() != zero || info.GetProductVersion() != zero)
            abort();
    }

    size_t offset = 0;
    size_t length = 0;
    if (FileVersionInfo::FindVersionResource(image.data(), image.size(), offset, length) &&
        (offset > image.size() || length > image.size() - offset))
        abort();

    static const char* const kPaths[] = {"\\", "\\VarFileInfo\\Translation",
                                         "\\StringFileInfo\\040904b0\\CompanyName", "\\a\\b\\c\\d"};
    for (const char* path : kPaths)
    {
        const uint8_t* value = nullptr;
        size_t valueLength = 0;
        bool isText = false;
        if (FileVersionInfo::QueryVersionValue(image.data(), image.size(), path, value, valueLength,
                                               isText) &&
            (value < image.data() || value + valueLength > image.data() + image.size()))
            abort();
    }
    return 0;
}
