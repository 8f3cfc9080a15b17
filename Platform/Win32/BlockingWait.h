#pragma once
// Hooks around the blocking waits of this layer (kernel-object waits, sleeps, message waits,
// contended critical sections). A managed runtime whose collector must stop every thread it
// knows installs them: a thread of its own that blocks here is told to the collector as
// "blocked in native code" for the wait, so a collection started by another thread need not
// wait for it to come back. Without hooks the scope costs one atomic load.
// The hooks are installed and removed on the main thread while no other thread waits through
// them (start-up and clean-up of the runtime); they are called on the waiting thread, may be
// nested (each enter has its leave, in order) and never from a signal handler.
namespace win32
{
struct BlockingWaitHooks
{
    // Called right before the thread may block; the thread holds no lock of this layer.
    void (*enter)();
    // Called once the wait is over, before the thread takes any lock of this layer again.
    void (*leave)();
};

// Installs the hooks (null removes them). The table must outlive its use.
void SetBlockingWaitHooks(const BlockingWaitHooks* hooks);
const BlockingWaitHooks* GetBlockingWaitHooks();

// Calls the installed hooks around its lifetime.
class BlockingWaitScope
{
public:
    BlockingWaitScope();
    ~BlockingWaitScope();
    BlockingWaitScope(const BlockingWaitScope&) = delete;
    BlockingWaitScope& operator=(const BlockingWaitScope&) = delete;

private:
    const BlockingWaitHooks* m_Hooks;
};
} // namespace win32
