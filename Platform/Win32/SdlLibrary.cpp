/*
 * Defines the SDL functions the program calls as thin forwarders that reach the real SDL2 through
 * a table of pointers filled at run time. Two macro lists drive it: the index enum, the name array
 * and the function bodies are all expanded from them, so a function has the same position
 * everywhere. An ordinary forwarder first calls Ready(), which loads the library or waits for a
 * load under way, and gives its row's fallback value if that fails. The forwarder of the second
 * list answers without starting a load. They share one RuntimeLibrary object and the table it
 * fills.
 */
#include "Platform/Win32/SdlLibrary.h"

#include "Platform/Win32/RuntimeLibrary.h"

#include <SDL.h>

#include <cstddef>

// Every SDL function the engine calls: its result type, name, parameters, the arguments
// passed on, and what it gives when SDL2 could not be loaded (SDL's own failure value).
// A function the engine starts to call goes here, or the link fails.
#define ZELVA_SDL_FUNCTIONS(X)                                                                               \
    X(int, SDL_InitSubSystem, (Uint32 flags), (flags), -1)                                                   \
    X(void, SDL_QuitSubSystem, (Uint32 flags), (flags), void())                                              \
    X(SDL_bool, SDL_SetHint, (const char* name, const char* value), (name, value), SDL_FALSE)                \
    X(const char*, SDL_GetError, (void), (), win32::SdlLibraryError())                                       \
    X(void, SDL_TLSCleanup, (void), (), void())                                                              \
    X(void, SDL_free, (void* mem), (mem), void())                                                            \
    X(char*, SDL_iconv_string,                                                                               \
      (const char* tocode, const char* fromcode, const char* inbuf, size_t inbytesleft),                     \
      (tocode, fromcode, inbuf, inbytesleft), nullptr)                                                       \
    X(int, SDL_PollEvent, (SDL_Event * event), (event), 0)                                                   \
    /* audio */                                                                                              \
    X(int, SDL_GetNumAudioDevices, (int iscapture), (iscapture), -1)                                         \
    X(const char*, SDL_GetAudioDeviceName, (int index, int iscapture), (index, iscapture), nullptr)          \
    X(int, SDL_GetAudioDeviceSpec, (int index, int iscapture, SDL_AudioSpec* spec),                          \
      (index, iscapture, spec), -1)                                                                          \
    X(const char*, SDL_GetCurrentAudioDriver, (void), (), nullptr)                                           \
    X(SDL_AudioDeviceID, SDL_OpenAudioDevice,                                                                \
      (const char* device, int iscapture, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,             \
       int allowed_changes),                                                                                 \
      (device, iscapture, desired, obtained, allowed_changes), 0)                                            \
    X(void, SDL_PauseAudioDevice, (SDL_AudioDeviceID dev, int pause_on), (dev, pause_on), void())            \
    X(void, SDL_CloseAudioDevice, (SDL_AudioDeviceID dev), (dev), void())                                    \
    /* windows, cursors, the clipboard and message boxes */                                                  \
    X(const char*, SDL_GetCurrentVideoDriver, (void), (), nullptr)                                           \
    X(SDL_Window*, SDL_CreateWindow, (const char* title, int x, int y, int w, int h, Uint32 flags),          \
      (title, x, y, w, h, flags), nullptr)                                                                   \
    X(void, SDL_DestroyWindow, (SDL_Window * window), (window), void())                                      \
    X(Uint32, SDL_GetWindowFlags, (SDL_Window * window), (window), 0)                                        \
    X(Uint32, SDL_GetWindowID, (SDL_Window * window), (window), 0)                                           \
    X(void, SDL_GetWindowSize, (SDL_Window * window, int* w, int* h), (window, w, h), void())                \
    X(void, SDL_ShowWindow, (SDL_Window * window), (window), void())                                         \
    X(void, SDL_HideWindow, (SDL_Window * window), (window), void())                                         \
    X(void, SDL_MinimizeWindow, (SDL_Window * window), (window), void())                                     \
    X(void, SDL_RaiseWindow, (SDL_Window * window), (window), void())                                        \
    X(int, SDL_SetWindowInputFocus, (SDL_Window * window), (window), -1)                                     \
    X(void, SDL_SetWindowPosition, (SDL_Window * window, int x, int y), (window, x, y), void())              \
    X(void, SDL_SetWindowTitle, (SDL_Window * window, const char* title), (window, title), void())           \
    X(SDL_Surface*, SDL_CreateRGBSurfaceWithFormatFrom,                                                      \
      (void* pixels, int width, int height, int depth, int pitch, Uint32 format),                            \
      (pixels, width, height, depth, pitch, format), nullptr)                                                \
    X(void, SDL_FreeSurface, (SDL_Surface * surface), (surface), void())                                     \
    X(SDL_Cursor*, SDL_CreateColorCursor, (SDL_Surface * surface, int hot_x, int hot_y),                     \
      (surface, hot_x, hot_y), nullptr)                                                                      \
    X(SDL_Cursor*, SDL_GetDefaultCursor, (void), (), nullptr)                                                \
    X(void, SDL_SetCursor, (SDL_Cursor * cursor), (cursor), void())                                          \
    X(void, SDL_FreeCursor, (SDL_Cursor * cursor), (cursor), void())                                         \
    X(char*, SDL_GetClipboardText, (void), (), nullptr)                                                      \
    X(SDL_bool, SDL_HasClipboardText, (void), (), SDL_FALSE)                                                 \
    X(int, SDL_SetClipboardText, (const char* text), (text), -1)                                             \
    X(int, SDL_ShowMessageBox, (const SDL_MessageBoxData* messageboxdata, int* buttonid),                    \
      (messageboxdata, buttonid), -1)                                                                        \
    X(int, SDL_ShowSimpleMessageBox,                                                                         \
      (Uint32 flags, const char* title, const char* message, SDL_Window* window),                            \
      (flags, title, message, window), -1)                                                                   \
    /* OpenGL contexts */                                                                                    \
    X(SDL_GLContext, SDL_GL_CreateContext, (SDL_Window * window), (window), nullptr)                         \
    X(void, SDL_GL_DeleteContext, (SDL_GLContext context), (context), void())                                \
    X(SDL_GLContext, SDL_GL_GetCurrentContext, (void), (), nullptr)                                          \
    X(SDL_Window*, SDL_GL_GetCurrentWindow, (void), (), nullptr)                                             \
    X(void*, SDL_GL_GetProcAddress, (const char* proc), (proc), nullptr)                                     \
    X(int, SDL_GL_MakeCurrent, (SDL_Window * window, SDL_GLContext context), (window, context), -1)          \
    X(int, SDL_GL_SetAttribute, (SDL_GLattr attr, int value), (attr, value), -1)                             \
    X(int, SDL_GL_SetSwapInterval, (int interval), (interval), -1)                                           \
    X(void, SDL_GL_SwapWindow, (SDL_Window * window), (window), void())                                      \
    /* joysticks and game controllers */                                                                     \
    X(int, SDL_NumJoysticks, (void), (), -1)                                                                 \
    X(SDL_Joystick*, SDL_JoystickOpen, (int device_index), (device_index), nullptr)                          \
    X(void, SDL_JoystickClose, (SDL_Joystick * joystick), (joystick), void())                                \
    X(void, SDL_JoystickUpdate, (void), (), void())                                                          \
    X(SDL_bool, SDL_JoystickGetAttached, (SDL_Joystick * joystick), (joystick), SDL_FALSE)                   \
    X(SDL_JoystickID, SDL_JoystickGetDeviceInstanceID, (int device_index), (device_index), -1)               \
    X(const char*, SDL_JoystickName, (SDL_Joystick * joystick), (joystick), nullptr)                         \
    X(int, SDL_JoystickNumAxes, (SDL_Joystick * joystick), (joystick), -1)                                   \
    X(int, SDL_JoystickNumButtons, (SDL_Joystick * joystick), (joystick), -1)                                \
    X(int, SDL_JoystickNumHats, (SDL_Joystick * joystick), (joystick), -1)                                   \
    X(Sint16, SDL_JoystickGetAxis, (SDL_Joystick * joystick, int axis), (joystick, axis), 0)                 \
    X(Uint8, SDL_JoystickGetButton, (SDL_Joystick * joystick, int button), (joystick, button), 0)            \
    X(Uint8, SDL_JoystickGetHat, (SDL_Joystick * joystick, int hat), (joystick, hat), 0)                     \
    X(SDL_bool, SDL_IsGameController, (int joystick_index), (joystick_index), SDL_FALSE)                     \
    X(SDL_GameController*, SDL_GameControllerOpen, (int joystick_index), (joystick_index), nullptr)          \
    X(void, SDL_GameControllerClose, (SDL_GameController * gamecontroller), (gamecontroller), void())        \
    X(SDL_Joystick*, SDL_GameControllerGetJoystick, (SDL_GameController * gamecontroller), (gamecontroller), \
      nullptr)                                                                                               \
    X(Sint16, SDL_GameControllerGetAxis, (SDL_GameController * gamecontroller, SDL_GameControllerAxis axis), \
      (gamecontroller, axis), 0)

// The questions that need no load: before any SDL call has loaded the library (nor started to)
// nothing of SDL's was started, so the answer is known. The message pump asks whether SDL's video
// runs at every fetch, which would otherwise load SDL on the main thread of a batch-mode player
// that plays no sound through it.
#define ZELVA_SDL_QUERIES(X) X(Uint32, SDL_WasInit, (Uint32 flags), (flags), 0)

namespace
{
// The position of each function in the name array and the pointer table: k_SDL_InitSubSystem is 0,
// k_SDL_QuitSubSystem 1, k_SDL_SetHint 2, and so on through both lists. The closing enumerator
// therefore equals the number of rows and sizes the table, with no count to keep by hand when a
// row is added.
enum SdlFunction : size_t
{
// Of the five columns just the name matters here. The k_ prefix keeps the enumerator distinct from
// the function of the same name, which the forwarder needs in the same expression.
#define ZELVA_SDL_INDEX(result, name, parameters, arguments, missing) k_##name,
    // The functions come first, then the queries, and the name array must expand the lists in that
    // same order; otherwise a forwarder would call another function through the wrong type.
    // SDL_WasInit has its own list because its body differs: loaded, it calls through; no load
    // begun, it gives 0; a load begun, it calls Load() and so waits for the outcome. A load that
    // ends between those tests does no harm, as Load() then reports the result.
    ZELVA_SDL_FUNCTIONS(ZELVA_SDL_INDEX) ZELVA_SDL_QUERIES(ZELVA_SDL_INDEX)
#undef ZELVA_SDL_INDEX
        kSdlFunctionCount
};

// The names looked up in the library, made by turning each row's name into a string, so index 2
// holds "SDL_SetHint". The resolver writes the address of names[i] to entries[i], which is what
// ties this array to the enum. A misspelt name would not compile, because the forwarder made from
// the same row refers to SDL's declaration.
const char* const kSdlFunctionNames[] = {
#define ZELVA_SDL_NAME(result, name, parameters, arguments, missing) #name,
    ZELVA_SDL_FUNCTIONS(ZELVA_SDL_NAME) ZELVA_SDL_QUERIES(ZELVA_SDL_NAME)
#undef ZELVA_SDL_NAME
};

// Filled by the load and read by the forwarders once Ready(), IsLoaded() or Load() has returned
// true. Before that the slots may be null, so any new use of the table needs the same check first.
void* s_SdlEntries[kSdlFunctionCount];

// Never destroyed: threads and exit handlers may call SDL after the static objects are gone.
win32::RuntimeLibrary& Sdl()
{
    // A local static is initialised once even when several threads make their first SDL call
    // together, and it also serves a call made from another file's static constructor. The file
    // name and both arrays have static storage, so they outlive the object, as its constructor
    // requires.
    static win32::RuntimeLibrary& library =
        *new win32::RuntimeLibrary("libSDL2-2.0.so.0", kSdlFunctionNames, s_SdlEntries, kSdlFunctionCount);
    return library;
}
} // namespace

namespace win32
{
// Lets a caller start the load ahead of the first SDL call, for instance on a thread of its own.
// It may be called repeatedly: once the table is resolved it just gives true, and a failed load is
// not tried again in the same process.
bool LoadSdlLibrary()
{
    return Sdl().Load();
}

// This is also the fallback of SDL_GetError, so code that reports SDL_GetError() after a failed
// SDL_InitSubSystem shows why the library did not load without knowing about the table. Asking
// starts no load.
const char* SdlLibraryError()
{
    return Sdl().Error();
}
} // namespace win32

// The definitions are SDL's own declarations (the header declares each with C linkage: a
// parameter list that differs is refused), each entry cast back to the declared type.
#define ZELVA_SDL_ENTRY(result, name, parameters, arguments, missing)                                        \
    extern "C" result name parameters                                                                        \
    {                                                                                                        \
        if (!Sdl().Ready())                                                                                  \
            return missing;                                                                                  \
        return reinterpret_cast<decltype(&::name)>(s_SdlEntries[k_##name]) arguments;                        \
    }
// Makes one function per row. For SDL_InitSubSystem the body returns -1 unless Ready(), else casts
// slot 0 to the declared type, int (*)(Uint32), and calls it with (flags); the parentheses of the
// call are those in the row. Going through the slot matters, since a call by name would reach this
// same definition again. The void rows give void() as their fallback, because C++ lets a void
// function return a void expression, so one body serves every result type.
ZELVA_SDL_FUNCTIONS(ZELVA_SDL_ENTRY)
#undef ZELVA_SDL_ENTRY

#define ZELVA_SDL_QUERY(result, name, parameters, arguments, missing)                                        \
    extern "C" result name parameters                                                                        \
    {                                                                                                        \
        if (!Sdl().IsLoaded() && (!Sdl().IsLoadBegun() || !Sdl().Load()))                                    \
            return missing;                                                                                  \
        return reinterpret_cast<decltype(&::name)>(s_SdlEntries[k_##name]) arguments;                        \
    }
ZELVA_SDL_QUERIES(ZELVA_SDL_QUERY)
#undef ZELVA_SDL_QUERY
