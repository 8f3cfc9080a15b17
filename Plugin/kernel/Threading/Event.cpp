#include "Plugin/kernel/Threading/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace nbprv
{
// The OS object of an event: "hasHandle" stands for an existing event handle.
struct EventImpl
{
    std::mutex mutex;
    std::condition_variable signal;
    bool hasHandle = false;
    bool manualReset = false;
    bool signaled = false;
};

Event::Event() : m_Impl(new EventImpl), m_Created(false) {}

Event::~Event()
{
    if (m_Created)
        Close();
    delete m_Impl;
}

bool Event::Create(bool manualReset, bool initiallySignaled)
{
    std::lock_guard<std::mutex> guard(m_Impl->mutex);
    m_Impl->hasHandle = true;
    m_Impl->manualReset = manualReset;
    m_Impl->signaled = initiallySignaled;
    m_Created = true;
    return m_Created;
}

bool Event::Close()
{
    // Waiters on a closed event give up instead of waiting for a signal that cannot come. They
    // are woken under the lock, as in Set.
    std::lock_guard<std::mutex> guard(m_Impl->mutex);
    const bool hadHandle = m_Impl->hasHandle;
    m_Impl->hasHandle = false;
    m_Impl->signaled = false;
    m_Created = false;
    m_Impl->signal.notify_all();
    return hadHandle;
}

bool Event::Set()
{
    // Woken under the lock: a waiter that returns may destroy the event at once (a finished
    // worker's owner does), and must not find this call still using it.
    std::lock_guard<std::mutex> guard(m_Impl->mutex);
    if (!m_Impl->hasHandle)
        return false;
    m_Impl->signaled = true;
    if (m_Impl->manualReset)
        m_Impl->signal.notify_all();
    else
        m_Impl->signal.notify_one();
    return true;
}

bool Event::Reset()
{
    std::lock_guard<std::mutex> guard(m_Impl->mutex);
    if (!m_Impl->hasHandle)
        return false;
    m_Impl->signaled = false;
    return true;
}

WaitResult::Type Event::Wait()
{
    return Wait(kInfinite);
}

WaitResult::Type Event::Wait(uint32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_Impl->mutex);
    if (!m_Impl->hasHandle)
        return WaitResult::NotSignaled;
    auto ready = [this] { return m_Impl->signaled || !m_Impl->hasHandle; };
    if (milliseconds == kInfinite)
        m_Impl->signal.wait(lock, ready);
    else
        m_Impl->signal.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    if (!m_Impl->hasHandle || !m_Impl->signaled)
        return WaitResult::NotSignaled;
    if (!m_Impl->manualReset)
        m_Impl->signaled = false;
    return WaitResult::Signaled;
}
} // namespace nbprv
