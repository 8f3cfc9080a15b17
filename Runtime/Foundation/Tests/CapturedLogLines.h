#pragma once
// Tests: the log entries logged in this process, each with its text (the message, with
// " (Error: N)" after it when the entry has an error number), log type, mode and instance ID.
// - logcapture::Lines()/Has(): every entry's text since the first call. A test clears the
//   list where it starts counting.
// - logcapture::ScopedCapture: the entries logged between its construction and its
//   destruction, from any thread. Scopes nest: each one holds everything logged while it
//   lives, and ending the inner one leaves the outer one capturing.
// One record handler of the log serves both; it stays installed while a scope lives or once
// Lines() has been called, and CleanupLogHandlers does not remove it.

#include "Runtime/Foundation/Log/LogControl.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace logcapture
{
struct Entry
{
    std::string text;
    LogType type;
    int32_t mode;
    int32_t instanceID;
};

class ScopedCapture;

namespace detail
{
struct State
{
    std::mutex mutex;
    std::vector<ScopedCapture*> scopes;
    bool globalLines = false;
    bool installed = false;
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

inline void Record(const CppLogEntry& entry);

// With the state's mutex held: installs or removes the record handler as needed.
inline void UpdateInstalledLocked(State& state)
{
    const bool wanted = state.globalLines || !state.scopes.empty();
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
        std::lock_guard<std::mutex> lock(state.mutex);
        state.scopes.push_back(this);
        detail::UpdateInstalledLocked(state);
    }
    ~ScopedCapture()
    {
        detail::State& state = detail::GetState();
        std::lock_guard<std::mutex> lock(state.mutex);
        for (size_t i = 0; i < state.scopes.size(); ++i)
            if (state.scopes[i] == this)
            {
                state.scopes.erase(state.scopes.begin() + i);
                break;
            }
        detail::UpdateInstalledLocked(state);
    }
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    // Copies, so that worker threads may go on logging while a test reads them.
    std::vector<Entry> Entries() const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        return m_Entries;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        std::vector<std::string> lines;
        for (const Entry& entry : m_Entries)
            lines.push_back(entry.text);
        return lines;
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

    // Entries whose text holds the text (of the type, in the second form).
    int Count(const std::string& text) const { return CountWhere(nullptr, text); }
    int Count(LogType type, const std::string& text) const { return CountWhere(&type, text); }
    bool Has(const std::string& text) const { return Count(text) > 0; }
    bool Has(LogType type, const std::string& text) const { return Count(type, text) > 0; }

private:
    friend void detail::Record(const CppLogEntry& entry);

    int CountWhere(const LogType* type, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(detail::GetState().mutex);
        int count = 0;
        for (const Entry& entry : m_Entries)
            if ((type == nullptr || entry.type == *type) && entry.text.find(text) != std::string::npos)
                ++count;
        return count;
    }

    std::vector<Entry> m_Entries; // guarded by the state's mutex
};

namespace detail
{
inline std::string EntryText(const CppLogEntry& entry)
{
    std::string text = entry.message;
    if (entry.errorNum != 0)
        text += " (Error: " + std::to_string(entry.errorNum) + ")";
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

inline void Record(const CppLogEntry& entry)
{
    State& state = GetState();
    const Entry captured{EntryText(entry), LogTypeFromMode(entry.mode), entry.mode, entry.instanceID};
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.globalLines)
        GlobalLines().push_back(captured.text);
    for (ScopedCapture* scope : state.scopes)
        scope->m_Entries.push_back(captured);
}
} // namespace detail

// Every entry's text since the first call. The list is written under the capture's lock;
// a test reads and clears it while no other thread logs.
inline std::vector<std::string>& Lines()
{
    detail::State& state = detail::GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.globalLines)
    {
        state.globalLines = true;
        detail::UpdateInstalledLocked(state);
    }
    return detail::GlobalLines();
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
