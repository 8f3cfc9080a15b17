/* A probe preloaded into the real player (LD_PRELOAD) by the input black-box run. It wraps
 * SDL_GL_SwapWindow, which the player calls once per frame when it presents. Once a window of
 * the player has the keyboard focus it presses the A key (an SDL key event sent to that
 * window) and attaches SDL's virtual joystick with axis 0 pushed fully, then on each
 * following frame reads the engine's input manager through the player's exported functions
 * and prints how many frames later GetKeyDown(97) and the joystick's axis row saw them. */
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdbool.h>
#include <stdio.h>

typedef void* (*ProbeManagerOfSlot)(int slot);
typedef bool (*ProbeGetKeyDown)(const void* input, int code);
typedef float (*ProbeJoystickPosition)(const void* input, int row, int axis);

enum
{
    kProbeInputManagerSlot = 1,
    kProbeKeyA = 97,
    kProbeWarmUpFrames = 20,
    kProbeFocusWaitFrames = 600,
    kProbeWatchFrames = 10,
};

static int sProbeFrame;
static int sProbeInjectedAt = -1;
static bool sProbeKeySeen, sProbeAxisSeen, sProbeReported;
static SDL_Joystick* sProbeJoystick;
static Uint32 sProbeWindowId;

static void ProbePushKey(bool down)
{
    SDL_Event event;
    SDL_zero(event);
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = SDL_GetTicks();
    event.key.windowID = sProbeWindowId;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = SDL_SCANCODE_A;
    event.key.keysym.sym = SDLK_a;
    if (SDL_PushEvent(&event) != 1)
        printf("InputProbe: the key event was not queued: %s\n", SDL_GetError());
}

static void ProbeInject(SDL_Window* focus)
{
    sProbeWindowId = SDL_GetWindowID(focus);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 0, 0);
    sProbeJoystick = device >= 0 ? SDL_JoystickOpen(device) : NULL;
    if (sProbeJoystick == NULL || SDL_JoystickSetVirtualAxis(sProbeJoystick, 0, 32767) != 0)
        printf("InputProbe: no virtual joystick: %s\n", SDL_GetError());
    ProbePushKey(true);
    sProbeInjectedAt = sProbeFrame;
    printf("InputProbe: pressed A and pushed joystick axis 0 at frame %d\n", sProbeFrame);
}

static void ProbeWatch(void)
{
    static ProbeManagerOfSlot managerOfSlot;
    static ProbeGetKeyDown getKeyDown;
    static ProbeJoystickPosition joystickPosition;
    if (managerOfSlot == NULL)
    {
        managerOfSlot = (ProbeManagerOfSlot)dlsym(RTLD_DEFAULT, "_Z24GetManagerPtrFromContexti");
        getKeyDown = (ProbeGetKeyDown)dlsym(RTLD_DEFAULT, "_ZNK12InputManager10GetKeyDownEi");
        joystickPosition =
            (ProbeJoystickPosition)dlsym(RTLD_DEFAULT, "_ZNK12InputManager19GetJoystickPositionEii");
    }
    const void* input = managerOfSlot != NULL ? managerOfSlot(kProbeInputManagerSlot) : NULL;
    if (input == NULL || getKeyDown == NULL || joystickPosition == NULL)
    {
        if (!sProbeReported)
            printf("InputProbe: the player's input manager cannot be reached\n");
        sProbeReported = true;
        return;
    }
    const int after = sProbeFrame - sProbeInjectedAt;
    if (!sProbeKeySeen && getKeyDown(input, kProbeKeyA))
    {
        sProbeKeySeen = true;
        printf("InputProbe: GetKeyDown(97) %d frame(s) after the press\n", after);
        ProbePushKey(false);
    }
    const float axis = joystickPosition(input, 1, 0);
    if (!sProbeAxisSeen && axis > 0.5f)
    {
        sProbeAxisSeen = true;
        printf("InputProbe: joystick 1 axis 0 = %.3f %d frame(s) after the push\n", axis, after);
    }
    if (after == kProbeWatchFrames && !sProbeReported && (!sProbeKeySeen || !sProbeAxisSeen))
    {
        sProbeReported = true;
        printf("InputProbe: not seen within %d frames (key %d, axis %d)\n", kProbeWatchFrames, sProbeKeySeen,
               sProbeAxisSeen);
    }
}

void SDL_GL_SwapWindow(SDL_Window* window)
{
    static void (*real)(SDL_Window*);
    if (real == NULL)
        real = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    ++sProbeFrame;
    if (sProbeInjectedAt >= 0)
        ProbeWatch();
    else if (sProbeFrame >= kProbeWarmUpFrames)
    {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        if (focus != NULL)
            ProbeInject(focus);
        else if (sProbeFrame == kProbeFocusWaitFrames)
            printf("InputProbe: no window of the player has the keyboard focus\n");
    }
    fflush(stdout);
    if (real != NULL)
        real(window);
}
