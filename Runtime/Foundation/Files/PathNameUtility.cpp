#include "Runtime/Foundation/Files/PathNameUtility.h"

#include <cstring>

void ToForwardSlashesInPlace(char* path)
{
    if (path == nullptr)
        return;
    for (; *path != '\0'; ++path)
        if (*path == '\\')
            *path = '/';
}

void ToForwardSlashesInPlace(std::string& path)
{
    for (char& c : path)
        if (c == '\\')
            c = '/';
}

std::string JoinPath(const std::string& first, const std::string& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    bool firstEnds = first.back() == '/';
    bool secondBegins = second.front() == '/';
    if (firstEnds && secondBegins)
        return first + second.substr(1);
    if (!firstEnds && !secondBegins)
        return first + "/" + second;
    return first + second;
}

const char* GetPathLastComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
