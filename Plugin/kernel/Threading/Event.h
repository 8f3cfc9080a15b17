#pragma once
#include <cstdint>

#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
struct WaitResult
{
    enum Type
    {
        Signaled = 0,
        Abandoned = 1,
        NotSignaled = 2, // time-out, no event, or failure
    };
};

struct EventImpl;

// A manual- or auto-reset event. It has no OS object until Create succeeds; Close returns it
// to that state and Create may be called again.
class Event : private NonCopyable
{
public:
    static constexpr uint32_t kInfinite = 0xFFFFFFFFu;

    Event();
    ~Event();

    bool Create(bool manualReset, bool initiallySignaled);
    bool Close();
    bool Set();
    bool Reset();
    WaitResult::Type Wait();                      // no time limit
    WaitResult::Type Wait(uint32_t milliseconds); // kInfinite waits without limit

private:
    EventImpl* m_Impl;
    bool m_Created;
};
} // namespace nbprv
