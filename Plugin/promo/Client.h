#pragma once
// The one object a started library consists of: the language list, the run-time variables it
// publishes, and the services it owns (user settings, reporting, promotion client; newsletter,
// tell-a-friend and rating once they exist) in a fixed order with fixed failure rules.
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class IDisplay;
class IUI;
class IRating;
class IReporting;
class ISubscription;
class PromoClient;
class Reporting;
class UI;
class UIHost;
class UserSettings;

class Client : private NonCopyable
{
public:
    // Precondition: no client exists. Makes the new client the instance and initialises it; on
    // failure destroys it again. Returns the instance or null.
    static Client* Create(const char* clientId, const char* language);
    // Destroys the instance (finalising it) and leaves none.
    static void Destroy();
    static Client* Get();

    ~Client();

    void Update() {}
    void Pause();
    void Resume();
    // One UI at a time; null while one exists or when it cannot be made.
    IUI* CreateDashboard(IDisplay* display);
    IUI* CreateMoreGames(IDisplay* display);
    // Releases the current UI only when ui is its handle.
    void ReleaseUI(IUI* ui);
    // Hosts a UI made by a UI factory: null while a UI exists or when hosting fails (then the UI
    // has released what it loaded).
    IUI* HostUI(std::shared_ptr<UI> ui);

    const nb::string& GetApplicationId() const { return m_ApplicationId; }
    const std::shared_ptr<PromoClient>& GetPromoClient() const { return m_PromoClient; }
    ISubscription* GetNewsletter() const { return m_Newsletter.get(); }
    ISubscription* GetTellAFriend() const { return m_TellAFriend.get(); }
    IRating* GetRating() const { return m_Rating.get(); }
    IReporting* GetReporting() const;
    std::vector<nb::string> GetLanguages() const { return m_Languages; }

private:
    Client() = default;
    bool Initialize(const char* clientId, const char* language);
    void Finalize();
    IUI* CreateUI(IDisplay* display, int kind);

    nb::string m_ApplicationId;
    std::shared_ptr<UserSettings> m_UserSettings;
    std::shared_ptr<PromoClient> m_PromoClient;
    std::unique_ptr<ISubscription> m_Newsletter;
    std::unique_ptr<ISubscription> m_TellAFriend;
    std::shared_ptr<Reporting> m_Reporting;
    std::unique_ptr<IRating> m_Rating;
    std::unique_ptr<UIHost> m_UI;
    std::vector<nb::string> m_Languages;
};

Client* GetClient();
} // namespace nbx
