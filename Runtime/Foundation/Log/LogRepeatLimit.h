#pragma once
// Cuts short the lines a load repeats. While a scope lives on a thread, the entries that thread
// logs through DebugStringToFile are counted by kind (the mode, and the text with each run of
// digits taken as one), and past the first kLinesPerKind of a kind only counted; the scope's end
// logs one line for each kind it cut short, with the count. A load that meets spoiled data
// (every object of a cut level, every sample of a damaged field) so logs a few lines of each
// fault and a count, not a line per entry. The game's own lines (script log calls and
// exceptions) and fatal entries are never cut. Scopes nest on a thread; the outermost counts.

#include <cstdint>
#include <string>
#include <vector>

class LogRepeatLimitScope
{
public:
    static const int kLinesPerKind = 5;
    // Kinds past this many are logged as they come.
    static const size_t kMaxKinds = 256;

    // What the scope covers, named in its count lines ("loading level1").
    explicit LogRepeatLimitScope(std::string what);
    ~LogRepeatLimitScope();
    LogRepeatLimitScope(const LogRepeatLimitScope&) = delete;
    LogRepeatLimitScope& operator=(const LogRepeatLimitScope&) = delete;

    // The innermost-but-counting scope of the calling thread's, or null.
    static LogRepeatLimitScope* Current();
    // False when the entry is to be counted and not logged.
    bool Admit(const char* message, int32_t mode);

private:
    struct Kind
    {
        std::string key;
        std::string first;
        int32_t mode;
        uint64_t seen;
    };
    std::string m_What;
    bool m_Counting;
    std::vector<Kind> m_Kinds;
};
