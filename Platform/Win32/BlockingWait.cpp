#include "Platform/Win32/BlockingWait.h"

#include <atomic>

namespace win32
{
namespace
{
std::atomic<const BlockingWaitHooks*> gHooks{nullptr};
} // namespace

void SetBlockingWaitHooks(const BlockingWaitHooks* hooks)
{
    gHooks.store(hooks, std::memory_order_release);
}

const BlockingWaitHooks* GetBlockingWaitHooks()
{
    return gHooks.load(std::memory_order_acquire);
}

// The scope keeps the table it entered with, so its leave pairs with that enter even when the
// hooks change meanwhile.
BlockingWaitScope::BlockingWaitScope() : m_Hooks(gHooks.load(std::memory_order_acquire))
{
    if (m_Hooks != nullptr && m_Hooks->enter != nullptr)
        m_Hooks->enter();
}

BlockingWaitScope::~BlockingWaitScope()
{
    if (m_Hooks != nullptr && m_Hooks->leave != nullptr)
        m_Hooks->leave();
}
} // namespace win32
