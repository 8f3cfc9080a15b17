#pragma once
// Typed settings kept between runs in the library's own database, ".nimbo_promo_db" in the
// kernel's data folder. Each object maps its keys onto rows of one store category, its key
// prefix:
//   the default settings (no name)     "NimboPromo.UserSettings.Plain.Default"
//   top-level settings named N         "NimboPromo.UserSettings.Plain.Store.N"
//   category N of a parent named P     "NimboPromo.UserSettings.Plain.Category.P.N"
// Only the parent's own name takes part, so the categories of the default settings read
// "NimboPromo.UserSettings.Plain.Category..N".
#include <memory>

#include "Plugin/kernel/Base/String.h"

namespace nbprv
{
class SqliteStore;
}

namespace nbx
{
class UserSettings
{
public:
    // Empty when the database cannot be opened.
    static std::shared_ptr<UserSettings> CreateDefault();
    // Empty for a null or empty name (logged) and when the database cannot be opened.
    static std::shared_ptr<UserSettings> Create(const char* name);

    virtual ~UserSettings() = default;

    // A category of this object; it keeps this object alive. Empty for a null or empty name
    // (logged), when this object is no longer held by a shared pointer, and on failure.
    std::shared_ptr<UserSettings> GetCategory(const char* name);

    bool GetBool(const char* key, bool defaultValue);
    float GetFloat(const char* key, float defaultValue);
    int GetInt(const char* key, int defaultValue);
    // A null default gives the empty text.
    nb::string GetString(const char* key, const char* defaultValue);
    void SetBool(const char* key, bool value);
    void SetFloat(const char* key, float value);
    void SetInt(const char* key, int value);
    // A null value stores the empty text.
    void SetString(const char* key, const char* value);

    const nb::string& GetName() const { return m_Name; }
    nb::string GetKeyPrefix() const;

private:
    UserSettings() = default;
    bool Initialize(const std::shared_ptr<UserSettings>& self, const std::shared_ptr<UserSettings>& parent,
                    const char* name);

    std::weak_ptr<UserSettings> m_Self;
    std::shared_ptr<UserSettings> m_Parent;
    nb::string m_Name;
    std::shared_ptr<nbprv::SqliteStore> m_Store;
    nb::string m_KeyPrefix;
};

// The process-wide default settings of the started library; empty when none.
void SetUserSettings(const std::shared_ptr<UserSettings>& settings);
std::shared_ptr<UserSettings> GetUserSettings();
} // namespace nbx
