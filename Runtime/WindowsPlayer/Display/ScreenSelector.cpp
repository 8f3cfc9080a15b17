#include "Runtime/WindowsPlayer/Display/ScreenSelector.h"

bool ShowScreenSelector()
{
    // No dialog can be shown: the start goes on with the stored or default resolution.
    return true;
}
