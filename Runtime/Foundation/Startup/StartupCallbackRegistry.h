#pragma once
// The start-up list: a fixed array of (order, user data, initialise, clean-up) entries that
// static initialisers fill before main runs. Run-time initialisation sorts the entries by
// order and runs every initialise callback once; run-time clean-up runs the clean-up
// callbacks in reverse. Registering neither allocates nor depends on any other static
// object, so it is safe from the first static initialiser on.

#include <cstdint>

class StartupCallbackRegistry
{
public:
    typedef void (*CallbackFunction)(void* userData);

    enum
    {
        kMaxCallbacks = 350
    };

    struct Entry
    {
        int32_t order;
        void* userData;
        CallbackFunction initialize;
        CallbackFunction cleanup;
        bool done;
    };

    constexpr StartupCallbackRegistry() : m_Entries{}, m_Count(0) {}
    StartupCallbackRegistry(const StartupCallbackRegistry&) = delete;
    StartupCallbackRegistry& operator=(const StartupCallbackRegistry&) = delete;

    // The process-wide list. Registering more than kMaxCallbacks entries ends the process
    // with exit status 255 (after breaking into an attached debugger).
    static void Register(CallbackFunction initialize, CallbackFunction cleanup, int order,
                         void* userData = nullptr);
    // Sorts the list by order and runs each initialise callback that has not run yet.
    // Entries registered while it runs are visited too. Called again after modules load;
    // entries already done are skipped.
    static void ExecuteInitializations();
    // Runs every clean-up callback from the last entry to the first (reverse of the sorted
    // order), whether or not its initialise callback ran.
    static void ExecuteCleanup();
    static StartupCallbackRegistry& Get();

    // The same operations on one list object; the process-wide list is one such object.
    void Add(CallbackFunction initialize, CallbackFunction cleanup, int order, void* userData);
    void RunInitializations();
    void RunCleanup();

    int GetCount() const { return m_Count; }
    const Entry& GetEntry(int index) const { return m_Entries[index]; }

private:
    Entry m_Entries[kMaxCallbacks];
    int m_Count;
};

// A static object whose constructor puts one entry into the process-wide start-up list.
class StartupCallbackRegistrar
{
public:
    StartupCallbackRegistrar(StartupCallbackRegistry::CallbackFunction initialize,
                             StartupCallbackRegistry::CallbackFunction cleanup, int order = 0,
                             void* userData = nullptr)
    {
        StartupCallbackRegistry::Register(initialize, cleanup, order, userData);
    }
};
