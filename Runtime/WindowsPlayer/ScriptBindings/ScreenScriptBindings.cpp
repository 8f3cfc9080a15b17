// Internal calls of ZelvaEngine.Screen and ZelvaEngine.Cursor over the screen manager and the
// hardware cursor. Without a screen manager (before the player made one) the getters answer
// zero values and the setters do nothing.

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptBindingSupport.h"
#include "Runtime/Mono/ScriptBindingTable.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/WindowsPlayer/Display/HardwareCursor.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptApiCommon.h"
#include "Runtime/WindowsPlayer/ScriptBindings/PlayerScriptBindings.h"

#include <cstring>

namespace
{
// Three times 4 bytes. Modes are copied to the managed array as raw bytes and returned by value,
// so another size would shift the fields that scripts read. The check covers the size only; the
// order of the fields must match as well.
static_assert(sizeof(Resolution) == 12, "the managed Resolution is three 32-bit integers");

// The managed Resolution class (a value type of three integers).
MonoClass* ResolutionClass()
{
    // Null without a scripting manager, and the null class is then passed on to the array
    // creation.
    const CommonScriptingClasses* common = GetScriptApiCommonClasses();
    return common != nullptr ? common->resolution : nullptr;
}

// Builds a new managed array at each call, so a script may change its copy without affecting the
// screen manager.
MonoArray* Screen_get_resolutions()
{
    std::vector<Resolution> modes;
    // Without a screen manager the list stays empty, and an array of length 0 is asked for instead
    // of null.
    if (ScreenManager* screen = GetScreenManagerPtr())
        modes = screen->GetResolutions(0);
    MonoArray* array =
        scripting_array_new(ResolutionClass(), sizeof(Resolution), static_cast<uint32_t>(modes.size()));
    // The null test sits in the loop condition, so a failed array creation copies nothing and null
    // is returned. Elements lie 12 bytes apart, which puts element 2 at byte 24. Copying bytes is
    // enough because a Resolution holds no managed references that the collector would have to
    // know about.
    for (size_t i = 0; array != nullptr && i < modes.size(); ++i)
        std::memcpy(scripting_array_element_ptr(array, static_cast<uint32_t>(i), sizeof(Resolution)),
                    &modes[i], sizeof(Resolution));
    return array;
}
Resolution Screen_get_currentResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The structure goes back by value, so it depends on the same layout as the array elements
    // above.
    return screen != nullptr ? screen->GetCurrentResolution() : Resolution{0, 0, 0};
}
void Screen_SetResolution(int32_t width, int32_t height, ManagedBool fullscreen, int32_t refreshRate)
{
    // Size, mode and refresh rate go to the manager in one request, unchecked here, so a script
    // does not pass through a state with the new size and the old mode on this side.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestResolution(width, height, fullscreen != 0, refreshRate);
}
int32_t Screen_get_width()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}
int32_t Screen_get_height()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}
float Screen_get_dpi()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetDPI() : 0.0f;
}
ManagedBool Screen_get_fullScreen()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The && is evaluated before the conditional, so a missing manager gives 0 without being
    // called.
    return screen != nullptr && screen->IsFullScreen() ? 1 : 0;
}
void Screen_set_fullScreen(ManagedBool fullscreen)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestFullscreen(fullscreen != 0);
}

// The autorotation bits: portrait, portrait upside down, landscape left, landscape right.
template <int kBit> ManagedBool Screen_get_autorotate()
{
    // The bit is a template argument because the managed properties have no parameter that could
    // carry it. Each instantiation is a separate function with its own address:
    // autorotateToLandscapeLeft, for example, is bound to the one for bit 4.
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->GetIsOrientationEnabled(kBit) ? 1 : 0;
}
template <int kBit> void Screen_set_autorotate(ManagedBool enabled)
{
    // Only the one bit of this instantiation is named to the manager, together with its new state.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetIsOrientationEnabled(kBit, enabled != 0);
}
int32_t Screen_get_orientation()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // The orientation crosses as a plain integer in both directions, with no check or translation
    // on this side.
    return screen != nullptr ? screen->GetScreenOrientation() : 0;
}
void Screen_set_orientation(int32_t orientation)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->RequestOrientation(orientation);
}
// The desktop never sleeps on a script's request.
int32_t Screen_get_sleepTimeout()
{
    // The answer is a constant and the setter drops its argument, so a script that sets 30 still
    // reads -1.
    return -1;
}
void Screen_set_sleepTimeout(int32_t) {}

// A null or destroyed texture is the default cursor (no exception).
void Cursor_INTERNAL_CALL_SetCursor(MonoObject* texture, const float* hotspot, int32_t mode)
{
    // The hotspot is two floats, x then y. A null pointer stands for 0, 0, and both elements are
    // tested separately because they are separate arguments.
    SetCursorImage(ScriptingObjectOf<Texture2D>(texture), hotspot != nullptr ? hotspot[0] : 0.0f,
                   hotspot != nullptr ? hotspot[1] : 0.0f, mode);
}
ManagedBool Cursor_get_visible()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // Without a screen manager the answer is 1, so the cursor counts as visible. This differs from
    // get_lockState below, which answers 0 in that case.
    return screen == nullptr || screen->GetShowCursor() ? 1 : 0;
}
void Cursor_set_visible(ManagedBool visible)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetShowCursor(visible != 0);
}
int32_t Cursor_get_lockState()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetCursorLockMode() : 0;
}
void Cursor_set_lockState(int32_t mode)
{
    // The lock mode is handed on as the managed enumeration's integer; a value out of its range is
    // not filtered here.
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockMode(mode);
}

// A getter and setter of one orientation must use the same bit, otherwise a script would set one
// flag and read another. The four bits are 1, 2, 4 and 8, one for each orientation, so they can be
// combined without overlapping.
#define SCREEN_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Screen::get_resolutions", Screen_get_resolutions)                                         \
    X("ZelvaEngine.Screen::get_currentResolution", Screen_get_currentResolution)                             \
    X("ZelvaEngine.Screen::SetResolution", Screen_SetResolution)                                             \
    X("ZelvaEngine.Screen::get_width", Screen_get_width)                                                     \
    X("ZelvaEngine.Screen::get_height", Screen_get_height)                                                   \
    X("ZelvaEngine.Screen::get_dpi", Screen_get_dpi)                                                         \
    X("ZelvaEngine.Screen::get_fullScreen", Screen_get_fullScreen)                                           \
    X("ZelvaEngine.Screen::set_fullScreen", Screen_set_fullScreen)                                           \
    X("ZelvaEngine.Screen::get_autorotateToPortrait", Screen_get_autorotate<1>)                              \
    X("ZelvaEngine.Screen::set_autorotateToPortrait", Screen_set_autorotate<1>)                              \
    X("ZelvaEngine.Screen::get_autorotateToPortraitUpsideDown", Screen_get_autorotate<2>)                    \
    X("ZelvaEngine.Screen::set_autorotateToPortraitUpsideDown", Screen_set_autorotate<2>)                    \
    X("ZelvaEngine.Screen::get_autorotateToLandscapeLeft", Screen_get_autorotate<4>)                         \
    X("ZelvaEngine.Screen::set_autorotateToLandscapeLeft", Screen_set_autorotate<4>)                         \
    X("ZelvaEngine.Screen::get_autorotateToLandscapeRight", Screen_get_autorotate<8>)                        \
    X("ZelvaEngine.Screen::set_autorotateToLandscapeRight", Screen_set_autorotate<8>)                        \
    X("ZelvaEngine.Screen::get_orientation", Screen_get_orientation)                                         \
    X("ZelvaEngine.Screen::set_orientation", Screen_set_orientation)                                         \
    X("ZelvaEngine.Screen::get_sleepTimeout", Screen_get_sleepTimeout)                                       \
    X("ZelvaEngine.Screen::set_sleepTimeout", Screen_set_sleepTimeout)

// The cursor calls form a list of their own because they go to a different core table than the
// screen calls, although both reach the same screen manager.
#define CURSOR_BINDINGS(X)                                                                                   \
    X("ZelvaEngine.Cursor::INTERNAL_CALL_SetCursor", Cursor_INTERNAL_CALL_SetCursor)                         \
    X("ZelvaEngine.Cursor::get_visible", Cursor_get_visible)                                                 \
    X("ZelvaEngine.Cursor::set_visible", Cursor_set_visible)                                                 \
    X("ZelvaEngine.Cursor::get_lockState", Cursor_get_lockState)                                             \
    X("ZelvaEngine.Cursor::set_lockState", Cursor_set_lockState)

// Both tables have internal linkage here, so other files reach them through the getters below.
ZELVA_DEFINE_BINDING_TABLE(kScreenBindings, SCREEN_BINDINGS)
ZELVA_DEFINE_BINDING_TABLE(kCursorBindings, CURSOR_BINDINGS)
} // namespace

// The getters stand outside the unnamed namespace because the header declares them with external
// linkage; inside it they would be different functions and the declared ones would stay undefined.
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetScreenBindingTable, kScreenBindings)
ZELVA_DEFINE_BINDING_TABLE_GETTER(GetCursorBindingTable, kCursorBindings)

// This file's parts of the core tables.
ZELVA_DEFINE_BINDING_TABLE_ADDER(AddScreenBindingTables,
                                 {kCoreTableGraphics, kGraphicsPlaceScreen, &GetScreenBindingTable},
                                 {kCoreTableCursor, 0, &GetCursorBindingTable})
