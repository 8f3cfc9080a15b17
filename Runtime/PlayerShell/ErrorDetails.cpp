/*
 * Collects start-up error texts in one mutex-guarded string for the final error message, and picks
 * the folder of the managed runtime's native libraries by probing the disk.
 */
#include "Runtime/PlayerShell/ErrorDetails.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Startup/StartupCallbackRegistry.h"
#include "Runtime/PlayerShell/PlayerServices.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex gDetailsLock;
std::string& Details()
{
    // Allocated on the heap and never deleted, so code running during static destruction can still
    // use the string.
    static auto* details = new std::string();
    return *details;
}

// The collected details are freed by the run-time clean-up.
void FreeErrorDetails(void*)
{
    std::lock_guard<std::mutex> lock(gDetailsLock);
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::string().swap(Details());
}
StartupCallbackRegistrar gFreeErrorDetailsAtCleanup(nullptr, &FreeErrorDetails);

bool IsFolder(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}
} // namespace

void AddErrorDetails(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 2047 characters plus the terminator.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    printf_console("%s\n", buffer);
    std::lock_guard<std::mutex> lock(gDetailsLock);
    std::string& details = Details();
    // Adding "a" and then "b" gives "a\r\nb", with no separator in front or at the end.
    if (!details.empty())
        details += "\r\n";
    details += buffer;
}

std::string GetErrorDetails()
{
    std::lock_guard<std::mutex> lock(gDetailsLock);
    return Details();
}

void ClearErrorDetails()
{
    std::lock_guard<std::mutex> lock(gDetailsLock);
    Details().clear();
}

std::string GetMonoLibraryFolderFor(const std::string& dataFolder)
{
    const std::string mono = dataFolder + "/Mono";
    if (IsFolder(mono + "/x86_64"))
        return mono + "/x86_64";
    if (IsFolder(mono + "/x86"))
        return mono + "/x86";
    // Returned without a check, so the folder may not exist.
    return mono;
}

std::string GetMonoFolder()
{
    return GetMonoLibraryFolderFor(FindDataFolder());
}
