/*
 * Cuts, joins and normalises paths as plain text, and at the end checks for and creates
 * directories. The text functions look only at characters, so they work for paths that don't
 * exist. NormalizePath builds on the others: StripPathVolume unifies the separators and removes
 * the volume, SplitStringByChar cuts the rest into components, and these are joined again.
 * CreateDirectoryRecursive walks up to the nearest existing parent and makes the missing levels on
 * the way back.
 */
#include "Runtime/Foundation/Files/PathNameUtility.h"

#include "Runtime/Foundation/Strings/AsciiCase.h"
#include "Runtime/Foundation/Strings/UnicodeConversion.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

void ConvertBackslashesToSlashes(char* path)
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

void ConvertSeparatorsToWindows(std::string& path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
}

namespace
{
std::string JoinWith(const std::string& first, const std::string& second, char separator)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    std::string joined;
    joined.reserve(first.size() + second.size() + 1);
    // Only the given separator counts, so JoinPath still puts "/" after a first part that ends in
    // "\".
    const bool firstEnds = first.back() == separator;
    const bool secondBegins = second.front() == separator;
    joined = first;
    // One separator is dropped, not a whole run: "a/" and "/b" give "a/b", but "a//" and "/b" give
    // "a//b".
    if (firstEnds && secondBegins)
        joined.append(second, 1, std::string::npos);
    else
    {
        if (!firstEnds && !secondBegins)
            joined += separator;
        joined += second;
    }
    return joined;
}

// Removes everything before the slash that ends a run of `count` slashes found from index
// `from` on (each search starts just after the previous hit).
void EraseUpToSlashes(std::string& path, size_t from, int count)
{
    // The slash reached is kept and becomes the first character of the result. When no slash is
    // found, the first `from` characters are removed, limited to the length of the path.
    size_t position = from;
    size_t search = from;
    for (int i = 0; i < count; ++i)
    {
        const size_t found = path.find('/', search);
        if (found == std::string::npos)
            break;
        position = found;
        search = found + 1;
    }
    path.erase(0, std::min(position, path.size()));
}
} // namespace

std::string JoinPath(const std::string& first, const std::string& second)
{
    return JoinWith(first, second, '/');
}

std::string JoinPathWindows(const std::string& first, const std::string& second)
{
    return JoinWith(first, second, '\\');
}

std::string AppendPathExtension(const std::string& name, const std::string& extension)
{
    if (extension.empty())
        return name;
    return name + "." + extension;
}

std::string GetPathExtension(const std::string& path)
{
    // Scanning from the end meets a slash first when the dot belongs to a directory: "a.b/c" has
    // no extension. "x.tar.gz" gives "gz", and "x." gives empty text.
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '/')
            return std::string();
        if (c == '.')
            return path.substr(i);
    }
    return std::string();
}

std::string RemovePathExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash is part of a directory name, so "a.b/c" comes back whole, while
    // "x.tar.gz" becomes "x.tar".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

const char* GetPathLastComponent(const char* path)
{
    // The result points into the caller's text and lives only as long as it does. The path must
    // not be null.
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

std::string GetPathLastComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* AfterLastSlash(const char* text, size_t length)
{
    // Works by length alone, so the text needs no terminating zero.
    for (size_t i = length; i > 0; --i)
        if (text[i - 1] == '/')
            return text + i;
    return text;
}

void AppendPathComponent(std::string& path, const std::string& name)
{
    // Unlike JoinPath, this doesn't look for a separator already there: "a/" and "b" give "a//b".
    if (!path.empty())
        path += '/';
    path += name;
}

std::string DeleteLastPathNameComponent(const std::string& path, const char* separators)
{
    // strchr also finds the terminating zero of its string, so a zero character has to be ruled
    // out first.
    auto isSeparator = [separators](char c) { return c != '\0' && std::strchr(separators, c) != nullptr; };
    size_t i = path.size();
    // Three passes from the end: trailing separators, the last component, then the run of
    // separators before it. "a//b//" shrinks to "a//b", then "a//", then "a".
    while (i > 0 && isSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return std::string();
    while (i > 0 && !isSeparator(path[i - 1]))
        --i;
    if (i == 0)
        return std::string();
    --i; // the separator
    while (i > 0 && isSeparator(path[i - 1]))
        --i;
    // Only separators stood before the component, so the parent is the root.
    if (i == 0)
        return "/";
    return path.substr(0, i);
}

std::string DeleteLastPathNameComponent(const std::string& path)
{
    return DeleteLastPathNameComponent(path, "/");
}

std::string RemoveLeadingSlash(const std::string& path)
{
    if (path.size() > 1 && path[0] == '/' && path[1] != '/')
        return path.substr(1);
    return path;
}

bool IsUnderPath(const std::string& path, const std::string& directory)
{
    if (path.size() < directory.size())
        return false;
    // Compares just the first directory.size() characters; the length check above makes sure they
    // exist.
    if (!EqualsIgnoringASCIICase(path.data(), directory.size(), directory.data(), directory.size()))
        return false;
    if (path.size() == directory.size() || directory.empty())
        return true;
    // The match must end at a component border, so "/data/ab" is not under "/data/a". A directory
    // given as "/data/" brings its own border.
    return path[directory.size()] == '/' || directory.back() == '/';
}

const char* SkipPathPrefix(const char* text, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* p = text;
    if (atStart)
    {
        if (std::strncmp(text, prefix, prefixLength) == 0)
            p = text + prefixLength;
    }
    else
    {
        // The search uses the prefix up to its terminating zero, while prefixLength only says how
        // far to skip. The minimum keeps the pointer from passing the end of the text.
        const char* found = std::strstr(text, prefix);
        if (found != nullptr)
            p = found + std::min(prefixLength, std::strlen(found));
    }
    while (*p == '/' || *p == '\\')
        ++p;
    return p;
}

std::string StripPathVolume(const std::string& input)
{
    std::string path = input;
    ToForwardSlashesInPlace(path);
    // The device prefixes are handled before the plain "//" case, because they begin with "//" too
    // and would be taken for a server name.
    if (path.compare(0, 4, "//?/") == 0)
    {
        const size_t n = path.compare(4, 4, "UNC/") == 0 ? 8 : 4;
        // A drive is one component and a server with its share is two. "//?/C:/dir" is cut at the
        // first slash after the drive, and "//?/UNC/server/share/dir" at the second slash after
        // "UNC/"; both leave "/dir".
        const int k = path.find(':', 4) != std::string::npos ? 1 : 2;
        EraseUpToSlashes(path, n + 1, k);
    }
    if (path.compare(0, 4, "//./") == 0)
        EraseUpToSlashes(path, 5, 1);
    // "//server/share/dir" is cut at the slash after the share and leaves "/dir".
    if (path.compare(0, 2, "//") == 0)
        EraseUpToSlashes(path, 3, 2);
    const size_t colon = path.find(':');
    if (colon != std::string::npos)
        path.erase(0, colon + 1);
    return path;
}

std::vector<std::string> SplitStringByChar(const char* text, size_t length, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    // Runs one step past the last character so that the final piece is stored too. "a//b/" gives
    // "a" and "b".
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
    return pieces;
}

std::string NormalizePath(const std::string& input, bool relative)
{
    // As an example, "C:\a\.\b\..\c\" becomes "/a/./b/../c/" here and "/a/c/" at the end, or
    // "a/c/" with relative set.
    std::string path = StripPathVolume(input);
    // Erases one slash at a time, so longer runs also shrink to a single slash.
    for (size_t doubled; (doubled = path.find("//")) != std::string::npos;)
        path.erase(doubled, 1);
    if (path.empty())
        return path;
    const bool startsWithSlash = path.front() == '/';
    const bool endsWithSlash = path.back() == '/';
    const std::vector<std::string> components = SplitStringByChar(path.data(), path.size(), '/');
    std::vector<std::string> kept;
    for (size_t i = 0; i < components.size(); ++i)
    {
        const std::string& c = components[i];
        if (c == ".")
            continue;
        if (c == "..")
        {
            if (i == 0)
            {
                if (!relative)
                    kept.push_back(c);
            }
            else if (!kept.empty())
                kept.pop_back();
            continue;
        }
        kept.push_back(c);
    }
    // Nothing is left of paths such as "/" or "a/..", and the result is empty text without any
    // slash.
    if (kept.empty())
        return std::string();
    std::string result;
    if (startsWithSlash && !relative)
        result += '/';
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i != 0)
            result += '/';
        result += kept[i];
    }
    if (endsWithSlash)
        result += '/';
    return result;
}

bool DirectoryExists(const std::string& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts. Any failure, such as a missing
    // permission on a parent, reads as false.
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateDirectoryRecursive(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    if (DirectoryExists(path))
        return true;
    const size_t slash = path.find_last_of('/');
    // A slash at index 0 has only the root before it, which ends the recursion for absolute paths;
    // a path without a slash ends it for relative ones.
    if (slash != std::string::npos && slash > 0)
    {
        const std::string parent = path.substr(0, slash);
        if (!CreateDirectoryRecursive(parent, mode))
            return false;
    }
    // Another thread or process may create the directory after the check above, so EEXIST is
    // accepted. The final test then rejects a path where something other than a directory stands.
    if (::mkdir(path.c_str(), mode_t(mode)) != 0 && errno != EEXIST)
        return false;
    return DirectoryExists(path);
}

char16_t* ConvertUTF8ToWidePath(const char* utf8, char16_t* buffer, size_t capacity)
{
    // Also keeps capacity - 1 below from wrapping around.
    if (buffer == nullptr || capacity == 0)
        return buffer;
    const size_t length = utf8 != nullptr ? std::strlen(utf8) : 0;
    // One unit per byte is enough: UTF-8 sequences of one to three bytes give one unit, and four
    // bytes give two.
    std::u16string wide(length, u'\0');
    size_t units = 0;
    if (length == 0 || !ConvertUTF8ToUTF16(utf8, length, wide.data(), units))
        units = 0;
    // Longer text is cut without an error. With a capacity of 4, "a/bcd" is stored as "a\b" and a
    // zero, and the result is buffer + 3.
    if (units > capacity - 1)
        units = capacity - 1;
    for (size_t i = 0; i < units; ++i)
        buffer[i] = wide[i] == u'/' ? u'\\' : wide[i];
    buffer[units] = u'\0';
    return buffer + units;
}
