#pragma once
// The shared-memory screen bridge: another process starts the player with "nscreenid" and an
// identifier, and the two exchange one block of named shared memory every frame (the frame's
// pixels one way; the requested screen size, mouse and keys the other), guarded by a lock the
// host creates. Without "nscreenid" the module creates nothing and its frame slot stays empty.
//
// On Linux the block is the POSIX shared-memory object "/ZelvaRemoteGameNScreen<id>" and the
// host's guard is the named lock "/ZelvaRemoteGameNScreen<id>.mutex" (a 32-bit handle cannot
// pass between processes here, so the header's handle field is not read).
//
// The module's registration, start and clean-up: ScreenBridgeModule.h.

#include "Platform/Win32/FileMapping.h"
#include "Runtime/Objects/BaseClasses/BaseObject.h"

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
    uint32_t mutexHandle;                        // 292: the host's guard (not read on Linux)
    uint8_t unused296[8];                        // 296
};
static_assert(sizeof(NScreenSharedHeader) == kNScreenHeaderSize, "the bridge header is 304 bytes");

// One channel: the mapped block and the guard.
class NScreenSharedMem
{
public:
    NScreenSharedMem(const std::string& name, uint32_t size, bool createMutex);
    ~NScreenSharedMem() { Close(); }
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // Creates the block or opens the host's, maps it and takes the guard (creating it when
    // createMutex is set); false with a console line on failure.
    bool Open();
    void Close();

    NScreenSharedHeader* GetHeader() const { return m_Header; }
    uint8_t* GetPixels() const { return m_Pixels; }
    const std::string& GetName() const { return m_Name; }
    uint32_t GetSize() const { return m_Size; }
    bool Lock() { return win32::WaitForNamedMutex(m_Mutex); }
    void Unlock() { win32::ReleaseNamedMutex(m_Mutex); }

private:
    win32::FileMapping m_Mapping = nullptr;
    uint32_t m_Size;
    std::string m_Name;
    bool m_CreateMutex;
    win32::NamedMutex m_Mutex = nullptr;
    NScreenSharedHeader* m_Header = nullptr;
    uint8_t* m_Pixels = nullptr;
};

// The module's state object.
class NScreenBridge : public Object
{
    ZELVA_DECLARE_OBJECT_CLASS(NScreenBridge, "NScreenBridge", Object, 280, false, false)
public:
    NScreenBridge(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ~NScreenBridge() override;

    int bridgeId = -1;
    NScreenSharedMem* sharedMemory = nullptr;
};

// Opens the channel "Local\ZelvaRemoteGameNScreen<id>"; false when it cannot be mapped.
bool OpenNScreenBridge(int id);
// Closes the channel; closing twice is harmless.
void CloseNScreenBridge();
// The per-frame exchange; nothing while the bridge is closed or its block is not mapped.
void UpdateNScreenBridge();
// The bridge object (null without "nscreenid") and its identifier (-1 while closed).
NScreenBridge* GetNScreenBridge();
int GetNScreenBridgeId();
