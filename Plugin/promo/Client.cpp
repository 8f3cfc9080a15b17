#include "Plugin/promo/Client.h"

#include <algorithm>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Platform/SystemInfo.h"
#include "Plugin/kernel/Profiler/Profiler.h"
#include "Plugin/kernel/Utilities/HostServices.h"
#include "Plugin/kernel/Utilities/TextUtils.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Rating/Rating.h"
#include "Plugin/promo/Reporting/Reporting.h"
#include "Plugin/promo/Subscriptions/Subscription.h"
#include "Plugin/promo/UI/Dashboard.h"
#include "Plugin/promo/UI/IUI.h"
#include "Plugin/promo/UI/UI.h"
#include "Plugin/promo/UI/UIHost.h"
#include "Plugin/promo/Utilities/RunTimeVariables.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
std::unique_ptr<Client> s_Instance;

nb::string FormatSize(int width, int height)
{
    return nbprv::Util::Format("%d x %d", width, height);
}
} // namespace

Client* Client::Create(const char* clientId, const char* language)
{
    s_Instance.reset(new Client());
    if (!s_Instance->Initialize(clientId, language))
        s_Instance.reset();
    return s_Instance.get();
}

void Client::Destroy()
{
    s_Instance.reset();
}

Client* Client::Get()
{
    return s_Instance.get();
}

Client* GetClient()
{
    return Client::Get();
}

Client::~Client()
{
    Finalize();
}

bool Client::Initialize(const char* clientId, const char* language)
{
    nbprv::ProfilerScope sample("[Promo] Initialize");
    m_ApplicationId = clientId != nullptr ? clientId : "";

    // The system's languages; an empty tag means the system knows none.
    nbprv::Internal::GetPreferredLanguages(m_Languages);
    m_Languages.erase(std::remove(m_Languages.begin(), m_Languages.end(), nb::string()), m_Languages.end());
    const nb::string defaultLanguage = m_Languages.empty() ? nb::string() : m_Languages.front();
    nb::string languageInUse = defaultLanguage;
    nb::string explicitLanguage;
    if (language != nullptr)
    {
        explicitLanguage = language;
        nbprv::Internal::NormalizeLanguageTag(explicitLanguage);
        m_Languages.erase(std::remove(m_Languages.begin(), m_Languages.end(), explicitLanguage),
                          m_Languages.end());
        m_Languages.insert(m_Languages.begin(), explicitLanguage);
        languageInUse = explicitLanguage;
    }

    nbprv::IHost* host = nbprv::HostInterface::GetHost();
    int screenWidth = 0, screenHeight = 0, workWidth = 0, workHeight = 0;
    nbprv::Internal::GetScreenResolution(host, screenWidth, screenHeight, workWidth, workHeight);
    const int hostWidth = host != nullptr ? host->GetScreenWidth() : 0;
    const int hostHeight = host != nullptr ? host->GetScreenHeight() : 0;

    SetRunTimeVariable("client_id", m_ApplicationId);
    SetRunTimeVariable("lang_id", languageInUse);
    SetRunTimeVariable("default_lang_id", defaultLanguage);
    SetRunTimeVariable("explicit_lang_id", explicitLanguage);
    SetRunTimeVariable("newsletter_lang_list", GetNewsletterLanguages());
    SetRunTimeVariable("build_architecture", "64-bit");
    SetRunTimeVariable("build_stamp", __DATE__ " " __TIME__);
    SetRunTimeVariable("build_number", "0");
    SetRunTimeVariable("device_name", nbprv::Internal::GetDeviceName());
    SetRunTimeVariable("device_os_name", nbprv::Internal::GetOsName());
    SetRunTimeVariable("device_os_version", nbprv::Internal::GetOsVersion());
    SetRunTimeVariable("device_os_architecture", nbprv::Internal::GetCpuArchitecture());
    SetRunTimeVariable("device_os_screen_resolution", FormatSize(screenWidth, screenHeight));
    SetRunTimeVariable("resolution", FormatSize(hostWidth, hostHeight));
    DumpRunTimeVariables();

    m_UserSettings = UserSettings::CreateDefault();
    if (!m_UserSettings)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0,
                        "NbPromo: Failed to create user settings.");
        return false;
    }
    SetUserSettings(m_UserSettings);

    m_Reporting = Reporting::Create(nbprv::Util::GetUniqueDeviceId(), m_ApplicationId, "0");
    if (!m_Reporting)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0,
                        "NbPromo: Failed to create reporting service.");
        return false;
    }

    m_PromoClient = PromoClient::Create(clientId);
    if (!m_PromoClient)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0,
                        "NbPromo: Failed to create cross promotion.");
        return false;
    }

    m_Newsletter = Newsletter::Create();
    if (!m_Newsletter)
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0, "NbPromo: Failed to create newsletter.");
    m_TellAFriend = TellAFriend::Create();
    if (!m_TellAFriend)
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0,
                        "NbPromo: Failed to create tell a friend.");
    m_Rating = Rating::Create();
    if (!m_Rating)
        nbprv::LogError(__FILE__, __LINE__, "nbx::Client::Initialize", 0, "NbPromo: Failed to create rateMyApp.");

    m_PromoClient->Refresh();
    return true;
}

void Client::Finalize()
{
    m_UI.reset();
    m_Newsletter.reset();
    m_TellAFriend.reset();
    if (m_PromoClient)
        m_PromoClient->Finalize();
    m_PromoClient.reset();
    m_UserSettings.reset();
    m_Reporting.reset();
    m_Rating.reset();
    SetUserSettings(nullptr);
}

void Client::Pause()
{
    if (m_UI)
        m_UI->Pause();
    if (m_PromoClient)
        m_PromoClient->Pause();
}

void Client::Resume()
{
    if (m_UI)
        m_UI->Resume();
    if (m_PromoClient)
        m_PromoClient->Resume();
}

IUI* Client::CreateUI(IDisplay* display, int kind)
{
    if (m_UI)
        return nullptr;
    std::shared_ptr<DashboardUI> dashboard = DashboardUI::Create(display, kind == 1);
    if (!dashboard)
        return nullptr;
    return HostUI(std::move(dashboard));
}

IUI* Client::CreateDashboard(IDisplay* display)
{
    return CreateUI(display, 0);
}

IUI* Client::CreateMoreGames(IDisplay* display)
{
    return CreateUI(display, 1);
}

void Client::ReleaseUI(IUI* ui)
{
    if (m_UI && ui != nullptr && m_UI->GetWrapper() == ui)
        m_UI.reset();
}

IUI* Client::HostUI(std::shared_ptr<UI> ui)
{
    if (m_UI || !ui)
        return nullptr;
    m_UI = UIHost::Create(this, std::move(ui));
    return m_UI ? m_UI->GetWrapper() : nullptr;
}

IReporting* Client::GetReporting() const
{
    return m_Reporting.get();
}
} // namespace nbx
