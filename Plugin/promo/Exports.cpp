// The exports: thin adapters from the game's flat calls to the library. Each one converts its
// handles, forwards, and keeps every exception inside the library (logged, with a zero result).
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "Plugin/kernel/Host/HostInterface.h"
#include "Plugin/kernel/Logger/Log.h"
#include "Plugin/promo/CrossPromotion/PromoClient.h"
#include "Plugin/promo/LibraryEntryPoints.h"
#include "Plugin/promo/NbPromo.h"
#include "Plugin/promo/Rating/IRating.h"
#include "Plugin/promo/Reporting/IReporting.h"
#include "Plugin/promo/Reporting/Reporting.h"
#include "Plugin/promo/Subscriptions/ISubscription.h"
#include "Plugin/promo/UI/IUI.h"
#include "Plugin/promo/ZelvaDelegates.h"
#include "Plugin/promo/ZelvaDisplay.h"
#include "Plugin/promo/ZelvaEventHandlers.h"
#include "Plugin/promo/ZelvaHost.h"

namespace nbx
{
namespace
{
// Owned for the whole initialised period: created by NbPromo_Initialize, destroyed by
// NbPromo_Finalize (the display first).
std::unique_ptr<nbprv::IHost> g_Host;
// The create exports hand this out as a raw pointer, so it has to outlive the UIs that draw
// through it; NbPromo_Finalize therefore ends the client before resetting it.
std::unique_ptr<ZelvaDisplay> g_Display;

// Exit status used by RequireHost. Where the system keeps eight bits of the status, as POSIX does
// for a waiting parent, -42 shows up as 214 (256 - 42).
constexpr int kNoHostExitCode = -42;

// The lifecycle, getter, create, release and destroy exports call this before anything else.
// Without a host the process ends here instead of getting an error back, so NbPromo_Initialize has
// to come first, and after NbPromo_Finalize these exports are off limits until the next
// NbPromo_Initialize.
void RequireHost()
{
    // std::exit does not return and still runs the registered exit handlers, including
    // FinalizeAtExit once an initialisation has registered it.
    if (!g_Host)
        std::exit(kNoHostExitCode);
}

// Makes the host and the display as a pair. False means that nothing was made: either an argument
// is null or a host already exists, and then the client id and folders of the first call stay in
// use.
bool CreateHostAndDisplay(const char* clientId, const char* dataFolder, const char* cacheFolder,
                          const char* applicationFolder)
{
    if (g_Host || clientId == nullptr || dataFolder == nullptr || cacheFolder == nullptr ||
        applicationFolder == nullptr)
        return false;
    // g_Host keeps the ownership and HostInterface gets a plain pointer, which must be cleared
    // when g_Host is reset. It is set before the display is built, so a host is already in place
    // while the display's constructor runs.
    g_Host = std::make_unique<ZelvaHost>(clientId, dataFolder, cacheFolder, applicationFolder);
    nbprv::HostInterface::SetHost(g_Host.get());
    g_Display = std::make_unique<ZelvaDisplay>();
    return true;
}

// A missing display is tolerated because NbPromo_UI_Render, one of the callers, checks its handle
// but not the host.
void FlushDisplay()
{
    if (g_Display)
        g_Display->Flush();
}

// The file and line recorded are those of this helper whichever export failed, so the function
// name is what leads back to the export. It is passed twice: for the log record and for the
// message text.
void LogCaught(const char* function, const char* what)
{
    nbprv::LogError(__FILE__, __LINE__, function, 0, "NbPromo: %s failed: %s", function, what);
}

// Runs body, turning an exception into a logged error and the fallback result.
template <class Result, class Body> Result Guard(const char* function, Result fallback, Body&& body)
{
    // An exception must not unwind through an extern "C" export into a caller that may not be C++.
    // The body's result is returned as it is; the fallback is used after a catch.
    try
    {
        return body();
    }
    catch (const std::exception& error)
    {
        LogCaught(function, error.what());
    }
    catch (...)
    {
        // Thrown values that do not derive from std::exception carry no what(), so a fixed text
        // stands in for it.
        LogCaught(function, "unknown exception");
    }
    return fallback;
}

// Guard needs a value to return, so the void body is wrapped in a lambda that yields a dummy 0,
// which is dropped. The caller of a void export can therefore tell a failure from a success by the
// log alone.
template <class Body> void GuardVoid(const char* function, Body&& body)
{
    Guard<int>(function, 0,
               [&]
               {
                   body();
                   return 0;
               });
}

// A handle an unguarded export cannot use: logged, and the export answers zero.
bool IsNull(const void* handle, const char* function)
{
    // Null is the one case tested. The caller still has to pass a handle of the right kind whose
    // object exists, since the casts below can check neither.
    if (handle != nullptr)
        return false;
    nbprv::LogError(__FILE__, __LINE__, function, 0, "NbPromo: %s called with a null handle.", function);
    return true;
}

// The handle is an untyped pointer, so the cast gives a valid object only when the handle was made
// from an IUI*, as the dashboard and more-games exports do. A rating or subscription handle would
// compile here too, with undefined behaviour.
IUI* AsUI(NbPromoHandle handle)
{
    return static_cast<IUI*>(handle);
}
// Serves both the newsletter and the tell-a-friend handles, because both getters return an
// ISubscription*.
ISubscription* AsSubscription(NbPromoHandle handle)
{
    return static_cast<ISubscription*>(handle);
}
IRating* AsRating(NbPromoHandle handle)
{
    return static_cast<IRating*>(handle);
}
} // namespace
} // namespace nbx

using namespace nbx;

// C linkage keeps the exported names free of C++ mangling, so a caller can bind to them by plain
// name. It also rules out overloading them.
extern "C"
{

    // Needs no host, so the game can hand over its callbacks before NbPromo_Initialize. The
    // position of each argument is the contract: createTexture is slot 5 and onUIDismissed slot
    // 11, counting from 0, and the reserved arguments hold their places so that the later ones do
    // not shift.
    void NB_STDCALL NbPromo_SetDelegates(void* getScreenWidth, void* getScreenHeight, void* reserved2,
                                         void* reserved3, void* setDrawMode, void* createTexture,
                                         void* updateTexture, void* destroyTexture, void* drawTexturedRect,
                                         void* drawTriangles, void* drawIndexedTriangles, void* onUIDismissed,
                                         void* onUIButtonClicked, void* onSubscriptionStarted,
                                         void* onSubscriptionSucceeded, void* onSubscriptionFailed,
                                         void* onSubscriptionCancelled, void* onSubscriptionReset,
                                         void* reserved18, void* reserved19, void* reserved20)
    {
        // The order must match the slot numbers used by ZelvaDelegates. As void pointers the
        // entries have no type to check, so two swapped lines would still compile and call the
        // wrong function. A kSlotCount below 21 fails to compile, while a larger one leaves the
        // extra slots null.
        void* const slots[ZelvaDelegates::kSlotCount] = {getScreenWidth,
                                                         getScreenHeight,
                                                         reserved2,
                                                         reserved3,
                                                         setDrawMode,
                                                         createTexture,
                                                         updateTexture,
                                                         destroyTexture,
                                                         drawTexturedRect,
                                                         drawTriangles,
                                                         drawIndexedTriangles,
                                                         onUIDismissed,
                                                         onUIButtonClicked,
                                                         onSubscriptionStarted,
                                                         onSubscriptionSucceeded,
                                                         onSubscriptionFailed,
                                                         onSubscriptionCancelled,
                                                         onSubscriptionReset,
                                                         reserved18,
                                                         reserved19,
                                                         reserved20};
        // The array is local to this call, so whatever is needed afterwards has to be copied out
        // of it during Set.
        ZelvaDelegates::Set(slots);
    }

    void NB_STDCALL NbPromo_CopyMemory(void* destination, const void* source, int32_t byteCount)
    {
        // Must come before the cast to size_t below, where a count of -1 would turn into the
        // largest size_t value and the copy would run far past both blocks.
        if (byteCount < 0)
        {
            nbprv::LogError(__FILE__, __LINE__, "NbPromo_CopyMemory", 0,
                            "NbPromo: NbPromo_CopyMemory called with a negative byte count (%d).", byteCount);
            return;
        }
        // Tested ahead of the addresses, so copying zero bytes is a silent no-op even when one of
        // them is null.
        if (byteCount == 0)
            return;
        if (destination == nullptr || source == nullptr)
        {
            nbprv::LogError(__FILE__, __LINE__, "NbPromo_CopyMemory", 0,
                            "NbPromo: NbPromo_CopyMemory called with a null address.");
            return;
        }
        // memmove rather than memcpy, so the two ranges may overlap. Both must be valid for
        // byteCount bytes, which cannot be checked here.
        std::memmove(destination, source, static_cast<size_t>(byteCount));
    }

    // Counts bytes up to the terminating zero, not characters: a UTF-8 "é" counts as 2. A caller
    // that copies the text with NbPromo_CopyMemory needs this byte count, plus one if it wants the
    // terminator. Null gives 0, the same answer as an empty text, but is logged.
    int32_t NB_STDCALL NbPromo_StrLen(const char* text)
    {
        if (IsNull(text, "NbPromo_StrLen"))
            return 0;
        return static_cast<int32_t>(std::strlen(text));
    }

    // Returns 1 once the client exists and 0 otherwise, including after an exception. The language
    // may be null, which leaves the choice to auto-detection; the other four arguments may not.
    int32_t NB_STDCALL NbPromo_Initialize(const char* clientId, const char* language, const char* dataFolder,
                                          const char* cacheFolder, const char* applicationFolder)
    {
        return Guard<int32_t>("NbPromo_Initialize", 0,
                              [&]() -> int32_t
                              {
                                  if (clientId == nullptr || dataFolder == nullptr ||
                                      cacheFolder == nullptr || applicationFolder == nullptr)
                                  {
                                      nbprv::LogError(
                                          __FILE__, __LINE__, "NbPromo_Initialize", 0,
                                          "NbPromo: NbPromo_Initialize needs a client id and three folders "
                                          "(empty texts are allowed, null ones are not).");
                                      return 0;
                                  }
                                  // Both addresses are read before nbx::Initialize creates the
                                  // client, so they are in place when its services start.
                                  Reporting::ReadServiceAddressFromEnvironment();
                                  PromoClient::ReadServiceAddressFromEnvironment();
                                  // The result is ignored on purpose of the flow: nulls were
                                  // refused above, so false here means that a host already exists,
                                  // and nbx::Initialize then reports the repeated call if a client
                                  // exists as well.
                                  CreateHostAndDisplay(clientId, dataFolder, cacheFolder, applicationFolder);
                                  return nbx::Initialize(clientId, language) ? 1 : 0;
                              });
    }

    void NB_STDCALL NbPromo_Finalize(void)
    {
        // Since the body below resets g_Host, a second NbPromo_Finalize in a row does not reach
        // the "Already finalized" message of nbx::Finalize but ends the process here.
        RequireHost();
        GuardVoid("NbPromo_Finalize",
                  []
                  {
                      // The client goes first, while the display and the host that its services
                      // and UIs may still use are alive.
                      nbx::Finalize();
                      g_Display.reset();
                      g_Host.reset();
                      nbprv::HostInterface::SetHost(nullptr);
                  });
    }

    void NB_STDCALL NbPromo_Update(void)
    {
        RequireHost();
        GuardVoid("NbPromo_Update",
                  []
                  {
                      // The flush comes second, so anything the update left pending on the display
                      // goes out in the same call. An exception from the update skips the flush
                      // for that frame.
                      nbx::Update();
                      FlushDisplay();
                  });
    }

    void NB_STDCALL NbPromo_Pause(void)
    {
        RequireHost();
        GuardVoid("NbPromo_Pause", [] { nbx::Pause(); });
    }

    void NB_STDCALL NbPromo_Resume(void)
    {
        RequireHost();
        GuardVoid("NbPromo_Resume", [] { nbx::Resume(); });
    }

    // Null means that there is no client, that the client made no UI, or that an exception was
    // logged. A handle that did come back is given up through NbPromo_ReleaseUI, not through a
    // handler's destroy export.
    NbPromoHandle NB_STDCALL NbPromo_CreateDashboard(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_CreateDashboard", nullptr,
                                    []() -> NbPromoHandle { return nbx::CreateDashboard(g_Display.get()); });
    }

    NbPromoHandle NB_STDCALL NbPromo_CreateMoreGames(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_CreateMoreGames", nullptr,
                                    []() -> NbPromoHandle { return nbx::CreateMoreGames(g_Display.get()); });
    }

    void NB_STDCALL NbPromo_ReleaseUI(NbPromoHandle ui)
    {
        RequireHost();
        // A null handle is not logged here but passed on to nbx::ReleaseUI.
        GuardVoid("NbPromo_ReleaseUI", [ui] { nbx::ReleaseUI(AsUI(ui)); });
    }

    // Unlike the UIs, the objects behind this getter and the three after it have no release
    // export: the caller uses the handle and does not dispose of it.
    NbPromoHandle NB_STDCALL NbPromo_GetNewsletter(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_GetNewsletter", nullptr,
                                    []() -> NbPromoHandle { return nbx::GetNewsletter(); });
    }

    NbPromoHandle NB_STDCALL NbPromo_GetTellAFriend(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_GetTellAFriend", nullptr,
                                    []() -> NbPromoHandle { return nbx::GetTellAFriend(); });
    }

    NbPromoHandle NB_STDCALL NbPromo_GetRating(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_GetRating", nullptr,
                                    []() -> NbPromoHandle { return nbx::GetRating(); });
    }

    NbPromoHandle NB_STDCALL NbPromo_GetReporting(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_GetReporting", nullptr,
                                    []() -> NbPromoHandle { return nbx::GetReporting(); });
    }

    // The caller owns the new handler and ends it with NbPromo_UIEventHandler_Destroy. The cast to
    // the interface comes before the conversion to an untyped handle, because the exports that
    // take it back cast to IUIEventHandler*, and a base address may differ from that of the
    // derived object.
    NbPromoHandle NB_STDCALL NbPromo_UIEventHandler_Create(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>("NbPromo_UIEventHandler_Create", nullptr,
                                    []() -> NbPromoHandle
                                    { return static_cast<IUIEventHandler*>(new ZelvaUIEventHandler()); });
    }

    void NB_STDCALL NbPromo_UIEventHandler_Destroy(NbPromoHandle handler)
    {
        RequireHost();
        // Deleting a null handler does nothing. The handler must come from the matching create
        // export, and a UI that still refers to it should be given another one, or null,
        // beforehand.
        GuardVoid("NbPromo_UIEventHandler_Destroy",
                  [handler] { delete static_cast<IUIEventHandler*>(handler); });
    }

    // Follows the same ownership and cast rules as the UI handler, with ISubscriptionEventHandler
    // as the interface. The two kinds are not interchangeable, although both travel as the same
    // handle type.
    NbPromoHandle NB_STDCALL NbPromo_SubscriptionEventHandler_Create(void)
    {
        RequireHost();
        return Guard<NbPromoHandle>(
            "NbPromo_SubscriptionEventHandler_Create", nullptr,
            []() -> NbPromoHandle
            { return static_cast<ISubscriptionEventHandler*>(new ZelvaSubscriptionEventHandler()); });
    }

    void NB_STDCALL NbPromo_SubscriptionEventHandler_Destroy(NbPromoHandle handler)
    {
        RequireHost();
        // Remove the handler from the subscriptions it was added to before this call, since they
        // were given its raw pointer.
        GuardVoid("NbPromo_SubscriptionEventHandler_Destroy",
                  [handler] { delete static_cast<ISubscriptionEventHandler*>(handler); });
    }

    void NB_STDCALL NbPromo_UI_Dismiss(NbPromoHandle ui)
    {
        // From here on the exports check their handle instead of the host, so a null handle is
        // logged and ignored where RequireHost would end the process.
        if (IsNull(ui, "NbPromo_UI_Dismiss"))
            return;
        GuardVoid("NbPromo_UI_Dismiss", [ui] { AsUI(ui)->Dismiss(); });
    }

    int32_t NB_STDCALL NbPromo_UI_Render(NbPromoHandle ui)
    {
        if (IsNull(ui, "NbPromo_UI_Render"))
            return 0;
        return Guard<int32_t>("NbPromo_UI_Render", 0,
                              [ui]() -> int32_t
                              {
                                  // The result is kept in a local so that the display can be
                                  // flushed after the UI has drawn and before the game gets
                                  // control back. If Render throws, the flush is skipped and the
                                  // answer is 0.
                                  const int32_t result = AsUI(ui)->Render();
                                  FlushDisplay();
                                  return result;
                              });
    }

    void NB_STDCALL NbPromo_UI_SetVisible(NbPromoHandle ui, int32_t visible)
    {
        if (IsNull(ui, "NbPromo_UI_SetVisible"))
            return;
        // The flag crosses the boundary as a 32-bit integer, and any non-zero value counts as
        // true: 1, 2 and -1 all show the UI.
        GuardVoid("NbPromo_UI_SetVisible", [ui, visible] { AsUI(ui)->SetVisible(visible != 0); });
    }

    int32_t NB_STDCALL NbPromo_UI_IsVisible(NbPromoHandle ui)
    {
        if (IsNull(ui, "NbPromo_UI_IsVisible"))
            return 0;
        return Guard<int32_t>("NbPromo_UI_IsVisible", 0,
                              [ui]() -> int32_t { return AsUI(ui)->IsVisible() ? 1 : 0; });
    }

    int32_t NB_STDCALL NbPromo_UI_OnKey(NbPromoHandle ui, int32_t key, int32_t state)
    {
        if (IsNull(ui, "NbPromo_UI_OnKey"))
            return 0;
        // The UI's bool becomes 1 or 0, as in the other input exports below. A null handle or an
        // exception gives 0 as well, so 0 alone does not prove that the UI saw the key.
        return Guard<int32_t>("NbPromo_UI_OnKey", 0,
                              [=]() -> int32_t { return AsUI(ui)->OnKey(key, state) ? 1 : 0; });
    }

    int32_t NB_STDCALL NbPromo_UI_OnChar(NbPromoHandle ui, int32_t character)
    {
        if (IsNull(ui, "NbPromo_UI_OnChar"))
            return 0;
        return Guard<int32_t>("NbPromo_UI_OnChar", 0,
                              [=]() -> int32_t { return AsUI(ui)->OnChar(character) ? 1 : 0; });
    }

    int32_t NB_STDCALL NbPromo_UI_OnPointer(NbPromoHandle ui, int32_t x, int32_t y, int32_t button,
                                            int32_t action, int32_t device)
    {
        if (IsNull(ui, "NbPromo_UI_OnPointer"))
            return 0;
        return Guard<int32_t>("NbPromo_UI_OnPointer", 0,
                              [=]() -> int32_t
                              { return AsUI(ui)->OnPointer(x, y, button, action, device) ? 1 : 0; });
    }

    int32_t NB_STDCALL NbPromo_UI_OnPointerMove(NbPromoHandle ui, int32_t x, int32_t y)
    {
        if (IsNull(ui, "NbPromo_UI_OnPointerMove"))
            return 0;
        return Guard<int32_t>("NbPromo_UI_OnPointerMove", 0,
                              [=]() -> int32_t { return AsUI(ui)->OnPointerMove(x, y) ? 1 : 0; });
    }

    void NB_STDCALL NbPromo_UI_SetEventHandler(NbPromoHandle ui, NbPromoHandle handler)
    {
        if (IsNull(ui, "NbPromo_UI_SetEventHandler"))
            return;
        // The handler is deliberately left unchecked, so null reaches the UI as the new handler.
        GuardVoid("NbPromo_UI_SetEventHandler",
                  [=] { AsUI(ui)->SetEventHandler(static_cast<IUIEventHandler*>(handler)); });
    }

    NbPromoHandle NB_STDCALL NbPromo_UI_GetEventHandler(NbPromoHandle ui)
    {
        if (IsNull(ui, "NbPromo_UI_GetEventHandler"))
            return nullptr;
        // Null may stand for a UI without a handler, a null UI handle or a logged exception; the
        // log separates the last two from the first.
        return Guard<NbPromoHandle>("NbPromo_UI_GetEventHandler", nullptr,
                                    [ui]() -> NbPromoHandle { return AsUI(ui)->GetEventHandler(); });
    }

    void NB_STDCALL NbPromo_Subscription_Send(NbPromoHandle subscription)
    {
        if (IsNull(subscription, "NbPromo_Subscription_Send"))
            return;
        GuardVoid("NbPromo_Subscription_Send", [=] { AsSubscription(subscription)->Send(); });
    }

    int32_t NB_STDCALL NbPromo_Subscription_WasSent(NbPromoHandle subscription)
    {
        if (IsNull(subscription, "NbPromo_Subscription_WasSent"))
            return 0;
        return Guard<int32_t>("NbPromo_Subscription_WasSent", 0,
                              [=]() -> int32_t { return AsSubscription(subscription)->WasSent() ? 1 : 0; });
    }

    void NB_STDCALL NbPromo_Subscription_Reset(NbPromoHandle subscription)
    {
        if (IsNull(subscription, "NbPromo_Subscription_Reset"))
            return;
        GuardVoid("NbPromo_Subscription_Reset", [=] { AsSubscription(subscription)->Reset(); });
    }

    void NB_STDCALL NbPromo_Subscription_AddEventHandler(NbPromoHandle subscription, NbPromoHandle handler)
    {
        // The tests short-circuit: with both handles null, one error is logged, not two. The
        // handler is required here, unlike in NbPromo_UI_SetEventHandler, because null cannot
        // stand for "no handler" when handlers are added.
        if (IsNull(subscription, "NbPromo_Subscription_AddEventHandler") ||
            IsNull(handler, "NbPromo_Subscription_AddEventHandler"))
            return;
        GuardVoid("NbPromo_Subscription_AddEventHandler",
                  [=] {
                      AsSubscription(subscription)
                          ->AddEventHandler(static_cast<ISubscriptionEventHandler*>(handler));
                  });
    }

    void NB_STDCALL NbPromo_Subscription_RemoveEventHandler(NbPromoHandle subscription, NbPromoHandle handler)
    {
        // The subscription alone is tested; a null handler is forwarded as it is.
        if (IsNull(subscription, "NbPromo_Subscription_RemoveEventHandler"))
            return;
        GuardVoid("NbPromo_Subscription_RemoveEventHandler",
                  [=] {
                      AsSubscription(subscription)
                          ->RemoveEventHandler(static_cast<ISubscriptionEventHandler*>(handler));
                  });
    }

    void NB_STDCALL NbPromo_Rating_Rate(NbPromoHandle rating)
    {
        if (IsNull(rating, "NbPromo_Rating_Rate"))
            return;
        GuardVoid("NbPromo_Rating_Rate", [=] { AsRating(rating)->Rate(); });
    }

    void NB_STDCALL NbPromo_Rating_ShowRatePrompt(NbPromoHandle rating)
    {
        if (IsNull(rating, "NbPromo_Rating_ShowRatePrompt"))
            return;
        GuardVoid("NbPromo_Rating_ShowRatePrompt", [=] { AsRating(rating)->ShowRatePrompt(); });
    }

    int32_t NB_STDCALL NbPromo_Rating_WasRated(NbPromoHandle rating)
    {
        if (IsNull(rating, "NbPromo_Rating_WasRated"))
            return 0;
        // As with the other queries, 0 covers "not rated", a null handle and a logged exception.
        return Guard<int32_t>("NbPromo_Rating_WasRated", 0,
                              [=]() -> int32_t { return AsRating(rating)->WasRated() ? 1 : 0; });
    }

    void NB_STDCALL NbPromo_Rating_Reset(NbPromoHandle rating)
    {
        if (IsNull(rating, "NbPromo_Rating_Reset"))
            return;
        GuardVoid("NbPromo_Rating_Reset", [=] { AsRating(rating)->Reset(); });
    }

    void NB_STDCALL NbPromo_Reporting_ReportEvent(NbPromoHandle reporting, const char* data)
    {
        // The text goes through the same null test as the handle, so the service is not called
        // with a null event.
        if (IsNull(reporting, "NbPromo_Reporting_ReportEvent") ||
            IsNull(data, "NbPromo_Reporting_ReportEvent"))
            return;
        GuardVoid("NbPromo_Reporting_ReportEvent",
                  [=] { static_cast<IReporting*>(reporting)->ReportEvent(data); });
    }
} // extern "C"
