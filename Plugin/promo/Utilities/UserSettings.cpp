#include "Plugin/promo/Utilities/UserSettings.h"

#include <mutex>

#include "Plugin/kernel/Database/SqliteStore.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/Folders.h"
#include "Plugin/kernel/Utilities/TextUtils.h"

namespace nbx
{
namespace
{
std::mutex g_DefaultLock;
std::shared_ptr<UserSettings> g_Default;

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

std::shared_ptr<UserSettings> UserSettings::CreateDefault()
{
    std::shared_ptr<UserSettings> settings(new UserSettings());
    if (!settings->Initialize(settings, nullptr, nullptr))
        return {};
    return settings;
}

std::shared_ptr<UserSettings> UserSettings::Create(const char* name)
{
    if (name == nullptr || name[0] == 0)
    {
        nbprv::LogError(
            __FILE__, __LINE__, "nbx::UserSettings::Create", 0,
            "Cannot create shared preferences object without name. Consider using default preferences.");
        return {};
    }
    std::shared_ptr<UserSettings> settings(new UserSettings());
    if (!settings->Initialize(settings, nullptr, name))
        return {};
    return settings;
}

std::shared_ptr<UserSettings> UserSettings::GetCategory(const char* name)
{
    if (name == nullptr || name[0] == 0)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::UserSettings::GetCategory", 0,
                        "Cannot create category without name.");
        return {};
    }
    std::shared_ptr<UserSettings> self = m_Self.lock();
    if (!self)
        return {};
    std::shared_ptr<UserSettings> category(new UserSettings());
    if (!category->Initialize(category, self, name))
        return {};
    return category;
}

bool UserSettings::Initialize(const std::shared_ptr<UserSettings>& self,
                              const std::shared_ptr<UserSettings>& parent, const char* name)
{
    m_Self = self;
    m_Parent = parent;
    if (name != nullptr)
        m_Name = name;

    const nb::string folder = nbprv::Internal::GetDataFolder();
    nbprv::Internal::CreateDirectories(nbprv::Util::ToWideString(folder));
    nb::string path;
    if (!nbprv::Internal::CombinePath(path, folder, ".nimbo_promo_db"))
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::UserSettings::Initialize", 0,
                        "UserSettings: Failed to compose path for database store.");
        return false;
    }
    m_Store = nbprv::SqliteStore::GetStore(path.c_str());
    if (!m_Store)
        return false;
    m_KeyPrefix = GetKeyPrefix();
    return true;
}

nb::string UserSettings::GetKeyPrefix() const
{
    if (m_Parent)
        return "NimboPromo.UserSettings.Plain.Category." + m_Parent->m_Name + "." + m_Name;
    if (m_Name.empty())
        return "NimboPromo.UserSettings.Plain.Default";
    return "NimboPromo.UserSettings.Plain.Store." + m_Name;
}

bool UserSettings::GetBool(const char* key, bool defaultValue)
{
    if (key == nullptr)
        return defaultValue;
    return m_Store->GetBool(GetKeyPrefix().c_str(), key, defaultValue);
}

float UserSettings::GetFloat(const char* key, float defaultValue)
{
    if (key == nullptr)
        return defaultValue;
    return m_Store->GetFloat(GetKeyPrefix().c_str(), key, defaultValue);
}

int UserSettings::GetInt(const char* key, int defaultValue)
{
    if (key == nullptr)
        return defaultValue;
    return m_Store->GetInt(GetKeyPrefix().c_str(), key, defaultValue);
}

nb::string UserSettings::GetString(const char* key, const char* defaultValue)
{
    if (key == nullptr)
        return OrEmpty(defaultValue);
    return m_Store->GetString(GetKeyPrefix().c_str(), key, defaultValue);
}

void UserSettings::SetBool(const char* key, bool value)
{
    m_Store->SetBool(GetKeyPrefix().c_str(), key, value);
}

void UserSettings::SetFloat(const char* key, float value)
{
    m_Store->SetFloat(GetKeyPrefix().c_str(), key, value);
}

void UserSettings::SetInt(const char* key, int value)
{
    m_Store->SetInt(GetKeyPrefix().c_str(), key, value);
}

void UserSettings::SetString(const char* key, const char* value)
{
    m_Store->SetString(GetKeyPrefix().c_str(), key, OrEmpty(value));
}

void SetUserSettings(const std::shared_ptr<UserSettings>& settings)
{
    std::shared_ptr<UserSettings> previous;
    std::lock_guard<std::mutex> guard(g_DefaultLock);
    previous.swap(g_Default);
    g_Default = settings;
}

std::shared_ptr<UserSettings> GetUserSettings()
{
    std::lock_guard<std::mutex> guard(g_DefaultLock);
    return g_Default;
}
} // namespace nbx
