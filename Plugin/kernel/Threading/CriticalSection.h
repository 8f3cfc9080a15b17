#pragma once
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
struct CriticalSectionImpl;

// The kernel's one lock: recursive (the owning thread may enter again and must leave as often
// as it entered). The name is kept by pointer, not copied; it is used only by traced guards.
class CriticalSection : private NonCopyable
{
public:
    CriticalSection();
    explicit CriticalSection(const char* name); // null means ""
    ~CriticalSection();

    void Enter();
    void Leave();
    const char* GetName() const;

private:
    CriticalSectionImpl* m_Section;
    const char* m_Name;
};

// Holds a lock for its scope. The traced form writes a trace record on entry and on exit.
class ScopedCriticalSection
{
public:
    explicit ScopedCriticalSection(CriticalSection& lock);
    ScopedCriticalSection(CriticalSection& lock, bool trace);
    ~ScopedCriticalSection();

    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    CriticalSection& m_Lock;
    bool m_Trace;
};
} // namespace nbprv
