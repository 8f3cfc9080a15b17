#pragma once
// Loads NimboPromoZelva.so as a game does (dlopen, exports by name) and runs scenarios in child
// processes, so that each starts with a freshly loaded library and may end the process.
#include <dlfcn.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Plugin/promo/CrossPromotion/Manifest.h"

namespace nbtest
{
// SHA-1 in upper-case digits, computed by the system's sha1sum (the library's code is not linked).
inline std::string Sha1Upper(const std::string& bytes)
{
    char path[] = "/tmp/nbpromo_sha1_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return "";
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    std::string digest;
    if (written)
        if (FILE* pipe = popen(("sha1sum '" + std::string(path) + "'").c_str(), "r"))
        {
            char line[128] = {};
            if (std::fgets(line, sizeof(line), pipe))
                digest.assign(line, 40);
            pclose(pipe);
        }
    unlink(path);
    for (char& c : digest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return digest;
}

// The checksum wrapper around a content given in the compact form the library checks (keys in order).
inline std::string Wrap(const std::string& compactContent)
{
    return "{\n  \"checksum\": \"" + Sha1Upper(compactContent + nbx::Manifest::kIntegrityText) +
           "\",\n  \"content\": " + compactContent + "\n}";
}

// The library's own network status: an interface that is up and running and not the loopback.
inline bool MachineLooksOnline()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool online = false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next)
    {
        const unsigned flags = entry->ifa_flags;
        if (entry->ifa_addr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK) &&
            (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6))
            online = true;
    }
    freeifaddrs(list);
    return online;
}

// The recording delegates and what they saw; each child process has its own copy.
struct Recorded
{
    std::vector<std::string> calls;
    int32_t screenWidth = 1366;
    int32_t screenHeight = 768;
};
inline Recorded g_Recorded;

extern "C"
{
    inline int32_t RecordScreenWidth()
    {
        return g_Recorded.screenWidth;
    }
    inline int32_t RecordScreenHeight()
    {
        return g_Recorded.screenHeight;
    }
    inline void RecordSetDrawMode(int32_t mode)
    {
        g_Recorded.calls.push_back("SetDrawMode " + std::to_string(mode));
    }
    inline void* RecordCreateTexture(int32_t, int32_t, int32_t, void*, int32_t)
    {
        g_Recorded.calls.push_back("CreateTexture");
        static int token;
        return &token;
    }
    inline void RecordHandler(void*)
    {
        g_Recorded.calls.push_back("Handler");
    }
    inline void RecordAny()
    {
        g_Recorded.calls.push_back("Other");
    }
}

class PromoLibrary
{
public:
    PromoLibrary() { m_Handle = dlopen(NB_PROMO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
    ~PromoLibrary()
    {
        // Left loaded: the library's threads may still run while the process ends.
    }
    bool IsLoaded() const { return m_Handle != nullptr; }

    template <class Function> Function Get(const char* name) const
    {
        return m_Handle ? reinterpret_cast<Function>(dlsym(m_Handle, name)) : nullptr;
    }

    // Fills the 21 slots with the recording delegates (null in the reserved slots).
    void SetRecordingDelegates() const
    {
        using SetDelegates =
            void (*)(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                     void*, void*, void*, void*, void*, void*, void*, void*, void*);
        void* other = reinterpret_cast<void*>(&RecordAny);
        void* handler = reinterpret_cast<void*>(&RecordHandler);
        Get<SetDelegates>("NbPromo_SetDelegates")(
            reinterpret_cast<void*>(&RecordScreenWidth), reinterpret_cast<void*>(&RecordScreenHeight),
            nullptr, nullptr, reinterpret_cast<void*>(&RecordSetDrawMode),
            reinterpret_cast<void*>(&RecordCreateTexture), other, other, other, other, other, handler,
            handler, handler, handler, handler, handler, handler, nullptr, nullptr, nullptr);
    }

    int32_t Initialize(const char* clientId, const char* language, const std::string& folder) const
    {
        using Fn = int32_t (*)(const char*, const char*, const char*, const char*, const char*);
        const std::string data = folder + "/data";
        const std::string cache = folder + "/cache";
        return Get<Fn>("NbPromo_Initialize")(clientId, language, data.c_str(), cache.c_str(), folder.c_str());
    }
    void Call(const char* name) const { Get<void (*)()>(name)(); }

private:
    void* m_Handle = nullptr;
};

struct ChildResult
{
    int exitCode = -1; // -1 when the child did not exit normally
    std::string output;
};

// A fresh scratch folder.
inline std::string MakeScratchFolder()
{
    char pattern[] = "/tmp/nbpromo_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

// Runs body in a child process whose working folder is a fresh scratch folder and whose log goes
// to its standard output (collected in output). body's result is the child's exit code.
inline ChildResult RunInChild(const std::function<int(const std::string& folder)>& body)
{
    ChildResult result;
    const std::string folder = MakeScratchFolder();
    const std::string outputPath = folder + "/stdout.txt";
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
    {
        if (chdir(folder.c_str()) != 0 || !std::freopen(outputPath.c_str(), "w", stdout))
            _exit(120);
        setenv("NB_LOG_CONFIG", "-file -html -console -debug +stdout", 1);
        const int code = body(folder);
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    std::ifstream in(outputPath);
    std::stringstream text;
    text << in.rdbuf();
    result.output = text.str();
    // Only the exit code and the output leave the child: its folder goes.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
} // namespace nbtest
