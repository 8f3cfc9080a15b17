/*
 * Stores typed key-value pairs as text in an SQLite table, with one shared store object for each
 * path string. GetStore looks in a process-wide registry of weak references and opens a connection
 * only when no live store holds that path. The typed getters and setters convert between values
 * and text, and pass through DoGetString and DoSetString while holding the store's own lock. The
 * registry's lock covers opening, closing and the open count, which starts SQLite with the first
 * store and shuts it down with the last.
 */
#include "Plugin/kernel/Database/SqliteStore.h"

#include <map>
#include <sqlite3.h>

#include "Plugin/kernel/Database/SqliteStoreImpl.h"
#include "Plugin/kernel/File/Generic/File.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbprv
{
namespace
{
constexpr const char* kDefaultStoreFileName = ".nimbo_db";
// The name alone is the primary key, so a key has one row whatever its type. Writing an int over a
// string replaces the string, and a later read as a string finds nothing because the select also
// matches the type.
constexpr const char* kCreateTableSql =
    "CREATE TABLE IF NOT EXISTS store (name TEXT PRIMARY KEY, type INT, value TEXT)";
constexpr const char* kInsertSql = "INSERT OR REPLACE INTO store (name, type, value) VALUES (?, ?, ?)";
constexpr const char* kSelectSql = "SELECT value FROM store WHERE name=? AND type=?";
constexpr const char* kNullNameMessage = "SqliteStore: Name must be not null.";
// A statement prepared by the legacy interface is not recompiled by SQLite when another
// connection changes the schema between preparation and step; the store prepares it again
// itself, this many times at most, so that the write or read is not lost.
constexpr int kSchemaChangeRetries = 3;

// Process-wide: path -> store, the lock guarding it and the open-store count, and the count.
// Never destroyed, so that a store released during static destruction still finds them.
struct Registry
{
    CriticalSection lock{"nbprv::SqliteStore registry"};
    // Weak references let a store close when its last user lets go; the map itself keeps nothing
    // open.
    std::map<nb::string, std::weak_ptr<SqliteStore>> stores;
    // Counts each Initialize call until its object is destroyed, including calls that failed.
    int openStoreCount = 0;
};

Registry& GetRegistry()
{
    static Registry* registry = new Registry();
    return *registry;
}

// Builds the row's name: category "audio" with name "volume" gives "custom.audio.volume", and a
// null category gives "default.volume". The prefixes keep uncategorised names apart from
// categorised ones. The name must not be null, which both callers check first. Changing this
// format would make existing rows unreachable.
nb::string ComposeKey(const char* category, const char* name)
{
    nb::string key;
    if (category != nullptr)
    {
        key = "custom.";
        key += category;
        key += '.';
    }
    else
    {
        key = "default.";
    }
    key += name;
    return key;
}

// The text's length for the parsers: they take a length and read no further.
template <typename T> bool ParseStored(const nb::string& text, T& out)
{
    return Util::ParseValue(text.c_str(), text.size(), out);
}

// The enumerator's number is written to the database and matched on reading, so renumbering
// ValueType would hide values already stored.
int TypeCode(SqliteStore::ValueType type)
{
    return static_cast<int>(type);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// SqliteStoreImpl

SqliteStore::SqliteStoreImpl::SqliteStoreImpl() : m_Connection(nullptr), m_Lock("nbprv::SqliteStore") {}

// Closes the connection, drops the registry entry and gives back this object's share of the open
// count. It takes the registry lock itself, also when GetStore destroys a failed object while
// already holding it, so that lock has to allow a second entry by the same thread.
SqliteStore::SqliteStoreImpl::~SqliteStoreImpl()
{
    Registry& registry = GetRegistry();
    ScopedCriticalSection guard(registry.lock);
    if (m_Connection != nullptr)
    {
        // The connection is closed before the count can reach 0, since SQLite requires all
        // connections to be closed before sqlite3_shutdown.
        sqlite3_close(m_Connection);
        m_Connection = nullptr;
        // The entry may already name a newer store of the same path, opened after this one's
        // last holder let go and before this destructor got the lock: that one stays.
        auto entry = registry.stores.find(m_Path);
        if (entry != registry.stores.end() && entry->second.expired())
            registry.stores.erase(entry);
    }
    // This stands outside the connection check because Initialize counts the object before
    // anything can fail; a refused link has no connection but still has to be counted down.
    if (registry.openStoreCount > 0)
    {
        if (--registry.openStoreCount == 0)
            sqlite3_shutdown();
    }
}

// Opens the file and makes sure the table exists. On failure it returns false and leaves the
// cleanup to the destructor, which closes any handle and lowers the count.
bool SqliteStore::SqliteStoreImpl::Initialize(const char* path)
{
    Registry& registry = GetRegistry();
    ScopedCriticalSection guard(registry.lock);

    // The path is kept first because the destructor uses it to find the registry entry.
    m_Path = path;
    if (registry.openStoreCount++ == 0)
        sqlite3_initialize();

    // A store is written where it lies: a link in its place (to a file elsewhere, a device,
    // a pipe, a folder or nothing) is refused, as SQLite would follow it and write there.
    if (Internal::IsSymbolicLink(path))
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::Initialize", 0,
                 "SqliteStore: Failed to open database with error: %s is a symbolic link, which the store "
                 "does not follow",
                 path);
        return false;
    }
    // SQLite normally hands out a connection handle even when opening fails. The message below is
    // read from it, and the destructor still has to close it.
    if (sqlite3_open(path, &m_Connection) != SQLITE_OK)
    {
        LogMessage(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::Initialize", 0,
                   "SqliteStore: Failed to open database with error: %s", sqlite3_errmsg(m_Connection));
        return false;
    }
    // Without a busy timeout a statement that meets a lock held by another connection fails at
    // once, and a write is lost; with it the statement waits for the lock.
    sqlite3_busy_timeout(m_Connection, kBusyTimeoutMilliseconds);

    if (sqlite3_exec(m_Connection, kCreateTableSql, nullptr, nullptr, nullptr) != SQLITE_OK)
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::Initialize", 0,
                 "SqliteStore: Failed to create store table with error: %s", sqlite3_errmsg(m_Connection));
        return false;
    }
    return true;
}

// Reads the text stored under the key with the given type. It returns false for a null name, a
// missing row, a row of another type or an SQLite error, and out is then left untouched. The
// caller must hold the store's lock.
bool SqliteStore::SqliteStoreImpl::DoGetString(const char* category, const char* name, int type,
                                               nb::string& out)
{
    if (name == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::DoGetString", 0, "%s",
                 kNullNameMessage);
        return false;
    }
    const nb::string key = ComposeKey(category, name);

    // Attempts run from 0 to kSchemaChangeRetries, so with 3 retries the statement is prepared at
    // most four times.
    for (int attempt = 0;; ++attempt)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare(m_Connection, kSelectSql, -1, &statement, nullptr) != SQLITE_OK)
        {
            LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::DoGetString", 0,
                     "SqliteStore: Failed to prepare select statement with error: %s",
                     sqlite3_errmsg(m_Connection));
            sqlite3_finalize(statement);
            return false;
        }
        // SQLITE_STATIC means SQLite keeps the pointer without copying the text, so key has to
        // outlive the statement; it is declared outside the loop for that reason.
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, type);

        const int result = sqlite3_step(statement);
        if (result == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // The text belongs to the statement and has to be copied before the finalize below
            // frees it. An SQL NULL reads as an empty string and still counts as found.
            out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            sqlite3_finalize(statement);
            return true;
        }
        // The legacy interface reports a failed step only as a generic error; the reset gives
        // the specific one.
        const bool schemaChanged = result != SQLITE_DONE && sqlite3_reset(statement) == SQLITE_SCHEMA;
        sqlite3_finalize(statement);
        // SQLITE_DONE means that no row matched, so it ends here at once and without a log entry;
        // only a schema change leads to another attempt.
        if (!schemaChanged || attempt >= kSchemaChangeRetries)
            return false;
    }
}

// Inserts the value or replaces the row of the same key. Failures are logged but not reported to
// the caller, so a setter gives no sign that its value was not stored. The caller must hold the
// store's lock.
void SqliteStore::SqliteStoreImpl::DoSetString(const char* category, const char* name, int type,
                                               const char* value)
{
    if (name == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::DoSetString", 0, "%s",
                 kNullNameMessage);
        return;
    }
    const nb::string key = ComposeKey(category, name);
    // A null value is stored as an empty string, so a later GetString finds a row and returns ""
    // instead of its default.
    if (value == nullptr)
        value = "";

    for (int attempt = 0;; ++attempt)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare(m_Connection, kInsertSql, -1, &statement, nullptr) != SQLITE_OK)
        {
            LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::DoSetString", 0,
                     "SqliteStore: Failed to prepare insert statement with error: %s",
                     sqlite3_errmsg(m_Connection));
            sqlite3_finalize(statement);
            return;
        }
        sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, type);
        sqlite3_bind_text(statement, 3, value, -1, SQLITE_STATIC);

        // An insert returns no rows, so SQLITE_DONE is its only successful result.
        if (sqlite3_step(statement) == SQLITE_DONE)
        {
            sqlite3_finalize(statement);
            return;
        }
        const int code = sqlite3_reset(statement); // the specific error, see DoGetString
        if (code == SQLITE_SCHEMA && attempt < kSchemaChangeRetries)
        {
            sqlite3_finalize(statement);
            continue;
        }
        // The message is read before the finalize, while the connection's last error is still that
        // of the failed step.
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::SqliteStoreImpl::DoSetString", 0,
                 "SqliteStore: Failed to insert/update value with error: %s", sqlite3_errmsg(m_Connection));
        sqlite3_finalize(statement);
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// SqliteStore

SqliteStore::SqliteStore(std::shared_ptr<SqliteStoreImpl> impl) : m_Impl(std::move(impl)) {}

SqliteStore::~SqliteStore() = default;

// Opens the store in the data folder, or shares the one already open there, since it goes through
// GetStore. Returns null when the path cannot be composed or the store cannot be opened.
std::shared_ptr<SqliteStore> SqliteStore::GetDefaultStore()
{
    const nb::string folder = Internal::GetDataFolder();
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    Internal::CreateDirectories(Internal::ToNativePath(folder));

    nb::string path;
    if (!Internal::CombinePath(path, folder, kDefaultStoreFileName))
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::GetDefaultStore", 0,
                 "SqliteStore: Failed to compose path for database store.");
        return nullptr;
    }
    return GetStore(path.c_str());
}

// Returns the live store for this path or opens a new one; null for a null path or a failed open.
// Paths are compared as plain text, so two spellings of one file give two stores with separate
// connections.
std::shared_ptr<SqliteStore> SqliteStore::GetStore(const char* path)
{
    if (path == nullptr)
    {
        LogError(__FILE__, __LINE__, "nbprv::SqliteStore::GetStore", 0,
                 "SqliteStore: Path must be not null.");
        return nullptr;
    }

    Registry& registry = GetRegistry();
    // Held from the lookup to the insertion, so two threads asking for the same path cannot both
    // open it.
    ScopedCriticalSection guard(registry.lock);

    auto entry = registry.stores.find(path);
    if (entry != registry.stores.end())
    {
        // The entry can outlive its store for a moment, while the closing thread waits for the
        // registry lock. lock() then gives null and a new connection is opened.
        if (std::shared_ptr<SqliteStore> store = entry->second.lock())
            return store;
    }

    auto impl = std::make_shared<SqliteStoreImpl>();
    if (!impl->Initialize(path))
        return nullptr; // impl is destroyed here, under the registry lock

    std::shared_ptr<SqliteStore> store(new SqliteStore(std::move(impl)));
    // Overwrites an expired entry of the same path; the old store's destructor then sees a live
    // entry and leaves it alone.
    registry.stores[path] = store;
    return store;
}

// Returns the default both when no row of this type exists and when its text does not parse. The
// same holds for GetInt and GetFloat.
bool SqliteStore::GetBool(const char* category, const char* name, bool defaultValue)
{
    // One lock for each store keeps its statements, and the error state read after them, from
    // mixing between threads.
    ScopedCriticalSection guard(m_Impl->GetLock());
    nb::string text;
    bool value = defaultValue;
    // On failure defaultValue itself is returned, so the result does not depend on what a failed
    // parse left in value.
    if (!m_Impl->DoGetString(category, name, TypeCode(ValueType::Bool), text) || !ParseStored(text, value))
        return defaultValue;
    return value;
}

int SqliteStore::GetInt(const char* category, const char* name, int defaultValue)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    nb::string text;
    int value = defaultValue;
    if (!m_Impl->DoGetString(category, name, TypeCode(ValueType::Int), text) || !ParseStored(text, value))
        return defaultValue;
    return value;
}

float SqliteStore::GetFloat(const char* category, const char* name, float defaultValue)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    nb::string text;
    float value = defaultValue;
    if (!m_Impl->DoGetString(category, name, TypeCode(ValueType::Float), text) || !ParseStored(text, value))
        return defaultValue;
    return value;
}

nb::string SqliteStore::GetString(const char* category, const char* name, const char* defaultValue)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    nb::string text;
    // No parsing is needed here, so a stored empty string is returned as it is. The default serves
    // only when the read fails, and a null default becomes an empty string.
    if (!m_Impl->DoGetString(category, name, TypeCode(ValueType::String), text))
        return defaultValue != nullptr ? defaultValue : "";
    return text;
}

void SqliteStore::SetBool(const char* category, const char* name, bool value)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    // These words are what GetBool later hands to the parser, so the two have to stay in step.
    m_Impl->DoSetString(category, name, TypeCode(ValueType::Bool), value ? "true" : "false");
}

void SqliteStore::SetInt(const char* category, const char* name, int value)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    const nb::string text = Util::Format("%d", value);
    // The local text stays alive for the whole call, as DoSetString binds the pointer without a
    // copy.
    m_Impl->DoSetString(category, name, TypeCode(ValueType::Int), text.c_str());
}

void SqliteStore::SetFloat(const char* category, const char* name, float value)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    const nb::string text = Util::Format("%g", static_cast<double>(value));
    m_Impl->DoSetString(category, name, TypeCode(ValueType::Float), text.c_str());
}

void SqliteStore::SetString(const char* category, const char* name, const char* value)
{
    ScopedCriticalSection guard(m_Impl->GetLock());
    // A null value is passed on as it is; DoSetString turns it into an empty string.
    m_Impl->DoSetString(category, name, TypeCode(ValueType::String), value);
}
} // namespace nbprv
