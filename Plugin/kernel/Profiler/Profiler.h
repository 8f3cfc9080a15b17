#pragma once
// The kernel's hierarchical wall-clock profiler. Code marks a region by pushing a named query on
// entry and popping it on exit; each thread gets its own call tree with hit counts and times.
// Report writes a stack report (the tree, with each node's share of its parent) and a flat
// report (nodes merged by name, greatest total first) to the log.
//
// Push, pop and report take no lock: they must not run on two threads at the same time. Query
// names must be shorter than 128 characters (longer ones are cut).

namespace nbprv
{
class Profiler
{
public:
    // The process-wide profiler, created at the first use.
    static Profiler* GetInstance();

    void PushQuery(const char* name);
    // A null name pops the current region whatever its name; a non-null one must match it.
    void PopQuery(const char* name);
    void Report();

protected:
    Profiler() = default;
    ~Profiler() = default;
};

void ProfilerPushQuery(const char* name);
void ProfilerPopQuery(const char* name);
void ProfilerReport();

// Pushes the name for the scope and pops (without a name) at its end.
class ProfilerScope
{
public:
    explicit ProfilerScope(const char* name) { ProfilerPushQuery(name); }
    ~ProfilerScope() { ProfilerPopQuery(nullptr); }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;
};
} // namespace nbprv
