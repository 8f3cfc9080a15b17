#include "Plugin/promo/Subscriptions/Subscription.h"

#include <algorithm>

#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Threading/Event.h"
#include "Plugin/kernel/Threading/ScopedCriticalSection.h"
#include "Plugin/kernel/Utilities/HostServices.h"
#include "Plugin/promo/Resources/ResourceRef.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
const char kWasSentKey[] = "WasSend";
// How often a send waiting for the main thread checks whether it should stop.
constexpr uint32_t kWaitSliceMs = 20;

// The text of the text resource for the current language, or empty text.
nb::string LookUpText(const char* id, bool* found = nullptr)
{
    ResourceRef<TextResource> text{nb::string(id)};
    if (found != nullptr)
        *found = text.IsValid();
    return text ? text->GetText() : nb::string();
}
} // namespace

Subscription::Subscription(const char* name)
    : m_SendTask(CancellationToken()), m_Registry(std::make_shared<Registry>())
{
    if (std::shared_ptr<UserSettings> settings = GetUserSettings())
        m_Settings = settings->GetCategory((nb::string("Subscription.") + name).c_str());
}

Subscription::~Subscription()
{
    StopSend();
}

void Subscription::StopSend()
{
    m_Stopping = true;
    Task<bool> task;
    {
        nbprv::ScopedCriticalSection guard(m_Registry->lock);
        task = m_SendTask;
    }
    task.Cancel();
    task.Wait();
}

void Subscription::Send()
{
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    if (m_SendTask.IsBusy())
        return;
    m_SendTask = Task<bool>([this]() { return RunSend(); }, CancellationToken());
}

bool Subscription::RunSend()
{
    NotifyStarted();
    nb::string message;
    const int32_t status = DoSend(message);
    SetWasSent(status == kSent);
    if (status == kSent)
        NotifySucceeded();
    else if (status == kCancelled)
        NotifyCancelled();
    else
        NotifyFailed(message);
    return status == kSent;
}

void Subscription::SetWasSent(bool value)
{
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    if (m_Settings)
        m_Settings->SetBool(kWasSentKey, value);
}

bool Subscription::WasSent()
{
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    return m_Settings ? m_Settings->GetBool(kWasSentKey, false) : false;
}

void Subscription::Reset()
{
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    if (m_Settings)
        m_Settings->SetBool(kWasSentKey, false);
    NotifyReset();
}

void Subscription::AddEventHandler(ISubscriptionEventHandler* handler)
{
    if (handler == nullptr)
        return;
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    m_Registry->handlers.push_back(handler);
}

void Subscription::RemoveEventHandler(ISubscriptionEventHandler* handler)
{
    if (handler == nullptr)
        return;
    nbprv::ScopedCriticalSection guard(m_Registry->lock);
    std::vector<ISubscriptionEventHandler*>& handlers = m_Registry->handlers;
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

void Subscription::Notify(void (*call)(ISubscriptionEventHandler*, const nb::string&),
                          const nb::string& message)
{
    std::vector<ISubscriptionEventHandler*> handlers;
    {
        nbprv::ScopedCriticalSection guard(m_Registry->lock);
        handlers = m_Registry->handlers;
    }
    const std::weak_ptr<Registry> registry = m_Registry;
    for (ISubscriptionEventHandler* handler : handlers)
    {
        nbprv::Internal::Dispatch(
            [registry, handler, call, message]()
            {
                // The game may have removed (and destroyed) the handler since the posting.
                std::shared_ptr<Registry> alive = registry.lock();
                if (!alive)
                    return;
                bool registered = false;
                {
                    nbprv::ScopedCriticalSection guard(alive->lock);
                    registered = std::find(alive->handlers.begin(), alive->handlers.end(), handler) !=
                                 alive->handlers.end();
                }
                if (registered)
                    call(handler, message);
            },
            0);
    }
}

void Subscription::NotifyStarted()
{
    Notify([](ISubscriptionEventHandler* handler, const nb::string&) { handler->OnSubscriptionStarted(); },
           {});
}

void Subscription::NotifySucceeded()
{
    Notify([](ISubscriptionEventHandler* handler, const nb::string&) { handler->OnSubscriptionSucceeded(); },
           {});
}

void Subscription::NotifyFailed(const nb::string& message)
{
    Notify([](ISubscriptionEventHandler* handler, const nb::string& text)
           { handler->OnSubscriptionFailed(text.c_str()); },
           message);
}

void Subscription::NotifyCancelled()
{
    Notify([](ISubscriptionEventHandler* handler, const nb::string&) { handler->OnSubscriptionCancelled(); },
           {});
}

void Subscription::NotifyReset()
{
    Notify([](ISubscriptionEventHandler* handler, const nb::string&) { handler->OnSubscriptionReset(); }, {});
}

// --- newsletter --------------------------------------------------------------------------------
std::unique_ptr<ISubscription> Newsletter::Create()
{
    return std::unique_ptr<ISubscription>(new Newsletter());
}

nb::string Newsletter::GetMessage()
{
    return LookUpText("text.newsletter.message");
}

nb::string Newsletter::GetTitle()
{
    return LookUpText("text.newsletter.title");
}

nb::string Newsletter::GetRecipient()
{
    return LookUpText("text.newsletter.recipient");
}

int32_t Newsletter::DoSend(nb::string& /*message*/)
{
    const nb::string body = GetMessage();
    const nb::string subject = GetTitle();
    const nb::string recipient = GetRecipient();
    if (nbprv::Util::ComposeEmail(recipient.c_str(), subject.c_str(), body.c_str()))
        return kSent;
    // The alert is requested on the main thread. The send waits until it was, so the player
    // sees the alert before the handlers hear of the failure; it gives up when the newsletter is
    // being destroyed. The alert is dropped when the newsletter is gone before the queue runs it.
    const std::weak_ptr<Registry> registry = GetRegistry();
    auto requested = std::make_shared<nbprv::Event>();
    if (!requested->Create(true, false))
        requested.reset();
    const bool posted = nbprv::Internal::Dispatch(
        [registry, requested]()
        {
            if (registry.lock())
                ShowMailNotConfiguredError();
            if (requested)
                requested->Set();
        },
        0);
    if (posted && requested)
        while (!IsStopping() && requested->Wait(kWaitSliceMs) != nbprv::WaitResult::Signaled)
        {
        }
    return kFailed;
}

void Newsletter::ShowMailNotConfiguredError()
{
    bool hasMessage = false, hasTitle = false;
    const nb::string message = LookUpText("text.common.mail_not_configured_error", &hasMessage);
    const nb::string title = LookUpText("text.common.mail_not_configured_error_title", &hasTitle);
    if (!hasMessage || !hasTitle)
        return;
    const nb::string ok = LookUpText("text.common.ok");
    nbprv::Util::ShowAlert(title.c_str(), message.c_str(), ok.c_str());
}

// --- tell a friend -----------------------------------------------------------------------------
std::unique_ptr<ISubscription> TellAFriend::Create()
{
    return std::unique_ptr<ISubscription>(new TellAFriend());
}

int32_t TellAFriend::DoSend(nb::string& /*message*/)
{
    // Recommending the game has no channel on this platform.
    return kFailed;
}
} // namespace nbx
