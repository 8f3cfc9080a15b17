/*
 * Implements the lock over a heap-held std::recursive_mutex, which keeps the standard header out
 * of the class declaration; the guards enter it on construction and leave it on destruction.
 */
#include "Plugin/kernel/Threading/CriticalSection.h"

#include <mutex>

#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Threading/Thread.h"

namespace nbprv
{
struct CriticalSectionImpl
{
    std::recursive_mutex mutex;
};

CriticalSection::CriticalSection() : m_Section(new CriticalSectionImpl), m_Name("") {}

CriticalSection::CriticalSection(const char* name)
    : m_Section(new CriticalSectionImpl), m_Name(name ? name : "")
{
}

// No thread may still hold the lock here: destroying an owned std::recursive_mutex is undefined.
CriticalSection::~CriticalSection()
{
    delete m_Section;
}

void CriticalSection::Enter()
{
    m_Section->mutex.lock();
}

void CriticalSection::Leave()
{
    m_Section->mutex.unlock();
}

const char* CriticalSection::GetName() const
{
    return m_Name;
}

ScopedCriticalSection::ScopedCriticalSection(CriticalSection& lock) : m_Lock(lock), m_Trace(false)
{
    m_Lock.Enter();
}

ScopedCriticalSection::ScopedCriticalSection(CriticalSection& lock, bool trace) : m_Lock(lock), m_Trace(trace)
{
    // Written before entering, so the record marks the request: a thread blocked on the lock has
    // already left its >>> line.
    if (m_Trace)
        LogTrace(__FILE__, __LINE__, "nbprv::ScopedCriticalSection::ScopedCriticalSection", 0,
                 ">>> ScopedCriticalSection(%d): %s", static_cast<int>(GetCurrentThreadId()),
                 m_Lock.GetName());
    m_Lock.Enter();
}

ScopedCriticalSection::~ScopedCriticalSection()
{
    // Written while the lock is still held, so this record precedes the next owner's entry.
    if (m_Trace)
        LogTrace(__FILE__, __LINE__, "nbprv::ScopedCriticalSection::~ScopedCriticalSection", 0,
                 "<<< ScopedCriticalSection(%d): %s", static_cast<int>(GetCurrentThreadId()),
                 m_Lock.GetName());
    m_Lock.Leave();
}
} // namespace nbprv
