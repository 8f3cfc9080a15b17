#pragma once
// Small named values (booleans, integers, floats, strings) kept across runs in an SQLite
// database file with one table, "store" (name TEXT PRIMARY KEY, type INT, value TEXT). One store
// object stands for one file: every caller that opens the same path while a store of it is alive
// shares that object and its one connection.
//
// Keys: a category that is not null gives "custom.<category>.<name>", a null category gives
// "default.<name>". A read matches key and type together, so a value written with another type
// is not found and the getter returns its default.
#include <memory>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Threading/NonCopyable.h"

namespace nbprv
{
class SqliteStore : private NonCopyable
{
public:
    // The type code stored in the "type" column.
    enum class ValueType : int
    {
        Bool = 0,
        Int = 1,
        Float = 2,
        String = 3,
    };

    class SqliteStoreImpl;

    // The store of ".nimbo_db" in the data folder (the folder is created first); empty on failure.
    static std::shared_ptr<SqliteStore> GetDefaultStore();
    // The store of the file at path, created when missing; empty on failure. Paths are compared
    // byte for byte: two spellings of one file give two stores.
    static std::shared_ptr<SqliteStore> GetStore(const char* path);

    // Return the stored value when a row with the key and type exists and its text parses,
    // otherwise the default. name must not be null.
    bool GetBool(const char* category, const char* name, bool defaultValue);
    int GetInt(const char* category, const char* name, int defaultValue);
    float GetFloat(const char* category, const char* name, float defaultValue);
    // A null default gives "".
    nb::string GetString(const char* category, const char* name, const char* defaultValue);

    // Insert or replace the row; failures are logged. A null string value is stored as "".
    void SetBool(const char* category, const char* name, bool value);
    void SetInt(const char* category, const char* name, int value);
    void SetFloat(const char* category, const char* name, float value);
    void SetString(const char* category, const char* name, const char* value);

    ~SqliteStore();

private:
    // Made only by GetStore, which takes over the impl it opened.
    explicit SqliteStore(std::shared_ptr<SqliteStoreImpl> impl);

    std::shared_ptr<SqliteStoreImpl> m_Impl;
};
} // namespace nbprv
