#pragma once
// Subscriptions the player can send once and the library remembers: the newsletter (the game
// composes an e-mail from the package's texts) and tell-a-friend (not available here: every
// send fails). A send runs on a worker thread of its own and stores "WasSend" in the category
// "Subscription.<name>" of the user settings. Handlers hear of the progress on the game's main
// thread: every notification is one call posted to the main-thread queue, and a posted call
// reaches its handler only if that handler is still registered when the call runs.
#include <atomic>
#include <memory>
#include <vector>

#include "Plugin/kernel/Base/String.h"
#include "Plugin/kernel/Host/ISubscriptionEventHandler.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/kernel/Threading/Task.h"
#include "Plugin/promo/Subscriptions/ISubscription.h"

namespace nbx
{
class UserSettings;

class Subscription : public ISubscription
{
public:
    enum Status : int32_t
    {
        kSent = 0,
        kFailed = 1,
        kCancelled = 2,
    };

    ~Subscription() override;

    // Ignored while an earlier send still runs; returns before the action has run.
    void Send() override;
    bool WasSent() override;
    // Clears the flag and notifies every handler; a running send is not affected.
    void Reset() override;
    // Null is ignored; the same handler may be added more than once.
    void AddEventHandler(ISubscriptionEventHandler* handler) override;
    // Removes every registration of the handler; its calls already posted are then dropped.
    void RemoveEventHandler(ISubscriptionEventHandler* handler) override;

protected:
    explicit Subscription(const char* name);
    // Cancels the send task and waits for its worker. Every concrete subscription calls it in its
    // own destructor, so a running action never outlives the object it runs on.
    void StopSend();
    // Set once StopSend began: an action waiting for the main thread gives up.
    bool IsStopping() const { return m_Stopping.load(); }

    // The action, on the send's worker thread: kSent, kCancelled or any other value for failure
    // (message may then say why).
    virtual int32_t DoSend(nb::string& message) = 0;

    // Held weakly by work the subscription posts, so that work is dropped once the subscription
    // is gone.
    struct Registry
    {
        nbprv::CriticalSection lock; // the handler list, the send task and the settings accesses
        std::vector<ISubscriptionEventHandler*> handlers;
    };
    std::weak_ptr<Registry> GetRegistry() const { return m_Registry; }

private:
    bool RunSend();
    void SetWasSent(bool value);
    void Notify(void (*call)(ISubscriptionEventHandler*, const nb::string&), const nb::string& message);
    void NotifyStarted();
    void NotifySucceeded();
    void NotifyFailed(const nb::string& message);
    void NotifyCancelled();
    void NotifyReset();

    std::shared_ptr<UserSettings> m_Settings;
    Task<bool> m_SendTask;
    std::shared_ptr<Registry> m_Registry;
    std::atomic<bool> m_Stopping{false};
};

class Newsletter : public Subscription
{
public:
    static std::unique_ptr<ISubscription> Create();
    ~Newsletter() override { StopSend(); }

    // The package's texts for the current language; empty when the resource does not exist.
    static nb::string GetMessage();
    static nb::string GetTitle();
    static nb::string GetRecipient();
    // On the main thread: the "mail not configured" alert when both of its texts exist.
    static void ShowMailNotConfiguredError();

protected:
    Newsletter() : Subscription("Newsletter") {}
    int32_t DoSend(nb::string& message) override;
};

class TellAFriend : public Subscription
{
public:
    static std::unique_ptr<ISubscription> Create();
    ~TellAFriend() override { StopSend(); }

protected:
    TellAFriend() : Subscription("TellAFriend") {}
    int32_t DoSend(nb::string& message) override;
};
} // namespace nbx
