/*
 * Answers the engine's questions about its surroundings from the file system, the environment, the
 * command line and the performance counter. The data folder, temporary folder and core count are
 * worked out on first use and held in function-local statics, so later changes on disk or in the
 * environment go unnoticed. The log set-up takes the data folder as an argument, so the folder
 * search has to come before it. The clock starts with its own first call, which should therefore
 * come early.
 */
#include "Runtime/WindowsPlayer/PlayerServices.h"

#include "Platform/Win32/PerformanceCounter.h"
#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/WindowsPlayer/CommandLine.h"
#include "Runtime/WindowsPlayer/LocalFileSystem.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// stat follows symbolic links, so a link to a regular file counts as one; a path that cannot be
// read counts as no file.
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

// An empty folder gives the bare name, which keeps the path relative instead of turning it into
// one at the root.
std::string JoinWithSlash(const std::string& folder, const char* name)
{
    if (folder.empty())
        return std::string(name);
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The path without the extension of its last component.
std::string WithoutExtension(const std::string& path)
{
    // A dot before the last slash belongs to a folder: "/opt/my.game/player" stays whole, while
    // "/opt/my.game/player.x86" loses ".x86".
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

// Counts distinct pairs of package and core id, so hardware threads that share a core count once:
// cpu0 and cpu4 both reporting package 0, core 0 add one.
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
        // Takes "cpu0" or "cpu12" and passes over neighbours such as "cpufreq", whose tail is not
        // a number.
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
        // Pairs beyond the array's 64 places are dropped, which caps the result at 64.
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

std::string FindDataFolderForApplication(const std::string& applicationPath)
{
    if (applicationPath.empty())
        return std::string();
    std::string candidates[3];
    candidates[0] = WithoutExtension(applicationPath) + "_Data";
    size_t slash = applicationPath.rfind('/');
    // For "/player" the slash is at 0, so one character is kept and the folder is "/"; without a
    // slash the folder is empty and the candidates are relative.
    std::string folder =
        slash == std::string::npos ? std::string() : applicationPath.substr(0, slash ? slash : 1);
    candidates[1] = JoinWithSlash(folder, "DataSource");
    candidates[2] = JoinWithSlash(folder, "Data");
    for (const std::string& candidate : candidates)
        if (IsRegularFile(candidate + "/mainData"))
            return candidate;
    return std::string();
}

std::string FindDataFolder()
{
    // Allocated once and not freed, so the reference stays usable while other statics are
    // destroyed at exit.
    static const std::string* folder =
        new std::string(FindDataFolderForApplication(LocalFileSystem::GetApplicationPath()));
    return *folder;
}

std::string SetupPlayerLogFile(const std::string& dataFolder)
{
    std::string path;
    if (!HasARGV("nolog"))
    {
        path = GetFirstValueForARGV("logfile");
        if (path.empty())
            path = JoinWithSlash(dataFolder, "output_log.txt");
    }
    // The log may settle on another path than the one asked for, so the clean-up and the result
    // below use what it returns.
    path = SetLogFilePath(path);
    if (!path.empty())
    {
        // Only an old log is removed: a link, a folder or a device at the chosen path is
        // left alone (and then opened as it is, or abandoned for standard output).
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            unlink(path.c_str());
    }
    return path;
}

double GetTimeSinceStartup()
{
    // The base tick is taken by the first call; all ones means "not yet".
    static std::atomic<uint64_t> startTick{~uint64_t(0)};
    // The frequency is turned into a factor once, leaving one multiplication per call.
    static const double secondsPerTick = 1.0 / double(win32::QueryPerformanceFrequency());
    uint64_t tick = win32::QueryPerformanceCounter();
    uint64_t start = startTick.load(std::memory_order_acquire);
    if (start == ~uint64_t(0))
    {
        // When two threads race for the first call, one stores its tick; the failed exchange puts
        // the winner's tick in expected, so both use the same base.
        uint64_t expected = ~uint64_t(0);
        start =
            startTick.compare_exchange_strong(expected, tick, std::memory_order_acq_rel) ? tick : expected;
    }
    // The signed cast keeps a tick read just before the winner's as a tiny negative time: 998 -
    // 1000 gives -2 ticks, not a huge unsigned number.
    return double(int64_t(tick - start)) * secondsPerTick;
}

std::string GetUserTempFolder()
{
    static const std::string* folder = []
    {
        const char* env = getenv("TMPDIR");
        if (env != nullptr && env[0] != '\0' && IsDirectory(env))
            return new std::string(env);
        return new std::string(IsDirectory("/tmp") ? "/tmp" : "");
    }();
    return *folder;
}

int GetPhysicalProcessorCount()
{
    static const int count = CountPhysicalCores();
    return count;
}
