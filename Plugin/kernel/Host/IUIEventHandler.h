#pragma once
// Notifications a promotion UI sends to whoever shows it.
#include "Plugin/kernel/Host/DisplayTypes.h"

namespace nbx
{
class IUIEventHandler : private NonCopyable
{
public:
    /* 0 */ virtual ~IUIEventHandler() = default;
    // The UI was dismissed.
    /* 1 */ virtual void OnDismissed() = 0;
    /* 2 */ virtual void OnButtonClicked(const char* name) = 0;
};
} // namespace nbx
