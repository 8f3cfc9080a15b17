#include "Runtime/Foundation/Log/LogControl.h"

#include "Runtime/WindowsPlayer/StackWalker.h"

#include <cinttypes>
#include <cstring>
#include <mutex>
#include <new>
#include <unistd.h>

namespace
{
// The log's walker: formats each frame into a text instead of writing it out.
class LogStackWalker : public StackWalker
{
public:
    LogStackWalker() : StackWalker(OptionsAll, nullptr, uint32_t(getpid()), nullptr) {}

    void Begin(std::string* sink, int framesToSkip)
    {
        m_Sink = sink;
        m_Skip = framesToSkip;
    }

protected:
    void OnSymbolsReady(const char*, uint32_t, const char*) override {}
    void OnModuleLoaded(const char*, const char*, uint64_t, uint32_t, uint32_t, const char*, const char*,
                        uint64_t) override
    {
    }
    void OnError(const char*, uint32_t, uint64_t) override {}
    void WriteText(const char* text) override
    {
        if (m_Sink != nullptr)
            m_Sink->append(text);
    }

    void OnFrame(EntryKind kind, const StackFrameEntry& entry) override
    {
        if (m_Skip > 0)
        {
            --m_Skip;
            return;
        }
        if (kind == kLastEntry || entry.address == 0 || m_Sink == nullptr)
            return;
        const char* module = entry.moduleName[0] != '\0' ? entry.moduleName : "(<unknown>)";
        char line[3 * kMaxNameLength + 64];
        if (entry.lineFileName[0] != '\0')
        {
            // Only the file's own name, whatever separator the path used.
            char fileName[kMaxNameLength];
            strcpy(fileName, entry.lineFileName);
            for (char* c = fileName; *c; ++c)
                if (*c == '\\')
                    *c = '/';
            const char* slash = strrchr(fileName, '/');
            snprintf(line, sizeof(line), "0x%016" PRIX64 " (%s) [%s:%u] %s \n", entry.address, module,
                     slash ? slash + 1 : fileName, entry.lineNumber, entry.undFullName);
        }
        else
        {
            snprintf(line, sizeof(line), "0x%016" PRIX64 " (%s) %s\n", entry.address, module,
                     entry.undFullName);
        }
        m_Sink->append(line);
    }

private:
    std::string* m_Sink = nullptr;
    int m_Skip = 0;
};

std::mutex g_StackTraceMutex;
LogStackWalker* g_StackWalker = nullptr; // created on first use, kept for the process
} // namespace

std::string GetStackTrace(int framesToSkip)
{
    std::string text;
    std::lock_guard<std::mutex> lock(g_StackTraceMutex);
    if (g_StackWalker == nullptr)
        g_StackWalker = new (std::nothrow) LogStackWalker();
    if (g_StackWalker == nullptr)
        return text;
    g_StackWalker->Begin(&text, framesToSkip);
    g_StackWalker->WalkStack(StackWalker::kCurrentThread, nullptr, 0x7fffffff);
    g_StackWalker->Begin(nullptr, 0);
    return text;
}
