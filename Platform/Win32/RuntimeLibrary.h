#pragma once
// A shared library opened at run time, with a table of its functions resolved by name, for a
// library a program would otherwise link (and the dynamic loader map, with every library it
// needs, before main). Load() opens the library and resolves the whole table once: the first
// caller does it on its own thread, a caller while that runs waits for it, and every caller
// sees the same entries. The library joins the global scope and each function is the one the
// dynamic loader would have bound the program's call to, had the program linked the library
// (so a preloaded library that wraps one still does). A failed load is final and Error() says why, naming the
// library or the function it lacks. A child forked while a thread of its parent was loading has no such
// thread: its first caller loads afresh. A call on the loading thread from inside the load (a
// crash handler's, a constructor's the library runs) finds the library not loaded instead of
// waiting for itself. The library stays open to the process's end.
// Any thread may call; the object must outlive its callers (a static).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace win32
{
class RuntimeLibrary
{
public:
    // `fileName` as dlopen takes it ("libSDL2-2.0.so.0"); `names[i]` is resolved into
    // `entries[i]`. All four must outlive the object.
    RuntimeLibrary(const char* fileName, const char* const* names, void** entries, size_t count);
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // True once the table is resolved: loads it, or waits for the load under way.
    bool Load();
    // The cheap check every call through the table makes first.
    bool Ready() { return IsLoaded() || Load(); }
    bool IsLoaded() const { return (m_State.load(std::memory_order_acquire) & kStateMask) == kLoaded; }
    // Whether any caller has begun a load (ended or not): false while nothing of the library
    // can have run.
    bool IsLoadBegun() const { return (m_State.load(std::memory_order_acquire) & kStateMask) != kNotLoaded; }
    // Why the load failed ("" before a load ended or when it succeeded).
    const char* Error() const;

    // Runs on the loading thread just before it opens the library (tests hold a load there).
    void SetLoadHookForTests(void (*hook)());

private:
    // The state and, while loading, the loading process's ID (below 2^22 on Linux) in one word,
    // so that a forked child tells its parent's load from its own in one compare-and-swap. A fork
    // handler also turns a load under way back to none in the child, for a child whose ID its
    // grandparent had (the ID was freed and given again) and which the ID alone would mislead.
    static constexpr uint32_t kNotLoaded = 0, kLoading = 1, kLoaded = 2, kFailed = 3, kStateMask = 3;

    bool LoadNow();
    // In a forked child: a load under way belongs to a thread the child does not have.
    static void ForgetLoadsInChild();

    const char* m_FileName;
    const char* const* m_Names;
    void** m_Entries;
    size_t m_Count;
    std::atomic<uint32_t> m_State{kNotLoaded};
    std::string m_Error; // written before the state turns kFailed
    std::atomic<void (*)()> m_Hook{nullptr};
};
} // namespace win32
