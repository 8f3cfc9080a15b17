/*
 * Binds a pass's programs by one of two routes, chosen by IsThreadable. On the threadable route
 * each stage's values go into a temporary buffer that is freed as soon as SetShadersThreadable
 * returns, so the device must have used or copied them by then.
 */
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include "Runtime/Foundation/Log/LogAssert.h"
#include "Runtime/Foundation/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

void GraphicsHelper::SetShaders(GfxDevice& device, GpuProgram* const programs[kShaderTypeCount],
                                GpuProgramParameters* const params[kShaderTypeCount],
                                const ShaderLab::PropertySheet* properties)
{
    const GpuProgramParameters* constParams[kShaderTypeCount];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        constParams[stage] = params[stage];
    if (!device.IsThreadable())
    {
        device.SetShadersMainThread(programs, constParams, properties);
        return;
    }
    // All entries start null, so a stage skipped below passes a null buffer to the device and the
    // freeing loop steps over it.
    uint8_t* buffers[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        if (programs[stage] == nullptr || params[stage] == nullptr)
            continue;
        // Must come before GetValuesSize, so that the buffer is sized for parameters that are
        // ready.
        if (!params[stage]->IsReady())
            params[stage]->MakeReady();
        const int size = params[stage]->GetValuesSize();
        if (size <= 0)
            continue;
        buffers[stage] = static_cast<uint8_t*>(GetMemoryManager().Allocate(size_t(size), 16, kMemTempAlloc));
        if (buffers[stage] != nullptr)
            params[stage]->PrepareValues(device.GetBuiltinParamValues(), buffers[stage]);
    }
    device.SetShadersThreadable(programs, constParams, buffers);
    for (uint8_t* buffer : buffers)
        if (buffer != nullptr)
            GetMemoryManager().Deallocate(buffer, kMemTempAlloc);
}

void ReportSetShadersMainThreadOnThreadableDevice()
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}
