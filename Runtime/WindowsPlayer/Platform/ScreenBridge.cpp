/*
 * Exchanges frames and input with a host process through one block of shared memory.
 * InitializeNScreenModule creates the bridge object, opens its channel and installs
 * UpdateNScreenBridge in the player loop. Each update takes the host's lock, then either applies a
 * new screen size or copies the frame out, and afterwards feeds the host's mouse and keys to the
 * input manager. The functions share s_Bridge, which owns the channel and can vanish when the
 * engine destroys its objects, so they test it before use.
 */
#include "Runtime/WindowsPlayer/Platform/ScreenBridge.h"
#include "Runtime/WindowsPlayer/Platform/ScreenBridgeModule.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Objects/Modules/GlobalCallbacks.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/WindowsPlayer/Input/InputManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kBridgeName[] = "ZelvaRemoteGameNScreen";

NScreenBridge* s_Bridge = nullptr;
// The last bridged mouse position, for the mouse delta.
int s_LastMouseX = 0;
int s_LastMouseY = 0;

// "Local\" names are per logon on Windows; POSIX shared memory is one name space for every
// user, so a block some other user made under the bridge's name is not the host's.
bool IsBridgeSegmentOwnedByUser(int descriptor)
{
    // A failed fstat counts as not owned. The effective user is compared, not the real one.
    struct stat status;
    return descriptor >= 0 && ::fstat(descriptor, &status) == 0 && status.st_uid == ::geteuid();
}
} // namespace

NScreenSharedMem::NScreenSharedMem(const std::string& name, uint32_t size, bool createMutex)
    : m_Size(size), m_Name(name), m_CreateMutex(createMutex)
{
}

// Acquires the mapping, the view and the mutex in that order, and each failure releases what was
// obtained so far. m_Header is set only at the end, so a non-null header means that the whole
// channel is open.
bool NScreenSharedMem::Open()
{
    Close();
    const std::string name = "Local\\" + m_Name;
    m_Mapping = win32::CreateFileMapping(name, m_Size);
    if (m_Mapping == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", 0,
                       std::strerror(errno));
        return false;
    }
    // Checked before mapping, so another user's block is never read or written.
    if (!IsBridgeSegmentOwnedByUser(win32::GetFileMappingDescriptor(m_Mapping)))
    {
        printf_console("NScreenSharedMem: The shared memory '%s' belongs to another user, refused\n",
                       m_Name.c_str());
        win32::CloseFileMapping(m_Mapping);
        m_Mapping = nullptr;
        return false;
    }
    void* view = win32::MapViewOfFile(m_Mapping, m_Size);
    if (view == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to map view of file: %d, errno: %s\n",
                       win32::GetFileMappingDescriptor(m_Mapping), std::strerror(errno));
        win32::CloseFileMapping(m_Mapping);
        m_Mapping = nullptr;
        return false;
    }
    const std::string mutexName = name + ".mutex";
    // The bridge passes createMutex as false, so it depends on the host having made the mutex
    // first.
    m_Mutex = m_CreateMutex ? win32::CreateNamedMutex(mutexName) : win32::OpenNamedMutex(mutexName);
    if (m_Mutex == nullptr)
    {
        printf_console("NScreenSharedMem: Unable to open the host's mutex, errno: %s\n",
                       std::strerror(errno));
        win32::UnmapViewOfFile(view, m_Size);
        win32::CloseFileMapping(m_Mapping);
        m_Mapping = nullptr;
        return false;
    }
    m_Header = static_cast<NScreenSharedHeader*>(view);
    m_Pixels = static_cast<uint8_t*>(view) + kNScreenHeaderSize;
    return true;
}

void NScreenSharedMem::Close()
{
    // Without a header Open has either not run or already undone its own work, so there is nothing
    // left to release.
    if (m_Header == nullptr)
        return;
    win32::CloseNamedMutex(m_Mutex);
    win32::UnmapViewOfFile(m_Header, m_Size);
    win32::CloseFileMapping(m_Mapping);
    m_Mutex = nullptr;
    m_Mapping = nullptr;
    m_Header = nullptr;
    m_Pixels = nullptr;
}

NScreenBridge::~NScreenBridge()
{
    delete sharedMemory;
    // The engine's clean-up destroys every object before the modules clean up: the module
    // must not reach this one afterwards.
    if (s_Bridge == this)
        s_Bridge = nullptr;
}

void InitializeNScreenModule()
{
    if (!HasARGV("nscreenid") || s_Bridge != nullptr)
        return;
    // The module's class callback may have registered the class already; it is registered here
    // only when the type lookup finds nothing.
    if (Object::ClassIDToRTTI(NScreenBridge::GetClassIDStatic()) == nullptr)
        NScreenBridge::RegisterClass();
    Object* object =
        Object::Produce(NScreenBridge::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    object->Reset();
    object->AwakeFromLoad(kDefaultAwakeFromLoad);
    object->SetHideFlags(61);
    s_Bridge = static_cast<NScreenBridge*>(object);
    // atoi gives 0 for text that is not a number, so such a value opens bridge 0. A failed open is
    // tolerated: the update then finds no header and returns.
    OpenNScreenBridge(std::atoi(GetFirstValueForARGV("nscreenid").c_str()));
    SetPlayerLoopSlot(kPlayerLoopScreenBridge, &UpdateNScreenBridge);
    GlobalCallbacks::Get().playerQuit.Register(&CloseNScreenBridge);
}

void CleanupNScreenModule()
{
    // The callbacks are removed before the null test because they can still be installed after the
    // object itself is gone.
    GlobalCallbacks::Get().playerQuit.Unregister(&CloseNScreenBridge);
    ClearPlayerLoopSlot(kPlayerLoopScreenBridge, &UpdateNScreenBridge);
    // Only a bridge that still exists is destroyed: in the player the objects' clean-up has
    // destroyed it already (its destructor closed the channel and emptied s_Bridge).
    if (s_Bridge == nullptr)
        return;
    CloseNScreenBridge();
    Object::DestroySingleObject(s_Bridge);
    s_Bridge = nullptr;
}

bool OpenNScreenBridge(int id)
{
    if (s_Bridge == nullptr)
        return false;
    // Frees the previous channel, whose pointer is overwritten below.
    CloseNScreenBridge();
    s_Bridge->bridgeId = id;
    s_Bridge->sharedMemory = new NScreenSharedMem(std::string(kBridgeName) + std::to_string(id),
                                                  kNScreenPixelAreaSize + kNScreenHeaderSize, false);
    s_LastMouseX = 0;
    s_LastMouseY = 0;
    // On failure the channel object and the identifier stay set until the next close; only the
    // header is null.
    return s_Bridge->sharedMemory->Open();
}

void CloseNScreenBridge()
{
    if (s_Bridge == nullptr)
        return;
    s_Bridge->bridgeId = -1;
    delete s_Bridge->sharedMemory;
    s_Bridge->sharedMemory = nullptr;
}

void UpdateNScreenBridge()
{
    if (s_Bridge == nullptr || s_Bridge->bridgeId < 0 || s_Bridge->sharedMemory == nullptr)
        return;
    NScreenSharedMem& channel = *s_Bridge->sharedMemory;
    NScreenSharedHeader* header = channel.GetHeader();
    // A channel that failed to open has no block to exchange.
    if (header == nullptr)
        return;

    ScreenManager* screen = GetScreenManagerPtr();
    const int width = screen != nullptr ? screen->GetWidth() : 0;
    const int height = screen != nullptr ? screen->GetHeight() : 0;

    // The lock is held until the end of the function. A return added in between would leave it
    // taken and shut the host out.
    if (!channel.Lock())
        return;
    // No frame is copied in an update that finds a size mismatch. If the host asks for 1280 x 720
    // while the screen is 1024 x 768, this update changes the size and a later one copies the
    // frame, whose 1280 * 720 * 4 = 3686400 bytes just fit the pixel area.
    if (header->requestedWidth != width || header->requestedHeight != height)
    {
        if (screen != nullptr)
            screen->SetResolutionImmediate(header->requestedWidth, header->requestedHeight, false, 0);
    }
    else if (IsGfxDevice() && GetGfxDevice().IsValidState() && width > 0 && height > 0 &&
             static_cast<int64_t>(width) * height * 4 <= kNScreenPixelAreaSize)
    {
        // A frame larger than the pixel area is not written (the host asked for too much).
        uint8_t* pixels = channel.GetPixels();
        // After a successful capture every fourth byte, the alpha, is set to 255 so that the host
        // gets an opaque image.
        if (GetGfxDevice().CaptureScreenshot(0, 0, width, height, pixels))
            for (int64_t i = 3; i < static_cast<int64_t>(width) * height * 4; i += 4)
                pixels[i] = 255;
    }

    if (InputManager* input = GetInputManager())
    {
        // Only the seven mouse buttons: another index would press some unrelated key.
        if (header->mouseButton >= 0 && header->mouseButton <= 6)
        {
            const int button = kMouseButtonKeyCodeBase + header->mouseButton;
            if (header->mouseButtonEvent == 0)
                input->SetKeyState(button, true);
            else if (header->mouseButtonEvent == 1)
                input->SetKeyState(button, false);
        }

        // The count comes from the other process and indexes arrays of 32 entries, so it is
        // clamped: 40 becomes 32 and -1 becomes 0.
        int count = header->keyEventCount;
        count = count < 0 ? 0 : (count > kNScreenMaxKeyEvents ? kNScreenMaxKeyEvents : count);
        for (int i = 0; i < count; ++i)
        {
            if (header->keyEventKinds[i] == 4)
                input->SetKeyState(header->keyCodes[i], true);
            else if (header->keyEventKinds[i] == 5)
                input->SetKeyState(header->keyCodes[i], false);
        }

        input->SetMousePosition(static_cast<float>(header->mouseX), static_cast<float>(header->mouseY));
        // The delta is the movement since the previous update: from x = 100 to x = 130 it is 30.
        input->SetMouseDelta(static_cast<float>(header->mouseX - s_LastMouseX),
                             static_cast<float>(header->mouseY - s_LastMouseY));
        // The header carries no scroll field, so the scroll is zero in each bridged frame.
        input->SetScrollDelta(0.0f, 0.0f);

        // The reset comes after the events above, so it also discards what this update has just
        // applied.
        if (header->resetInput != 0)
        {
            input->ResetInputAxes();
            input->Reset();
        }
    }
    // Cleared even without an input manager, so a batch of keys is consumed once and not replayed
    // in the next frame.
    header->keyEventCount = 0;
    s_LastMouseX = header->mouseX;
    s_LastMouseY = header->mouseY;
    // The request is acknowledged only here, after the input block has tested it. Outside a reset
    // mouseButtonEvent is left as the host wrote it.
    if (header->resetInput != 0)
    {
        header->mouseButtonEvent = 2;
        header->keyEventCount = 0;
        header->resetInput = 0;
    }
    channel.Unlock();
}

NScreenBridge* GetNScreenBridge()
{
    return s_Bridge;
}

int GetNScreenBridgeId()
{
    return s_Bridge != nullptr ? s_Bridge->bridgeId : -1;
}
