#pragma once
// Tests: the log entries logged in this process, each with its message (with " (Error: N)"
// after it when the entry has an error number, and without the line breaks that end it), log
// type, mode, instance ID, file and line, and the thread that logged it.
// - logcapture::ScopedCapture: the entries logged between its construction and its
//   destruction, from any thread. Scopes nest: each one holds everything logged while it
//   lives, and ending the inner one leaves the outer one capturing. Reads copy under the
//   capture's lock, so a test may read while workers log.
// - logcapture::Lines()/Has(): every entry's message since the first call;
//   logcapture::Entries(): every entry since its first call. A test clears them where it
//   starts counting, while no other thread logs.
// One record handler of the log serves all of them; it stays installed while a scope lives or
// once a process-wide list has been asked for, and CleanupLogHandlers does not remove it.

#include "Runtime/Foundation/Log/LogControl.h"
#include "Runtime/Foundation/Threads/Thread.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>
#include <vector>

namespace logcapture
{
struct Entry
{
    std::string message; // with " (Error: N)" after it when the entry has an error number
    LogType type;
    int32_t mode;
    int32_t instanceID;
    std::string file; // the file and line the entry names
    int32_t line;
    Thread::ThreadID thread;
    std::string threadName; // as the system keeps it: at most 15 characters
};

class ScopedCapture;

namespace detail
{
// Two locks: `mutex` guards the scopes, the lists and every scope's entries, and is the only
// one Record takes; `installMutex` serialises installing and removing the record handler,
// which takes the log's own lock, so the two are never held together by one thread.
struct State
{
    std::mutex mutex;
    std::vector<ScopedCapture*> scopes;
    bool globalLines = false;
    bool globalEntries = false;
    std::mutex installMutex;
    bool installed = false; // guarded by installMutex
};

inline State& GetState()
{
    static State* state = new State; // never freed: entries may arrive until the process ends
    return *state;
}

inline std::vector<std::string>& GlobalLines()
{
    static std::vector<std::string>* lines = new std::vector<std::string>;
    return *lines;
}

inline std::vector<Entry>& GlobalEntries()
{
    static std::vector<Entry>* entries = new std::vector<Entry>;
    return *entries;
}

inline void Record(const CppLogEntry& entry);

// With installMutex held: installs or removes the record handler as needed.
inline void UpdateInstalled(State& state)
{
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        wanted = state.globalLines || state.globalEntries || !state.scopes.empty();
    }
    if (wanted && !state.installed)
        state.installed = AddLogRecordHandler(&Record);
    else if (!wanted && state.installed)
    {
        RemoveLogRecordHandler(&Record);
        state.installed = false;
    }
}
} // namespace detail

class ScopedCapture
{
public:
    ScopedCapture()
    {
        detail::State& state = detail::GetState();
        std::lock_guard<std::mutex> install(state.installMutex);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.scopes.push_back(this);
        }
        detail::UpdateInstalled(state);
    }
    ~ScopedCapture()
    {
        detail::State& state = detail::GetState();
        std::lock_guard<std::mutex> install(state.installMutex);
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            for (size_t i = 0; i < state.scopes.size(); ++i)
                if (state.scopes[i] == this)
                {
                    state.scopes.erase(state.scopes.begin() + long(i));
                    break;
                }
        }
        detail::UpdateInstalled(state);
    }
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    // Copies, so that worker threads may go on logging while a test reads them.
    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        return m_Entries;
    }
    std::vector<std::string> Lines() const { return LinesWhere(nullptr); }
    // The messages of the entries of the type.
    std::vector<std::string> Lines(LogType type) const { return LinesWhere(&type); }
    std::vector<int32_t> Modes() const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        std::vector<int32_t> modes;
        for (const Entry& entry : m_Entries)
            modes.push_back(entry.mode);
        return modes;
    }
    size_t Size() const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        return m_Entries.size();
    }
    bool Empty() const { return Size() == 0; }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        m_Entries.clear();
    }

    // Entries whose message holds the text (of the type, in the second form).
    int Count(const std::string& text) const { return CountWhere(nullptr, text); }
    int Count(LogType type, const std::string& text) const { return CountWhere(&type, text); }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    bool Has(LogType type, const std::string& text) const { return Count(type, text) > 0; }

private:
    friend void detail::Record(const CppLogEntry& entry);

    std::vector<std::string> LinesWhere(const LogType* type) const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        std::vector<std::string> lines;
        for (const Entry& entry : m_Entries)
            if (type == nullptr || entry.type == *type)
                lines.push_back(entry.message);
        return lines;
    }
    int CountWhere(const LogType* type, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        int count = 0;
        for (const Entry& entry : m_Entries)
            if ((type == nullptr || entry.type == *type) && entry.message.find(text) != std::string::npos)
                ++count;
        return count;
    }

    std::vector<Entry> m_Entries; // guarded by the state's mutex
};

namespace detail
{
inline std::string EntryMessage(const CppLogEntry& entry)
{
    std::string message = entry.message;
    if (entry.errorNum != 0)
        message += " (Error: " + std::to_string(entry.errorNum) + ")";
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message;
}

inline void Record(const CppLogEntry& entry)
{
    State& state = GetState();
    char threadName[16] = {};
    pthread_getname_np(pthread_self(), threadName, sizeof(threadName));
    Entry captured;
    captured.message = EntryMessage(entry);
    captured.type = LogTypeFromMode(entry.mode);
    captured.mode = entry.mode;
    captured.instanceID = entry.instanceID;
    captured.file = entry.file;
    captured.line = entry.line;
    captured.thread = Thread::GetCurrentThreadID();
    captured.threadName = threadName;
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.globalLines)
        GlobalLines().push_back(captured.message);
    if (state.globalEntries)
        GlobalEntries().push_back(captured);
    for (ScopedCapture* scope : state.scopes)
        scope->m_Entries.push_back(captured);
}
} // namespace detail

// Every entry's message since the first call. The list is written under the capture's lock;
// a test reads and clears it while no other thread logs.
inline std::vector<std::string>& Lines()
{
    detail::State& state = detail::GetState();
    std::lock_guard<std::mutex> install(state.installMutex);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.globalLines = true;
    }
    detail::UpdateInstalled(state);
    return detail::GlobalLines();
}

// Every entry since the first call, kept apart from Lines(): clearing one leaves the other.
inline std::vector<Entry>& Entries()
{
    detail::State& state = detail::GetState();
    std::lock_guard<std::mutex> install(state.installMutex);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.globalEntries = true;
    }
    detail::UpdateInstalled(state);
    return detail::GlobalEntries();
}

// Whether a captured line holds the text.
inline bool Has(const std::string& text)
{
    for (const std::string& line : Lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace logcapture
