/*
 * Connects the VR module to the player by handing it plain function pointers, which it can call
 * until the uninstall function replaces them. The device and context are fetched anew on each
 * call, so no Direct3D pointer is kept between calls.
 */
#include "Runtime/WindowsPlayer/VRPlayerHooks.h"

#include "Runtime/GfxDevice/D3D/D3D11Context.h"
#include "Runtime/VR/VRDeviceOculus.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/WindowsPlayer/PlayerPause.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace
{
bool CurrentD3D11Adapter(uint32_t halves[2])
{
    if (GetD3D11Device() == nullptr)
        return false;
    const uint64_t luid = GetD3D11AdapterLuid();
    // The low half goes first: 0x0000000100000002 gives {2, 1}. Without a device the array is left
    // unwritten.
    halves[0] = uint32_t(luid);
    halves[1] = uint32_t(luid >> 32);
    return true;
}

void WaitBeforeKitEndFrame()
{
    // 2000 polls with 500 microsecond sleeps bound the wait at roughly one second or more, as
    // sleeps can overrun.
    FlushD3D11AndWaitForGpu(2000);
}
} // namespace

int FlushD3D11AndWaitForGpu(int maxPolls)
{
    d3d::ID3D11Device* device = GetD3D11Device();
    d3d::ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return 0;
    context->Flush();
    d3d::D3D11_QUERY_DESC desc;
    desc.Query = d3d::D3D11_QUERY_EVENT;
    desc.MiscFlags = 0;
    d3d::ID3D11Query* query = nullptr;
    if (d3d::FAILED(device->CreateQuery(&desc, &query)) || query == nullptr)
        return 0;
    context->End(query);
    int polls = 0;
    while (polls < maxPolls)
    {
        ++polls;
        // Only S_FALSE means still pending; an error code also ends the loop, so a lost device
        // does not use up every poll.
        if (context->GetData(query, nullptr, 0, 0) != d3d::S_FALSE)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    query->Release();
    return polls;
}

void FlushD3D11Context()
{
    if (d3d::ID3D11DeviceContext* context = GetD3D11Context())
        context->Flush();
}

void InstallVRPlayerHooks()
{
    SetVRPlayerPauseQuery(&GetPlayerPause);
    SetVRAdapterIdentifierQuery(&CurrentD3D11Adapter);
    VRDirect3D11Hooks hooks;
    hooks.flushAndWaitForGpu = &WaitBeforeKitEndFrame;
    hooks.flush = &FlushD3D11Context;
    SetVRDirect3D11Hooks(hooks);
}

void UninstallVRPlayerHooks()
{
    SetVRPlayerPauseQuery(nullptr);
    SetVRAdapterIdentifierQuery(nullptr);
    SetVRDirect3D11Hooks(VRDirect3D11Hooks());
}
