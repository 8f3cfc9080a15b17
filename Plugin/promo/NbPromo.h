#pragma once
// The flat C interface of NimboPromoZelva.so, bound by name from the game's scripts. Integers and
// booleans are 32-bit (any non-zero boolean received means true; booleans returned are 0 or 1);
// handles are pointer-sized addresses of library objects. No export lets an exception out.
//
// The guarded exports (start, stop, update, pause, resume, the accessors and the event-handler
// factories) end the process with exit code -42 while the library has no host, that is before
// NbPromo_Initialize and after NbPromo_Finalize. The others never end the process; a null handle
// or text given to them is logged and gives a zero result.
#include <stdint.h>

// The callee-cleans convention of 32-bit Windows means nothing on x86-64: one empty macro.
#define NB_STDCALL

#if defined(__GNUC__)
#define NB_PROMO_EXPORT __attribute__((visibility("default")))
#else
#define NB_PROMO_EXPORT
#endif

#ifdef __cplusplus
extern "C"
{
#endif

    typedef void* NbPromoHandle;

    NB_PROMO_EXPORT void NB_STDCALL NbPromo_SetDelegates(
        void* getScreenWidth, void* getScreenHeight, void* reserved2, void* reserved3, void* setDrawMode,
        void* createTexture, void* updateTexture, void* destroyTexture, void* drawTexturedRect,
        void* drawTriangles, void* drawIndexedTriangles, void* onUIDismissed, void* onUIButtonClicked,
        void* onSubscriptionStarted, void* onSubscriptionSucceeded, void* onSubscriptionFailed,
        void* onSubscriptionCancelled, void* onSubscriptionReset, void* reserved18, void* reserved19,
        void* reserved20);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_CopyMemory(void* destination, const void* source,
                                                       int32_t byteCount);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_StrLen(const char* text);

    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_Initialize(const char* clientId, const char* language,
                                                          const char* dataFolder, const char* cacheFolder,
                                                          const char* applicationFolder);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Finalize(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Update(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Pause(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Resume(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_CreateDashboard(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_CreateMoreGames(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_ReleaseUI(NbPromoHandle ui);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_GetNewsletter(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_GetTellAFriend(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_GetRating(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_GetReporting(void);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_UIEventHandler_Create(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_UIEventHandler_Destroy(NbPromoHandle handler);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_SubscriptionEventHandler_Create(void);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_SubscriptionEventHandler_Destroy(NbPromoHandle handler);

    NB_PROMO_EXPORT void NB_STDCALL NbPromo_UI_Dismiss(NbPromoHandle ui);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_Render(NbPromoHandle ui);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_UI_SetVisible(NbPromoHandle ui, int32_t visible);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_IsVisible(NbPromoHandle ui);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_OnKey(NbPromoHandle ui, int32_t key, int32_t state);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_OnChar(NbPromoHandle ui, int32_t character);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_OnPointer(NbPromoHandle ui, int32_t x, int32_t y,
                                                            int32_t button, int32_t action, int32_t device);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_UI_OnPointerMove(NbPromoHandle ui, int32_t x, int32_t y);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_UI_SetEventHandler(NbPromoHandle ui, NbPromoHandle handler);
    NB_PROMO_EXPORT NbPromoHandle NB_STDCALL NbPromo_UI_GetEventHandler(NbPromoHandle ui);

    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Subscription_Send(NbPromoHandle subscription);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_Subscription_WasSent(NbPromoHandle subscription);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Subscription_Reset(NbPromoHandle subscription);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Subscription_AddEventHandler(NbPromoHandle subscription,
                                                                         NbPromoHandle handler);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Subscription_RemoveEventHandler(NbPromoHandle subscription,
                                                                            NbPromoHandle handler);

    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Rating_Rate(NbPromoHandle rating);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Rating_ShowRatePrompt(NbPromoHandle rating);
    NB_PROMO_EXPORT int32_t NB_STDCALL NbPromo_Rating_WasRated(NbPromoHandle rating);
    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Rating_Reset(NbPromoHandle rating);

    NB_PROMO_EXPORT void NB_STDCALL NbPromo_Reporting_ReportEvent(NbPromoHandle reporting, const char* data);

#ifdef __cplusplus
}
#endif
