#pragma once
// The game's callbacks: 21 pointer-sized slots filled as a whole by NbPromo_SetDelegates. The
// library calls the slots it uses directly, so the game fills slots 0, 1 and 4 to 17 before
// NbPromo_Initialize; slots 2, 3 and 18 to 20 are stored and never called.
#include <cstdint>

#include "Plugin/promo/NbPromo.h"

namespace nbx
{
// A 4x4 column-major transform passed by value.
struct ZelvaMatrix
{
    float m[16];
};

struct ZelvaDelegates
{
    static constexpr int kSlotCount = 21;

    using GetScreenSizeFn = int32_t(NB_STDCALL*)();
    using SetDrawModeFn = void(NB_STDCALL*)(int32_t mode);
    using CreateTextureFn = void*(NB_STDCALL*)(int32_t width, int32_t height, int32_t format, void* pixels,
                                               int32_t byteCount);
    using UpdateTextureFn = void(NB_STDCALL*)(void* native, int32_t x, int32_t y, int32_t width,
                                              int32_t height, void* pixels, int32_t byteCount);
    using DestroyTextureFn = void(NB_STDCALL*)(void* native);
    using DrawTexturedRectFn = void(NB_STDCALL*)(void* native, ZelvaMatrix matrix, float x, float y,
                                                 float width, float height, uint32_t color);
    using DrawTrianglesFn = void(NB_STDCALL*)(void* native, ZelvaMatrix matrix, const float* positions,
                                              const float* texCoords, const uint32_t* colors,
                                              int32_t vertexCount);
    using DrawIndexedTrianglesFn = void(NB_STDCALL*)(void* native, ZelvaMatrix matrix, const float* positions,
                                                     const float* texCoords, const uint32_t* colors,
                                                     int32_t vertexCount, const int32_t* indices,
                                                     int32_t indexCount);
    using HandlerFn = void(NB_STDCALL*)(void* handler);
    using HandlerTextFn = void(NB_STDCALL*)(void* handler, const char* text);

    /* 0 */ GetScreenSizeFn GetScreenWidth;
    /* 1 */ GetScreenSizeFn GetScreenHeight;
    /* 2 */ void* ReservedCallback2;
    /* 3 */ void* ReservedCallback3;
    /* 4 */ SetDrawModeFn SetDrawMode;
    /* 5 */ CreateTextureFn CreateTexture;
    /* 6 */ UpdateTextureFn UpdateTexture;
    /* 7 */ DestroyTextureFn DestroyTexture;
    /* 8 */ DrawTexturedRectFn DrawTexturedRect;
    /* 9 */ DrawTrianglesFn DrawTriangles;
    /* 10 */ DrawIndexedTrianglesFn DrawIndexedTriangles;
    /* 11 */ HandlerFn OnUIDismissed;
    /* 12 */ HandlerTextFn OnUIButtonClicked;
    /* 13 */ HandlerFn OnSubscriptionStarted;
    /* 14 */ HandlerFn OnSubscriptionSucceeded;
    /* 15 */ HandlerTextFn OnSubscriptionFailed;
    /* 16 */ HandlerFn OnSubscriptionCancelled;
    /* 17 */ HandlerFn OnSubscriptionReset;
    /* 18 */ void* Reserved18;
    /* 19 */ void* Reserved19;
    /* 20 */ void* Reserved20;

    // The process-wide table: zero before the first NbPromo_SetDelegates, never cleared.
    static ZelvaDelegates& Get();
    // Replaces all 21 slots, in slot order.
    static void Set(void* const (&slots)[kSlotCount]);
};
} // namespace nbx
