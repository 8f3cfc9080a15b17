#include "Runtime/WindowsPlayer/GfxDeviceContextGuard.h"

#include "Runtime/GfxDevice/GfxDevice.h"

GfxDeviceContextGuard::GfxDeviceContextGuard() : m_Acquired(false)
{
    if (IsGfxDevice() && !IsRealGfxDeviceThread())
    {
        GetGfxDevice().AcquireThreadOwnership();
        m_Acquired = true;
    }
}

GfxDeviceContextGuard::~GfxDeviceContextGuard()
{
    if (m_Acquired && IsGfxDevice())
        GetGfxDevice().ReleaseThreadOwnership();
}
