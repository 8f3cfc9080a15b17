#pragma once
// The shared-memory screen bridge: another process starts the player with "nscreenid" and an
// identifier, and the two exchange one block of named shared memory every frame (the frame's
// pixels one way; the requested screen size, mouse and keys the other). Without "nscreenid"
// the module creates nothing and its frame slot stays empty.

#include <cstdint>
#include <string>

enum
{
    kNScreenHeaderSize = 304,
    kNScreenPixelAreaSize = 3686400, // 921600 RGBA32 pixels
    kNScreenMaxKeyEvents = 32
};

// The block's header, little-endian 32-bit fields (the offsets are the host's protocol).
struct NScreenSharedHeader
{
    int32_t requestedWidth;                      // 0
    int32_t requestedHeight;                     // 4
    int32_t unused8;                             // 8
    int32_t resetInput;                          // 12: non-zero: reset; the player clears it
    int32_t mouseX;                              // 16
    int32_t mouseY;                              // 20
    int32_t mouseButton;                         // 24
    int32_t mouseButtonEvent;                    // 28: 0 pressed, 1 released, 2 none
    int32_t keyEventCount;                       // 32: 0 to 32
    int32_t keyCodes[kNScreenMaxKeyEvents];      // 36
    int32_t keyEventKinds[kNScreenMaxKeyEvents]; // 164: 4 key down, 5 key up
    uint32_t mutexHandle;                        // 292: the host's guard
    uint8_t unused296[8];                        // 296
};
static_assert(sizeof(NScreenSharedHeader) == kNScreenHeaderSize, "the bridge header is 304 bytes");

// Registers the module's callbacks with the module manager.
void RegisterModule_NScreen();
// Only with "nscreenid": opens the bridge and fills frame slot 35.
void InitializeNScreenModule();
void CleanupNScreenModule();
// Opens the channel "Local\ZelvaRemoteGameNScreen<id>"; false when it cannot be mapped.
bool OpenNScreenBridge(int id);
// Closes the channel; closing twice is harmless.
void CloseNScreenBridge();
// The per-frame exchange; nothing while the bridge is closed.
void UpdateNScreenBridge();
// -1 while closed.
int GetNScreenBridgeId();
