#pragma once
// Shared set-up of the VR tests: player settings in the manager context, a command line, a
// graphics device that records what the VR devices ask of it, and the log and console lines.

#include "Runtime/Foundation/Interfaces/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameManagers/GameManager.h"
#include "Runtime/Objects/GameManagers/PlayerSettings.h"
#include "Runtime/Objects/Tests/ClassRegistration.h"
#include "Runtime/Objects/Tests/ObjectTestsSupport.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/PlayerShell/CommandLine.h"
#include "Runtime/PlayerShell/Display/ScreenManager.h"
#include "Runtime/PlayerShell/PlayerLoopCallbacks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vrtest
{
// Records the calls the VR devices make into the graphics device.
class RecordingGfxDevice : public GfxDevice
{
public:
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererOpenGLCore) : GfxDevice(renderer) {}
    void AcquireThreadOwnership() override
    {
        {
            std::lock_guard<std::mutex> guard(ownersLock);
            owners.push_back(std::this_thread::get_id());
        }
        ++acquired;
        GfxDevice::AcquireThreadOwnership();
    }
    void ReleaseThreadOwnership() override
    {
        ++released;
        GfxDevice::ReleaseThreadOwnership();
    }
    uint32_t InsertCPUFence() override { return ++fences; }
    void WaitOnCPUFence(uint32_t fence) override { waited = fence; }
    bool HandleInvalidState() override { return valid; }
    void SetStereoTarget(int eye) override
    {
        stereoTargets.push_back(eye);
        GfxDevice::SetStereoTarget(eye);
    }
    void SetMaxBufferedFrames(int count) override
    {
        maxBufferedFrames = count;
        GfxDevice::SetMaxBufferedFrames(count);
    }

    std::atomic<int> acquired{0};
    std::atomic<int> released{0};
    // The threads that took ownership, in order.
    std::mutex ownersLock;
    std::vector<std::thread::id> owners;
    uint32_t fences = 0;
    uint32_t waited = 0;
    bool valid = true;
    int maxBufferedFrames = -1;
    std::vector<int> stereoTargets;
};

// A screen of a fixed size.
class FixedScreen : public ScreenManager
{
public:
    FixedScreen(int width, int height, bool stereo) : m_Width(width), m_Height(height), m_Stereo(stereo) {}
    int GetWidth() override { return m_Width; }
    int GetHeight() override { return m_Height; }
    bool IsStereoscopic() override { return m_Stereo; }

private:
    int m_Width, m_Height;
    bool m_Stereo;
};

// Player settings in the manager context for one test, a command line, no device left
// behind.
class VRFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        objtest::EnsureClassTable();
        classtest::MakeProducible<PlayerSettings>();
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->Reset();
        StoreManagerInContext(ManagerContext::kPlayerSettings, m_Settings);
        SetArguments({});
        objtest::LoggedMessages().clear();
    }
    void TearDown() override
    {
        DestroyVRDevice();
        ShutdownVRModule();
        SetVRPlayerPauseQuery(nullptr);
        SetVRCameraHooks(VRCameraHooks());
        StoreManagerInContext(ManagerContext::kPlayerSettings, nullptr);
        Object::DestroySingleObject(m_Settings);
        SetArguments({});
    }

    static void SetArguments(std::vector<const char*> args)
    {
        args.insert(args.begin(), "zelva_runner");
        SetupArgv(int(args.size()), args.data());
    }

    static bool Logged(const std::string& text)
    {
        for (const std::string& message : objtest::LoggedMessages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    PlayerSettings* m_Settings = nullptr;
};
} // namespace vrtest
