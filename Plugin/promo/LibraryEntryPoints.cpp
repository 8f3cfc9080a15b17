/*
 * Runs the life of the single client that Client::Get returns: Initialize creates it and Finalize
 * destroys it, and the calls between them look it up under the library lock and forward to it.
 * Without a client the accessors return null and the other calls skip the client part. Initialize
 * also registers a configuration listener and an exit handler, and Finalize undoes the first in
 * reverse order. Update runs the queued dispatch work after the client's own update and outside
 * the lock.
 */
#include "Plugin/promo/LibraryEntryPoints.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/kernel/Network/Http/DownloadHost.h"
#include "Plugin/kernel/Platform/Dispatch.h"
#include "Plugin/kernel/Profiler/Profiler.h"
#include "Plugin/kernel/Threading/CriticalSection.h"
#include "Plugin/promo/Client.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/Utilities/UserSettings.h"

namespace nbx
{
namespace
{
// Allocated once and not deleted, so the lock still exists when FinalizeAtExit takes it during
// process exit, whatever the order in which static objects are destroyed. The first call creates
// it, and the language makes that step thread-safe.
nbprv::CriticalSection& LibraryLock()
{
    static nbprv::CriticalSection* lock = new nbprv::CriticalSection("LibraryLock");
    return *lock;
}

// Atomic because Update calls StartLogger before it takes the library lock.
std::atomic<bool> g_LoggerStarted{false};

// Identifies the configuration listener registered at initialisation.
const char kUpdateReadyListenerKey = 0;

void StartLogger()
{
    // exchange returns the old value, so the first call after start or after Finalize sets the
    // name and the following ones do nothing.
    if (!g_LoggerStarted.exchange(true))
        nbprv::LogSetName("NimboPromo");
}

// The client is tested first because Finalize logs an error when there is none, which is the
// normal state after a game has finalised properly.
void FinalizeAtExit()
{
    if (Client::Get() != nullptr)
        Finalize();
}

// A game that ends without NbPromo_Finalize still stops the client properly: its services
// and their transfers end while the transfer host and the logger are there. The process's exit
// handlers run in the reverse order of their registration, so the host (whose own handler
// destroys it) is made first.
void FinalizeWhenTheProcessEnds()
{
    // Keeps the registration to one per process, even when the library is initialised again after
    // Finalize. If the body throws, call_once counts it as not done and the next Initialize tries
    // again.
    static std::once_flag registered;
    std::call_once(registered,
                   []
                   {
                       nbprv::HttpRequestImpl::Host::GetInstance();
                       std::atexit(&FinalizeAtExit);
                   });
}
} // namespace

bool Initialize(const char* clientId, const char* language)
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    // The running client is left untouched; a new one can be created after Finalize.
    if (Client::Get() != nullptr)
    {
        nbprv::LogError(
            __FILE__, __LINE__, "nbx::Initialize", 0,
            "NbPromo: Already initialized. Subsequent calls to NbPromoInitialize are not allowed.");
        return false;
    }
    nbprv::LogMessage(__FILE__, __LINE__, "nbx::Initialize", 0, "NbPromo: Initialized for \"%s\".",
                      clientId != nullptr ? clientId : "");
    FinalizeWhenTheProcessEnds();
    Client* client = Client::Create(clientId, language);
    if (client == nullptr)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Initialize", 0, "NbPromo: Failed to initialize.");
        return false;
    }

    // A non-null language argument is reported as overridden, a null one as auto-detected. An
    // empty list is logged as an error, yet initialisation still succeeds.
    const std::vector<nb::string> languages = client->GetLanguages();
    if (!languages.empty() && language != nullptr)
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::Initialize", 0, "NbPromo: Language \"%s\" (overrided).",
                          languages.front().c_str());
    else if (!languages.empty())
        nbprv::LogMessage(__FILE__, __LINE__, "nbx::Initialize", 0,
                          "NbPromo: Language \"%s\" (auto-detected).", languages.front().c_str());
    else
        nbprv::LogError(__FILE__, __LINE__, "nbx::Initialize", 0,
                        "NbPromo: No language has been set. Auto-detection failed.");

    if (const std::shared_ptr<PromoClient>& promoClient = client->GetPromoClient())
    {
        // The listener is identified by the address of the key, not by its value, so Finalize must
        // pass the same address to remove it. The settings are looked up when the listener runs
        // and skipped if absent.
        promoClient->AddConfigListener(&kUpdateReadyListenerKey,
                                       []
                                       {
                                           if (std::shared_ptr<UserSettings> settings = GetUserSettings())
                                               settings->SetBool("NimboPromo.Faux.UpdateReady", true);
                                       });
    }
    return true;
}

void Finalize()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    if (client == nullptr)
    {
        nbprv::LogError(__FILE__, __LINE__, "nbx::Finalize", 0,
                        "NbPromo: Already finalized. Subsequent calls to NbPromoFinalize are not allowed.");
        return;
    }
    // Has to precede Client::Destroy, since the promo client is reached through the client.
    if (const std::shared_ptr<PromoClient>& promoClient = client->GetPromoClient())
        promoClient->RemoveConfigListener(&kUpdateReadyListenerKey);
    Client::Destroy();
    // Cleared after the client is gone, so its services can reach the host while they shut down.
    nbprv::HostInterface::SetHost(nullptr);
    // Lets the next StartLogger set the log name again.
    g_LoggerStarted = false;
    nbprv::ProfilerReport();
}

// The dispatch queue is processed even when there is no client.
void Update()
{
    StartLogger();
    if (Client* client = Client::Get())
    {
        nbprv::ScopedCriticalSection guard(LibraryLock());
        client->Update();
    }
    // Outside the lock: the work it runs may call the accessors.
    nbprv::Internal::ProcessDispatchQueue();
}

void Pause()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    if (Client* client = Client::Get())
        client->Pause();
    // Runs without a client too, as does its counterpart in Resume, so the queue's state follows
    // the game's and not the client's.
    nbprv::Internal::PauseDispatchQueue();
}

void Resume()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    if (Client* client = Client::Get())
        client->Resume();
    nbprv::Internal::ResumeDispatchQueue();
}

IUI* CreateDashboard(IDisplay* display)
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->CreateDashboard(display) : nullptr;
}

IUI* CreateMoreGames(IDisplay* display)
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->CreateMoreGames(display) : nullptr;
}

// Without a client this does nothing, so UIs are to be released before Finalize.
void ReleaseUI(IUI* ui)
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    if (Client* client = Client::Get())
        client->ReleaseUI(ui);
}

// The lock covers the lookup and ends on return; calls made through the returned pointer run
// outside it.
ISubscription* GetNewsletter()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->GetNewsletter() : nullptr;
}

ISubscription* GetTellAFriend()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->GetTellAFriend() : nullptr;
}

IRating* GetRating()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->GetRating() : nullptr;
}

IReporting* GetReporting()
{
    nbprv::ScopedCriticalSection guard(LibraryLock());
    StartLogger();
    Client* client = Client::Get();
    return client != nullptr ? client->GetReporting() : nullptr;
}
} // namespace nbx
