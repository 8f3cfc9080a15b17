#pragma once
// The connection behind an nbprv::SqliteStore. Internal to the Database folder.
#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Database/SqliteStore.h"
#include "Plugin/kernel/Threading/CriticalSection.h"

struct sqlite3;

namespace nbprv
{
class SqliteStore::SqliteStoreImpl : private NonCopyable
{
public:
    // How long a statement that meets a lock held by another connection (this process or another)
    // keeps retrying before it fails.
    static constexpr int kBusyTimeoutMilliseconds = 5000;

    SqliteStoreImpl();
    // Closes the connection, drops the registry entry of the path when it no longer yields a
    // live store, and shuts the SQLite library down after the last open store.
    ~SqliteStoreImpl();

    // Records the path, opens (or creates) the file and creates the table. False on failure,
    // logged; the file is never deleted or rebuilt.
    bool Initialize(const char* path);
    // True and out set when a row with the composed key and the type exists.
    bool DoGetString(const char* category, const char* name, int type, nb::string& out);
    // Inserts or replaces the row; failures are logged.
    void DoSetString(const char* category, const char* name, int type, const char* value);

    CriticalSection& GetLock() { return m_Lock; }
    const nb::string& GetPath() const { return m_Path; }

private:
    nb::string m_Path;
    sqlite3* m_Connection;
    CriticalSection m_Lock;
};
} // namespace nbprv
