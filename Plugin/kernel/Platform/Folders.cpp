/*
 * Works out where settings, caches and shipped files live and carries out path and file operations
 * on them. The folder queries ask the host first and fall back on XDG variables, the home folder
 * or the executable's folder. Joining goes through CombinePath, and ToAbsolutePath anchors
 * relative names. Wide strings are converted to UTF-8 before a system call, and results are
 * widened again on the way out. GetDataFolder, GetLocalFolder and ToAbsolutePath call one another;
 * the chain ends because the local names "data" and "cache" carry no "program_data:" prefix.
 */
#include "Plugin/kernel/Platform/Folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Utilities/StringUtils.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace Internal
{
namespace
{
const char kProgramDataPrefix[] = "program_data:";

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Appends '/' unless the folder already ends with a separator.
nb::string CloseFolder(nb::string folder)
{
    // An empty folder also gets the '/', so "" becomes the root folder "/".
    if (folder.empty() || !IsSeparator(folder.back()))
        folder += '/';
    return folder;
}

// Tries $HOME, then the user database, then "/tmp". A relative value is passed over at both steps,
// so callers can append "/..." and still have an absolute path.
nb::string GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    passwd entry{};
    passwd* found = nullptr;
    // Backs the strings that entry points to, so it must live until pw_dir has been copied into
    // the returned string.
    std::vector<char> buffer(16384);
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    return "/tmp";
}

// An XDG base folder: the variable when it is set to an absolute path, else home + fallback.
nb::string GetXdgFolder(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    // A relative value counts as unset, which is also what the XDG rules ask for.
    if (value != nullptr && value[0] == '/')
        return CloseFolder(value);
    return CloseFolder(GetHomeFolder() + fallback);
}

// "name" beside the executable, closed.
nb::string GetLocalFolder(const char* name)
{
    // name must not begin with "program_data:": ToAbsolutePath would then ask GetDataFolder, which
    // can come back here.
    return CloseFolder(Util::ToString(ToAbsolutePath(name)));
}

// The per-user folder root/company/product/application/leaf, closed.
nb::string GetPerUserFolder(const nb::string& root, IHost* host, const char* leaf)
{
    nb::string folder = root;
    if (host != nullptr)
    {
        // folder is both input and output, which CombinePath allows. An empty company, product or
        // application adds no component, since CombinePath drops empty ones.
        CombinePath(folder, folder, host->GetCompany());
        CombinePath(folder, folder, host->GetProduct());
        CombinePath(folder, folder, host->GetApplication());
    }
    CombinePath(folder, folder, leaf);
    // CombinePath leaves no trailing separator, so exactly one is added here.
    return folder + '/';
}

// The index of the character after the last separator (0 when there is none).
size_t FileNameStart(const nb::string& path)
{
    const size_t last = path.find_last_of("\\/");
    return last == nb::string::npos ? 0 : last + 1;
}

nb::string ReadExecutablePath()
{
    std::vector<char> buffer(4096);
    for (;;)
    {
        // readlink neither terminates the text nor reports truncation. A length equal to the
        // buffer size may therefore be a cut path, and the read is repeated with twice the room:
        // 4096, 8192 and so on up to 1 MiB, after which the result is "".
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return nb::string();
        if (static_cast<size_t>(length) < buffer.size())
            return nb::string(buffer.data(), static_cast<size_t>(length));
        if (buffer.size() >= (1u << 20))
            return nb::string();
        buffer.resize(buffer.size() * 2);
    }
}

// A path made of separators alone, such as "/", becomes "".
nb::string StripTrailingSeparators(nb::string path)
{
    while (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
    return path;
}

// Tries the deepest folder first and climbs only when a parent is missing (ENOENT). With only "/a"
// present, "/a/b/c" fails, the recursion creates "/a/b", and the second mkdir then creates
// "/a/b/c". An existing folder or any other error ends the attempt at once.
void CreateDirectoriesUtf8(const nb::string& path)
{
    if (path.empty())
        return;
    // Private to the user, as the files in them are.
    if (mkdir(path.c_str(), 0700) == 0 || errno != ENOENT)
        return;
    nb::string parent = StripTrailingSeparators(path);
    const size_t last = parent.find_last_of("\\/");
    if (last == nb::string::npos)
        return; // no shorter parent
    parent = StripTrailingSeparators(parent.substr(0, last));
    // Each recursion must get a shorter, non-empty path; this is what makes it end.
    if (parent.empty() || parent.size() >= path.size())
        return;
    CreateDirectoriesUtf8(parent);
    mkdir(path.c_str(), 0700);
}

void DeleteDirectoryUtf8(const nb::string& folder, bool removeFolder)
{
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(directory))
        {
            const nb::string name = entry->d_name;
            const nb::string path = folder + '/' + name;
            struct stat status
            {
            };
            // lstat: a symbolic link is removed itself, never followed into its target.
            const bool isFolder = lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
            if (isFolder)
            {
                // Besides hidden sub-folders this skips the "." and ".." entries, without which
                // the recursion would go into the folder itself and its parent.
                if (name.empty() || name[0] == '.')
                    continue;
                DeleteDirectoryUtf8(path, true);
            }
            else
            {
                unlink(path.c_str());
            }
        }
        closedir(directory);
    }
    // rmdir removes only empty folders, so one that still holds a skipped sub-folder stays, and so
    // do the folders above it.
    if (removeFolder)
        rmdir(folder.c_str());
}

// stat follows symbolic links, so mode describes the link's target. On failure mode is left as it
// was.
bool StatMode(const nb::wstring& path, mode_t& mode)
{
    struct stat status
    {
    };
    const nb::string native = Util::ToString(path);
    if (native.empty() || stat(native.c_str(), &status) != 0)
        return false;
    mode = status.st_mode;
    return true;
}
} // namespace

// A cache folder named by the host wins over local folders here, while GetDataFolder asks in the
// opposite order.
nb::string GetCacheFolder()
{
    IHost* host = HostInterface::GetHost();
    if (host != nullptr && !host->GetCacheFolder().empty())
        return CloseFolder(host->GetCacheFolder());
    if (host != nullptr && host->UseLocalFolders())
        return GetLocalFolder("cache");
    // Local folders are ruled out by now, so the root is the XDG one. Without a host, with
    // HOME=/home/me and XDG_CACHE_HOME unset, the result is "/home/me/.cache/cache/".
    return GetPerUserFolder(Util::ToString(GetUserCacheRoot()), host, "cache");
}

nb::string GetDataFolder()
{
    IHost* host = HostInterface::GetHost();
    if (host != nullptr && host->UseLocalFolders())
        return GetLocalFolder("data");
    if (host != nullptr && !host->GetDataFolder().empty())
        return CloseFolder(host->GetDataFolder());
    return GetPerUserFolder(Util::ToString(GetUserDataRoot()), host, "data");
}

nb::wstring GetApplicationFolder()
{
    IHost* host = HostInterface::GetHost();
    if (host != nullptr && !host->GetApplicationFolder().empty())
    {
        nb::string folder = host->GetApplicationFolder();
        // A folder ending in ':' gets no '/' added.
        if (!IsSeparator(folder.back()) && folder.back() != ':')
            folder += '/';
        return Util::ToWideString(folder);
    }
    return GetExecutableFolder();
}

nb::wstring GetExecutablePath(bool withExtension)
{
    nb::string path = ReadExecutablePath();
    if (!withExtension)
    {
        const size_t dot = path.find_last_of('.');
        // The dot counts only inside the file name: "/opt/app.d/game" keeps its full text,
        // "/opt/app.d/game.bin" loses ".bin".
        if (dot != nb::string::npos && dot >= FileNameStart(path))
            path.erase(dot);
    }
    return Util::ToWideString(path);
}

nb::wstring GetExecutableFolder()
{
    const nb::string path = Util::ToString(GetExecutablePath(false));
    const size_t start = FileNameStart(path);
    // start lies just after the last separator, so the separator stays: "/opt/game/run" gives
    // "/opt/game/". An unreadable executable path stays "".
    return Util::ToWideString(start == 0 ? path : path.substr(0, start));
}

nb::wstring GetExecutableName(bool withExtension)
{
    const nb::string path = Util::ToString(GetExecutablePath(withExtension));
    return Util::ToWideString(path.substr(FileNameStart(path)));
}

nb::wstring GetUserDataRoot()
{
    IHost* host = HostInterface::GetHost();
    if (host != nullptr && host->UseLocalFolders())
        return Util::ToWideString(GetLocalFolder("data"));
    return Util::ToWideString(GetXdgFolder("XDG_DATA_HOME", "/.local/share"));
}

nb::wstring GetUserCacheRoot()
{
    IHost* host = HostInterface::GetHost();
    if (host != nullptr && host->UseLocalFolders())
        return Util::ToWideString(GetLocalFolder("cache"));
    return Util::ToWideString(GetXdgFolder("XDG_CACHE_HOME", "/.cache"));
}

// Unlike GetUserDataRoot, this does not consult the host, so a request for local folders has no
// effect here.
nb::wstring GetKnownFolder(int csidl)
{
    switch (csidl)
    {
    case kCsidlAppData:
    case kCsidlLocalAppData:
        return Util::ToWideString(GetXdgFolder("XDG_DATA_HOME", "/.local/share"));
    case kCsidlDesktopDirectory:
        return Util::ToWideString(CloseFolder(GetHomeFolder() + "/Desktop"));
    case kCsidlPersonal:
        return Util::ToWideString(CloseFolder(GetHomeFolder() + "/Documents"));
    case kCsidlProfile:
        return Util::ToWideString(CloseFolder(GetHomeFolder()));
    default:
        return nb::wstring();
    }
}

nb::wstring GetDesktopFolder()
{
    return GetKnownFolder(kCsidlDesktopDirectory);
}

nb::wstring GetDocumentsFolder()
{
    return GetKnownFolder(kCsidlPersonal);
}

nb::string GetOutputFolder()
{
    return "out";
}

bool IsAbsolutePath(const nb::string& path)
{
    if (path.empty() || path.find_first_of("\"<>|") != nb::string::npos)
        return false;
    return IsSeparator(path[0]) || (path.size() >= 2 && path[1] == ':');
}

// Works on local strings and assigns out last, which is why out may be the same object as base.
// Joining "/a/b" and "../c" gives "/a/b/../c"; ".." removes "b", and the result is "/a/c".
bool CombinePath(nb::string& out, const nb::string& base, const nb::string& relative)
{
    nb::string joined;
    // An absolute second path replaces the base instead of being appended to it.
    if (IsAbsolutePath(relative) || base.empty())
        joined = relative;
    else if (base.back() == ':')
        joined = base + relative;
    else
        joined = base + '/' + relative;

    std::vector<nb::string> components;
    Util::Split(joined, components, "\\/", false, false);
    std::vector<nb::string> kept;
    kept.reserve(components.size());
    for (nb::string& component : components)
    {
        // Drops what doubled, leading and trailing separators leave behind, so callers may pass a
        // base that already ends in '/'.
        if (component.empty())
            continue;
        if (component == "..")
        {
            if (kept.empty())
            {
                out = std::move(joined);
                return false;
            }
            kept.pop_back();
            continue;
        }
        kept.push_back(std::move(component));
    }

    nb::string result;
    Util::Join(result, kept, "/", false);
    // The leading '/' was lost with the empty components and is put back, or an absolute path
    // would turn into a relative one.
    if (!joined.empty() && joined[0] == '/')
        result.insert(result.begin(), '/');
    out = std::move(result);
    return true;
}

nb::wstring ToAbsolutePath(const nb::string& path)
{
    if ((path.size() >= 2 && path[1] == ':') || (!path.empty() && path[0] == '/'))
        return Util::ToWideString(path);
    nb::string base;
    nb::string rest;
    // A path shorter than the prefix compares unequal, so no length test is needed.
    if (path.compare(0, sizeof(kProgramDataPrefix) - 1, kProgramDataPrefix) == 0)
    {
        base = GetDataFolder();
        rest = path.substr(sizeof(kProgramDataPrefix) - 1);
    }
    else
    {
        // Relative names hang on the executable's folder, not on the current directory; where the
        // program was started from makes no difference.
        base = Util::ToString(GetExecutableFolder());
        rest = path;
    }
    nb::string result;
    CombinePath(result, base, rest);
    return Util::ToWideString(result);
}

// The extension may come with or without its dot: "a/b.txt" with "png" or ".png" gives "a/b.png".
// An empty extension strips the old one. A dot in a folder name is ignored, so "a.d/b" becomes
// "a.d/b.png".
nb::string ReplaceExtension(const nb::string& path, const nb::string& extension)
{
    const nb::string newExtension = extension.empty() || extension[0] == '.' ? extension : '.' + extension;
    const size_t dot = path.find_last_of('.');
    if (dot != nb::string::npos && dot >= FileNameStart(path))
        return path.substr(0, dot) + newExtension;
    return path + newExtension;
}

void ToBackslashes(nb::string& path)
{
    for (char& c : path)
    {
        if (c == '/')
            c = '\\';
    }
}

void CreateDirectories(const nb::wstring& path)
{
    CreateDirectoriesUtf8(Util::ToString(path));
}

bool DirectoryExists(const nb::wstring& path)
{
    mode_t mode = 0;
    // A symbolic link to a folder counts as a folder, because StatMode looks at the target.
    return StatMode(path, mode) && S_ISDIR(mode);
}

bool FileExists(const nb::wstring& path)
{
    mode_t mode = 0;
    // Only regular files count; a folder, device or pipe gives false.
    return StatMode(path, mode) && S_ISREG(mode);
}

bool IsSymbolicLink(const nb::string& path)
{
    struct stat status
    {
    };
    // lstat rather than StatMode, which would report on the link's target and fail for a dangling
    // link.
    return !path.empty() && lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void DeleteDirectory(const nb::wstring& folder, bool removeFolder)
{
    const nb::string native = Util::ToString(folder);
    if (!native.empty())
        DeleteDirectoryUtf8(native, removeFolder);
}

bool RenamePath(const nb::wstring& from, const nb::wstring& to)
{
    const nb::string source = Util::ToString(from);
    const nb::string target = Util::ToString(to);
    // An existing target file is replaced. The rename fails when the two paths are on different
    // file systems.
    return !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
}
} // namespace Internal

void DeleteFile(const nb::string& path)
{
    const nb::string native = Util::ToString(Internal::ToAbsolutePath(path));
    // unlink removes a symbolic link itself, not the file it points to.
    if (!native.empty())
        unlink(native.c_str());
}
} // namespace nbprv
