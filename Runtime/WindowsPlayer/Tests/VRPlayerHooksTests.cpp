// The player's answers to the VR module: its pause state and the Direct3D 11 flush and GPU
// wait around the head-set kit's end of frame.
#include "Platform/D3D/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"
#include "Runtime/WindowsPlayer/VRPlayerHooks.h"

#include <gtest/gtest.h>

TEST(VRPlayerHooks, TheModuleReadsThePlayersPauseStateOnceInstalled)
{
    SetPlayerPauseDirect(2);
    EXPECT_EQ(GetVRPlayerPause(), 0); // not installed: running
    InstallVRPlayerHooks();
    EXPECT_EQ(GetVRPlayerPause(), 2);
    SetPlayerPauseDirect(0);
    EXPECT_EQ(GetVRPlayerPause(), 0);
    UninstallVRPlayerHooks();
}

TEST(VRPlayerHooks, TheGpuWaitFlushesAndPollsTheDirect3D11Device)
{
    EXPECT_EQ(FlushD3D11AndWaitForGpu(2000), 0); // no device: nothing to wait for
    FlushD3D11Context();
    ASSERT_TRUE(InitializeD3D11(GfxDeviceSwitches()));
    d3d::ID3D11DeviceContext* context = GetD3D11Context();
    ASSERT_NE(context, nullptr);
    const int flushes = context->GetFlushCount();
    EXPECT_EQ(FlushD3D11AndWaitForGpu(2000), 1); // our device completes at once
    EXPECT_EQ(context->GetFlushCount(), flushes + 1);
    FlushD3D11Context();
    EXPECT_EQ(context->GetFlushCount(), flushes + 2);
    ShutdownD3D11();
}
