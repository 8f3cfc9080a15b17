#pragma once
// Names and small files of the download cache: where the cache lives, how its folders are
// named, the cache's and the entries' "__info" files, and the SHA-1 text digest that names
// cache folders (and the device identifier).
//
// Layout: <local-low>/Zelva/VorArozaz/Cache (or ".../Vor Arozaz/Cache" when that one
// exists) is the root; one folder per cache name below it; one folder per cached bundle in
// a cache, holding its files, an entry "__info" and, while in use, "__lock".

#include "Runtime/Foundation/Utilities/Hash128.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The SHA-1 digest of the bytes as 40 lower-case hexadecimal digits, through the digest
// calls of the window layer (a verify-only context of the full RSA provider). On a failure
// it prints "GenerateHash: failed to ..., err=%x" with the last error to the console and
// returns an empty text.
std::string GenerateHash(const unsigned char* data, size_t length);

// The cache root; empty when there is no local-low folder.
std::string GetCacheRoot();
// The root for an empty name with create off; else root joined with the name, created with
// its parents when asked (an empty text when that fails).
std::string GetCacheFolder(const std::string& name, bool create);
// Company "_" product of the player settings, each cleaned (legacy: the character after a
// bad one becomes "_"; standard: the bad one itself does). Empty without settings.
std::string CacheNameForPlayer(bool legacy);
// The 40-digit folder name of a cached download: GenerateHash of the URL's last component
// without its query, followed by the version's 32 hex digits when it is not all zero.
std::string CacheFolderName(const std::string& url, const Hash128& version);

// A cache name from a script: one folder name below the cache root, so that no name reaches
// outside it. False for a name holding "/", "\\" or NUL, and for "." and ".."; the empty name
// (the root itself) is valid.
bool IsValidCacheName(const std::string& name);
// A file name listed in an entry "__info": a path inside the entry's folder (sub-folders
// allowed; "\\" counts as a separator). False for an empty or absolute name, one holding NUL,
// and one with an empty, "." or ".." part.
bool IsValidCachedFileName(const std::string& name);
// True when every name is valid; else false with one error line naming the entry's folder and
// the first bad name.
bool CheckCachedFileNames(const std::string& folder, const std::vector<std::string>& names);

// Writes the entry "__info" (-1, time, count, the names); bytes written, 0 on failure.
size_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t time);
size_t WriteEntryInfoFileNow(const std::string& folder, const std::vector<std::string>& names);
// True when the folder holds a valid entry "__info"; the outputs may be null. The names are
// as stored (the procedural-material cache keeps whole paths there): whoever opens them as
// files of the entry checks them first (CheckCachedFileNames).
bool ReadCacheInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* names);

// Writes a text file with retries (five tries 0.2 s apart), marked not content-indexed.
size_t WriteInfoText(const std::string& path, const std::string& text);
// The non-empty "\n"-separated lines of a file; false when it cannot be read.
bool ReadInfoLines(const std::string& path, std::vector<std::string>& lines);

// Moves a finished folder into place and clears its temporary mark.
bool MoveCacheFolder(const std::string& from, const std::string& to);
// What a file of `length` bytes takes in the cache: whole disk blocks of 4 KiB, one at least
// (an empty file still takes its record), so that many small files count what they take.
inline uint64_t CachedFileCost(uint64_t length)
{
    return length == 0 ? 4096 : (length + 4095) / 4096 * 4096;
}
// What a folder takes in the cache: one block, as an empty file does. Every folder a cached
// stream makes counts, so that a stream of deep names cannot fill the disk with folders.
constexpr uint64_t kCachedFolderCost = 4096;
// What a folder takes in the cache with everything below it: kCachedFolderCost for it and each
// folder below, CachedFileCost for each file; 0 when it is not a directory.
uint64_t GetFolderSize(const std::string& path);

// Removes a folder with everything below it on a thread of its own ("CacheFolderRemoval"), in
// the order handed over, so that the thread giving it up (the main thread disposing a failed
// download) does not wait while a large tree goes. A folder still waiting when the player
// shuts down stays: the temporary folders of the cache are removed at the next start. Any
// thread.
void RemoveCacheFolderLater(const std::string& folder);
// Waits until every folder handed over so far is removed.
void WaitForCacheFolderRemovals();
