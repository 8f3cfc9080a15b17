#pragma once
// The debug console: shows log records live, coloured by kind. On this platform it is the
// terminal behind standard error; without one there is no console.
#include <atomic>
#include <cstdint>
#include <memory>

#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class ConsoleImpl : private NonCopyable
{
public:
    // The process's console, empty when there is none. Made by the first call; a failed
    // creation is not retried (until Release).
    static std::shared_ptr<ConsoleImpl> GetInstance();
    // Drops the process's console; the next GetInstance decides again. Used at exit and by tests.
    static void Release();

    ConsoleImpl();
    ~ConsoleImpl();

    // Shows kind, level and message (cut to 1023 bytes); file, line and function are not shown.
    void Write(const char* file, int line, const char* function, int kind, int level, const char* message);
    void Show(bool visible);
    bool IsVisible() const;

private:
    std::atomic<bool> m_Visible;
    uint64_t m_StartTick;
    int m_Descriptor;
    CriticalSection m_DisplayLock;
};
} // namespace nbprv
