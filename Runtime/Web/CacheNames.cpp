/*
 * Builds the download cache's paths and folder names, writes and reads the "__info" text of its
 * entries, measures folders and removes them in the background. A download's folder name is made
 * from its URL and version through GenerateHash. The name checks are separate functions that the
 * path and reading functions do not call, so that is left to the caller. Removals go through one
 * locked queue, served by a thread that starts with the first folder handed over and ends at
 * shutdown.
 */
#include "Runtime/Web/CacheNames.h"

#include "Platform/Win32/Crypt.h"
#include "Platform/Win32/Window.h"
#include "Runtime/Foundation/Files/DataPaths.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Serialization/Files/FileSystem.h"
#include "Runtime/Serialization/Files/FileUtilities.h"
#include "Runtime/Web/WebRequest.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>

std::string GenerateHash(const unsigned char* data, size_t length)
{
    std::string result;
    win32::HCRYPTPROV provider = nullptr;
    win32::HCRYPTHASH hash = nullptr;
    // A verify-only context needs no stored key container, which is enough for a digest without
    // keys.
    if (!win32::CryptAcquireContextA(&provider, nullptr, nullptr, win32::PROV_RSA_FULL,
                                     win32::CRYPT_VERIFYCONTEXT))
    {
        printf_console("GenerateHash: failed to acquire context, err=%x", win32::GetLastError());
        return result;
    }
    if (!win32::CryptCreateHash(provider, win32::CALG_SHA1, nullptr, 0, &hash))
    {
        printf_console("GenerateHash: failed to create hasher, err=%x", win32::GetLastError());
        win32::CryptReleaseContext(provider, 0);
        return result;
    }
    // The hash call takes 32-bit lengths: longer inputs go in pieces.
    bool hashed = true;
    // The body runs once even for length 0, so an empty input still gets a digest. With a 64-bit
    // size_t, 5368709120 bytes go in as 4294967295 and then 1073741825.
    do
    {
        const size_t piece = std::min<size_t>(length, std::numeric_limits<uint32_t>::max());
        hashed = win32::CryptHashData(hash, data, uint32_t(piece), 0);
        data += piece;
        length -= piece;
    } while (hashed && length > 0);
    uint8_t digest[20];
    uint32_t digestLength = sizeof(digest);
    if (!hashed)
        printf_console("GenerateHash: failed to hash data, err=%x", win32::GetLastError());
    else if (!win32::CryptGetHashParam(hash, win32::HP_HASHVAL, digest, &digestLength, 0) ||
             digestLength != 20)
        printf_console("GenerateHash: failed to get hash value, err=%x", win32::GetLastError());
    else
    {
        char hex[41];
        // Each step writes two digits and a NUL, and the next step overwrites that NUL. The last
        // one lands at index 40, hence the 41 bytes.
        for (int i = 0; i < 20; ++i)
            std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        result.assign(hex, 40);
    }
    // Success and the later failures all pass through here; the hash goes before the provider it
    // was created from.
    win32::CryptDestroyHash(hash);
    win32::CryptReleaseContext(provider, 0);
    return result;
}

// ---------------------------------------------------------------------------------------

std::string GetCacheRoot()
{
    const std::string lowFolder = GetLocalLowFolder();
    if (lowFolder.empty())
        return std::string();
    const std::string base = JoinPath(lowFolder, "Zelva");
    const std::string current = JoinPath(base, "VorArozaz/Cache");
    if (DirectoryExists(current.c_str()))
        return current;
    const std::string spaced = JoinPath(base, "Vor Arozaz/Cache");
    if (DirectoryExists(spaced.c_str()))
        return spaced;
    // Neither folder exists yet, so the spelling without a space is the one a new cache gets.
    // Nothing is created here.
    return current;
}

std::string GetCacheFolder(const std::string& name, bool create)
{
    const std::string root = GetCacheRoot();
    if (name.empty() && !create)
        return root;
    const std::string folder = name.empty() ? root : JoinPath(root, name);
    if (create && !CreateDirectoryRecursive(folder))
        return std::string();
    return folder;
}

std::string CacheNameForPlayer(bool legacy)
{
    std::string company;
    std::string product;
    if (!GetCompanyAndProductNames(company, product))
        return std::string();
    if (legacy)
        return MakeFolderNameSafeEarlierScheme(company) + "_" + MakeFolderNameSafeEarlierScheme(product);
    return MakeFolderNameSafe(company) + "_" + MakeFolderNameSafe(product);
}

// Only the last component and the version count: "data/a.pak?x=1" and "other/a.pak" both reduce to
// "a.pak" and share a folder when their versions are equal. With "data/a.pak?p=x/y" the component
// is "y". The result is empty when GenerateHash fails.
std::string CacheFolderName(const std::string& url, const Hash128& version)
{
    // The text after the last "/" of the whole URL, then cut at its first "?": a "/" in the
    // query therefore decides the component.
    std::string name = url.substr(url.find_last_of('/') == std::string::npos ? 0 : url.find_last_of('/') + 1);
    const size_t query = name.find('?');
    if (query != std::string::npos)
        name.resize(query);
    if (version != Hash128())
        name += Hash128ToString(version);
    return GenerateHash(reinterpret_cast<const unsigned char*>(name.data()), name.size());
}

bool IsValidCacheName(const std::string& name)
{
    // The explicit length of 3 keeps the NUL in the set of refused characters; built from the
    // literal alone, the string would end before it.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && name != "." && name != "..";
}

bool IsValidCachedFileName(const std::string& name)
{
    // A web stream's names may hold "\\" (an entry names it as it was written), and the file
    // layer may take it for a separator: it is checked as one.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (slashed.empty() || slashed[0] == '/' || slashed.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // Checks one part per turn. "a/b" passes with "a" and "b"; "a//b" fails on its empty middle
    // part, "a/" on the empty part after the separator, and "a\\..\\b" on "..".
    for (;;)
    {
        const size_t end = slashed.find('/', start);
        const std::string part =
            slashed.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool CheckCachedFileNames(const std::string& folder, const std::vector<std::string>& names)
{
    // An empty list passes. The first bad name ends the check, so one entry logs at most one
    // error.
    for (const std::string& name : names)
    {
        if (IsValidCachedFileName(name))
            continue;
        ErrorString(Format("The cached entry %s lists the file name \"%s\", which leads outside its folder: "
                           "the entry is not used",
                           folder.c_str(), PrintableForLog(name).c_str())
                        .c_str());
        return false;
    }
    return true;
}

// Returns 0 for an empty text too, so a caller that reads 0 as failure has to pass some text.
size_t WriteInfoText(const std::string& path, const std::string& text)
{
    File file;
    if (!file.Open(path.c_str(), kFileWrite, kFileOpenFlagRetry))
        return 0;
    SetFileFlags(path.c_str(), kFileFlagDontIndex, kFileFlagDontIndex);
    const bool written = file.Write(text.data(), text.size());
    file.Close();
    return written ? text.size() : 0;
}

bool ReadInfoLines(const std::string& path, std::vector<std::string>& lines)
{
    std::string text;
    if (!ReadWholeFileToString(text, path.c_str()))
        return false;
    lines = SplitStringByChar(text.data(), text.size(), '\n');
    return true;
}

// Two names "a" and "b" with time 1000 give the lines -1, 1000, 2, a, b. Names are written as they
// are, so one that holds a newline would be read back as two lines.
size_t WriteEntryInfoFile(const std::string& folder, const std::vector<std::string>& names, int64_t time)
{
    std::string text = Format("%i\n%i\n%i\n", -1, int32_t(uint32_t(uint64_t(time))), int(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    return WriteInfoText(JoinPath(folder, "__info"), text);
}

size_t WriteEntryInfoFileNow(const std::string& folder, const std::vector<std::string>& names)
{
    return WriteEntryInfoFile(folder, names, int64_t(std::time(nullptr)));
}

// The time is stored before the later checks, so it may have been set even when the result is
// false; the names are assigned only on success.
bool ReadCacheInfoFile(const std::string& folder, int64_t* time, std::vector<std::string>* names)
{
    std::vector<std::string> lines;
    if (!ReadInfoLines(JoinPath(folder, "__info"), lines) || lines.empty())
        return false;
    // The marker line has to be negative. Text that is not a number converts to 0 and is refused
    // as well.
    if (std::strtoll(lines[0].c_str(), nullptr, 10) >= 0)
        return false;
    if (lines.size() < 2)
        return false;
    if (time != nullptr)
        *time = std::strtoll(lines[1].c_str(), nullptr, 10);
    if (lines.size() < 3)
        return false;
    const unsigned long long count = std::strtoull(lines[2].c_str(), nullptr, 10);
    // Without a names output the count is not compared with the lines that follow.
    if (names == nullptr)
        return true;
    // A caller that asks for names needs at least one name line; a file that ends after its count
    // is accepted only when names is null.
    if (lines.size() < 4)
        return false;
    // Names beyond what the file holds are never allocated for.
    const size_t available = lines.size() - 3;
    // With five lines two names are available: a count of 1 takes the first, and a count of 3 is
    // refused. A stored "-1" converts to the largest unsigned value and is refused too. The test
    // must come before the iterator arithmetic, which would otherwise run past the end.
    if (count > available)
        return false;
    names->assign(lines.begin() + 3, lines.begin() + 3 + ptrdiff_t(count));
    return true;
}

bool MoveCacheFolder(const std::string& from, const std::string& to)
{
    if (!MoveFileOrDirectory(from, to))
        return false;
    // Done after the move, so a folder that could not be moved keeps its temporary mark.
    SetFileFlags(to.c_str(), kFileFlagTemporary, 0);
    return true;
}

// A folder with an empty file, a file of 5000 bytes and an empty sub-folder takes 4096 + 4096 +
// 8192 + 4096 = 20480. A folder that cannot be enumerated adds 0, without even its own block.
uint64_t GetFolderSize(const std::string& path)
{
    if (!DirectoryExists(path.c_str()))
        return 0;
    dynamic_array<FileEntryInfo> entries;
    if (!EnumerateDirectory(path.c_str(), entries, false, kEnumerateAll))
        return 0;
    uint64_t total = kCachedFolderCost;
    for (const FileEntryInfo& entry : entries)
        total += entry.isDirectory ? GetFolderSize(entry.path) : CachedFileCost(GetFileLength(entry.path));
    return total;
}

namespace
{
// The removal thread's state. Made once and never destroyed: the thread may still wait on it
// while the process ends.
struct FolderRemoval
{
    // Guards the queue and the three flags below.
    std::mutex lock;
    // Shared by the removal thread, waiting for work or stop, and by callers waiting for the queue
    // to drain. Waking just one waiter could pick the wrong kind, so notify_all is used.
    std::condition_variable changed;
    std::deque<std::string> waiting;
    bool busy = false; // a folder is being removed
    bool stop = false;
    // True from the start of the thread until StopFolderRemoval tells it to end.
    bool started = false;
    Thread thread;
};

FolderRemoval& Removal()
{
    static FolderRemoval* removal = new FolderRemoval();
    return *removal;
}

void* RemoveFolders(void*)
{
    FolderRemoval& removal = Removal();
    std::unique_lock<std::mutex> lock(removal.lock);
    for (;;)
    {
        removal.changed.wait(lock, [&] { return removal.stop || !removal.waiting.empty(); });
        if (removal.stop)
            return nullptr;
        const std::string folder = std::move(removal.waiting.front());
        removal.waiting.pop_front();
        // Set before the lock is released: the queue may be empty by now, and without this flag
        // WaitForCacheFolderRemovals would return while the folder is still being deleted.
        removal.busy = true;
        lock.unlock();
        // A folder that has already gone counts as removed. A failed deletion is printed and not
        // tried again.
        if (DirectoryExists(folder.c_str()) && !DeleteFileOrDirectory(folder.c_str()))
            printf_console("Couldn't remove the cache folder %s\n", folder.c_str());
        lock.lock();
        removal.busy = false;
        removal.changed.notify_all();
    }
}

// At shutdown: the folder being removed is finished, the others stay for the next start.
void StopFolderRemoval(void*)
{
    FolderRemoval& removal = Removal();
    {
        std::lock_guard<std::mutex> lock(removal.lock);
        if (!removal.started)
            return;
        removal.stop = true;
        removal.waiting.clear();
        // Lets WaitForCacheFolderRemovals return, since nothing will work through the queue any
        // more.
        removal.started = false;
    }
    removal.changed.notify_all();
    // Waits without holding the lock, because the thread needs it to finish its folder and to see
    // the stop flag; holding it here would deadlock.
    removal.thread.WaitForExit(false);
    std::lock_guard<std::mutex> lock(removal.lock);
    // Reset once the thread has ended, so that a later RemoveCacheFolderLater can start it again.
    removal.stop = false;
}
} // namespace

void RemoveCacheFolderLater(const std::string& folder)
{
    if (folder.empty())
        return;
    FolderRemoval& removal = Removal();
    {
        std::lock_guard<std::mutex> lock(removal.lock);
        removal.waiting.push_back(folder);
        if (!removal.started)
        {
            removal.started = true;
            // Guarded by the removal lock. It outlives a stop, so restarting the thread does not
            // register the clean-up twice.
            static bool s_CleanupRegistered = false;
            if (!s_CleanupRegistered)
            {
                s_CleanupRegistered = true;
                StartupCallbackRegistry::Register(nullptr, &StopFolderRemoval, 1);
            }
            removal.thread.SetName("CacheFolderRemoval");
            // Started with the lock held: the new thread blocks on it until this block ends, and
            // then finds the folder already queued.
            removal.thread.Run(&RemoveFolders, nullptr);
        }
    }
    removal.changed.notify_all();
}

// Waits for an idle queue, so folders handed over by other threads in the meantime prolong the
// wait. Returns at once when no removal thread is running.
void WaitForCacheFolderRemovals()
{
    FolderRemoval& removal = Removal();
    std::unique_lock<std::mutex> lock(removal.lock);
    removal.changed.wait(lock,
                         [&] { return !removal.started || (removal.waiting.empty() && !removal.busy); });
}
