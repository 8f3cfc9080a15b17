#include "Runtime/PlayerShell/PlayerServices.h"

#include "Platform/Win32/PerformanceCounter.h"
#include "Runtime/Foundation/Files/PathNameUtility.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Strings/StringUtility.h"
#include "Runtime/Foundation/Threads/Thread.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/Serialization/Files/LocalFileSystem.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <spawn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path without the extension of its last component.
std::string WithoutExtension(const std::string& path)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path;
    return path.substr(0, dot);
}

bool ReadSmallInt(const std::string& path, long& value)
{
    FILE* file = fopen(path.c_str(), "re");
    if (file == nullptr)
        return false;
    bool ok = fscanf(file, "%ld", &value) == 1;
    fclose(file);
    return ok;
}

int CountPhysicalCores()
{
    const std::string root = "/sys/devices/system/cpu";
    DIR* dir = opendir(root.c_str());
    if (dir == nullptr)
        return 1;
    const int kMaxCores = 64;
    long packages[kMaxCores];
    long cores[kMaxCores];
    int count = 0;
    while (dirent* item = readdir(dir))
    {
        const char* name = item->d_name;
        if (strncmp(name, "cpu", 3) != 0 || name[3] == '\0')
            continue;
        bool digits = true;
        for (const char* c = name + 3; *c; ++c)
            digits = digits && isdigit(static_cast<unsigned char>(*c));
        if (!digits)
            continue;
        std::string topology = root + "/" + name + "/topology/";
        long package = 0, core = 0;
        if (!ReadSmallInt(topology + "physical_package_id", package) ||
            !ReadSmallInt(topology + "core_id", core))
            continue;
        bool seen = false;
        for (int i = 0; i < count && !seen; ++i)
            seen = packages[i] == package && cores[i] == core;
        if (!seen && count < kMaxCores)
        {
            packages[count] = package;
            cores[count] = core;
            ++count;
        }
    }
    closedir(dir);
    return count > 0 ? count : 1;
}
} // namespace

extern "C" char** environ;

namespace
{
std::mutex gOpenerLock;
std::string& OpenerProgram()
{
    static auto* program = new std::string("xdg-open");
    return *program;
}

// Only web and mail addresses are handed on: the scheme up to ":" compared without case.
bool IsOpenableURL(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    ToLowerASCII(scheme);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Control characters: C0 and DEL, the C1 controls (U+0080 to U+009F, as UTF-8), and the
// characters that reorder or hide text (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069), with which an address can show the user something other than what it opens.
bool HoldsControlCharacters(const std::string& text)
{
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        const unsigned char next = i + 1 < size ? static_cast<unsigned char>(text[i + 1]) : 0;
        const unsigned char third = i + 2 < size ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F)
            return true;
        if (c == 0xD8 && next == 0x9C)
            return true;
        if (c == 0xE2 && next == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE)))
            return true;
        if (c == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9)
            return true;
    }
    return false;
}

// The name of a query parameter as a mail program may read it: the parameter with its percent
// escapes (also escaped escapes) and "+" blanks undone, up to its first "=", without the blanks
// around it, in lower case.
std::string DecodedParameterName(const std::string& parameter)
{
    std::string text = parameter;
    for (int round = 0; round < 4; ++round)
    {
        std::string decoded;
        for (size_t i = 0; i < text.size(); ++i)
        {
            const int high = text[i] == '%' && i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
            if (low >= 0)
            {
                decoded += char(high * 16 + low);
                i += 2;
            }
            else
                decoded += text[i] == '+' ? ' ' : text[i];
        }
        if (decoded == text)
            break;
        text = decoded;
    }
    std::string name = text.substr(0, text.find('='));
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    ToLowerASCII(name);
    return name;
}

// Mail programs take "attach" (and "attachment") parameters of a mail address as files to
// send along: a game's address must not make the player's mail program attach the player's
// files, so those parameters are dropped, however escaped, spaced or separated ("&" or ";"),
// and the rest kept in order with their separators.
std::string WithoutAttachParameters(const std::string& url)
{
    const size_t query = url.find('?');
    if (query == std::string::npos)
        return url;
    std::string kept = url.substr(0, query);
    bool first = true;
    char before = '?';
    size_t start = query + 1;
    while (start <= url.size())
    {
        size_t end = url.find_first_of("&;", start);
        if (end == std::string::npos)
            end = url.size();
        const std::string parameter = url.substr(start, end - start);
        const std::string name = DecodedParameterName(parameter);
        if (!parameter.empty() && name != "attach" && name != "attachment")
        {
            kept += first ? '?' : before;
            kept += parameter;
            first = false;
        }
        before = end < url.size() ? url[end] : '&';
        start = end + 1;
    }
    return kept;
}

bool IsMailAddress(const std::string& url)
{
    std::string scheme = url.substr(0, url.find(':'));
    ToLowerASCII(scheme);
    return scheme == "mailto";
}

int SpawnErrorNumber(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return 2;
    if (error == EACCES || error == EPERM || error == ENOEXEC)
        return 5;
    return 8;
}
} // namespace

int OpenURL(const std::string& givenURL)
{
    int result = 0;
    // Control characters are refused: an opener or the program it starts may read a line
    // break or an escape as the end of the address or as a command of its own.
    if (!IsOpenableURL(givenURL) || givenURL.find('\0') != std::string::npos ||
        HoldsControlCharacters(givenURL))
        result = 31;
    else
    {
        const std::string url = IsMailAddress(givenURL) ? WithoutAttachParameters(givenURL) : givenURL;
        std::string program;
        {
            std::lock_guard<std::mutex> lock(gOpenerLock);
            program = OpenerProgram();
        }
        char* const args[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
        pid_t child = 0;
        int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, args, environ);
        if (error != 0)
            result = SpawnErrorNumber(error);
        else
            std::thread(
                [child]
                {
                    int status = 0;
                    while (waitpid(child, &status, 0) < 0 && errno == EINTR)
                    {
                    }
                })
                .detach();
    }
    if (result != 0)
        printf_console("OpenURL failed with error %i\n", result);
    return result;
}

void SetURLOpenerProgram(const char* program)
{
    std::lock_guard<std::mutex> lock(gOpenerLock);
    OpenerProgram() = (program != nullptr && program[0] != '\0') ? program : "xdg-open";
}

bool ListDirectoryContents(const std::string& folder, std::set<std::string>& paths)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return true;
    while (dirent* item = readdir(dir))
    {
        if (strcmp(item->d_name, ".") == 0 || strcmp(item->d_name, "..") == 0)
            continue;
        paths.insert(JoinPath(folder, item->d_name));
    }
    closedir(dir);
    return true;
}

void SleepTenMilliseconds()
{
    Thread::Sleep(0.01);
}

std::string FindDataFolderForApplication(const std::string& applicationPath)
{
    if (applicationPath.empty())
        return std::string();
    std::string candidates[3];
    candidates[0] = WithoutExtension(applicationPath) + "_Data";
    size_t slash = applicationPath.rfind('/');
    std::string folder =
        slash == std::string::npos ? std::string() : applicationPath.substr(0, slash ? slash : 1);
    candidates[1] = JoinPath(folder, "DataSource");
    candidates[2] = JoinPath(folder, "Data");
    for (const std::string& candidate : candidates)
        if (IsRegularFile(candidate + "/mainData"))
            return candidate;
    return std::string();
}

std::string FindDataFolder()
{
    static const std::string* folder =
        new std::string(FindDataFolderForApplication(LocalFileSystem::GetApplicationPath()));
    return *folder;
}

namespace
{
// Whether another running player writes the log at this path: it holds the log's exclusive
// lock while it writes (see the core log's file redirection).
bool IsLogFileInUse(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd == -1)
        return false;
    const bool inUse = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // also releases the lock when it was taken
    return inUse;
}

// Whether the regular file at the path begins as a log of this player does.
bool BeginsAsPlayerLog(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd == -1)
        return false;
    const size_t length = sizeof(kPlayerLogFirstLine) - 1;
    char start[sizeof(kPlayerLogFirstLine)] = {};
    size_t got = 0;
    while (got < length)
    {
        const ssize_t n = read(fd, start + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    close(fd);
    return got == length && std::memcmp(start, kPlayerLogFirstLine, length) == 0;
}

// Writes the first line into a new or empty log file (never through a link, never into a
// file that has contents by then).
void StartPlayerLog(const std::string& path)
{
    const int fd = open(path.c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    if (fd == -1)
        return;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0)
    {
        const ssize_t written = write(fd, kPlayerLogFirstLine, sizeof(kPlayerLogFirstLine) - 1);
        (void)written; // a log that cannot be written shows itself when the log opens it
    }
    close(fd);
}

// Makes the path ready for a fresh log; answers what the file there is when it must be left
// alone (null when the log may go there). At the default log file's path (ownName) every
// regular file is the player's and nothing is refused.
const char* PrepareLogFile(const std::string& path, bool ownName)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
    {
        if (errno == ENOENT)
            StartPlayerLog(path);
        return nullptr; // any other failure shows when the log opens the file
    }
    if (S_ISLNK(info.st_mode))
        return ownName ? nullptr : "a symbolic link";
    if (S_ISDIR(info.st_mode))
        return ownName ? nullptr : "a folder";
    if (!S_ISREG(info.st_mode))
        return nullptr; // a device or a pipe is written as it is
    // What the file is decides first, whoever holds a lock on it: a lock on the game's data or
    // on any other file that is not a log makes it no log.
    if (info.st_size > 0 && !ownName && !BeginsAsPlayerLog(path))
        return "a file of other contents";
    // Another running player's log is kept: that player goes on writing it, and this run's
    // log is not written there (the log or the cleaned log says so when it opens the file).
    if (IsLogFileInUse(path))
        return nullptr;
    if (info.st_size == 0)
    {
        StartPlayerLog(path);
        return nullptr;
    }
    unlink(path.c_str());
    StartPlayerLog(path);
    return nullptr;
}

// The file the cleaned log writes (device and inode; both 0 while there is none): the player
// log never shares it, or the two streams would cut each other's lines.
dev_t g_CleanedLogDevice = 0;
ino_t g_CleanedLogInode = 0;

bool IsCleanedLogFile(const std::string& path)
{
    struct stat info;
    return g_CleanedLogInode != 0 && stat(path.c_str(), &info) == 0 && info.st_dev == g_CleanedLogDevice &&
           info.st_ino == g_CleanedLogInode;
}
} // namespace

FILE* OpenCleanedLogFile(const std::string& path)
{
    g_CleanedLogDevice = 0;
    g_CleanedLogInode = 0;
    if (path.empty())
        return nullptr;
    if (const char* refusal = PrepareLogFile(path, false))
    {
        WarningString(
            Format("The cleaned log file \"%s\" is %s, not a log of this player: it is left as it is, "
                   "and no cleaned log is written (its lines are in the player log)",
                   path.c_str(), refusal)
                .c_str());
        return nullptr;
    }
    // Non-blocking open: a pipe without a reader fails at once instead of holding the start-up.
    const int fd = open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW, 0600);
    if (fd == -1)
    {
        WarningString(Format("The cleaned log file \"%s\" cannot be opened (%s): no cleaned log is written",
                             path.c_str(), strerror(errno))
                          .c_str());
        return nullptr;
    }
    // The cleaned log holds its file's exclusive lock for the run, as the player log does: a
    // log another running player holds is not written into, and a later start does not take
    // this one for an earlier log and replace it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
        close(fd);
        WarningString(Format("The cleaned log file \"%s\" is in use by another running player: it is left "
                             "as it is, and no cleaned log is written (its lines are in the player log)",
                             path.c_str())
                          .c_str());
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* stream = fdopen(fd, "a");
    if (stream == nullptr)
    {
        close(fd);
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        g_CleanedLogDevice = info.st_dev;
        g_CleanedLogInode = info.st_ino;
    }
    return stream;
}

std::string GetDefaultPlayerLogPath(const std::string& dataFolder)
{
    return JoinPath(dataFolder, "output_log.txt");
}

std::string SetupPlayerLogFile(const std::string& dataFolder)
{
    std::string path;
    if (!HasARGV("nolog"))
    {
        path = GetFirstValueForARGV("logfile");
        // Without a data folder there is no default: "output_log.txt" would name a file in
        // the working folder, which the old-log removal below would replace.
        if (path.empty() && !dataFolder.empty())
            path = GetDefaultPlayerLogPath(dataFolder);
    }
    // The log lets "ZELVA_LOG_FILE" replace a non-empty path.
    path = SetLogFilePath(path);
    if (path.empty())
        return path;
    std::string defaultPath = dataFolder.empty() ? std::string() : GetDefaultPlayerLogPath(dataFolder);
    const char* refusal =
        IsCleanedLogFile(path) ? "the cleaned log file" : PrepareLogFile(path, path == defaultPath);
    if (refusal == nullptr)
        return path;
    if (IsCleanedLogFile(defaultPath))
        defaultPath.clear();
    WarningString(Format("The log file \"%s\" is %s, not a log of this player: it is left as it is, and the "
                         "log goes to %s",
                         path.c_str(), refusal, defaultPath.empty() ? "standard output" : defaultPath.c_str())
                      .c_str());
    StoreLogFilePath(defaultPath);
    if (!defaultPath.empty())
        PrepareLogFile(defaultPath, true);
    return defaultPath;
}

double GetTimeSinceStartup()
{
    // The base tick is taken by the first call; all ones means "not yet".
    static std::atomic<uint64_t> startTick{~uint64_t(0)};
    static const double secondsPerTick = 1.0 / double(win32::QueryPerformanceFrequency());
    uint64_t tick = win32::QueryPerformanceCounter();
    uint64_t start = startTick.load(std::memory_order_acquire);
    if (start == ~uint64_t(0))
    {
        uint64_t expected = ~uint64_t(0);
        start =
            startTick.compare_exchange_strong(expected, tick, std::memory_order_acq_rel) ? tick : expected;
    }
    return double(int64_t(tick - start)) * secondsPerTick;
}

std::string GetPrivateTempFolderIn(const std::string& root)
{
    if (root.empty())
        return std::string();
    const uid_t user = geteuid();
    const std::string folder = JoinPath(root, "zelva-" + std::to_string(static_cast<unsigned long>(user)));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    // Opened without following a link, so the checks below are of the folder itself.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd == -1)
        return std::string();
    struct stat info;
    bool ours = fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user;
    // A folder of ours with other rights (others may enter it) gets the owner's alone.
    if (ours && (info.st_mode & 0777) != 0700)
        ours = fchmod(fd, 0700) == 0;
    close(fd);
    return ours ? folder : std::string();
}

std::string GetUserTempFolder()
{
    static const std::string* folder = []
    {
        const char* env = getenv("TMPDIR");
        if (env != nullptr && env[0] != '\0' && IsDirectory(env))
            return new std::string(env);
        return new std::string(GetPrivateTempFolderIn("/tmp"));
    }();
    return *folder;
}

int GetPhysicalProcessorCount()
{
    static const int count = CountPhysicalCores();
    return count;
}
