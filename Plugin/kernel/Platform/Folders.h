#pragma once
// Where the kernel's files live, and the path operations it needs. Portable paths are UTF-8
// (nb::string); native paths are UTF-16 (nb::wstring). Both '\' and '/' are accepted as
// separators; paths joined here use '/'. Folder queries return folders that end with a
// separator, so that a file name can be appended directly. Nothing is cached: every query asks
// the host and the system again.
#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
namespace Internal
{
// Known folder numbers understood by GetKnownFolder.
constexpr int kCsidlPersonal = 0x05;
constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlAppData = 0x1A;
constexpr int kCsidlLocalAppData = 0x1C;
constexpr int kCsidlProfile = 0x28;

// The host's cache folder, else "cache" beside the executable when the host asks for local
// folders, else the per-user cache root ($XDG_CACHE_HOME or ~/.cache) joined with company,
// product, application and "cache".
nb::string GetCacheFolder();
// "data" beside the executable when the host asks for local folders, else the host's data
// folder, else the per-user data root ($XDG_DATA_HOME or ~/.local/share) joined with company,
// product, application and "data".
nb::string GetDataFolder();
// The host's folder of shipped files, else the executable's folder.
nb::wstring GetApplicationFolder();
// The folder of the running program (not of this library).
nb::wstring GetExecutableFolder();
// The full path of the running program; without the file name's extension when asked.
nb::wstring GetExecutablePath(bool withExtension);
nb::wstring GetExecutableName(bool withExtension);
// The root of the per-user data folders ("data" beside the executable for local folders).
nb::wstring GetUserDataRoot();
// The root of the per-user cache folders ("cache" beside the executable for local folders).
nb::wstring GetUserCacheRoot();
// A known folder by number (see the constants above); "" for an unknown number.
nb::wstring GetKnownFolder(int csidl);
nb::wstring GetDesktopFolder();
nb::wstring GetDocumentsFolder();
// The logger's folder: always the relative name "out".
nb::string GetOutputFolder();

// Joins relative onto base and resolves "." stays, ".." removes the component before it. The
// result has no doubled or trailing separators; a leading '/' (an absolute POSIX path) is kept.
// False when a ".." would climb above the first component; out then holds the joined text
// unnormalised. out may be the same object as base.
bool CombinePath(nb::string& out, const nb::string& base, const nb::string& relative);
// False for "" and for paths holding " < > |; true when the path begins with '\' or '/' or has
// ':' as its second character.
bool IsAbsolutePath(const nb::string& path);
// A path beginning with '/' or with a drive ("C:") is returned unchanged; "program_data:rest"
// resolves under the data folder; anything else under the executable's folder.
nb::wstring ToAbsolutePath(const nb::string& path);
// The path with the file name's extension replaced, or the extension appended.
nb::string ReplaceExtension(const nb::string& path, const nb::string& extension);
// Every '/' becomes '\'.
void ToBackslashes(nb::string& path);
// Creates the folder and any missing parents; reports nothing (test DirectoryExists).
void CreateDirectories(const nb::wstring& path);
bool DirectoryExists(const nb::wstring& path);
bool FileExists(const nb::wstring& path);
// True when the path's last component is a symbolic link (dangling or not); the link is not
// followed.
bool IsSymbolicLink(const nb::string& path);
// Deletes the folder's content recursively (sub-folders whose name begins with '.' are kept;
// symbolic links are removed, never followed), then the folder itself when asked.
void DeleteDirectory(const nb::wstring& folder, bool removeFolder);
// True when the rename succeeded.
bool RenamePath(const nb::wstring& from, const nb::wstring& to);
} // namespace Internal

// Deletes the file at the path resolved by ToAbsolutePath; the outcome is not reported.
void DeleteFile(const nb::string& path);
} // namespace nbprv
