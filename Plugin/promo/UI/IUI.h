/*
 * Declares the abstract interface for drawing, showing, feeding input to and dismissing one UI.
 */
#pragma once
// The promotion UI behind the handle the game holds.
#include <cstdint>

#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class IUIEventHandler;

// The numbers give the declaration order of the virtual methods. Inserting or reordering one
// shifts the slots that separately built callers of this interface use.
class IUI : private NonCopyable
{
public:
    /* 0 */ virtual ~IUI() = default;
    /* 1 */ virtual void Dismiss() = 0;
    /* 2 */ virtual int32_t Render() = 0;
    /* 3 */ virtual void SetVisible(bool visible) = 0;
    /* 4 */ virtual bool IsVisible() = 0;
    /* 5 */ virtual bool OnKey(int32_t key, int32_t state) = 0;
    /* 6 */ virtual bool OnChar(int32_t character) = 0;
    /* 7 */ virtual bool OnPointer(int32_t x, int32_t y, int32_t button, int32_t action, int32_t device) = 0;
    /* 8 */ virtual bool OnPointerMove(int32_t x, int32_t y) = 0;
    /* 9 */ virtual void SetEventHandler(IUIEventHandler* handler) = 0;
    /* 10 */ virtual IUIEventHandler* GetEventHandler() = 0;
};
} // namespace nbx
